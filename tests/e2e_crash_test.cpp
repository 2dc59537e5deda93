// Each tool killed with SIGKILL at a random instant, over and over, on a documentation file of
// several megabytes so that the kill lands inside the rewrite as often as outside it, and on
// one that is up to date, which a run leaves as it is. After
// every kill the old contents must be whole under the documentation name or the backup name, or
// the documentation file must hold the complete new contents; and the next run must either
// succeed or refuse for the leftover backup, and succeed once its advice is followed.
#include <chrono>
#include <cstdio>
#include <csignal>
#include <iostream>
#include <map>
#include <random>
#include <sys/wait.h>
#include <thread>

#include <gtest/gtest.h>

#include "both_tools.h"

namespace {

// What stood on disk after a kill.
enum class Left { Untouched, Backup, BesideBackup, Done, Broken };

const std::string temporary = "scene.doc.zelmap-new";

// Safe states only: the source as it was, the old bytes under the backup name if it stands,
// and under the documentation name the old bytes, nothing (the temporary file, of any length,
// beside the backup) or the complete new bytes. A rename made by a hard link and an unlink
// can stop between the two: the old bytes under both names, or the new bytes under the
// documentation and the temporary name.
Left judge(Files files, const Files& inputs, const Files& clean, const std::string& source)
{
    if (files == inputs)
        return Left::Untouched;
    const std::string& old_doc = inputs.at("scene.doc");
    const std::string& new_doc = clean.at("scene.doc");
    if (files[source] != inputs.at(source))
        return Left::Broken;
    const bool has_doc = files.count("scene.doc") != 0;
    const bool has_bak = files.count("scene.bak") != 0;
    if (has_bak && files["scene.bak"] != old_doc)
        return Left::Broken;
    if (!has_doc)
        return has_bak ? Left::Backup : Left::Broken;
    const std::string& doc = files["scene.doc"];
    const bool temporary_fits = files.count(temporary) == 0 || files[temporary] == new_doc;
    if ((doc != new_doc && doc != old_doc) || !temporary_fits)
        return Left::Broken;
    return has_bak ? Left::BesideBackup : Left::Done;
}

class CrashTest : public ::testing::TestWithParam<Tool> {};

TEST_P(CrashTest, AKillAtAnyInstantLosesNothing)
{
    if (testing_windows_build())
        GTEST_SKIP() << "the crash test kills programs that run natively";
    const Tool& tool = GetParam();
    const Files inputs = large_inputs(tool);
    const std::vector<std::string> argv = tool_command(tool.name, {"scene", "scene"});
    const CleanRun timed = clean_run(argv, inputs);
    const Files& clean = timed.files;

    RandomInstants instants(timed.duration, 1222);
    std::map<Left, int> outcomes;  // of the kills while the run went on
    int after_the_run = 0;
    constexpr int kills = 300;
    for (int run = 0; run < kills; ++run) {
        SCOPED_TRACE(run);
        ScratchDir dir;
        dir.write(inputs);
        const bool killed = instants.signalled_run(argv, dir, SIGKILL) == 128 + SIGKILL;
        const Left left = judge(dir.read(), inputs, clean, tool.source);
        if (killed)
            ++outcomes[left];
        else
            ++after_the_run;
        ASSERT_NE(left, Left::Broken);
        // A leftover backup stops the next run, whose message says what to do; done, the run
        // after it gives the new file, a leftover temporary file replaced.
        const RunResult next = run_program(argv, dir.path());
        if (left == Left::Backup || left == Left::BesideBackup) {
            EXPECT_EQ(next.status, 1);
            const std::string bak = dir.path() + "/scene.bak";
            if (left == Left::Backup)
                ASSERT_EQ(std::rename(bak.c_str(), (dir.path() + "/scene.doc").c_str()), 0);
            else
                ASSERT_EQ(std::remove(bak.c_str()), 0);
            EXPECT_EQ(run_program(argv, dir.path()).status, 0);
        } else {
            EXPECT_EQ(next.status, 0);
        }
        EXPECT_TRUE(holds_files(dir, clean))
            << "after a kill that left state " << static_cast<int>(left) << ", the next run gave "
            << next.status << ": " << next.output;
    }
    std::cout << "[ crash test ] " << tool.name << ": " << kills << " kills on a "
              << inputs.at("scene.doc").size() / 1000 << " KB file, " << after_the_run
              << " of them after the run had ended; of the " << kills - after_the_run
              << " while it ran, " << outcomes[Left::Untouched] << " left every file as it was, "
              << outcomes[Left::Backup] << " the old contents under the backup name, "
              << outcomes[Left::Done] << " the new file complete, "
              << outcomes[Left::BesideBackup] << " the new file beside the backup\n";
}

// A run on a file that is up to date changes nothing: killed at any instant, it has left every
// file as it was.
TEST_P(CrashTest, AKillOfARunOnAnUpToDateFileLeavesEveryFileAsItWas)
{
    if (testing_windows_build())
        GTEST_SKIP() << "the crash test kills programs that run natively";
    const Tool& tool = GetParam();
    const std::vector<std::string> argv = tool_command(tool.name, {"scene", "scene"});
    const Files up_to_date = clean_run(argv, large_inputs(tool)).files;
    const CleanRun timed = clean_run(argv, up_to_date);
    ASSERT_TRUE(timed.files == up_to_date) << "a run on an up-to-date file changed it";
    RandomInstants instants(timed.duration, 1225);
    int killed = 0;
    for (int run = 0; run < 100; ++run) {
        SCOPED_TRACE(run);
        ScratchDir dir;
        dir.write(up_to_date);
        killed += instants.signalled_run(argv, dir, SIGKILL) == 128 + SIGKILL ? 1 : 0;
        ASSERT_TRUE(holds_files(dir, up_to_date));
    }
    std::cout << "[ crash test ] " << tool.name << ", up to date: 100 kills, " << killed
              << " while the run went on, every file as it was after each\n";
}

INSTANTIATE_TEST_SUITE_P(BothTools, CrashTest, both_tools, tool_name);

}  // namespace
