// End-to-end tests of a run whose files another program changes while it works: an editor
// that saves in place, a logger that appends, a program that moves another file under the
// documentation name. The run notices, puts the file back as that program left it, and keeps
// what it wrote; only the source refused changes nothing at all.
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "both_tools.h"
#include "fault_injection.h"
#include "program_run.h"
#include "sample_files.h"

namespace {

namespace fs = std::filesystem;

const std::string changed_while_read =
    "Error:  another program changed scene.doc while it was read.\n"
    "  scene.doc holds what that program left: run again\n";

// Waits, five seconds at most, until `ready` holds.
template <class Condition>
void wait_until(Condition ready)
{
    for (int wait = 0; wait < 250000 && !ready(); ++wait)
        std::this_thread::sleep_for(std::chrono::microseconds(20));
}

bool exists(const ScratchDir& dir, const std::string& name)
{
    return access((dir.path() + "/" + name).c_str(), F_OK) == 0;
}

bool traced_natively() { return !strace_path().empty() && !testing_other_build(); }

class ChangedTest : public ::testing::TestWithParam<Tool> {};

// Overwrites bytes 100 to 103 of the file in place, as an editor that saves in place does; with
// `times_put_back`, its access and modification times are then set back to what they were, as
// a program that hides its change does. False where the file's status change time moved to
// another second than it had, so that more than its nanoseconds tell the change.
bool overwrite(const std::string& path, bool times_put_back)
{
    struct stat before;
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || fstat(fd, &before) != 0 || pwrite(fd, "XXXX", 4, 100) != 4) {
        ADD_FAILURE() << "could not overwrite " << path;
        return true;
    }
    const timespec times[] = {before.st_atim, before.st_mtim};
    const bool put_back = !times_put_back || futimens(fd, times) == 0;
    struct stat after;
    const bool looked = fstat(fd, &after) == 0;
    close(fd);
    EXPECT_TRUE(put_back && looked);
    return !times_put_back ||
           (after.st_mtim.tv_nsec == before.st_mtim.tv_nsec &&
            after.st_ctim.tv_sec == before.st_ctim.tv_sec);
}

// A run stopped in the middle of its pass while another program truncates the old file, appends
// to it or overwrites bytes in place: continued, it fails, and the documentation file holds
// exactly what that program left. Once the backup with those bytes was deleted, with exit 0,
// and the new file made of a mix of before and after.
TEST_P(ChangedTest, AChangeDuringThePassIsSeenAndKept)
{
    if (testing_windows_build())
        GTEST_SKIP() << "POSIX signals stop programs that run natively";
    const Tool& tool = GetParam();
    const std::string old_doc = large_doc(800000);
    struct Case {
        const char* name;
        // Makes the change; false where it is not the change meant, and is tried anew.
        bool (*change)(const std::string& path);
        std::string left;  // what the other program leaves
    };
    const Case cases[] = {
        {"truncated, as an in-place save begins",
         [](const std::string& path) { return truncate(path.c_str(), 1 << 20) == 0; },
         old_doc.substr(0, 1 << 20)},
        {"appended to",
         [](const std::string& path) {
             std::ofstream(path, std::ios::binary | std::ios::app) << "note : appended\n";
             return true;
         },
         old_doc + "note : appended\n"},
        {"overwritten in place",
         [](const std::string& path) { return overwrite(path, false); },
         old_doc.substr(0, 100) + "XXXX" + old_doc.substr(104)},
        // Only the status change time tells, and only by its nanoseconds: the change is made in
        // the second of the file's last one, and made anew where that second has passed.
        {"overwritten in place, its size and times put back, within the same second",
         [](const std::string& path) { return overwrite(path, true); },
         old_doc.substr(0, 100) + "XXXX" + old_doc.substr(104)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        StartedProgram run;
        for (int attempt = 0; attempt < 20; ++attempt) {
            run = stop_in_its_pass(tool_command(tool.name, {"scene", "scene"}), dir, "scene.bak",
                                   "scene.doc.zelmap-new", [&] {
                                       dir.lay({{tool.source, tool.source_text},
                                                {"scene.doc", old_doc}});
                                   });
            ASSERT_GT(run.pid, 0);
            if (c.change(dir.path() + "/scene.bak"))
                break;
            ASSERT_EQ(kill(run.pid, SIGKILL), 0);
            (void)finish(run);
            run = StartedProgram();
        }
        ASSERT_GT(run.pid, 0) << "the change could not be made as meant";
        ASSERT_EQ(kill(run.pid, SIGCONT), 0);
        const RunResult result = finish(run);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, changed_while_read);
        EXPECT_TRUE(holds_files(dir, {{tool.source, tool.source_text}, {"scene.doc", c.left}}));
    }
}

