// Interrupts: SIGINT, SIGTERM and SIGHUP at any instant of a run put the documentation file
// back, or let a run that has given the new file its name finish; either way the run ends with
// the signal's status, and no backup or temporary file is left. A closed standard output gives
// exit 1, not a death by SIGPIPE.
#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "both_tools.h"
#include "fault_injection.h"

namespace {

class InterruptTest : public ::testing::TestWithParam<Tool> {};

constexpr int signals[] = {SIGINT, SIGTERM, SIGHUP};

TEST_P(InterruptTest, AnInterruptAtAnyInstantLeavesTheOldOrTheNewFile)
{
    if (testing_windows_build())
        GTEST_SKIP() << "POSIX signals reach programs that run natively";
    const Tool& tool = GetParam();
    const Files inputs = large_inputs(tool);
    const std::vector<std::string> argv = tool_command(tool.name, {"scene", "scene"});
    const CleanRun timed = clean_run(argv, inputs);
    const Files& clean = timed.files;

    RandomInstants instants(timed.duration, 1223);
    enum Outcome { Finished, Old, New };
    std::map<Outcome, int> outcomes;
    constexpr int interrupts = 300;
    for (int run = 0; run < interrupts; ++run) {
        const int signal_number = signals[run % 3];
        SCOPED_TRACE("run " + std::to_string(run) + ", signal " + std::to_string(signal_number));
        ScratchDir dir;
        dir.write(inputs);
        const int status = instants.signalled_run(argv, dir, signal_number);
        const Files left = dir.read();
        if (status == 0) {
            ++outcomes[Finished];  // the signal came after the run
            EXPECT_EQ(left, clean);
            continue;
        }
        EXPECT_EQ(status, 128 + signal_number);
        const bool old_file = left == inputs;
        ASSERT_TRUE(old_file || left == clean) << "neither the old nor the new file, or leftovers";
        ++outcomes[old_file ? Old : New];
    }
    std::cout << "[ interrupt sweep ] " << tool.name << ": " << interrupts
              << " SIGINT, SIGTERM and SIGHUP on a " << inputs.at("scene.doc").size() / 1000 << " KB file: "
              << outcomes[Old] << " left the old file, " << outcomes[New]
              << " the new file complete, " << outcomes[Finished] << " came after the run\n";
}

// An interrupt that lands in the middle of the pass, on a file large enough that the pass
// takes a while: the documentation file is put back with its old bytes.
TEST_P(InterruptTest, AnInterruptDuringThePassPutsTheFileBack)
{
    if (testing_windows_build())
        GTEST_SKIP() << "POSIX signals reach programs that run natively";
    const Tool& tool = GetParam();
    const Files inputs = {{tool.source, tool.source_text}, {"scene.doc", large_doc(800000)}};
    for (int signal_number : signals) {
        SCOPED_TRACE(signal_number);
        ScratchDir dir;
        // Stopped in its pass, the run gets the signal when it goes on.
        const StartedProgram run = stop_in_its_pass(tool_command(tool.name, {"scene", "scene"}), dir,
                                           "scene.bak", "scene.doc.zelmap-new",
                                           [&] { dir.lay(inputs); });
        ASSERT_GT(run.pid, 0);
        kill(run.pid, signal_number);
        kill(run.pid, SIGCONT);
        EXPECT_EQ(finish(run), (RunResult{128 + signal_number, ""}));
        expect_files(dir, inputs);
    }
}

// An interrupt that comes while the new file is synced, the last call before it would get the
// documentation name, still puts the old file back: the run looks for an interrupt right before
// that rename. strace delivers the signal as the sync begins.
TEST_P(InterruptTest, AnInterruptDuringTheSyncOfTheNewFilePutsTheFileBack)
{
    if (strace_path().empty() || testing_other_build())
        GTEST_SKIP() << "the signal is delivered by strace to the native programs";
    const Tool& tool = GetParam();
    const Files inputs = {{tool.source, tool.source_text}, {"scene.doc", large_doc(100)}};
    ScratchDir dir;
    dir.write(inputs);
    const RunResult run = run_program(
        with_faults({"fsync:signal=SIGINT:when=1"}, tool_command(tool.name, {"scene", "scene"})),
        dir.path());
    EXPECT_EQ(run.status, 128 + SIGINT);
    EXPECT_EQ(run.output, "");
    expect_files(dir, inputs);
}

INSTANTIATE_TEST_SUITE_P(BothTools, InterruptTest, both_tools, tool_name);

// Once the new file has its name and the backup is gone, nothing is left to put back: the
// first signal ends a run that waits to write its diff into a pipe that nobody reads, as that
// signal would end it. Once the run wrote on after the signal, and only a second one ended it.
TEST(OutputNobodyReads, TheFirstSignalEndsTheRun)
{
    if (testing_windows_build())
        GTEST_SKIP() << "POSIX signals reach programs that run natively";
    // 4000 lines replaced: a diff of some 200 KB, more than a pipe holds.
    std::string doc;
    for (int i = 0; i < 4000; ++i)
        doc += "min. X : " + std::to_string(i) + "\n";
    for (const int signal_number : signals) {
        SCOPED_TRACE(signal_number);
        ScratchDir dir;
        dir.write({{"scene.tfw", example_world_file}, {"scene.doc", doc}});
        const StartedProgram run =
            start_capturing(tool_command("zelmapw", {"-v", "scene", "scene"}), dir.path());
        // Done with the files: the new file under the name, no backup.
        for (int wait = 0; wait < 500; ++wait) {
            const Files files = dir.read();
            if (files.count("scene.bak") == 0 && files.at("scene.doc") != doc)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kill(run.pid, signal_number);
        int status = 0;
        pid_t ended = 0;
        for (int wait = 0; wait < 300 && ended == 0; ++wait) {
            ended = waitpid(run.pid, &status, WNOHANG);
            if (ended == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (ended == 0) {
            ADD_FAILURE() << "the run was still there 3 s after the signal";
            (void)finish(run);  // reads what it writes, and so lets it end
            continue;
        }
        close(run.output);
        EXPECT_EQ(exit_status_of(status), 128 + signal_number);
        EXPECT_EQ(dir.read().count("scene.bak"), 0u);
        EXPECT_EQ(dir.read().at("scene.doc").substr(0, 26), "min. X      : 100.000000\r\n");
    }
}

// A reader that has gone, as `| head -1` or a `less` quit early leave, ends the run quietly once
// its steps are done, by SIGPIPE as a default one would (141 from a shell), with nothing on
// standard error: the documentation file is as the run promises, left by a dry run, updated by a
// verbose one, as it was after a refusal. Once each said "write error: Broken pipe" and exited 1.
TEST(ClosedOutput, AReaderThatLeftEndsTheRunQuietly)
{
    if (testing_windows_build())
        GTEST_SKIP() << "a closed pipe ends a POSIX program by SIGPIPE";
    const std::string old_doc = "columns : 1\nrows : 1\nmin. X : 0\n";
    // rez 2, x 101: min. X = 101 - 2/2 = 100.
    const std::string new_doc = "columns : 1\r\nrows : 1\r\nmin. X      : 100.000000\r\n";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Files given;
        Files left;
    };
    const Files inputs = {{"scene.tfw", example_world_file}, {"scene.doc", old_doc}};
    const Case cases[] = {
        {"a dry run's diff", {"-n", "scene", "scene"}, inputs, inputs},
        {"a verbose run's diff", {"-v", "scene", "scene"}, inputs,
         {{"scene.tfw", example_world_file}, {"scene.doc", new_doc}}},
        // No world file: the message has no reader.
        {"a refusal's message", {"scene", "scene"}, {{"scene.doc", old_doc}},
         {{"scene.doc", old_doc}}},
        {"the help", {"--help"}, inputs, inputs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write(c.given);
        const ScratchDir errors;
        const std::string error_file = errors.path() + "/errors";
        EXPECT_EQ(run_with_closed_output(after_shell("exec 2>'" + error_file + "'",
                                                     tool_command("zelmapw", c.args)),
                                         dir.path()),
                  128 + SIGPIPE);
        std::ifstream written(error_file, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "");
        expect_files(dir, c.left);
    }
}

}  // namespace
