// The frame: the command line read, the run of one raster or of the folders given, and the
// reporter that prints what they tell and ends the run.
#include "frame.h"

#include <string>
#include <string_view>
#include <vector>

#include "ascii_case.h"
#include "exit_status.h"
#include "command_line.h"
#include "folder_run.h"
#include "messages.h"
#include "numbers.h"
#include "platform.h"
#include "raster.h"
#include "reporter.h"
#include "run_names.h"

namespace {

// Where the source is missing and the same base name has a source of another kind beside it,
// with one of the extensions that the tool reads as well: the advice to give it with -e.
std::string other_extension_hint(const CommandLine& command, const ToolDesc& tool, Names shown)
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
                                              command.source_base, command.doc_base, shown);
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
std::string other_case_hint(const std::string& wanted, std::string_view ext, Names shown)
{
    const std::string other = name_in_other_case(wanted);
    if (other.empty())
        return {};
    const std::string there = wanted.substr(0, wanted.size() - other.size()) + other;
    return other_case_advice(there, base_in_either_case(there, ext), wanted, shown);
}

// Where a file the run could not find was named with the extension that the tool adds, and the
// name as given is a file: the advice that the arguments are base names.
std::string hint_for(const CommandLine& command, const ToolDesc& tool, const RunNames& names,
                     const Failure& failure, Names shown)
{
    const auto hint = [&](std::string_view base, std::string_view ext) {
        if (!extended(base, ext) || !name_exists(std::string(base)))
            return std::string();
        return base_name_hint(base.substr(0, base.size() - ext.size()), shown);
    };
    // The documentation file named first and the source second, each with its extension.
    const std::string_view source_ext = source_ext_of(command, tool.source_ext);
    const std::string_view first = command.source_base;
    const std::string_view second = command.doc_base;
    if (failure.fault == Fault::NoDocumentationFile && extended(first, doc_ext) &&
        extended(second, source_ext) && name_exists(std::string(first)) &&
        name_exists(std::string(second)))
        return swapped_arguments_hint(tool.name, second.substr(0, second.size() - source_ext.size()),
                                      first.substr(0, first.size() - doc_ext.size()), shown);
    if (failure.fault == Fault::NoDocumentationFile) {
        const std::string base_hint = hint(command.doc_base, doc_ext);
        return base_hint.empty() ? other_case_hint(names.doc, doc_ext, shown) : base_hint;
    }
    if (failure.fault == Fault::OpenInput && failure.file == names.source &&
        !name_exists(names.source)) {
        std::string source_hint = hint(command.source_base, source_ext);
        if (source_hint.empty())
            source_hint = other_case_hint(names.source, source_ext, shown);
        if (!source_hint.empty() || !command.source_ext.empty())
            return source_hint;
        return other_extension_hint(command, tool, shown);
    }
    return {};
}

// Help, version or usage: what the tool prints for them, and its status.
int answer(const CommandLine& command, const ToolDesc& tool)
{
    Reporter reporter(tool, Reporter::Form::SingleCall);
    switch (command.request) {
    case Request::Help:
        reporter.print(std::string(tool.usage)
                           .append(tool.help)
                           .append(options_help(tool.name, tool.source_ext, manuals_are_text_files())));
        return reporter.finish_answer(exit_success);
    case Request::Version:
        reporter.print(std::string(tool.name).append(" ").append(ZEL_VERSION).append("\n"));
        return reporter.finish_answer(exit_success);
    case Request::Usage:
    case Request::Run:
        break;
    }
    const UsageProblem& problem = command.problem;
    reporter.print_error(usage_error_line(tool.name, tool.source_noun, problem));
    reporter.print(message_for(problem.refusal) + std::string(tool.usage));
    return reporter.finish_answer(exit_usage);
}

// With --all, a positional argument that is no folder but reads as a number was meant as a Y
// shift: a problem of the command line, found once it is read, since it takes a look at the
// disk.
CommandLine with_shift_taken_for_a_folder(CommandLine command)
{
    for (const std::string& folder : command.folders) {
        Folder opened;
        if (open_folder_to_walk(folder, opened) && read_decimal(folder)) {
            command.request = Request::Usage;
            command.problem = UsageProblem{UsageError::ShiftAsFolder, folder, {}, 0};
            break;
        }
    }
    return command;
}

// What the command line asks the reporter for.
Reporting reporting_of(const CommandLine& command)
{
    return {command.quiet, command.json, command.dry_run || command.check};
}

// What run_tool prints where memory runs out: the line that says the documentation file was
// updated, made while there was memory, for a run that has updated it.
struct LastWords {
    std::string after_update;
};

// The single call: one raster, by the base names given, with the hints for retyping its
// command line where it fails, and "is up to date" where a diff is asked for and none is.
int run_single_call(const CommandLine& command, const ToolDesc& tool, RunReport& report,
                    LastWords& last)
{
    // --check is a dry run that names the file instead of showing its diff.
    const RunMode mode{command.dry_run || command.check, command.show_changes, nullptr,
                       command.decimals};
    const RasterRequest request{tool, command.yshift, mode,
                                Showing{command.quiet, mode.dry_run, mode.show_changes,
                                        command.check, true, command.json}};
    RunNames names;
    RasterDone done = run_raster(
        request,
        [&](RunNames& found) {
            return find_run_names(command.source_base, command.doc_base,
                                  source_ext_of(command, tool.source_ext), found);
        },
        names, report, &last.after_update);
    if (done.outcome == Outcome::Failed && command.json)
        done.message += hint_for(command, tool, names, report.failure, Names::AsTheyAre);
    else if (done.outcome == Outcome::Failed)
        done.output.out += hint_for(command, tool, names, report.failure, Names::Escaped);
    Reporter reporter(tool, Reporter::Form::SingleCall, reporting_of(command));
    reporter.raster(done);
    return reporter.finish_run(command.check);
}

int run(int argc, char* argv[], const ToolDesc& tool, RunReport& report, LastWords& last)
{
    CommandLine command = read_command_line(command_line_arguments(argc, argv));
    if (command.request == Request::Run && command.all)
        command = with_shift_taken_for_a_folder(std::move(command));
    if (command.request != Request::Run)
        return answer(command, tool);
    if (!command.all)
        return run_single_call(command, tool, report, last);
    Reporter reporter(tool, Reporter::Form::Folders, reporting_of(command));
    run_folders(command, tool, reporter);
    return reporter.finish_run(command.check);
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
