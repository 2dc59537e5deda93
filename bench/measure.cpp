// The benchmark's helper: runs a command many times and reports the mean wall time per run and
// the largest resident set, runs it once for its peak memory, or generates a large file.
//   measure runs N DIR COMMAND...          -> "<microseconds per run> <max RSS in KiB>"; a last
//                                             argument "A|B" is A and B in turn, so that a
//                                             tool changes its file on every run
//   measure pairs N DIR A... -- B...       -> "<A's microseconds per run> <B's>": A and B in turn,
//                                             N runs each, each with its own "A|B"
//   measure peak DIR COMMAND...            -> "<max RSS in KiB>", whatever its exit status
//   measure generate FILE MEGABYTES KIND   -> KIND: lineage, keyletters, keyletters-lf (a
//                                             documentation file), oneline, tfw-oneline
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "documentation.h"

namespace {

// A command to run many times; a last argument "A|B" is A and B in turn.
struct Command {
    explicit Command(char* words[]) : argv(words)
    {
        while (argv[last + 1] != nullptr)
            ++last;
        turns[0] = turns[1] = argv[last];
        if (const char* bar = std::strchr(argv[last], '|')) {
            turns[0].assign(argv[last], static_cast<std::size_t>(bar - argv[last]));
            turns[1].assign(bar + 1);
        }
    }
    char** argv;
    int last = 0;
    std::string turns[2];
    long runs = 0;
    double microseconds = 0;
    long max_rss = 0;
};

// Runs the command once in `dir`, adding its wall time and keeping its largest resident set;
// false if it failed.
bool run_once(const char* dir, Command& command)
{
    command.argv[command.last] = command.turns[command.runs++ % 2].data();
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir) != 0)
            _exit(127);
        execvp(command.argv[0], command.argv);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "measure: %s failed\n", command.argv[0]);
        return false;
    }
    const std::chrono::duration<double, std::micro> elapsed =
        std::chrono::steady_clock::now() - start;
    command.microseconds += elapsed.count();
    if (usage.ru_maxrss > command.max_rss)
        command.max_rss = usage.ru_maxrss;
    return true;
}

int run_many(int count, const char* dir, char* argv[])
{
    Command command(argv);
    for (int i = 0; i < count; ++i) {
        if (!run_once(dir, command))
            return 1;
    }
    std::printf("%.1f %ld\n", command.microseconds / count, command.max_rss);
    return 0;
}

// Runs two commands in turn, so that whatever changes while they run (the machine, the disk,
// the order) weighs on both alike.
int run_pairs(int count, const char* dir, char* argv[])
{
    char** second = argv;
    while (*second != nullptr && std::strcmp(*second, "--") != 0)
        ++second;
    if (*second == nullptr || second == argv || second[1] == nullptr) {
        std::fprintf(stderr, "measure: pairs needs COMMAND... -- COMMAND...\n");
        return 2;
    }
    *second++ = nullptr;
    Command first_command(argv);
    Command second_command(second);
    for (int i = 0; i < count; ++i) {
        if (!run_once(dir, first_command) || !run_once(dir, second_command))
            return 1;
    }
    std::printf("%.1f %.1f\n", first_command.microseconds / count,
                second_command.microseconds / count);
    return 0;
}

// Runs the command once and reports its peak memory whatever its exit status: a run that
// refuses its input is measured too.
int peak(const char* dir, char* argv[])
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (chdir(dir) != 0 || null < 0 || dup2(null, STDOUT_FILENO) < 0)
            _exit(127);
        execvp(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) {
        std::fprintf(stderr, "measure: %s failed\n", argv[0]);
        return 1;
    }
    std::printf("%ld\n", usage.ru_maxrss);
    return 0;
}

bool kind_named(const std::string& name, LineKind& kind)
{
    if (name == "lineage")
        kind = LineKind::Lineage;
    else if (name == "keyletters")
        kind = LineKind::KeyLetters;
    else if (name == "keyletters-lf")
        kind = LineKind::KeyLettersLf;
    else
        return false;
    return true;
}

// A documentation file of about `megabytes`: lines of one kind between key lines; or, for
// "oneline", a single line of that many megabytes; or, for "tfw-oneline", a world file whose
// first line is that long, without a line feed.
int generate(const char* path, long megabytes, const std::string& kind_name)
{
    const long bytes = megabytes * 1000 * 1000;
    std::ofstream out(path, std::ios::binary);
    LineKind kind;
    if (kind_name == "oneline" || kind_name == "tfw-oneline") {
        const std::string block(1 << 20, kind_name == "oneline" ? 'x' : ' ');
        out << (kind_name == "oneline" ? "x" : "2");
        for (long written = 1; written < bytes; written += static_cast<long>(block.size()))
            out << block;
        if (kind_name == "oneline")
            out << "\r\n";
    } else if (kind_named(kind_name, kind)) {
        out << documentation_head(kind);
        long written = 0;
        for (long i = 0; written < bytes; ++i) {
            const std::string line = documentation_line(kind, i);
            out << line;
            written += static_cast<long>(line.size());
        }
        out << documentation_tail(kind);
    } else {
        return 2;
    }
    return out.good() ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc >= 5 && std::strcmp(argv[1], "runs") == 0)
        return run_many(std::atoi(argv[2]), argv[3], argv + 4);
    if (argc >= 7 && std::strcmp(argv[1], "pairs") == 0)
        return run_pairs(std::atoi(argv[2]), argv[3], argv + 4);
    if (argc >= 4 && std::strcmp(argv[1], "peak") == 0)
        return peak(argv[2], argv + 3);
    if (argc == 5 && std::strcmp(argv[1], "generate") == 0)
        return generate(argv[2], std::atol(argv[3]), argv[4]);
    std::fprintf(stderr, "usage: measure runs N DIR COMMAND... | measure pairs N DIR COMMAND... -- "
                         "COMMAND... |\n"
                         "       measure peak DIR COMMAND... | measure generate FILE MEGABYTES KIND\n");
    return 2;
}
