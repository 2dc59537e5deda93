// The frame: the command line read, the run, what it prints and its exit status. run_tool is
// the story of a run.
#include "frame.h"

#include <string>
#include <string_view>
#include <vector>

#include "ascii_case.h"
#include "exit_status.h"
#include "command_line.h"
#include "folder_run.h"
#include "messages.h"
#include "platform.h"
#include "run.h"
#include "run_names.h"
#include "run_output.h"

namespace {

// The source file's extension: the one that -e gives, else the tool's.
std::string_view source_ext_of(const CommandLine& command, const ToolDesc& tool)
{
    return command.source_ext.empty() ? tool.source_ext : std::string_view(command.source_ext);
}

// Where the source is missing and the same base name has a source of another kind beside it,
// with one of the extensions that the tool reads as well: the advice to give it with -e.
std::string other_extension_hint(const CommandLine& command, const ToolDesc& tool)
{
    std::string_view exts = tool.other_source_exts;
    while (!exts.empty()) {
        const std::size_t space = exts.find(' ');
        const std::string_view ext = exts.substr(0, space);
        exts.remove_prefix(space == std::string_view::npos ? exts.size() : space + 1);
        // In lower or upper case, as the tool takes it with -e.
        for (const std::string& there : {command.source_base + std::string(ext),
                                         command.source_base + upper_case(ext)}) {
            if (name_exists(there))
                return other_extension_advice(tool.name, there, ext.substr(1),
                                              command.source_base, command.doc_base);
        }
    }
    return {};
}

// Whether `name` is a base name followed by `ext` in lower or upper case, as the tool takes
// an extension.
bool extended(std::string_view name, std::string_view ext)
{
    const std::string_view tail = extension_in_any_case(name, ext);
    return name.size() > ext.size() && (tail == ext || tail == upper_case(ext));
}

// `name` without `ext`, where it ends in `ext` in lower or upper case; empty otherwise.
std::string_view base_in_either_case(std::string_view name, std::string_view ext)
{
    return extended(name, ext) ? name.substr(0, name.size() - ext.size()) : std::string_view();
}

// Where a file the run could not find, `wanted`, has its name in another case in its folder:
// the advice to give its base name in that case, where its extension is `ext` in either case,
// or else to rename it.
std::string other_case_hint(const std::string& wanted, std::string_view ext)
{
    const std::string other = name_in_other_case(wanted);
    if (other.empty())
        return {};
    const std::string there = wanted.substr(0, wanted.size() - other.size()) + other;
    return other_case_advice(there, base_in_either_case(there, ext), wanted);
}

// Where a file the run could not find was named with the extension that the tool adds, and the
// name as given is a file: the advice that the arguments are base names.
std::string hint_for(const CommandLine& command, const ToolDesc& tool, const RunNames& names,
                     const Failure& failure)
{
    const auto hint = [&](std::string_view base, std::string_view ext) {
        if (!extended(base, ext) || !name_exists(std::string(base)))
            return std::string();
        return base_name_hint(base.substr(0, base.size() - ext.size()));
    };
    // The documentation file named first and the source second, each with its extension.
    const std::string_view source_ext = source_ext_of(command, tool);
    const std::string_view first = command.source_base;
    const std::string_view second = command.doc_base;
    if (failure.fault == Fault::NoDocumentationFile && extended(first, doc_ext) &&
        extended(second, source_ext) && name_exists(std::string(first)) &&
        name_exists(std::string(second)))
        return swapped_arguments_hint(tool.name, second.substr(0, second.size() - source_ext.size()),
                                      first.substr(0, first.size() - doc_ext.size()));
    if (failure.fault == Fault::NoDocumentationFile) {
        const std::string base_hint = hint(command.doc_base, doc_ext);
        return base_hint.empty() ? other_case_hint(names.doc, doc_ext) : base_hint;
    }
    if (failure.fault == Fault::OpenInput && failure.file == names.source &&
        !name_exists(names.source)) {
        std::string source_hint = hint(command.source_base, source_ext);
        if (source_hint.empty())
            source_hint = other_case_hint(names.source, source_ext);
        if (!source_hint.empty() || !command.source_ext.empty())
            return source_hint;
        return other_extension_hint(command, tool);
    }
    return {};
}

// Text as the platform prints it: with carriage return and line feed where its text ends lines
// so.
std::string as_printed(const std::string& text)
{
    return messages_end_in_crlf() ? with_crlf_line_ends(text) : text;
}

// What became of standard output and standard error: the first write to each that was lost,
// with the system's reason.
struct Output {
    SystemError lost;
    SystemError error_lost;
};

// Once a write is lost, nothing more is written there: the end of the run reports it.
void print(const std::string& text, Output& output)
{
    if (output.lost || text.empty())
        return;
    output.lost = write_standard_output(as_printed(text));
}

void print_error(const std::string& text, Output& output)
{
    if (output.error_lost || text.empty())
        return;
    output.error_lost = write_standard_error(as_printed(text));
}

// Standard output closed, as the last step of every run, so that a write lost on the way to the
// disk is seen too. A reader of either stream that has gone, as `| head` leaves, ends the run
// quietly, as a default SIGPIPE would have; any other lost write of standard output is reported
// on standard error, with whether the documentation file `doc` was updated, and fails the run,
// as a lost write of standard error does. False after a loss.
bool finish_output(Output& output, const ToolDesc& tool, const std::string& doc, bool updated)
{
    SystemError closed = close_standard_output();
    if (!output.lost)
        output.lost = std::move(closed);
    if (output.lost.reader_gone() || output.error_lost.reader_gone())
        end_for_a_reader_that_left();
    if (output.lost) {
        print_error(write_error_line(tool.name, output.lost.reason(), doc, updated), output);
        return false;
    }
    return !output.error_lost;
}

// Help, version or usage: what the tool prints for them, and its status.
int answer(const CommandLine& command, const ToolDesc& tool)
{
    Output output;
    int status = exit_usage;
    switch (command.request) {
    case Request::Help:
        print(std::string(tool.usage)
                  .append(tool.help)
                  .append(options_help(tool.name, tool.source_ext, manuals_are_text_files())),
              output);
        status = exit_success;
        break;
    case Request::Version:
        print(std::string(tool.name).append(" ").append(ZEL_VERSION).append("\n"), output);
        status = exit_success;
        break;
    case Request::Usage:
    case Request::Run:
        if (!command.unknown_option.empty())
            print_error(unknown_option_line(tool.name, command.unknown_option), output);
        if (command.extension_missing)
            print_error(missing_extension_line(tool.name), output);
        print_error(usage_error_line(tool.name, command.usage_error, command.usage_detail), output);
        print(message_for(command.refusal) + std::string(tool.usage), output);
        break;
    }
    return finish_output(output, tool, {}, false) ? status : exit_failure;
}

// What run_tool prints where memory runs out: the line that says the documentation file was
// updated, made while there was memory, for a run that has updated it.
struct LastWords {
    std::string after_update;
};

int run(int argc, char* argv[], const ToolDesc& tool, RunReport& report, LastWords& last)
{
    const CommandLine command = read_command_line(command_line_arguments(argc, argv));
    if (command.request != Request::Run)
        return answer(command, tool);
    if (command.all)
        return run_folders(command, tool);
    RunNames names;
    // --check is a dry run that names the file instead of showing its diff.
    const RunMode mode{command.dry_run || command.check, command.show_changes};
    // A documentation file that cannot be reached is the run's first refusal, as it would be
    // the first thing that the run finds.
    report.failure =
        find_run_names(command.source_base, command.doc_base, source_ext_of(command, tool), names);
    if (!report.failure) {
        last.after_update = as_printed(out_of_memory_after_update_line(names.doc));
        run_update(names, tool, command.yshift, mode, report);
    }
    // A run that an interrupt stopped before it updated the file prints nothing of its own,
    // whatever failed as the interrupt came, but a put-back that failed.
    const bool interrupted = pending_interrupt() != 0 && !report.updated;
    const Showing showing{command.quiet, mode.dry_run, mode.show_changes, command.check};
    const RunOutput printed = run_output(report, names, tool, showing, interrupted);
    Output output;
    print_error(printed.err, output);
    if (report.failure && !interrupted)
        print(printed.out + hint_for(command, tool, names, report.failure), output);
    else
        print(printed.out, output);
    if (const int interrupt = pending_interrupt())
        end_by_interrupt(interrupt);
    if (!finish_output(output, tool, names.doc, report.updated))
        return exit_failure;
    if (report.failure)
        return exit_failure;
    return command.check && !report.up_to_date ? exit_would_change : exit_success;
}

}  // namespace

int run_tool(int argc, char* argv[], const ToolDesc& tool)
{
    watch_interrupts();
    RunReport report;
    LastWords last;
    try {
        return run(argc, argv, tool, report, last);
    } catch (...) {
        // Only a message or a name can fail to be allocated here: before the documentation file
        // is touched, once it is back in place, or once it is updated, whose line was made
        // before the first step. The lines are written without a copy.
        if (report.updated) {
            (void)write_standard_output(last.after_update);
        } else {
            (void)write_standard_output(out_of_memory_line);
            (void)write_standard_output(messages_end_in_crlf() ? "\r\n" : "\n");
        }
        return exit_failure;
    }
}
