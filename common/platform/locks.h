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

// Whether a write to a file of `folder` moves its times finely enough to tell the write from the
// file's state alone: the local file systems that keep nanoseconds (ext4, XFS, Btrfs, tmpfs and
// the like; on Windows, NTFS and ReFS). Not FAT, whose times a write through FUSE never moves,
// nor exFAT, FUSE or network file systems, whose times move by the second at best, nor a file
// system that the run cannot tell.
[[nodiscard]] bool writes_move_times(const Folder& folder);
