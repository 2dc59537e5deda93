// End-to-end tests of the folder form, `--all`: every raster of a folder or a tree taken as a
// single call with its base name takes it, with each failure's message, a summary line on
// standard error, --check's names and statuses, and the options that do not go together.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "crlf.h"
#include "folder_agreement.h"
#include "json_reader.h"
#include "program_run.h"
#include "sample_files.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> zelmapw(const std::vector<std::string>& args)
{
    return tool_command("zelmapw", args);
}

// Standard output and standard error as the platform ends their lines.
std::string printed(const std::string& text) { return testing_windows_build() ? crlf(text) : text; }

const std::string usage = "Usage:  ZELMAPW [tfw_file] [doc_file] {y-shift}\n";

const std::string world_file = valley_world_file;
const std::string old_doc = valley_doc;

// The documentation file as zelmapw writes it, with no Y shift or with the bounds given.
std::string new_doc(const std::string& min_y = "160.000000", const std::string& max_y = "200.000000")
{
    return valley_new_doc(min_y, max_y);
}

// A folder of rasters of every kind that the folder form tells apart. Windows cannot hold two
// names that differ in case only, and takes Mixed.Tfw for Mixed.tfw: there d.DOC and Mixed are
// left out.
Files mixed_folder()
{
    Files files = {
        {"a.tfw", world_file},       {"a.doc", old_doc},         // updated
        {"b.tfw", world_file},       {"b.doc", new_doc()},       // up to date
        {"C.TFW", world_file},       {"C.DOC", old_doc},         // updated, in upper case
        {"d.tfw", world_file},       {"d.doc", old_doc},         // updated, d.DOC left alone:
        {"d.DOC", old_doc},                                      //   a second documentation file
        {"Mixed.Tfw", world_file},   {"Mixed.doc", old_doc},     // no source: the tool refuses
        {"lone.tfw", world_file},                                //   .Tfw; a source alone
        {"bad.tfw", "0\n0\n0\n0\n0\n0\n"}, {"bad.doc", old_doc}, // failed
        {"sub/", ""},                                            // a sub-folder, whose
        {"sub/e.tfw", world_file},   {"sub/e.doc", old_doc},     //   raster -r updates
    };
    if (testing_windows_build()) {
        files.erase("d.DOC");
        files.erase("Mixed.Tfw");
        files.erase("Mixed.doc");
    }
    return files;
}

// Mixed.doc and d.DOC, where they are there: counted, and named in warnings, as lone.tfw is.
std::string docs_alone()
{
    return testing_windows_build() ? "" : ", 2 documentation files without a source";
}
std::string alone_warnings(const std::string& shown = "")
{
    const std::string docs = testing_windows_build()
                                 ? ""
                                 : "zelmapw: warning: " + shown + "Mixed.doc has no world file\n"
                                   "zelmapw: warning: " + shown + "d.DOC has no world file\n";
    return docs + "zelmapw: warning: " + shown + "lone.tfw has no documentation file\n";
}

// Standard error with every line but the last, the summary, in byte order: the warnings come
// in the order the folder lists its files, which the file system decides.
std::string warnings_sorted(const std::string& errors)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < errors.size()) {
        const std::size_t end = errors.find('\n', at);
        const std::size_t next = end == std::string::npos ? errors.size() : end + 1;
        lines.push_back(errors.substr(at, next - at));
        at = next;
    }
    if (lines.empty())
        return errors;
    std::sort(lines.begin(), lines.end() - 1);
    std::string sorted;
    for (const std::string& line : lines)
        sorted += line;
    return sorted;
}

Files after(Files files, const std::vector<std::string>& updated)
{
    for (const std::string& name : updated)
        files[name] = new_doc();
    return files;
}

const std::string bad_message =
    "Error:  line 1 of bad.tfw is not a positive number.\n  it holds: \"0\"\n";

