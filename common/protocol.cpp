// A run, step by step. The documentation file's folder is opened once, and every name below is
// one in it, wherever the folder is moved meanwhile. First, before anything changes: the
// documentation file DOC is opened,
// must be a regular file, is locked against other runs until the run ends, and its backup name
// BAK must be free; then the source is read, as far as the tool needs, and judged. Then the
// protocol, with what then stands under the documentation name:
//   1. take_backup_name: DOC is renamed to BAK, never replacing a file. DOC: nothing, and the
//      old bytes under BAK.
//   2. write_new_file: the new file is created under the temporary name TMP; the file under BAK
//      must be the one opened, unchanged; it is rewritten into TMP, which is flushed, synced and
//      closed, and must still be unchanged after the pass. DOC: still nothing.
//   3. give_documentation_name: TMP is renamed to DOC, never replacing. DOC: the new bytes.
//   4. sync_folder: the folder is synced, so that the renames of steps 1 and 3 survive a power
//      cut; until then either may be lost, which leaves the old bytes under DOC or BAK.
//   5. delete_backup: BAK goes, unless another program changed it since it was read.
// A failure, an interrupt or an exception in steps 2 to 4 puts the documentation file back: the
// files are closed, the new file removed, BAK renamed to DOC and the folder synced. So DOC
// holds the old bytes, or nothing with the old bytes under BAK, or the complete new bytes.
#include "protocol.h"

#include <chrono>
#include <exception>
#include <new>
#include <optional>

#include "file_bytes.h"
#include "line_diff.h"
#include "messages.h"
#include "platform.h"

