// The folder form: a walk of the folders that pairs each source with its documentation file by
// looking up the partner's name, never by holding the names it met, and workers that run each
// raster as a single call with its base name would.
#include "folder_run.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ascii_case.h"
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

// The extensions that a single call takes: the source's as given, or in upper case where none
// stands as given; the documentation file's likewise.
struct Extensions {
    std::string source;
    std::string source_upper;
    std::string doc = std::string(doc_ext);
    std::string doc_upper = upper_case(doc_ext);
    std::string bak = std::string(bak_ext);  // the backup's, which a run cut off leaves
    std::string bak_upper = upper_case(bak_ext);
};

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
    std::deque<std::string> queue;  // base names, with their folders, as messages give them
    std::size_t queue_limit = 1;
    bool walk_done = false;
    bool stop = false;  // an interrupt, or a reader of standard output that left
    Tally tally;
    bool folder_failed = false;  // a folder could not be listed
    SystemError output_lost;
    SystemError error_lost;
    std::uint64_t total = 0;          // the rasters that the progress line counts to
    std::size_t progress_width = 0;   // of the progress line drawn, 0 where none is
    std::vector<std::string> cut_short;  // the rasters that an interrupt met, and their fate
};

struct Context {
    const CommandLine& command;
    const ToolDesc& tool;
    Extensions ext;
    RunMode mode;
    Showing showing;
    bool draw_progress = false;
    Shared shared;
    FolderSyncs syncs;
};

bool ends_with(const std::string& name, const std::string& tail)
{
    return name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

// Whether `wanted` names a file other than `there`: not the same file by another case of its
// name, as a folder that ignores case gives.
bool other_file_under(const std::string& wanted, const std::string& there)
{
    return name_exists(wanted) && !names_same_file(wanted, there);
}

// The base name of a source that a single call would take, with its folder; none for a name
// that is no such source. The call looks for the base name with the extension as given, then
// in upper case: a name with the extension in another case (Scene.Tfw) is its source only where
// the folder ignores case and that look finds this very file.
std::optional<std::string> source_base(const std::string& folder, const std::string& name,
                                       const Extensions& ext)
{
    const std::size_t size = ext.source.size();
    if (name.size() <= size)
        return std::nullopt;
    const std::string tail = name.substr(name.size() - size);
    if (upper_case(tail) != ext.source_upper)
        return std::nullopt;
    std::string base = folder + name.substr(0, name.size() - size);
    const std::string path = folder + name;
    if (tail == ext.source)
        return base;
    if (name_exists(base + ext.source))
        return names_same_file(base + ext.source, path) ? std::optional(base) : std::nullopt;
    if (tail == ext.source_upper || names_same_file(base + ext.source_upper, path))
        return base;
    return std::nullopt;
}

bool has_source(const std::string& base, const Extensions& ext)
{
    return name_exists(base + ext.source) || name_exists(base + ext.source_upper);
}

// Whether a documentation file that the walk meets is one without a source: none beside it, or
// a second one of its base, in upper case beside one as given.
bool doc_alone(const std::string& folder, const std::string& name, const Extensions& ext)
{
    if (ends_with(name, ext.doc))
        return !has_source(folder + name.substr(0, name.size() - ext.doc.size()), ext);
    if (!ends_with(name, ext.doc_upper))
        return false;
    const std::string base = folder + name.substr(0, name.size() - ext.doc_upper.size());
    return other_file_under(base + ext.doc, folder + name) || !has_source(base, ext);
}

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

void run_raster(Context& context, const std::string& base)
{
    RunNames names;
    RunReport report;
    const std::string_view source_ext =
        context.command.source_ext.empty() ? context.tool.source_ext
                                           : std::string_view(context.command.source_ext);
    report.failure = find_run_names(base, base, source_ext, names);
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
        shared.cut_short.push_back(
            names.doc + (report.updated ? " was updated" : " is as it was"));
    }
    // A run that the interrupt stopped is named above, and counted nowhere.
    if (!report.failure)
        ++(report.up_to_date ? shared.tally.up_to_date : shared.tally.updated);
    else if (!interrupted)
        ++shared.tally.failed;
    print_raster(context, output);
    draw_progress(context);
}

// A source that is not a regular file (a named pipe) is refused, never waited for.
void refuse_source(Context& context, const std::string& path)
{
    const std::lock_guard<std::mutex> held(context.shared.lock);
    ++context.shared.tally.failed;
    print_raster(context, RunOutput{message_for(fail(Fault::NotRegularFile, path)), {}});
    draw_progress(context);
}

// What the walk does with each raster it finds: counts it, or hands it on.
struct Visitor {
    virtual ~Visitor() = default;
    virtual bool keep_going() = 0;
    virtual void raster(const std::string& base) = 0;
    virtual void refused(const std::string& path) = 0;
    virtual void source_alone() = 0;
    virtual void doc_alone() = 0;
    virtual void folder_failed(const Failure& failure) = 0;
};

