// The platform's services on POSIX systems. A rename that never replaces is Linux's
// renameat2(RENAME_NOREPLACE) where it is built in (ZEL_HAVE_RENAMEAT2); elsewhere, and on file
// systems that lack it, a hard link and an unlink, or as a last resort a test and a rename.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform.h"
#include "write_loop.h"

namespace {

// Set by the signal handler, read by the run between its steps. A handler can reach nothing
// but a variable of static storage, so this is the one such variable of the program.
volatile std::sig_atomic_t interrupt_seen = 0;

void note_interrupt(int signal_number) { interrupt_seen = signal_number; }

// The access control list travels as this attribute on Linux.
constexpr std::string_view access_list_attribute = "system.posix_acl_access";

constexpr int watched_signals[] = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1,
                                   SIGUSR2,   SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};

int descriptor(const File& file) { return static_cast<int>(file.handle); }

// Whole writes, resumed after partial writes and after signals other than an interrupt.
bool write_descriptor(int fd, const char* data, std::size_t size)
{
    return write_fully(
        data, size, [fd](const char* part, std::size_t left) { return write(fd, part, left); },
        [] { return errno == EINTR && interrupt_seen == 0; });
}

// Clean-up calls on a path that has failed already must not change the reason it reports.
class KeepErrno {
public:
    KeepErrno() : saved_(errno) {}
    ~KeepErrno() { errno = saved_; }

private:
    int saved_;
};

// The last resort, for file systems with neither RENAME_NOREPLACE nor hard links: a test for
// the new name, then a plain rename. Not atomic, so tried only when nothing else is possible.
bool rename_if_absent(const std::string& from, const std::string& to)
{
    struct stat status;
    if (lstat(to.c_str(), &status) == 0) {
        errno = EEXIST;
        return false;
    }
    if (errno != ENOENT)
        return false;
    return rename(from.c_str(), to.c_str()) == 0;
}

// A rename that cannot replace, by a hard link of the new name and an unlink of the old one.
// If the old name cannot be dropped, the new link goes again, so that nothing has changed; if
// even that fails, both names hold the same file, which loses nothing.
bool rename_by_link(const std::string& from, const std::string& to)
{
    if (link(from.c_str(), to.c_str()) != 0) {
        const bool no_links = errno == EPERM || errno == EOPNOTSUPP;
        return no_links && rename_if_absent(from, to);
    }
    if (unlink(from.c_str()) == 0)
        return true;
    const KeepErrno reason;
    (void)unlink(to.c_str());
    return false;
}

// The folder part of `path`, "." where it has none.
std::string folder_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

File::~File()
{
    if (is_open())
        close(descriptor(*this));
}

bool open_for_reading(const std::string& path, File& file)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    file.handle = fd;
    return true;
}

Opened open_documentation(const std::string& path, File& file)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? Opened::NoSuchFile : Opened::No;
    file.handle = fd;
    return Opened::Yes;
}


Lock lock_file(File& file)
{
    if (flock(descriptor(file), LOCK_EX | LOCK_NB) == 0)
        return Lock::Taken;
    return errno == EWOULDBLOCK ? Lock::HeldByAnother : Lock::Failed;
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

NameKind kind_of_name(const std::string& path)
{
    const KeepErrno reason;
    struct stat status;
    if (lstat(path.c_str(), &status) != 0)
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
    return state;
}

}  // namespace

bool state_of(const File& file, FileState& state)
{
    struct stat status;
    if (fstat(descriptor(file), &status) != 0)
        return false;
    state = state_from(status);
    return true;
}

bool state_of_name(const std::string& path, FileState& state)
{
    struct stat status;
    if (lstat(path.c_str(), &status) != 0)
        return false;
    state = state_from(status);
    return true;
}

bool is_locked_by_another(const std::string& path)
{
    const KeepErrno reason;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    (void)close(fd);  // only looked at; the lock, if taken, goes with it
    return held;
}

bool create_like(const std::string& path, const File& model, File& file)
{
    struct stat status;
    if (fstat(descriptor(model), &status) != 0)
        return false;
    // Created private; the old file's bits are set once its owner is.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0)
        return false;
    if (status.st_uid != geteuid() || status.st_gid != getegid()) {
        if (fchown(fd, status.st_uid, status.st_gid) != 0)
            (void)fchown(fd, static_cast<uid_t>(-1), status.st_gid);  // group alone, if allowed
    }
    if (fchmod(fd, status.st_mode & 0777) != 0) {
        const KeepErrno reason;
        (void)close(fd);
        (void)unlink(path.c_str());
        return false;
    }
    file.handle = fd;
    return true;
}

