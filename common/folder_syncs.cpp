// Folder syncs shared by runs at once.
#include "folder_syncs.h"

SystemError FolderSyncs::sync(const Folder& folder, std::string identity)
{
    std::string key = std::move(identity);
    if (key.empty()) {
        if (const SystemError error = identity_of_folder(folder, key))
            return error;
    }
    std::unique_lock<std::mutex> held(lock_);
    const auto found = groups_.try_emplace(key).first;
    Group& group = found->second;
    ++group.users;
    const std::uint64_t request = ++group.asked;
    while (group.covered < request) {
        if (group.running) {
            finished_.wait(held);
            continue;
        }
        // Every request made so far, this one among them, was made before this sync begins.
        group.running = true;
        const std::uint64_t covers = group.asked;
        held.unlock();
        SystemError result = sync_of_(folder);
        held.lock();
        group.running = false;
        group.covered = covers;
        group.result = std::move(result);
        finished_.notify_all();
    }
    SystemError result = group.result;
    // A folder that no run waits on is forgotten, so that a walk of many folders keeps none.
    if (--group.users == 0)
        groups_.erase(found);
    return result;
}