namespace {

// The name under which the new documentation file is written, behind the documentation
// file's own name: "scene.doc" is written as "scene.doc.zelmap-new".
constexpr std::string_view temporary_suffix = ".zelmap-new";

// Where the new documentation file stands, for the put-back to remove it.
enum class NewFile { None, UnderTemporaryName, UnderDocumentationName };

// The open files of a run, and where its new file stands. The documentation file is held open,
// and locked, from the check before step 1 to the end of the run, under whichever name it has;
// its state is noted when it is opened, again under the backup name (a rename changes its status
// change time) and after the pass, so that a change by another program is seen.
struct RunFiles {
    File infile;
    File docfile;
    File outfile;
    File difffile;  // the documentation file once more, for the diff of what a run changes
    NewFile new_file = NewFile::None;
    Failure owner_changed;  // the warning where the new file cannot have the old one's owner
    FileState opened;
    FileState renamed;
    FileState read;
};

bool same_file(const FileState& a, const FileState& b)
{
    return a.device == b.device && a.inode == b.inode;
}

// The same contents, as far as the system tells: the size and the modification time.
bool same_contents(const FileState& a, const FileState& b)
{
    return a.size == b.size && a.modified_seconds == b.modified_seconds &&
           a.modified_nanoseconds == b.modified_nanoseconds;
}

// Two states of one open file, which names the same file for as long as it is open: the same
// contents and no change of its status either.
bool unchanged(const FileState& a, const FileState& b)
{
    return same_contents(a, b) && a.changed_seconds == b.changed_seconds &&
           a.changed_nanoseconds == b.changed_nanoseconds;
}

// A failed operation of the platform, with the system's reason, which must be taken before
// anything else can change it.
Failure system_failure(Fault fault, const std::string& file, const std::string& subject = {})
{
    std::string reason = last_failure_reason();
    Failure failure = fail(fault, file, subject);
    failure.reason = std::move(reason);
    return failure;
}

// An exception in a step, an allocation that failed above all, as that step's failure of
// `file`; where not even that can be held, a failure that needs no memory.
Failure exception_failure(Fault fault, const std::string& file, const std::string& subject,
                          std::exception_ptr caught) noexcept
{
    try {
        Failure failure = fail(fault, file, subject);
        try {
            std::rethrow_exception(caught);
        } catch (const std::bad_alloc&) {
            failure.reason = "Cannot allocate memory";
        } catch (const std::exception& exception) {
            failure.reason = exception.what();
        } catch (...) {
        }
        return failure;
    } catch (...) {
        return Failure{Fault::OutOfMemory, {}, {}, {}, {}, {}};
    }
}

// Runs one step of the protocol: its failure, or an exception in it as a failure of the file it
// concerns (and of `subject`, the other file of a rename), with `fault`.
template <class Step>
Failure run_step(Fault fault, const std::string& file, const std::string& subject,
                 Step step) noexcept
{
    try {
        return step();
    } catch (...) {
        return exception_failure(fault, file, subject, std::current_exception());
    }
}

template <class Step>
Failure run_step(Fault fault, const std::string& file, Step step) noexcept
{
    return run_step(fault, file, std::string(), step);
}

Failure interrupted()
{
    return pending_interrupt() != 0 ? fail(Fault::Interrupted, {}) : Failure{};
}

// A failure that an interrupt may have caused, by breaking off a read, a write or a wait: once
// an interrupt has come, it is the interrupt, which prints nothing of its own.
Failure unless_interrupted(Failure failure)
{
    if (pending_interrupt() != 0)
        return fail(Fault::Interrupted, {});
    return failure;
}

// How many times a run looks again where the names moved while it looked: each time, another
// run was at work on them.
constexpr int looks = 5;

// The verdict on a regular file under the backup name that no run holds: what a cut-off run
// left, or a file of the user's own. Where runs on other machines may hold it unseen, the
// verdict says so, and how long the file has stood unchanged.
Failure leftover(const RunNames& names, const FileState& backup, bool doc_there)
{
    if (!locks_may_go_unseen(names.folder))
        return fail(doc_there ? Fault::BackupBesideDoc : Fault::LeftoverBackup, names.doc,
                    names.bak);
    Failure failure = fail(doc_there ? Fault::BackupBesideDocUnseenRuns
                                     : Fault::LeftoverBackupUnseenRuns,
                           names.doc, names.bak);
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    failure.detail = age_in_words(now - backup.changed_seconds);
    return failure;
}

// The documentation name as it stands: whether anything is there, and its state.
struct DocSeen {
    bool there = false;
    FileState state;
};

DocSeen look_at_doc_name(const RunNames& names)
{
    DocSeen seen;
    seen.there = state_of_name(names.folder, names.doc_name, seen.state);
    return seen;
}

bool same_doc_name(const DocSeen& a, const DocSeen& b)
{
    return a.there == b.there && (!a.there || (same_file(a.state, b.state) &&
                                               unchanged(a.state, b.state)));
}

// A regular file under the backup name that cannot be looked into: named for what it is, the
// name taken, with no advice about it.
Failure name_taken(const RunNames& names)
{
    Failure taken = fail(Fault::Rename, names.doc, names.bak);
    taken.reason = "File exists";
    return taken;
}

// The verdict on the regular file `backup`, open under the backup name: held by another run,
// or, once this run holds its lock and both names are as they were, left there; nothing where a
// name moved.
std::optional<Failure> judge_backup(const RunNames& names, File& backup, const DocSeen& doc_before)
{
    FileState opened;
    if (!state_of(backup, opened))
        return name_taken(names);
    switch (lock_file(backup)) {
    case Lock::Taken: break;
    case Lock::HeldByAnother: return fail(Fault::RunInProgress, names.doc);
    case Lock::Failed: return name_taken(names);
    }
    FileState named;
    const bool still = state_of_name(names.folder, names.bak_name, named) &&
                       same_file(named, opened) && unchanged(named, opened) &&
                       same_doc_name(doc_before, look_at_doc_name(names));
    if (!still)
        return std::nullopt;
    return leftover(names, opened, doc_before.there);
}

// One look at what stands under the backup name: the verdict, or nothing where a name moved
// while the run looked. A regular file there is locked by this run for the look, so that the
// verdict that no run is at work on it is given only from a state seen whole: the lock held on
// the very file under the backup name, and both names still as they were before it was taken.
std::optional<Failure> look_at_backup_name(const RunNames& names)
{
    switch (kind_of_name(names.folder, names.bak_name)) {
    case NameKind::Nothing:
    case NameKind::Unknown: return Failure{};  // the rename will tell
    case NameKind::RegularFile: break;
    case NameKind::Folder: return fail(Fault::BackupIsFolder, names.doc, names.bak);
    case NameKind::SymbolicLink: return fail(Fault::BackupIsLink, names.doc, names.bak);
    case NameKind::Other: return fail(Fault::BackupIsOther, names.doc, names.bak);
    }
    const DocSeen doc_before = look_at_doc_name(names);
    File backup;
    switch (open_documentation(names.folder, names.bak_name, backup)) {
    case Opened::Yes: break;
    case Opened::NoSuchFile: return std::nullopt;
    case Opened::No:
        if (kind_of_name(names.folder, names.bak_name) != NameKind::RegularFile)
            return std::nullopt;
        return name_taken(names);
    }
    std::optional<Failure> verdict = judge_backup(names, backup, doc_before);
    (void)close_file(backup);  // only looked at: the close loses nothing, and ends the lock
    return verdict;
}

// What stands under the backup name, if anything, and what that means: another run at work on
// the file, what a cut-off run left (or a file of the user's own), or something else in the
// way. Names that keep moving are another run at work.
Failure backup_name_taken(const RunNames& names)
{
    for (int look = 0; look < looks; ++look) {
        if (std::optional<Failure> verdict = look_at_backup_name(names))
            return std::move(*verdict);
    }
    return fail(Fault::RunInProgress, names.doc);
}

// The documentation file, opened: a regular file, locked by this run.
Failure lock_documentation_file(const RunNames& names, RunFiles& files)
{
    if (!state_of(files.docfile, files.opened))
        return system_failure(Fault::OpenInput, names.doc);
    if (files.opened.kind != NameKind::RegularFile)
        return fail(Fault::NotRegularFile, names.doc);
    switch (lock_file(files.docfile)) {
    case Lock::Taken: return {};
    case Lock::HeldByAnother: return fail(Fault::RunInProgress, names.doc);
    case Lock::Failed: return system_failure(Fault::OpenInput, names.doc);
    }
    return {};
}

// Before anything changes: the documentation file is there, a regular file that no other run
// holds, now locked by this one and still under its name, and its backup name is free. Another
// run may give the name a new file, or take it away, while this one opens and locks it: then it
// opens the file again. One that is missing, look after look, is reported as the rename that
// finds nothing to rename, or by what stands under the backup name.
Failure check_documentation_file(const RunNames& names, RunFiles& files)
{
    if (names.unreachable)
        return names.unreachable;
    for (int look = 0; look < looks; ++look) {
        const Opened opened = open_documentation(names.folder, names.doc_name, files.docfile);
        if (opened == Opened::No)
            return system_failure(Fault::OpenInput, names.doc);
        if (opened == Opened::NoSuchFile) {
            const Failure missing = system_failure(Fault::Rename, names.doc, names.bak);
            if (Failure taken = backup_name_taken(names))
                return taken;
            // Runs that follow each other pass a file from one name to the other between two
            // looks: only when every look finds both names empty is there no file to update.
            if (kind_of_name(names.folder, names.doc_name) == NameKind::Nothing &&
                look == looks - 1)
                return missing;
            continue;
        }
        if (Failure failure = lock_documentation_file(names, files))
            return failure;
        FileState named;
        if (state_of_name(names.folder, names.doc_name, named) && same_file(named, files.opened))
            return backup_name_taken(names);
        (void)close_file(files.docfile);
    }
    return fail(Fault::RunInProgress, names.doc);
}

// The source, opened, read and closed before anything changes. A regular file must not change
// while it is read; a pipe is read as it comes.
SourceRead read_source(const RunNames& names, const ToolDesc& tool, RunFiles& files)
{
    SourceRead read;
    if (!open_for_reading(names.source, files.infile)) {
        read.failure = system_failure(Fault::OpenInput, names.source);
        return read;
    }
    FileState before;
    if (!state_of(files.infile, before)) {
        read.failure = system_failure(Fault::ReadError, names.source);
        return read;
    }
    FileSource source(files.infile);
    TextReader infile(source, names.source);
    read = tool.read_source(infile);
    if (read.failure)
        return read;
    FileState after;
    if (before.kind == NameKind::RegularFile && !state_of(files.infile, after))
        read.failure = system_failure(Fault::ReadError, names.source);
    else if (before.kind == NameKind::RegularFile && !unchanged(before, after))
        read.failure = fail(Fault::SourceChanged, names.source);
    else if (!close_file(files.infile))
        read.failure = system_failure(Fault::ReadError, names.source);
    return read;
}

// Step 1. The backup name may have been taken since the check.
Failure take_backup_name(const RunNames& names)
{
    if (rename_noreplace(names.folder, names.doc_name, names.bak_name))
        return {};
    Failure failure = system_failure(Fault::Rename, names.doc, names.bak);
    if (Failure taken = backup_name_taken(names))
        return taken;
    return failure;
}

// Step 2, the new file's access: exactly the old one's, or a refusal that names what could not
// be kept; only an owner that cannot be kept lets the run go on, with a warning.
Failure give_old_access(const RunNames& names, RunFiles& files)
{
    const char* part = nullptr;
    switch (give_access_of(files.docfile, files.outfile)) {
    case Access::Kept: return {};
    case Access::OwnerNotKept: {
        FileState now;
        if (!state_of(files.outfile, now))
            return system_failure(Fault::OpenOutput, names.doc);
        files.owner_changed = fail(Fault::OwnerNotKept, names.doc,
                                   std::to_string(files.opened.owner));
        files.owner_changed.detail = std::to_string(now.owner);
        return {};
    }
    case Access::GroupNotKept: part = "group"; break;
    case Access::ModeNotKept: part = "permissions"; break;
    case Access::AccessListNotKept: part = "access control list"; break;
    }
    return system_failure(Fault::AccessNotKept, names.doc, part);
}

// Step 2, the new file. The temporary name may still be taken by an interrupted run; only the
// run that holds the backup name gets here, so it is that run's to free. The new file is
// reported under the name it is written for.
Failure create_new_file(const RunNames& names, RunFiles& files)
{
    const Folder& folder = names.folder;
    bool created = create_like(folder, names.temporary_name, files.docfile, files.outfile);
    if (!created && name_exists(folder, names.temporary_name) &&
        remove_file(folder, names.temporary_name))
        created = create_like(folder, names.temporary_name, files.docfile, files.outfile);
    if (!created)
        return system_failure(Fault::OpenOutput, names.doc);
    files.new_file = NewFile::UnderTemporaryName;
    return give_old_access(names, files);
}

// Step 2, the file under the backup name: the one the run opened and locked, as it was then.
// Its state there is what the pass must leave it in.
Failure check_backup(const RunNames& names, RunFiles& files)
{
    if (!state_of_name(names.folder, names.bak_name, files.renamed))
        return system_failure(Fault::ReadError, names.doc);
    if (!same_file(files.renamed, files.opened))
        return fail(Fault::ReplacedUnseen, names.doc);
    if (!same_contents(files.renamed, files.opened))
        return fail(Fault::ChangedWhileRead, names.doc);
    return {};
}

// What a pass leaves beside the new file: its summary and the diff of its changes.
struct PassOutcome {
    PassSummary summary;
    std::uint64_t bytes_read = 0;  // of the old file
    std::string changes;
    bool line_ends_change = false;
};

// The pass must have read every byte of an old file that no other program changed: a pass that
// stopped short is the run's own fault, never another program's.
Failure read_whole(const RunNames& names, const FileState& state, const PassOutcome& outcome)
{
    if (outcome.bytes_read == state.size)
        return {};
    Failure failure = fail(Fault::ReadError, names.doc);
    failure.reason = "the run read " + std::to_string(outcome.bytes_read) + " of its " +
                     std::to_string(state.size) + " bytes";
    return failure;
}

// The new file's bytes to two sinks: the file, and the diff of its lines.
class TwoSinks : public ByteSink {
public:
    TwoSinks(ByteSink& first, ByteSink& second) : first_(first), second_(second) {}
    bool write_all(const char* data, std::size_t size) override
    {
        return first_.write_all(data, size) && second_.write_all(data, size);
    }
    std::string failure_reason() const override { return first_.failure_reason(); }

private:
    ByteSink& first_;
    ByteSink& second_;
};

// The pass from the old file into `file`, or, in a dry run, into nothing, with the diff of its
// lines beside it where the second look at the old file is open.
Failure run_pass(const RunNames& names, const ToolDesc& tool, const GeoValues& values,
                 double yshift, RunFiles& files, ByteSink* file, PassOutcome& outcome)
{
    FileSource backup(files.docfile);
    TextReader bakfile(backup, names.doc);
    FileSource again(files.difffile);
    TextReader old_lines(again, names.doc);
    LineDiff diff(old_lines, names.doc);
    // A dry run has no file to write, and always the second look: its writer only ever writes
    // to the diff.
    std::optional<TwoSinks> both;
    ByteSink* sink = file;
    if (files.difffile.is_open() && file != nullptr)
        sink = &both.emplace(*file, diff);
    else if (files.difffile.is_open())
        sink = &diff;
    TextWriter outfile(*sink, names.doc);
    Failure failure = rewrite_doc(bakfile, outfile, tool.keys, values, yshift, &outcome.summary);
    if (!failure && !outfile.flush())
        failure = outfile.failure();
    // A second look at the old file that failed is a read of it, not a write of the new file.
    if (Failure reading = diff.failure())
        return reading;
    if (failure)
        return failure;
    outcome.bytes_read = backup.bytes_read();
    if (files.difffile.is_open()) {
        outcome.changes = diff.finish();
        outcome.line_ends_change = diff.line_ends_change();
    }
    return {};
}

// Step 2, the new file: complete and on the disk only when every write, the flush, the sync and
// the close have succeeded.
Failure rewrite_backup(const RunNames& names, const ToolDesc& tool, const GeoValues& values,
                       double yshift, RunFiles& files, PassOutcome& outcome)
{
    FileSink output(files.outfile);
    if (Failure failure = run_pass(names, tool, values, yshift, files, &output, outcome))
        return failure;
    if (!sync_file(files.outfile) || !close_file(files.outfile))
        return system_failure(Fault::WriteError, names.doc);
    // The old file must not have changed while it was read: the pass read what it held.
    if (!state_of(files.docfile, files.read))
        return system_failure(Fault::ReadError, names.doc);
    if (!unchanged(files.read, files.renamed))
        return fail(Fault::ChangedWhileRead, names.doc);
    return read_whole(names, files.renamed, outcome);
}

// Step 2 whole: an interrupt is taken between its parts as well as inside them.
Failure write_new_file(const RunNames& names, const ToolDesc& tool, const GeoValues& values,
                       double yshift, RunFiles& files, PassOutcome& outcome)
{
    const std::string& doc = names.doc;
    Failure failure =
        run_step(Fault::OpenOutput, doc, [&] { return create_new_file(names, files); });
    // Checked once the run's own changes to it are made: a leftover temporary file that a
    // rename by link left as a second name of it goes before, and changes its status.
    if (!failure)
        failure = run_step(Fault::ReadError, doc, [&] { return check_backup(names, files); });
    if (!failure)
        failure = interrupted();
    if (failure)
        return failure;
    return run_step(Fault::WriteError, doc,
                    [&] { return rewrite_backup(names, tool, values, yshift, files, outcome); });
}

// Step 3. The last point at which an interrupt is taken: from here on the run completes.
Failure give_documentation_name(const RunNames& names, RunFiles& files)
{
    if (Failure failure = interrupted())
        return failure;
    if (!rename_noreplace(names.folder, names.temporary_name, names.doc_name))
        return system_failure(Fault::WriteError, names.doc);
    files.new_file = NewFile::UnderDocumentationName;
    return {};
}

// Step 4. A name that may not survive a power cut is a new file not yet written.
Failure sync_folder(const RunNames& names)
{
    if (!sync_folder(names.folder))
        return system_failure(Fault::WriteError, names.doc);
    return {};
}

// Step 5. The new file is safe: a backup that cannot go is reported and left, and so is one that
// another program changed since the pass read it, or that cannot be told unchanged.
Failure delete_backup(const RunNames& names, const RunFiles& files)
{
    FileState now;
    if (!state_of(files.docfile, now))
        return system_failure(Fault::Delete, names.bak);
    if (!unchanged(now, files.read))
        return fail(Fault::ChangedAfterRead, names.bak, names.doc);
    if (!remove_file(names.folder, names.bak_name))
        return system_failure(Fault::Delete, names.bak);
    return {};
}

// Steps 2 to 4.
Failure replace_doc(const RunNames& names, const ToolDesc& tool, const GeoValues& values,
                    double yshift, RunFiles& files, PassOutcome& outcome)
{
    if (Failure failure = write_new_file(names, tool, values, yshift, files, outcome))
        return failure;
    const std::string& doc = names.doc;
    if (Failure failure =
            run_step(Fault::WriteError, doc, [&] { return give_documentation_name(names, files); }))
        return failure;
    return run_step(Fault::WriteError, doc, [&] { return sync_folder(names); });
}

// Undoes a failed run: close, remove the new file, put the backup back, sync the folder.
// Errors of the closes are of no account here: the run has failed already and the new file
// goes. The file operations come first, so that nothing but the message depends on memory. The
// old file stays open, and locked, until it is back under its name: until then another run
// that finds it under the backup name sees this one at work.
Failure put_back(const RunNames& names, RunFiles& files)
{
    for (File* file : {&files.infile, &files.outfile, &files.difffile}) {
        if (file->is_open())
            (void)close_file(*file);
    }
    // If the temporary file stays, the next run removes it; if the new documentation file
    // stays, the rename below fails and says so.
    if (files.new_file == NewFile::UnderTemporaryName)
        (void)remove_file(names.folder, names.temporary_name);
    else if (files.new_file == NewFile::UnderDocumentationName)
        (void)remove_file(names.folder, names.doc_name);
    Failure failure;
    if (!rename_noreplace(names.folder, names.bak_name, names.doc_name))
        failure = system_failure(Fault::Rename, names.bak, names.doc);
    // The old file is back under its name; a failed sync only leaves it to the system when that
    // name reaches the disk, and the run reports its failure already.
    else
        (void)sync_folder(names.folder);
    if (files.docfile.is_open())
        (void)close_file(files.docfile);
    return failure;
}

}  // namespace

