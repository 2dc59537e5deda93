// End-to-end test support.
#include "program_run.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "crlf.h"

namespace {

// An unset variable and an empty one both come back as "", so callers test only for emptiness.
std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Every name other than "zelmap" gives the path of zelmapw; a misspelt name is not reported.
std::string native_path(const std::string& tool)
{
    return tool == "zelmap" ? ZELMAP_PATH : ZELMAPW_PATH;
}

std::vector<std::string> joined(std::vector<std::string> command,
                                const std::vector<std::string>& args)
{
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

}  // namespace

bool testing_other_build() { return !environment("ZEL_TEST_TOOLS_DIR").empty(); }

bool testing_under_launcher() { return !environment("ZEL_TEST_LAUNCHER").empty(); }

bool testing_windows_build()
{
    struct stat status;
    const std::string dir = environment("ZEL_TEST_TOOLS_DIR");
    // The emptiness check comes first because an empty folder name would otherwise look for
    // "/zelmapw.exe" in the root.
    return !dir.empty() && stat((dir + "/zelmapw.exe").c_str(), &status) == 0;
}

std::vector<std::string> tool_command(const std::string& tool,
                                      const std::vector<std::string>& args)
{
    // Without a tools folder the launcher is not used at all, even where ZEL_TEST_LAUNCHER is set.
    if (!testing_other_build())
        return native_tool_command(tool, args);
    std::vector<std::string> command;
    // An empty launcher must not be added: it would become argv[0], the program that exec_in is
    // asked to run.
    if (const std::string launcher = environment("ZEL_TEST_LAUNCHER"); !launcher.empty())
        command.push_back(launcher);
    const std::string dir = environment("ZEL_TEST_TOOLS_DIR");
    // With the folder "/t", "zelmap" becomes "/t/zelmap.exe" where the folder holds a Windows
    // build, and "/t/zelmap" otherwise.
    command.push_back(dir + "/" + tool + (testing_windows_build() ? ".exe" : ""));
    return joined(command, args);
}

std::vector<std::string> native_tool_command(const std::string& tool,
                                             const std::vector<std::string>& args)
{
    return joined({native_path(tool)}, args);
}

// Needs both variables set: the launcher goes in as argv[0] without the check that tool_command
// makes.
std::vector<std::string> helper_command(const std::string& helper,
                                        const std::vector<std::string>& args)
{
    return joined({environment("ZEL_TEST_LAUNCHER"),
                   environment("ZEL_TEST_TOOLS_DIR") + "/" + helper + ".exe"},
                  args);
}

namespace {

// In the child: runs `argv` in `dir`; never returns.
[[noreturn]] void exec_in(const std::vector<std::string>& argv, const std::string& dir)
{
    // _exit, not exit: the child is a copy of the test process, whose exit handlers and unflushed
    // output must not run or appear a second time. The caller sees 127, the status a shell gives
    // for a command it cannot find.
    if (chdir(dir.c_str()) != 0)
        _exit(127);
    std::vector<char*> args;
    // The pointers lead into the strings of `argv`, which must stay alive and unchanged until
    // execvp; the cast is there only for its old signature, as it does not write to them.
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

}  // namespace

int start_program(const std::vector<std::string>& argv, const std::string& dir)
{
    // Standard error is left as the test's own, so the program's complaints still show in the test
    // log.
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        exec_in(argv, dir);
    }
    if (pid < 0)
        ADD_FAILURE() << "could not start " << argv[0];
    return pid;
}

BackgroundProgram::BackgroundProgram(const std::vector<std::string>& argv, const std::string& dir)
    : pid_(start_program(argv, dir))
{
}

BackgroundProgram::~BackgroundProgram()
{
    // A failed start leaves -1 here, and kill(-1) would signal every process this user may signal,
    // the test runner included.
    if (pid_ <= 0)
        return;
    // A program that has already ended keeps its pid until waitpid takes its status, so the signal
    // cannot reach a stranger that reused the number. The wait has no time limit: the program must
    // end on SIGTERM.
    kill(pid_, SIGTERM);
    int status;
    waitpid(pid_, &status, 0);
}

StartedProgram start_capturing(const std::vector<std::string>& argv, const std::string& dir,
                               bool own_group)
{
    StartedProgram program;
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        ADD_FAILURE() << "pipe failed";
        return program;
    }
    const pid_t child = fork();
    if (child == 0) {
        if (own_group)
            setpgid(0, 0);
        // After the copy to standard output both original ends are closed, so that the program
        // holds the pipe only as its output.
        dup2(pipe_ends[1], STDOUT_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        exec_in(argv, dir);
    }
    // The parent must give up its copy of the writing end, or the read in finish would never see
    // the end of the output.
    close(pipe_ends[1]);
    if (child < 0)
        ADD_FAILURE() << "could not run " << argv[0];
    // After a failed fork the pid is -1 but the reading end is still open; finish reads its
    // immediate end, closes it and reports the failed wait.
    program.pid = child;
    program.output = pipe_ends[0];
    return program;
}

// Reads the output to its end before waiting: a program that writes more than the pipe holds would
// block, and a wait made first would never return. The end comes once the last holder of the
// writing end has closed it, which may be a process that the program itself started.
RunResult finish(const StartedProgram& program)
{
    RunResult result;
    // No pipe was made, which start_capturing has already reported; the status stays -1.
    if (program.output < 0)
        return result;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(program.output, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0)
            result.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(program.output);
    int wait_status = 0;
    // The sign is checked first because waitpid(-1) would take the status of some other child.
    if (program.pid < 0 || waitpid(program.pid, &wait_status, 0) != program.pid) {
        ADD_FAILURE() << "could not wait for the program";
        return result;
    }
    result.status = exit_status_of(wait_status);
    return result;
}

RunResult run_program(const std::vector<std::string>& argv, const std::string& dir)
{
    return finish(start_capturing(argv, dir));
}

// Takes the status of a child that has ended, not of one that is stopped. An exit with 3 gives 3;
// an end by SIGKILL, signal 9, gives 128 + 9 = 137.
int exit_status_of(int wait_status)
{
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

int run_with_closed_output(const std::vector<std::string>& argv, const std::string& dir)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        ADD_FAILURE() << "pipe failed";
        return -1;
    }
    close(pipe_ends[0]);  // before the child starts, so that its every write finds no reader
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipe_ends[1], STDOUT_FILENO);
        close(pipe_ends[1]);
        // An ignored SIGPIPE would be inherited through exec, and the write would then fail with
        // EPIPE. With the default action a program that does not handle the signal dies at the
        // write, which gives 128 + 13 = 141.
        signal(SIGPIPE, SIG_DFL);  // as a shell starts a program, whatever this test process set
        exec_in(argv, dir);
    }
    close(pipe_ends[1]);
    int wait_status = 0;
    if (child < 0 || waitpid(child, &wait_status, 0) != child) {
        ADD_FAILURE() << "could not run " << argv[0];
        return -1;
    }
    return exit_status_of(wait_status);
}