TEST(Folder, TakesEveryRasterThatASingleCallWouldTake)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string output;
        std::string errors;
        std::vector<std::string> updated;
    };
    // a, C and d are updated and b is up to date: 4 rasters and bad, which fails. Mixed.doc and
    // d.DOC have no source of their own; lone.tfw has no documentation file. Each is named in a
    // warning, which -q silences, and counted whatever it says.
    const Case cases[] = {
        {"the current folder", {"--all"}, 1, bad_message,
         alone_warnings() + "5 rasters: 3 updated, 1 up to date, 1 failed, 1 source without a "
                            "documentation file" + docs_alone() + "\n",
         {"a.doc", "C.DOC", "d.doc"}},
        {"and its sub-folders, one at a time", {"--all", "-r", "-j", "1"}, 1, bad_message,
         alone_warnings() + "6 rasters: 4 updated, 1 up to date, 1 failed, 1 source without a "
                            "documentation file" + docs_alone() + "\n",
         {"a.doc", "C.DOC", "d.doc", "sub/e.doc"}},
        {"a dry run changes nothing", {"-n", "--all", "-r", "-j3"}, 1, "",
         alone_warnings() + "6 rasters: 4 would be updated, 1 up to date, 1 failed, 1 source "
                            "without a documentation file" + docs_alone() + "\n",
         {}},
        {"warnings silenced", {"-q", "--all"}, 1, bad_message,
         "5 rasters: 3 updated, 1 up to date, 1 failed, 1 source without a documentation file" +
             docs_alone() + "\n",
         {"a.doc", "C.DOC", "d.doc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write(mixed_folder());
        const Streams run = run_with_errors(zelmapw(c.args), dir);
        EXPECT_EQ(run.status, c.status);
        // The dry run's diffs come in the order the files finish; the rest is one message.
        if (std::string(c.name) != "a dry run changes nothing")
            EXPECT_EQ(run.output, printed(c.output));
        else
            EXPECT_NE(run.output.find(printed(bad_message)), std::string::npos);
        EXPECT_EQ(warnings_sorted(run.errors), printed(c.errors));
        Files expected = after(mixed_folder(), c.updated);
        expected.erase("sub/e.tfw");
        expected.erase("sub/e.doc");
        EXPECT_EQ(dir.read(), expected);
        EXPECT_EQ(dir.read("sub"), (Files{{"e.tfw", world_file},
                                          {"e.doc", c.updated.size() == 4 ? new_doc() : old_doc}}));
    }
}

// zelmap's warnings name its own source, a metadata file.
TEST(Folder, ZelmapNamesTheMetadataFileThatADocumentationFileLacks)
{
    ScratchDir dir;
    const Files files = {{"lone.fgd", small_metadata}, {"orphan.doc", old_doc}};
    dir.write(files);
    const Streams run = run_with_errors(tool_command("zelmap", {"--all"}), dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(warnings_sorted(run.errors),
              printed("zelmap: warning: lone.fgd has no documentation file\n"
                      "zelmap: warning: orphan.doc has no metadata file\n"
                      "0 rasters: 0 updated, 0 up to date, 0 failed, 1 source without a "
                      "documentation file, 1 documentation file without a source\n"));
    EXPECT_EQ(dir.read(), files);
}

// Folders given are named in every message (on Windows joined to the name with a backslash);
// a second pass over files that are up to date changes nothing and prints nothing but the
// summary.
TEST(Folder, NamesFilesByTheFolderGivenAndChangesNothingOnceUpToDate)
{
    ScratchDir dir;
    dir.write({{"maps/", ""}, {"maps/bad.tfw", "0\n0\n0\n0\n0\n0\n"}, {"maps/bad.doc", old_doc},
               {"maps/s.tfw", world_file}, {"maps/s.doc", old_doc}});
    const std::string message = "Error:  line 1 of maps" +
                                std::string(testing_windows_build() ? "\\" : "/") +
                                "bad.tfw is not a positive number.\n  it holds: \"0\"\n";
    Streams first = run_with_errors(zelmapw({"--all", "maps"}), dir);
    EXPECT_EQ(first.status, 1);
    EXPECT_EQ(first.output, printed(message));
    EXPECT_EQ(first.errors, printed("2 rasters: 1 updated, 0 up to date, 1 failed\n"));
    Streams second = run_with_errors(zelmapw({"--all", "-v", "maps"}), dir);
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.output, printed(message));
    EXPECT_EQ(second.errors, printed("2 rasters: 0 updated, 1 up to date, 1 failed\n"));
    EXPECT_EQ(dir.read("maps"), (Files{{"bad.tfw", "0\n0\n0\n0\n0\n0\n"}, {"bad.doc", old_doc},
                                       {"s.tfw", world_file}, {"s.doc", new_doc()}}));
}

// -y gives the Y shift, even one that begins with a dash: 160 - 60.5 = 99.5, 200 - 60.5 = 139.5.
TEST(Folder, TakesTheYShiftFromY)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--all", "-y", "-60.5"}, {"--all", "--y-shift=-60.5"}}) {
        ScratchDir dir;
        dir.write({{"s.tfw", world_file}, {"s.doc", old_doc}});
        const Streams run = run_with_errors(zelmapw(args), dir);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, printed("1 raster: 1 updated, 0 up to date, 0 failed\n"));
        EXPECT_EQ(dir.read(), (Files{{"s.tfw", world_file},
                                     {"s.doc", new_doc("99.500000", "139.500000")}}));
    }
}

// --check changes nothing, names each file that a run would change and prints each refusal:
// 0 where all are up to date, 3 where some would change and none would fail, 1 where one would.
TEST(Folder, ChecksWithoutChangingAnything)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Files files;
        int status;
        std::string output;
    };
    const Files up_to_date = {{"s.tfw", world_file}, {"s.doc", new_doc()}};
    const Files stale = {{"s.tfw", world_file}, {"s.doc", old_doc}};
    Files failing = stale;
    failing["bad.tfw"] = "0\n0\n0\n0\n0\n0\n";
    failing["bad.doc"] = old_doc;
    const Case cases[] = {
        {"a single call, up to date", {"--check", "s", "s"}, up_to_date, 0, ""},
        {"a single call that would change", {"--check", "s", "s"}, stale, 3, "s.doc\n"},
        {"a single call that would fail", {"--check", "bad", "bad"}, failing, 1, bad_message},
        {"a folder, up to date", {"--check", "--all"}, up_to_date, 0, ""},
        {"a folder that would change", {"--check", "--all"}, stale, 3, "s.doc\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write(c.files);
        const RunResult run = run_program(zelmapw(c.args), dir.path());
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.output, printed(c.output));
        EXPECT_EQ(dir.read(), c.files);
    }
    // A folder where one would change and one would fail: both told, in either order.
    ScratchDir dir;
    dir.write(failing);
    const RunResult run = run_program(zelmapw({"--check", "--all"}), dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.output == printed("s.doc\n" + bad_message) ||
                run.output == printed(bad_message + "s.doc\n"))
        << run.output;
    EXPECT_EQ(dir.read(), failing);
}

