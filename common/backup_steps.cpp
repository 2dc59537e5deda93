// The backup steps, which rewrite a documentation file in place, and the put-back. The
// documentation file's folder is opened once, and every name below is one in it, wherever the
// folder is moved meanwhile. The file DOC comes from its owner's checks (documentation_file.h):
// locked by the run, its backup name BAK free, the new bytes found to differ from the old. The
// steps, with what then stands under the documentation name:
//   1. take_backup_name: DOC is renamed to BAK, never replacing a file. DOC: nothing, and the
//      old bytes under BAK.
//   2. write_new_file: the new file is created without a name where the system can, else under
//      the temporary name TMP; the file under BAK must be the one opened, unchanged; the writer
//      rewrites it into the new file, which is synced (and, under TMP, closed), and it must still
//      be unchanged after the pass (where times cannot tell, by its bytes, read again). DOC:
//      still nothing.
//   3. give_documentation_name: the new file is linked to DOC, or TMP renamed to it, never
//      replacing. DOC: the new bytes.
//   4. sync_names: the folder is synced, so that the names of steps 1 and 3 survive a power
//      cut; until then either may be lost, which leaves the old bytes under DOC or BAK.
//   5. delete_backup: BAK goes, unless another program changed it since it was read.
// A failure, an interrupt or an exception in steps 2 to 4 puts the documentation file back: the
// new file is closed and removed, BAK renamed to DOC and the folder synced. So DOC holds the old
// bytes, or nothing with the old bytes under BAK, or the complete new bytes.
#include "backup_steps.h"

#include <memory>
#include <string>

#include "error_or.h"
#include "file_bytes.h"
#include "steps.h"