void expect_run(const ScratchDir& dir, const std::vector<std::string>& argv, int status,
                const std::string& output, const Files& files)
{
    const RunResult result = run_program(argv, dir.path());
    EXPECT_EQ(result.status, status);
    // Only the printed message is converted for Windows; the files are compared byte for byte as
    // given.
    EXPECT_EQ(result.output, testing_windows_build() ? crlf(output) : output);
    expect_files(dir, files);
}

void expect_outcome(const ScratchDir& dir, const std::vector<std::string>& argv, int status,
                    const Files& files)
{
    EXPECT_EQ(run_program(argv, dir.path()).status, status);
    expect_files(dir, files);
}

std::string strace_path() { return STRACE_PATH; }

bool sanitized_build() { return ZEL_SANITIZED != 0; }

std::vector<std::string> traced_command(const std::vector<std::string>& options)
{
    std::vector<std::string> command = {strace_path()};
    // The leak checker cannot work under ptrace; everything else of the sanitizers can.
    if (sanitized_build()) {
        const std::string asan = environment("ASAN_OPTIONS");
        command.push_back("-E");
        // The caller's own options are kept and ours goes last, so that it wins over an earlier
        // detect_leaks: "a=1" becomes "a=1:detect_leaks=0". With -E the variable is set for the
        // traced program only.
        command.push_back("ASAN_OPTIONS=" + asan + (asan.empty() ? "" : ":") + "detect_leaks=0");
    }
    command.insert(command.end(), options.begin(), options.end());
    return command;
}

