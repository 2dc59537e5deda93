// The owner of the documentation file: its checks before anything changes, in the order the run
// makes them. The documentation file DOC is found in its folder, which the run opened once
// (run_names.h); every name below is one in that folder, its backup BAK and its temporary name
// TMP among them.
//   1. lock_documentation_file: DOC is opened, without waiting, must be a regular file, and is
//      locked against other runs, not waited for, until the run ends; DOC must still hold the
//      file locked, or the run opens the new one. Where the file system's times cannot tell a
//      write by another program, the run tells it by the bytes' digest.
//   2. backup_name_taken: BAK must be free; what stands there is named for what it is.
//   3. open_again: DOC opened twice more, for the comparison and for the diff, each the file
//      locked.
//   The run reads its source, and the pass makes the new bytes and compares them with the old.
//   4. read_whole_since: a pass that read the old file to its end read it whole, unchanged.
//   5. still_as_opened: the other openings closed; DOC still as it was opened, and the file under
//      its name.
//   6. foresee_refusal: for a dry run, what steps 1 and 2 would refuse.
// A run that changes nothing ends in leave_documentation_file; one that changes the file hands
// it to the backup steps.
#include "documentation_file.h"

#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "error_or.h"
#include "folder_syncs.h"
#include "messages.h"
#include "steps.h"

