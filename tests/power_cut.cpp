// The power-cut model and its explorer.
#include "power_cut.h"

#include <cstdlib>
#include <set>

namespace {

using Kind = DiskOp::Kind;

// Tells the operations that change the folder's names from writes and syncs. bounds_after keeps
// the two apart because a folder sync makes only the first certain, and a file sync only that
// file's writes.
bool is_folder_op(Kind kind)
{
    return kind == Kind::Create || kind == Kind::Rename || kind == Kind::Link ||
           kind == Kind::Unlink;
}

// The names of the folder and what each file holds, as one state of the disk has them.
struct DiskState {
    // Names lead to file numbers and the numbers to contents, so a rename moves no bytes and a
    // link can give one file two names.
    std::map<std::string, int> names;
    std::map<int, std::string> bytes;
};

void apply_folder_op(const DiskOp& op, std::map<std::string, int>& names)
{
    switch (op.kind) {
    case Kind::Create: names[op.name] = op.file; break;
    case Kind::Rename:
        names[op.target] = names[op.name];
        names.erase(op.name);
        break;
    // An empty op.name marks a file that had no name before, so its number comes from op.file. For
    // other links op.file is 0 and the file is looked up by name as the replay has it at this
    // point.
    case Kind::Link: names[op.target] = op.name.empty() ? op.file : names[op.name]; break;
    case Kind::Unlink: names.erase(op.name); break;
    default: break;
    }
}

// What the operations up to a cut make certain, and what they may have done.
struct CutBounds {
    std::vector<const DiskOp*> folder_ops;           // in program order
    std::size_t durable_folder_ops = 0;              // those before the last folder sync
    std::map<int, std::vector<std::size_t>> writes;  // each file's write sizes, in order
    std::map<int, std::size_t> durable_writes;       // each file's writes before its last sync
};

// Sorts the first cut operations by what a sync has made certain. For Create, a Write of 100,
// SyncFile and Rename with the cut at 4, folder_ops holds two entries, none durable, and the file
// has one write, durable. The bounds point into ops, which must outlive them unchanged.
CutBounds bounds_after(const std::vector<DiskOp>& ops, std::size_t cut)
{
    CutBounds bounds;
    for (std::size_t i = 0; i < cut; ++i) {
        const DiskOp& op = ops[i];
        if (is_folder_op(op.kind))
            bounds.folder_ops.push_back(&op);
        else if (op.kind == Kind::SyncFolder)
            bounds.durable_folder_ops = bounds.folder_ops.size();
        else if (op.kind == Kind::Write)
            bounds.writes[op.file].push_back(op.bytes);
        else if (op.kind == Kind::SyncFile)
            bounds.durable_writes[op.file] = bounds.writes[op.file].size();
    }
    return bounds;
}

class Explorer {
public:
    Explorer(const PowerCutCase& run) : run_(run) {}

    // Every combination of a folder prefix and, for each written file, a write prefix.
    void explore_cut(const CutBounds& bounds, bool after_end, const std::string& where)
    {
        std::vector<int> files;
        for (const auto& [file, sizes] : bounds.writes)
            files.push_back(file);
        std::map<int, std::size_t> kept;
        // Folder operations are taken to reach the disk in program order, so a state has the first
        // few of them and no later one without those before it. With one of three durable, the
        // prefixes tried are 1, 2 and 3.
        for (std::size_t prefix = bounds.durable_folder_ops; prefix <= bounds.folder_ops.size();
             ++prefix)
            explore_writes(bounds, files, 0, kept, prefix, after_end, where);
    }

    Exploration result;

private:
    // Picks a write count for files[next] and recurses for the rest. Two files with 3 and 2 writes
    // and no sync give 4 times 3, or 12 states per folder prefix. The shared map needs no undo, as
    // each level sets its own entry before going deeper.
    void explore_writes(const CutBounds& bounds, const std::vector<int>& files, std::size_t next,
                        std::map<int, std::size_t>& kept, std::size_t prefix, bool after_end,
                        const std::string& where)
    {
        if (next == files.size()) {
            check(state_of(bounds, kept, prefix), after_end, where);
            return;
        }
        const int file = files[next];
        const auto durable = bounds.durable_writes.find(file);
        const std::size_t least = durable == bounds.durable_writes.end() ? 0 : durable->second;
        for (std::size_t count = least; count <= bounds.writes.at(file).size(); ++count) {
            kept[file] = count;
            explore_writes(bounds, files, next + 1, kept, prefix, after_end, where);
        }
    }