TEST(Folder, RefusesOptionsThatDoNotGoTogether)
{
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"-r", "s", "s"}, "zelmapw: -r goes with --all, which takes every raster of a folder\n"},
        {{"-x", "s", "s"}, "zelmapw: -x goes with --all, which takes every raster of a folder\n"},
        {{"-j", "4", "s", "s"}, "zelmapw: -j goes with --all, which takes every raster of a folder\n"},
        {{"--check", "-n", "s", "s"},
         "zelmapw: --check changes nothing and shows no diff: it goes without -n\n"},
        {{"--all", "--check", "-v"},
         "zelmapw: --check changes nothing and shows no diff: it goes without -v\n"},
        {{"--all", "-j", "0"},
         "zelmapw: -j takes a number of rasters at once, from 1 to 4096, not 0\n"},
        // One past the most, which 4096 is (the last that a test below starts), and far past.
        {{"--all", "-j", "4097"},
         "zelmapw: -j takes a number of rasters at once, from 1 to 4096, not 4097\n"},
        {{"--all", "-j", "99999999999"},
         "zelmapw: -j takes a number of rasters at once, from 1 to 4096, not 99999999999\n"},
        {{"--all", "--jobs=many"},
         "zelmapw: -j takes a number of rasters at once, from 1 to 4096, not many\n"},
        {{"-y", "5", "s", "s", "5"}, "zelmapw: the Y shift is given twice, with -y and as an argument\n"},
        {{"--all", "-5"}, "zelmapw: unknown option -5\n"},
        {{"--all", "5"}, "zelmapw: 5 is no folder; with --all a Y shift is given with -y, as in -y 5\n"},
        {{"--all", "--", "-5"},
         "zelmapw: -5 is no folder; with --all a Y shift is given with -y, as in -y -5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        ScratchDir dir;
        const Files files = {{"s.tfw", world_file}, {"s.doc", old_doc}};
        dir.write(files);
        const Streams run = run_with_errors(zelmapw(c.args), dir);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.output, printed(usage));
        EXPECT_EQ(run.errors, printed(c.error));
        EXPECT_EQ(dir.read(), files);
    }
}

// A file system mounted by the kernel on the folder `at` for the life of the object: a tmpfs,
// or with `bind` the folder `bind` again; `made` is false where this machine may not mount.
class KernelMount {
public:
    explicit KernelMount(const std::string& at, const std::string& bind = {}) : at_(at)
    {
        const std::vector<std::string> command =
            bind.empty() ? std::vector<std::string>{"mount", "-t", "tmpfs", "zelmap-test", at}
                         : std::vector<std::string>{"mount", "--bind", bind, at};
        made_ = run_program(command, ".").status == 0;
    }
    ~KernelMount()
    {
        if (made_ && run_program({"umount", at_}, ".").status != 0)
            ADD_FAILURE() << "could not unmount " << at_;
    }
    KernelMount(const KernelMount&) = delete;
    KernelMount& operator=(const KernelMount&) = delete;
    bool made() const { return made_; }

private:
    std::string at_;
    bool made_ = false;
};

// -r walks a tree as find does: into a file system mounted in it (once it entered none, and
// said nothing), unless -x keeps it on the folder's own; never into a folder above it again.
TEST(Folder, WalksATreeAsFindDoes)
{
    if (testing_windows_build())
        GTEST_SKIP() << "the file systems are mounted for the programs that run natively";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool bind;  // sub/loop is the scratch folder again; else usb/ is a file system of its own
        std::string errors;
        Files usb_after;
    };
    const Files usb = {{"u.tfw", world_file}, {"u.doc", old_doc}};
    const Case cases[] = {
        {"into a mounted file system", {"--all", "-r"}, false,
         "2 rasters: 2 updated, 0 up to date, 0 failed\n",
         {{"u.tfw", world_file}, {"u.doc", new_doc()}}},
        {"kept on one file system", {"--all", "-r", "-x"}, false,
         "1 raster: 1 updated, 0 up to date, 0 failed\n", usb},
        {"the same, by its word", {"--all", "--recursive", "--one-file-system"}, false,
         "1 raster: 1 updated, 0 up to date, 0 failed\n", usb},
        {"a folder above met again", {"--all", "-r"}, true,
         "zelmapw: warning: sub/loop is . again, a folder that holds it; it is not walked twice\n"
         "1 raster: 1 updated, 0 up to date, 0 failed\n",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write({{"a.tfw", world_file}, {"a.doc", old_doc}, {"usb/", ""}, {"sub/", ""},
                   {"sub/loop/", ""}});
        const KernelMount mounted(dir.path() + (c.bind ? "/sub/loop" : "/usb"),
                                  c.bind ? dir.path() : std::string());
        if (!mounted.made())
            GTEST_SKIP() << "this machine may not mount a file system (root, and the right to)";
        if (!c.bind)
            dir.write({{"usb/u.tfw", world_file}, {"usb/u.doc", old_doc}});
        const Streams run = run_with_errors(zelmapw(c.args), dir);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, c.errors);
        EXPECT_EQ(dir.read().at("a.doc"), new_doc());
        if (!c.bind) {
            EXPECT_EQ(dir.read("usb"), c.usb_after);
        }
    }
}

// On Windows the walk joins a folder and a name with a backslash, as Windows writes paths:
// once it named files maps\sub/bad.tfw.
TEST(Folder, JoinsNamesAsThePlatformWritesPaths)
{
    ScratchDir dir;
    dir.write({{"maps/", ""}, {"maps/sub/", ""}, {"maps/sub/bad.tfw", "0\n0\n0\n0\n0\n0\n"},
               {"maps/sub/bad.doc", old_doc}});
    const std::string separator = testing_windows_build() ? "\\" : "/";
    const Streams run = run_with_errors(zelmapw({"--all", "-r", "maps"}), dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, printed("Error:  line 1 of maps" + separator + "sub" + separator +
                                  "bad.tfw is not a positive number.\n  it holds: \"0\"\n"));
}

