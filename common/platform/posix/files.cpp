// Files on POSIX systems: opening, reading, writing, syncing and closing them, their state,
// and the new file made with or without a name.
#include "posix_private.h"

File::~File()
{
    if (is_open())
        close(descriptor(*this));
}

namespace {

// `file` made the holder of `fd`, the result of an open; the open's failure where it failed.
SystemError opened(int fd, File& file)
{
    if (fd < 0)
        return SystemError::of_last_call();
    PlatformAccess::handle(file) = fd;
    return {};
}

}  // namespace

SystemError open_for_reading(const std::string& path, File& file)
{
    return opened(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY), file);
}

SystemError open_documentation(const Folder& folder, const std::string& name, File& file)
{
    return opened(openat(descriptor(folder), name.c_str(),
                         O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW),
                  file);
}

SystemError open_for_reading_now(const Folder& folder, const std::string& name, File& file)
{
    return opened(
        openat(descriptor(folder), name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY),
        file);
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
    PlatformAccess::handle(file) = fd;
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
    PlatformAccess::handle(file) = fd;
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

SystemError name_too_long()
{
    errno = ENAMETOOLONG;
    return SystemError::of_last_call();
}

ErrorOr<std::size_t, SystemError> read_some(File& file, char* buffer, std::size_t size)
{
    for (;;) {
        // A read that an interrupt broke off, from a pipe say, is not tried again.
        const ssize_t got = read(descriptor(file), buffer, size);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR || pending_interrupt() != 0)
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
        if (pending_interrupt() != 0) {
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
    PlatformAccess::handle(file) = platform_closed;
    return unless(close(fd) == 0);
}
