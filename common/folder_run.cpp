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

#include "ascii_case.h"
#include "folder_syncs.h"
#include "messages.h"
#include "platform.h"
#include "raster.h"
#include "run_names.h"

namespace {

// How often a wait looks for an interrupt, which no notification announces.
constexpr std::chrono::milliseconds interrupt_poll(50);

// Rasters waiting for a worker, at most so many a worker, so that a walk of any size holds few
// of them, and so few folders open for them: the walk lists far faster than a raster runs.
constexpr std::size_t queued_per_worker = 2;

// What the walk and the workers share, under `lock`.
struct Shared {
    std::mutex lock;
    // Every change wakes every waiter, the idle workers and the walk: a raster handed to one
    // worker at a time waits for that one's wake-up, which cost a fifth of a run in memory.
    std::condition_variable changed;
    std::deque<FoundRaster> queue;
    std::size_t queue_limit = 1;
    bool walk_done = false;
};

struct Context {
    const CommandLine& command;
    std::string source_ext;  // the one that -e gives, else the tool's
    RasterRequest request;
    Reporter& reporter;
    FolderSyncs syncs;
    Shared shared;
};

// Whether the run goes on: no interrupt, and no reader of standard output that left, which the
// reporter turns into one.
bool going_on() { return pending_interrupt() == 0; }

void run_found_raster(Context& context, const FoundRaster& raster)
{
    RunNames names;
    RunReport report;
    context.reporter.raster(run_raster(
        context.request,
        [&](RunNames& found) { return find_raster_names(raster, context.source_ext, found); },
        names, report));
}

// What the walk does with each raster it finds: counts it, or hands it on.
struct Visitor {
    virtual ~Visitor() = default;
    virtual bool keep_going() = 0;
    virtual void raster(FoundRaster raster) = 0;
    // A source without a documentation file, or a documentation file without a source, named
    // as messages name the walk's files.
    virtual void source_alone(const std::string& name) = 0;
    virtual void doc_alone(const std::string& name) = 0;
    virtual void folder_failed(const Failure& failure) = 0;
    // A folder `name` met again below itself, as `ancestor`, which is not walked twice.
    virtual void folder_loop(const std::string& name, const std::string& ancestor) = 0;
};

// The folders above the one walked, from the folder the walk starts from: which they are, and
// their names, so that one met again below itself (a bind mount of a folder above it) is not
// walked again; and the file system that the walk starts on, which -x keeps to.
struct FolderSeen {
    std::uint64_t device;
    std::uint64_t id;
    std::string shown;
};
struct Trail {
    std::uint64_t start_device = 0;
    std::vector<FolderSeen> above;
};

// The failure of the folder `name` that could not be opened, searched or listed.
Failure folder_failure(const std::string& name, const SystemError& error)
{
    Failure failure = fail(Fault::OpenFolder, name);
    failure.reason = error.reason();
    return failure;
}

// The name of a folder of the walk, as messages give it: from the path its files are named
// with ("maps/", on Windows "maps\\"), the current folder as ".", another without the separator
// added.
std::string folder_name(const std::string& shown)
{
    return shown.empty() ? std::string(".") : shown.substr(0, shown.size() - 1);
}

// The ancestor that `listing` is again, if any.
const FolderSeen* seen_above(const FolderListing& listing, const Trail& trail)
{
    for (const FolderSeen& folder : trail.above) {
        if (folder.device == listing.device && folder.id == listing.id)
            return &folder;
    }
    return nullptr;
}

// A folder opened for the walk (`opened`, the open's failure), and listed from that hold.
SystemError listed(SystemError opened, Folder folder, FolderListing& listing)
{
    if (opened)
        return opened;
    return open_listing(std::move(folder), listing);
}

// What the first listing of a folder tells its rasters' runs: whether the folder minds case,
// and whether any backup or temporary name stood in it before any of them began.
struct FolderTold {
    bool minds_case = false;
    bool leftover_listed = false;
};

// What every raster of a folder is found with: the folder held for the runs, its path, what
// its first listing told, and its identity and file system's facts, looked at once.
FoundRaster told_of_folder(const std::shared_ptr<const Folder>& held, const std::string& shown,
                           const FolderTold& told)
{
    FoundRaster found;
    found.folder = held;
    found.path = shown;
    found.folder_minds_case = told.minds_case;
    found.leftover_listed = told.leftover_listed;
    if (identity_of_folder(*held, found.folder_identity))
        found.folder_identity.clear();
    found.folder_facts = facts_of_folder(*held);
    return found;
}

// The first listing of a folder, whose files are named from `shown`: the sources and
// documentation files without a partner, told before any raster of the folder changes a name;
// and, from the first name with a letter, whether the folder minds case. False where the
// listing failed.
bool tell_the_alone(FolderListing& listing, const std::string& shown, const Context& context,
                    Visitor& visitor, FolderTold& told)
{
    const Folder& folder = listing.folder;
    FolderEntry entry;
    bool looked = false;
    while (visitor.keep_going() && next_entry(listing, entry)) {
        if (!looked && with_case_swapped(entry.name) != entry.name) {
            told.minds_case = minds_case(folder, entry.name);
            looked = true;
        }
        if (may_be_a_leftover(entry.name))
            told.leftover_listed = true;
        if (entry.kind == NameKind::Folder)
            continue;
        if (const std::optional<std::string> base =
                source_base_of(folder, entry.name, context.source_ext)) {
            if (!has_documentation_names(folder, *base))
                visitor.source_alone(shown + entry.name);
        } else if (documentation_file_alone(folder, entry.name, context.source_ext)) {
            visitor.doc_alone(shown + entry.name);
        }
    }
    return !listing.error;
}

void walk_folder(FolderListing& listing, const std::string& shown, const Context& context,
                 Trail& trail, Visitor& visitor);

// A sub-folder met in the listing of its parent, opened from it and walked: other file systems
// mounted in the tree too, as find walks it, unless -x keeps the walk on the one it starts from;
// never a folder above it again.
void walk_sub_folder(const Folder& parent, const FolderEntry& entry, const std::string& shown,
                     const Context& context, Trail& trail, Visitor& visitor)
{
    const std::string path = shown + entry.name + folder_separator();
    Folder folder;
    FolderListing listing;
    const SystemError opened = open_sub_folder(parent, entry, folder);
    if (const SystemError error = listed(opened, std::move(folder), listing))
        return visitor.folder_failed(folder_failure(folder_name(path), error));
    if (context.command.one_file_system && listing.device != trail.start_device)
        return;
    if (const FolderSeen* again = seen_above(listing, trail))
        return visitor.folder_loop(folder_name(path), folder_name(again->shown));
    walk_folder(listing, path, context, trail, visitor);
}

// One folder, listed twice from the hold the walk has on it: first to tell what has no
// partner, then to hand on each raster and, with -r, to walk each sub-folder as it is met, so
// that the walk holds one listing a level and no name it met. The rasters of the folder share
// one more hold on it, which their runs keep as long as they need it.
void walk_folder(FolderListing& listing, const std::string& shown, const Context& context,
                 Trail& trail, Visitor& visitor)
{
    FolderTold told;
    if (!tell_the_alone(listing, shown, context, visitor, told))
        return visitor.folder_failed(folder_failure(folder_name(shown), listing.error));
    if (const SystemError error = rewind_listing(listing))
        return visitor.folder_failed(folder_failure(folder_name(shown), error));
    const Folder& folder = listing.folder;
    FoundRaster found;  // the folder held for the runs once one is found
    FolderEntry entry;
    while (visitor.keep_going() && next_entry(listing, entry)) {
        const bool sub_folder = entry.kind == NameKind::Folder;
        // Whatever stands under a source's name is the run's to open: a folder there too.
        const std::optional<std::string> base =
            source_base_of(folder, entry.name, context.source_ext);
        bool doc_stood = false;
        if (base && has_documentation_names(folder, *base, &doc_stood)) {
            if (!found.folder) {
                Folder shared;
                if (const SystemError error = share_folder(folder, shared))
                    return visitor.folder_failed(folder_failure(folder_name(shown), error));
                found = told_of_folder(std::make_shared<const Folder>(std::move(shared)), shown,
                                       told);
            }
            found.base = *base;
            found.source_listed =
                extension_in_any_case(entry.name, context.source_ext) == context.source_ext;
            found.doc_stood = doc_stood;
            visitor.raster(found);
        }
        if (sub_folder && context.command.recursive) {
            trail.above.push_back({listing.device, listing.id, shown});
            walk_sub_folder(folder, entry, shown, context, trail, visitor);
            trail.above.pop_back();
        }
    }
    if (listing.error)
        visitor.folder_failed(folder_failure(folder_name(shown), listing.error));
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
        if (!shown.empty() && shown.back() != '/' && shown.back() != folder_separator())
            shown += folder_separator();
        // Named as given when it cannot be opened or listed.
        Folder folder;
        FolderListing listing;
        const SystemError opened = open_folder_to_walk(path, folder);
        if (const SystemError error = listed(opened, std::move(folder), listing)) {
            visitor.folder_failed(folder_failure(path, error));
            continue;
        }
        Trail trail;
        trail.start_device = listing.device;
        walk_folder(listing, shown, context, trail, visitor);
    }
}

