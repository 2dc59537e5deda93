// What a run prints, made from its report.
#include "run_output.h"

#include "messages.h"

namespace {

// What a dry run would change, or what a run changed: the diff, and a line for the line ends;
// or that there is nothing to change.
std::string changes_of(const RunReport& report, const RunNames& names, const Showing& showing)
{
    // An up-to-date report ends here, so the diff and the notes below are made only for a file
    // that changes; with up_to_date_line off the result is empty.
    if (report.up_to_date)
        return showing.up_to_date_line ? up_to_date_note(names.doc) : std::string();
    // The change may lie in the line ends alone, with no diff text; the header is then left out
    // and a note stands by itself.
    std::string text = report.changes.empty() ? "" : diff_header(names.doc) + report.changes;
    // At most one of these two notes appears, the one for all line ends taking precedence; the end
    // mark's note below is independent and may follow either.
    if (report.line_ends_change)
        text += line_ends_note(names.doc, showing.dry_run);
    else if (report.last_line_gets_end)
        text += last_line_note(names.doc, showing.dry_run);
    if (report.end_mark_dropped)
        text += end_mark_note(names.doc, showing.dry_run);
    return text;
}

}  // namespace

ReportOutput report_output(const RunReport& report, const ToolDesc& tool, const Showing& showing,
                           bool interrupted)
{
    ReportOutput output;
    constexpr Names as_they_are = Names::AsTheyAre;
    // The interrupt is tested before the failure, so an interrupted run gives only its put-back's
    // message even where report.failure is set as well.
    if (interrupted) {
        output.message = message_for(report.put_back, as_they_are);
    } else if (report.failure) {
        output.message =
            message_for(report.failure, as_they_are) + message_for(report.put_back, as_they_are);
    } else if (!showing.quiet) {
        for (const Warning& warning : report.warnings)
            output.warnings.push_back(warning_for(warning, tool.name, as_they_are));
    }
    return output;
}

RunOutput run_output(const RunReport& report, const RunNames& names, const ToolDesc& tool,
                     const Showing& showing, bool interrupted)
{
    RunOutput output;
    if (interrupted) {
        output.out = message_for(report.put_back);
    } else if (report.failure) {
        output.out = message_for(report.failure) + message_for(report.put_back);
    } else {
        // quiet holds back warnings only: the failure messages above and the output chosen below
        // do not depend on it.
        if (!showing.quiet) {
            for (const Warning& warning : report.warnings)
                output.err += warning_for(warning, tool.name);
        }
        // check wins over dry_run and show_changes. With check set, an up-to-date file meets
        // neither condition and leaves out empty.
        if (showing.check && !report.up_to_date)
            output.out = check_line(names.doc);
        else if (!showing.check && (showing.dry_run || showing.show_changes))
            output.out = changes_of(report, names, showing);
    }
    return output;
}
