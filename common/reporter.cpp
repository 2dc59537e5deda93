// The reporter: every write to standard output and standard error, the tally and the end.
#include "reporter.h"

#include "exit_status.h"
#include "line_ends.h"
#include "messages.h"

std::string as_printed(const std::string& text)
{
    return messages_end_in_crlf() ? with_crlf_line_ends(text) : text;
}

namespace {

// "N rasters: U updated, D up to date, F failed", and the partners missing where there are any:
// one form whatever the counts, for the scripts that read it.
std::string summary_line(const Tally& tally, bool would)
{
    std::string line = std::to_string(tally.done()) + " rasters: " +
                       std::to_string(tally.updated) + (would ? " would be updated, " : " updated, ") +
                       std::to_string(tally.up_to_date) + " up to date, " +
                       std::to_string(tally.failed) + " failed";
    if (tally.sources_alone != 0)
        line += ", " + std::to_string(tally.sources_alone) +
                " sources without a documentation file";
    if (tally.docs_alone != 0)
        line += ", " + std::to_string(tally.docs_alone) + " documentation files without a source";
    return line + "\n";
}

}  // namespace

Reporter::Reporter(const ToolDesc& tool, Form form)
    : tool_(tool), form_(form), draw_progress_(form == Form::Folders && standard_error_is_terminal())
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
    output_lost_ = write_standard_output(as_printed(text));
    // In the folder form the files in progress are put back, as an interrupt would have them,
    // and no other is begun.
    if (output_lost_.reader_gone() && form_ == Form::Folders)
        interrupt_for_a_reader_that_left();
}

void Reporter::print_error_locked(const std::string& text)
{
    if (error_lost_ || text.empty())
        return;
    erase_progress();
    error_lost_ = write_standard_error(as_printed(text));
}

void Reporter::set_total(std::uint64_t total)
{
    const std::lock_guard<std::mutex> held(lock_);
    total_ = total;
}

void Reporter::erase_progress()
{
    if (progress_width_ == 0 || error_lost_)
        return;
    error_lost_ = write_standard_error("\r" + std::string(progress_width_, ' ') + "\r");
    progress_width_ = 0;
}

void Reporter::draw_progress()
{
    if (!draw_progress_ || error_lost_)
        return;
    const std::string line = std::to_string(tally_.done()) + " of " + std::to_string(total_) +
                             " rasters, " + std::to_string(tally_.failed) + " failed";
    error_lost_ = write_standard_error("\r" + line);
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
    if (form_ == Form::Folders && done.interrupt_met)
        cut_short_ += interrupted_line(tool_.name, done.doc, done.updated);
    if (form_ == Form::SingleCall) {
        last_doc_ = done.doc;
        last_updated_ = done.updated;
    }
    print_error_locked(done.output.err);
    print_locked(done.output.out);
    draw_progress();
}

void Reporter::walk_failure(const Failure& failure)
{
    const std::lock_guard<std::mutex> held(lock_);
    failed_ = true;
    print_locked(message_for(failure));
    draw_progress();
}

void Reporter::source_alone()
{
    const std::lock_guard<std::mutex> held(lock_);
    ++tally_.sources_alone;
}

void Reporter::doc_alone()
{
    const std::lock_guard<std::mutex> held(lock_);
    ++tally_.docs_alone;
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

int Reporter::finish_run(bool check, bool dry_run)
{
    const std::lock_guard<std::mutex> held(lock_);
    if (form_ == Form::SingleCall) {
        // An interrupted single call prints nothing more.
        if (const int interrupt = pending_interrupt())
            end_by_interrupt(interrupt);
    } else {
        // Written even after an interrupt, which refuses other writes.
        erase_progress();
        if (!error_lost_)
            error_lost_ = write_standard_error_at_the_end(
                as_printed(cut_short_ + summary_line(tally_, dry_run)));
    }
    const int status = tally_.failed != 0 || failed_ ? exit_failure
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