// A folder that cannot be listed is named as given, with the system's reason (an empty
// argument too, which once named a folder "/" it never opened), and counted in the summary,
// which once said that nothing failed.
TEST(Folder, NamesAndCountsAFolderThatCannotBeListed)
{
    struct Case {
        std::vector<std::string> folders;
        std::string output;
        std::string summary;
    };
    const std::string missing = ".\n  No such file or directory\n";
    const Case cases[] = {
        {{"missing"}, "Error opening folder missing" + missing,
         "0 rasters: 0 updated, 0 up to date, 0 failed, 1 folder could not be listed\n"},
        {{""}, "Error opening folder " + missing,
         "0 rasters: 0 updated, 0 up to date, 0 failed, 1 folder could not be listed\n"},
        {{"missing", ".", "gone"},
         "Error opening folder missing" + missing + "Error opening folder gone" + missing,
         "1 raster: 1 updated, 0 up to date, 0 failed, 2 folders could not be listed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.folders.front() + "\"");
        ScratchDir dir;
        dir.write({{"s.tfw", world_file}, {"s.doc", old_doc}});
        std::vector<std::string> args = {"--all"};
        args.insert(args.end(), c.folders.begin(), c.folders.end());
        const Streams run = run_with_errors(zelmapw(args), dir);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, printed(c.output));
        EXPECT_EQ(run.errors, printed(c.summary));
    }
}

// A source that is a named pipe is refused at once, not waited for; a folder link is not
// walked into, nor a folder that cannot be listed left unsaid.
TEST(Folder, RefusesAPipeAndFollowsNoFolderLink)
{
    if (testing_windows_build())
        GTEST_SKIP() << "Wine shows neither a named pipe nor a POSIX link as one";
    ScratchDir dir;
    dir.write({{"real/", ""}, {"real/s.tfw", world_file}, {"real/s.doc", old_doc},
               {"p.doc", old_doc}});
    ASSERT_EQ(mkfifo((dir.path() + "/p.tfw").c_str(), 0644), 0);
    fs::create_directory_symlink("real", dir.path() + "/link");
    const Streams run = run_with_errors(zelmapw({"--all", "-r"}), dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "Error:  p.tfw is not a regular file.\n");
    EXPECT_EQ(run.errors, "2 rasters: 1 updated, 0 up to date, 1 failed\n");
    ASSERT_EQ(unlink((dir.path() + "/p.tfw").c_str()), 0);  // a pipe is not read back
    EXPECT_EQ(dir.read("real"), (Files{{"s.tfw", world_file}, {"s.doc", new_doc()}}));
    EXPECT_EQ(dir.read().at("p.doc"), old_doc);
}

// Whatever stands under a source's name is opened at once and judged: a named pipe reached
// through a link is refused, not waited for, and a folder under the name (beside the source in
// upper case, which a single call then does not take) fails as a single call fails on it.
TEST(Folder, JudgesWhatStandsUnderASourceNameAsItIsOpened)
{
    if (testing_windows_build())
        GTEST_SKIP() << "Wine shows neither a named pipe nor a POSIX link as one";
    struct Case {
        const char* name;
        std::function<void(const ScratchDir&)> lay;
        std::string output;
    };
    const Case cases[] = {
        {"a link to a named pipe",
         [](const ScratchDir& dir) {
             ASSERT_EQ(mkfifo((dir.path() + "/pipe").c_str(), 0644), 0);
             fs::create_symlink("pipe", dir.path() + "/s.tfw");
         },
         "Error:  s.tfw is not a regular file.\n"},
        {"a folder under the name",
         [](const ScratchDir& dir) { dir.write({{"s.tfw/", ""}, {"s.TFW", world_file}}); },
         "Error reading input file s.tfw.\n  Is a directory\n"},
    };
    for (const Case& c : cases) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--all"}, {"--all", "-r", "-j", "1"}}) {
            SCOPED_TRACE(std::string(c.name) + (args.size() > 1 ? ", with -r" : ""));
            ScratchDir dir;
            dir.write({{"s.doc", old_doc}});
            c.lay(dir);
            // The walk of a run that waited would never end: the test's own limit ends it.
            std::vector<std::string> command = {"timeout", "-k", "1", "10"};
            for (const std::string& word : zelmapw(args))
                command.push_back(word);
            const Streams run = run_with_errors(command, dir);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.output, c.output);
            EXPECT_EQ(run.errors, "1 raster: 0 updated, 0 up to date, 1 failed\n");
            std::remove((dir.path() + "/pipe").c_str());  // a pipe is not read back
            std::ifstream doc(dir.path() + "/s.doc", std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(doc), {}), old_doc);
        }
    }
}

// A sub-folder that may be listed but not searched, as another user meets it, is a failure
// named with its reason, never two files taken for unpaired; the rest of the tree is run.
TEST(Folder, NamesASubFolderThatCannotBeSearched)
{
    if (testing_under_launcher() || geteuid() != 0)
        GTEST_SKIP() << "the run is made as another user, which needs root and a native program";
    if (run_program({"sh", "-c", "command -v setpriv"}, ".").status != 0)
        GTEST_SKIP() << "setpriv (util-linux) is not installed";
    ScratchDir dir;
    dir.write({{"a.tfw", world_file}, {"a.doc", old_doc}, {"sub/", ""}, {"sub/s.tfw", world_file},
               {"sub/s.doc", old_doc}});
    // Everything the other user's, the sub-folder without its search bits.
    ASSERT_EQ(run_program({"chown", "-R", "65534:65534", dir.path()}, ".").status, 0);
    dir.set_mode("sub", 0644);
    std::vector<std::string> command = {"setpriv", "--reuid=65534", "--regid=65534",
                                        "--clear-groups"};
    for (const std::string& word : zelmapw({"--all", "-r"}))
        command.push_back(word);
    const Streams run = run_with_errors(command, dir);
    dir.set_mode("sub", 0755);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "Error opening folder sub.\n  Permission denied\n");
    EXPECT_EQ(run.errors, "1 raster: 1 updated, 0 up to date, 0 failed, 1 folder could not be listed\n");
    EXPECT_EQ(dir.read().at("a.doc"), new_doc());
    EXPECT_EQ(dir.read("sub"), (Files{{"s.tfw", world_file}, {"s.doc", old_doc}}));
}

