// End-to-end tests of the backup protocol, which both tools share, run with each: the access
// the new file is given, the refusals of the renames, the temporary file, links, files held by
// other programs, failing system calls and short reads. The built program runs in a fresh
// folder, and its exit status, its exact output and the exact bytes of every file it leaves are
// compared.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "both_tools.h"
#include "crlf.h"
#include "fault_injection.h"
#include "program_run.h"
#include "sample_files.h"

namespace {

const std::string old_doc = valley_doc;

// The documentation file as each tool writes it from its source of both_tools.
// zelmapw, from the world file (rez 2, x 101, y 199) and the file's own counts (10 columns,
// 20 rows): min. X = 101 - 1 = 100; max. X = 10 * 2 + 100 = 120;
// min. Y = (1 + 199) - 20 * 2 = 160; max. Y = 199 + 1 = 200.
// zelmap, from the metadata (title t, x 1, y 2, 3 rows, 4 columns, rez 5), which leaves the
// file's columns and rows lines as they are: min. X = 1 - 2.5 = -1.5; max. X = 4 * 5 - 1.5 =
// 18.5; min. Y = (2.5 + 2) - 3 * 5 = -10.5; max. Y = 2 + 2.5 = 4.5.
std::string new_doc_of(const std::string& tool)
{
    const bool world = tool == "zelmapw";
    return crlf(std::string("file title  : ") + (world ? "Valley scene" : "t") + "\n" +
                "data kind   : byte\n"
                "columns     : 10\n"
                "rows        : 20\n"
                "units       : m\n"
                "min. X      : " + (world ? "100.000000" : "-1.500000") + "\n" +
                "max. X      : " + (world ? "120.000000" : "18.500000") + "\n" +
                "min. Y      : " + (world ? "160.000000" : "-10.500000") + "\n" +
                "max. Y      : " + (world ? "200.000000" : "4.500000") + "\n" +
                "resolution  : " + (world ? "2.000000" : "5.000000") + "\n" +
                "min. value  : 0\n"
                "max. value  : 255\n"
                "comment     : made by hand, 100% test data\n");
}

// Each tool, with its source, the documentation file above and what the tool makes of it.
class Protocol : public ::testing::TestWithParam<Tool> {
protected:
    std::vector<std::string> tool(const std::vector<std::string>& args) const
    {
        return tool_command(GetParam().name, args);
    }
    const std::string& source() const { return GetParam().source; }
    const std::string& source_text() const { return GetParam().source_text; }
    // A source that the tool refuses, before anything changes.
    std::string refused_source() const { return GetParam().name == "zelmapw" ? "2\n0\n" : ""; }
    Files inputs() const { return {{source(), source_text()}, {"scene.doc", old_doc}}; }
    // What zelmap warns of a successful run on the file above: its columns and rows lines (10
    // and 20) are not the metadata's counts (4 and 3).
    std::string counts_warned(const std::string& doc) const
    {
        if (GetParam().name != "zelmap")
            return "";
        return "zelmap: warning: the columns line of " + doc + " holds 10, the metadata 4; the "
               "bounds are those of 4 columns\n"
               "zelmap: warning: the rows line of " + doc + " holds 20, the metadata 3; the bounds "
               "are those of 3 rows\n";
    }
    std::string new_doc() const { return new_doc_of(GetParam().name); }
};

INSTANTIATE_TEST_SUITE_P(BothTools, Protocol, both_tools, tool_name);

// The bits, the set-ID bits among them where the owner is kept: once those were dropped.
TEST_P(Protocol, KeepsThePermissionBits)
{
    // Windows keeps one of these bits, read-only, which Wine shows as the write bits.
    const std::vector<unsigned> modes = testing_windows_build()
                                            ? std::vector<unsigned>{0644, 0444}
                                            : std::vector<unsigned>{0640, 0444, 0604, 02640, 04750};
    for (unsigned mode : modes) {
        ScratchDir dir;
        dir.write(inputs());
        dir.set_mode("scene.doc", mode);
        expect_run(dir, tool({"scene", "scene"}), 0, "",
                   {{source(), source_text()}, {"scene.doc", new_doc()}});
        if (testing_windows_build())
            EXPECT_EQ(dir.mode("scene.doc") & 0222, mode & 0222);
        else
            EXPECT_EQ(dir.mode("scene.doc"), mode);
    }
}

// On Windows the new file has the old one's access control list and owner, as Windows programs
// read them: Wine shows a list made from the file's permission bits, so a file that the group
// and the others may not read gives a list that a new file in the folder does not have.
TEST_P(Protocol, KeepsTheSecurityDescriptorOnWindows)
{
    if (!testing_windows_build())
        GTEST_SKIP() << "security descriptors are Windows's";
    for (unsigned mode : {0600u, 0640u, 0444u}) {
        SCOPED_TRACE(mode);
        ScratchDir dir;
        dir.write(inputs());
        dir.set_mode("scene.doc", mode);
        const RunResult before = run_program(helper_command("show_security", {"scene.doc"}), dir.path());
        ASSERT_EQ(before.status, 0);
        ASSERT_EQ(before.output.rfind("O:", 0), 0u) << before.output;
        expect_run(dir, tool({"scene", "scene"}), 0, "",
                   {{source(), source_text()}, {"scene.doc", new_doc()}});
        const RunResult after = run_program(helper_command("show_security", {"scene.doc"}), dir.path());
        EXPECT_EQ(after.status, 0);
        EXPECT_EQ(after.output, before.output);
    }
}

// On Windows a read-only file must be made writable before it can be deleted: the new file on
// a failure, the backup on success.
TEST_P(Protocol, PutsBackAReadOnlyFile)
{
    ScratchDir dir;
    const Files given = {{source(), refused_source()}, {"scene.doc", old_doc}};
    dir.write(given);
    dir.set_mode("scene.doc", 0444);
    expect_outcome(dir, tool({"scene", "scene"}), 1, given);
    EXPECT_EQ(dir.mode("scene.doc") & 0222, 0u);
}

// The access control list and the extended attributes stay with the file: once an entry that
// gave one user write access, with the group at read only, came back as plain permission bits,
// which took that user's access away and gave it to every member of the group.
TEST_P(Protocol, KeepsTheAccessControlListAndExtendedAttributes)
{
    if (testing_windows_build() || testing_under_launcher())
        GTEST_SKIP() << "access control lists are set for the programs that run natively";
    if (run_program({"sh", "-c", "command -v setfacl"}, ".").status != 0)
        GTEST_SKIP() << "setfacl (Debian's acl) is not installed";
    ScratchDir dir;
    dir.write(inputs());
    const std::string doc = dir.path() + "/scene.doc";
    ASSERT_EQ(chmod(doc.c_str(), 0664), 0);
    if (run_program({"setfacl", "-m", "u:nobody:rw-,g::r--,m::rw-", doc}, ".").status != 0 ||
        setxattr(doc.c_str(), "user.origin", "survey 7", 8, 0) != 0)
        GTEST_SKIP() << "the file system here keeps no access control lists or attributes";
    expect_run(dir, tool({"scene", "scene"}), 0, "",
               {{source(), source_text()}, {"scene.doc", new_doc()}});
    EXPECT_EQ(run_program({"getfacl", "--omit-header", "--absolute-names", doc}, ".").output,
              "user::rw-\nuser:nobody:rw-\ngroup::r--\nmask::rw-\nother::r--\n\n");
    char value[16] = {};
    EXPECT_EQ(getxattr(doc.c_str(), "user.origin", value, sizeof value), 8);
    EXPECT_STREQ(value, "survey 7");

    // An access control list that cannot be given fails the run, which puts the file back: the
    // new file never has wider access than the old one.
    if (strace_path().empty() || testing_other_build())
        return;
    ScratchDir refused;
    refused.write(inputs());
    const std::string old_file = refused.path() + "/scene.doc";
    ASSERT_EQ(run_program({"setfacl", "-m", "u:nobody:rw-,g::r--,m::rw-", old_file}, ".").status, 0);
    expect_run(refused,
               with_faults({"fsetxattr:error=EPERM"}, tool({"scene", "scene"})), 1,
               "Error:  the new scene.doc could not be given the access control list of the old "
               "one.\n  scene.doc is as it was: a run never gives the file wider access than it "
               "had\n  Operation not permitted\n",
               inputs());
    EXPECT_EQ(run_program({"getfacl", "--omit-header", "--absolute-names", old_file}, ".").output,
              "user::rw-\nuser:nobody:rw-\ngroup::r--\nmask::rw-\nother::r--\n\n");
}

TEST_P(Protocol, KeepsTheOwnerWhereItMaySetIt)
{
    if (geteuid() != 0 || testing_other_build())
        GTEST_SKIP() << "only root, and only natively, may give a file to another owner";
    ScratchDir dir;
    dir.write(inputs());
    ASSERT_EQ(chown((dir.path() + "/scene.doc").c_str(), 1234, 5678), 0);
    expect_run(dir, tool({"scene", "scene"}), 0, "",
               {{source(), source_text()}, {"scene.doc", new_doc()}});
    EXPECT_EQ(dir.owner("scene.doc"), "1234:5678");
}

// The tool `name` of the build under test run as the user `uid` with the group `gid` and the
// supplementary groups `groups` ("" for none): the program copied into the folder, where that
// user may reach it, and started by setpriv.
std::vector<std::string> tool_as(const std::string& name, const ScratchDir& dir, unsigned uid,
                                 unsigned gid, const std::string& groups,
                                 const std::vector<std::string>& args)
{
    std::vector<std::string> command = tool_command(name, {});
    const std::string copy = dir.path() + "/" + name + "-copy";
    std::filesystem::copy_file(command.back(), copy);
    dir.set_mode(name + "-copy", 0755);
    command.back() = copy;
    command.insert(command.begin(),
                   {"setpriv", "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(gid),
                    groups.empty() ? "--clear-groups" : "--groups=" + groups, "--"});
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

// The new file has exactly the old one's owner, group and bits, whatever group a folder whose
// set-group-ID bit is set gives new files, and whoever runs the tool; where the group cannot be
// kept the run refuses, and where only the owner cannot, it warns. The files stand in "f", a
// folder that every user may reach.
TEST_P(Protocol, GivesTheNewFileTheOldOnesOwnerGroupAndBits)
{
    if (geteuid() != 0 || testing_windows_build())
        GTEST_SKIP() << "files of other users are made by root, for POSIX programs";
    if (run_program({"sh", "-c", "command -v setpriv"}, ".").status != 0)
        GTEST_SKIP() << "setpriv (Debian's util-linux) is not installed";
    const std::string refused_group =
        "Error:  the new f/scene.doc could not be given the group of the old one.\n"
        "  f/scene.doc is as it was: a run never gives the file wider access than it had\n"
        "  Operation not permitted\n";
    struct Case {
        const char* name;
        unsigned folder_mode;  // the folder's group is 100
        std::string owner;     // the old file's, as "uid:gid"
        unsigned runner;       // the user who runs the tool, with a group of that number
        std::string groups;    // the runner's supplementary groups
        int status;
        std::string output;
        std::string errors;
        std::string left;  // the owner that the documentation file then has
    };
    const Case cases[] = {
        // Once root:root 0660 became root:users 0660, which gave that group write access.
        {"a set-group-ID folder, as root", 02775, "0:0", 0, "", 0, "", "", "0:0"},
        {"a set-group-ID folder, as the file's owner", 02777, "1001:1001", 1001, "", 0, "", "",
         "1001:1001"},
        // As editors that save by rename do: the group and the bits are kept.
        {"a member of the file's group", 0777, "1001:2000", 1002, "2000", 0, "",
         GetParam().name + ": warning: f/scene.doc belonged to 1001; the new file belongs to "
                           "1002\n",
         "1002:2000"},
        {"a user outside the file's group", 0777, "1001:2000", 1002, "", 1, refused_group, "",
         "1001:2000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.set_mode("", 0755);
        dir.write({{"f/", ""}, {"f/" + source(), source_text()}, {"f/scene.doc", old_doc}});
        const std::string folder = dir.path() + "/f";
        const std::string doc = folder + "/scene.doc";
        ASSERT_EQ(chown(folder.c_str(), 0, 100), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.folder_mode), 0);
        const std::size_t colon = c.owner.find(':');
        ASSERT_EQ(chown(doc.c_str(), std::stoul(c.owner.substr(0, colon)),
                        std::stoul(c.owner.substr(colon + 1))),
                  0);
        ASSERT_EQ(chmod(doc.c_str(), 0660 | (c.runner == 0 ? 0 : 0004)), 0);
        const Streams run =
            run_with_errors(tool_as(GetParam().name, dir, c.runner, c.runner, c.groups, {"f/scene", "f/scene"}),
                            dir);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.errors, (c.status == 0 ? counts_warned("f/scene.doc") : "") + c.errors);
        EXPECT_EQ(dir.read("f"), (Files{{source(), source_text()},
                                        {"scene.doc", c.status == 0 ? new_doc()
                                                                    : old_doc}}));
        EXPECT_EQ(dir.owner("f/scene.doc"), c.left);
        EXPECT_EQ(dir.mode("f/scene.doc"), 0660u | (c.runner == 0 ? 0 : 0004));
    }
}

// A backup name that holds a file the user may not open is reported with the system's reason for
// the look that failed: once every such look was called "File exists".
TEST_P(Protocol, ABackupThatCannotBeLookedIntoIsReportedWithTheSystemsReason)
{
    if (geteuid() != 0 || testing_windows_build())
        GTEST_SKIP() << "files of other users are made by root, for POSIX programs";
    if (run_program({"sh", "-c", "command -v setpriv"}, ".").status != 0)
        GTEST_SKIP() << "setpriv (Debian's util-linux) is not installed";
    ScratchDir dir;
    dir.set_mode("", 0755);
    dir.write({{"f/", ""}, {"f/" + source(), source_text()}, {"f/scene.doc", old_doc},
               {"f/scene.bak", "root's own\n"}});
    dir.set_mode("f", 0777);
    ASSERT_EQ(chown((dir.path() + "/f/scene.doc").c_str(), 1001, 1001), 0);
    dir.set_mode("f/scene.doc", 0644);
    dir.set_mode("f/scene.bak", 0600);
    const RunResult run =
        run_program(tool_as(GetParam().name, dir, 1001, 1001, "", {"f/scene", "f/scene"}), dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output,
              "Error:  could not rename f/scene.doc to f/scene.bak.\n  Permission denied\n");
    EXPECT_EQ(dir.read("f"), (Files{{source(), source_text()},
                                    {"scene.bak", "root's own\n"},
                                    {"scene.doc", old_doc}}));
}

// What the system takes from a file that is written, its set-ID bits and its capability, the new
// file gets after its last write: once the owner's own run on a file of mode 4644 left 644, and a
// capability that root had set was gone.
TEST_P(Protocol, KeepsWhatAWriteTakesAwayTheSetIdBitsAndTheCapability)
{
    if (geteuid() != 0 || testing_windows_build())
        GTEST_SKIP() << "files of other users are made by root, for POSIX programs";
    if (run_program({"sh", "-c", "command -v setpriv"}, ".").status != 0)
        GTEST_SKIP() << "setpriv (Debian's util-linux) is not installed";
    for (const unsigned mode : {04644u, 02674u}) {
        SCOPED_TRACE(mode);
        ScratchDir dir;
        dir.set_mode("", 0755);
        dir.write({{"f/", ""}, {"f/" + source(), source_text()}, {"f/scene.doc", old_doc}});
        dir.set_mode("f", 0777);
        ASSERT_EQ(chown((dir.path() + "/f/scene.doc").c_str(), 1001, 1001), 0);
        dir.set_mode("f/scene.doc", mode);
        const Streams run = run_with_errors(
            tool_as(GetParam().name, dir, 1001, 1001, "", {"f/scene", "f/scene"}), dir);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(dir.read("f"), (Files{{source(), source_text()}, {"scene.doc", new_doc()}}));
        EXPECT_EQ(dir.owner("f/scene.doc"), "1001:1001");
        EXPECT_EQ(dir.mode("f/scene.doc"), mode);
    }
    // A capability of version 2: CAP_NET_BIND_SERVICE permitted.
    const unsigned char capability[20] = {0, 0, 0, 2, 0, 4, 0, 0};
    const std::string value(reinterpret_cast<const char*>(capability), sizeof capability);
    ScratchDir dir;
    dir.write(inputs());
    const std::string doc = dir.path() + "/scene.doc";
    if (setxattr(doc.c_str(), "security.capability", value.data(), value.size(), 0) != 0)
        GTEST_SKIP() << "the file system here keeps no capabilities";
    expect_run(dir, tool({"scene", "scene"}), 0, "", {{source(), source_text()}, {"scene.doc", new_doc()}});
    std::string kept(64, '\0');
    const ssize_t got = getxattr(doc.c_str(), "security.capability", kept.data(), kept.size());
    ASSERT_GE(got, 0) << std::strerror(errno);
    kept.resize(static_cast<std::size_t>(got));
    EXPECT_EQ(kept, value);
}

// A service that runs as root without the capability to act as any file's owner
// (CAP_FOWNER) updates another user's file: the new file gets its group, its access control
// list (none, though its folder gives new files one) and its bits while the run still owns it,
// and its owner last. Only set-ID bits, which the owner alone may give once the last write has
// cleared them, are refused, and the file stays as it was. Once the run refused with the
// folder's access control list even where the folder gave none.
TEST_P(Protocol, AServiceWithoutTheOwnersCapabilityGivesEverythingButSetIdBits)
{
    if (geteuid() != 0 || testing_windows_build())
        GTEST_SKIP() << "files of other users are made by root, for POSIX programs";
    for (const char* command : {"setpriv", "setfacl"}) {
        if (run_program({"sh", "-c", std::string("command -v ") + command}, ".").status != 0)
            GTEST_SKIP() << command << " is not installed";
    }
    struct Case {
        const char* name;
        bool folder_list;  // the folder gives new files an access control list
        unsigned mode;
    };
    for (const Case& c : {Case{"a folder that gives no list", false, 0640},
                          Case{"a folder that gives one", true, 0640},
                          Case{"a file with its set-group-ID bit", false, 02640}}) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write({{"f/", ""}, {"f/" + source(), source_text()}, {"f/scene.doc", old_doc}});
        const std::string doc = dir.path() + "/f/scene.doc";
        ASSERT_EQ(chown(doc.c_str(), 1001, 1001), 0);
        ASSERT_EQ(chmod(doc.c_str(), c.mode), 0);
        if (c.folder_list &&
            run_program({"setfacl", "-d", "-m", "u:nobody:rw-", dir.path() + "/f"}, ".").status != 0)
            GTEST_SKIP() << "the file system here keeps no access control lists";
        std::vector<std::string> argv = tool({"f/scene", "f/scene"});
        argv.insert(argv.begin(), {"setpriv", "--bounding-set=-fowner", "--"});
        const bool set_id = (c.mode & 06000) != 0;
        expect_run(dir, argv, set_id ? 1 : 0,
                   set_id ? "Error:  the new f/scene.doc could not be given the permissions of "
                            "the old one.\n"
                            "  f/scene.doc is as it was: a run never gives the file wider access "
                            "than it had\n"
                            "  Operation not permitted\n"
                          : "",
                   {{"f/", ""}});
        EXPECT_EQ(dir.read("f"),
                  (Files{{source(), source_text()}, {"scene.doc", set_id ? old_doc : new_doc()}}));
        EXPECT_EQ(dir.owner("f/scene.doc"), "1001:1001");
        EXPECT_EQ(dir.mode("f/scene.doc"), c.mode);
        char list[256];
        EXPECT_LT(getxattr(doc.c_str(), "system.posix_acl_access", list, sizeof list), 0);
    }
}

