// The floor that the tools are measured against: the cheapest program that makes the system
// calls of one run of zelmapw, in their order, and no text work at all. Like a run it sets the
// handlers of the signals that would end it, looks at the names, holds the folder, opens and
// locks the documentation file, looks at the backup name and at the file system, opens the
// documentation file a second time, reads the source, reads the first block of both openings
// of the documentation file, as a run does to see that the new file differs from the old, and
// checks the file again; then it gives the documentation file its backup name, creates the new
// file without a name and looks at the temporary name, gives it the old one's access, copies
// the backup unchanged into it in buffers of the tools' sizes, syncs it, links it straight to
// the documentation name, closes it, syncs the folder by the descriptor that holds it, deletes
// the backup and closes what it holds, looking at the old file between the steps as a run does.
//   floor SOURCE DOC_BASE
// With --durable, the cheapest durable form of the same update instead, which no check of the
// run's makes: the documentation file read, the source read, the old file given its backup
// name, the new one made without a name, written, synced and linked straight to the
// documentation name, the folder synced and the backup deleted.
//   floor --durable SOURCE DOC_BASE
// Plain C++ and POSIX calls, nothing of the project's code.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <stdio.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr std::size_t first_buffer_size = 16 * 1024;
constexpr std::size_t buffer_size = 256 * 1024;
constexpr std::size_t look_size = 64 * 1024;

[[noreturn]] void fail(const char* what)
{
    std::perror(what);
    std::exit(1);
}

void on_signal(int) {}

// The handlers of a run: each signal that would end it looked at, then caught; a closed output
// and a file-size limit ignored.
void set_handlers()
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                             SIGVTALRM, SIGPROF, SIGXCPU}) {
        struct sigaction action = {};
        struct sigaction before = {};
        if (sigaction(signal, nullptr, &before) != 0)
            fail("sigaction");
        action.sa_handler = on_signal;
        if (sigaction(signal, &action, nullptr) != 0)
            fail("sigaction");
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

void look_at_open(int fd)
{
    struct stat status;
    if (fstat(fd, &status) != 0)
        fail("fstat");
}

void look_at_name(int folder, const char* name)
{
    struct stat status;
    (void)fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW);
}

void read_source(const char* name, char* buffer)
{
    const int fd = open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        fail("open source");
    look_at_open(fd);
    while (true) {
        const ssize_t got = read(fd, buffer, first_buffer_size);
        if (got < 0)
            fail("read source");
        if (got < static_cast<ssize_t>(first_buffer_size))
            break;
    }
    look_at_open(fd);
    if (close(fd) != 0)
        fail("close source");
}

void write_all(int to, const char* data, std::size_t size)
{
    for (std::size_t put = 0; put < size;) {
        const ssize_t wrote = write(to, data + put, size - put);
        if (wrote < 0)
            fail("write");
        put += static_cast<std::size_t>(wrote);
    }
}

// The backup read into the new file, a small buffer first and the full size once the file
// proves larger, as the tools read.
void copy_through(int from, int to, char* buffer)
{
    std::size_t size = first_buffer_size;
    while (true) {
        const ssize_t got = read(from, buffer, size);
        if (got < 0)
            fail("read backup");
        if (got == 0)
            return;
        write_all(to, buffer, static_cast<std::size_t>(got));
        if (static_cast<std::size_t>(got) == size)
            size = buffer_size;
    }
}