// A tree deeper than the descriptors that the process may hold: the folder where they ran out
// is named, once, with the reason, and the walk goes on where it can.
TEST(Folder, NamesTheFolderWhereDescriptorsRanOut)
{
    if (testing_windows_build())
        GTEST_SKIP() << "a limit on descriptors is set by a POSIX shell";
    ScratchDir dir;
    Files files = {{"a.tfw", world_file}, {"a.doc", old_doc}};
    std::string deep;
    for (int level = 0; level < 80; ++level) {
        deep += "d/";
        files[deep] = "";
    }
    dir.write(files);
    const Streams run =
        run_with_errors(after_shell("ulimit -n 40", zelmapw({"--all", "-r", "-j", "1"})), dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output.rfind("Error opening folder d/d/d/", 0), 0u) << run.output;
    EXPECT_TRUE(ends_with(run.output, "/d.\n  Too many open files\n")) << run.output;
    EXPECT_EQ(run.output.find("Error", 1), std::string::npos) << run.output;
    EXPECT_EQ(run.errors, "1 raster: 1 updated, 0 up to date, 0 failed, 1 folder could not be listed\n");
    EXPECT_EQ(dir.read().at("a.doc"), new_doc());
}

// Threads that the system will not start, for want of address space: the run says how many it
// has, runs every raster with those, and fails.
TEST(Folder, SaysHowManyThreadsCouldBeStarted)
{
    if (testing_under_launcher() || sanitized_build())
        GTEST_SKIP() << "the limit on address space is set for a native program without sanitizers";
    ScratchDir dir;
    dir.write({{"a.tfw", world_file}, {"a.doc", old_doc}, {"b.tfw", world_file}, {"b.doc", old_doc}});
    // 4096 threads of 8 MiB stacks each need 32 GiB, far above the 512 MiB allowed.
    const Streams run =
        run_with_errors(after_shell("ulimit -v 524288", zelmapw({"--all", "-j", "4096"})), dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "");
    const std::string said = "zelmapw: only ";
    EXPECT_EQ(run.errors.rfind(said, 0), 0u) << run.errors;
    EXPECT_NE(run.errors.find(" of 4096 threads could be started, for as many rasters at once: "
                              "Resource temporarily unavailable\n"
                              "2 rasters: 2 updated, 0 up to date, 0 failed\n"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(dir.read(), (Files{{"a.tfw", world_file}, {"a.doc", new_doc()},
                                 {"b.tfw", world_file}, {"b.doc", new_doc()}}));
}

// The folder form takes what single calls on the rasters' base names take, on this disk, and
// under Wine on the disk as Windows programs see it.
TEST(Folder, AgreesWithSingleCalls)
{
    agreement::expect_agreement([] { return std::make_unique<ScratchDir>(); });
}

// Many rasters, for runs that a signal or a reader that leaves meets halfway.
Files many_rasters(int count)
{
    Files files;
    for (int i = 0; i < count; ++i) {
        files["r" + std::to_string(i) + ".tfw"] = world_file;
        files["r" + std::to_string(i) + ".doc"] = old_doc;
    }
    return files;
}

// Every documentation file holds its old bytes or its new ones, and nothing else is left: no
// backup, no temporary file. How many were updated.
int expect_each_old_or_new(const ScratchDir& dir, int count, const std::string& also = {})
{
    int updated = 0;
    Files left = dir.read();
    if (!also.empty())
        left.erase(also);
    std::string names;
    for (const auto& [name, bytes] : left)
        if (name.find(".tfw") == std::string::npos && name.find(".doc") == std::string::npos)
            names += name + " ";
    EXPECT_EQ(left.size(), static_cast<std::size_t>(2 * count)) << "a file was left or lost: " << names;
    for (int i = 0; i < count; ++i) {
        const std::string doc = "r" + std::to_string(i) + ".doc";
        const auto found = left.find(doc);
        if (found == left.end())
            continue;
        EXPECT_TRUE(found->second == old_doc || found->second == new_doc()) << doc;
        updated += found->second == new_doc() ? 1 : 0;
    }
    return updated;
}

bool any_updated(const ScratchDir& dir, int count)
{
    for (int i = 0; i < count; ++i) {
        std::ifstream in(dir.path() + "/r" + std::to_string(i) + ".doc", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        if (bytes == new_doc())
            return true;
    }
    return false;
}

// Whether a backup stands in the folder: a raster between its rename to the backup name and its
// end.
bool any_backup(const ScratchDir& dir)
{
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        if (ends_with(entry.path().filename().string(), ".bak"))
            return true;
    }
    return false;
}

// Stops the run (SIGSTOP, all its threads at once) at an instant when a raster is in progress,
// its backup standing, so that a signal sent then meets it however the threads were scheduled.
void stop_with_a_raster_in_progress(const StartedProgram& run, const ScratchDir& dir)
{
    for (;;) {
        while (!any_backup(dir)) {
            ASSERT_FALSE(has_ended(run.pid)) << "the run ended before a raster was met";
            usleep(200);
        }
        kill(run.pid, SIGSTOP);
        int status = 0;
        ASSERT_EQ(waitpid(run.pid, &status, WUNTRACED), run.pid);
        ASSERT_TRUE(WIFSTOPPED(status)) << "the run ended before a raster was met";
        if (any_backup(dir))
            return;
        kill(run.pid, SIGCONT);
    }
}

// The last line of `text`, and the lines before it.
std::string last_line(const std::string& text)
{
    const std::size_t end = text.find_last_of('\n', text.size() - 2);
    return end == std::string::npos ? text : text.substr(end + 1);
}

// `count` of a raster, or of rasters, as the summary counts them.
std::string rasters(int count)
{
    return std::to_string(count) + (count == 1 ? " raster" : " rasters");
}

// The summary of a run that an interrupt stopped once `updated` files were updated, ended by
// `line_end`.
std::string interrupted_summary(int updated, const std::string& line_end)
{
    return "zelmapw: interrupted: " + rasters(updated) + ": " + std::to_string(updated) +
           " updated, 0 up to date, 0 failed" + line_end;
}

// The lines of `errors` that name a raster an interrupt met, each checked against its file
// (the new bytes where it says "was updated", the old where "is as it was"); how many there were.
int expect_true_fates(const ScratchDir& dir, const std::string& errors, const std::string& line_end)
{
    const std::string head = "zelmapw: interrupted: r";
    const Files files = dir.read();
    int named = 0;
    for (std::size_t at = errors.find(head); at != std::string::npos;
         at = errors.find(head, at + 1)) {
        const std::size_t end = errors.find(line_end, at);
        const std::string line = errors.substr(at, end - at);
        const std::size_t doc_end = line.find(".doc ");
        if (doc_end == std::string::npos)
            continue;  // the summary
        const std::string doc = line.substr(head.size() - 1, doc_end + 4 - (head.size() - 1));
        const std::string fate = line.substr(doc_end + 5);
        EXPECT_TRUE(fate == "was updated" || fate == "is as it was") << line;
        EXPECT_EQ(files.at(doc), fate == "was updated" ? new_doc() : old_doc) << line;
        ++named;
    }
    return named;
}

// Ctrl-C sent while a raster is in progress, at the default number of jobs and at one, where
// the walk runs each raster itself: the files in progress put back or completed, each named
// with its true fate, no other started (so no more named than there are jobs: a walk that went
// on would name every raster after them "is as it was"), the summary of what was done, and the
// end by the signal.
TEST(Folder, AnInterruptPutsBackEveryFileInProgress)
{
    if (testing_under_launcher())
        GTEST_SKIP() << "the signal is sent to a program that runs natively";
    constexpr int count = 3000;
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    for (const unsigned jobs : {0u, 1u}) {
        SCOPED_TRACE(jobs == 0 ? "the default number of jobs" : "one job");
        std::vector<std::string> args = {"--all"};
        if (jobs != 0)
            args.insert(args.end(), {"-j", std::to_string(jobs)});
        ScratchDir dir;
        dir.write(many_rasters(count));
        const StartedProgram run =
            start_capturing(after_shell("exec 2>errors", zelmapw(args)), dir.path(), true);
        ASSERT_NO_FATAL_FAILURE(stop_with_a_raster_in_progress(run, dir));
        kill(run.pid, SIGINT);
        kill(run.pid, SIGCONT);
        const RunResult result = finish(run);
        EXPECT_EQ(result.status, 128 + SIGINT);
        EXPECT_EQ(result.output, "");
        const std::string errors = dir.read().at("errors");
        const int updated = expect_each_old_or_new(dir, count, "errors");
        EXPECT_LT(updated, count) << "the run ended before the interrupt";
        // Every file updated is counted, those that the interrupt met as they went too, and
        // nothing else: the rest were put back or never begun.
        EXPECT_EQ(last_line(errors), interrupted_summary(updated, "\n"));
        const int named = expect_true_fates(dir, errors, "\n");
        EXPECT_GE(named, 1) << errors;
        EXPECT_LE(named, static_cast<int>(jobs == 0 ? processors : jobs)) << errors;
    }
}

// The same on a terminal, with SIGTERM: the progress line is erased before the lines that name
// the rasters in progress and the summary, which once never came, the line left standing.
TEST(Folder, AnInterruptOnATerminalErasesTheProgressLineAndEndsWithTheSummary)
{
    if (testing_under_launcher())
        GTEST_SKIP() << "the terminal is given to a program that runs natively";
    constexpr int count = 3000;
    ScratchDir dir;
    dir.write(many_rasters(count));
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const std::string side = ptsname(terminal);
    std::string shown;  // all that the terminal received, the reader's until it ends
    std::atomic<bool> progress_drawn{false};
    std::thread reader([&] {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(terminal, buffer, sizeof buffer)) > 0) {
            shown.append(buffer, static_cast<std::size_t>(got));
            if (!progress_drawn && shown.find(" of 3000 rasters") != std::string::npos)
                progress_drawn = true;
        }
    });
    const StartedProgram run = start_capturing(
        after_shell("exec 2>" + side, zelmapw({"--all", "-j", "2"})), dir.path(), true);
    // Once a raster is done, a progress line stands.
    while (!progress_drawn) {
        ASSERT_FALSE(has_ended(run.pid)) << "the run ended before a raster was done";
        usleep(200);
    }
    ASSERT_NO_FATAL_FAILURE(stop_with_a_raster_in_progress(run, dir));
    kill(run.pid, SIGTERM);
    kill(run.pid, SIGCONT);
    const RunResult result = finish(run);
    reader.join();  // the read fails once the program, the terminal's last user, has ended
    close(terminal);
    EXPECT_EQ(result.status, 128 + SIGTERM);
    const int updated = expect_each_old_or_new(dir, count);
    // The terminal ends each line with a carriage return. The last progress line, "K of 3000
    // rasters, F failed", is erased by as many blanks.
    const std::size_t named = shown.find("zelmapw: interrupted: ");
    ASSERT_NE(named, std::string::npos) << shown.substr(shown.size() > 300 ? shown.size() - 300 : 0);
    const std::size_t erased = shown.rfind("\r", named - 2);
    ASSERT_NE(erased, std::string::npos);
    const std::size_t drawn = shown.rfind("\r", erased - 1);
    ASSERT_NE(drawn, std::string::npos);
    const std::string progress = shown.substr(drawn + 1, erased - drawn - 1);
    EXPECT_NE(progress.find(" of 3000 rasters, 0 failed"), std::string::npos) << progress;
    EXPECT_EQ(shown.substr(erased, named - erased), "\r" + std::string(progress.size(), ' ') + "\r");
    const std::string end = shown.substr(named);
    EXPECT_EQ(end.find(" of 3000 rasters"), std::string::npos) << end;
    EXPECT_EQ(last_line(end), interrupted_summary(updated, "\r\n"));
    EXPECT_GE(expect_true_fates(dir, end, "\r\n"), 1) << end;
}

