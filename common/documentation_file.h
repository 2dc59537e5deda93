// The documentation file of a run and its one owner: every check that the run makes of it before
// anything changes, numbered in the order the run makes them, and the end of a run that changes
// nothing. The backup steps (backup_steps.h) take the file over from the owner's checks.
#pragma once

#include <cstdint>

#include "failure.h"
#include "platform.h"
#include "platform/disk.h"
#include "run_names.h"
#include "sha256.h"

// The documentation file of a run, and its one owner: open, and locked by the run, from the
// first check to the end of the run, under whichever name it has; its state when it was opened;
// and its other openings, for the comparison of the new bytes with the old and, where asked
// for, their diff, open only from check 3 to check 5. How another program's write is told, by
// the file's times or, where they cannot tell (check 1), by its bytes, is the owner's choice,
// made as the file is held. Whatever is still open when the owner goes is closed then, on a
// path that has failed already.
class FolderSyncs;

class DocumentationFile {
public:
    // A run's documentation file on `disk`, through which every check and step reaches it,
    // and whose folder's names are made durable by a sync of the run's own, or by one of
    // `shared_syncs`, which runs at once share, where it is given.
    DocumentationFile(Disk& disk, FolderSyncs* shared_syncs)
        : disk_(disk), shared_syncs_(shared_syncs)
    {
    }
    DocumentationFile(const DocumentationFile&) = delete;
    DocumentationFile& operator=(const DocumentationFile&) = delete;

    // Checks 1 to 3, before the source is read: the documentation file opened, a regular file,
    // and locked against other runs, and whether its file system's times tell a write (1); its
    // backup name free, or what stands there named for what it is (2); and the file opened
    // again for the comparison, and for the diff where `for_diff` (3).
    Failure hold(const RunNames& names, bool for_diff);

    // Checks 4 and 5, once the new bytes were compared with the old: where the pass that
    // compared them read the old file to its end (`read_whole`), it read it whole, as it was
    // opened (4); the other openings closed, the file still as it was opened and the one under
    // its name (5).
    Failure confirm(const RunNames& names, bool read_whole, std::uint64_t bytes_read);

    // Check 2 alone, and what step 1 asks where its rename finds the backup name taken: what
    // stands under the backup name, if anything, and what that means: another run at work on
    // the file, what a cut-off run left (or a file of the user's own), or something else in the
    // way; none where the name is free.
    Failure backup_name_taken(const RunNames& names) const;

    // Check 4, and step 2's after its pass: the file, read by a pass, still as it was before
    // (`before`), and read whole; `now` is its state after. A pass that stopped short is the
    // run's own fault, never another program's.
    Failure read_whole_since(const RunNames& names, const FileState& before,
                             std::uint64_t bytes_read, FileState& now) const;

    // Check 6, for a dry run that would change the file: what steps 1 and 2 would refuse, as
    // far as the system tells without a change, with the messages that the steps would give.
    Failure foresee_refusal(const RunNames& names) const;

    // The end of a run that changes nothing: the file closed, that close checked. Where the run
    // may change names (`may_tidy`: not a dry run, and so one that found the file up to date),
    // a second name of it under the temporary name, which a run cut off between the two halves
    // of a rename made by a link leaves, is removed first where no backup says that a run may
    // be at work; nothing is lost, the bytes stay under the documentation name.
    Failure leave(const RunNames& names, bool may_tidy);

    // The file held, which the passes read and whose access the new file is given, and its
    // state when it was opened.
    File& held() { return file_; }
    const File& held() const { return file_; }
    const FileState& opened() const { return opened_; }

    // The comparison's openings: the one it reads the old bytes through, and the diff's where
    // one was asked for (none otherwise).
    File& compared() { return compared_; }
    File* diffed() { return diffed_.is_open() ? &diffed_ : nullptr; }

    // Where the bytes are the witness of another program's write: `digest`, for a pass to take
    // the digest of what it reads; none where the times tell, and then no pass needs one.
    Sha256* witness(Sha256& digest) const { return by_digest_ ? &digest : nullptr; }
    // Whether a comparison may stop at the first byte that differs: where the times tell a
    // write, and no diff is made, which reads on to the end.
    bool may_stop_at_first_difference() const { return !by_digest_ && !diffed_.is_open(); }
    // The digest of the whole old file, as the comparison read it.
    void keep_compared_digest(const Sha256Digest& digest) { compared_digest_ = digest; }
    // Whether a pass that took `digest` read the bytes that the comparison read; always where
    // the times tell.
    bool read_as_compared(const Sha256Digest& digest) const
    {
        return !by_digest_ || digest == compared_digest_;
    }
    // Whether the old file still holds the bytes that the comparison read: read whole once more
    // where the bytes are the witness; at once true where the times tell.
    ErrorOr<bool, SystemError> still_holds_compared_bytes();

    // The file closed, unchecked: once its bytes are safe elsewhere, or on a path that failed.
    void close() { (void)disk_.close_file(file_); }

    // Whether the file's folder takes a name of the length of `name`, as far as the system says.
    bool folder_takes(const std::string& name) const
    {
        return longest_name_ == 0 || name.size() <= longest_name_;
    }

    // The disk that the file is on, as the run reaches it.
    Disk& disk() const { return disk_; }

    // Makes the names of the run's folder durable, its rename and its new name among them: by a
    // sync of the run's own, or by a shared one that begins after this call.
    SystemError make_names_durable(const RunNames& names);

private:
    Failure take_lock(const RunNames& names);
    Failure open_and_lock(const RunNames& names);
    Failure open_again(const RunNames& names, File& file) const;
    Failure still_as_opened(const RunNames& names) const;
    void remove_leftover_second_name(const RunNames& names) const;

    Disk& disk_;
    File file_;
    FileState opened_;
    File compared_;
    File diffed_;
    bool by_digest_ = false;
    std::size_t longest_name_ = 0;  // that the folder takes; 0 where the system does not say
    Sha256Digest compared_digest_{};
    FolderSyncs* shared_syncs_;
};