RunNames find_run_names(std::string_view source_base, std::string_view doc_base,
                        std::string_view source_ext)
{
    constexpr std::string_view doc_ext = ".doc";
    constexpr std::string_view bak_ext = ".bak";
    RunNames names;
    names.source.append(source_base).append(source_ext);
    const std::string given = std::string(doc_base).append(doc_ext);
    FoundName found;
    const bool reached = find_name(given, found);
    const bool missing = !reached && last_failure_was_missing();
    const std::string reason = reached ? std::string() : last_failure_reason();
    names.doc = reached ? found.path : given;
    // The backup's name is the documentation file's with its extension replaced.
    const auto backup_of = [&](std::string_view name) {
        if (name.size() >= doc_ext.size() && name.substr(name.size() - doc_ext.size()) == doc_ext)
            name.remove_suffix(doc_ext.size());
        return std::string(name).append(bak_ext);
    };
    names.bak = backup_of(names.doc);
    names.temporary = names.doc + std::string(temporary_suffix);
    if (!reached) {
        // A folder on the way that is missing leaves nothing to rename, as a missing file does.
        names.unreachable = fail(missing ? Fault::Rename : Fault::OpenInput, names.doc,
                                 missing ? names.bak : std::string());
        names.unreachable.reason = reason;
        return names;
    }
    if (found.refused)
        names.unreachable = fail(Fault::LinkNotFollowed, names.doc);
    names.folder = std::move(found.folder);
    names.doc_name = std::move(found.name);
    names.bak_name = backup_of(names.doc_name);
    names.temporary_name = names.doc_name + std::string(temporary_suffix);
    return names;
}