// The cheapest durable update: no look, no lock, no second opening, no temporary name.
int durable(const char* source, const std::string& doc_base)
{
    const std::string doc = doc_base + ".doc";
    const std::string bak = doc_base + ".bak";
    const std::unique_ptr<char[]> buffer(new char[buffer_size]);
    set_handlers();
    const int folder = open(".", O_RDONLY | O_CLOEXEC | O_DIRECTORY);
    if (folder < 0)
        fail("open the folder");
    const int in = openat(folder, doc.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (in < 0)
        fail("open the documentation file");
    read_source(source, buffer.get());
    if (renameat2(folder, doc.c_str(), folder, bak.c_str(), RENAME_NOREPLACE) != 0)
        fail("rename to the backup");
    const int out = openat(folder, ".", O_WRONLY | O_TMPFILE | O_NOCTTY | O_CLOEXEC, 0644);
    if (out < 0)
        fail("create");
    copy_through(in, out, buffer.get());
    const std::string by_proc = "/proc/self/fd/" + std::to_string(out);
    if (fsync(out) != 0 ||
        linkat(AT_FDCWD, by_proc.c_str(), folder, doc.c_str(), AT_SYMLINK_FOLLOW) != 0 ||
        close(out) != 0)
        fail("sync, name and close");
    if (fsync(folder) != 0)
        fail("sync the folder");
    if (unlinkat(folder, bak.c_str(), 0) != 0)
        fail("unlink");
    if (close(in) != 0 || close(STDOUT_FILENO) != 0 || close(folder) != 0)
        fail("close");
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc == 4 && std::string(argv[1]) == "--durable")
        return durable(argv[2], argv[3]);
    if (argc != 3) {
        std::fprintf(stderr, "usage: floor [--durable] SOURCE DOC_BASE\n");
        return 2;
    }
    const std::string doc = std::string(argv[2]) + ".doc";
    const std::string upper = std::string(argv[2]) + ".DOC";
    const std::string bak = std::string(argv[2]) + ".bak";
    const std::string temporary = doc + ".zelmap-new";
    const std::unique_ptr<char[]> buffer(new char[buffer_size]);
    const std::unique_ptr<char[]> look(new char[look_size]);

    set_handlers();
    look_at_name(AT_FDCWD, argv[1]);
    look_at_name(AT_FDCWD, doc.c_str());
    const int folder = open(".", O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_DIRECTORY);
    if (folder < 0)
        fail("open the folder");
    look_at_name(folder, doc.c_str());
    look_at_name(folder, upper.c_str());
    const int in = openat(folder, doc.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW |
                                                   O_CLOEXEC);
    if (in < 0)
        fail("open the documentation file");
    look_at_open(in);
    if (flock(in, LOCK_EX | LOCK_NB) != 0)
        fail("lock");
    look_at_name(folder, doc.c_str());
    look_at_name(folder, bak.c_str());
    struct statfs file_system;  // whether a write moves the times finely enough
    if (fstatfs(folder, &file_system) != 0)
        fail("fstatfs");
    const int second = openat(folder, doc.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK |
                                                       O_NOFOLLOW | O_CLOEXEC);
    if (second < 0)
        fail("open the documentation file again");
    look_at_open(second);
    read_source(argv[1], buffer.get());
    if (read(in, buffer.get(), first_buffer_size) < 0 || read(second, look.get(), look_size) < 0 ||
        close(second) != 0)
        fail("look at the documentation file");
    look_at_open(in);
    look_at_name(folder, doc.c_str());
    if (lseek(in, 0, SEEK_SET) != 0)
        fail("lseek");
    look_at_open(in);

    if (renameat2(folder, doc.c_str(), folder, bak.c_str(), RENAME_NOREPLACE) != 0)
        fail("rename to the backup");
    look_at_open(in);
    // The new file without a name, given the documentation name once it is on the disk.
    if (faccessat(AT_FDCWD, "/proc/self/fd", X_OK, 0) != 0)
        fail("/proc");
    const int out = openat(folder, ".", O_WRONLY | O_TMPFILE | O_NOCTTY | O_CLOEXEC, 0600);
    if (out < 0)
        fail("create");
    look_at_name(folder, temporary.c_str());
    struct stat status;
    if (fstat(in, &status) != 0)
        fail("fstat");
    look_at_open(out);
    (void)flistxattr(in, nullptr, 0);
    (void)fremovexattr(out, "system.posix_acl_access");
    if (fchmod(out, status.st_mode & 07777) != 0)
        fail("fchmod");
    look_at_open(out);
    look_at_name(folder, bak.c_str());
    copy_through(in, out, buffer.get());
    const std::string by_proc = "/proc/self/fd/" + std::to_string(out);
    if (fsync(out) != 0)
        fail("sync");
    look_at_open(in);
    if (linkat(AT_FDCWD, by_proc.c_str(), folder, doc.c_str(), AT_SYMLINK_FOLLOW) != 0 ||
        close(out) != 0)
        fail("name and close");
    if (fsync(folder) != 0)
        fail("sync the folder");
    look_at_open(in);
    if (unlinkat(folder, bak.c_str(), 0) != 0)
        fail("unlink");
    if (close(in) != 0 || close(STDOUT_FILENO) != 0 || close(folder) != 0)
        fail("close");
    return 0;
}
