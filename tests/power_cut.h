// A model of what a power cut can leave on disk, and an explorer that builds every state it
// allows after every operation of a run and checks that none of them holds a wrong file under
// the documentation name.
//
// The model: the operations on the names of a folder (create, rename, link, unlink; a file made
// without a name has none until a link gives it one) reach the disk in program order, so after a cut some prefix of them is there, and those before the last
// sync of the folder certainly are; a file's own sync does not make its name durable. A file's
// data reaches the disk as a prefix of its writes, and the writes before its last sync certainly
// do.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "fault_injection.h"

// One operation of a run as the model sees it. Files are told apart by a number, as inodes are.
struct DiskOp {
    enum class Kind { Create, Rename, Link, Unlink, Write, SyncFile, SyncFolder };
    Kind kind;
    std::string name;    // Create, Unlink: the name; Rename, Link: the old name, or for a
                         // Link that names a file made without a name, none
    std::string target;  // Rename, Link: the new name
    int file = 0;        // Create, Write, SyncFile, a Link without an old name: the file
    std::size_t bytes = 0;  // Write: how many
};

// The operations of a traced run on the files `names` before it, all in the folder `folder`
// (as the run names it); every file the run creates gets a number after theirs. Failed calls
// changed nothing and are left out, and so is the sync of any other folder, which makes none of
// these names durable.
std::vector<DiskOp> disk_ops_of(const std::vector<TracedCall>& calls,
                                const std::vector<std::string>& names,
                                const std::string& folder = ".");

struct PowerCutCase {
    std::vector<std::string> names;  // the files before the run, numbered 1, 2, ... in order
    std::vector<std::string> bytes;  // their bytes, in the same order
    std::string doc;                 // the documentation file's name, one of `names`
    std::string bak;                 // its backup name
    // What every file the run creates holds once all its writes are there: the new
    // documentation file, whose writes come in order.
    std::string new_bytes;
    int status = 0;  // how the run ended
};

struct Exploration {
    std::size_t operations = 0;
    std::size_t states = 0;
    std::size_t unsafe = 0;
    std::string first_unsafe;  // what the first unsafe state held, and after which operation
};

// Every state that a cut after each operation (and after the end) can leave, each checked:
// the old bytes under the documentation name or under the backup name, or the complete new bytes
// under the documentation name. After a run that exited 0 a cut after its end must leave the
// complete new bytes there, after one that failed, the old bytes.
Exploration explore_power_cuts(const std::vector<DiskOp>& ops, const PowerCutCase& run);