INSTANTIATE_TEST_SUITE_P(BothTools, ChangedTest, both_tools, tool_name);

const Files inputs = {{"scene.tfw", example_world_file}, {"scene.doc", "min. X : 0\n"}};

// The file calls of a clean run on the inputs, to aim a pause at one of them.
std::vector<TracedCall> clean_trace()
{
    ScratchDir dir;
    dir.write(inputs);
    return trace_file_calls(tool_command("zelmapw", {"scene", "scene"}), dir.path());
}

// Whether the program that the strace `tracer` runs is held by it at the entry of the system
// call `number` whose first argument is `first` (-1 for any): the state of a pause. A process
// that ends as its files are read is held nowhere: the C++ library reports that read as an
// exception.
bool paused_at_call(int tracer, long number, long first);

bool paused_at(int tracer, long number, long first)
{
    try {
        return paused_at_call(tracer, number, first);
    } catch (const std::exception&) {
        return false;
    }
}

bool paused_at_call(int tracer, long number, long first)
{
    const std::string task = "/proc/" + std::to_string(tracer) + "/task/" + std::to_string(tracer);
    std::ifstream children(task + "/children");
    int traced = 0;
    if (!(children >> traced))
        return false;
    const std::string process = "/proc/" + std::to_string(traced);
    std::ifstream stat_file(process + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(stat_file)), {});
    const std::size_t paren = stat.rfind(')');
    if (paren == std::string::npos || stat.size() < paren + 3 || stat[paren + 2] != 't')
        return false;
    std::ifstream call(process + "/syscall");
    long at = -1;
    std::string argument;
    if (!(call >> at >> argument) || at != number)
        return false;
    return first < 0 || std::stol(argument, nullptr, 16) == first;
}

// The run, started under strace with a pause of two seconds before `delayed` (an strace inject
// expression, such as "renameat2:when=1", with the call's number and first argument) and the
// faults `more_faults` besides, while
// `meanwhile` acts once `ready` holds and the run is held in that pause. Where the run was held
// at another such call for a moment, it is no longer held once `meanwhile` has acted: then the
// files are laid anew by `prepare` and the run is tried again.
template <class Prepare, class Ready, class Meanwhile>
RunResult run_with_pause(const ScratchDir& dir, const std::string& delayed, long number,
                         long first, Prepare prepare, Ready ready, Meanwhile meanwhile,
                         const std::vector<std::string>& more_faults = {})
{
    const std::string pause = delayed.substr(0, delayed.find(':')) + ":delay_enter=2000000" +
                              delayed.substr(delayed.find(':'));
    std::vector<std::string> faults = {pause};
    faults.insert(faults.end(), more_faults.begin(), more_faults.end());
    for (int attempt = 0; attempt < 10; ++attempt) {
        prepare();
        const StartedProgram run = start_capturing(
            with_faults(faults, tool_command("zelmapw", {"scene", "scene"})), dir.path());
        // Held there for a while, not only stopped for a moment as strace stops every call: under
        // load a call with the same number and descriptor right before it (a look at the source
        // before its reading, say) can be seen stopped so, and the change would come too early.
        const auto held = [&] {
            if (!paused_at(run.pid, number, first))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return paused_at(run.pid, number, first);
        };
        wait_until([&] { return ready() && held(); });
        meanwhile();
        const bool in_the_pause = paused_at(run.pid, number, first);
        const RunResult result = finish(run);
        if (in_the_pause)
            return result;
    }
    ADD_FAILURE() << "the run was never held in its pause";
    return {};
}

// Another file moved under the documentation name between the checks and the rename: the run
// puts it back untouched and fails. Once that file, never checked nor locked, was updated.
TEST(Changed, AFileMovedUnderTheNameBeforeTheRenameIsPutBack)
{
    if (!traced_natively())
        GTEST_SKIP() << "the pause is injected with strace into the native programs";
    ScratchDir dir;
    const std::string other = "min. X : the other file\n";
    const RunResult result = run_with_pause(
        dir, "renameat2:when=1", SYS_renameat2, -1, [&] { dir.lay(inputs); },
        [&] { return locked(dir.path() + "/scene.doc"); },
        [&] {
            std::ofstream(dir.path() + "/other.doc", std::ios::binary) << other;
            fs::rename(dir.path() + "/other.doc", dir.path() + "/scene.doc");
        });
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output,
              "Error:  another program put another file under scene.doc while it was checked.\n"
              "  scene.doc holds that file, unchanged: run again\n");
    EXPECT_TRUE(holds_files(dir, {{"scene.tfw", example_world_file}, {"scene.doc", other}}));
}