// The same with --json: the rasters that the interrupt met are objects of their own, each with
// its true fate, and the summary, last, says the run was interrupted.
TEST(Folder, AnInterruptEndsTheReportWithItsSummary)
{
    if (testing_under_launcher())
        GTEST_SKIP() << "the signal is sent to a program that runs natively";
    constexpr int count = 3000;
    ScratchDir dir;
    dir.write(many_rasters(count));
    const StartedProgram run = start_capturing(zelmapw({"--json", "--all"}), dir.path(), true);
    ASSERT_NO_FATAL_FAILURE(stop_with_a_raster_in_progress(run, dir));
    kill(run.pid, SIGINT);
    kill(run.pid, SIGCONT);
    const RunResult result = finish(run);
    EXPECT_EQ(result.status, 128 + SIGINT);
    const int updated = expect_each_old_or_new(dir, count);
    const Files files = dir.read();
    int met = 0;
    int reported_updated = 0;
    std::optional<JsonValue> last;
    for (std::size_t at = 0; at < result.output.size();) {
        const std::size_t end = result.output.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "a line cut short";
        last = JsonReader(std::string_view(result.output).substr(at, end - at)).read();
        ASSERT_TRUE(last) << result.output.substr(at, end - at);
        at = end + 1;
        const JsonValue* fate = last->find("result");
        if (fate == nullptr)
            continue;  // the summary
        if (fate->text == "updated")
            ++reported_updated;
        if (fate->text != "interrupted")
            continue;
        ++met;
        const bool was_updated = last->find("updated")->boolean;
        reported_updated += was_updated ? 1 : 0;
        EXPECT_EQ(files.at(last->find("doc")->text), was_updated ? new_doc() : old_doc);
    }
    EXPECT_GE(met, 1);
    EXPECT_EQ(reported_updated, updated);
    ASSERT_TRUE(last && last->find("summary") != nullptr);
    const JsonValue& summary = *last->find("summary");
    EXPECT_TRUE(summary.find("interrupted")->boolean);
    EXPECT_EQ(summary.find("updated")->number, updated);
}

