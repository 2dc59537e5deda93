// What went wrong in a run, as a value. Readers, the pass and the file steps return a Failure;
// only run_tool turns it into a message and an exit status.
#pragma once

#include <string>

enum class Fault {
    None,
    Rename,             // a rename refused: `file` to `subject`
    OpenInput,          // `file` could not be opened for reading
    OpenOutput,         // `file` could not be created
    Delete,             // `file` could not be deleted
    ReadError,          // reading `file` failed
    WriteError,         // writing `file` failed
    FewerThanSixLines,  // the world file `file` ended early
    CountOutOfRange,    // a count in `file` does not fit 32 bits
    NoColumnsLine,      // a max. X line of `file` came before any columns line
    NoRowsLine,         // a min. Y line of `file` came before any rows line
    NotANumber,         // the `subject` field of `file` holds no number, or more than one
    NotFinite,          // the `subject` field of `file`, or the `subject` value written to
                        // `file`, is infinite or undefined
    NotPositive,        // the cell size in the `subject` field of `file` is not above zero
    MissingElement,     // the metadata file `file` has no `subject` element
    NotSingleByteText,  // `file` begins with a UTF-16 or UTF-32 byte-order mark
    TextAfterEndMark,   // `file` goes on after a Ctrl-Z
    ShiftNotANumber,    // the Y shift `subject` is no number
    ShiftNotFinite,     // the Y shift `subject` is infinite
    Interrupted,        // a signal asked the run to stop; it prints nothing of its own
};

struct Failure {
    Fault fault = Fault::None;
    std::string file;
    // The other file of a rename, the key text of a value, or the name of a missing element.
    std::string subject;
    // Why, in words, one line each, where the system or the frame can say: the system's reason
    // for a failed file operation, or what a leftover backup holds and what to do.
    std::string reason;

    explicit operator bool() const { return fault != Fault::None; }
};

inline Failure fail(Fault fault, std::string file, std::string subject = {})
{
    return Failure{fault, std::move(file), std::move(subject), {}};
}
