// The documentation file's owner in the process, on a real folder through a scripted disk: its
// checks refuse a file that another run or program holds or changes, and name what stands
// under the backup name, before anything changes; a file up to date loses only a second name.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_on_disk.h"

namespace {

// Puts another file under the name `name` of `dir`, as an editor saves: written beside it, then
// renamed over it.
void save_over(const ScratchDir& dir, const std::string& name, const std::string& bytes)
{
    const std::string path = dir.path() + "/" + name;
    std::ofstream(path + ".saved", std::ios::binary) << bytes;
    ASSERT_EQ(std::rename((path + ".saved").c_str(), path.c_str()), 0);
}

// Another program's change between two checks, made right before a call of the owner's, is
// refused by the check after it, with every file as that change left it.
TEST(DocumentationFile, RefusesAChangeMadeBetweenTwoOfItsChecks)
{
    struct Case {
        const char* name;
        Files before;
        ScriptLine at;
        Fault fault;
        const char* named;  // the file that the refusal names
        Files left;
    };
    ScratchDir dir;
    const auto save_another = [&] { save_over(dir, "scene.doc", "another\n"); };
    const auto make_lower_case = [&] { dir.write({{"scene.doc", "made meanwhile\n"}}); };
    const Files another = {{"scene.doc", "another\n"}, {"scene.tfw", valley_world_file}};
    const Case cases[] = {
        // Check 3: the second opening (for the comparison) is of another file.
        {"before the comparison's opening", valley_raster(),
         {DiskCall::OpenDocumentation, "scene.doc", 2, 0, save_another}, Fault::ReplacedUnseen,
         "scene.doc", another},
        // Check 5: the comparison's opening closed, the name has another file; the old file,
        // its one name gone, has a new status change time, which tells it first.
        {"while the new bytes were compared", valley_raster(),
         {DiskCall::Close, "scene.doc", 1, 0, save_another}, Fault::ChangedWhileRead,
         "scene.doc", another},
        // Check 1: scene.DOC was taken because no scene.doc stood there; one made before the
        // lock is taken is another run's, or a file just made, and the run leaves both.
        {"a name of the case passed over, made before the lock",
         {{"scene.DOC", valley_doc}, {"scene.tfw", valley_world_file}},
         {DiskCall::Lock, "scene.DOC", 1, 0, make_lower_case}, Fault::RunInProgress,
         "scene.doc",
         {{"scene.DOC", valley_doc},
          {"scene.doc", "made meanwhile\n"},
          {"scene.tfw", valley_world_file}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.lay(c.before);
        ScriptedDisk disk({c.at});
        const RunReport report = run_on_disk(dir, disk);
        EXPECT_EQ(report.failure.fault, c.fault);
        EXPECT_EQ(report.failure.file, dir.path() + "/" + c.named);
        EXPECT_FALSE(report.updated);
        EXPECT_EQ(dir.read(), c.left);
    }
}

// Check 1: a file that another run holds locked is refused, and nothing changes.
TEST(DocumentationFile, RefusesAFileThatAnotherRunHolds)
{
    ScratchDir dir;
    dir.lay(valley_raster());
    const int held = open((dir.path() + "/scene.doc").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    ScriptedDisk disk;
    const RunReport report = run_on_disk(dir, disk);
    close(held);
    EXPECT_EQ(report.failure.fault, Fault::RunInProgress);
    EXPECT_EQ(dir.read(), valley_raster());
}

// Check 2: what stands under the backup name, named for what it is; where locks held on other
// machines may go unseen, a regular file there may be such a run's, which the refusal says,
// with how long the file has stood unchanged.
// Where the walk's listing named no backup, the run does not look for one before it renames:
// one made after that listing is met by the rename, which never replaces it, and named the same.
TEST(DocumentationFile, NamesWhatStandsUnderTheBackupName)
{
    struct Case {
        const char* name;
        Files backup;
        bool locks_unseen;
        bool listed;  // by the walk, before the run
        Fault fault;
    };
    const Case cases[] = {
        {"a file no run holds", {{"scene.bak", "left\n"}}, false, true, Fault::BackupBesideDoc},
        {"the same, where runs elsewhere go unseen", {{"scene.bak", "left\n"}}, true, true,
         Fault::BackupBesideDocUnseenRuns},
        {"a folder", {{"scene.bak/", ""}}, false, true, Fault::BackupIsFolder},
        {"a file made after the walk listed the folder", {{"scene.bak", "left\n"}}, false,
         false, Fault::BackupBesideDoc},
        {"a folder made after the walk listed the folder", {{"scene.bak/", ""}}, false, false,
         Fault::BackupIsFolder},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.lay(valley_raster());
        dir.write(c.backup);
        ScriptedDisk disk;
        disk.locks_unseen = c.locks_unseen;
        const RunReport report = run_on_disk(dir, disk, {}, "scene", c.listed);
        // The rename, made only where no look came before it.
        EXPECT_EQ(disk.calls(DiskCall::Rename, "scene.doc"), c.listed ? 0 : 1);
        EXPECT_EQ(report.failure.fault, c.fault);
        EXPECT_EQ(report.failure.subject, dir.path() + "/scene.bak");
        EXPECT_EQ(report.failure.detail.empty(), !c.locks_unseen);
        Files left = valley_raster();
        left.insert(c.backup.begin(), c.backup.end());
        EXPECT_EQ(dir.read(), left);
    }
}

// Check 6: a dry run that would change the file gives the refusal that step 1 would give, and
// changes nothing.
TEST(DocumentationFile, ADryRunForeseesTheRefusalOfTheBackupRename)
{
    ScratchDir dir;
    dir.lay(valley_raster());
    ScriptedDisk disk({{DiskCall::ForeseeRename, "scene.doc", 1, EROFS}});
    RunMode mode;
    mode.dry_run = true;
    const RunReport report = run_on_disk(dir, disk, mode);
    EXPECT_EQ(report.failure.fault, Fault::Rename);
    EXPECT_EQ(report.failure.subject, dir.path() + "/scene.bak");
    EXPECT_EQ(dir.read(), valley_raster());
}

// The end of a run on a file up to date: a second name of the file under the temporary name,
// which a rename by link cut off leaves, goes; the file keeps its bytes.
TEST(DocumentationFile, AFileUpToDateLosesASecondNameLeftUnderTheTemporaryName)
{
    ScratchDir dir;
    dir.lay({{"scene.doc", valley_new_doc()}, {"scene.tfw", valley_world_file}});
    ASSERT_EQ(link((dir.path() + "/scene.doc").c_str(),
                   (dir.path() + "/scene.doc.zelmap-new").c_str()),
              0);
    ScriptedDisk disk;
    const RunReport report = run_on_disk(dir, disk);
    EXPECT_FALSE(report.failure);
    EXPECT_TRUE(report.up_to_date);
    EXPECT_EQ(dir.read(), (Files{{"scene.doc", valley_new_doc()}, {"scene.tfw", valley_world_file}}));
}

}  // namespace