std::vector<std::string> with_faults(const std::vector<std::string>& faults,
                                     const std::vector<std::string>& argv)
{
    // strace's own report goes to /dev/null; only the program's output reaches the pipe.
    std::vector<std::string> traced = traced_command({"-o", "/dev/null"});
    for (const std::string& fault : faults) {
        traced.push_back("-e");
        traced.push_back("inject=" + fault);
    }
    // The program goes after all the options, since strace takes the first argument that is not an
    // option as the command to run.
    traced.insert(traced.end(), argv.begin(), argv.end());
    return traced;
}

::testing::AssertionResult holds_files(const ScratchDir& dir, const Files& expected)
{
    const Files found = dir.read();
    std::string differences;
    for (const auto& [name, bytes] : expected) {
        const auto it = found.find(name);
        if (it == found.end())
            differences += " " + name + " missing;";
        else if (it->second != bytes)
            differences += " " + name + " differs (" + std::to_string(it->second.size()) + " bytes);";
    }
    // The first loop finds files that are missing or differ; this one finds those that nobody
    // expected.
    for (const auto& [name, bytes] : found) {
        if (expected.count(name) == 0)
            differences += " " + name + " left (" + std::to_string(bytes.size()) + " bytes);";
    }
    if (differences.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the folder:" << differences;
}

void expect_files(const ScratchDir& dir, const Files& expected)
{
    // gtest's diff of two printed values grows with the square of their lines: files of more
    // than a few kilobytes are compared by name and size only, which a failure then names.
    const Files found = dir.read();
    std::size_t size = 0;
    for (const Files* files : {&found, &expected}) {
        for (const auto& [name, bytes] : *files)
            size += bytes.size();
    }
    // The sum covers both sides: two equal folders of 40,000 bytes make 80,000, above the limit of
    // 65,536, and go to holds_files, which reads the folder again.
    if (size <= 64 * 1024)
        EXPECT_EQ(found, expected);
    else
        EXPECT_TRUE(holds_files(dir, expected));
}

bool locked(const std::string& path)
{
    // Told from the kernel's list of locks, without taking one: a lock taken to see, however
    // briefly, is one that a run starting at that instant finds held, and it then gives up.
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return false;
    char device[32];
    // The form the kernel uses in its list: device numbers in hexadecimal with at least two
    // digits, the inode in decimal. Inode 5678 on device 8, 1 is "08:01:5678".
    std::snprintf(device, sizeof device, "%02x:%02x:%llu", major(status.st_dev),
                  minor(status.st_dev), static_cast<unsigned long long>(status.st_ino));
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string field;
        // Leaves the sixth field in `field`, as in "1: FLOCK ADVISORY WRITE 1234 08:01:5678 0
        // EOF". A line for a waiting process has an extra "->" before the type, which shifts the
        // fields, so it does not match: only locks that are held count.
        for (int i = 0; i < 6 && fields >> field; ++i) {
        }
        if (field == device)
            return true;
    }
    return false;
}

// A child's status can be taken once, so this must not follow another wait that took it.
int wait_for(int pid)
{
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return exit_status_of(status);
}

bool has_ended(int pid)
{
    // Zeroed because waitid also returns 0 when the child still runs; only si_pid then tells the
    // two apart. WNOWAIT leaves the status to be taken later.
    siginfo_t ended{};
    return waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           ended.si_pid == pid;
}