namespace {

// The report's part of a pass that went through: its changes, and a warning where it wrote
// nothing.
void report_pass(const RunNames& names, const PassOutcome& outcome, RunReport& report)
{
    report.changes = outcome.changes;
    report.line_ends_change = outcome.line_ends_change;
    if (outcome.summary.lines_written == 0)
        report.warnings.push_back(fail(Fault::NothingWritten, names.doc));
}

// A dry run's pass, which writes nothing: the old file, read whole, must be the one opened.
Failure preview(const RunNames& names, const ToolDesc& tool, const GeoValues& values,
                double yshift, RunFiles& files, PassOutcome& outcome)
{
    if (Failure failure = run_pass(names, tool, values, yshift, files, nullptr, outcome))
        return failure;
    FileState now;
    if (!state_of(files.docfile, now))
        return system_failure(Fault::ReadError, names.doc);
    if (!unchanged(now, files.opened))
        return fail(Fault::ChangedWhileRead, names.doc);
    return read_whole(names, files.opened, outcome);
}

// The old file and its second look, once a dry run has read them; after a failed close the
// other goes unchecked, the run having failed.
Failure close_read_files(const RunNames& names, RunFiles& files)
{
    for (File* file : {&files.docfile, &files.difffile}) {
        if (file->is_open() && !close_file(*file))
            return system_failure(Fault::ReadError, names.doc);
    }
    return {};
}

}  // namespace

