// The documentation file of a run and its one owner: every check that the run makes of it before
// anything changes, numbered in the order the run makes them, and the end of a run that changes
// nothing. The backup steps (backup_steps.h) take the file over from the owner's checks.
#pragma once

#include <cstdint>

#include "failure.h"
#include "platform.h"
#include "run_names.h"
#include "sha256.h"

// The documentation file of a run: open, and locked by the run, from the first check to the end
// of the run, under whichever name it has; its state when it was opened; and its other
// openings, for the comparison of the new bytes with the old and, where asked for, their diff,
// open only from check 3 to check 5. Whatever is still open when the owner goes is closed then,
// on a path that has failed already.
struct DocumentationFile {
    File file;
    FileState opened;
    File compared;
    File diffed;
    // Where the file system's times cannot tell another program's write (check 1), the run
    // tells it by the bytes: the comparison reads the file whole and keeps their digest here,
    // which the pass of step 2, and step 5's reading, must give again.
    bool by_digest = false;
    Sha256Digest digest{};
};

// Checks 1 to 3, before the source is read: the documentation file opened, a regular file, and
// locked against other runs, and whether its file system's times tell a write (1); its backup
// name free, or what stands there named for what it
// is (2); and the file opened again for the comparison, and for the diff where `for_diff` (3).
Failure hold_documentation_file(const RunNames& names, bool for_diff, DocumentationFile& doc);

// Checks 4 and 5, once the new bytes were compared with the old: where the pass that compared
// them read the old file to its end (`read_whole`), it read it whole, as it was opened (4); the
// other openings closed, the file still as it was opened and the one under its name (5).
Failure confirm_documentation_file(const RunNames& names, DocumentationFile& doc, bool read_whole,
                                   std::uint64_t bytes_read);

// Check 6, for a dry run that would change the file: what steps 1 and 2 would refuse, as far as
// the system tells without a change, with the messages that the steps would give.
Failure foresee_refusal(const RunNames& names, const DocumentationFile& doc);

// The end of a run that changes nothing: the file closed, that close checked. Where the run may
// change names (`may_tidy`: not a dry run, and so one that found the file up to date), a second
// name of it under the temporary name, which a run cut off between the two halves of a rename
// made by a link leaves, is removed first where no backup says that a run may be at work;
// nothing is lost, the bytes stay under the documentation name.
Failure leave_documentation_file(const RunNames& names, DocumentationFile& doc, bool may_tidy);

// The old file, read by a pass: still as it was before (`before`), and read whole; `now` is its
// state after. A pass that stopped short is the run's own fault, never another program's.
Failure check_read_whole(const RunNames& names, const File& old_file, const FileState& before,
                         std::uint64_t bytes_read, FileState& now);

// What stands under the backup name, if anything, and what that means: another run at work on
// the file, what a cut-off run left (or a file of the user's own), or something else in the
// way; none where the name is free. For check 2, and for step 1 where its rename finds the name
// taken.
Failure backup_name_taken(const RunNames& names);