// The first walk, for the progress line's total: it counts, and keeps no name.
struct Counter : Visitor {
    std::uint64_t rasters = 0;
    bool keep_going() override { return going_on(); }
    void raster(FoundRaster) override { ++rasters; }
    void source_alone(const std::string&) override {}
    void doc_alone(const std::string&) override {}
    void folder_failed(const Failure&) override {}
    void folder_loop(const std::string&, const std::string&) override {}
};

// The walk that runs: each raster handed to a worker, or run here where there is one job.
struct Dispatcher : Visitor {
    Context& context;
    bool inline_runs;
    Dispatcher(Context& shared_context, bool runs_here)
        : context(shared_context), inline_runs(runs_here)
    {
    }
    bool keep_going() override { return going_on(); }
    void raster(FoundRaster raster) override
    {
        if (inline_runs)
            return run_found_raster(context, raster);
        Shared& shared = context.shared;
        std::unique_lock<std::mutex> held(shared.lock);
        while (shared.queue.size() >= shared.queue_limit && going_on())
            shared.changed.wait_for(held, interrupt_poll);
        if (!going_on())
            return;
        shared.queue.push_back(std::move(raster));
        shared.changed.notify_all();
    }
    void source_alone(const std::string& name) override { context.reporter.source_alone(name); }
    void doc_alone(const std::string& name) override { context.reporter.doc_alone(name); }
    void folder_failed(const Failure& failure) override { context.reporter.walk_failure(failure); }
    void folder_loop(const std::string& name, const std::string& ancestor) override
    {
        context.reporter.folder_loop(name, ancestor);
    }
};

