// The platform's services on POSIX systems. A rename that never replaces is Linux's
// renameat2(RENAME_NOREPLACE) where it is built in (ZEL_HAVE_RENAMEAT2); elsewhere, and on file
// systems that lack it, a hard link and an unlink, or as a last resort a test and a rename.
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

namespace {

// Set by the signal handler, read by the run between its steps. A handler can reach nothing
// but a variable of static storage, so this is the one such variable of the program.
volatile std::sig_atomic_t interrupt_seen = 0;

void note_interrupt(int signal_number) { interrupt_seen = signal_number; }

// The access control list travels as this attribute on Linux.
constexpr std::string_view access_list_attribute = "system.posix_acl_access";
// What the system removes from a file that is written, as it clears the set-ID bits.
constexpr std::string_view capability_attribute = "security.capability";

constexpr int watched_signals[] = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1,
                                   SIGUSR2,   SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};

int descriptor(const File& file) { return static_cast<int>(file.handle); }

// Whole writes, resumed after partial writes and after signals other than an interrupt. Once
// an interrupt has come, nothing more is written: a write that it cut short, to a pipe that
// nobody reads say, is not resumed.
bool write_descriptor(int fd, const char* data, std::size_t size)
{
    const auto write_some = [fd](const char* part, std::size_t left) -> ssize_t {
        if (interrupt_seen != 0) {
            errno = EINTR;
            return -1;
        }
        return write(fd, part, left);
    };
    return write_fully(data, size, write_some, [] { return errno == EINTR && interrupt_seen == 0; });
}

// A call's result as a failure: none where it succeeded.
SystemError unless(bool succeeded) { return succeeded ? SystemError() : SystemError::of_last_call(); }

int descriptor(const Folder& folder) { return static_cast<int>(folder.handle); }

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

// Folders are held by a descriptor that serves only to name files in them where the system
// has one (O_PATH): a folder that may be searched but not listed can still be walked through.
#ifdef O_PATH
constexpr int folder_flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

SystemError open_folder(int from, const char* name, Folder& folder)
{
    const int fd = openat(from, name, folder_flags | O_NOFOLLOW);
    if (fd < 0)
        return SystemError::of_last_call();
    folder = Folder();
    folder.handle = fd;
    return {};
}

}  // namespace

SystemError SystemError::of_last_call()
{
    SystemError error;
    error.failed_ = true;
    error.code_ = static_cast<std::uint32_t>(errno);
    return error;
}

bool SystemError::missing() const { return failed_ && code_ == ENOENT; }

bool SystemError::exists() const { return failed_ && code_ == EEXIST; }

bool SystemError::reader_gone() const { return failed_ && code_ == EPIPE; }

// EISDIR from kernels older than O_TMPFILE, which take it for O_DIRECTORY.
bool SystemError::unsupported() const
{
    return failed_ &&
           (code_ == EOPNOTSUPP || code_ == EISDIR || code_ == EINVAL || code_ == ENOSYS);
}

std::string SystemError::reason() const
{
    // The C locale, which the program never leaves, gives the system's English words.
    return code_ == 0 ? std::string() : std::string(std::strerror(static_cast<int>(code_)));
}

File::~File()
{
    if (is_open())
        close(descriptor(*this));
}

Folder::~Folder()
{
    if (handle != closed)
        close(descriptor(*this));
}

Folder::Folder(Folder&& other) noexcept : handle(other.handle), prefix(std::move(other.prefix))
{
    other.handle = closed;
}

Folder& Folder::operator=(Folder&& other) noexcept
{
    if (this != &other) {
        if (handle != closed)
            close(descriptor(*this));
        handle = other.handle;
        prefix = std::move(other.prefix);
        other.handle = closed;
    }
    return *this;
}

SystemError open_for_reading(const std::string& path, File& file)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return SystemError::of_last_call();
    file.handle = fd;
    return {};
}

SystemError open_documentation(const Folder& folder, const std::string& name, File& file)
{
    const int fd = openat(descriptor(folder), name.c_str(),
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0)
        return SystemError::of_last_call();
    file.handle = fd;
    return {};
}

