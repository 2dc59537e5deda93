// End-to-end tests of a run among other programs that act on the same files: other runs, whose
// lock a run respects and whose files it never calls leftovers; links that another user made in
// a shared folder; devices, pipes and loops of links under the documentation name; a source
// that never comes; every signal that can be caught.
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <future>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "both_tools.h"
#include "crlf.h"
#include "program_run.h"
#include "sample_files.h"

namespace {

namespace fs = std::filesystem;

const std::string another_run = "Error:  another run is updating scene.doc.\n"
                                "  nothing was changed: wait for that run to end, then run again "
                                "if need be\n";

// An exclusive lock on a file, held by this process as another run would hold it.
class HeldLock {
public:
    explicit HeldLock(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        EXPECT_GE(fd_, 0) << path;
        EXPECT_EQ(flock(fd_, LOCK_EX | LOCK_NB), 0) << path;
    }
    ~HeldLock() { close(fd_); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

private:
    int fd_;
};

bool posix_programs() { return !testing_windows_build(); }

class AmongOthersTest : public ::testing::TestWithParam<Tool> {};

// A run that finds the documentation file, or the file under its backup name, locked by
// another run changes nothing and says so, and tells the user to rename or delete nothing.
TEST_P(AmongOthersTest, ARunThatFindsAnotherAtWorkChangesNothing)
{
    if (!posix_programs())
        GTEST_SKIP() << "the test holds the lock as a POSIX program";
    const Tool& tool = GetParam();
    struct Case {
        const char* name;
        Files given;
        std::string locked;
    };
    const std::string source = tool.source_text;
    const Case cases[] = {
        {"the documentation file", {{tool.source, source}, {"scene.doc", "min. X : 0\n"}},
         "scene.doc"},
        // Once told to rename the backup to the documentation name while that run went on.
        {"the backup, the documentation file missing mid-run",
         {{tool.source, source}, {"scene.bak", "min. X : 0\n"}}, "scene.bak"},
        {"the backup, the new documentation file named",
         {{tool.source, source}, {"scene.doc", "min. X      : 1\n"}, {"scene.bak", "min. X : 0\n"}},
         "scene.bak"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write(c.given);
        const HeldLock lock(dir.path() + "/" + c.locked);
        expect_run(dir, tool_command(tool.name, {"scene", "scene"}), 1, another_run, c.given);
    }
}

// Two runs on one base name where the documentation file's extension stands in both cases, or in
// upper case alone, on a disk that minds case: the second, started while the first is held in
// its pass, never takes the file of the other case, and says that a run is at work on the one
// it was given. Once it rewrote scene.DOC, whose bounds were another raster's, while a run was
// at work on scene.doc; and with a run at work on scene.DOC it said there was no documentation
// file scene.doc.
TEST_P(AmongOthersTest, ARunNeverTakesTheFileOfTheOtherCaseFromARunAtWork)
{
    if (!posix_programs())
        GTEST_SKIP() << "POSIX signals stop programs that run natively";
    const Tool& tool = GetParam();
    const std::string large = large_doc(20000);
    const std::string other = "min. X : another raster's\n";
    struct Case {
        const char* name;
        Files given;
        std::string worked_on;  // the name the first run takes, and its backup and new file
        std::string backup;
        std::string temporary;
    };
    const Case cases[] = {
        {"scene.doc beside scene.DOC",
         {{tool.source, tool.source_text}, {"scene.doc", large}, {"scene.DOC", other}},
         "scene.doc", "scene.bak", "scene.doc.zelmap-new"},
        {"scene.DOC alone",
         {{tool.source, tool.source_text}, {"scene.DOC", large}},
         "scene.DOC", "scene.BAK", "scene.DOC.ZELMAP-NEW"},
    };
    const std::vector<std::string> argv = tool_command(tool.name, {"scene", "scene"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Files done = c.given;
        done[c.worked_on] = clean_run(argv, {{tool.source, tool.source_text}, {"scene.doc", large}})
                                .files.at("scene.doc");
        ScratchDir dir;
        const StartedProgram first =
            stop_in_its_pass(argv, dir, c.backup, c.temporary, [&] { dir.lay(c.given); });
        ASSERT_GT(first.pid, 0);
        const RunResult second = run_program(argv, dir.path());
        EXPECT_EQ(second.status, 1);
        EXPECT_EQ(second.output, "Error:  another run is updating " + c.worked_on + ".\n"
                                 "  nothing was changed: wait for that run to end, then run "
                                 "again if need be\n");
        ASSERT_EQ(kill(first.pid, SIGCONT), 0);
        const RunResult first_ended = finish(first);
        EXPECT_EQ(first_ended.status, 0);
        EXPECT_TRUE(holds_files(dir, done));
    }
}

// What a run cut off on scene.DOC leaves, scene.BAK, is reported as such, with its advice, by
// the run and the dry run: once both said that there was no documentation file scene.doc.
TEST_P(AmongOthersTest, ALeftoverBackupInUpperCaseIsReportedWithItsAdvice)
{
    if (!posix_programs())
        GTEST_SKIP() << "the folders of Windows ignore case";
    const Tool& tool = GetParam();
    const Files given = {{tool.source, tool.source_text}, {"scene.BAK", "min. X : 0\n"}};
    for (const char* option : {"-n", ""}) {
        SCOPED_TRACE(option);
        ScratchDir dir;
        dir.write(given);
        std::vector<std::string> args = {"scene", "scene"};
        if (*option != '\0')
            args.insert(args.begin(), option);
        expect_run(dir, tool_command(tool.name, args), 1,
                   "Error:  could not rename scene.DOC to scene.BAK.\n"
                   "  scene.BAK is in the way, and no run is at work on it\n"
                   "  a run that was cut off leaves the old documentation file there, and "
                   "scene.DOC is then missing\n"
                   "  if scene.BAK is that, rename it to scene.DOC; if it is a file of your own, "
                   "move it away;\n"
                   "  then run again\n",
                   given);
    }
}

// `runs` runs at once on one file, round after round: each either updates it or says that
// another run is at work, never that none is, and the file ends as one run leaves it, with
// nothing else beside it. Returns how many runs found another at work.
int run_at_once(const Tool& tool, int runs, int rounds)
{
    const Files inputs = {{tool.source, tool.source_text}, {"scene.doc", large_doc(5000)}};
    const std::vector<std::string> argv = tool_command(tool.name, {"scene", "scene"});
    const Files done = clean_run(argv, inputs).files;
    int refused = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ScratchDir dir;
        dir.write(inputs);
        std::vector<std::future<RunResult>> started;
        for (int i = 0; i < runs; ++i)
            started.push_back(
                std::async(std::launch::async, [&] { return run_program(argv, dir.path()); }));
        int updated = 0;
        for (std::future<RunResult>& run : started) {
            const RunResult result = run.get();
            if (result.status == 0 && result.output.empty()) {
                ++updated;
                continue;
            }
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.output, testing_windows_build() ? crlf(another_run) : another_run);
            ++refused;
        }
        EXPECT_GE(updated, 1);
        EXPECT_TRUE(holds_files(dir, done));
        if (::testing::Test::HasFailure())
            break;  // one round shows the fault; the others would repeat it
    }
    return refused;
}

TEST_P(AmongOthersTest, RunsAtOnceOnOneFileTakeTurns)
{
    // Fewer rounds where each program starts in an emulator, which takes a large part of a second.
    const int rounds = testing_under_launcher() ? 8 : 60;
    const int refused = run_at_once(GetParam(), 3, rounds);
    std::cout << "[          ] " << refused << " of " << 3 * rounds
              << " runs found another at work" << std::endl;
}

// A stress test of the looks at the backup name: eight runs at once, 300 rounds. Once two of the
// 2,400 that lost were told that no run was at work on the backup, and to delete it.
TEST_P(AmongOthersTest, EightRunsAtOnceNeverCallABackupInUseALeftover)
{
    const int rounds = testing_under_launcher() ? 10 : 300;
    const int refused = run_at_once(GetParam(), 8, rounds);
    std::cout << "[          ] " << refused << " of " << 8 * rounds
              << " runs found another at work" << std::endl;
}

// A run that waits for its source, a named pipe, holds the documentation file from before it
// reads: a second real run on that file then changes nothing and says so, and the first,
// given its source, completes. Once the lock was taken shared, and both runs went ahead.
TEST_P(AmongOthersTest, ARunStartedWhileAnotherWaitsForItsSourceChangesNothing)
{
    if (!posix_programs())
        GTEST_SKIP() << "a named pipe holds a POSIX program";
    const Tool& tool = GetParam();
    const std::string ext = tool.source.substr(tool.source.find('.'));
    const Files inputs = {{tool.source, tool.source_text}, {"scene.doc", "min. X : 0\n"}};
    const Files done = clean_run(tool_command(tool.name, {"scene", "scene"}), inputs).files;
    ScratchDir dir;
    dir.write(inputs);
    // In a folder of its own, which the look at the files left passes by.
    dir.write({{"pipes/", ""}});
    const std::string pipe = dir.path() + "/pipes/waiting" + ext;
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const StartedProgram first =
        start_capturing(tool_command(tool.name, {"pipes/waiting", "scene"}), dir.path());
    ASSERT_GT(first.pid, 0);
    // Whatever fails below, the first run is given an end of its source, and waited for.
    struct Release {
        const std::string& pipe;
        const StartedProgram& run;
        ~Release()
        {
            const int fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                close(fd);
                (void)finish(run);
            }
        }
    } release{pipe, first};
    for (int wait = 0; wait < 5000 && !locked(dir.path() + "/scene.doc"); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(locked(dir.path() + "/scene.doc")) << "the first run never took the file";
    Files with_pipe = inputs;
    with_pipe["pipes/"] = "";
    expect_run(dir, tool_command(tool.name, {"scene", "scene"}), 1, another_run, with_pipe);
    std::ofstream(pipe, std::ios::binary) << tool.source_text;
    EXPECT_EQ(finish(first), (RunResult{0, ""}));
    Files updated = done;
    updated["pipes/"] = "";
    EXPECT_TRUE(holds_files(dir, updated));
}

// A run stopped in the middle of its pass holds the file: a run started then changes nothing,
// and the stopped one, continued, completes.
TEST_P(AmongOthersTest, ARunStartedBesideAStoppedOneChangesNothing)
{
    if (!posix_programs())
        GTEST_SKIP() << "POSIX signals stop programs that run natively";
    const Tool& tool = GetParam();
    const Files inputs = {{tool.source, tool.source_text}, {"scene.doc", large_doc(800000)}};
    const std::vector<std::string> argv = tool_command(tool.name, {"scene", "scene"});
    const Files done = clean_run(argv, inputs).files;
    ScratchDir dir;
    const StartedProgram first = stop_in_its_pass(argv, dir, "scene.bak", "scene.doc.zelmap-new",
                                                  [&] { dir.lay(inputs); });
    ASSERT_GT(first.pid, 0);
    const RunResult second = run_program(argv, dir.path());
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.output, another_run);
    EXPECT_TRUE(fs::exists(dir.path() + "/scene.bak"));
    ASSERT_EQ(kill(first.pid, SIGCONT), 0);
    EXPECT_EQ(finish(first).status, 0);
    EXPECT_TRUE(holds_files(dir, done));
}

// A run works in the folder it checked, wherever that folder moves: renamed while the run is
// stopped in its pass, as a user tidying up does, and with a new folder made under the old
// name, the run completes in the renamed folder and leaves the new one as it was. Once the
// renamed folder was left with the backup and the temporary file, and no documentation file.
TEST_P(AmongOthersTest, ARunWorksInItsFolderWhereverItMoves)
{
    if (!posix_programs())
        GTEST_SKIP() << "POSIX signals stop programs that run natively";
    const Tool& tool = GetParam();
    const Files inputs = {{tool.source, tool.source_text}, {"scene.doc", large_doc(800000)}};
    const Files done =
        clean_run(tool_command(tool.name, {"scene", "scene"}), inputs).files;
    const std::vector<std::string> argv = tool_command(tool.name, {"survey/scene", "survey/scene"});
    for (const bool new_folder : {false, true}) {
        SCOPED_TRACE(new_folder ? "a new folder under the old name" : "the folder renamed");
        ScratchDir dir;
        const StartedProgram run =
            stop_in_its_pass(argv, dir, "survey/scene.bak", "survey/scene.doc.zelmap-new", [&] {
                dir.clear();
                dir.write({{"survey/", ""}});
                for (const auto& [name, bytes] : inputs)
                    dir.write({{"survey/" + name, bytes}});
            });
        ASSERT_GT(run.pid, 0);
        std::filesystem::rename(dir.path() + "/survey", dir.path() + "/survey-1998");
        if (new_folder)
            dir.write({{"survey/", ""}});
        ASSERT_EQ(kill(run.pid, SIGCONT), 0);
        EXPECT_EQ(finish(run), (RunResult{0, ""}));
        EXPECT_EQ(dir.read("survey-1998"), done);
        if (new_folder)
            EXPECT_EQ(dir.read("survey"), Files{});
        else
            EXPECT_FALSE(fs::exists(dir.path() + "/survey"));
    }
}

// Every signal that would end a run and can be caught puts the file back, and the run then
// ends by that signal; a signal that the caller ignored stays ignored.
TEST_P(AmongOthersTest, EverySignalThatCanBeCaughtPutsTheFileBack)
{
    if (!posix_programs())
        GTEST_SKIP() << "POSIX signals reach programs that run natively";
    const Tool& tool = GetParam();
    const Files inputs = {{tool.source, tool.source_text}, {"scene.doc", large_doc(800000)}};
    const std::vector<std::string> argv = tool_command(tool.name, {"scene", "scene"});
    // No core file of the signals whose default action writes one.
    const rlimit no_core = {0, 0};
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0);
    // Once these left only the backup and a partial new file.
    for (int signal_number : {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU}) {
        SCOPED_TRACE(signal_number);
        ScratchDir dir;
        const StartedProgram run =
            stop_in_its_pass(argv, dir, "scene.bak", "scene.doc.zelmap-new",
                             [&] { dir.lay(inputs); });
        ASSERT_GT(run.pid, 0);
        kill(run.pid, signal_number);
        kill(run.pid, SIGCONT);
        EXPECT_EQ(finish(run).status, 128 + signal_number);
        EXPECT_TRUE(holds_files(dir, inputs));
    }
    // Started with SIGHUP ignored, as nohup starts it: the signal passes and the run completes.
    const Files done = clean_run(argv, inputs).files;
    ScratchDir dir;
    const StartedProgram run = stop_in_its_pass(after_shell("trap '' HUP", argv), dir,
                                                "scene.bak", "scene.doc.zelmap-new",
                                                [&] { dir.lay(inputs); });
    ASSERT_GT(run.pid, 0);
    kill(run.pid, SIGHUP);
    kill(run.pid, SIGCONT);
    EXPECT_EQ(finish(run).status, 0);
    EXPECT_TRUE(holds_files(dir, done));
}

