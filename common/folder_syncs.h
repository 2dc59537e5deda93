// Syncs of folders shared by the runs of one process, as the folder form makes them: a run that
// needs its folder's names on the disk is covered by any sync of that folder that begins after
// it asks. Runs at once in one folder so share one sync, never one that began before their
// rename, instead of each waiting on the others' in the system.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform.h"

class FolderSyncs {
public:
    // How a folder's names are made durable: the platform's sync, or, in a test, what stands in
    // for it.
    using SyncOf = std::function<SystemError(const Folder&)>;
    FolderSyncs() : FolderSyncs(sync_folder) {}
    explicit FolderSyncs(SyncOf sync_of) : sync_of_(std::move(sync_of)) {}

    // Syncs `folder`, or waits for a sync of the same folder that began after this call: that
    // sync's failure, or none. The folder is told by `identity` where it is known already (as
    // identity_of_folder gives it), else by a look.
    SystemError sync(const Folder& folder, std::string identity = {});

private:
    struct Group {
        std::uint64_t asked = 0;    // the requests so far, numbered
        std::uint64_t covered = 0;  // the last request that a finished sync covers
        bool running = false;
        SystemError result;       // of the last finished sync
        std::uint64_t users = 0;  // the requests not yet answered: the group goes with the last
    };
    const SyncOf sync_of_;
    std::mutex lock_;
    std::condition_variable finished_;
    std::map<std::string, Group> groups_;
};