SystemError open_for_reading_now(const Folder& folder, const std::string& name, File& file)
{
    const int fd = openat(descriptor(folder), name.c_str(),
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return SystemError::of_last_call();
    file.handle = fd;
    return {};
}

ErrorOr<Lock, SystemError> lock_file(File& file)
{
    if (flock(descriptor(file), LOCK_EX | LOCK_NB) == 0)
        return Lock::Taken;
    if (errno == EWOULDBLOCK)
        return Lock::HeldByAnother;
    return SystemError::of_last_call();
}

namespace {

NameKind kind_of(const struct stat& status)
{
    if (S_ISREG(status.st_mode))
        return NameKind::RegularFile;
    if (S_ISDIR(status.st_mode))
        return NameKind::Folder;
    return S_ISLNK(status.st_mode) ? NameKind::SymbolicLink : NameKind::Other;
}

}  // namespace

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

bool writes_move_times(const Folder& folder)
{
#if defined(__linux__)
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
    return file_system_among(folder, fine_types, false);
#else
    (void)folder;
    return false;
#endif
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

NameKind kind_of_name(const Folder& folder, const std::string& name)
{
    struct stat status;
    if (fstatat(descriptor(folder), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? NameKind::Nothing : NameKind::Unknown;
    return kind_of(status);
}

namespace {

FileState state_from(const struct stat& status)
{
    FileState state;
    state.kind = kind_of(status);
    state.device = static_cast<std::uint64_t>(status.st_dev);
    state.inode = static_cast<std::uint64_t>(status.st_ino);
    state.size = static_cast<std::uint64_t>(status.st_size);
    state.modified_seconds = status.st_mtim.tv_sec;
    state.modified_nanoseconds = status.st_mtim.tv_nsec;
    state.changed_seconds = status.st_ctim.tv_sec;
    state.changed_nanoseconds = status.st_ctim.tv_nsec;
    state.owner = status.st_uid;
    return state;
}

}  // namespace

SystemError state_of(const File& file, FileState& state)
{
    struct stat status;
    if (fstat(descriptor(file), &status) != 0)
        return SystemError::of_last_call();
    state = state_from(status);
    return {};
}

SystemError state_of_name(const Folder& folder, const std::string& name, FileState& state)
{
    struct stat status;
    if (fstatat(descriptor(folder), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return SystemError::of_last_call();
    state = state_from(status);
    return {};
}

SystemError create_like(const Folder& folder, const std::string& name, const File&, File& file)
{
    const int fd = openat(descriptor(folder), name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600);
    if (fd < 0)
        return SystemError::of_last_call();
    file.handle = fd;
    return {};
}

namespace {

// The name of an open file under /proc, by which linkat gives a file without one a name; made
// in place, with no memory to allocate.
struct ProcPath {
    char text[32];
    explicit ProcPath(int fd) { std::snprintf(text, sizeof text, "/proc/self/fd/%d", fd); }
};

}  // namespace

SystemError create_unnamed(const Folder& folder, File& file)
{
#if defined(O_TMPFILE)
    // Without /proc the file could not be named: the run makes a named one instead.
    if (faccessat(AT_FDCWD, "/proc/self/fd", X_OK, 0) != 0) {
        errno = EOPNOTSUPP;
        return SystemError::of_last_call();
    }
    const int fd =
        openat(descriptor(folder), ".", O_WRONLY | O_TMPFILE | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0)
        return SystemError::of_last_call();
    file.handle = fd;
    return {};
#else
    (void)folder;
    (void)file;
    errno = EOPNOTSUPP;
    return SystemError::of_last_call();
#endif
}

SystemError give_name(const Folder& folder, const File& file, const std::string& name)
{
    const ProcPath path(descriptor(file));
    return unless(linkat(AT_FDCWD, path.text, descriptor(folder), name.c_str(),
                         AT_SYMLINK_FOLLOW) == 0);
}

namespace {

bool is_access_list(const char* name) { return name == access_list_attribute; }

// Copies every extended attribute of `from` to `to`; those that the system will not let the
// process set are passed over, but for the access control list, which must be copied. False,
// with the reason, where it was not. `access_list` tells whether `from` has one.
bool copy_attributes(int from, int to, bool& access_list, std::string& capability)
{
    access_list = false;
    const ssize_t size = flistxattr(from, nullptr, 0);
    if (size <= 0)  // none, or a file system without them
        return size == 0 || errno == ENOTSUP || errno == ENOSYS;
    std::string names(static_cast<std::size_t>(size), '\0');
    const ssize_t listed = flistxattr(from, names.data(), names.size());
    if (listed < 0)
        return false;
    names.resize(static_cast<std::size_t>(listed));
    std::string value;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
        const char* const name = names.c_str() + at;
        const bool required = is_access_list(name);
        access_list = access_list || required;
        const ssize_t length = fgetxattr(from, name, nullptr, 0);
        if (length < 0) {
            if (required)
                return false;
            continue;
        }
        value.resize(static_cast<std::size_t>(length));
        const ssize_t got = fgetxattr(from, name, value.data(), value.size());
        if (got > 0 && name == capability_attribute) {
            capability.assign(value.data(), static_cast<std::size_t>(got));
            continue;  // a write would take it away: given after the last one
        }
        const bool copied =
            got >= 0 && fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) == 0;
        if (!copied && required)
            return false;
    }
    return true;
}

// The access control list that a new file inherited from its folder's default list goes, where
// the old file has none of its own.
bool drop_access_list(int file)
{
    return fremovexattr(file, access_list_attribute.data()) == 0 || errno == ENODATA ||
           errno == ENOTSUP || errno == ENOSYS;
}

// Gives the open file `fd` the permission bits `mode`, with its state after in `status`:
// Access::Kept, or ModeNotKept with errno set. A file system without modes (FAT through FUSE)
// refuses to set any: where the file has those bits all the same, it loses nothing.
Access give_mode(int fd, mode_t mode, struct stat& status)
{
    if (fchmod(fd, mode) != 0) {
        const int refused = errno;
        const bool has_none = refused == ENOSYS || refused == EOPNOTSUPP || refused == EPERM;
        if (!has_none || fstat(fd, &status) != 0 || (status.st_mode & 07777) != mode) {
            errno = refused;
            return Access::ModeNotKept;
        }
        return Access::Kept;
    }
    return fstat(fd, &status) == 0 ? Access::Kept : Access::ModeNotKept;
}

}  // namespace

GivenAccess give_access_of(const File& model, File& file, OwedBits& owed)
{
    const int from = descriptor(model);
    const int to = descriptor(file);
    struct stat old_status;
    struct stat new_status;
    if (fstat(from, &old_status) != 0 || fstat(to, &new_status) != 0)
        return {Access::ModeNotKept, SystemError::of_last_call()};
    // A new file takes the process's owner and, in a folder whose set-group-ID bit is set, the
    // folder's group. Everything but the owner is given while the process still owns the file,
    // which may be all that lets it set them (a service that runs as root without the
    // capability to act as any file's owner): the group, then the access control list, then the
    // bits, since removing a list leaves the bits as they are; the owner last.
    if (new_status.st_gid != old_status.st_gid) {
        const SystemError group_refused =
            unless(fchown(to, static_cast<uid_t>(-1), old_status.st_gid) == 0);
        if (fstat(to, &new_status) != 0)
            return {Access::GroupNotKept, SystemError::of_last_call()};
        if (new_status.st_gid != old_status.st_gid)
            return {Access::GroupNotKept, group_refused};
    }
    bool access_list = false;
    if (!copy_attributes(from, to, access_list, owed.capability))
        return {Access::AccessListNotKept, SystemError::of_last_call()};
    if (!access_list && !drop_access_list(to))
        return {Access::AccessListNotDropped, SystemError::of_last_call()};
    // After the list, so that the bits are not those that it made; the set-ID bits, which a
    // write clears, come after the last one, for the old file's owner only.
    mode_t mode = old_status.st_mode & 01777;
    if (const Access refused = give_mode(to, mode, new_status); refused != Access::Kept)
        return {refused, SystemError::of_last_call()};
    if (new_status.st_uid != old_status.st_uid)
        (void)fchown(to, old_status.st_uid, static_cast<gid_t>(-1));
    if (fstat(to, &new_status) != 0)
        return {Access::ModeNotKept, SystemError::of_last_call()};
    const bool owner_kept = new_status.st_uid == old_status.st_uid;
    if (!owner_kept && (old_status.st_mode & 01000) != 0) {
        // The sticky bit stays the old owner's to give, as the set-ID bits do.
        mode = old_status.st_mode & 0777;
        if (const Access refused = give_mode(to, mode, new_status); refused != Access::Kept)
            return {refused, SystemError::of_last_call()};
    }
    if (owner_kept && (old_status.st_mode & 06000) != 0)
        owed.mode = old_status.st_mode & 07777;
    if ((new_status.st_mode & 07777) != mode) {
        errno = EPERM;  // the system dropped a bit that the process may not set
        return {Access::ModeNotKept, SystemError::of_last_call()};
    }
    return {owner_kept ? Access::Kept : Access::OwnerNotKept, {}};
}

SystemError owners_of(const File& model, const File& file, std::string& old_owner,
                      std::string& new_owner)
{
    struct stat old_status;
    struct stat new_status;
    if (fstat(descriptor(model), &old_status) != 0 || fstat(descriptor(file), &new_status) != 0)
        return SystemError::of_last_call();
    old_owner = std::to_string(old_status.st_uid);
    new_owner = std::to_string(new_status.st_uid);
    return {};
}

SystemError give_owed_bits(File& file, const OwedBits& owed)
{
    const int to = descriptor(file);
    if (owed.mode != 0) {
        struct stat status;
        if (fchmod(to, owed.mode) != 0 || fstat(to, &status) != 0)
            return SystemError::of_last_call();
        if ((status.st_mode & 07777) != owed.mode) {
            errno = EPERM;  // the system dropped a bit that the process may not set
            return SystemError::of_last_call();
        }
    }
    if (!owed.capability.empty())  // passed over where the process may not set it
        (void)fsetxattr(to, capability_attribute.data(), owed.capability.data(),
                        owed.capability.size(), 0);
    return {};
}

ErrorOr<std::size_t, SystemError> read_some(File& file, char* buffer, std::size_t size)
{
    for (;;) {
        // A read that an interrupt broke off, from a pipe say, is not tried again.
        const ssize_t got = read(descriptor(file), buffer, size);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR || interrupt_seen != 0)
            return SystemError::of_last_call();
    }
}

SystemError write_all(File& file, const char* data, std::size_t size)
{
    return unless(write_descriptor(descriptor(file), data, size));
}

SystemError write_both(File& file, std::string_view first, std::string_view second)
{
    const int fd = descriptor(file);
    iovec pieces[] = {{const_cast<char*>(first.data()), first.size()},
                      {const_cast<char*>(second.data()), second.size()}};
    ssize_t put = -1;
    do {
        if (interrupt_seen != 0) {
            errno = EINTR;
            return SystemError::of_last_call();
        }
        put = writev(fd, pieces, 2);
    } while (put < 0 && errno == EINTR);
    if (put < 0)
        return SystemError::of_last_call();
    // What a short write left, as write_all writes it.
    const std::size_t done = static_cast<std::size_t>(put);
    if (done < first.size())
        return unless(write_descriptor(fd, first.data() + done, first.size() - done) &&
                      write_descriptor(fd, second.data(), second.size()));
    const std::size_t done_of_second = done - first.size();
    return unless(write_descriptor(fd, second.data() + done_of_second,
                                   second.size() - done_of_second));
}

SystemError rewind_file(File& file) { return unless(lseek(descriptor(file), 0, SEEK_SET) == 0); }

SystemError sync_file(File& file) { return unless(fsync(descriptor(file)) == 0); }

SystemError close_file(File& file)
{
    // The descriptor is gone after close whatever it returns, so it is never closed twice.
    const int fd = descriptor(file);
    file.handle = File::closed;
    return unless(close(fd) == 0);
}

namespace {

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

SystemError remove_file(const Folder& folder, const std::string& name)
{
    return unless(unlinkat(descriptor(folder), name.c_str(), 0) == 0);
}

bool name_exists(const Folder& folder, const std::string& name)
{
    struct stat status;
    return fstatat(descriptor(folder), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool name_exists(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

namespace {

// The names of the folder that `fd` holds that equal `name` but for the case of its letters,
// `name` itself among them if it is there; none where the folder cannot be listed.
std::vector<std::string> names_but_for_case(int fd, const std::string& name)
{
    std::vector<std::string> found;
    const int listing = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return found;
    DIR* const folder = fdopendir(listing);
    if (folder == nullptr) {
        close(listing);
        return found;
    }
    const std::string folded = case_folded(name);
    while (const dirent* entry = readdir(folder)) {
        if (case_folded(entry->d_name) == folded)
            found.emplace_back(entry->d_name);
    }
    closedir(folder);
    return found;
}

std::string with_case_swapped(std::string name)
{
    for (char& c : name)
        c = is_ascii_lower(c) ? ascii_upper(c) : ascii_lower(c);
    return name;
}

}  // namespace

std::string name_as_stored(const Folder& folder, const std::string& name)
{
    // Where the name in the other case names nothing, the folder minds case, as nearly every
    // folder here does: one look. Otherwise the folder says which listed entry is the file that
    // the name given opens: the one of the same identity.
    const int fd = descriptor(folder);
    const std::string swapped = with_case_swapped(name);
    struct stat typed;
    struct stat status;
    if (swapped == name || fstatat(fd, swapped.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        fstatat(fd, name.c_str(), &typed, AT_SYMLINK_NOFOLLOW) != 0)
        return name;
    const std::vector<std::string> listed = names_but_for_case(fd, name);
    std::vector<std::string> same;
    for (const std::string& entry : listed) {
        if (fstatat(fd, entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            status.st_dev == typed.st_dev && status.st_ino == typed.st_ino)
            same.push_back(entry);
    }
    if (same.size() == 1)
        return same.front();
    // A FUSE file system numbers names, not files, and caches what it says of each name apart:
    // there a folder that ignores case lists the file under one name only, not the one given,
    // which must still open a file when looked at again, so that a file moved away meanwhile
    // is not taken for another of its name in another case.
    if (same.empty() && listed.size() == 1 && listed.front() != name &&
        fstatat(fd, name.c_str(), &typed, AT_SYMLINK_NOFOLLOW) == 0)
        return listed.front();
    return name;
}

std::string name_in_other_case(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {};
    const std::vector<std::string> listed = names_but_for_case(fd, name);
    close(fd);
    for (const std::string& other : listed) {
        if (other != name)
            return other;
    }
    return {};
}

SystemError sync_folder(const Folder& folder)
{
    // The folder is held by a descriptor that cannot be synced where it only names files.
    const int fd = openat(descriptor(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return SystemError::of_last_call();
    if (fsync(fd) != 0) {
        const SystemError error = SystemError::of_last_call();
        (void)close(fd);
        return error;
    }
    return unless(close(fd) == 0);
}

namespace {

// As many links as the system itself follows before it gives up on a loop.
constexpr int most_links = 40;

// Whether the kernel's rule for protected links lets the user who runs the tool follow a link
// with `link_status` in `folder`: outside a sticky folder that anyone may write, always; inside
// one, only a link of that user or of the folder's owner.
bool may_follow(const Folder& folder, const struct stat& link_status)
{
    struct stat status;
    if (fstat(descriptor(folder), &status) != 0)
        return false;
    const bool shared = (status.st_mode & S_ISVTX) != 0 && (status.st_mode & S_IWOTH) != 0;
    return !shared || link_status.st_uid == geteuid() || link_status.st_uid == status.st_uid;
}

// The text of the link `name` in `folder`.
bool read_link(const Folder& folder, const std::string& name, const struct stat& status,
               std::string& text)
{
    // Some file systems give a link no size: then as long a text as a path may be.
    text.assign(status.st_size > 0 ? static_cast<std::size_t>(status.st_size) + 1 : 4097, '\0');
    const ssize_t size = readlinkat(descriptor(folder), name.c_str(), text.data(), text.size());
    if (size <= 0 || static_cast<std::size_t>(size) >= text.size())
        return false;
    text.resize(static_cast<std::size_t>(size));
    return true;
}

// The parts of `path` pushed onto `parts`, where the last part pushed is the first to walk;
// empty parts and "." are left out.
void push_parts(const std::string& path, std::vector<std::string>& parts)
{
    std::size_t end = path.size();
    while (end > 0) {
        const std::size_t slash = path.rfind('/', end - 1);
        const std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
        if (end > begin && path.compare(begin, end - begin, ".") != 0)
            parts.push_back(path.substr(begin, end - begin));
        if (slash == std::string::npos)
            break;
        end = slash;
    }
}

// The path that messages give a file reached through the link `text` that stood at `path`.
std::string path_through_link(const std::string& path, const std::string& text)
{
    const std::size_t slash = path.rfind('/');
    if (text.front() == '/' || slash == std::string::npos)
        return text;
    return path.substr(0, slash + 1) + text;
}

SystemError open_start(const std::string& path, Folder& folder)
{
    return open_folder(AT_FDCWD, !path.empty() && path.front() == '/' ? "/" : ".", folder);
}

}  // namespace

namespace {

// find_name from `folder`, with `path` named in messages behind `shown_folder`.
SystemError find_from(Folder folder, const std::string& shown_folder, const std::string& path,
                      FoundName& found)
{
    found.path = shown_folder + path;
    std::vector<std::string> parts;
    push_parts(path, parts);
    std::string shown = found.path;
    int links = 0;
    while (!parts.empty()) {
        std::string part = std::move(parts.back());
        parts.pop_back();
        const bool last = parts.empty();
        struct stat status;
        const bool there =
            fstatat(descriptor(folder), part.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
        const bool link = there && S_ISLNK(status.st_mode);
        std::string text;
        if (link && ++links <= most_links && !may_follow(folder, status)) {
            found.refused = true;
        } else if (link && links <= most_links && read_link(folder, part, status, text)) {
            if (last)
                shown = path_through_link(shown, text);
            if (text.front() == '/') {
                if (SystemError error = open_start(text, folder))
                    return error;
            }
            push_parts(text, parts);
            if (parts.empty())  // the link leads to a folder, such as "/" or "."
                parts.push_back(".");
            continue;
        } else if (!last && there && !link) {
            Folder next;
            if (SystemError error = open_folder(descriptor(folder), part.c_str(), next))
                return error;
            folder = std::move(next);
            continue;
        } else if (!last) {
            // A missing folder, one that cannot be searched, or a loop of links.
            if (link)
                errno = ELOOP;
            return SystemError::of_last_call();
        }
        // The last part, what stands there (or nothing) to be opened, or a link that is not
        // followed: opening it tells why.
        found.folder = std::move(folder);
        found.name = std::move(part);
        if (!found.refused && links <= most_links)
            found.path = shown;
        return {};
    }
    return {};  // never: the path named a part
}

}  // namespace

SystemError find_name(const std::string& path, FoundName& found)
{
    found.path = path;
    Folder folder;
    if (SystemError error = open_start(path, folder))
        return error;
    return find_from(std::move(folder), {}, path, found);
}

SystemError find_name_in(const Folder& start, const std::string& shown, const std::string& name,
                         FoundName& found)
{
    found.path = shown + name;
    Folder folder;
    if (SystemError error = open_folder(descriptor(start), ".", folder))
        return error;
    return find_from(std::move(folder), shown, name, found);
}

void watch_interrupts()
{
    struct sigaction action = {};
    action.sa_handler = note_interrupt;
    sigemptyset(&action.sa_mask);
    for (int signal_number : watched_signals) {
        // A signal that the caller set to be ignored (nohup, a background job) stays ignored:
        // looked at first, so that one that comes meanwhile is never taken for an interrupt.
        struct sigaction before;
        if (sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            (void)sigaction(signal_number, &action, nullptr);
    }
    (void)signal(SIGPIPE, SIG_IGN);
    (void)signal(SIGXFSZ, SIG_IGN);  // a file too large for its limit is a write that fails
}

int pending_interrupt() { return interrupt_seen; }

void end_by_interrupt(int interrupt)
{
    (void)signal(interrupt, SIG_DFL);
    (void)raise(interrupt);
    _exit(128 + interrupt);  // only if the signal did not end the process
}

void end_for_a_reader_that_left()
{
    end_by_interrupt(SIGPIPE);
}

SystemError write_standard_output(std::string_view text)
{
    return unless(write_descriptor(STDOUT_FILENO, text.data(), text.size()));
}

SystemError close_standard_output()
{
    // Nothing was ever open there: nothing was lost.
    return unless(close(STDOUT_FILENO) == 0 || errno == EBADF);
}

SystemError write_standard_error(std::string_view text)
{
    return unless(write_descriptor(STDERR_FILENO, text.data(), text.size()));
}

SystemError write_standard_error_at_the_end(std::string_view text)
{
    const auto write_some = [](const char* part, std::size_t left) -> ssize_t {
        return write(STDERR_FILENO, part, left);
    };
    return unless(write_fully(text.data(), text.size(), write_some, [] { return false; }));
}

void interrupt_for_a_reader_that_left()
{
    if (interrupt_seen == 0)
        interrupt_seen = SIGPIPE;
}

bool messages_end_in_crlf() { return false; }

std::string_view platform_help_option() { return {}; }

bool manuals_are_text_files() { return false; }

std::vector<std::string> command_line_arguments(int argc, char* argv[])
{
    return std::vector<std::string>(argv, argv + argc);
}

FolderListing::~FolderListing()
{
    // The descriptor is the listing's: closed with it.
    folder.handle = Folder::closed;
    if (handle != closed)
        closedir(reinterpret_cast<DIR*>(handle));
}

namespace {

// A folder opened for a walk, checked to be one that can be searched, as its entries are looked
// at and opened by name.
SystemError walkable_folder(int fd, Folder& folder)
{
    if (fd < 0)
        return SystemError::of_last_call();
    folder = Folder();
    folder.handle = fd;
    struct stat status;
    return unless(fstatat(fd, ".", &status, AT_SYMLINK_NOFOLLOW) == 0);
}

}  // namespace

SystemError open_folder_to_walk(const std::string& path, Folder& folder)
{
    return walkable_folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), folder);
}

SystemError open_sub_folder(const Folder& parent, const FolderEntry& entry, Folder& folder)
{
    return walkable_folder(openat(descriptor(parent), entry.name.c_str(),
                                  O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW),
                           folder);
}

SystemError share_folder(const Folder& folder, Folder& shared)
{
    const int fd = fcntl(descriptor(folder), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return SystemError::of_last_call();
    shared = Folder();
    shared.handle = fd;
    return {};
}

SystemError open_listing(Folder folder, FolderListing& listing)
{
    struct stat status;
    if (fstat(descriptor(folder), &status) != 0)
        return SystemError::of_last_call();
    DIR* const listed = fdopendir(descriptor(folder));
    if (listed == nullptr)
        return SystemError::of_last_call();
    listing.handle = reinterpret_cast<std::intptr_t>(listed);
    listing.folder = std::move(folder);
    listing.device = status.st_dev;
    listing.error = {};
    return {};
}

SystemError rewind_listing(FolderListing& listing)
{
    rewinddir(reinterpret_cast<DIR*>(listing.handle));
    listing.error = {};
    return {};
}

namespace {

NameKind kind_of_mode(mode_t mode)
{
    if (S_ISREG(mode))
        return NameKind::RegularFile;
    if (S_ISDIR(mode))
        return NameKind::Folder;
    if (S_ISLNK(mode))
        return NameKind::SymbolicLink;
    return NameKind::Other;
}

}  // namespace

bool next_entry(FolderListing& listing, FolderEntry& entry)
{
    DIR* const folder = reinterpret_cast<DIR*>(listing.handle);
    for (;;) {
        errno = 0;
        const dirent* const found = readdir(folder);
        if (found == nullptr) {
            if (errno != 0)
                listing.error = SystemError::of_last_call();
            return false;
        }
        const std::string_view name = found->d_name;
        if (name == "." || name == "..")
            continue;
        entry.name.assign(name);
        entry.other_file_system = false;
        switch (found->d_type) {
        case DT_REG: entry.kind = NameKind::RegularFile; return true;
        case DT_LNK: entry.kind = NameKind::SymbolicLink; return true;
        case DT_DIR:
        case DT_UNKNOWN: break;  // a folder's file system is looked at
        default: entry.kind = NameKind::Other; return true;
        }
        struct stat status;
        if (fstatat(dirfd(folder), found->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            entry.kind = NameKind::Unknown;
            return true;
        }
        entry.kind = kind_of_mode(status.st_mode);
        entry.other_file_system = entry.kind == NameKind::Folder && status.st_dev != listing.device;
        return true;
    }
}

bool standard_error_is_terminal() { return isatty(STDERR_FILENO) == 1; }

bool names_same_file(const std::string& a, const std::string& b)
{
    struct stat first;
    struct stat second;
    return lstat(a.c_str(), &first) == 0 && lstat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

SystemError identity_of_folder(const Folder& folder, std::string& key)
{
    struct stat status;
    if (fstat(descriptor(folder), &status) != 0)
        return SystemError::of_last_call();
    key = std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
    return {};
}