// A dry run gives the message and the status that the run meets first, beside the run itself:
// the rule of a folder whose sticky bit is set, a folder under the temporary name, a group that
// the user cannot give the new file, and, on a file larger than a buffer, a bad line past the
// first change, which the run meets only after its rename (so a refusal of the rename comes
// first). Once each dry run here exited 0 with a diff.
TEST(Protocol, ADryRunForetellsTheRefusalThatTheRunMeetsFirst)
{
    if (geteuid() != 0 || testing_windows_build())
        GTEST_SKIP() << "files of other users are made by root, for POSIX programs";
    if (run_program({"sh", "-c", "command -v setpriv"}, ".").status != 0)
        GTEST_SKIP() << "setpriv (Debian's util-linux) is not installed";
    const std::string doc = "columns : 10\nrows : 20\nmin. X : 0\n";
    // 4 MB of notes after the first change, then a rows line that holds no number.
    std::string large = "columns : 10\nmin. X : 0\n";
    for (int i = 0; i < 100000; ++i)
        large += "note " + std::to_string(i) + " : kept as it is, line after line\n";
    large += "rows : abc\n";
    const std::string rename_refused = "Error:  could not rename f/scene.doc to f/scene.bak.\n";
    struct Case {
        const char* name;
        unsigned folder_mode;   // f, root's
        std::string contents;   // of f/scene.doc, 1001's
        std::string group;      // its group
        unsigned runner;        // who runs the tool
        bool folder_under_temporary;
        std::string message;
    };
    const Case cases[] = {
        {"another user's file in a sticky folder", 01777, doc, "1001", 1002, false,
         rename_refused + "  Operation not permitted\n"},
        {"a folder under the temporary name", 0777, doc, "1001", 1001, true,
         "Error opening output file f/scene.doc.\n  Is a directory\n"},
        {"a group that the user is not in", 0777, doc, "2000", 1001, false,
         "Error:  the new f/scene.doc could not be given the group of the old one.\n"
         "  f/scene.doc is as it was: a run never gives the file wider access than it had\n"
         "  Operation not permitted\n"},
        {"a bad line past the first change, in a folder the user may not write", 0755, large,
         "1001", 1001, false, rename_refused + "  Permission denied\n"},
        {"a bad line past the first change", 0777, large, "1001", 1001, false,
         "Error:  rows of f/scene.doc is not a number.\n  it holds: \"abc\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool dry : {true, false}) {
            SCOPED_TRACE(dry ? "-n" : "the run");
            ScratchDir dir;
            dir.set_mode("", 0755);
            Files given = {{"f/", ""}, {"f/scene.tfw", example_world_file}, {"f/scene.doc", c.contents}};
            if (c.folder_under_temporary)
                given["f/scene.doc.zelmap-new/"] = "";
            dir.write(given);
            const std::string doc_path = dir.path() + "/f/scene.doc";
            ASSERT_EQ(chown(doc_path.c_str(), 1001, static_cast<gid_t>(std::stoul(c.group))), 0);
            dir.set_mode("f/scene.doc", 0666);
            dir.set_mode("f", c.folder_mode);
            std::vector<std::string> args = {"f/scene", "f/scene"};
            if (dry)
                args.insert(args.begin(), "-n");
            const RunResult run =
                run_program(tool_as("zelmapw", dir, c.runner, c.runner, "", args), dir.path());
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.output, c.message);
            Files left = {{"scene.tfw", example_world_file}, {"scene.doc", c.contents}};
            if (c.folder_under_temporary)
                left["scene.doc.zelmap-new/"] = "";
            EXPECT_EQ(dir.read("f"), left);
        }
    }
}

