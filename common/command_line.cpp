// The command line of a tool: its options and arguments, --help and --version, the Y shift,
// what the run prints and its exit status. run_tool is the story of a run.
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "docrewrite.h"
#include "messages.h"
#include "numbers.h"
#include "platform.h"
#include "protocol.h"

namespace {

constexpr int exit_success = 0;
constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

// What the command line asks for.
enum class Request { Help, Version, Usage, Run };

struct CommandLine {
    Request request = Request::Usage;
    RunMode mode;
    bool quiet = false;   // no warnings
    std::string source_base;
    std::string doc_base;
    double yshift = 0.0;  // added to both Y bounds
    Failure refusal;      // why the Y shift is refused, for the usage line to follow
};

// The options that a run takes, by letter and by word.
struct OptionName {
    char letter;
    std::string_view word;
};
constexpr OptionName option_names[] = {{'n', "--dry-run"}, {'v', "--verbose"}, {'q', "--quiet"}};

bool set_option(char letter, CommandLine& command)
{
    switch (letter) {
    case 'n': command.mode.dry_run = true; return true;
    case 'v': command.mode.show_changes = true; return true;
    case 'q': command.quiet = true; return true;
    default: return false;
    }
}

// An option word, or one or more letters after one dash; false for one that is none.
bool take_option(std::string_view option, CommandLine& command)
{
    if (option.substr(0, 2) == "--") {
        for (const OptionName& name : option_names) {
            if (name.word == option)
                return set_option(name.letter, command);
        }
        return false;
    }
    for (const char letter : option.substr(1)) {
        if (!set_option(letter, command))
            return false;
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

// Options come first, the POSIX way: they end at the first argument that is none, so that a
// negative Y shift stays a Y shift, or at "--", after which a base name may begin with a dash.
// --help, -h and --version count only alone.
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
        if (!take_option(arg, command))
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

// Where a file the run could not find was named with the extension that the tool adds, and the
// name as given is a file: a hint that the arguments are base names.
Failure base_name_hint(const CommandLine& command, const ToolDesc& tool, const RunNames& names,
                       const Failure& failure)
{
    const auto hint_for = [](std::string_view base, std::string_view ext) {
        const bool extended = base.size() > ext.size() && base.substr(base.size() - ext.size()) == ext;
        if (!extended || !name_exists(std::string(base)))
            return Failure{};
        return fail(Fault::BaseNameHint, {}, std::string(base.substr(0, base.size() - ext.size())));
    };
    if (failure.fault == Fault::Rename && failure.file == names.doc && !name_exists(names.doc))
        return hint_for(command.doc_base, ".doc");
    if (failure.fault == Fault::OpenInput && failure.file == names.source &&
        !name_exists(names.source))
        return hint_for(command.source_base, tool.source_ext);
    return {};
}

// Text as the platform prints it: with carriage return and line feed where its text ends lines
// so.
std::string as_printed(const std::string& text)
{
    return messages_end_in_crlf() ? with_crlf_line_ends(text) : text;
}

// What became of standard output: whether a write to it was lost, and the system's reason.
struct Output {
    bool lost = false;
    std::string reason;
};

// Once a write is lost, nothing more is written: the end of the run reports it.
void print(const std::string& text, Output& output)
{
    if (output.lost || text.empty())
        return;
    if (!write_standard_output(as_printed(text))) {
        output.lost = true;
        output.reason = last_failure_reason();
    }
}

// Standard output closed, as the last step of every run, so that a write lost on the way to the
// disk is seen too; a lost write is reported on standard error, with whether the documentation
// file was updated, and fails the run. False after a loss.
bool finish_output(Output& output, const ToolDesc& tool, const std::string& updated)
{
    if (!close_standard_output() && !output.lost) {
        output.lost = true;
        output.reason = last_failure_reason();
    }
    if (!output.lost)
        return true;
    std::string line = std::string(tool.name).append(": write error");
    if (!output.reason.empty())
        line.append(": ").append(output.reason);
    line.append(updated).append("\n");
    (void)write_standard_error(as_printed(line));
    return false;
}

void print_warnings(const std::vector<Failure>& warnings, const ToolDesc& tool)
{
    std::string lines;
    for (const Failure& warning : warnings)
        lines += warning_for(warning, tool.name);
    if (!lines.empty())
        (void)write_standard_error(as_printed(lines));
}

// What a dry run would change, or what a run changed: the diff, and a line for the line ends.
std::string changes_of(const RunReport& report, const RunNames& names, bool dry_run)
{
    std::string text = report.changes;
    if (report.line_ends_change)
        text += line_ends_note(names.doc, dry_run);
    return text;
}

// Help, version or usage: what the tool prints for them, and its status.
int answer(const CommandLine& command, const ToolDesc& tool)
{
    Output output;
    int status = exit_usage;
    switch (command.request) {
    case Request::Help:
        print(std::string(tool.usage).append(tool.help).append(options_help(tool.name)), output);
        status = exit_success;
        break;
    case Request::Version:
        print(std::string(tool.name).append(" ").append(ZEL_VERSION).append("\n"), output);
        status = exit_success;
        break;
    case Request::Usage:
    case Request::Run: print(message_for(command.refusal) + std::string(tool.usage), output); break;
    }
    return finish_output(output, tool, "") ? status : exit_failure;
}

int run(int argc, char* argv[], const ToolDesc& tool)
{
    const CommandLine command = read_command_line(command_line_arguments(argc, argv));
    if (command.request != Request::Run)
        return answer(command, tool);
    const RunNames names = find_run_names(command.source_base, command.doc_base, tool.source_ext);
    const RunReport report = update_doc(names, tool, command.yshift, command.mode);
    Output output;
    if (report.failure) {
        print(message_for(report.failure) + message_for(report.put_back) +
                  message_for(base_name_hint(command, tool, names, report.failure)),
              output);
    } else {
        if (!command.quiet)
            print_warnings(report.warnings, tool);
        if (command.mode.dry_run || command.mode.show_changes)
            print(changes_of(report, names, command.mode.dry_run), output);
    }
    if (const int interrupt = pending_interrupt())
        end_by_interrupt(interrupt);
    const std::string updated =
        " (" + names.doc + (report.updated ? " was updated)" : " was not updated)");
    if (!finish_output(output, tool, updated))
        return exit_failure;
    return report.failure ? exit_failure : exit_success;
}

}  // namespace

int run_tool(int argc, char* argv[], const ToolDesc& tool)
{
    watch_interrupts();
    try {
        return run(argc, argv, tool);
    } catch (...) {
        // Only a message or a name can fail to be allocated here: before the documentation file
        // is touched, or once it is back in place.
        (void)write_standard_output(messages_end_in_crlf() ? "Error:  out of memory.\r\n"
                                                           : "Error:  out of memory.\n");
        return exit_failure;
    }
}