namespace {

// How many times a run looks again where the names moved while it looked: each time, another
// run was at work on them.
constexpr int looks = 5;

// The verdict on a regular file under the backup name that no run holds: what a cut-off run
// left, or a file of the user's own. Where runs on other machines may hold it unseen, the
// verdict says so, and how long the file has stood unchanged.
Failure leftover(Disk& disk, const RunNames& names, const FileState& backup, bool doc_there)
{
    if (!disk.locks_may_go_unseen(names.folder))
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

DocSeen look_at_doc_name(Disk& disk, const RunNames& names)
{
    DocSeen seen;
    seen.there = !disk.state_of_name(names.folder, names.doc_name, seen.state);
    return seen;
}

bool same_doc_name(const DocSeen& a, const DocSeen& b)
{
    return a.there == b.there && (!a.there || (same_file(a.state, b.state) &&
                                               unchanged(a.state, b.state)));
}

// The verdict on the regular file `backup`, open under the backup name: held by another run,
// or, once this run holds its lock and both names are as they were, left there; nothing where a
// name moved.
std::optional<Failure> judge_backup(Disk& disk, const RunNames& names, File& backup,
                                    const DocSeen& doc_before)
{
    FileState opened;
    if (const SystemError error = disk.state_of(backup, opened))
        return system_failure(Fault::Rename, names.doc, error, names.bak);
    const ErrorOr<Lock, SystemError> lock = disk.lock_file(backup);
    if (lock.is_error())
        return system_failure(Fault::Rename, names.doc, lock.error(), names.bak);
    if (lock.value() == Lock::HeldByAnother)
        return fail(Fault::RunInProgress, names.doc);
    FileState named;
    const bool still = !disk.state_of_name(names.folder, names.bak_name, named) &&
                       same_file(named, opened) && unchanged(named, opened) &&
                       same_doc_name(doc_before, look_at_doc_name(disk, names));
    if (!still)
        return std::nullopt;
    return leftover(disk, names, opened, doc_before.there);
}

// One look at what stands under the backup name: the verdict, or nothing where a name moved
// while the run looked. A regular file there is locked by this run for the look, so that the
// verdict that no run is at work on it is given only from a state seen whole: the lock held on
// the very file under the backup name, and both names still as they were before it was taken.
std::optional<Failure> look_at_backup_name(Disk& disk, const RunNames& names)
{
    switch (disk.kind_of_name(names.folder, names.bak_name)) {
    case NameKind::Nothing:
    case NameKind::Unknown: return Failure{};  // the rename will tell
    case NameKind::RegularFile: break;
    case NameKind::Folder: return fail(Fault::BackupIsFolder, names.doc, names.bak);
    case NameKind::SymbolicLink: return fail(Fault::BackupIsLink, names.doc, names.bak);
    case NameKind::Other: return fail(Fault::BackupIsOther, names.doc, names.bak);
    }
    const DocSeen doc_before = look_at_doc_name(disk, names);
    File backup;
    if (const SystemError error = disk.open_documentation(names.folder, names.bak_name, backup)) {
        if (error.missing() ||
            disk.kind_of_name(names.folder, names.bak_name) != NameKind::RegularFile)
            return std::nullopt;
        return system_failure(Fault::Rename, names.doc, error, names.bak);
    }
    std::optional<Failure> verdict = judge_backup(disk, names, backup, doc_before);
    (void)disk.close_file(backup);  // only looked at: the close loses nothing, and ends the lock
    return verdict;
}

// 1. The choice of the upper-case extension rests on nothing standing under the names as
// given: looked at again once the file found is locked. Something there now is a run at work
// on that file, or a file just made: the run refuses, and changes nothing.
Failure confirm_the_case(const RunNames& names)
{
    for (const std::string& name : names.passed_over) {
        if (passed_over_stands(names, name))
            return fail(Fault::RunInProgress, passed_over_shown(names, names.passed_over.front()));
    }
    return {};
}

// Files only read, closed and checked; after a failed close the others go unchecked, the run
// having failed.
Failure close_read_files(Disk& disk, const RunNames& names, std::initializer_list<File*> files)
{
    for (File* file : files) {
        if (!file->is_open())
            continue;
        if (const SystemError error = disk.close_file(*file))
            return system_failure(Fault::ReadError, names.doc, error);
    }
    return {};
}

}  // namespace

// 2.
Failure DocumentationFile::backup_name_taken(const RunNames& names) const
{
    // Names that keep moving are another run at work.
    for (int look = 0; look < looks; ++look) {
        if (std::optional<Failure> verdict = look_at_backup_name(disk_, names))
            return std::move(*verdict);
    }
    return fail(Fault::RunInProgress, names.doc);
}

// 1. The documentation file, opened: a regular file, locked by this run.
Failure DocumentationFile::take_lock(const RunNames& names)
{
    if (const SystemError error = disk_.state_of(file_, opened_))
        return system_failure(Fault::OpenInput, names.doc, error);
    if (opened_.kind != NameKind::RegularFile)
        return fail(Fault::NotRegularFile, names.doc);
    const ErrorOr<Lock, SystemError> lock = disk_.lock_file(file_);
    if (lock.is_error())
        return system_failure(Fault::OpenInput, names.doc, lock.error());
    if (lock.value() == Lock::HeldByAnother)
        return fail(Fault::RunInProgress, names.doc);
    return {};
}

// 1, and then 2 where a backup may stand (else step 1's rename meets one). Another run may give
// the name a new file, or take it away, while this one opens and locks it: then it opens the
// file again. One that is missing, look after look, is reported as the rename that finds
// nothing to rename, or by what stands under the backup name.
Failure DocumentationFile::open_and_lock(const RunNames& names)
{
    for (int look = 0; look < looks; ++look) {
        const SystemError error = disk_.open_documentation(names.folder, names.doc_name, file_);
        if (error && !error.missing())
            return system_failure(Fault::OpenInput, names.doc, error);
        if (error) {
            if (Failure taken = backup_name_taken(names))
                return taken;
            // Runs that follow each other pass a file from one name to the other between two
            // looks: only when every look finds both names empty is there no file to update.
            if (disk_.kind_of_name(names.folder, names.doc_name) == NameKind::Nothing &&
                look == looks - 1)
                return fail(Fault::NoDocumentationFile, names.doc, names.bak);
            continue;
        }
        TRY(take_lock(names));
        TRY(confirm_the_case(names));
        FileState named;
        if (!disk_.state_of_name(names.folder, names.doc_name, named) &&
            same_file(named, opened_))
            return names.leftovers_may_stand ? backup_name_taken(names) : Failure{};
        close();
    }
    return fail(Fault::RunInProgress, names.doc);
}

// 3. The old file opened once more: the one the run holds, which another program may have put
// another file in place of, under its name, since the run opened it.
Failure DocumentationFile::open_again(const RunNames& names, File& file) const
{
    if (const SystemError error = disk_.open_documentation(names.folder, names.doc_name, file))
        return system_failure(Fault::OpenInput, names.doc, error);
    FileState state;
    if (const SystemError error = disk_.state_of(file, state))
        return system_failure(Fault::OpenInput, names.doc, error);
    if (!same_file(state, opened_))
        return fail(Fault::ReplacedUnseen, names.doc);
    return {};
}

// 5. The file that the run read is as it was opened, and still the one under its name: a program
// that saved another file there meanwhile, as editors save, has changed it.
Failure DocumentationFile::still_as_opened(const RunNames& names) const
{
    FileState now;
    if (const SystemError error = disk_.state_of(file_, now))
        return system_failure(Fault::ReadError, names.doc, error);
    if (!unchanged(now, opened_))
        return fail(Fault::ChangedWhileRead, names.doc);
    FileState named;
    const SystemError error = disk_.state_of_name(names.folder, names.doc_name, named);
    if (error && error.missing())
        return fail(Fault::NoDocumentationFile, names.doc, names.bak);
    if (error)
        return system_failure(Fault::ReadError, names.doc, error);
    if (!same_file(named, opened_))
        return fail(Fault::ReplacedUnseen, names.doc);
    return {};
}

// A second name of the file under the temporary name, where no run may be at work.
void DocumentationFile::remove_leftover_second_name(const RunNames& names) const
{
    // A run at work holds the backup name from its first step to its last, and no run can begin
    // on this file while it is locked here: with no backup, the second name is no run's.
    FileState temporary;
    if (!names.leftovers_may_stand ||
        disk_.state_of_name(names.folder, names.temporary_name, temporary) ||
        !same_file(temporary, opened_) || disk_.name_exists(names.folder, names.bak_name))
        return;
    (void)disk_.remove_file(names.folder, names.temporary_name);  // only a second name: nothing to lose
}

Failure DocumentationFile::hold(const RunNames& names, bool for_diff)
{
    TRY(run_step(Fault::OpenInput, names.doc, [&] { return open_and_lock(names); }));
    const FolderFacts facts =
        names.folder_facts ? *names.folder_facts : disk_.facts_of(names.folder);
    by_digest_ = !facts.writes_move_times;
    longest_name_ = facts.longest_name;
    TRY(open_again(names, compared_));
    return for_diff ? open_again(names, diffed_) : Failure{};
}

Failure DocumentationFile::confirm(const RunNames& names, bool read_whole,
                                   std::uint64_t bytes_read)
{
    if (read_whole) {
        FileState now;
        TRY(run_step(Fault::ReadError, names.doc,
                     [&] { return read_whole_since(names, opened_, bytes_read, now); }));
    }
    TRY(close_read_files(disk_, names, {&compared_, &diffed_}));
    return still_as_opened(names);
}

Failure DocumentationFile::foresee_refusal(const RunNames& names) const
{
    if (const SystemError error = disk_.foresee_rename_refusal(names.folder, file_))
        return system_failure(Fault::Rename, names.doc, error, names.bak);
    if (const SystemError error = disk_.foresee_creation_refusal(names.folder, names.temporary_name))
        return system_failure(Fault::OpenOutput, names.doc, error);
    if (const SystemError error = disk_.foresee_group_refusal(names.folder, file_))
        return system_failure(Fault::AccessNotKept, names.doc, error, "group");
    return {};
}

Failure DocumentationFile::leave(const RunNames& names, bool may_tidy)
{
    if (may_tidy)
        remove_leftover_second_name(names);
    return close_read_files(disk_, names, {&file_});
}

SystemError DocumentationFile::make_names_durable(const RunNames& names)
{
    return shared_syncs_ != nullptr ? shared_syncs_->sync(names.folder, names.folder_identity)
                                    : disk_.sync_folder(names.folder);
}

ErrorOr<bool, SystemError> DocumentationFile::still_holds_compared_bytes()
{
    if (!by_digest_)
        return true;
    TRY(disk_.rewind_file(file_));
    Sha256 hash;
    constexpr std::size_t block = 64 * 1024;
    const std::unique_ptr<char[]> buffer(new char[block]);
    for (;;) {
        const std::size_t got = TRY(disk_.read_some(file_, buffer.get(), block));
        if (got == 0)
            break;
        hash.add(std::string_view(buffer.get(), got));
    }
    return hash.finish() == compared_digest_;
}

Failure DocumentationFile::read_whole_since(const RunNames& names, const FileState& before,
                                           std::uint64_t bytes_read, FileState& now) const
{
    if (const SystemError error = disk_.state_of(file_, now))
        return system_failure(Fault::ReadError, names.doc, error);
    if (!unchanged(now, before))
        return fail(Fault::ChangedWhileRead, names.doc);
    if (bytes_read == before.size)
        return {};
    Failure failure = fail(Fault::ReadError, names.doc);
    failure.reason = "the run read " + std::to_string(bytes_read) + " of its " +
                     std::to_string(before.size) + " bytes";
    return failure;
}