// A file-size limit below the new file's size fails a write, which puts the file back, rather
// than ending the run by SIGXFSZ with the documentation name empty.
TEST_P(AmongOthersTest, AFileSizeLimitIsAWriteThatFails)
{
    if (!posix_programs())
        GTEST_SKIP() << "a file-size limit is set for programs that run natively";
    const Tool& tool = GetParam();
    const Files inputs = {{tool.source, tool.source_text}, {"scene.doc", large_doc(20000)}};
    const std::vector<std::string> limited =
        after_shell("ulimit -f 64", tool_command(tool.name, {"scene", "scene"}));
    ScratchDir dir;
    dir.write(inputs);
    expect_run(dir, limited, 1, "Error writing output file scene.doc.\n  File too large\n", inputs);
}

INSTANTIATE_TEST_SUITE_P(BothTools, AmongOthersTest, both_tools, tool_name);

const std::string world_file = example_world_file;

// Only a regular file is a documentation file: a pipe, a device behind a link and a loop of
// links are refused before anything changes, and stay as they were.
TEST(AmongOthers, ADocumentationFileIsARegularFile)
{
    if (!posix_programs())
        GTEST_SKIP() << "pipes, devices and links are made for the programs that run natively";
    {
        // Once the run waited for a writer with the documentation file renamed away.
        ScratchDir dir;
        dir.write({{"scene.tfw", world_file}});
        ASSERT_EQ(mkfifo((dir.path() + "/scene.doc").c_str(), 0644), 0);
        const RunResult run = run_program(tool_command("zelmapw", {"scene", "scene"}), dir.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, "Error:  scene.doc is not a regular file.\n");
        struct stat status;
        ASSERT_EQ(lstat((dir.path() + "/scene.doc").c_str(), &status), 0);
        EXPECT_TRUE(S_ISFIFO(status.st_mode));
        EXPECT_FALSE(fs::exists(dir.path() + "/scene.bak"));
    }
    {
        // Once replaced by an empty regular file, with exit 0. The device is a null device of
        // the test's own, so that a fault here cannot replace the system's.
        ScratchDir dir;
        dir.write({{"scene.tfw", world_file}});
        const std::string device = dir.path() + "/null";
        if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
            fs::create_symlink("null", dir.path() + "/scene.doc");
            const RunResult run =
                run_program(tool_command("zelmapw", {"scene", "scene"}), dir.path());
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.output, "Error:  null is not a regular file.\n");
            EXPECT_TRUE(fs::is_character_file(device));
            EXPECT_EQ(fs::read_symlink(dir.path() + "/scene.doc"), "null");
        } else {
            std::cout << "[          ] no device node made: only root may make one\n";
        }
    }
    {
        // Once reported as a missing file of the loop.
        ScratchDir dir;
        dir.write({{"scene.tfw", world_file}});
        fs::create_symlink("other.doc", dir.path() + "/scene.doc");
        fs::create_symlink("scene.doc", dir.path() + "/other.doc");
        const RunResult run = run_program(tool_command("zelmapw", {"scene", "scene"}), dir.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output,
                  "Error opening input file scene.doc.\n  Too many levels of symbolic links\n");
        EXPECT_EQ(fs::read_symlink(dir.path() + "/scene.doc"), "other.doc");
    }
}

