// The command line of a tool, read.
#include "command_line.h"

#include <cmath>
#include <optional>
#include <string_view>

#include "numbers.h"

namespace {

// The options that a run takes, by letter and by word.
struct OptionName {
    char letter;
    std::string_view word;
};
constexpr OptionName option_names[] = {{'n', "--dry-run"}, {'v', "--verbose"}, {'q', "--quiet"}};

bool set_option(char letter, CommandLine& command)
{
    switch (letter) {
    case 'n': command.dry_run = true; return true;
    case 'v': command.show_changes = true; return true;
    case 'q': command.quiet = true; return true;
    default: return false;
    }
}

// The source file's extension that -e gives, with or without its dot; false for none.
bool set_extension(std::string_view value, CommandLine& command)
{
    if (!value.empty() && value.front() == '.')
        value.remove_prefix(1);
    if (value.empty() || value.find('/') != std::string_view::npos) {
        command.extension_missing = true;
        return false;
    }
    command.source_ext = "." + std::string(value);
    return true;
}

// The value of -e: the rest of its argument, or else the next argument, which the option then
// takes (`at` moves on to it).
bool take_extension(std::string_view rest, const std::vector<std::string>& args, std::size_t& at,
                    CommandLine& command)
{
    if (!rest.empty())
        return set_extension(rest, command);
    if (at + 1 >= args.size()) {
        command.extension_missing = true;
        return false;
    }
    return set_extension(args[++at], command);
}

// The option at `at`: a word, or one or more letters after one dash, the last of which may be
// -e with its value; false for one that is none, which is noted as the user wrote it: the word,
// or the letter after a dash.
bool take_option(const std::vector<std::string>& args, std::size_t& at, CommandLine& command)
{
    const std::string_view option = args[at];
    if (option.substr(0, 2) == "--") {
        constexpr std::string_view extension = "--extension";
        if (option == extension)
            return take_extension({}, args, at, command);
        if (option.substr(0, extension.size() + 1) == std::string(extension) + "=")
            return set_extension(option.substr(extension.size() + 1), command);
        for (const OptionName& name : option_names) {
            if (name.word == option)
                return set_option(name.letter, command);
        }
        command.unknown_option = std::string(option);
        return false;
    }
    for (std::size_t i = 1; i < option.size(); ++i) {
        if (option[i] == 'e')
            return take_extension(option.substr(i + 1), args, at, command);
        if (!set_option(option[i], command)) {
            command.unknown_option = std::string("-") + option[i];
            return false;
        }
    }
    return true;
}

// The Y shift, a finite number, or a refusal that touches no file.
Failure read_shift(const std::string& text, double& yshift)
{
    const std::optional<double> shift = read_decimal(text);
    if (!shift)
        return fail(Fault::ShiftNotANumber, {}, text);
    if (!std::isfinite(*shift))
        return fail(Fault::ShiftNotFinite, {}, text);
    yshift = *shift;
    return {};
}

}  // namespace

CommandLine read_command_line(const std::vector<std::string>& args)
{
    CommandLine command;
    if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h")) {
        command.request = Request::Help;
        return command;
    }
    if (args.size() == 2 && args[1] == "--version") {
        command.request = Request::Version;
        return command;
    }
    std::size_t first = 1;
    for (; first < args.size(); ++first) {
        const std::string& arg = args[first];
        if (arg == "--") {
            ++first;
            break;
        }
        if (arg.size() < 2 || arg[0] != '-')
            break;
        if (!take_option(args, first, command))
            return command;  // the usage line
    }
    const std::size_t files = args.size() - first;
    if (files != 2 && files != 3)
        return command;
    if (files == 3 && (command.refusal = read_shift(args[first + 2], command.yshift)))
        return command;
    command.request = Request::Run;
    command.source_base = args[first];
    command.doc_base = args[first + 1];
    return command;
}

