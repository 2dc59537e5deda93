// The reporter: every write to standard output and standard error, the tally and the end.
#include "reporter.h"

#include "exit_status.h"
#include "json_report.h"
#include "line_ends.h"
#include "messages.h"

std::string as_printed(const std::string& text)
{
    return messages_end_in_crlf() ? with_crlf_line_ends(text) : text;
}

namespace {

// `count` of `one`, or of `many` where the count is not 1.
std::string counted(std::uint64_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "N rasters: U updated, D up to date, F failed", and the partners missing and the folders
// that could not be listed where there are any: one form whatever the counts, for the scripts
// that read it, each word agreeing with its number. After an interrupt it begins with the
// tool's name and "interrupted", and counts what was done.
std::string summary_line(const Tally& tally, bool would, std::string_view interrupted_tool)
{
    std::string line;
    if (!interrupted_tool.empty())
        line.append(interrupted_tool).append(": interrupted: ");
    line += counted(tally.done(), "raster", "rasters") + ": " + std::to_string(tally.updated) +
            (would ? " would be updated, " : " updated, ") + std::to_string(tally.up_to_date) +
            " up to date, " + std::to_string(tally.failed) + " failed";
    if (tally.sources_alone != 0)
        line += ", " + counted(tally.sources_alone, "source without a documentation file",
                               "sources without a documentation file");
    if (tally.docs_alone != 0)
        line += ", " + counted(tally.docs_alone, "documentation file without a source",
                               "documentation files without a source");
    if (tally.folders_failed != 0)
        line += ", " + counted(tally.folders_failed, "folder could not be listed",
                               "folders could not be listed");
    return line + "\n";
}

}  // namespace

Reporter::Reporter(const ToolDesc& tool, Form form, Reporting reporting)
    : tool_(tool), form_(form), reporting_(reporting),
      draw_progress_(form == Form::Folders && standard_error_is_terminal())
{
}

void Reporter::print(const std::string& text)
{
    const std::lock_guard<std::mutex> held(lock_);
    print_locked(text);
}

void Reporter::print_error(const std::string& text)
{
    const std::lock_guard<std::mutex> held(lock_);
    print_error_locked(text);
}

void Reporter::print_locked(const std::string& text)
{
    if (output_lost_ || text.empty())
        return;
    erase_progress();
    note_output_write(write_standard_output(as_printed(text)));
}

void Reporter::note_output_write(SystemError written)
{
    output_lost_ = std::move(written);
    // In the folder form the files in progress are put back, as an interrupt would have them,
    // and no other is begun.
    if (output_lost_.reader_gone() && form_ == Form::Folders)
        interrupt_for_a_reader_that_left();
}

void Reporter::report_locked(const std::string& line)
{
    // A line that an interrupt keeps from being begun is kept for the end, which writes it
    // before the summary; one begun is finished, so that the report has no line cut short.
    if (output_lost_)
        return;
    if (pending_interrupt() != 0) {
        cut_short_ += line;
        return;
    }
    erase_progress();
    bool begun = false;
    const SystemError written = write_report_line(as_printed(line), begun);
    if (written && !begun && pending_interrupt() != 0) {
        cut_short_ += line;
        return;
    }
    note_output_write(written);
}

std::string Reporter::raster_line(const RasterDone& done) const
{
    JsonRaster raster{done.doc, done.source, {}, {}, {}, &done.warnings};
    if (done.interrupt_met) {
        raster.result = "interrupted";
        raster.updated = done.updated;
    } else {
        switch (done.outcome) {
        case Outcome::Updated:
            raster.result = reporting_.would ? "would be updated" : "updated";
            break;
        case Outcome::UpToDate: raster.result = "up to date"; break;
        case Outcome::Failed:
        case Outcome::Interrupted: raster.result = "failed"; break;
        }
    }
    if (done.outcome == Outcome::Failed || done.outcome == Outcome::Interrupted)
        raster.message = done.message;
    return json_raster_line(raster);
}

std::string Reporter::warning_line(WarningKind kind, const std::string& name,
                                   const std::string& subject) const
{
    if (reporting_.quiet)
        return {};
    return warning_for({kind, name, subject, {}}, tool_.name,
                       reporting_.json ? Names::AsTheyAre : Names::Escaped);
}

void Reporter::print_error_locked(const std::string& text)
{
    if (error_lost_ || text.empty())
        return;
    erase_progress();
    note_error_write(write_standard_error(as_printed(text)));
}

void Reporter::note_error_write(SystemError written)
{
    // A write that an interrupt refused loses nothing that the end does not write: the lines
    // that name the rasters in progress and the summary still go.
    if (written && pending_interrupt() == 0)
        error_lost_ = std::move(written);
}

void Reporter::set_total(std::uint64_t total)
{
    const std::lock_guard<std::mutex> held(lock_);
    total_ = total;
}

void Reporter::erase_progress()
{
    if (progress_width_ == 0 || error_lost_ || pending_interrupt() != 0)
        return;
    note_error_write(write_standard_error(progress_erased()));
    progress_width_ = 0;
}

std::string Reporter::progress_erased() const
{
    return "\r" + std::string(progress_width_, ' ') + "\r";
}

void Reporter::draw_progress()
{
    if (!draw_progress_ || error_lost_ || pending_interrupt() != 0)
        return;
    const std::string line = std::to_string(tally_.done()) + " of " +
                             counted(total_, "raster", "rasters") + ", " +
                             std::to_string(tally_.failed) + " failed";
    const SystemError written = write_standard_error("\r" + line);
    note_error_write(written);
    if (!written)
        progress_width_ = line.size();
}

void Reporter::raster(const RasterDone& done)
{
    const std::lock_guard<std::mutex> held(lock_);
    switch (done.outcome) {
    case Outcome::Updated: ++tally_.updated; break;
    case Outcome::UpToDate: ++tally_.up_to_date; break;
    case Outcome::Failed: ++tally_.failed; break;
    case Outcome::Interrupted: break;
    }
    if (form_ == Form::SingleCall) {
        last_doc_ = done.doc;
        last_updated_ = done.updated;
    }
    if (reporting_.json) {
        report_locked(raster_line(done));
    } else {
        if (form_ == Form::Folders && done.interrupt_met)
            cut_short_ += interrupted_line(tool_.name, done.doc, done.updated);
        print_error_locked(done.output.err);
        print_locked(done.output.out);
    }
    draw_progress();
}

void Reporter::walk_failure(const Failure& failure)
{
    const std::lock_guard<std::mutex> held(lock_);
    ++tally_.folders_failed;
    if (reporting_.json)
        report_locked(json_folder_line(failure.file, "not listed",
                                       message_for(failure, Names::AsTheyAre), {}));
    else
        print_locked(message_for(failure));
    draw_progress();
}

void Reporter::source_alone(const std::string& name)
{
    const std::lock_guard<std::mutex> held(lock_);
    ++tally_.sources_alone;
    if (reporting_.json)
        report_locked(json_raster_line({{}, name, "no documentation file", {}, {}, nullptr}));
    else
        print_error_locked(warning_line(WarningKind::SourceAlone, name, {}));
    draw_progress();
}

void Reporter::doc_alone(const std::string& name)
{
    const std::lock_guard<std::mutex> held(lock_);
    ++tally_.docs_alone;
    if (reporting_.json)
        report_locked(json_raster_line({name, {}, "no source", {}, {}, nullptr}));
    else
        print_error_locked(
            warning_line(WarningKind::DocAlone, name, std::string(tool_.source_noun)));
    draw_progress();
}

void Reporter::folder_loop(const std::string& name, const std::string& ancestor)
{
    const std::lock_guard<std::mutex> held(lock_);
    const std::string warning = warning_line(WarningKind::FolderLoop, name, ancestor);
    if (reporting_.json)
        report_locked(json_folder_line(name, "not walked again", {}, warning));
    else
        print_error_locked(warning);
    draw_progress();
}

void Reporter::run_trouble(const std::string& line)
{
    const std::lock_guard<std::mutex> held(lock_);
    failed_ = true;
    print_error_locked(line);
    draw_progress();
}

int Reporter::finish_answer(int status)
{
    const std::lock_guard<std::mutex> held(lock_);
    return close_output(status);
}

int Reporter::finish_run(bool check)
{
    const std::lock_guard<std::mutex> held(lock_);
    if (form_ == Form::SingleCall) {
        // An interrupted single call prints nothing more.
        if (const int interrupt = pending_interrupt())
            end_by_interrupt(interrupt);
    } else if (reporting_.json) {
        // The report's end: the objects that came after an interrupt, then the summary, even
        // after an interrupt, which refuses other writes; the progress line erased first.
        if (progress_width_ != 0 && !error_lost_)
            error_lost_ = write_standard_error_at_the_end(progress_erased());
        progress_width_ = 0;
        const JsonSummary summary{tally_.done(),      tally_.updated,       tally_.up_to_date,
                                  tally_.failed,      tally_.sources_alone, tally_.docs_alone,
                                  tally_.folders_failed, reporting_.would,
                                  pending_interrupt() != 0};
        if (!output_lost_)
            output_lost_ =
                write_standard_output_at_the_end(as_printed(cut_short_ + json_summary_line(summary)));
    } else if (!error_lost_) {
        // Written even after an interrupt, which refuses other writes: on a terminal the
        // progress line erased first, then the rasters that the interrupt met, then the summary.
        const int interrupt = pending_interrupt();
        std::string end = progress_width_ != 0 ? progress_erased() : std::string();
        progress_width_ = 0;
        end += as_printed(cut_short_ +
                          summary_line(tally_, reporting_.would, interrupt != 0 ? tool_.name : ""));
        error_lost_ = write_standard_error_at_the_end(end);
    }
    const int status = tally_.failed != 0 || tally_.folders_failed != 0 || failed_ ? exit_failure
                       : check && tally_.updated != 0 ? exit_would_change
                                                      : exit_success;
    return close_output(status);
}

int Reporter::close_output(int status)
{
    SystemError closed = close_standard_output();
    if (!output_lost_)
        output_lost_ = std::move(closed);
    if (output_lost_.reader_gone() || error_lost_.reader_gone())
        end_for_a_reader_that_left();
    if (const int interrupt = pending_interrupt(); interrupt != 0 && form_ == Form::Folders)
        end_by_interrupt(interrupt);
    if (output_lost_) {
        const std::string reason = output_lost_.reason();
        print_error_locked(form_ == Form::Folders
                               ? folder_write_error_line(tool_.name, reason, tally_.updated)
                               : write_error_line(tool_.name, reason, last_doc_, last_updated_));
        return exit_failure;
    }
    return error_lost_ ? exit_failure : status;
}