RunReport update_doc(const RunNames& names, const ToolDesc& tool, double yshift, RunMode mode)
{
    // Before anything changes, a refusal of the documentation file or of the source changes
    // nothing; a source that never comes is waited for with every file as it was.
    RunReport report;
    RunFiles files;
    Failure failure = interrupted();
    if (!failure)
        failure = run_step(Fault::OpenInput, names.doc,
                           [&] { return check_documentation_file(names, files); });
    SourceRead read;
    if (!failure)
        failure = run_step(Fault::ReadError, names.source, [&] {
            read = read_source(names, tool, files);
            return read.failure;
        });
    // A second look at the old file, for the diff, opened while it still has its name, and as
    // the first is, so that the run can still rename it.
    if (!failure && (mode.dry_run || mode.show_changes) &&
        open_documentation(names.folder, names.doc_name, files.difffile) != Opened::Yes)
        failure = system_failure(Fault::OpenInput, names.doc);
    PassOutcome outcome;
    if (!failure && mode.dry_run)
        failure = run_step(Fault::ReadError, names.doc, [&] {
            return preview(names, tool, read.values, yshift, files, outcome);
        });
    if (failure || mode.dry_run) {
        // The files that a dry run only read are closed, and checked, as every file is.
        if (!failure)
            failure = close_read_files(names, files);
        report.failure = unless_interrupted(std::move(failure));
        if (!report.failure) {
            report.warnings = std::move(read.warnings);
            report_pass(names, outcome, report);
        }
        return report;
    }
    report.warnings = std::move(read.warnings);

    // 1. A refusal changes nothing.
    failure = interrupted();
    if (!failure)
        failure = run_step(Fault::Rename, names.doc, names.bak,
                           [&] { return take_backup_name(names); });
    if (failure) {
        report.failure = std::move(failure);
        return report;
    }

    // 2 to 4, or the put-back.
    failure = replace_doc(names, tool, read.values, yshift, files, outcome);
    if (failure) {
        report.put_back = put_back(names, files);
        report.failure = unless_interrupted(std::move(failure));
        return report;
    }
    report.updated = true;
    report_pass(names, outcome, report);
    if (files.owner_changed)
        report.warnings.push_back(std::move(files.owner_changed));

    // 5. Then the old file, which was only read and now has no name, is closed, and its lock
    // goes with it: that close can lose nothing.
    report.failure =
        run_step(Fault::Delete, names.bak, [&] { return delete_backup(names, files); });
    (void)close_file(files.docfile);
    if (files.difffile.is_open())
        (void)close_file(files.difffile);  // the second look, only read
    return report;
}
