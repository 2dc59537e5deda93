// File operations on POSIX systems.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fileops.h"

namespace {

int descriptor(const File& file) { return static_cast<int>(file.handle_); }

// Whole writes, resumed after partial writes and interruptions.
bool write_descriptor(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t put = write(fd, data, size);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// The last resort, for file systems with neither RENAME_NOREPLACE nor hard links: a test for
// the new name, then a plain rename. Not atomic, so tried only when nothing else is possible.
bool rename_if_absent(const std::string& from, const std::string& to)
{
    struct stat status;
    if (lstat(to.c_str(), &status) == 0 || errno != ENOENT)
        return false;
    return rename(from.c_str(), to.c_str()) == 0;
}

// A rename that cannot replace, where the file system lacks RENAME_NOREPLACE: link the new
// name, then drop the old one. If the old name cannot be dropped, the new link goes again, so
// that nothing has changed.
bool rename_by_link(const std::string& from, const std::string& to)
{
    if (link(from.c_str(), to.c_str()) != 0) {
        const bool no_links = errno == EPERM || errno == EOPNOTSUPP;
        return no_links && rename_if_absent(from, to);
    }
    if (unlink(from.c_str()) == 0)
        return true;
    unlink(to.c_str());
    return false;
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
    file.handle_ = fd;
    return true;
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
        close(fd);
        unlink(path.c_str());
        return false;
    }
    file.handle_ = fd;
    return true;
}

std::ptrdiff_t read_some(File& file, char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t got = read(descriptor(file), buffer, size);
        if (got >= 0 || errno != EINTR)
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
    file.handle_ = File::closed;
    return close(fd) == 0;
}

bool rename_noreplace(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    const bool flag_unsupported = errno == EINVAL || errno == ENOSYS;
    return flag_unsupported && rename_by_link(from, to);
}

bool remove_file(const std::string& path) { return unlink(path.c_str()) == 0; }

bool write_standard_output(std::string_view text)
{
    return write_descriptor(STDOUT_FILENO, text.data(), text.size());
}

std::vector<std::string> command_line_arguments(int argc, char* argv[])
{
    return std::vector<std::string>(argv, argv + argc);
}