    DiskState state_of(const CutBounds& bounds, const std::map<int, std::size_t>& kept,
                       std::size_t prefix) const
    {
        DiskState state;
        for (std::size_t i = 0; i < run_.names.size(); ++i) {
            // Numbers start at 1 in the order of run_.names, as in disk_ops_of; both must get the
            // same list in the same order, or the operations would refer to the wrong files.
            state.names[run_.names[i]] = static_cast<int>(i) + 1;
            state.bytes[static_cast<int>(i) + 1] = run_.bytes[i];
        }
        for (std::size_t i = 0; i < prefix; ++i) {
            const DiskOp& op = *bounds.folder_ops[i];
            apply_folder_op(op, state.names);
            if (op.kind == Kind::Create || (op.kind == Kind::Link && op.name.empty()))
                state.bytes.emplace(op.file, "");  // until its writes below
        }
        for (const auto& [file, count] : kept) {
            std::size_t size = 0;
            for (std::size_t i = 0; i < count; ++i)
                size += bounds.writes.at(file)[i];
            // A file's writes are taken to put down new_bytes from its start: writes of 4096 and
            // 100 bytes with one kept leave the first 4096. substr stops at the end of new_bytes
            // if the sum is larger.
            state.bytes[file] = run_.new_bytes.substr(0, size);
        }
        return state;
    }

    void check(const DiskState& state, bool after_end, const std::string& where)
    {
        ++result.states;
        const std::string& old_bytes = run_.bytes[doc_index()];
        const std::string* doc = bytes_under(state, run_.doc);
        const std::string* bak = bytes_under(state, run_.bak);
        // A state passes if doc is whole, old or new, or if doc is missing and bak has the old
        // bytes. A doc cut short fails even beside a good bak.
        bool safe = (doc && (*doc == old_bytes || *doc == run_.new_bytes)) ||
                    (!doc && bak && *bak == old_bytes);
        // Once the run has ended, doc must be there with the bytes its status promises: new for 0,
        // old for any other.
        if (after_end)
            safe = safe && doc && *doc == (run_.status == 0 ? run_.new_bytes : old_bytes);
        if (safe)
            return;
        if (result.unsafe++ == 0) {
            result.first_unsafe = "after " + where + ": " + run_.doc + " " + describe(doc) +
                                  ", " + run_.bak + " " + describe(bak);
        }
    }

    std::string describe(const std::string* bytes) const
    {
        if (bytes == nullptr)
            return "is missing";
        if (*bytes == run_.bytes[doc_index()])
            return "holds the old bytes";
        if (*bytes == run_.new_bytes)
            return "holds the new bytes";
        return "holds " + std::to_string(bytes->size()) + " other bytes";
    }

    std::size_t doc_index() const
    {
        for (std::size_t i = 0; i < run_.names.size(); ++i) {
            if (run_.names[i] == run_.doc)
                return i;
        }
        std::abort();  // the case names no documentation file among its files
    }

    // The pointer leads into state and lasts no longer than it. A null means that the folder lacks
    // the name, not that the file is empty.
    static const std::string* bytes_under(const DiskState& state, const std::string& name)
    {
        const auto found = state.names.find(name);
        return found == state.names.end() ? nullptr : &state.bytes.at(found->second);
    }

    const PowerCutCase& run_;
};

}  // namespace

