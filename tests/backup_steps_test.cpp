// The backup steps in the process, on a real folder through a scripted disk: a failure of each
// step's calls puts the documentation file back, or leaves what the steps say it leaves; a
// change by another program between two calls is seen, by the times or by the bytes; and step
// 4's sync is the shared one where runs share them.
#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crlf.h"
#include "folder_syncs.h"
#include "run_on_disk.h"

namespace {

const std::string temporary = "scene.doc.zelmap-new";

Files with(Files files, const std::string& name, const std::string& bytes)
{
    files[name] = bytes;
    return files;
}
Files without(Files files, const std::string& name)
{
    files.erase(name);
    return files;
}

const Files old_files = valley_raster();
const Files new_files = with(old_files, "scene.doc", valley_new_doc());
const Files new_beside_backup = with(new_files, "scene.bak", valley_doc);
const Files backup_alone = with(without(old_files, "scene.doc"), "scene.bak", valley_doc);

// valley_doc with one word changed for another of its length: a write that keeps the size.
std::string same_size_change()
{
    std::string changed = valley_doc;
    changed.replace(changed.find("byte"), 4, "word");
    return changed;
}

// Writes `bytes` into the file `name` of `dir`, which stays the same file.
void write_into(const ScratchDir& dir, const std::string& name, const std::string& bytes)
{
    std::ofstream(dir.path() + "/" + name, std::ios::binary) << bytes;
}

TEST(BackupSteps, AFailedCallPutsTheFileBackOrLeavesWhatItsStepLeaves)
{
    struct Case {
        const char* name;
        std::vector<ScriptLine> script;
        bool times_tell;
        Fault fault;
        const char* failed_file;  // the file that the failure names
        Fault put_back;
        bool updated;
        Files left;
    };
    const Case cases[] = {
        // Step 1: nothing changed yet.
        {"the backup rename", {{DiskCall::Rename, "scene.doc", 1, EACCES}}, true, Fault::Rename,
         "scene.doc", Fault::None, false, old_files},
        // Step 2, 3 and 4: the old file back under its name.
        {"the new file's creation", {{DiskCall::CreateUnnamed, "", 1, EIO}}, true,
         Fault::OpenOutput, "scene.doc", Fault::None, false, old_files},
        {"the sync of the new file", {{DiskCall::SyncFile, "", 1, EIO}}, true, Fault::WriteError,
         "scene.doc", Fault::None, false, old_files},
        // The new file, made without a name, is named by a link straight to the documentation
        // name once synced, then closed: a failure of either leaves nothing of it.
        {"the new file's name", {{DiskCall::GiveName, "scene.doc", 1, ENOSPC}}, true,
         Fault::WriteError, "scene.doc", Fault::None, false, old_files},
        // (The first close under the documentation name is that of the comparison's opening.)
        {"the close of the new file", {{DiskCall::Close, "scene.doc", 2, EIO}}, true,
         Fault::WriteError, "scene.doc", Fault::None, false, old_files},
        // Made under the temporary name where the system makes no unnamed files, then renamed.
        {"the close of the new file under the temporary name",
         {{DiskCall::CreateUnnamed, "", 1, EOPNOTSUPP}, {DiskCall::Close, temporary, 1, EIO}},
         true, Fault::WriteError, "scene.doc", Fault::None, false, old_files},
        {"the documentation name by a rename",
         {{DiskCall::CreateUnnamed, "", 1, EOPNOTSUPP}, {DiskCall::Rename, temporary, 1, EIO}},
         true, Fault::WriteError, "scene.doc", Fault::None, false, old_files},
        {"the folder's sync", {{DiskCall::SyncFolder, "", 1, EIO}}, true, Fault::WriteError,
         "scene.doc", Fault::None, false, old_files},
        // Where the bytes are the witness, the second reading of the backup before the new file
        // takes the name (reads 1 and 2: its bytes, then its end).
        {"the backup read again in step 2", {{DiskCall::ReadSome, "scene.bak", 1, EIO}}, false,
         Fault::ReadError, "scene.doc", Fault::None, false, old_files},
        // The put-back's own rename fails: the old bytes stay under the backup name.
        {"step 3 and the put-back",
         {{DiskCall::GiveName, "scene.doc", 1, EIO}, {DiskCall::Rename, "scene.bak", 1, EACCES}},
         true, Fault::WriteError, "scene.doc", Fault::Rename, false, backup_alone},
        // Step 5: the new file is in place; the backup stays.
        {"the backup's delete", {{DiskCall::Remove, "scene.bak", 1, EACCES}}, true,
         Fault::Delete, "scene.bak", Fault::None, true, new_beside_backup},
        {"the backup read again in step 5", {{DiskCall::ReadSome, "scene.bak", 3, EIO}}, false,
         Fault::Delete, "scene.bak", Fault::None, true, new_beside_backup},
        // A system that cannot make a file without a name: the new file is made under the
        // temporary name, and the run succeeds.
        {"no unnamed files", {{DiskCall::CreateUnnamed, "", 1, EOPNOTSUPP}}, true, Fault::None,
         "", Fault::None, true, new_files},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.lay(old_files);
        ScriptedDisk disk(c.script);
        disk.times_tell = c.times_tell;
        const RunReport report = run_on_disk(dir, disk);
        EXPECT_EQ(report.failure.fault, c.fault);
        if (c.fault != Fault::None) {
            EXPECT_EQ(report.failure.file, dir.path() + "/" + c.failed_file);
        }
        EXPECT_EQ(report.put_back.fault, c.put_back);
        EXPECT_EQ(report.updated, c.updated);
        EXPECT_EQ(dir.read(), c.left);
    }
}

// Another program writes into the old file, its size kept, and on a disk whose times tell no
// write only its bytes show it: before the new file takes the name, the file is put back with
// what the write left; after, the new file stays and so does the backup, for the user to see.
TEST(BackupSteps, AWriteThatTheTimesDoNotShowIsSeenByTheBytes)
{
    struct Case {
        const char* name;
        ScriptLine at;
        Fault fault;
        const char* failed_file;
        bool updated;
        Files left;
    };
    ScratchDir dir;
    const std::string changed = same_size_change();
    const auto write_backup = [&] { write_into(dir, "scene.bak", changed); };
    const Case cases[] = {
        // The second reading of step 2 begins with the backup's rewind (the first rewind of the
        // file under that name), that of step 5 with its second.
        {"in step 2", {DiskCall::Rewind, "scene.bak", 1, 0, write_backup}, Fault::ChangedWhileRead,
         "scene.doc", false, with(old_files, "scene.doc", changed)},
        {"before step 5", {DiskCall::Rewind, "scene.bak", 2, 0, write_backup},
         Fault::ChangedAfterRead, "scene.bak", true, with(new_files, "scene.bak", changed)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.lay(old_files);
        ScriptedDisk disk({c.at});
        disk.times_tell = false;
        const RunReport report = run_on_disk(dir, disk);
        EXPECT_EQ(report.failure.fault, c.fault);
        EXPECT_EQ(report.failure.file, dir.path() + "/" + c.failed_file);
        EXPECT_FALSE(report.put_back);
        EXPECT_EQ(report.updated, c.updated);
        EXPECT_EQ(dir.read(), c.left);
    }
}

// Where the bytes are the witness, every digest covers the whole file: a documentation file of
// more than a megabyte, many times the 64 KiB of one read, is updated, and its backup goes.
TEST(BackupSteps, ALargeFileIsReadWholeWhereTheBytesAreTheWitness)
{
    const int notes = 22000;  // about 50 bytes each
    ASSERT_GT(large_doc(notes).size(), 1000000u);
    std::string notes_lines;
    for (int i = 0; i < notes; ++i)
        notes_lines += "note " + std::to_string(i) + "   : a line that no key matches, kept as it is\n";
    // The bounds of 10 columns and 20 rows from valley_world_file, as in valley_new_doc.
    const std::string updated = crlf("file title  : large\ncolumns     : 10\nrows        : 20\n"
                                     "min. X      : 100.000000\n" +
                                     notes_lines +
                                     "max. X      : 120.000000\nmin. Y      : 160.000000\n"
                                     "max. Y      : 200.000000\nresolution  : 2.000000\n");
    ScratchDir dir;
    dir.lay({{"scene.doc", large_doc(notes)}, {"scene.tfw", valley_world_file}});
    ScriptedDisk disk;
    disk.times_tell = false;
    const RunReport report = run_on_disk(dir, disk);
    EXPECT_FALSE(report.failure) << static_cast<int>(report.failure.fault);
    EXPECT_TRUE(report.updated);
    EXPECT_EQ(dir.read(), (Files{{"scene.doc", updated}, {"scene.tfw", valley_world_file}}));
}

// Where runs share the folder syncs, step 4 is theirs, and no sync of the run's own is made;
// their failure is the step's, and the file is put back (by a sync of its own).
TEST(BackupSteps, TheNamesAreMadeDurableByTheSharedSyncWhereItIsGiven)
{
    struct Case {
        const char* name;
        int sync_fails_with;
        Fault fault;
        int own_syncs;
        Files left;
    };
    const Case cases[] = {
        {"the shared sync succeeds", 0, Fault::None, 0, new_files},
        {"the shared sync fails", EIO, Fault::WriteError, 1, old_files},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.lay(old_files);
        int shared = 0;
        FolderSyncs syncs([&](const Folder&) {
            ++shared;
            errno = c.sync_fails_with;
            return c.sync_fails_with != 0 ? SystemError::of_last_call() : SystemError();
        });
        ScriptedDisk disk;
        RunMode mode;
        mode.syncs = &syncs;
        const RunReport report = run_on_disk(dir, disk, mode);
        EXPECT_EQ(report.failure.fault, c.fault);
        EXPECT_EQ(shared, 1);
        EXPECT_EQ(disk.calls(DiskCall::SyncFolder, ""), c.own_syncs);
        EXPECT_EQ(dir.read(), c.left);
    }
}

// A new file made without a name is linked straight to the documentation name: the temporary
// name is looked at only where a leftover may stand there, and one that the walk's listing did
// not name (made after it) stays as it is, for the run never takes that name.
TEST(BackupSteps, TheTemporaryNameIsLookedAtOnlyWhereALeftoverMayStand)
{
    const Files leftover = {{"scene.doc.zelmap-new", "file ti"}};
    for (const bool listed : {true, false}) {
        SCOPED_TRACE(listed ? "listed" : "made after the listing");
        ScratchDir dir;
        dir.lay(old_files);
        dir.write(leftover);
        ScriptedDisk disk;
        const RunReport report = run_on_disk(dir, disk, {}, "scene", listed);
        EXPECT_FALSE(report.failure);
        EXPECT_TRUE(report.updated);
        EXPECT_EQ(disk.calls(DiskCall::StateOfName, temporary), listed ? 1 : 0);
        EXPECT_EQ(disk.calls(DiskCall::GiveName, "scene.doc"), 1);
        EXPECT_EQ(dir.read(), listed ? new_files : with(new_files, temporary, "file ti"));
    }
}

}  // namespace
