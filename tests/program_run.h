// End-to-end test support: a scratch folder, the programs run as child processes in it, and
// exact comparisons of what they print, their exit status and every file they leave.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "scratch_dir.h"

struct RunResult {
    int status = -1;
    std::string output;
};

inline bool operator==(const RunResult& a, const RunResult& b)
{
    return a.status == b.status && a.output == b.output;
}

inline void PrintTo(const RunResult& result, std::ostream* out)
{
    *out << "status " << result.status << ", output \"" << result.output << "\"";
}

// The command that runs `tool` ("zelmap" or "zelmapw") with `args`: the program of this build,
// or, where ZEL_TEST_TOOLS_DIR names a folder, the one in it (zelmapw.exe there means a Windows
// build), started through ZEL_TEST_LAUNCHER (such as wine) where that is set.
std::vector<std::string> tool_command(const std::string& tool,
                                      const std::vector<std::string>& args);
// The same with the program of this build, whatever the tests run against.
std::vector<std::string> native_tool_command(const std::string& tool,
                                             const std::vector<std::string>& args);
// Whether the tests run against programs from another build, whether that is Windows, and
// whether its programs run under a launcher (an emulator such as Wine or qemu).
bool testing_other_build();
bool testing_windows_build();
bool testing_under_launcher();

// The command that runs a helper of the Windows build (`hold_file`, `show_security`) with `args`.
std::vector<std::string> helper_command(const std::string& helper,
                                        const std::vector<std::string>& args);

// Starts `argv` in `dir` with standard output discarded; returns the child's pid.
int start_program(const std::vector<std::string>& argv, const std::string& dir);

// A program started in the background and ended, if it still runs, when the object goes.
class BackgroundProgram {
public:
    BackgroundProgram(const std::vector<std::string>& argv, const std::string& dir);
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

private:
    int pid_ = -1;
};

// Runs `argv` (argv[0] a program, found on PATH if it has no slash) in `dir`, with standard
// output captured.
RunResult run_program(const std::vector<std::string>& argv, const std::string& dir);

// The same in two halves: the program started, its pid known, and then waited for.
struct StartedProgram {
    int pid = -1;
    int output = -1;  // the reading end of its standard output
};
// A program that the test stops is put in a process group of its own (`own_group`): the
// kernel hangs up a stopped group that has lost its last parent outside it, which the test
// runner's group can do where the shell that started it ends first.
StartedProgram start_capturing(const std::vector<std::string>& argv, const std::string& dir,
                               bool own_group = false);
RunResult finish(const StartedProgram& program);

// Starts `argv` in `dir`, its standard output captured, and stops it (SIGSTOP) in the middle of
// its pass: once it holds its new file open (made without a name, or under `temporary`, a path
// in `dir`), the run is stopped, and then checked to have stopped with `bak` there and the new
// file still open. Where it was past that point when the signal came, `prepare` lays the files
// anew and the run is tried again. The stopped run, to be continued and finished; a pid of -1
// after a failure.
StartedProgram stop_in_its_pass(const std::vector<std::string>& argv, const ScratchDir& dir,
                                const std::string& bak, const std::string& temporary,
                                const std::function<void()>& prepare);


// What a run wrote to standard error, and to standard output, with its status.
struct Streams {
    int status = -1;
    std::string output;
    std::string errors;
};
Streams run_with_errors(const std::vector<std::string>& argv, const ScratchDir& dir);

// Runs `argv` in `dir` with a standard output whose reader has gone; returns the exit status,
// 128 + the signal for a run that a signal ended.
int run_with_closed_output(const std::vector<std::string>& argv, const std::string& dir);

// Whether some process holds a lock on the file, so that an exclusive one cannot be taken: a
// run at work on it.
bool locked(const std::string& path);

// Waits for a program that start_program started: its exit status, or 128 + the signal.
int wait_for(int pid);

// Whether the child `pid` has ended; it is looked at, not waited for, so that finish or
// wait_for still takes its status.
bool has_ended(int pid);

// Whether `name` ends in `tail`.
bool ends_with(const std::string& name, const std::string& tail);

// `argv` run by a shell after `prelude` (such as "ulimit -f 64"), with the prelude's settings.
std::vector<std::string> after_shell(const std::string& prelude, const std::vector<std::string>& argv);

// How a child that waitpid reported on ended: its exit status, or 128 + the signal.
int exit_status_of(int wait_status);

// Runs the program and checks the exit status, the exact standard output, and the exact
// bytes of every file left in the folder. `output` is written with line feeds; the Windows
// programs end their messages in carriage return and line feed.
void expect_run(const ScratchDir& dir, const std::vector<std::string>& argv, int status,
                const std::string& output, const Files& files);

// Whether the folder holds exactly `expected`, naming the files that differ where not, with
// their sizes only: large files are not printed whole.
::testing::AssertionResult holds_files(const ScratchDir& dir, const Files& expected);

// Expects the folder to hold exactly `expected`: the values printed where they differ, or, for
// large files, the names of the files that differ with their sizes.
void expect_files(const ScratchDir& dir, const Files& expected);

// The same for a run whose message another test asserts: the exit status and every file.
void expect_outcome(const ScratchDir& dir, const std::vector<std::string>& argv, int status,
                    const Files& files);

// Whether the programs were built with the sanitizers.
bool sanitized_build();

// The path of strace, or empty where it is not installed.
std::string strace_path();

// strace with `options`, set up for the programs of this build.
std::vector<std::string> traced_command(const std::vector<std::string>& options);

// `argv` run under strace, with each of `faults` injected (strace's inject= expressions).
std::vector<std::string> with_faults(const std::vector<std::string>& faults,
                                     const std::vector<std::string>& argv);