// A reader of standard output that leaves (| head -1): the same, and the end by SIGPIPE.
TEST(Folder, AReaderThatLeavesEndsTheRunAsAnInterruptDoes)
{
    if (testing_under_launcher())
        GTEST_SKIP() << "the pipe is read by a program that runs natively";
    constexpr int count = 2000;
    ScratchDir dir;
    dir.write(many_rasters(count));
    const std::string command = "(" + zelmapw({})[0] +
                                " --all -v 2>errors; echo $? > status) | head -c 1 >/dev/null";
    const RunResult run = run_program({"/bin/sh", "-c", command}, dir.path());
    EXPECT_EQ(run.status, 0);
    const Files files = dir.read();
    EXPECT_EQ(files.at("status"), "141\n");
    ASSERT_EQ(std::remove((dir.path() + "/status").c_str()), 0);
    const std::string errors = files.at("errors");
    expect_each_old_or_new(dir, count, "errors");
    EXPECT_EQ(last_line(errors).rfind("zelmapw: interrupted: ", 0), 0u) << errors;
}

// A folder that another program replaces by a link to another while the walk is in it: the walk
// goes on in the folder it listed, which it holds, and never reaches through the link. Once the
// rasters listed were run by their paths, and the files behind the link were updated instead.
TEST(Folder, AFolderReplacedByALinkWhileTheWalkIsInItIsNotFollowed)
{
    if (testing_under_launcher())
        GTEST_SKIP() << "the run is stopped by a program that runs natively";
    constexpr int count = 2000;
    ScratchDir dir;
    ScratchDir sub(dir.path());  // the folder walked, then moved away
    ScratchDir other;            // the folder that the link leads to
    sub.write(many_rasters(count));
    other.write(many_rasters(count));
    const std::string name = fs::path(sub.path()).filename().string();
    const StartedProgram run =
        start_capturing(after_shell("exec 2>/dev/null", zelmapw({"--all", "-j", "1", name})),
                        dir.path(), true);
    ASSERT_NO_FATAL_FAILURE(stop_with_a_raster_in_progress(run, sub));
    const std::string held = dir.path() + "/held";
    ASSERT_EQ(rename(sub.path().c_str(), held.c_str()), 0);
    ASSERT_EQ(symlink(other.path().c_str(), sub.path().c_str()), 0);
    kill(run.pid, SIGCONT);
    const RunResult result = finish(run);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "");
    // Every raster of the folder listed is updated where it is now, and none behind the link.
    ASSERT_EQ(unlink(sub.path().c_str()), 0);
    ASSERT_EQ(rename(held.c_str(), sub.path().c_str()), 0);
    EXPECT_EQ(expect_each_old_or_new(sub, count), count);
    EXPECT_EQ(expect_each_old_or_new(other, count), 0);
}

