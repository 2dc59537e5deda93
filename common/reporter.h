// The one writer of a run's standard output and standard error, for the single call and the
// folder form alike: each raster's output, one write a stream, with the folder form's progress
// line erased and drawn again around it; the count of what became of the rasters; the last
// lines; the close of standard output; the exit status; and the end of the process where an
// interrupt or a reader that left asks for it. Its calls may come from several threads at once.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "failure.h"
#include "platform.h"
#include "run_output.h"
#include "tool.h"

// Text as the platform prints it: with carriage return and line feed where its text ends lines
// so.
std::string as_printed(const std::string& text);

// What became of a raster's run.
enum class Outcome {
    Updated,      // or would be, with -n and --check
    UpToDate,
    Failed,
    Interrupted,  // stopped by an interrupt before it had updated the file: counted nowhere
};

// A raster's run, done: what it prints and what became of it; and, for the line that names it
// where an interrupt came while it ran, its documentation file and whether that has the new
// file. For a report (--json), what it prints instead: its source, and its message where it
// failed and its warnings, as the run prints them but their names as they are.
struct RasterDone {
    RunOutput output;
    Outcome outcome = Outcome::Failed;
    bool interrupt_met = false;
    std::string doc;
    bool updated = false;
    std::string source;
    std::string message;
    std::vector<std::string> warnings;
};

// What the command line asks the reporter for: no warnings (`quiet`), a report that a script
// reads on standard output instead of the messages (`json`), and for a run that changes
// nothing (-n, --check), "would be updated" (`would`).
struct Reporting {
    bool quiet = false;
    bool json = false;
    bool would = false;
};

struct Tally {
    std::uint64_t updated = 0;  // or would be, with -n and --check
    std::uint64_t up_to_date = 0;
    std::uint64_t failed = 0;
    std::uint64_t sources_alone = 0;  // sources without a documentation file
    std::uint64_t docs_alone = 0;     // documentation files without a source
    std::uint64_t folders_failed = 0;  // folders that could not be opened or listed
    std::uint64_t done() const { return updated + up_to_date + failed; }
};

class Reporter {
public:
    enum class Form { SingleCall, Folders };
    Reporter(const ToolDesc& tool, Form form, Reporting reporting = {});
    Reporter(const Reporter&) = delete;
    Reporter& operator=(const Reporter&) = delete;

    // Text for standard output or standard error, as the platform ends its lines: nothing more
    // goes to a stream once a write there was lost, which the end reports.
    void print(const std::string& text);
    void print_error(const std::string& text);

    // Whether the folder form draws its progress line: on a terminal only; and the number of
    // rasters that it counts to.
    bool draws_progress() const { return draw_progress_; }
    void set_total(std::uint64_t total);

    // A raster's run, done: printed, counted, and, in the folder form, named where an interrupt
    // came while it ran.
    void raster(const RasterDone& done);
    // What the folder form's walk meets: a folder that it could not open or list, printed as a
    // failure and counted; the files without a partner, named in a warning and counted; a
    // folder met again below itself (`name`, as `ancestor`), named in a warning; a trouble of
    // the run itself (threads that would not start), printed on standard error. A folder that
    // failed, and a trouble, fail the run.
    void walk_failure(const Failure& failure);
    void source_alone(const std::string& name);
    void doc_alone(const std::string& name);
    void folder_loop(const std::string& name, const std::string& ancestor);
    void run_trouble(const std::string& line);

    // The end of an answer (the help, the version, the usage line) with its `status`, or of a
    // run, whose status the tally gives: 0, 1 where a raster or a folder failed, 3 for --check
    // (`check`) where a file would change and none would fail. Standard output is closed, so
    // that a write lost on the way to the disk is seen too; a reader of either stream that has
    // gone ends the process as a default SIGPIPE would, and an interrupt as its signal would;
    // any other lost write of standard output is reported on standard error and fails the run,
    // as a lost write of standard error does. The folder form first writes the lines that name
    // the rasters an interrupt met and its summary, which says "would be updated" where the
    // run changes nothing.
    int finish_answer(int status);
    int finish_run(bool check);

private:
    void print_locked(const std::string& text);
    // A line of the report: written at once, or after an interrupt, which refuses other
    // writes, kept for the end.
    void report_locked(const std::string& line);
    std::string raster_line(const RasterDone& done) const;
    std::string warning_line(WarningKind kind, const std::string& name,
                             const std::string& subject) const;
    void print_error_locked(const std::string& text);
    void note_output_write(SystemError written);
    void note_error_write(SystemError written);
    void erase_progress();
    std::string progress_erased() const;
    void draw_progress();
    int close_output(int status);

    const ToolDesc& tool_;
    const Form form_;
    const Reporting reporting_;
    const bool draw_progress_;
    std::mutex lock_;
    SystemError output_lost_;
    SystemError error_lost_;
    Tally tally_;
    bool failed_ = false;  // the run itself, beyond the rasters and folders counted
    std::uint64_t total_ = 0;
    std::size_t progress_width_ = 0;  // of the progress line drawn, 0 where none is
    std::string cut_short_;  // the lines that name the rasters an interrupt met, or the report's
    std::string last_doc_;            // the single call's documentation file, for a write error
    bool last_updated_ = false;
};
