// Renames on POSIX systems that never replace, their fall-backs where the file system lacks a
// feature, and the refusals that can be foreseen without a change.
#include "posix_private.h"

namespace {

#if defined(__linux__)
// Whether the process has the capability `capability` in force, as the kernel's checks ask.
bool has_capability(int capability)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return geteuid() == 0;
    return (data[capability / 32].effective & (1u << (capability % 32))) != 0;
}
#else
bool has_capability(int) { return geteuid() == 0; }
#endif

// Whether the process may rename or remove, in a folder whose sticky bit is set, the entry of
// `entry_owner`: only its owner, the folder's owner or a process with CAP_FOWNER may.
bool may_move_in_folder(const struct stat& folder, uid_t entry_owner)
{
    const uid_t user = geteuid();
    return (folder.st_mode & S_ISVTX) == 0 || user == entry_owner || user == folder.st_uid ||
           has_capability(3 /* CAP_FOWNER */);
}

// The last resort, for file systems with neither RENAME_NOREPLACE nor hard links: a test for
// the new name, then a plain rename. Not atomic, so tried only when nothing else is possible.
SystemError rename_if_absent(int folder, const char* from, const char* to)
{
    struct stat status;
    if (fstatat(folder, to, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return SystemError::of_last_call();
    }
    if (errno != ENOENT)
        return SystemError::of_last_call();
    return unless(renameat(folder, from, folder, to) == 0);
}

// A rename that cannot replace, by a hard link of the new name and an unlink of the old one.
// If the old name cannot be dropped, the new link goes again, so that nothing has changed; if
// even that fails, both names hold the same file, which loses nothing.
SystemError rename_by_link(int folder, const char* from, const char* to)
{
    // In a folder whose sticky bit keeps the process from dropping the old name, no link is
    // made, so that no second name is left.
    struct stat folder_status;
    struct stat file_status;
    if (fstat(folder, &folder_status) == 0 &&
        fstatat(folder, from, &file_status, AT_SYMLINK_NOFOLLOW) == 0 &&
        !may_move_in_folder(folder_status, file_status.st_uid)) {
        errno = EPERM;
        return SystemError::of_last_call();
    }
    if (linkat(folder, from, folder, to, 0) != 0) {
        const SystemError error = SystemError::of_last_call();
        const bool no_links = errno == EPERM || errno == EOPNOTSUPP;
        return no_links ? rename_if_absent(folder, from, to) : error;
    }
    // A file system that numbers names rather than files (sshfs) shows the new link as a file of
    // its own, which the run would take for one that another program put there: the link goes
    // again, and a rename, which keeps the number, does it instead.
    struct stat linked;
    struct stat original;
    if (fstatat(folder, to, &linked, AT_SYMLINK_NOFOLLOW) == 0 &&
        fstatat(folder, from, &original, AT_SYMLINK_NOFOLLOW) == 0 &&
        (linked.st_ino != original.st_ino || linked.st_dev != original.st_dev) &&
        linked.st_size == original.st_size && linked.st_mtim.tv_sec == original.st_mtim.tv_sec &&
        linked.st_mtim.tv_nsec == original.st_mtim.tv_nsec && unlinkat(folder, to, 0) == 0)
        return rename_if_absent(folder, from, to);
    if (unlinkat(folder, from, 0) == 0)
        return {};
    const SystemError error = SystemError::of_last_call();
    (void)unlinkat(folder, to, 0);
    return error;
}

// A refusal with the code the system would give.
SystemError refusal(int code)
{
    errno = code;
    return SystemError::of_last_call();
}

#if defined(__linux__)
// The inode flags of an open file, such as immutable and append-only; none where the file
// system keeps none.
int inode_flags(int fd)
{
    int flags = 0;
    return ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? flags : 0;
}
#endif

}  // namespace

// In the order in which Linux checks a rename: the file system, the folder's flags and
// permissions, the file's flags, a mount on the file.
SystemError foresee_rename_refusal(const Folder& folder, const File& file)
{
#if defined(__linux__)
    const int at = descriptor(folder);
    struct statvfs system;
    if (fstatvfs(at, &system) == 0 && (system.f_flag & ST_RDONLY) != 0)
        return refusal(EROFS);
    // The folder's flags from a descriptor that can read them: the run's only names files.
    const int listed = openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int flags_of_folder = listed >= 0 ? inode_flags(listed) : 0;
    if (listed >= 0)
        (void)close(listed);
    if ((flags_of_folder & FS_IMMUTABLE_FL) != 0)
        return refusal(EPERM);
    if (faccessat(at, ".", W_OK | X_OK, AT_EACCESS) != 0 && errno == EACCES)
        return refusal(EACCES);
    struct stat folder_status;
    struct stat file_status;
    if (fstat(at, &folder_status) == 0 && fstat(descriptor(file), &file_status) == 0 &&
        !may_move_in_folder(folder_status, file_status.st_uid))
        return refusal(EPERM);
    const int fixed = FS_IMMUTABLE_FL | FS_APPEND_FL;
    if ((flags_of_folder & FS_APPEND_FL) != 0 || (inode_flags(descriptor(file)) & fixed) != 0)
        return refusal(EPERM);
#if defined(STATX_ATTR_MOUNT_ROOT)
    struct statx status;
    if (statx(descriptor(file), "", AT_EMPTY_PATH, STATX_BASIC_STATS, &status) == 0 &&
        (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
        (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0)
        return refusal(EBUSY);
#endif
#else
    (void)folder;
    (void)file;
#endif
    return {};
}

SystemError foresee_creation_refusal(const Folder& folder, const std::string& name)
{
#if defined(__linux__)
    struct statfs system;
    if (fstatfs(descriptor(folder), &system) == 0 && system.f_namelen > 0 &&
        name.size() > static_cast<std::size_t>(system.f_namelen))
        return refusal(ENAMETOOLONG);
#endif
    // What stands under the name the run removes first: a folder it cannot, nor another
    // user's entry in a folder whose sticky bit is set.
    struct stat standing;
    struct stat folder_status;
    if (fstatat(descriptor(folder), name.c_str(), &standing, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    if (S_ISDIR(standing.st_mode))
        return refusal(EISDIR);
    if (fstat(descriptor(folder), &folder_status) == 0 &&
        !may_move_in_folder(folder_status, standing.st_uid))
        return refusal(EPERM);
    return {};
}

SystemError foresee_group_refusal(const Folder& folder, const File& file)
{
    struct stat folder_status;
    struct stat file_status;
    if (fstat(descriptor(folder), &folder_status) != 0 || fstat(descriptor(file), &file_status) != 0)
        return {};
    // A new file's group is the process's, or in a folder whose set-group-ID bit is set the
    // folder's; its owner may give it another only of the groups it is in.
    const gid_t given = (folder_status.st_mode & S_ISGID) != 0 ? folder_status.st_gid : getegid();
    const gid_t wanted = file_status.st_gid;
    if (given == wanted || wanted == getegid() || has_capability(0 /* CAP_CHOWN */))
        return {};
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? static_cast<std::size_t>(count) : 0);
    if (count > 0 && getgroups(count, groups.data()) == count) {
        for (const gid_t group : groups) {
            if (group == wanted)
                return {};
        }
    }
    return refusal(EPERM);
}

SystemError rename_noreplace(const Folder& folder, const std::string& from, const std::string& to)
{
    const int fd = descriptor(folder);
#if ZEL_HAVE_RENAMEAT2
    if (renameat2(fd, from.c_str(), fd, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS)
        return SystemError::of_last_call();
#endif
    return rename_by_link(fd, from.c_str(), to.c_str());
}