// One folder, listed twice: first to count the sources and documentation files without a
// partner, by looking up the partner's name, before any raster of the folder changes a name;
// then to run each raster and, with -r, to walk each sub-folder as it is met, so that the walk
// holds one listing a level and no name it met.
void walk_folder(const std::string& path, const std::string& shown, bool follow_link,
                 const Context& context, Visitor& visitor)
{
    FolderListing listing;
    if (const SystemError error = open_listing(path, follow_link, listing)) {
        // Named as given: the current folder as ".", another without the slash added.
        Failure failure =
            fail(Fault::OpenFolder, shown.empty() ? path : shown.substr(0, shown.size() - 1));
        failure.reason = error.reason();
        visitor.folder_failed(failure);
        return;
    }
    // A source whose documentation file is missing and whose backup stands is a raster that a
    // run cut off: the single call's message says what to do with it.
    const auto has_doc = [&](const std::string& base) {
        for (const std::string& ext : {context.ext.doc, context.ext.doc_upper, context.ext.bak,
                                       context.ext.bak_upper}) {
            if (name_exists(base + ext))
                return true;
        }
        return false;
    };
    FolderEntry entry;
    while (visitor.keep_going() && next_entry(listing, entry)) {
        if (entry.kind == NameKind::Folder)
            continue;
        if (const std::optional<std::string> base = source_base(shown, entry.name, context.ext)) {
            if (entry.kind != NameKind::Other && !has_doc(*base))
                visitor.source_alone();
        } else if (doc_alone(shown, entry.name, context.ext)) {
            visitor.doc_alone();
        }
    }
    if (open_listing(path, follow_link, listing))
        return;  // gone since the first listing
    while (visitor.keep_going() && next_entry(listing, entry)) {
        if (entry.kind == NameKind::Folder) {
            if (context.command.recursive && !entry.other_file_system)
                walk_folder(shown + entry.name, shown + entry.name + "/", false, context, visitor);
            continue;
        }
        const std::optional<std::string> base = source_base(shown, entry.name, context.ext);
        if (!base)
            continue;
        if (entry.kind == NameKind::Other)
            visitor.refused(shown + entry.name);
        else if (has_doc(*base))
            visitor.raster(*base);
    }
}

// The folders as given: "." where none was, whose files are named without it.
void walk(const Context& context, Visitor& visitor)
{
    const std::vector<std::string>& folders = context.command.folders;
    if (folders.empty())
        return walk_folder(".", "", true, context, visitor);
    for (const std::string& folder : folders) {
        if (!visitor.keep_going())
            return;
        // An empty argument names no folder: it is opened as given, and fails.
        std::string shown = folder;
        if (!shown.empty() && shown.back() != '/')
            shown += '/';
        walk_folder(folder, shown, true, context, visitor);
    }
}

// The first walk, for the progress line's total: it counts, and keeps no name.
struct Counter : Visitor {
    std::uint64_t rasters = 0;
    bool keep_going() override { return pending_interrupt() == 0; }
    void raster(const std::string&) override { ++rasters; }
    void refused(const std::string&) override { ++rasters; }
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
    void raster(const std::string& base) override
    {
        if (inline_runs)
            return run_raster(context, base);
        Shared& shared = context.shared;
        std::unique_lock<std::mutex> held(shared.lock);
        while (!(shared.queue.size() < shared.queue_limit || shared.stop || pending_interrupt()))
            shared.changed.wait_for(held, interrupt_poll);
        if (shared.stop || pending_interrupt())
            return;
        shared.queue.push_back(base);
        shared.changed.notify_all();
    }
    void refused(const std::string& path) override { refuse_source(context, path); }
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
        std::string base;
        {
            std::unique_lock<std::mutex> held(shared.lock);
            while (!(!shared.queue.empty() || shared.walk_done || shared.stop ||
                     pending_interrupt()))
                shared.changed.wait_for(held, interrupt_poll);
            if (shared.stop || pending_interrupt() != 0 || shared.queue.empty())
                return;
            base = std::move(shared.queue.front());
            shared.queue.pop_front();
            shared.changed.notify_all();
        }
        run_raster(context, base);
    }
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
        FolderListing listing;
        if (open_listing(folder, true, listing) && read_decimal(folder))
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
    std::string lines;
    for (const std::string& line : shared.cut_short)
        lines += std::string(context.tool.name) + ": interrupted: " + line + "\n";
    lines += summary_line(context, shared.tally);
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
    if (shared.error_lost || shared.tally.failed != 0 || shared.folder_failed)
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
    context.ext.source = command.source_ext.empty() ? std::string(tool.source_ext) : command.source_ext;
    context.ext.source_upper = upper_case(context.ext.source);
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
    for (unsigned i = 0; i < jobs; ++i)
        workers.emplace_back(work, std::ref(context));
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