// Where the look at the old file right after its rename to the backup name fails, its size and
// modification time tell a change made before the rename: here a write of as many bytes within
// the second of the file's time, which the nanoseconds of that time alone tell. Once they could be
// left out of the comparison and every test passed.
TEST(Changed, AWriteBeforeTheRenameIsSeenWhereTheLookAfterItFails)
{
    if (!traced_natively())
        GTEST_SKIP() << "the pause is injected with strace into the native programs";
    // The look at the open file right after the first rename.
    int look_after = 0;
    bool renamed = false;
    for (const TracedCall& call : clean_trace()) {
        renamed = renamed || call.name == "renameat2";
        if (renamed && call.name == "newfstatat" && call.file == "scene.doc") {
            look_after = call.occurrence;
            break;
        }
    }
    ASSERT_GT(look_after, 0);
    ScratchDir dir;
    const std::string doc = dir.path() + "/scene.doc";
    const RunResult result = run_with_pause(
        dir, "renameat2:when=1", SYS_renameat2, -1, [&] { dir.lay(inputs); },
        [&] { return locked(doc); },
        [&] {
            struct stat before;
            const int fd = open(doc.c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(fstat(fd, &before), 0);
            ASSERT_EQ(pwrite(fd, "9", 1, 9), 1);  // "min. X : 0" becomes "min. X : 9"
            // The same second, another nanosecond.
            const timespec modified = {before.st_mtim.tv_sec,
                                       (before.st_mtim.tv_nsec + 1) % 1000000000};
            const timespec times[] = {before.st_atim, modified};
            EXPECT_EQ(futimens(fd, times), 0);
            close(fd);
        },
        {"newfstatat:error=EIO:when=" + std::to_string(look_after)});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, changed_while_read);
    EXPECT_TRUE(holds_files(dir, {{"scene.tfw", example_world_file}, {"scene.doc", "min. X : 9\n"}}));
}

// Where scene.doc stands beside SCENE.DOC on a disk that minds case and is moved away while the
// run lists its folder for the name the folder holds it under, the run never takes SCENE.DOC for
// it: it finds no scene.doc, and names SCENE.DOC in its advice. Once it took the one name
// listed, SCENE.DOC, and rewrote that file.
TEST(Changed, ANameMovedAwayWhileTheFolderIsListedIsNotTakenForAnother)
{
    if (!traced_natively())
        GTEST_SKIP() << "the pause is injected with strace into the native programs";
    const Files given = {{"scene.tfw", example_world_file},
                         {"scene.doc", "min. X : 0\n"},
                         {"SCENE.DOC", "min. X : another raster's\n"},
                         {"away/", ""}};
    ScratchDir dir;
    const RunResult result = run_with_pause(
        dir, "getdents64:when=1", SYS_getdents64, -1, [&] { dir.lay(given); }, [] { return true; },
        [&] { fs::rename(dir.path() + "/scene.doc", dir.path() + "/away/scene.doc"); });
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "Error:  could not rename scene.doc to scene.bak.\n"
                             "  there is no documentation file scene.doc\n"
                             "  SCENE.DOC is there: give its base name as it stands, SCENE\n");
    EXPECT_TRUE(holds_files(dir, {{"scene.tfw", example_world_file},
                                  {"SCENE.DOC", "min. X : another raster's\n"},
                                  {"away/", ""}}));
    EXPECT_EQ(dir.read("away"), (Files{{"scene.doc", "min. X : 0\n"}}));
}

