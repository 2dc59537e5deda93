// Locks on POSIX systems, and what the file system's type says of them and of its times.
#include "posix_private.h"

ErrorOr<Lock, SystemError> lock_file(File& file)
{
    if (flock(descriptor(file), LOCK_EX | LOCK_NB) == 0)
        return Lock::Taken;
    if (errno == EWOULDBLOCK)
        return Lock::HeldByAnother;
    return SystemError::of_last_call();
}

#if defined(__linux__)
namespace {

// Whether the file system that holds `folder` is of one of `types`; `unknown` where the system
// cannot say.
template <std::size_t count>
bool file_system_among(const Folder& folder, const unsigned long (&types)[count], bool unknown)
{
    struct statfs status;
    if (fstatfs(descriptor(folder), &status) != 0)
        return unknown;
    for (const unsigned long type : types) {
        if (static_cast<unsigned long>(status.f_type) == type)
            return true;
    }
    return false;
}

}  // namespace
#endif

#if defined(__linux__)
bool type_keeps_fine_times(unsigned long type)
{
    constexpr unsigned long fine_types[] = {
        0xEF53,      // ext2, ext3, ext4
        0x58465342,  // XFS
        0x9123683E,  // Btrfs
        0x01021994,  // tmpfs
        0x858458F6,  // ramfs
        0xF2F52010,  // F2FS
        0x2FC12FC1,  // ZFS
        0xCA451A4E,  // bcachefs
        0x794C7630,  // overlayfs, over one of these
    };
    for (const unsigned long fine : fine_types) {
        if (type == fine)
            return true;
    }
    return false;
}
#endif

FolderFacts facts_of_folder(const Folder& folder)
{
    FolderFacts facts;
#if defined(__linux__)
    struct statfs status;
    if (fstatfs(descriptor(folder), &status) != 0)
        return facts;
    facts.writes_move_times = type_keeps_fine_times(static_cast<unsigned long>(status.f_type));
    if (status.f_namelen > 0)
        facts.longest_name = static_cast<std::size_t>(status.f_namelen);
#else
    const long longest = fpathconf(descriptor(folder), _PC_NAME_MAX);
    if (longest > 0)
        facts.longest_name = static_cast<std::size_t>(longest);
#endif
    return facts;
}

bool locks_may_go_unseen(const Folder& folder)
{
#if defined(__linux__)
    // The file systems whose files other machines share: network file systems, and those in
    // user space, whose locks the kernel keeps on this machine (sshfs among them).
    constexpr unsigned long shared_types[] = {
        0x65735546,  // FUSE
        0x6969,      // NFS
        0x517B,      // SMB
        0xFE534D42,  // SMB2
        0xFF534D42,  // CIFS
        0x01021997,  // 9P
        0x00C36400,  // Ceph
        0x5346414F,  // AFS
        0x73757245,  // Coda
        0x01161970,  // GFS2
        0x7461636F,  // OCFS2
        0x0BD00BD0,  // Lustre
    };
    // Where the system cannot say, no lock is taken for certain.
    return file_system_among(folder, shared_types, true);
#else
    (void)folder;
    return false;
#endif
}
