// The floor that the folder form is measured against: the cheapest program that updates every
// raster of the current folder durably, on as many threads as the tool, with no text work and
// none of the run's checks. The main thread lists the folder and hands each source with a
// documentation file beside it (NAME.tfw and NAME.doc) to a worker, which reads both, gives the
// old file its backup name, makes the new one without a name, writes it (the old bytes),
// syncs it and links it straight to the documentation name, then waits for a sync of the
// folder that began after that link, shared by the workers as the tool's are, and deletes the
// backup.
//   folder_floor JOBS
// Plain C++ and POSIX calls, nothing of the project's code.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <stdio.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t buffer_size = 16 * 1024;

[[noreturn]] void fail(const char* what)
{
    std::perror(what);
    std::exit(1);
}

// The folder's syncs, shared: a request is covered by a sync that begins after it.
class SharedSync {
public:
    explicit SharedSync(int folder) : folder_(folder) {}
    void sync()
    {
        std::unique_lock<std::mutex> held(lock_);
        const unsigned long long request = ++asked_;
        while (covered_ < request) {
            if (running_) {
                finished_.wait(held);
                continue;
            }
            running_ = true;
            const unsigned long long covering = asked_;
            held.unlock();
            if (fsync(folder_) != 0)
                fail("sync the folder");
            held.lock();
            running_ = false;
            covered_ = covering;
            finished_.notify_all();
        }
    }

private:
    int folder_;
    std::mutex lock_;
    std::condition_variable finished_;
    unsigned long long asked_ = 0;
    unsigned long long covered_ = 0;
    bool running_ = false;
};

struct Queue {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::string> bases;
    bool done = false;
};

std::size_t read_all(int fd, char* buffer)
{
    std::size_t held = 0;
    for (;;) {
        const ssize_t got = read(fd, buffer + held, buffer_size - held);
        if (got < 0)
            fail("read");
        if (got == 0 || held + static_cast<std::size_t>(got) == buffer_size)
            return held + static_cast<std::size_t>(got);
        held += static_cast<std::size_t>(got);
    }
}

void update(int folder, const std::string& base, SharedSync& syncs, char* buffer)
{
    const std::string doc = base + ".doc";
    const std::string bak = base + ".bak";
    const int in = openat(folder, doc.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    const int source = openat(folder, (base + ".tfw").c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (in < 0 || source < 0)
        fail("open");
    (void)read_all(source, buffer);
    if (close(source) != 0)
        fail("close the source");
    const std::size_t size = read_all(in, buffer);
    if (renameat2(folder, doc.c_str(), folder, bak.c_str(), RENAME_NOREPLACE) != 0)
        fail("rename to the backup");
    const int out = openat(folder, ".", O_WRONLY | O_TMPFILE | O_NOCTTY | O_CLOEXEC, 0644);
    if (out < 0)
        fail("create");
    if (write(out, buffer, size) != static_cast<ssize_t>(size))
        fail("write");
    const std::string by_proc = "/proc/self/fd/" + std::to_string(out);
    if (fsync(out) != 0 ||
        linkat(AT_FDCWD, by_proc.c_str(), folder, doc.c_str(), AT_SYMLINK_FOLLOW) != 0 ||
        close(out) != 0)
        fail("sync, name and close");
    syncs.sync();
    if (unlinkat(folder, bak.c_str(), 0) != 0 || close(in) != 0)
        fail("unlink");
}

void work(int folder, Queue& queue, SharedSync& syncs)
{
    const std::unique_ptr<char[]> buffer(new char[buffer_size]);
    for (;;) {
        std::string base;
        {
            std::unique_lock<std::mutex> held(queue.lock);
            queue.changed.wait(held, [&] { return !queue.bases.empty() || queue.done; });
            if (queue.bases.empty())
                return;
            base = std::move(queue.bases.front());
            queue.bases.pop_front();
        }
        update(folder, base, syncs, buffer.get());
    }
}

bool ends_with(const std::string& name, const char* tail)
{
    const std::string end(tail);
    return name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    const unsigned jobs = argc == 2 ? static_cast<unsigned>(std::atoi(argv[1])) : 0;
    if (jobs == 0) {
        std::fprintf(stderr, "usage: folder_floor JOBS\n");
        return 2;
    }
    const int folder = open(".", O_RDONLY | O_CLOEXEC | O_DIRECTORY);
    if (folder < 0)
        fail("open the folder");
    SharedSync syncs(folder);
    Queue queue;
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < jobs; ++i)
        workers.emplace_back(work, folder, std::ref(queue), std::ref(syncs));
    DIR* const listing = fdopendir(dup(folder));
    if (listing == nullptr)
        fail("list");
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (!ends_with(name, ".tfw"))
            continue;
        const std::string base = name.substr(0, name.size() - 4);
        if (faccessat(folder, (base + ".doc").c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const std::lock_guard<std::mutex> held(queue.lock);
        queue.bases.push_back(base);
        queue.changed.notify_one();
    }
    closedir(listing);
    {
        const std::lock_guard<std::mutex> held(queue.lock);
        queue.done = true;
        queue.changed.notify_all();
    }
    for (std::thread& worker : workers)
        worker.join();
    return close(folder) == 0 && close(STDOUT_FILENO) == 0 ? 0 : 1;
}