// A run killed halfway leaves the files that it was at work on with their backups: the next
// run completes every other file and names each of those, with the advice of a single call.
TEST(Folder, AfterAKillTheNextRunCompletesTheRestAndNamesTheLeftovers)
{
    if (testing_under_launcher())
        GTEST_SKIP() << "the signal is sent to a program that runs natively";
    constexpr int count = 3000;
    ScratchDir dir;
    dir.write(many_rasters(count));
    const StartedProgram run = start_capturing(zelmapw({"--all"}), dir.path());
    while (!any_updated(dir, count))
        usleep(1000);
    kill(run.pid, SIGKILL);
    EXPECT_EQ(finish(run).status, 128 + SIGKILL);
    std::vector<std::string> leftovers;  // the rasters with a backup beside them
    for (const auto& [name, bytes] : dir.read())
        if (ends_with(name, ".bak"))
            leftovers.push_back(name.substr(0, name.size() - 4));
    const Streams next = run_with_errors(zelmapw({"--all"}), dir);
    EXPECT_EQ(next.status, leftovers.empty() ? 0 : 1);
    // One message for each, as a single call gives it for what the kill left: the backup in the
    // way, or, where a rename by link was cut off, a second name of the file, which a run at work
    // on it would have.
    std::size_t messages = 0;
    for (std::size_t at = next.output.find("Error:  "); at != std::string::npos;
         at = next.output.find("Error:  ", at + 1))
        ++messages;
    EXPECT_EQ(messages, leftovers.size()) << next.output;
    for (const std::string& base : leftovers)
        EXPECT_NE(next.output.find(" " + base + ".doc"), std::string::npos) << base;
    EXPECT_NE(next.errors.find(", " + std::to_string(leftovers.size()) + " failed"),
              std::string::npos)
        << next.errors;
    // Every raster without a leftover beside it is up to date now.
    const Files after_next = dir.read();
    for (int i = 0; i < count; ++i) {
        const std::string base = "r" + std::to_string(i);
        if (after_next.count(base + ".bak") == 0) {
            EXPECT_EQ(after_next.at(base + ".doc"), new_doc()) << base;
        }
    }
}

// On a terminal, a progress line drawn again after each raster (done, of how many, failed so
// far), erased before the summary; in a pipe or a file, as every other test here shows, none.
TEST(Folder, DrawsAProgressLineOnATerminal)
{
    if (testing_under_launcher())
        GTEST_SKIP() << "the terminal is given to a program that runs natively";
    if (run_program({"sh", "-c", "command -v script"}, ".").status != 0)
        GTEST_SKIP() << "script (util-linux) is not installed";
    ScratchDir dir;
    dir.write({{"a.tfw", world_file}, {"a.doc", old_doc}, {"b.tfw", world_file}, {"b.doc", old_doc}});
    std::string command;
    for (const std::string& word : zelmapw({"--all", "-j", "1"}))
        command += "'" + word + "' ";
    const RunResult run = run_program({"script", "-q", "-e", "-c", command, "/dev/null"}, dir.path());
    EXPECT_EQ(run.status, 0);
    // The line "2 of 2 rasters, 0 failed" is 24 characters, which 24 blanks erase. The
    // terminal ends the summary's line with a carriage return.
    EXPECT_EQ(run.output, "\r1 of 2 rasters, 0 failed\r2 of 2 rasters, 0 failed\r" +
                              std::string(24, ' ') +
                              "\r2 rasters: 2 updated, 0 up to date, 0 failed\r\n");
}

// A write lost on standard output (a full disk) is reported once, with the number of files that
// were updated, and fails the run; every raster is still run.
TEST(Folder, AWriteLostOnStandardOutputIsReportedOnce)
{
    if (testing_windows_build())
        GTEST_SKIP() << "/dev/full is a device of POSIX systems";
    // The diffs; or the report, whose summary is on standard output too.
    const std::string lost = "zelmapw: write error: No space left on device (2 documentation "
                             "files were updated)\n";
    const std::pair<const char*, std::string> cases[] = {
        {"-v", "2 rasters: 2 updated, 0 up to date, 0 failed\n" + lost},
        {"--json", lost},
    };
    for (const auto& [option, errors] : cases) {
        SCOPED_TRACE(option);
        ScratchDir dir;
        dir.write({{"a.tfw", world_file}, {"a.doc", old_doc}, {"b.tfw", world_file}, {"b.doc", old_doc}});
        const Streams run =
            run_with_errors(after_shell("exec >/dev/full", zelmapw({"--all", option})), dir);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errors, errors);
        EXPECT_EQ(dir.read(), (Files{{"a.tfw", world_file}, {"a.doc", new_doc()},
                                     {"b.tfw", world_file}, {"b.doc", new_doc()}}));
    }
}

// A documentation file that another run holds fails with the single call's message; runs never
// wait, and every other raster is updated.
TEST(Folder, AFileThatAnotherRunHoldsIsCountedAsFailed)
{
    if (testing_windows_build())
        GTEST_SKIP() << "the lock is taken by this process, with the POSIX lock the tools take";
    ScratchDir dir;
    dir.write({{"a.tfw", world_file}, {"a.doc", old_doc}, {"b.tfw", world_file}, {"b.doc", old_doc}});
    const int held = open((dir.path() + "/a.doc").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    const Streams run = run_with_errors(zelmapw({"--all"}), dir);
    close(held);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "Error:  another run is updating a.doc.\n  nothing was changed: wait for "
                          "that run to end, then run again if need be\n");
    EXPECT_EQ(run.errors, "2 rasters: 1 updated, 0 up to date, 1 failed\n");
    EXPECT_EQ(dir.read(), (Files{{"a.tfw", world_file}, {"a.doc", old_doc},
                                 {"b.tfw", world_file}, {"b.doc", new_doc()}}));
}

}  // namespace