bool ends_with(const std::string& name, const std::string& tail)
{
    // The length is compared first, as the subtraction would wrap round for a name shorter than
    // the tail.
    return name.size() >= tail.size() &&
           name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

namespace {

bool stands(const ScratchDir& dir, const std::string& name)
{
    return access((dir.path() + "/" + name).c_str(), F_OK) == 0;
}

// Whether the run `pid` holds the new file open: made without a name in the folder of
// `temporary` in `dir` (the system shows it as "#" and its number, "(deleted)"), or under
// `temporary`. The run creates it after its look at the old file right after the rename, and
// holds it open to the end of its pass, where a file made without a name gets the temporary
// name.
bool holds_new_file(int pid, const ScratchDir& dir, const std::string& temporary)
{
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    const std::size_t slash = temporary.rfind('/');
    // A temporary "a/x" gives the folder "a" inside `dir`; a plain "x" gives `dir` itself.
    const std::string folder =
        dir.path() + (slash == std::string::npos ? "" : "/" + temporary.substr(0, slash));
    // The links are compared as text with what the kernel reports, so the path of `dir` must be
    // absolute and free of symbolic links.
    const std::string unnamed = folder + "/#";
    const std::string named = dir.path() + "/" + temporary;
    bool holds = false;
    if (DIR* listing = opendir(fds.c_str())) {
        while (const dirent* entry = readdir(listing)) {
            char target[4096];
            const ssize_t size =
                readlink((fds + "/" + entry->d_name).c_str(), target, sizeof target - 1);
            // "." and ".." are not links and fail here, as does a descriptor closed since it was
            // listed.
            if (size <= 0)
                continue;
            const std::string link(target, static_cast<std::size_t>(size));
            holds = holds || link == named ||
                    (link.rfind(unnamed, 0) == 0 && ends_with(link, " (deleted)"));
        }
        closedir(listing);
    }
    return holds;
}

// The run started and stopped once it holds its new file open; a pid of -1 where the stop
// came after its pass.
StartedProgram stopped_in_its_pass(const std::vector<std::string>& argv, const ScratchDir& dir,
                                   const std::string& bak, const std::string& temporary)
{
    StartedProgram run = start_capturing(argv, dir.path(), true);
    if (run.pid <= 0)
        return run;
    // A minute at most, and no longer than the run lives (its end is looked at, not taken).
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // The loop can end for three reasons and the code after it does not ask which: the signal is
    // sent in each case, and the wait then shows what became of the run.
    while (!holds_new_file(run.pid, dir, temporary) && !has_ended(run.pid) &&
           std::chrono::steady_clock::now() < give_up)
        usleep(20);
    kill(run.pid, SIGSTOP);
    int status = 0;
    // WUNTRACED makes the wait return for a stop as well; without it the test would hang on the
    // stopped child.
    if (waitpid(run.pid, &status, WUNTRACED) == run.pid && WIFSTOPPED(status)) {
        // The run may have moved on between the last look and the signal. Now that it stands
        // still, the answer can no longer change.
        if (stands(dir, bak) && holds_new_file(run.pid, dir, temporary))
            return run;
        // It must be continued first, or finish would wait for the end of output from a stopped
        // process.
        kill(run.pid, SIGCONT);
        finish(run);
    } else {
        // The wait above has already taken its status, so finish must not be called; only the pipe
        // is left to close.
        close(run.output);  // it ended before the signal came
    }
    return {};
}

}  // namespace

StartedProgram stop_in_its_pass(const std::vector<std::string>& argv, const ScratchDir& dir,
                                const std::string& bak, const std::string& temporary,
                                const std::function<void()>& prepare)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Called before the first attempt too, so the caller need not lay the files itself.
        prepare();
        const StartedProgram run = stopped_in_its_pass(argv, dir, bak, temporary);
        if (run.pid > 0)
            return run;
    }
    ADD_FAILURE() << "the run never stopped in its pass";
    return {};
}

std::vector<std::string> after_shell(const std::string& prelude, const std::vector<std::string>& argv)
{
    // "sh" fills $0, so "$@" is exactly `argv`, with spaces in arguments kept. If the prelude
    // fails, the program does not run and the prelude's status comes back. With exec the program
    // takes over the shell's pid, so signals and the exit status are its own.
    std::vector<std::string> command = {"/bin/sh", "-c", prelude + " && exec \"$@\"", "sh"};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

Streams run_with_errors(const std::vector<std::string>& argv, const ScratchDir& dir)
{
    // A folder of its own, so that the file of errors does not turn up among the files in `dir`
    // that a test compares.
    const ScratchDir errors;
    // The path of the errors file travels as $0, which leaves "$@" to hold the program and its
    // arguments alone.
    std::vector<std::string> command = {"/bin/sh", "-c", "exec \"$@\" 2>\"$0\"",
                                        errors.path() + "/errors"};
    command.insert(command.end(), argv.begin(), argv.end());
    const RunResult run = run_program(command, dir.path());
    std::ifstream in(errors.path() + "/errors", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return {run.status, run.output, text.str()};
}