// A change in the last instant before the backup is deleted: the backup stays with what the
// other program wrote, the documentation file holds the new file, and the message says which
// is which.
TEST(Changed, AChangeBeforeTheDeleteKeepsTheBackup)
{
    if (!traced_natively())
        GTEST_SKIP() << "the pause is injected with strace into the native programs";
    // The last look at the old file, right before the backup is deleted.
    int last_look = 0;
    for (const TracedCall& call : clean_trace()) {
        if (call.name == "newfstatat" && call.file == "scene.doc")
            last_look = call.occurrence;
    }
    ASSERT_GT(last_look, 0);
    const Files done = clean_run(tool_command("zelmapw", {"scene", "scene"}), inputs).files;
    // Appended to; or overwritten with as many bytes and its times put back, so that only the
    // status change time tells.
    const std::string late = "min. X : 0\nnote : late\n";
    const std::string hidden = "min. X : 9\n";
    for (const bool times_put_back : {false, true}) {
        SCOPED_TRACE(times_put_back ? "overwritten, its size and times kept" : "appended to");
        ScratchDir dir;
        const std::string bak = dir.path() + "/scene.bak";
        const RunResult result = run_with_pause(
            dir, "newfstatat:when=" + std::to_string(last_look), SYS_newfstatat, -1,
            [&] { dir.lay(inputs); },
            [&] { return exists(dir, "scene.bak") && exists(dir, "scene.doc") &&
                         !exists(dir, "scene.doc.zelmap-new"); },
            [&] {
                struct stat before;
                ASSERT_EQ(stat(bak.c_str(), &before), 0);
                std::ofstream(bak, std::ios::binary | (times_put_back ? std::ios::in : std::ios::app))
                    << (times_put_back ? hidden : "note : late\n");
                if (times_put_back) {
                    const timespec times[] = {before.st_atim, before.st_mtim};
                    ASSERT_EQ(utimensat(AT_FDCWD, bak.c_str(), times, 0), 0);
                }
            });
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, changed_after_read);
        EXPECT_TRUE(holds_files(dir, {{"scene.tfw", example_world_file},
                                {"scene.doc", done.at("scene.doc")},
                                {"scene.bak", times_put_back ? hidden : late}}));
    }
}

// A file that an editor saves by rename, shorter or longer, while a run waits for its source
// is a change of the file: the dry run, the verbose run and the run all say so, and the
// editor's file stays. Once a dry run called the shorter save a failure to write the output
// file, with no reason.
TEST(Changed, AFileSavedByRenameWhileTheSourceIsAwaitedIsSeen)
{
    if (testing_windows_build())
        GTEST_SKIP() << "pipes are made for the programs that run natively";
    for (const std::string& saved : {std::string("min. X : 1\n"), large_doc(10)}) {
        for (const char* option : {"-n", "-v", "-q"}) {
            SCOPED_TRACE(std::string(option) + (saved.size() < 20 ? ", shorter" : ", longer"));
            ScratchDir dir;
            dir.write({{"scene.doc", "min. X : 0\nnote\n"}, {"edited", saved}});
            const std::string fifo = dir.path() + "/scene.tfw";
            ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
            const StartedProgram run =
                start_capturing(tool_command("zelmapw", {option, "scene", "scene"}), dir.path());
            int writer = -1;
            wait_until([&] {
                writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                return writer >= 0;
            });
            ASSERT_GE(writer, 0) << "the run never opened the source";
            ASSERT_EQ(std::rename((dir.path() + "/edited").c_str(),
                                  (dir.path() + "/scene.doc").c_str()),
                      0);
            ASSERT_EQ(write(writer, example_world_file.data(), example_world_file.size()),
                      static_cast<ssize_t>(example_world_file.size()));
            close(writer);
            EXPECT_EQ(finish(run), (RunResult{1, changed_while_read}));
            ASSERT_EQ(unlink(fifo.c_str()), 0);  // a pipe cannot be read as a file
            EXPECT_EQ(dir.read(), (Files{{"scene.doc", saved}}));
        }
    }
}

// A source that another program changes while it is read is refused, and nothing changes.
TEST(Changed, ASourceChangedWhileItIsReadChangesNothing)
{
    if (!traced_natively())
        GTEST_SKIP() << "the pause is injected with strace into the native programs";
    // The look at the open world file after it is read: the second on its descriptor, after one
    // at its name.
    TracedCall look;
    int looks_at_file = 0;
    for (const TracedCall& call : clean_trace()) {
        if (call.name == "newfstatat" && call.file == "scene.tfw" &&
            call.args.find("AT_EMPTY_PATH") != std::string::npos && ++looks_at_file == 2)
            look = call;
    }
    const int after_reading = look.occurrence;
    ASSERT_GT(after_reading, 0);
    ScratchDir dir;
    const RunResult result = run_with_pause(
        dir, "newfstatat:when=" + std::to_string(after_reading), SYS_newfstatat,
        std::atol(look.args.c_str()), [&] { dir.lay(inputs); },
        [&] { return locked(dir.path() + "/scene.doc"); },
        [&] { std::ofstream(dir.path() + "/scene.tfw", std::ios::app) << "7\n"; });
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "Error:  another program changed scene.tfw while it was read.\n"
                             "  nothing was changed: run again\n");
    EXPECT_TRUE(holds_files(dir, {{"scene.tfw", example_world_file + "7\n"}, {"scene.doc", "min. X : 0\n"}}));
}

}  // namespace