// In a folder that anyone may write and whose sticky bit is set, a link is followed only if it
// belongs to the user who runs the tool or to the folder's owner, as the kernel's rule for
// protected links has it, a link to the file and a link to a folder on the way alike: root does
// not rewrite another user's target through a planted link.
TEST(AmongOthers, FollowsALinkInASharedFolderOnlyAsTheSystemWould)
{
    if (!posix_programs() || testing_under_launcher() || geteuid() != 0)
        GTEST_SKIP() << "links of another user are planted by root for native programs";
    const uid_t nobody = 65534;
    struct Case {
        const char* name;
        const char* link;    // in shared/
        const char* target;  // the link's text
        const char* base;    // the documentation file's base name
    };
    const Case cases[] = {
        {"a link to the file", "d.doc", "../victim/d.doc", "shared/d"},
        // Once followed: the rule was applied to the last link only.
        {"a link to a folder on the way", "proj", "../victim", "shared/proj/d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const fs::path top = dir.path();
        fs::create_directory(top / "shared");
        fs::create_directory(top / "victim");
        ASSERT_EQ(chmod((top / "shared").c_str(), 01777), 0);
        const std::string secret = "root:x:0:0:root:/root:/bin/sh\nresolution  : 1\n";
        std::ofstream(top / "victim" / "d.doc", std::ios::binary) << secret;
        std::ofstream(top / "shared" / "d.tfw", std::ios::binary) << world_file;
        fs::create_symlink(c.target, top / "shared" / c.link);
        ASSERT_EQ(lchown((top / "shared" / c.link).c_str(), nobody, nobody), 0);
        const std::vector<std::string> argv = tool_command("zelmapw", {"shared/d", c.base});
        const RunResult planted = run_program(argv, top);
        EXPECT_EQ(planted.status, 1);
        EXPECT_EQ(planted.output,
                  "Error:  " + std::string(c.base) +
                      ".doc leads through a link of another user in a shared folder.\n"
                      "  such a link is not followed, as the system's rule for protected links "
                      "has it\n");
        EXPECT_EQ(dir.read("victim"), (Files{{"d.doc", secret}}));

        // The same link of the folder's owner is followed.
        ASSERT_EQ(lchown((top / "shared" / c.link).c_str(), 0, 0), 0);
        EXPECT_EQ(run_program(argv, top).status, 0);
        const Files updated = dir.read("victim");
        EXPECT_EQ(updated.size(), 1u);
        EXPECT_NE(updated.at("d.doc"), secret);
    }
}

// A chain of links is followed link by link, as the system follows it, however long the path
// that their texts make together: once 25 links of 210 bytes each were refused with "File name
// too long", the longest path the system takes being 4096 bytes.
TEST(AmongOthers, FollowsALongChainOfLinks)
{
    if (!posix_programs())
        GTEST_SKIP() << "links are made for the programs that run natively";
    ScratchDir dir;
    const std::string folder(200, 'f');
    dir.write({{"scene.tfw", world_file}, {folder + "/", ""}, {"target.doc", "resolution  : 1\n"}});
    const int links = 25;
    for (int i = 0; i < links; ++i) {
        const std::string name = i == 0 ? "scene.doc" : "link" + std::to_string(i);
        const std::string next = i + 1 == links ? "target.doc" : "link" + std::to_string(i + 1);
        fs::create_symlink(folder + "/../" + next, dir.path() + "/" + name);
    }
    const RunResult run = run_program(tool_command("zelmapw", {"scene", "scene"}), dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(dir.read().at("target.doc"), crlf("resolution  : 2.000000\n"));
    EXPECT_EQ(fs::read_symlink(dir.path() + "/scene.doc"), folder + "/../link1");
    EXPECT_FALSE(fs::exists(dir.path() + "/target.bak"));
}

// The source is read and judged before anything changes: a source that never comes is waited
// for with the documentation file under its own name, and one that is missing changes nothing,
// not even the documentation file's change time.
TEST(AmongOthers, ReadsTheSourceBeforeAnythingChanges)
{
    if (!posix_programs())
        GTEST_SKIP() << "pipes and signals are for the programs that run natively";
    const Files given = {{"scene.doc", "columns : 1\n"}};
    {
        ScratchDir dir;
        dir.write(given);
        const std::string fifo = dir.path() + "/scene.tfw";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        const pid_t pid = start_program(tool_command("zelmapw", {"scene", "scene"}), dir.path());
        ASSERT_GT(pid, 0);
        // A writer can open the pipe without waiting once the run has it open to read: then the
        // run waits for the source's first bytes.
        int writer = -1;
        for (int wait = 0; wait < 3000000 && writer < 0; ++wait) {
            writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer < 0)
                usleep(20);
        }
        ASSERT_GE(writer, 0) << "the run never opened the source";
        EXPECT_TRUE(fs::exists(dir.path() + "/scene.doc"));
        EXPECT_FALSE(fs::exists(dir.path() + "/scene.bak"));
        kill(pid, SIGINT);
        EXPECT_EQ(wait_for(pid), 128 + SIGINT);
        close(writer);
        ASSERT_EQ(unlink(fifo.c_str()), 0);  // a pipe cannot be read as a file
        EXPECT_EQ(dir.read(), given);
    }
    {
        ScratchDir dir;
        dir.write(given);
        struct stat before;
        ASSERT_EQ(stat((dir.path() + "/scene.doc").c_str(), &before), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        expect_run(dir, tool_command("zelmapw", {"scene", "scene"}), 1,
                   "Error opening input file scene.tfw.\n  No such file or directory\n", given);
        struct stat after;
        ASSERT_EQ(stat((dir.path() + "/scene.doc").c_str(), &after), 0);
        EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
        EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    }
}

// A control character in a name or value that a message repeats is written as \xHH, so that no
// name can drive the terminal or forge a line of its own.
TEST(AmongOthers, WritesControlCharactersOfNamesAsCodes)
{
    ScratchDir dir;
    dir.write({{"scene.tfw", world_file}});
    if (!testing_windows_build())  // whose file names hold no control characters
        expect_run(dir, tool_command("zelmapw", {"scene", "a\x1b[31m\nb"}), 1,
                   "Error:  could not rename a\\x1B[31m\\x0Ab.doc to a\\x1B[31m\\x0Ab.bak.\n"
                   "  there is no documentation file a\\x1B[31m\\x0Ab.doc\n",
                   {{"scene.tfw", world_file}});
    expect_run(dir, tool_command("zelmapw", {"scene", "scene", "1\x07"}), 2,
               "Error:  y-shift \"1\\x07\" is not a number.\n"
               "Usage:  ZELMAPW [tfw_file] [doc_file] {y-shift}\n",
               {{"scene.tfw", world_file}});
}

}  // namespace
