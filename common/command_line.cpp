// The command line of a tool, read.
#include "command_line.h"

#include <cmath>
#include <optional>
#include <string_view>

#include "numbers.h"
#include "platform.h"

namespace {

// The options, by letter (none for the words alone) and by word, and whether each takes a value.
enum class Option {
    DryRun,
    Verbose,
    Quiet,
    Recursive,
    OneFileSystem,
    All,
    Check,
    Extension,
    Jobs,
    YShift,
    Decimals,
    Json,
};

struct OptionName {
    Option option;
    char letter;
    std::string_view word;
    bool takes_value;
};

constexpr OptionName option_names[] = {
    {Option::DryRun, 'n', "--dry-run", false},   {Option::Verbose, 'v', "--verbose", false},
    {Option::Quiet, 'q', "--quiet", false},      {Option::Recursive, 'r', "--recursive", false},
    {Option::OneFileSystem, 'x', "--one-file-system", false},
    {Option::All, '\0', "--all", false},          {Option::Check, '\0', "--check", false},
    {Option::Extension, 'e', "--extension", true}, {Option::Jobs, 'j', "--jobs", true},
    {Option::YShift, 'y', "--y-shift", true},   {Option::Decimals, 'd', "--decimals", true},
    {Option::Json, '\0', "--json", false},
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

// What the options ask for, as they are read: the first problem, and whether the help or the
// version was asked for, which comes before any problem.
struct Reading {
    CommandLine command;
    bool help = false;
    bool version = false;
    // Notes the first problem only.
    void refuse(UsageError error, std::string_view detail = {})
    {
        if (command.problem.error == UsageError::None)
            command.problem = UsageProblem{error, std::string(detail), {}, 0};
    }
};

// The source file's extension that -e gives, with or without its dot.
void set_extension(std::string_view value, Reading& reading)
{
    if (!value.empty() && value.front() == '.')
        value.remove_prefix(1);
    if (value.empty() || value.find('/') != std::string_view::npos)
        return reading.refuse(UsageError::ExtensionMissing);
    reading.command.source_ext = "." + std::string(value);
}

// The decimals of each value written: digits only, from 1 to max_decimals.
void set_decimals(std::string_view value, Reading& reading)
{
    int decimals = 0;
    bool valid = !value.empty() && value.size() <= 2;
    for (const char c : value) {
        valid = valid && c >= '0' && c <= '9';
        decimals = decimals * 10 + (c - '0');
    }
    if (!valid || decimals < 1 || decimals > max_decimals)
        return reading.refuse(UsageError::DecimalsNotANumber, value);
    reading.command.decimals = decimals;
}

// The number of rasters at once: digits only, from 1 to max_jobs.
void set_jobs(std::string_view value, Reading& reading)
{
    unsigned jobs = 0;
    bool valid = !value.empty() && value.size() <= 4;
    for (const char c : value) {
        valid = valid && c >= '0' && c <= '9';
        jobs = jobs * 10 + static_cast<unsigned>(c - '0');
    }
    if (!valid || jobs == 0 || jobs > max_jobs)
        return reading.refuse(UsageError::JobsNotANumber, value);
    reading.command.jobs = jobs;
}

void set_flag(Option option, CommandLine& command)
{
    switch (option) {
    case Option::DryRun: command.dry_run = true; break;
    case Option::Verbose: command.show_changes = true; break;
    case Option::Quiet: command.quiet = true; break;
    case Option::Recursive: command.recursive = true; break;
    case Option::OneFileSystem: command.one_file_system = true; break;
    case Option::All: command.all = true; break;
    case Option::Check: command.check = true; break;
    case Option::Json: command.json = true; break;
    default: break;
    }
}

void set_value(Option option, std::string_view value, Reading& reading)
{
    switch (option) {
    case Option::Extension: return set_extension(value, reading);
    case Option::Jobs: return set_jobs(value, reading);
    case Option::Decimals: return set_decimals(value, reading);
    case Option::YShift:
        reading.command.yshift_text = std::string(value);
        reading.command.yshift_given = true;
        return;
    default: return;
    }
}

// The value of an option that takes one: `rest`, the rest of its argument, or else the next
// argument, which the option then takes (`at` moves on to it), whatever it begins with.
void take_value(const OptionName& name, std::optional<std::string_view> rest,
                const std::vector<std::string>& args, std::size_t& at, Reading& reading)
{
    if (rest)
        return set_value(name.option, *rest, reading);
    if (at + 1 >= args.size()) {
        if (name.option == Option::Extension)
            return reading.refuse(UsageError::ExtensionMissing);
        return reading.refuse(UsageError::UnknownOption, args[at]);  // without its value
    }
    set_value(name.option, args[++at], reading);
}

// The option at `at`: a word, or one or more letters after one dash, the last of which may be
// one with its value. One that is none is noted as the user wrote it, the word or the letter
// after a dash, and its group read on for the help.
void take_option(const std::vector<std::string>& args, std::size_t& at, Reading& reading)
{
    const std::string_view option = args[at];
    const std::string_view platform_help = platform_help_option();
    if (option == "--help" || (!platform_help.empty() && option == platform_help)) {
        reading.help = true;
        return;
    }
    if (option == "--version") {
        reading.version = true;
        return;
    }
    // As other programs write it; here it would be -j with "son".
    if (option == "-json")
        return reading.refuse(UsageError::JsonWithOneDash, option);
    if (option.substr(0, 2) == "--") {
        const OptionName* name = option_of_word(option);
        if (name == nullptr)
            return reading.refuse(UsageError::UnknownOption, option);
        if (!name->takes_value)
            return set_flag(name->option, reading.command);
        const std::size_t equals = option.find('=');
        const std::optional<std::string_view> rest =
            equals == std::string_view::npos ? std::nullopt
                                             : std::optional(option.substr(equals + 1));
        return take_value(*name, rest, args, at, reading);
    }
    for (std::size_t i = 1; i < option.size(); ++i) {
        if (option[i] == 'h') {
            reading.help = true;
            continue;
        }
        const OptionName* name = option_of_letter(option[i]);
        if (name == nullptr) {
            reading.refuse(UsageError::UnknownOption, std::string("-") + option[i]);
            continue;
        }
        if (name->takes_value) {
            const std::optional<std::string_view> rest =
                i + 1 < option.size() ? std::optional(option.substr(i + 1)) : std::nullopt;
            return take_value(*name, rest, args, at, reading);
        }
        set_flag(name->option, reading.command);
    }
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

// Options that do not go together: the first such.
void check_options_go_together(Reading& reading)
{
    const CommandLine& command = reading.command;
    if (!command.all && command.recursive)
        return reading.refuse(UsageError::FolderFormOnly, "-r");
    if (!command.all && command.one_file_system)
        return reading.refuse(UsageError::FolderFormOnly, "-x");
    if (!command.all && command.jobs != 0)
        return reading.refuse(UsageError::FolderFormOnly, "-j");
    if (command.check && command.dry_run)
        return reading.refuse(UsageError::CheckWithDiff, "-n");
    if (command.check && command.show_changes)
        return reading.refuse(UsageError::CheckWithDiff, "-v");
}

// The arguments after the options: the folders, or two base names and maybe a Y shift.
void take_arguments(const std::vector<std::string>& args, std::size_t first, Reading& reading)
{
    CommandLine& command = reading.command;
    const std::size_t files = args.size() - first;
    if (command.all) {
        command.folders.assign(args.begin() + static_cast<std::ptrdiff_t>(first), args.end());
    } else {
        if (files == 0)
            return reading.refuse(UsageError::BaseNamesMissing);
        if (files == 1)
            return reading.refuse(UsageError::DocBaseMissing);
        if (files > 3) {
            reading.refuse(UsageError::TooManyArguments, args[first + 3]);
            if (command.problem.error == UsageError::TooManyArguments)
                command.problem.count = files - 3;
            return;
        }
        if (files == 3 && command.yshift_given)
            return reading.refuse(UsageError::ShiftTwice);
        if (files == 3) {
            command.yshift_text = args[first + 2];
            command.yshift_given = true;
        }
        command.source_base = args[first];
        command.doc_base = args[first + 1];
    }
    if (!command.yshift_given)
        return;
    if (Failure refusal = read_shift(command.yshift_text, command.yshift)) {
        reading.refuse(UsageError::ShiftRefused);
        if (command.problem.error == UsageError::ShiftRefused)
            command.problem.refusal = std::move(refusal);
    }
}

}  // namespace

CommandLine read_command_line(const std::vector<std::string>& args)
{
    Reading reading;
    std::size_t first = 1;
    for (; first < args.size(); ++first) {
        const std::string& arg = args[first];
        if (arg == "--") {
            ++first;
            break;
        }
        // The platform's word for the help is an option too, whatever it begins with.
        const std::string_view platform_help = platform_help_option();
        if ((arg.size() < 2 || arg[0] != '-') && (platform_help.empty() || arg != platform_help))
            break;
        take_option(args, first, reading);
    }
    CommandLine& command = reading.command;
    if (reading.help || reading.version) {
        command.request = reading.help ? Request::Help : Request::Version;
        return command;
    }
    if (command.problem.error == UsageError::None)
        check_options_go_together(reading);
    if (command.problem.error == UsageError::None)
        take_arguments(args, first, reading);
    command.request = command.problem.error == UsageError::None ? Request::Run : Request::Usage;
    return command;
}
