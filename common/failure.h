// What went wrong in a run, and what a run that goes on found worth saying, as values made
// complete where they happen. Readers, the pass, the text layer and the protocol's steps return
// a Failure; readers and the run gather Warnings; only the frame turns them into messages and an
// exit status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class Fault {
    None,
    Rename,             // a rename refused: `file` to `subject`
    NoDocumentationFile,  // the rename of `file` to `subject` finds no file: there is none
    LeftoverBackup,     // the rename of `file` to `subject` refused: a regular file that no run
                        // holds stands there, and `file` is missing
    BackupBesideDoc,    // the same, with `file` there
    LeftoverBackupUnseenRuns,  // LeftoverBackup where runs on other machines cannot be seen;
                               // `detail` says how long the backup has stood unchanged
    BackupBesideDocUnseenRuns,  // BackupBesideDoc, the same
    BackupIsFolder,     // the same, with a folder under `subject`
    BackupIsLink,       // the same, with a symbolic link under `subject`
    BackupIsOther,      // the same, with something else but a regular file under `subject`
    RunInProgress,      // another run holds the documentation file `file`
    NotRegularFile,     // the documentation file `file` is a device, a pipe, a folder ...
    LinkNotFollowed,    // `file` leads through another user's link in a shared sticky folder
    ChangedWhileRead,   // another program changed the documentation file `file` during the run
    ReplacedUnseen,     // another program put another file under `file` before its rename
    ChangedAfterRead,   // another program changed the backup `file` after the new file `subject`
                        // was made from it
    SourceChanged,      // another program changed the source `file` while it was read
    OpenInput,          // `file` could not be opened for reading
    OpenFolder,         // the folder `file` could not be listed
    OpenOutput,         // `file` could not be created
    AccessNotKept,      // the new `file` could not be given the old one's `subject` (its group,
                        // permissions or access control list; on Windows its alternate data
                        // streams or read-only attribute too)
    AccessListNotDropped,  // the new `file` could not be rid of the access control list that its
                           // folder gives new files
    Delete,             // `file` could not be deleted
    ReadError,          // reading `file` failed
    WriteError,         // writing `file` failed
    FewerThanSixLines,  // the world file `file` ended early
    CountOutOfRange,    // a count in `file` does not fit 32 bits
    NoColumnsLine,      // a max. X line of `file` came before any columns line
    NoRowsLine,         // a min. Y line of `file` came before any rows line
    NotANumber,         // the `subject` field of `file` holds no number, or more than one
    CountNotANumber,    // the same for a count, which is a whole number
    NotFinite,          // the `subject` field of `file`, or the `subject` value written to
                        // `file`, is infinite or undefined
    NotPositive,        // the cell size in the `subject` field of `file` is not above zero
    MissingElement,     // the metadata file `file` has no `subject` element, whose line begins
                        // with the label `detail`
    MissingElementNearLine,  // the same, and `line`, `line_text`, has the label with other
                             // blanks
    TitleTooLong,       // the title of the metadata file `file` is longer than a title may be
    NotSingleByteText,  // `file` begins with a UTF-16 or UTF-32 byte-order mark
    TextAfterEndMark,   // `file` goes on after a Ctrl-Z
    ShiftNotANumber,    // the Y shift `subject` is no number
    ShiftNotFinite,     // the Y shift `subject` is infinite
    NotTwoNumbers,      // the supplemental information of `file` lacks its X or its Y
    Interrupted,        // a signal asked the run to stop; it prints nothing of its own
    OutOfMemory,        // not even a failure's names could be held
};

struct [[nodiscard]] Failure {
    Fault fault = Fault::None;
    std::string file;
    // What the fault's comment above names: the other file of a rename, the field or key of a
    // value, a missing element, the Y shift's text, the part of a file's access that was not
    // kept.
    std::string subject;
    // Why, in the system's words, where it gave a reason for a failed operation, or the run's
    // own words where no system call failed.
    std::string reason;
    // The text of a field that was refused, as it was read.
    std::optional<std::string> held;
    // A further figure that the message places: how long a file has stood unchanged, a label.
    std::string detail;
    // A line that the message names by its number and its first bytes: a line near a label.
    std::uint64_t line = 0;
    std::string line_text;

    explicit operator bool() const { return fault != Fault::None; }
};

inline Failure fail(Fault fault, std::string file, std::string subject = {})
{
    return Failure{fault, std::move(file), std::move(subject), {}, {}, {}, 0, {}};
}

// The refusal of a field, with the text it held.
inline Failure refuse(Fault fault, std::string file, std::string subject, std::string_view held)
{
    Failure failure = fail(fault, std::move(file), std::move(subject));
    failure.held = std::string(held);
    return failure;
}

// What makes a run's result other than a user may expect; the run goes on, and the tool's name
// begins the warning's line.
enum class WarningKind {
    RotationTerms,   // lines 2 and 3 of the world file `file` rotate the grid
    CellsNotSquare,  // line 4 of the world file `file` is not minus line 1
    NothingWritten,  // the documentation file `file` has none of the lines that the tool writes
    OwnerNotKept,    // the new `file` belongs to `detail`, the old one belonged to `subject`
    KeyGoesOn,       // line `detail` of `file`, `held`, begins with the key `subject` and holds
                     // more than the key before its colon, and is taken for that key's line
    CountsDiffer,    // the `detail` line of `file` holds `held`, the source `subject`, which the
                     // bounds use
    SourceAlone,     // the folder form passed over the source `file`: it has no documentation file
    DocAlone,        // the same for the documentation file `file`, which has no `subject` (the
                     // tool's source, "world file")
    FolderLoop,      // the folder form met the folder `subject` again below itself, as `file`
    DecimalsLost,    // line `detail` of `file` gives the `subject` value `value` as `held`,
                     // off it by more than a tenth of a cell (a resolution by more than 1%);
                     // `decimals` decimals hold every value of the file, none up to 17 where
                     // it is empty
};

struct Warning {
    WarningKind kind;
    std::string file;
    std::string subject;
    std::string detail;
    std::string held = {};  // a line as it was read
    std::string value = {};
    std::string decimals = {};
};