namespace {

// The files of the steps, and where the new file stands, for the put-back to remove it. The
// state of the old file is noted again under the backup name (a rename changes its status
// change time) and after the pass, so that a change by another program is seen.
enum class NewFile { None, Unnamed, UnderTemporaryName, UnderDocumentationName };

struct StepFiles {
    DocumentationFile& doc;
    Disk& disk;
    File outfile;
    NewFile new_file = NewFile::None;
    std::optional<Warning> owner_changed;
    OwedBits owed;  // what the new file's writes take away, given after the last
    FileState before_rename;
    std::optional<FileState> after_rename;  // none where that look failed
    FileState renamed;
    FileState read;
};

// Step 1. The backup name may have been taken since the check: where the rename finds it taken,
// what stands there is named. The old file's state right
// before the rename tells a change that the rename itself makes from one by another program.
Failure take_backup_name(const RunNames& names, StepFiles& files)
{
    if (const SystemError error = files.disk.state_of(files.doc.held(), files.before_rename))
        return system_failure(Fault::ReadError, names.doc, error);
    const SystemError error =
        files.disk.rename_noreplace(names.folder, names.doc_name, names.bak_name);
    if (error && error.exists()) {
        if (Failure taken = files.doc.backup_name_taken(names))
            return taken;
    }
    if (!error) {
        // A look that fails leaves the check of the backup to the file's size and time.
        FileState after;
        if (!files.disk.state_of(files.doc.held(), after))
            files.after_rename = after;
        return {};
    }
    return system_failure(Fault::Rename, names.doc, error, names.bak);
}

// Step 2, the new file's access: exactly the old one's, or a refusal that names what could not
// be kept; only an owner that cannot be kept lets the run go on, with a warning.
Failure give_old_access(const RunNames& names, StepFiles& files)
{
    const GivenAccess given = files.disk.give_access_of(files.doc.held(), files.outfile, files.owed);
    const char* part = nullptr;
    switch (given.access) {
    case Access::Kept: return {};
    case Access::OwnerNotKept: {
        std::string old_owner;
        std::string new_owner;
        if (const SystemError error =
                files.disk.owners_of(files.doc.held(), files.outfile, old_owner, new_owner))
            return system_failure(Fault::OpenOutput, names.doc, error);
        files.owner_changed =
            Warning{WarningKind::OwnerNotKept, names.doc, std::move(old_owner), std::move(new_owner)};
        return {};
    }
    case Access::GroupNotKept: part = "group"; break;
    case Access::ModeNotKept: part = "permissions"; break;
    case Access::AccessListNotKept: part = "access control list"; break;
    case Access::StreamsNotKept: part = "alternate data streams"; break;
    case Access::AttributesNotKept: part = "read-only attribute"; break;
    case Access::AccessListNotDropped:
        return system_failure(Fault::AccessListNotDropped, names.doc, given.reason);
    }
    return system_failure(Fault::AccessNotKept, names.doc, given.reason, part);
}

// Frees the temporary name, which an interrupted run left taken; only the run that holds the
// backup name gets here, so it is that run's to free. Where that was a second name of the old
// file, as a rename by link cut off leaves, its removal is the run's own change of the old
// file's status: the look after the rename is taken again.
SystemError free_temporary_name(const RunNames& names, StepFiles& files)
{
    const SystemError error = files.disk.remove_file(names.folder, names.temporary_name);
    FileState now;
    if (!error && files.after_rename && !files.disk.state_of(files.doc.held(), now))
        files.after_rename = now;
    else
        files.after_rename.reset();
    return error;
}

// Step 2, for a new file made without a name, which never takes the temporary name: that name
// checked all the same, so that the run ends as one that makes its file under it would, and a
// dry run foresees. One that the folder cannot take is refused; a leftover under it, freed now,
// before the pass, whose reading the removal of a second name would change. The walk of a
// folder tells where no leftover can stand: its listing named none.
SystemError check_temporary_name(const RunNames& names, StepFiles& files)
{
    if (!files.doc.folder_takes(names.temporary_name))
        return name_too_long();
    if (!names.leftovers_may_stand)
        return {};
    FileState leftover;
    if (const SystemError error =
            files.disk.state_of_name(names.folder, names.temporary_name, leftover))
        return error.missing() ? SystemError() : error;
    return free_temporary_name(names, files);
}

// Step 2, the new file: made without a name where the system can, and named only once it is
// on the disk and checked, straight under the documentation name (step 3), so that its sync
// writes back no folder, which runs at once in one folder would otherwise wait on each other
// for, and no other name is looked up or made; else made under the temporary name, a leftover
// there removed first. The new file is reported under the name it is written for.
Failure create_new_file(const RunNames& names, StepFiles& files)
{
    const Folder& folder = names.folder;
    const std::string& temporary = names.temporary_name;
    Disk& disk = files.disk;
    SystemError error = disk.create_unnamed(folder, files.outfile);
    if (!error) {
        files.new_file = NewFile::Unnamed;
        error = check_temporary_name(names, files);
    } else if (error.unsupported()) {
        error = disk.create_like(folder, temporary, files.doc.held(), files.outfile);
        if (error && disk.name_exists(folder, temporary)) {
            error = free_temporary_name(names, files);
            if (!error)
                error = disk.create_like(folder, temporary, files.doc.held(), files.outfile);
        }
        if (!error)
            files.new_file = NewFile::UnderTemporaryName;
    }
    if (error)
        return system_failure(Fault::OpenOutput, names.doc, error);
    return give_old_access(names, files);
}

// Whether the old file is as it was opened, but for what the rename itself changed: unchanged
// until right before it, and from right after it until now. A rename gives the file a new
// status change time, and on some file systems (FAT through FUSE) a new modification time too,
// its size kept. Where the look after the rename failed, the size and the modification time
// tell.
bool unchanged_but_for_the_rename(const StepFiles& files)
{
    if (!files.after_rename)
        return same_contents(files.renamed, files.doc.opened());
    const FileState& after = *files.after_rename;
    // The look is at the open file, the same by its descriptor whatever the system says of its
    // volume there (Wine gives none right after a rename).
    return unchanged(files.before_rename, files.doc.opened()) &&
           after.size == files.before_rename.size && unchanged(files.renamed, after);
}

// Step 2, the file under the backup name: the one the run opened and locked, as it was then.
// Its state there is what the pass must leave it in.
Failure check_backup(const RunNames& names, StepFiles& files)
{
    if (const SystemError error =
            files.disk.state_of_name(names.folder, names.bak_name, files.renamed))
        return system_failure(Fault::ReadError, names.doc, error);
    if (!same_file(files.renamed, files.doc.opened()))
        return fail(Fault::ReplacedUnseen, names.doc);
    if (!unchanged_but_for_the_rename(files))
        return fail(Fault::ChangedWhileRead, names.doc);
    return {};
}

// Step 2, the new bytes: complete and on the disk only when every write, the sync and the close
// have succeeded, and made from the old file whole, unchanged while it was read. What a write
// takes away, the set-ID bits and the capability, is given after the last one.
Failure write_new_bytes(const RunNames& names, StepFiles& files, NewBytesWriter& writer)
{
    FileSink output(files.outfile);
    std::uint64_t bytes_read = 0;
    Sha256 digest;
    Sha256* const witness = files.doc.witness(digest);
    TRY(writer.write_new_bytes(files.doc.held(), output, bytes_read, witness));
    Disk& disk = files.disk;
    if (const SystemError error = disk.give_owed_bits(files.outfile, files.owed))
        return system_failure(Fault::AccessNotKept, names.doc, error, "permissions");
    if (const SystemError error = disk.sync_file(files.outfile))
        return system_failure(Fault::WriteError, names.doc, error);
    // A file without a name stays open until step 3 names it; one with a name is complete now.
    if (files.new_file == NewFile::UnderTemporaryName) {
        if (const SystemError error = disk.close_file(files.outfile))
            return system_failure(Fault::WriteError, names.doc, error);
    }
    TRY(files.doc.read_whole_since(names, files.renamed, bytes_read, files.read));
    // Where times cannot tell, the bytes the pass read must be those the comparison read, and
    // the old file must hold them still: a write into the part that the pass has read shows in
    // its bytes alone, read again before the new file takes the name, so that the old file is
    // put back with what that write left, as a disk whose times tell has it.
    if (witness != nullptr && !files.doc.read_as_compared(digest.finish()))
        return fail(Fault::ChangedWhileRead, names.doc);
    const ErrorOr<bool, SystemError> still = files.doc.still_holds_compared_bytes();
    if (still.is_error())
        return system_failure(Fault::ReadError, names.doc, still.error());
    if (!still.value())
        return fail(Fault::ChangedWhileRead, names.doc);
    return {};
}

// Step 2 whole: an interrupt is taken between its parts as well as inside them.
Failure write_new_file(const RunNames& names, StepFiles& files, NewBytesWriter& writer)
{
    const std::string& doc = names.doc;
    TRY(run_step(Fault::OpenOutput, doc, [&] { return create_new_file(names, files); }));
    // Checked once the run's own changes to it are made: a leftover temporary file that a
    // rename by link left as a second name of it goes before, and changes its status.
    TRY(run_step(Fault::ReadError, doc, [&] { return check_backup(names, files); }));
    TRY(interrupted());
    return run_step(Fault::WriteError, doc,
                    [&] { return write_new_bytes(names, files, writer); });
}

// Step 3. The last point at which an interrupt is taken: from here on the run completes. A new
// file without a name is linked straight to the documentation name, which a link never
// replaces, and closed; one under the temporary name is renamed to it, never replacing.
Failure give_documentation_name(const RunNames& names, StepFiles& files)
{
    if (Failure failure = interrupted())
        return failure;
    Disk& disk = files.disk;
    if (files.new_file == NewFile::Unnamed) {
        if (const SystemError error = disk.give_name(names.folder, files.outfile, names.doc_name))
            return system_failure(Fault::WriteError, names.doc, error);
        files.new_file = NewFile::UnderDocumentationName;
        if (const SystemError error = disk.close_file(files.outfile))
            return system_failure(Fault::WriteError, names.doc, error);
        return {};
    }
    if (const SystemError error =
            disk.rename_noreplace(names.folder, names.temporary_name, names.doc_name))
        return system_failure(Fault::WriteError, names.doc, error);
    files.new_file = NewFile::UnderDocumentationName;
    return {};
}

// Step 4. A name that may not survive a power cut is a new file not yet written. Runs at once
// in one folder share a sync that begins after their rename, where the run was given them.
Failure sync_names(const RunNames& names, StepFiles& files)
{
    if (const SystemError error = files.doc.make_names_durable(names))
        return system_failure(Fault::WriteError, names.doc, error);
    return {};
}

// Steps 2 to 4.
Failure put_new_file_in_place(const RunNames& names, StepFiles& files, NewBytesWriter& writer)
{
    TRY(write_new_file(names, files, writer));
    const std::string& doc = names.doc;
    TRY(run_step(Fault::WriteError, doc, [&] { return give_documentation_name(names, files); }));
    return run_step(Fault::WriteError, doc, [&] { return sync_names(names, files); });
}

// Step 5. The new file is safe: a backup that cannot go is reported and left, and so is one that
// another program changed since the pass read it, or that cannot be told unchanged: by its
// state, and where times cannot tell, by its bytes, read again.
Failure delete_backup(const RunNames& names, const StepFiles& files)
{
    FileState now;
    if (const SystemError error = files.disk.state_of(files.doc.held(), now))
        return system_failure(Fault::Delete, names.bak, error);
    if (!unchanged(now, files.read))
        return fail(Fault::ChangedAfterRead, names.bak, names.doc);
    const ErrorOr<bool, SystemError> still = files.doc.still_holds_compared_bytes();
    if (still.is_error())
        return system_failure(Fault::Delete, names.bak, still.error());
    if (!still.value())
        return fail(Fault::ChangedAfterRead, names.bak, names.doc);
    if (const SystemError error = files.disk.remove_file(names.folder, names.bak_name))
        return system_failure(Fault::Delete, names.bak, error);
    return {};
}

// Undoes a failed run: close and remove the new file, put the backup back, sync the folder.
// Errors of the close are of no account here: the run has failed already and the new file
// goes. The file operations come first, so that nothing but the message depends on memory. The
// old file stays open, and locked, until it is back under its name: until then another run
// that finds it under the backup name sees this one at work.
Failure put_back(const RunNames& names, StepFiles& files)
{
    Disk& disk = files.disk;
    if (files.outfile.is_open())
        (void)disk.close_file(files.outfile);
    // A new file without a name is gone with its close. If the temporary file stays, the next
    // run removes it; if the new documentation file stays, the rename below fails and says so.
    if (files.new_file == NewFile::UnderTemporaryName)
        (void)disk.remove_file(names.folder, names.temporary_name);
    else if (files.new_file == NewFile::UnderDocumentationName)
        (void)disk.remove_file(names.folder, names.doc_name);
    Failure failure;
    if (const SystemError error =
            disk.rename_noreplace(names.folder, names.bak_name, names.doc_name))
        failure = system_failure(Fault::Rename, names.bak, error, names.doc);
    // The old file is back under its name; a failed sync only leaves it to the system when that
    // name reaches the disk, and the run reports its failure already.
    else
        (void)disk.sync_folder(names.folder);
    files.doc.close();
    return failure;
}

// The start of the steps: the old file read again from its start, then step 1.
Failure rewind_and_take_backup_name(const RunNames& names, StepFiles& files)
{
    if (const SystemError error = files.disk.rewind_file(files.doc.held()))
        return system_failure(Fault::ReadError, names.doc, error);
    TRY(interrupted());
    return run_step(Fault::Rename, names.doc, names.bak,
                    [&] { return take_backup_name(names, files); });
}

}  // namespace

ProtocolReport replace_documentation_file(const RunNames& names, DocumentationFile& doc,
                                          NewBytesWriter& writer)
{
    ProtocolReport report;
    StepFiles files{doc, doc.disk(), {}, NewFile::None, {}, {}, {}, {}, {}, {}};

    // The old file, which the comparison read, is read by step 2 from its start again; then 1.
    // A refusal changes nothing; the file stays its owner's to close.
    report.failure = rewind_and_take_backup_name(names, files);
    if (report.failure)
        return report;

    // 2 to 4, or the put-back.
    if (Failure failure = put_new_file_in_place(names, files, writer)) {
        report.put_back = put_back(names, files);
        report.failure = std::move(failure);
        return report;
    }
    report.updated = true;
    report.owner_changed = std::move(files.owner_changed);

    // 5. Then the old file, which was only read and now has no name, is closed, and its lock
    // goes with it: that close can lose nothing.
    report.failure =
        run_step(Fault::Delete, names.bak, [&] { return delete_backup(names, files); });
    doc.close();
    return report;
}
