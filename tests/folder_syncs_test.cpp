// The folder syncs that runs at once share: a request is covered only by a sync of its folder
// that begins after it, and gets that sync's failure. The sync itself is a stand-in that the
// test holds or fails, in the process.
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "folder_syncs.h"

namespace {

// A folder of this machine, held as a run holds one.
Folder held_folder(const std::string& path)
{
    Folder folder;
    EXPECT_FALSE(open_folder_to_walk(path, folder)) << path;
    return folder;
}

// A sync that stands in for the system's: it counts its calls, and the first waits until the
// test lets it end.
struct HeldSync {
    std::mutex lock;
    std::condition_variable changed;
    int begun = 0;
    bool first_may_end = false;

    SystemError operator()(const Folder&)
    {
        std::unique_lock<std::mutex> held(lock);
        const int call = ++begun;
        changed.notify_all();
        changed.wait(held, [&] { return call != 1 || first_may_end; });
        return {};
    }
};

// A request made while a sync of its folder is under way is not covered by that sync, which
// began before it: a second sync is made for it. Once the first request's sync was taken for
// both, so that the second run's rename could be lost to a power cut after it reported success.
TEST(FolderSyncs, ARequestMadeDuringASyncWaitsForTheNextOne)
{
    HeldSync stand_in;
    FolderSyncs syncs([&](const Folder& folder) { return stand_in(folder); });
    const Folder folder = held_folder(".");
    std::thread first([&] { EXPECT_FALSE(syncs.sync(folder)); });
    {
        std::unique_lock<std::mutex> held(stand_in.lock);
        stand_in.changed.wait(held, [&] { return stand_in.begun == 1; });
    }
    bool second_done = false;
    std::thread second([&] {
        EXPECT_FALSE(syncs.sync(folder));
        const std::lock_guard<std::mutex> held(stand_in.lock);
        second_done = true;
    });
    // The second request is made while the first sync is held; it must not end with it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    {
        const std::lock_guard<std::mutex> held(stand_in.lock);
        EXPECT_FALSE(second_done);
        stand_in.first_may_end = true;
        stand_in.changed.notify_all();
    }
    first.join();
    second.join();
    EXPECT_EQ(stand_in.begun, 2);
}

// Requests for different folders are synced apart, and each gets its own sync's failure.
TEST(FolderSyncs, EachFolderHasItsOwnSyncAndItsFailure)
{
    int calls = 0;
    std::string failed_for;
    const Folder here = held_folder(".");
    const Folder root = held_folder("/");
    std::string root_key;
    ASSERT_FALSE(identity_of_folder(root, root_key));
    FolderSyncs syncs([&](const Folder& folder) {
        ++calls;
        std::string key;
        (void)identity_of_folder(folder, key);
        if (key != root_key)
            return SystemError();
        errno = EIO;
        return SystemError::of_last_call();
    });
    EXPECT_FALSE(syncs.sync(here));
    const SystemError failed = syncs.sync(root);
    EXPECT_TRUE(failed);
    EXPECT_EQ(failed.reason(), "Input/output error");
    // A later request of a folder is covered by a sync of its own, never by one that ended.
    EXPECT_FALSE(syncs.sync(here));
    EXPECT_EQ(calls, 3);
}

}  // namespace