void work(Context& context)
{
    Shared& shared = context.shared;
    for (;;) {
        FoundRaster raster;
        {
            std::unique_lock<std::mutex> held(shared.lock);
            while (shared.queue.empty() && !shared.walk_done && going_on())
                shared.changed.wait_for(held, interrupt_poll);
            if (!going_on() || shared.queue.empty())
                return;
            raster = std::move(shared.queue.front());
            shared.queue.pop_front();
            shared.changed.notify_all();
        }
        run_found_raster(context, raster);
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
    context.reporter.run_trouble(
        jobs_not_started_line(context.request.tool.name, started, jobs, reason));
    return started != 0;
}

unsigned jobs_of(const CommandLine& command)
{
    if (command.jobs != 0)
        return command.jobs;
    const unsigned processors = std::thread::hardware_concurrency();
    return processors == 0 ? 1 : processors;
}

}  // namespace

void run_folders(const CommandLine& command, const ToolDesc& tool, Reporter& reporter)
{
    const RunMode mode{command.dry_run || command.check, command.show_changes, nullptr,
                       command.decimals};
    // No "is up to date" lines: the summary counts those files.
    const Showing showing{command.quiet,  mode.dry_run, command.show_changes,
                          command.check,  false,        command.json};
    Context context{command,
                    std::string(source_ext_of(command, tool.source_ext)),
                    RasterRequest{tool, command.yshift, mode, showing},
                    reporter,
                    {},
                    {}};
    context.request.mode.syncs = &context.syncs;
    if (reporter.draws_progress()) {
        Counter counter;
        walk(context, counter);
        reporter.set_total(counter.rasters);
    }
    const unsigned jobs = jobs_of(command);
    context.shared.queue_limit = queued_per_worker * jobs;
    Dispatcher dispatcher(context, jobs == 1);
    if (jobs == 1)
        return walk(context, dispatcher);
    std::vector<std::thread> workers;
    if (!start_workers(context, jobs, workers))
        return;
    walk(context, dispatcher);
    {
        const std::lock_guard<std::mutex> held(context.shared.lock);
        context.shared.walk_done = true;
        context.shared.changed.notify_all();
    }
    for (std::thread& worker : workers)
        worker.join();
}
