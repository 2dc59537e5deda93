// Locks on files, and what the file system says of them and of its times.
#pragma once

#include "files.h"

enum class Lock { Taken, HeldByAnother };

// An exclusive advisory lock on the open file, not waited for; it stays with the file through
// its renames and goes when the file is closed.
ErrorOr<Lock, SystemError> lock_file(File& file);

// Whether runs on other machines may not see the locks taken on files of `folder`: on a
// network file system, or one in user space (FUSE), a lock may hold on this machine alone.
[[nodiscard]] bool locks_may_go_unseen(const Folder& folder);

// What the file system that holds a folder says of its files, from one look.
struct FolderFacts {
    // Whether a write to a file moves its times finely enough to tell the write from the
    // file's state alone: the local file systems that keep nanoseconds (ext4, XFS, Btrfs, tmpfs
    // and the like; on Windows, NTFS and ReFS). Not FAT, whose times a write through FUSE never
    // moves, nor exFAT, FUSE or network file systems, whose times move by the second at best,
    // nor a file system that the run cannot tell.
    bool writes_move_times = false;
    // The longest name the folder takes, in bytes (on Windows, in UTF-16 units); 0 where the
    // system does not say.
    std::size_t longest_name = 0;
};
[[nodiscard]] FolderFacts facts_of_folder(const Folder& folder);

#if defined(__linux__)
// Whether writes move the times of files on a Linux file system of the type `type` (statfs's
// f_type), as FolderFacts tells.
[[nodiscard]] bool type_keeps_fine_times(unsigned long type);
#endif