bool copy_attributes(const File& model, File& file)
{
    const int from = descriptor(model);
    const int to = descriptor(file);
    const ssize_t size = flistxattr(from, nullptr, 0);
    if (size <= 0)
        return size == 0 || errno == ENOTSUP;  // none, or a file system without them
    std::string names(static_cast<std::size_t>(size), '\0');
    const ssize_t listed = flistxattr(from, names.data(), names.size());
    if (listed < 0)
        return false;
    names.resize(static_cast<std::size_t>(listed));
    std::string value;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
        const char* const name = names.c_str() + at;
        const bool required = name == access_list_attribute;
        const ssize_t length = fgetxattr(from, name, nullptr, 0);
        if (length < 0) {
            if (required)
                return false;
            continue;
        }
        value.resize(static_cast<std::size_t>(length));
        const ssize_t got = fgetxattr(from, name, value.data(), value.size());
        const bool copied = got >= 0 && fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) == 0;
        if (!copied && required)
            return false;
    }
    return true;
}

std::ptrdiff_t read_some(File& file, char* buffer, std::size_t size)
{
    for (;;) {
        // A read that an interrupt broke off, from a pipe say, is not tried again.
        const ssize_t got = read(descriptor(file), buffer, size);
        if (got >= 0 || errno != EINTR || interrupt_seen != 0)
            return got;
    }
}

bool write_all(File& file, const char* data, std::size_t size)
{
    return write_descriptor(descriptor(file), data, size);
}

bool sync_file(File& file) { return fsync(descriptor(file)) == 0; }

bool close_file(File& file)
{
    // The descriptor is gone after close whatever it returns, so it is never closed twice.
    const int fd = descriptor(file);
    file.handle = File::closed;
    return close(fd) == 0;
}

bool rename_noreplace(const std::string& from, const std::string& to)
{
#if ZEL_HAVE_RENAMEAT2
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    return rename_by_link(from, to);
}

bool remove_file(const std::string& path) { return unlink(path.c_str()) == 0; }

bool name_exists(const std::string& path)
{
    const KeepErrno reason;
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

bool sync_folder_of(const std::string& path)
{
    const int fd = open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (fsync(fd) != 0) {
        const KeepErrno reason;
        (void)close(fd);
        return false;
    }
    return close(fd) == 0;
}

namespace {

// Whether the kernel's rule for protected links lets the user who runs the tool follow `link`:
// outside a sticky folder that anyone may write, always; inside one, only a link of that user
// or of the folder's owner.
bool may_follow(const std::string& link, const struct stat& link_status)
{
    struct stat folder;
    if (stat(folder_of(link).c_str(), &folder) != 0)
        return true;  // the name cannot be reached, and opening it will say so
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || link_status.st_uid == geteuid() || link_status.st_uid == folder.st_uid;
}

}  // namespace

LinkTarget final_target(const std::string& path)
{
    const KeepErrno reason;
    std::string target = path;
    // As many links as the system itself follows before it gives up on a loop.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat status;
        if (lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return {target, false};
        if (!may_follow(target, status))
            return {path, true};
        std::string link_text(static_cast<std::size_t>(status.st_size) + 1, '\0');
        const ssize_t size = readlink(target.c_str(), link_text.data(), link_text.size());
        if (size <= 0 || static_cast<std::size_t>(size) >= link_text.size())
            return {target, false};
        link_text.resize(static_cast<std::size_t>(size));
        if (link_text.front() == '/' || target.find('/') == std::string::npos)
            target = link_text;
        else
            target = folder_of(target) + "/" + link_text;
    }
    return {path, false};  // a loop: opening the name given tells so
}

std::string last_failure_reason()
{
    // The C locale, which the program never leaves, gives the system's English words.
    return errno == 0 ? std::string() : std::string(std::strerror(errno));
}

void watch_interrupts()
{
    struct sigaction action = {};
    action.sa_handler = note_interrupt;
    sigemptyset(&action.sa_mask);
    for (int signal_number : watched_signals) {
        // A signal that the caller set to be ignored (nohup, a background job) stays ignored.
        struct sigaction before;
        if (sigaction(signal_number, &action, &before) == 0 && before.sa_handler == SIG_IGN)
            (void)sigaction(signal_number, &before, nullptr);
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

bool write_standard_output(std::string_view text)
{
    return write_descriptor(STDOUT_FILENO, text.data(), text.size());
}

bool write_standard_error(std::string_view text)
{
    return write_descriptor(STDERR_FILENO, text.data(), text.size());
}

bool messages_end_in_crlf() { return false; }

std::vector<std::string> command_line_arguments(int argc, char* argv[])
{
    return std::vector<std::string>(argv, argv + argc);
}
