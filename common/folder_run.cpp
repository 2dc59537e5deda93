// The folder form: a walk of the folders that pairs each source with its documentation file by
// looking up the partner's name, never by holding the names it met, and workers that run each
// raster as a single call with its base name would.
#include "folder_run.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "exit_status.h"
#include "messages.h"
#include "numbers.h"
#include "platform.h"
#include "run.h"
#include "run_names.h"
#include "run_output.h"

namespace {

// How often a wait looks for an interrupt, which no notification announces.
constexpr std::chrono::milliseconds interrupt_poll(50);

// Rasters waiting for a worker, at most so many a worker, so that a walk of any size holds few.
constexpr std::size_t queued_per_worker = 16;

struct Tally {
    std::uint64_t updated = 0;  // or would be, with -n and --check
    std::uint64_t up_to_date = 0;
    std::uint64_t failed = 0;
    std::uint64_t sources_alone = 0;  // sources without a documentation file
    std::uint64_t docs_alone = 0;     // documentation files without a source
    std::uint64_t done() const { return updated + up_to_date + failed; }
};

// What the walk and the workers share, under `lock`.
struct Shared {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<FoundRaster> queue;
    std::size_t queue_limit = 1;
    bool walk_done = false;
    bool stop = false;  // an interrupt, or a reader of standard output that left
    Tally tally;
    bool folder_failed = false;  // a folder could not be listed
    bool jobs_failed = false;    // not every worker could be started
    SystemError output_lost;
    SystemError error_lost;
    std::uint64_t total = 0;          // the rasters that the progress line counts to
    std::size_t progress_width = 0;   // of the progress line drawn, 0 where none is
    std::string cut_short;  // the lines that name the rasters that an interrupt met
};

struct Context {
    const CommandLine& command;
    const ToolDesc& tool;
    std::string source_ext;  // the one that -e gives, else the tool's
    RunMode mode;
    Showing showing;
    bool draw_progress = false;
    Shared shared;
    FolderSyncs syncs;
};

// "N rasters: U updated, D up to date, F failed", and the partners missing where there are any:
// one form whatever the counts, for the scripts that read it.
std::string summary_line(const Context& context, const Tally& tally)
{
    const bool would = context.mode.dry_run;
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

// Text for standard error or output, as the platform ends its lines.
std::string printed(const std::string& text)
{
    return messages_end_in_crlf() ? with_crlf_line_ends(text) : text;
}

// Under the lock: the progress line erased, so that other text takes its place.
void erase_progress(Shared& shared)
{
    if (shared.progress_width == 0 || shared.error_lost)
        return;
    shared.error_lost = write_standard_error("\r" + std::string(shared.progress_width, ' ') + "\r");
    shared.progress_width = 0;
}

void draw_progress(Context& context)
{
    Shared& shared = context.shared;
    if (!context.draw_progress || shared.error_lost)
        return;
    const std::string line = std::to_string(shared.tally.done()) + " of " +
                             std::to_string(shared.total) + " rasters, " +
                             std::to_string(shared.tally.failed) + " failed";
    shared.error_lost = write_standard_error("\r" + line);
    shared.progress_width = line.size();
}

// Under the lock: what a raster's run prints, each stream in one write.
void print_raster(Context& context, const RunOutput& output)
{
    Shared& shared = context.shared;
    if (output.err.empty() && output.out.empty())
        return;
    erase_progress(shared);
    if (!output.err.empty() && !shared.error_lost)
        shared.error_lost = write_standard_error(printed(output.err));
    if (!output.out.empty() && !shared.output_lost) {
        shared.output_lost = write_standard_output(printed(output.out));
        if (shared.output_lost.reader_gone()) {
            // The files in progress are put back, as an interrupt would have them.
            interrupt_for_a_reader_that_left();
            shared.stop = true;
            shared.changed.notify_all();
        }
    }
}

// A message of the walk itself, a folder that cannot be listed, as a failure prints it.
void print_walk_failure(Context& context, const Failure& failure)
{
    const std::lock_guard<std::mutex> held(context.shared.lock);
    context.shared.folder_failed = true;
    print_raster(context, RunOutput{message_for(failure), {}});
    draw_progress(context);
}

void run_raster(Context& context, const FoundRaster& raster)
{
    RunNames names;
    RunReport report;
    report.failure = find_raster_names(raster, context.source_ext, names);
    if (!report.failure)
        run_update(names, context.tool, context.command.yshift, context.mode, report);
    const bool interrupt = pending_interrupt() != 0;
    const bool interrupted = interrupt && !report.updated;
    const RunOutput output = run_output(report, names, context.tool, context.showing, interrupted);
    Shared& shared = context.shared;
    const std::lock_guard<std::mutex> held(shared.lock);
    if (interrupt) {
        shared.stop = true;
        shared.changed.notify_all();
        shared.cut_short += interrupted_line(context.tool.name, names.doc, report.updated);
    }
    // A run that the interrupt stopped is named above, and counted nowhere.
    if (!report.failure)
        ++(report.up_to_date ? shared.tally.up_to_date : shared.tally.updated);
    else if (!interrupted)
        ++shared.tally.failed;
    print_raster(context, output);
    draw_progress(context);
}

// What the walk does with each raster it finds: counts it, or hands it on.
struct Visitor {
    virtual ~Visitor() = default;
    virtual bool keep_going() = 0;
    virtual void raster(FoundRaster raster) = 0;
    virtual void source_alone() = 0;
    virtual void doc_alone() = 0;
    virtual void folder_failed(const Failure& failure) = 0;
};

// The failure of a folder that could not be opened, searched or listed, named as given: the
// current folder as ".", another without the slash added.
Failure folder_failure(const std::string& shown, const SystemError& error)
{
    Failure failure = fail(Fault::OpenFolder, shown.empty() ? std::string(".")
                                                            : shown.substr(0, shown.size() - 1));
    failure.reason = error.reason();
    return failure;
}

// The first listing of a folder: the sources and documentation files without a partner,
// counted before any raster of the folder changes a name. False where the listing failed.
bool count_the_alone(FolderListing& listing, const Context& context, Visitor& visitor)
{
    const Folder& folder = listing.folder;
    FolderEntry entry;
    while (visitor.keep_going() && next_entry(listing, entry)) {
        if (entry.kind == NameKind::Folder)
            continue;
        if (const std::optional<std::string> base =
                source_base_of(folder, entry.name, context.source_ext)) {
            if (!has_documentation_names(folder, *base))
                visitor.source_alone();
        } else if (documentation_file_alone(folder, entry.name, context.source_ext)) {
            visitor.doc_alone();
        }
    }
    return !listing.error;
}

void walk_folder(FolderListing& listing, const std::string& shown, const Context& context,
                 Visitor& visitor);

// A sub-folder met in the listing of its parent, opened from it and walked.
void walk_sub_folder(const Folder& parent, const std::string& name, const std::string& shown,
                     const Context& context, Visitor& visitor)
{
    Folder folder;
    FolderListing listing;
    SystemError error = open_sub_folder(parent, name, folder);
    if (!error)
        error = open_listing(std::move(folder), listing);
    if (error)
        return visitor.folder_failed(folder_failure(shown + name + "/", error));
    walk_folder(listing, shown + name + "/", context, visitor);
}

// One folder, listed twice from the hold the walk has on it: first to count what has no
// partner, then to hand on each raster and, with -r, to walk each sub-folder as it is met, so
// that the walk holds one listing a level and no name it met. The rasters of the folder share
// one more hold on it, which their runs keep as long as they need it.
void walk_folder(FolderListing& listing, const std::string& shown, const Context& context,
                 Visitor& visitor)
{
    if (!count_the_alone(listing, context, visitor))
        return visitor.folder_failed(folder_failure(shown, listing.error));
    if (const SystemError error = rewind_listing(listing))
        return visitor.folder_failed(folder_failure(shown, error));
    const Folder& folder = listing.folder;
    std::shared_ptr<const Folder> for_runs;
    FolderEntry entry;
    while (visitor.keep_going() && next_entry(listing, entry)) {
        const bool sub_folder = entry.kind == NameKind::Folder;
        // Whatever stands under a source's name is the run's to open: a folder there too.
        const std::optional<std::string> base =
            source_base_of(folder, entry.name, context.source_ext);
        if (base && has_documentation_names(folder, *base)) {
            if (!for_runs) {
                Folder shared;
                if (const SystemError error = share_folder(folder, shared))
                    return visitor.folder_failed(folder_failure(shown, error));
                for_runs = std::make_shared<const Folder>(std::move(shared));
            }
            visitor.raster(FoundRaster{for_runs, shown, *base});
        }
        if (sub_folder && context.command.recursive && !entry.other_file_system)
            walk_sub_folder(folder, entry.name, shown, context, visitor);
    }
    if (listing.error)
        visitor.folder_failed(folder_failure(shown, listing.error));
}

// The folders as given: "." where none was, whose files are named without it.
void walk(const Context& context, Visitor& visitor)
{
    const std::vector<std::string> current = {"."};
    const std::vector<std::string>& folders =
        context.command.folders.empty() ? current : context.command.folders;
    for (const std::string& path : folders) {
        if (!visitor.keep_going())
            return;
        // An empty argument names no folder: it is opened as given, and fails.
        std::string shown = context.command.folders.empty() ? std::string() : path;
        if (!shown.empty() && shown.back() != '/')
            shown += '/';
        Folder folder;
        FolderListing listing;
        SystemError error = open_folder_to_walk(path, folder);
        if (!error)
            error = open_listing(std::move(folder), listing);
        if (error) {
            Failure failure = fail(Fault::OpenFolder, path);
            failure.reason = error.reason();
            visitor.folder_failed(failure);
            continue;
        }
        walk_folder(listing, shown, context, visitor);
    }
}

// The first walk, for the progress line's total: it counts, and keeps no name.
struct Counter : Visitor {
    std::uint64_t rasters = 0;
    bool keep_going() override { return pending_interrupt() == 0; }
    void raster(FoundRaster) override { ++rasters; }
    void source_alone() override {}
    void doc_alone() override {}
    void folder_failed(const Failure&) override {}
};

// The walk that runs: each raster handed to a worker, or run here where there is one job.
struct Dispatcher : Visitor {
    Context& context;
    bool inline_runs;
    Dispatcher(Context& shared_context, bool runs_here)
        : context(shared_context), inline_runs(runs_here)
    {
    }
    bool keep_going() override
    {
        const std::lock_guard<std::mutex> held(context.shared.lock);
        return !context.shared.stop && pending_interrupt() == 0;
    }
    void raster(FoundRaster raster) override
    {
        if (inline_runs)
            return run_raster(context, raster);
        Shared& shared = context.shared;
        std::unique_lock<std::mutex> held(shared.lock);
        while (!(shared.queue.size() < shared.queue_limit || shared.stop || pending_interrupt()))
            shared.changed.wait_for(held, interrupt_poll);
        if (shared.stop || pending_interrupt())
            return;
        shared.queue.push_back(std::move(raster));
        shared.changed.notify_all();
    }
    void source_alone() override
    {
        const std::lock_guard<std::mutex> held(context.shared.lock);
        ++context.shared.tally.sources_alone;
    }
    void doc_alone() override
    {
        const std::lock_guard<std::mutex> held(context.shared.lock);
        ++context.shared.tally.docs_alone;
    }
    void folder_failed(const Failure& failure) override { print_walk_failure(context, failure); }
};

void work(Context& context)
{
    Shared& shared = context.shared;
    for (;;) {
        FoundRaster raster;
        {
            std::unique_lock<std::mutex> held(shared.lock);
            while (!(!shared.queue.empty() || shared.walk_done || shared.stop ||
                     pending_interrupt()))
                shared.changed.wait_for(held, interrupt_poll);
            if (shared.stop || pending_interrupt() != 0 || shared.queue.empty())
                return;
            raster = std::move(shared.queue.front());
            shared.queue.pop_front();
            shared.changed.notify_all();
        }
        run_raster(context, raster);
    }
}

// The workers, as many as can be started up to `jobs`: where the system refuses a thread, the
// run says so, and goes on with those it has. False where it has none.
bool start_workers(Context& context, unsigned jobs, std::vector<std::thread>& workers)
{
    std::string reason;
    try {
        workers.reserve(jobs);
        while (workers.size() < jobs)
            workers.emplace_back(work, std::ref(context));
        return true;
    } catch (const std::system_error& error) {
        reason = error.code().message();
    }
    const unsigned started = static_cast<unsigned>(workers.size());
    Shared& shared = context.shared;
    const std::lock_guard<std::mutex> held(shared.lock);
    shared.jobs_failed = true;
    print_raster(context, RunOutput{{}, jobs_not_started_line(context.tool.name, started, jobs,
                                                              reason)});
    return started != 0;
}

unsigned jobs_of(const CommandLine& command)
{
    if (command.jobs != 0)
        return command.jobs;
    const unsigned processors = std::thread::hardware_concurrency();
    return processors == 0 ? 1 : processors;
}

// A positional argument that is no folder but reads as a number was meant as a Y shift.
std::optional<std::string> shift_for_a_folder(const CommandLine& command)
{
    for (const std::string& folder : command.folders) {
        Folder opened;
        if (open_folder_to_walk(folder, opened) && read_decimal(folder))
            return folder;
    }
    return std::nullopt;
}

// The summary, after the files that an interrupt met, each with what became of it; then the
// status, or the end that the interrupt or a reader that left asks for.
int end_of_run(Context& context)
{
    Shared& shared = context.shared;
    erase_progress(shared);
    const std::string lines = shared.cut_short + summary_line(context, shared.tally);
    if (!shared.error_lost)
        shared.error_lost = write_standard_error_at_the_end(printed(lines));
    SystemError closed = close_standard_output();
    if (!shared.output_lost)
        shared.output_lost = std::move(closed);
    if (shared.output_lost.reader_gone() || shared.error_lost.reader_gone())
        end_for_a_reader_that_left();
    if (const int interrupt = pending_interrupt())
        end_by_interrupt(interrupt);
    if (shared.output_lost) {
        if (!shared.error_lost)
            shared.error_lost = write_standard_error(printed(folder_write_error_line(
                context.tool.name, shared.output_lost.reason(), shared.tally.updated)));
        return exit_failure;
    }
    if (shared.error_lost || shared.tally.failed != 0 || shared.folder_failed ||
        shared.jobs_failed)
        return exit_failure;
    return context.command.check && shared.tally.updated != 0 ? exit_would_change : exit_success;
}

}  // namespace

int run_folders(const CommandLine& command, const ToolDesc& tool)
{
    if (const std::optional<std::string> shift = shift_for_a_folder(command)) {
        const std::string usage = usage_error_line(tool.name, UsageError::ShiftAsFolder, *shift);
        const bool lost = write_standard_error(printed(usage)) ||
                          write_standard_output(printed(std::string(tool.usage)));
        return lost ? exit_failure : exit_usage;
    }
    Context context{command, tool, {}, {}, {}, false, {}, {}};
    context.source_ext = command.source_ext.empty() ? std::string(tool.source_ext) : command.source_ext;
    context.mode = RunMode{command.dry_run || command.check, command.show_changes, &context.syncs};
    // No "is up to date" lines: the summary counts those files.
    context.showing = Showing{command.quiet, context.mode.dry_run, command.show_changes,
                              command.check, false};
    context.draw_progress = standard_error_is_terminal();
    if (context.draw_progress) {
        Counter counter;
        walk(context, counter);
        context.shared.total = counter.rasters;
    }
    const unsigned jobs = jobs_of(command);
    context.shared.queue_limit = queued_per_worker * jobs;
    Dispatcher dispatcher(context, jobs == 1);
    if (jobs == 1) {
        walk(context, dispatcher);
        return end_of_run(context);
    }
    std::vector<std::thread> workers;
    if (!start_workers(context, jobs, workers))
        return end_of_run(context);
    walk(context, dispatcher);
    {
        const std::lock_guard<std::mutex> held(context.shared.lock);
        context.shared.walk_done = true;
        context.shared.changed.notify_all();
    }
    for (std::thread& worker : workers)
        worker.join();
    return end_of_run(context);
}
