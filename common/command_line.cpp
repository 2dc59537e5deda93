// The command line of a tool: its arguments, --help and --version, the Y shift, what the run
// prints and its exit status. run_tool is the story of a run.
#include <cmath>
#include <string>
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
    std::string source_base;
    std::string doc_base;
    double yshift = 0.0;  // added to both Y bounds
    Failure refusal;      // why the Y shift is refused, for the usage line to follow
};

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

CommandLine read_command_line(const std::vector<std::string>& args)
{
    CommandLine command;
    if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h"))
        command.request = Request::Help;
    else if (args.size() == 2 && args[1] == "--version")
        command.request = Request::Version;
    else if (args.size() != 3 && args.size() != 4)
        command.request = Request::Usage;
    else if (args.size() == 4 && (command.refusal = read_shift(args[3], command.yshift)))
        command.request = Request::Usage;
    else {
        command.request = Request::Run;
        command.source_base = args[1];
        command.doc_base = args[2];
    }
    return command;
}

// A message that cannot be written changes nothing more: the status tells the failure.
void print(const std::string& text)
{
    (void)write_standard_output(messages_end_in_crlf() ? with_crlf_line_ends(text) : text);
}

// Help, version or usage: what the tool prints for them, and its status.
int answer(const CommandLine& command, const ToolDesc& tool)
{
    switch (command.request) {
    case Request::Help: print(std::string(tool.usage).append(tool.help)); return exit_success;
    case Request::Version:
        print(std::string(tool.name).append(" ").append(ZEL_VERSION).append("\n"));
        return exit_success;
    case Request::Usage:
    case Request::Run: break;
    }
    print(message_for(command.refusal) + std::string(tool.usage));
    return exit_usage;
}

int run(int argc, char* argv[], const ToolDesc& tool)
{
    const CommandLine command = read_command_line(command_line_arguments(argc, argv));
    if (command.request != Request::Run)
        return answer(command, tool);
    const RunNames names = find_run_names(command.source_base, command.doc_base, tool.source_ext);
    const RunReport report = update_doc(names, tool, command.yshift);
    print(message_for(report.failure) + message_for(report.put_back));
    if (const int interrupt = pending_interrupt())
        end_by_interrupt(interrupt);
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
