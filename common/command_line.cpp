// The command line of a tool, read.
#include "command_line.h"

#include <cmath>
#include <optional>
#include <string_view>

#include "numbers.h"
#include "platform.h"

namespace {

// The options, by letter (none for the words alone) and by word, and whether each takes a value.
enum class Option { DryRun, Verbose, Quiet, Recursive, All, Check, Extension, Jobs, YShift };

struct OptionName {
    Option option;
    char letter;
    std::string_view word;
    bool takes_value;
};

constexpr OptionName option_names[] = {
    {Option::DryRun, 'n', "--dry-run", false},   {Option::Verbose, 'v', "--verbose", false},
    {Option::Quiet, 'q', "--quiet", false},      {Option::Recursive, 'r', "--recursive", false},
    {Option::All, '\0', "--all", false},          {Option::Check, '\0', "--check", false},
    {Option::Extension, 'e', "--extension", true}, {Option::Jobs, 'j', "--jobs", true},
    {Option::YShift, 'y', "--y-shift", true},
};

const OptionName* option_of_letter(char letter)
{
    for (const OptionName& name : option_names) {
        if (name.letter == letter && letter != '\0')
            return &name;
    }
    return nullptr;
}

// The option that the word `arg` names, as `--word` or `--word=value`.
const OptionName* option_of_word(std::string_view arg)
{
    const std::string_view word = arg.substr(0, arg.find('='));
    for (const OptionName& name : option_names) {
        if (name.word == word && (name.takes_value || word.size() == arg.size()))
            return &name;
    }
    return nullptr;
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

// The number of rasters at once: digits only, from 1 to max_jobs.
bool set_jobs(std::string_view value, CommandLine& command)
{
    unsigned jobs = 0;
    bool valid = !value.empty() && value.size() <= 4;
    for (const char c : value) {
        valid = valid && c >= '0' && c <= '9';
        jobs = jobs * 10 + static_cast<unsigned>(c - '0');
    }
    if (!valid || jobs == 0 || jobs > max_jobs) {
        command.usage_error = UsageError::JobsNotANumber;
        command.usage_detail = std::string(value);
        return false;
    }
    command.jobs = jobs;
    return true;
}

bool set_flag(Option option, CommandLine& command)
{
    switch (option) {
    case Option::DryRun: command.dry_run = true; break;
    case Option::Verbose: command.show_changes = true; break;
    case Option::Quiet: command.quiet = true; break;
    case Option::Recursive: command.recursive = true; break;
    case Option::All: command.all = true; break;
    case Option::Check: command.check = true; break;
    default: return false;
    }
    return true;
}

bool set_value(Option option, std::string_view value, CommandLine& command)
{
    switch (option) {
    case Option::Extension: return set_extension(value, command);
    case Option::Jobs: return set_jobs(value, command);
    case Option::YShift:
        command.yshift_text = std::string(value);
        command.yshift_given = true;
        return true;
    default: return false;
    }
}

// The value of an option that takes one: `rest`, the rest of its argument, or else the next
// argument, which the option then takes (`at` moves on to it), whatever it begins with.
bool take_value(const OptionName& name, std::optional<std::string_view> rest,
                const std::vector<std::string>& args, std::size_t& at, CommandLine& command)
{
    if (rest)
        return set_value(name.option, *rest, command);
    if (at + 1 >= args.size()) {
        if (name.option == Option::Extension)
            command.extension_missing = true;
        else
            command.unknown_option = args[at];  // an option without its value
        return false;
    }
    return set_value(name.option, args[++at], command);
}

// The option at `at`: a word, or one or more letters after one dash, the last of which may be
// one with its value; false for one that is none, which is noted as the user wrote it: the word,
// or the letter after a dash.
bool take_option(const std::vector<std::string>& args, std::size_t& at, CommandLine& command)
{
    const std::string_view option = args[at];
    if (option.substr(0, 2) == "--") {
        const OptionName* name = option_of_word(option);
        if (name == nullptr) {
            command.unknown_option = std::string(option);
            return false;
        }
        if (!name->takes_value)
            return set_flag(name->option, command);
        const std::size_t equals = option.find('=');
        const std::optional<std::string_view> rest =
            equals == std::string_view::npos ? std::nullopt
                                             : std::optional(option.substr(equals + 1));
        return take_value(*name, rest, args, at, command);
    }
    for (std::size_t i = 1; i < option.size(); ++i) {
        const OptionName* name = option_of_letter(option[i]);
        if (name == nullptr) {
            command.unknown_option = std::string("-") + option[i];
            return false;
        }
        if (name->takes_value) {
            const std::optional<std::string_view> rest =
                i + 1 < option.size() ? std::optional(option.substr(i + 1)) : std::nullopt;
            return take_value(*name, rest, args, at, command);
        }
        set_flag(name->option, command);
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
        if (arg.substr(0, 2) == "--") {
            const OptionName* name = option_of_word(arg);
            if (name != nullptr && name->takes_value && arg.find('=') == std::string_view::npos)
                ++at;  // its value
            continue;
        }
        for (std::size_t i = 1; i < arg.size(); ++i) {
            if (arg[i] == 'h')
                return Request::Help;
            const OptionName* name = option_of_letter(arg[i]);
            if (name != nullptr && name->takes_value) {
                at += i + 1 == arg.size() ? 1 : 0;  // the value, where it is the next argument
                break;
            }
        }
    }
    return asked;
}

// Options that do not go together: the first such, noted for the usage line.
bool options_go_together(CommandLine& command)
{
    const auto refuse = [&](UsageError error, std::string detail) {
        command.usage_error = error;
        command.usage_detail = std::move(detail);
        return false;
    };
    if (!command.all && command.recursive)
        return refuse(UsageError::FolderFormOnly, "-r");
    if (!command.all && command.jobs != 0)
        return refuse(UsageError::FolderFormOnly, "-j");
    if (command.check && command.dry_run)
        return refuse(UsageError::CheckWithDiff, "-n");
    if (command.check && command.show_changes)
        return refuse(UsageError::CheckWithDiff, "-v");
    return true;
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
    if (!options_go_together(command))
        return command;
    const std::size_t files = args.size() - first;
    if (command.all) {
        command.folders.assign(args.begin() + static_cast<std::ptrdiff_t>(first), args.end());
    } else {
        if (files != 2 && files != 3)
            return command;
        if (files == 3 && command.yshift_given) {
            command.usage_error = UsageError::ShiftTwice;
            return command;
        }
        if (files == 3) {
            command.yshift_text = args[first + 2];
            command.yshift_given = true;
        }
        command.source_base = args[first];
        command.doc_base = args[first + 1];
    }
    if (command.yshift_given &&
        (command.refusal = read_shift(command.yshift_text, command.yshift)))
        return command;
    command.request = Request::Run;
    return command;
}
