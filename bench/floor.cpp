// The floor that the tools are measured against: the cheapest program that makes the system
// calls of one run of their backup protocol, and no text work at all. It reads the source file,
// opens the documentation file a second time and reads its first block, as a run does to see
// that the new file differs from the old, gives the documentation file its backup name, copies the backup unchanged into a new file
// under the temporary name in buffers of the tools' size, syncs and closes it, gives it the
// documentation name, syncs the folder and deletes the backup.
//   floor SOURCE DOC_BASE
// Plain C++ and POSIX calls, nothing of the project's code.
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <stdio.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t buffer_size = 256 * 1024;

[[noreturn]] void fail(const char* what)
{
    std::perror(what);
    std::exit(1);
}

void read_whole(const std::string& name, char* buffer)
{
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail("open source");
    while (true) {
        const ssize_t got = read(fd, buffer, buffer_size);
        if (got < 0)
            fail("read source");
        if (got == 0)
            break;
    }
    if (close(fd) != 0)
        fail("close source");
}

void copy_through(int from, int to, char* buffer)
{
    while (true) {
        const ssize_t got = read(from, buffer, buffer_size);
        if (got < 0)
            fail("read backup");
        if (got == 0)
            return;
        for (ssize_t put = 0; put < got;) {
            const ssize_t wrote = write(to, buffer + put, static_cast<std::size_t>(got - put));
            if (wrote < 0)
                fail("write");
            put += wrote;
        }
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: floor SOURCE DOC_BASE\n");
        return 2;
    }
    const std::string doc = std::string(argv[2]) + ".doc";
    const std::string bak = std::string(argv[2]) + ".bak";
    const std::string temporary = doc + ".zelmap-new";
    const std::unique_ptr<char[]> buffer(new char[buffer_size]);

    struct stat status;
    if (lstat(doc.c_str(), &status) != 0)
        fail("lstat");
    read_whole(argv[1], buffer.get());
    const int look = open(doc.c_str(), O_RDONLY | O_CLOEXEC);
    if (look < 0 || read(look, buffer.get(), buffer_size) < 0 || close(look) != 0)
        fail("look at the documentation file");
    if (renameat2(AT_FDCWD, doc.c_str(), AT_FDCWD, bak.c_str(), RENAME_NOREPLACE) != 0)
        fail("rename to the backup");
    const int in = open(bak.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0 || fstat(in, &status) != 0)
        fail("open backup");
    const int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0 || fchmod(out, status.st_mode & 0777) != 0)
        fail("create");
    copy_through(in, out, buffer.get());
    if (fsync(out) != 0 || close(out) != 0 || close(in) != 0)
        fail("sync and close");
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, doc.c_str(), RENAME_NOREPLACE) != 0)
        fail("rename to the documentation name");
    const int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || fsync(folder) != 0 || close(folder) != 0)
        fail("sync the folder");
    if (unlink(bak.c_str()) != 0)
        fail("unlink");
    return 0;
}