// A documentation file without an access control list stays without one in a folder whose
// default list would give the new file another: once another user gained write access, and
// the owning group lost its own.
TEST_P(Protocol, GivesTheNewFileNoAccessListTheOldOneDidNotHave)
{
    if (testing_windows_build())
        GTEST_SKIP() << "access control lists are set for POSIX programs";
    if (run_program({"sh", "-c", "command -v setfacl"}, ".").status != 0)
        GTEST_SKIP() << "setfacl (Debian's acl) is not installed";
    ScratchDir dir;
    dir.write({{"f/", ""}, {"f/" + source(), source_text()}, {"f/scene.doc", old_doc}});
    const std::string doc = dir.path() + "/f/scene.doc";
    ASSERT_EQ(chmod(doc.c_str(), 0640), 0);
    if (run_program({"setfacl", "-d", "-m", "u:nobody:rw-,g::---,o::---", dir.path() + "/f"}, ".")
            .status != 0)
        GTEST_SKIP() << "the file system here keeps no access control lists";
    expect_run(dir, tool({"f/scene", "f/scene"}), 0, "", {{"f/", ""}});
    EXPECT_EQ(dir.read("f"), (Files{{source(), source_text()},
                                    {"scene.doc", new_doc()}}));
    EXPECT_EQ(run_program({"getfacl", "--omit-header", "--absolute-names", doc}, ".").output,
              "user::rw-\ngroup::r--\nother::---\n\n");
    EXPECT_EQ(dir.mode("f/scene.doc"), 0640u);
}

