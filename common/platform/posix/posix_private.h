// What the POSIX files of the platform layer share, and no other file sees: the system's
// headers, a file's and a folder's descriptor, a call's result as a failure, and whole writes.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>
#if defined(__linux__)
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#endif

#include "ascii_case.h"
#include "case_folding.h"
#include "platform.h"
#include "write_loop.h"

// What a file, a folder and a listing hold: a descriptor, a descriptor, a DIR*.
struct PlatformAccess {
    static std::intptr_t& handle(File& file) { return file.handle_; }
    static std::intptr_t handle(const File& file) { return file.handle_; }
    static std::intptr_t& handle(Folder& folder) { return folder.handle_; }
    static std::intptr_t handle(const Folder& folder) { return folder.handle_; }
    static std::intptr_t& state(FolderListing& listing) { return listing.state_; }
};

inline int descriptor(const File& file) { return static_cast<int>(PlatformAccess::handle(file)); }
inline int descriptor(const Folder& folder)
{
    return static_cast<int>(PlatformAccess::handle(folder));
}

// `folder` made the holder of `fd`, a folder just opened; the open's failure where it failed
// (`fd` below 0).
inline SystemError hold_folder(int fd, Folder& folder)
{
    if (fd < 0)
        return SystemError::of_last_call();
    folder = Folder();
    PlatformAccess::handle(folder) = fd;
    return {};
}

// A call's result as a failure: none where it succeeded.
inline SystemError unless(bool succeeded)
{
    return succeeded ? SystemError() : SystemError::of_last_call();
}

// Whole writes, resumed after partial writes and after signals other than an interrupt. Once
// an interrupt has come, nothing more is written: a write that it cut short, to a pipe that
// nobody reads say, is not resumed.
bool write_descriptor(int fd, const char* data, std::size_t size);
