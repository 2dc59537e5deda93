// The benchmark's helper: runs a command many times and reports the mean wall time per run and
// the largest resident set, or generates the large documentation file.
//   measure runs N DIR COMMAND...   -> "<microseconds per run> <max RSS in KiB>"
//   measure generate FILE LINES     -> a documentation file with key lines at both ends
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int run_many(int count, const char* dir, char* argv[])
{
    long max_rss = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir) != 0)
                _exit(127);
            execvp(argv[0], argv);
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "measure: %s failed\n", argv[0]);
            return 1;
        }
        if (usage.ru_maxrss > max_rss)
            max_rss = usage.ru_maxrss;
    }
    const std::chrono::duration<double, std::micro> elapsed =
        std::chrono::steady_clock::now() - start;
    std::printf("%.1f %ld\n", elapsed.count() / count, max_rss);
    return 0;
}

int generate(const char* path, long lines)
{
    std::ofstream out(path, std::ios::binary);
    out << "file title  : large\r\ncolumns     : 4000\r\nrows        : 3000\r\n"
           "min. X      : 0\r\nmax. X      : 0\r\n";
    std::string line;
    for (long i = 0; i < lines; ++i) {
        line = "note " + std::to_string(i) + "  : a line of the documentation, 50 bytes\r\n";
        out << line;
    }
    out << "min. Y      : 0\r\nmax. Y      : 0\r\nresolution  : 0\r\n";
    return out.good() ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc >= 5 && std::strcmp(argv[1], "runs") == 0)
        return run_many(std::atoi(argv[2]), argv[3], argv + 4);
    if (argc == 4 && std::strcmp(argv[1], "generate") == 0)
        return generate(argv[2], std::atol(argv[3]));
    std::fprintf(stderr, "usage: measure runs N DIR COMMAND... | measure generate FILE LINES\n");
    return 2;
}