// The rename refusal says why. A regular file under the backup name that no run holds may be
// what a cut-off run left or a file of the user's own, and the message says what to do in
// either case, whether the documentation file is there or not; anything else there is named
// for what it is.
TEST_P(Protocol, RefusesARenameThatWouldReplaceOrFindsNothing)
{
    const std::string refused = "Error:  could not rename scene.doc to scene.bak.\n";
    const std::string in_the_way = "  scene.bak is in the way, and no run is at work on it\n"
                                   "  a run that was cut off leaves the old documentation file "
                                   "there, and scene.doc is then ";
    struct Case {
        const char* name;
        Files given;
        std::string link;  // what a link under the backup name holds, if there is one
        std::string output;
    };
    const Case cases[] = {
        // Once only the system's "No such file or directory".
        {"no documentation file", {{source(), source_text()}}, "",
         refused + "  there is no documentation file scene.doc\n"},
        {"a regular file beside the documentation file",
         {{source(), source_text()}, {"scene.doc", old_doc}, {"scene.bak", "someone's file\n"}},
         "",
         refused + in_the_way + "complete\n" +
             "  if scene.bak is that, delete it; if it is a file of your own, move it away; then "
             "run again\n"},
        // The documentation file and its backup name are checked before the source is read.
        {"a regular file beside it, and no world file",
         {{"scene.doc", old_doc}, {"scene.bak", "someone's file\n"}}, "",
         refused + in_the_way + "complete\n" +
             "  if scene.bak is that, delete it; if it is a file of your own, move it away; then "
             "run again\n"},
        {"a regular file alone", {{source(), source_text()}, {"scene.bak", old_doc}}, "",
         refused + in_the_way + "missing\n" +
             "  if scene.bak is that, rename it to scene.doc; if it is a file of your own, move "
             "it away;\n  then run again\n"},
        // Once called the old documentation file, with the advice to delete it.
        {"a folder", {{source(), source_text()}, {"scene.doc", old_doc}, {"scene.bak/", ""}}, "",
         refused + "  scene.bak is a folder: move it away, then run again\n"},
        {"a dangling link", {{source(), source_text()}, {"scene.doc", old_doc}}, "nowhere",
         refused + "  scene.bak is a symbolic link: move it away, then run again\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.link.empty() && testing_windows_build())
            continue;  // symbolic links are made for the programs that run natively
        ScratchDir dir;
        dir.write(c.given);
        Files expected = c.given;
        if (!c.link.empty()) {
            std::filesystem::create_symlink(c.link, dir.path() + "/scene.bak");
            expected["scene.bak"] = "";  // a dangling link reads as nothing
        }
        expect_run(dir, tool({"scene", "scene"}), 1, c.output, expected);
    }
}

// A temporary file that an interrupted run left is replaced by the next run, which holds the
// backup name and so is the only one that can.
TEST_P(Protocol, ReplacesATemporaryFileLeftByAnInterruptedRun)
{
    ScratchDir dir;
    dir.write({{source(), source_text()}, {"scene.doc", old_doc}, {"scene.doc.zelmap-new", "file ti"}});
    expect_run(dir, tool({"scene", "scene"}), 0, "",
               {{source(), source_text()}, {"scene.doc", new_doc()}});

    // A rename by a hard link that a kill stopped between its link and its unlink leaves the
    // temporary name as a second name of the documentation file; freeing it changes that file's
    // status, which the run must not take for a change by another program, as it once did.
    if (!testing_windows_build()) {
        ScratchDir linked;
        linked.write(inputs());
        ASSERT_EQ(link((linked.path() + "/scene.doc").c_str(),
                       (linked.path() + "/scene.doc.zelmap-new").c_str()),
                  0);
        expect_run(linked, tool({"scene", "scene"}), 0, "",
                   {{source(), source_text()}, {"scene.doc", new_doc()}});

        // The same stop leaves the new file under both names. Once its leftover backup is
        // deleted, as the next run's message says, the file is up to date: that run leaves it
        // as it is and frees the second name, which would otherwise stay for good. A dry run
        // changes nothing, and a file of its own under the name is left to the run that writes.
        const Files done{{source(), source_text()}, {"scene.doc", new_doc()}};
        ScratchDir stopped;
        stopped.write(done);
        ASSERT_EQ(link((stopped.path() + "/scene.doc").c_str(),
                       (stopped.path() + "/scene.doc.zelmap-new").c_str()),
                  0);
        Files both_names = done;
        both_names["scene.doc.zelmap-new"] = new_doc();
        expect_run(stopped, tool({"-n", "scene", "scene"}), 0, "scene.doc is up to date.\n",
                   both_names);
        expect_run(stopped, tool({"scene", "scene"}), 0, "", done);
        ScratchDir copied;
        copied.write(both_names);
        expect_run(copied, tool({"scene", "scene"}), 0, "", both_names);
    }

    // A folder under that name is no file of ours: the run says why it cannot go on.
    ScratchDir taken;
    taken.write(inputs());
    std::filesystem::create_directory(taken.path() + "/scene.doc.zelmap-new");
    Files left = inputs();
    left["scene.doc.zelmap-new/"] = "";
    expect_run(taken, tool({"scene", "scene"}), 1,
               "Error opening output file scene.doc.\n" +
                   std::string(testing_windows_build() ? "  Permission denied\n" : "  Is a directory\n"),
               left);
}

// Files as DOS and Windows programs name them: where the name with the extension in lower case
// is not there and the one in upper case is, that one is used, with the backup and temporary
// names in its case; a name that is there as given is used as it is; and a file whose name
// differs in case only is named in the message, with what to do.
TEST_P(Protocol, FindsNamesWithTheirExtensionsInUpperCase)
{
    if (testing_windows_build())
        GTEST_SKIP() << "Windows folders ignore case: another test runs there";
    const std::string ext = source().substr(source().find('.'));  // ".tfw" or ".fgd"
    std::string upper_ext = ext;
    for (char& c : upper_ext)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const Files upper = {{"SCENE" + upper_ext, source_text()}, {"SCENE.DOC", old_doc}};
    Files upper_done = upper;
    upper_done["SCENE.DOC"] = new_doc();
    Files upper_bak_taken = upper;
    upper_bak_taken["SCENE.BAK/"] = "";
    const Files mixed = {{"Scene" + upper_ext, source_text()}, {"Scene.DOC", old_doc}};
    Files mixed_done = mixed;
    mixed_done["Scene.DOC"] = new_doc();
    // Both cases at once: the names as given; the other two files are another raster's.
    Files both = inputs();
    both["scene" + upper_ext] = "not read";
    both["scene.DOC"] = "not read";
    Files both_done = both;
    both_done["scene.doc"] = new_doc();
    const Files other_case_doc = {{source(), source_text()}, {"Scene.Doc", old_doc}};
    struct Case {
        const char* name;
        Files given;
        std::string base;
        int status;
        std::string output;
        Files left;
    };
    const Case cases[] = {
        {"in upper case", upper, "SCENE", 0, "", upper_done},
        {"the backup name in the same case", upper_bak_taken, "SCENE", 1,
         "Error:  could not rename SCENE.DOC to SCENE.BAK.\n"
         "  SCENE.BAK is a folder: move it away, then run again\n",
         upper_bak_taken},
        {"a mixed-case base name", mixed, "Scene", 0, "", mixed_done},
        {"both cases at once", both, "scene", 0, "", both_done},
        // The documentation file is the first the run looks for: SCENE.DOC is not scene's, where
        // the folder minds case. Once the run took it all the same, and went on to the source.
        {"a base name in another case", upper, "scene", 1,
         "Error:  could not rename scene.doc to scene.bak.\n"
         "  there is no documentation file scene.doc\n"
         "  SCENE.DOC is there: give its base name as it stands, SCENE\n",
         upper},
        {"a documentation file whose extension is in neither case", other_case_doc, "scene", 1,
         "Error:  could not rename scene.doc to scene.bak.\n"
         "  there is no documentation file scene.doc\n"
         "  Scene.Doc is there, its name in another case: rename it to scene.doc\n",
         other_case_doc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write(c.given);
        expect_run(dir, tool({c.base, c.base}), c.status, c.output, c.left);
    }
}

// In a folder that ignores case, as every folder on Windows does, the files keep the names they
// have there, whatever case the names were typed in; the backup name is the one the folder
// sees, so that a folder in another case is in its way. (The file systems that ignore case on
// Linux are mounted by their own test.)
TEST_P(Protocol, KeepsTheNamesThatAFolderWhichIgnoresCaseHolds)
{
    if (!testing_windows_build())
        GTEST_SKIP() << "the folders here mind case";
    std::string upper_source = source();
    for (char& c : upper_source)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const Files given = {{upper_source, source_text()}, {"SCENE.DOC", old_doc}};
    ScratchDir dir;
    dir.write(given);
    expect_run(dir, tool({"scene", "scene"}), 0, "",
               {{upper_source, source_text()}, {"SCENE.DOC", new_doc()}});
    dir.lay(given);
    dir.write({{"Scene.Bak/", ""}});
    Files left = given;
    left["Scene.Bak/"] = "";
    expect_run(dir, tool({"scene", "scene"}), 1,
               "Error:  could not rename SCENE.DOC to SCENE.BAK.\n"
               "  SCENE.BAK is a folder: move it away, then run again\n",
               left);
}

// A documentation file that is a symbolic link: the file it finally leads to is updated, its
// folder holds the backup and the temporary file, and the links stay as they are.
TEST_P(Protocol, UpdatesTheFileThatALinkLeadsTo)
{
    if (testing_windows_build())
        GTEST_SKIP() << "symbolic links are made for the programs that run natively";
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // name, what it holds
    };
    const Case cases[] = {
        {"a link into a folder", {{"scene.doc", "data/real.doc"}}},
        {"a link to a link", {{"scene.doc", "other.doc"}, {"other.doc", "data/real.doc"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const fs::path top = dir.path();
        dir.write({{source(), source_text()}});
        fs::create_directory(top / "data");
        std::ofstream(top / "data" / "real.doc", std::ios::binary) << old_doc;
        // Each link reads as the file it leads to.
        Files expected = {{source(), source_text()}, {"data/", ""}};
        for (const auto& [name, target] : c.links) {
            fs::create_symlink(target, top / name);
            expected[name] = new_doc();
        }
        expect_run(dir, tool({"scene", "scene"}), 0, "", expected);
        for (const auto& [name, target] : c.links) {
            ASSERT_TRUE(fs::is_symlink(top / name)) << name;
            EXPECT_EQ(fs::read_symlink(top / name), target);
        }
        std::vector<std::string> in_data;
        for (const fs::directory_entry& entry : fs::directory_iterator(top / "data"))
            in_data.push_back(entry.path().filename().string());
        EXPECT_EQ(in_data, std::vector<std::string>{"real.doc"});
    }
    // A relative link in another folder leads from that folder, not from the one the run
    // starts in, where a file of the same name stands too.
    ScratchDir dir;
    const fs::path top = dir.path();
    fs::create_directory(top / "sub");
    const std::string decoy = "min. X      : another raster's file\n";
    dir.write({{"sub/" + source(), source_text()}, {"sub/real.doc", old_doc}, {"real.doc", decoy}});
    fs::create_symlink("real.doc", top / "sub" / "scene.doc");
    EXPECT_EQ(run_program(tool({"sub/scene", "sub/scene"}), top).status, 0);
    std::ifstream updated(top / "sub" / "real.doc", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(updated), {}),
              new_doc());
    EXPECT_EQ(dir.read().at("real.doc"), decoy);
    EXPECT_TRUE(fs::is_symlink(top / "sub" / "scene.doc"));
}

// A file that another program holds open for a moment, as a virus scanner may, is waited for
// about half a second on Windows; one held longer gives the rename message.
TEST_P(Protocol, WaitsForAFileHeldByAnotherProgram)
{
    if (!testing_windows_build())
        GTEST_SKIP() << "only Windows refuses to rename a file that another program holds";
    struct Case {
        const char* name;
        std::string milliseconds;
        int status;
        std::string output;
        Files files;
    };
    const Case cases[] = {
        {"held for a moment", "100", 0, "",
         {{source(), source_text()}, {"scene.doc", new_doc()}, {"held", ""}}},
        {"held for long", "5000", 1,
         "Error opening input file scene.doc.\n  The file is in use by another program\n",
         {{source(), source_text()}, {"scene.doc", old_doc}, {"held", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write(inputs());
        BackgroundProgram holder(helper_command("hold_file", {"scene.doc", "held", c.milliseconds}), dir.path());
        for (int wait = 0; wait < 2000 && dir.read().count("held") == 0; ++wait)
            usleep(10000);
        ASSERT_EQ(dir.read().count("held"), 1u) << "the helper did not take the file";
        expect_run(dir, tool({"scene", "scene"}), c.status, c.output, c.files);
    }
}

// A fault for strace: the `nth` call named `call` on `file`, found in a trace of a clean run;
// with no file, the `nth` call of that name in the run, or every one where `nth` is 0.
struct Injection {
    std::string call;
    std::string file;
    std::string error;
    int nth = 1;
};

std::vector<std::string> resolve(const std::vector<Injection>& injections,
                                 const std::vector<TracedCall>& calls)
{
    std::vector<std::string> faults;
    for (const Injection& injection : injections) {
        if (!injection.file.empty()) {
            faults.push_back(
                fault_at(find_call(calls, injection.call, injection.file, injection.nth),
                         injection.error));
            continue;
        }
        std::string fault = injection.call + ":error=" + injection.error;
        if (injection.nth > 0)
            fault += ":when=" + std::to_string(injection.nth);
        faults.push_back(fault);
    }
    return faults;
}

// Failures of the system calls themselves, made by strace in the real program. The sweep of
// every call is in e2e_faults_test.cpp; these are the cases it does not make.
TEST_P(Protocol, SurvivesFailingSystemCalls)
{
    if (strace_path().empty() || testing_other_build())
        GTEST_SKIP() << "faults are injected with strace into the native programs only";
    const Files done = {{source(), source_text()}, {"scene.doc", new_doc()}};
    const Files with_backup = {
        {source(), source_text()}, {"scene.doc", old_doc}, {"scene.bak", "someone's file\n"}};
    std::vector<TracedCall> calls;
    {
        ScratchDir dir;
        dir.write(inputs());
        calls = trace_file_calls(tool({"scene", "scene"}), dir.path());
    }
    struct Case {
        const char* name;
        std::vector<Injection> faults;
        Files given;
        int status;
        std::optional<std::string> output;  // none where another test asserts the message
        Files files;
    };
    const std::string refused = "Error:  could not rename scene.doc to scene.bak.\n";
    const Files crlf_large = {{source(), source_text()}, {"scene.doc", crlf(large_doc(8000))}};
    // A backup name that is taken gives the leftover advice, asserted where the rename is
    // refused without faults.
    const std::nullopt_t taken = std::nullopt;
    // The new file's creation, where the system makes it without a name (O_TMPFILE), refused.
    Injection no_unnamed_files = {"openat", "", "EOPNOTSUPP", 0};
    for (const TracedCall& call : calls) {
        if (call.name == "openat" && call.args.find("O_TMPFILE") != std::string::npos)
            no_unnamed_files.nth = call.occurrence;
    }
    EXPECT_NE(no_unnamed_files.nth, 0) << "no file made without a name in the trace";
    const Case cases[] = {
        // The backup is the old documentation file, and is named so.
        {"no descriptor left for the documentation file", {{"openat", "scene.doc", "EMFILE"}},
         inputs(), 1, "Error opening input file scene.doc.\n  Too many open files\n", inputs()},
        {"putting back fails too",
         {{"write", "scene.doc", "ENOSPC"}, {"renameat2", "", "EACCES", 2}}, inputs(), 1,
         "Error writing output file scene.doc.\n  No space left on device\n"
         "Error:  could not rename scene.bak to scene.doc.\n  Permission denied\n",
         {{source(), source_text()}, {"scene.bak", old_doc}}},
        {"rename by link where RENAME_NOREPLACE is missing", {{"renameat2", "", "EINVAL", 0}},
         inputs(), 0, "", done},
        {"the link refuses an existing backup", {{"renameat2", "", "EINVAL", 0}}, with_backup, 1,
         taken, with_backup},
        {"the link is taken back when the old name stays",
         {{"renameat2", "", "EINVAL", 0}, {"unlinkat", "", "EACCES", 1}}, inputs(), 1,
         refused + "  Permission denied\n", inputs()},
        // A file system without hard links has no files made without a name either.
        {"test and rename where there are no hard links",
         {{"renameat2", "", "EINVAL", 0}, {"linkat", "", "EPERM", 0}, no_unnamed_files},
         inputs(), 0, "", done},
        {"the test refuses an existing backup",
         {{"renameat2", "", "EINVAL", 0}, {"linkat", "", "EPERM", 0}, no_unnamed_files},
         with_backup, 1, taken, with_backup},
        // A folder that may not be read is held by a descriptor that only names files, and
        // opened again to be synced (fsync 2 is refused on that descriptor, 3 is the sync): a
        // sync that fails there puts the file back.
        {"the sync of a folder that may not be read fails",
         {{"openat", ".", "EACCES"}, {"fsync", "", "EIO", 3}}, inputs(), 1,
         "Error writing output file scene.doc.\n  Input/output error\n", inputs()},
        // No /proc, as in a mount namespace without it: a file made without a name could not
        // be named, so the new file is made under the temporary name, and the run succeeds.
        {"no /proc to name a file made without a name by",
         {{"faccessat2", "", "ENOENT", 0}, {"linkat", "", "ENOENT", 0}}, inputs(), 0, "", done},
        // A long run of unchanged carriage return and line feed lines goes out in one writev
        // with the changed lines before it: that write failing puts the file back.
        {"the write of a long run fails", {{"writev", "", "ENOSPC", 0}}, crlf_large, 1,
         "Error writing output file scene.doc.\n  No space left on device\n", crlf_large},
        // A file system without modes goes on only where the new file has the old one's bits
        // all the same (a mounted FAT image shows that): here it has 0600, the old one 0644.
        {"no modes, and the new file's bits not the old one's", {{"fchmod", "", "ENOSYS", 0}},
         inputs(), 1,
         "Error:  the new scene.doc could not be given the permissions of the old one.\n"
         "  scene.doc is as it was: a run never gives the file wider access than it had\n"
         "  Function not implemented\n",
         inputs()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write(c.given);
        const std::vector<std::string> argv =
            with_faults(resolve(c.faults, calls), tool({"scene", "scene"}));
        if (c.output)
            expect_run(dir, argv, c.status, *c.output, c.files);
        else
            expect_outcome(dir, argv, c.status, c.files);
    }
}

// A read of the old file that fails in its second look, which makes the diff of a dry run, is
// a read error of the documentation file with the system's reason. Once it was called a failure
// to write the output file, with no reason, in a run that writes nothing.
TEST_P(Protocol, ADryRunThatCannotReadTheFileAgainSaysSo)
{
    if (strace_path().empty() || testing_other_build())
        GTEST_SKIP() << "faults are injected with strace into the native programs only";
    const std::vector<std::string> argv = tool({"-n", "scene", "scene"});
    std::vector<TracedCall> calls;
    {
        ScratchDir dir;
        dir.write(inputs());
        calls = trace_file_calls(argv, dir.path());
    }
    // The second look is the documentation file opened last, on the highest descriptor.
    int second_look = -1;
    for (const TracedCall& call : calls) {
        if (call.name == "read" && call.file == "scene.doc")
            second_look = std::max(second_look, std::atoi(call.args.c_str()));
    }
    TracedCall first_read;
    for (const TracedCall& call : calls) {
        if (call.name == "read" && call.file == "scene.doc" &&
            std::atoi(call.args.c_str()) == second_look) {
            first_read = call;
            break;
        }
    }
    ASSERT_FALSE(first_read.name.empty());
    ScratchDir dir;
    dir.write(inputs());
    expect_run(dir, with_faults({fault_at(first_read, "EIO")}, argv), 1,
               "Error reading input file scene.doc.\n  Input/output error\n", inputs());
}

// A pass that reads fewer bytes than the old file holds, which no other program changed, is the
// run's own failure, and says so: strace makes a read of the old file give nothing. Once this
// said that another program had changed the file, and to run again, which gave the same.
TEST_P(Protocol, APassThatReadsShortIsNoChangeByAnotherProgram)
{
    if (strace_path().empty() || testing_other_build())
        GTEST_SKIP() << "reads are cut short by strace in the native programs only";
    std::vector<TracedCall> calls;
    {
        ScratchDir dir;
        dir.write(inputs());
        calls = trace_file_calls(tool({"scene", "scene"}), dir.path());
    }
    const TracedCall first_read = find_call(calls, "read", "scene.doc");
    const std::string short_read = "Error reading input file scene.doc.\n  the run read 0 of its " +
                                   std::to_string(old_doc.size()) + " bytes\n";
    for (const bool dry_run : {false, true}) {
        SCOPED_TRACE(dry_run ? "a dry run" : "a run");
        ScratchDir dir;
        dir.write(inputs());
        const std::string cut = "read:retval=0:when=" + std::to_string(first_read.occurrence);
        std::vector<std::string> args = {"scene", "scene"};
        if (dry_run)
            args.insert(args.begin(), "-n");
        expect_run(dir, with_faults({cut}, tool(args)), 1, short_read, inputs());
    }
}

// A dry run foretells what would refuse the run's renames and its new file, with the run's own
// message and status: once it printed its diff and exited 0, and the run then failed. Each case
// is made where this machine allows it: another user, the file flags, mounts.
TEST_P(Protocol, ADryRunForetellsTheRefusalsOfTheRun)
{
    if (testing_windows_build())
        GTEST_SKIP() << "Windows tells these refusals only by trying";
    const std::string refused = "Error:  could not rename scene.doc to scene.bak.\n  ";
    struct Case {
        const char* name;
        std::string setup;     // a shell command in the folder; the case is passed over where it fails
        std::string teardown;  // run from the root, with the folder's path after it
        bool other_user;       // the tool run by a user who may read the folder, not write it
        std::string output;
    };
    const Case cases[] = {
        {"a folder the user may not write", "true", "true", true,
         refused + "Permission denied\n"},
        {"an immutable file", "chattr +i scene.doc", "chattr -i", false,
         refused + "Operation not permitted\n"},
        {"an append-only folder", "chattr +a .", "chattr -a", false,
         refused + "Operation not permitted\n"},
        {"a file that is a mount point", "mount --bind scene.doc scene.doc", "umount",
         false, refused + "Device or resource busy\n"},
        {"a read-only file system",
         "mount --bind . . && mount -o remount,bind,ro . .", "umount", false,
         refused + "Read-only file system\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.other_user && (geteuid() != 0 || testing_other_build() ||
                             run_program({"sh", "-c", "command -v setpriv"}, ".").status != 0))
            continue;  // only root, natively, runs the tool as another user
        ScratchDir dir;
        dir.set_mode("", 0755);
        dir.write(inputs());
        if (run_program({"sh", "-c", c.setup + " 2>/dev/null"}, dir.path()).status != 0)
            continue;  // not on this machine
        const std::vector<std::string> command =
            c.other_user ? tool_as(GetParam().name, dir, 1001, 1001, "", {}) : tool({});
        for (const char* option : {"-n", "-q"}) {
            SCOPED_TRACE(option);
            // The run of another build renames by a link and an unlink, which these refuse
            // otherwise: only the dry run is the same there.
            if (testing_other_build() && std::string(option) == "-q")
                continue;
            std::vector<std::string> argv = command;
            argv.insert(argv.end(), {option, "scene", "scene"});
            const RunResult run = run_program(argv, dir.path());
            EXPECT_EQ(run, (RunResult{1, c.output}));
        }
        const std::string target =
            c.setup.find("scene.doc") != std::string::npos ? dir.path() + "/scene.doc" : dir.path();
        (void)run_program({"sh", "-c", c.teardown + " '" + target + "'"}, "/");
        Files left = dir.read();
        left.erase(GetParam().name + "-copy");
        EXPECT_EQ(left, inputs());
    }

    // A name that leaves no room for the temporary name: the run is refused once it has taken
    // the backup name, and puts the file back.
    const std::string base(250, 'x');  // 254 bytes with ".doc", 265 with ".doc.zelmap-new"
    ScratchDir dir;
    const Files given = {{base + GetParam().source.substr(5), source_text()}, {base + ".doc", old_doc}};
    dir.write(given);
    for (const char* option : {"-n", "-q"})
        expect_run(dir, tool({option, base, base}), 1,
                   "Error opening output file " + base + ".doc.\n  File name too long\n", given);
}

}  // namespace