std::vector<DiskOp> disk_ops_of(const std::vector<TracedCall>& calls,
                                const std::vector<std::string>& names, const std::string& folder)
{
    std::map<std::string, int> live;  // the names as the run sees them
    for (std::size_t i = 0; i < names.size(); ++i)
        live[names[i]] = static_cast<int>(i) + 1;
    int next_file = static_cast<int>(names.size()) + 1;
    std::map<int, int> open_files;  // descriptor to file; the folder is -1, any other -2
    const std::string proc_fd = "/proc/self/fd/";
    std::vector<DiskOp> ops;
    for (const TracedCall& call : calls) {
        if (call.result < 0)
            continue;
        const std::vector<std::string>& strings = call.names;
        const int fd = std::atoi(call.args.c_str());
        if (call.name == "openat" && !strings.empty()) {
            const int descriptor = static_cast<int>(call.result);
            if (call.args.find("O_TMPFILE") != std::string::npos) {
                open_files[descriptor] = next_file++;  // a file that no name reaches yet
            } else if (call.args.find("O_DIRECTORY") != std::string::npos) {
                open_files[descriptor] = strings[0] == folder ? -1 : -2;
            } else if (call.args.find("O_CREAT") != std::string::npos && !live.count(strings[0])) {
                const int file = next_file++;
                live[strings[0]] = file;
                open_files[descriptor] = file;
                ops.push_back({Kind::Create, strings[0], "", file, 0});
            } else {
                // Opening an existing name, even with O_CREAT, adds no folder operation. A name
                // that is not live gets 0, which is no file's number.
                open_files[descriptor] = live.count(strings[0]) ? live[strings[0]] : 0;
            }
        } else if ((call.name == "renameat2" || call.name == "rename" || call.name == "renameat" ||
                    call.name == "link" || call.name == "linkat") &&
                   strings.size() >= 2) {
            const bool is_rename = call.name.rfind("rename", 0) == 0;
            if (strings[0].rfind(proc_fd, 0) == 0) {  // a name for a file made without one
                // Takes the descriptor from the end of the path: /proc/self/fd/7 gives 7 and so
                // the file opened there. The continue below keeps the path from being looked up as
                // a name.
                const int file = open_files[std::atoi(strings[0].c_str() + proc_fd.size())];
                live[strings[1]] = file;
                ops.push_back({Kind::Link, "", strings[1], file, 0});
                continue;
            }
            live[strings[1]] = live[strings[0]];
            if (is_rename)
                live.erase(strings[0]);
            ops.push_back({is_rename ? Kind::Rename : Kind::Link, strings[0], strings[1], 0, 0});
        } else if ((call.name == "unlink" || call.name == "unlinkat") && !strings.empty()) {
            live.erase(strings[0]);
            ops.push_back({Kind::Unlink, strings[0], "", 0, 0});
        } else if (call.name == "write" && open_files.count(fd)) {
            // The result is the count of bytes written, which may be less than the call asked for.
            ops.push_back({Kind::Write, "", "", open_files[fd], static_cast<std::size_t>(call.result)});
        } else if ((call.name == "fsync" || call.name == "fdatasync") && open_files.count(fd)) {
            // A descriptor marked -2 matches neither branch, so syncing some other folder makes
            // nothing certain.
            if (open_files[fd] == -1)
                ops.push_back({Kind::SyncFolder, "", "", 0, 0});
            else if (open_files[fd] >= 0)
                ops.push_back({Kind::SyncFile, "", "", open_files[fd], 0});
        } else if (call.name == "fcntl" && call.args.find("F_DUPFD") != std::string::npos &&
                   open_files.count(fd)) {
            open_files[static_cast<int>(call.result)] = open_files[fd];  // the folder, held again
        } else if (call.name == "close") {
            // The system hands out closed numbers again, and a stale entry would tie later writes
            // to the wrong file.
            open_files.erase(fd);
        }
    }
    return ops;
}

Exploration explore_power_cuts(const std::vector<DiskOp>& ops, const PowerCutCase& run)
{
    Explorer explorer(run);
    explorer.result.operations = ops.size();
    for (std::size_t cut = 0; cut <= ops.size(); ++cut) {
        const std::string where = cut == 0 ? "the start" : "operation " + std::to_string(cut);
        explorer.explore_cut(bounds_after(ops, cut), false, where);
    }
    // The last cut is explored once more under the stricter rule for a finished run, so its states
    // count twice in result.states. Anything still unsynced may be missing here too, which fails a
    // run that reports success too early.
    explorer.explore_cut(bounds_after(ops, ops.size()), true, "the end");
    return explorer.result;
}
