// The command line of a tool, read.
#include "command_line.h"

#include <cmath>
#include <optional>
#include <string_view>

#include "numbers.h"
#include "platform.h"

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

// Whether the options, as the reading below takes them (up to "--" or the first argument that
// is none, the value of -e passed over), ask for the help anywhere, or else for the version:
// the help, alone or in a group of letters such as -nh, or the platform's own word for it, even
// beside an option that the tool does not know.
Request asked_for(const std::vector<std::string>& args)
{
    Request asked = Request::Run;
    const std::string_view platform_help = platform_help_option();
    for (std::size_t at = 1; at < args.size(); ++at) {
        const std::string_view arg = args[at];
        if (arg == "--help" || arg == "-h" || (!platform_help.empty() && arg == platform_help))
            return Request::Help;
        if (arg == "--" || arg.size() < 2 || arg[0] != '-')
            break;
        if (arg == "--version")
            asked = Request::Version;
        else if (arg == "--extension")
            ++at;  // its value
        if (arg.substr(0, 2) == "--")
            continue;
        for (std::size_t i = 1; i < arg.size(); ++i) {
            if (arg[i] == 'h')
                return Request::Help;
            if (arg[i] == 'e') {
                at += i + 1 == arg.size() ? 1 : 0;  // the value, where it is the next argument
                break;
            }
        }
    }
    return asked;
}

}  // namespace

CommandLine read_command_line(const std::vector<std::string>& args)
{
    CommandLine command;
    if (const Request asked = asked_for(args); asked != Request::Run) {
        command.request = asked;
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

