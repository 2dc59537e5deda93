// What the file system's type tells of its times: the list that decides whether a run tells
// another program's write from a file's state, or by its bytes as well.
#include <gtest/gtest.h>

#include "platform.h"
#include "scratch_dir.h"

#if defined(__linux__)
#include <sys/vfs.h>
#endif

namespace {

#if defined(__linux__)
TEST(Locks, OnlyTheFileSystemsThatKeepNanosecondsTellAWriteByTheTimes)
{
    struct Case {
        const char* name;
        unsigned long type;  // statfs's f_type, from linux/magic.h
        bool fine;
    };
    const Case cases[] = {
        {"ext4", 0xEF53, true},
        {"XFS", 0x58465342, true},
        {"Btrfs", 0x9123683E, true},
        {"tmpfs", 0x01021994, true},
        {"overlayfs", 0x794C7630, true},
        // A write through FUSE never moves FAT's times; exFAT's move by the second at best, and
        // the kernel's drivers of both are as coarse.
        {"FAT (vfat, msdos)", 0x4D44, false},
        {"exFAT", 0x2011BAB0, false},
        {"FUSE", 0x65735546, false},
        {"NFS", 0x6969, false},
        {"SMB2", 0xFE534D42, false},
        {"CIFS", 0xFF534D42, false},
        {"a type no list knows", 0x12345678, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(type_keeps_fine_times(c.type), c.fine);
    }
}

// The facts of a real folder are those of its file system's type, from the one look.
TEST(Locks, AFolderTellsItsFileSystemsTimesAndLongestName)
{
    ScratchDir dir;
    Folder folder;
    ASSERT_FALSE(open_folder_to_walk(dir.path(), folder));
    struct statfs status;
    ASSERT_EQ(statfs(dir.path().c_str(), &status), 0);
    const FolderFacts facts = facts_of_folder(folder);
    EXPECT_EQ(facts.writes_move_times,
              type_keeps_fine_times(static_cast<unsigned long>(status.f_type)));
    EXPECT_EQ(facts.longest_name, static_cast<std::size_t>(status.f_namelen));
}
#endif

}  // namespace
