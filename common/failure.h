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
    NotFinite,          // the `subject` value written to `file` would be infinite or undefined
    MissingElement,     // the metadata file `file` has no `subject` element
};

struct Failure {
    Fault fault = Fault::None;
    std::string file;
    // The other file of a rename, the key text of a value, or the name of a missing element.
    std::string subject;

    explicit operator bool() const { return fault != Fault::None; }
};

inline Failure fail(Fault fault, std::string file, std::string subject = {})
{
    return Failure{fault, std::move(file), std::move(subject)};
}
