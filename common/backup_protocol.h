// The backup protocol: the checks of the names before anything changes, the five steps that
// rewrite a documentation file in place, and the put-back that undoes the first when a later
// one fails. It knows the names and the files; what the new bytes are is its writer's.
#pragma once

#include <cstdint>
#include <optional>

#include "failure.h"
#include "platform.h"
#include "run_names.h"
#include "textio.h"

// The documentation file of a run: open, and locked by the run, from the check before anything
// changes to the end of the run, under whichever name it has; its state when it was opened.
struct DocumentationFile {
    File file;
    FileState opened;
};

// Before anything changes: the documentation file is there, a regular file that no other run
// holds, now opened into `doc` and locked by this run, and its backup name is free.
Failure check_documentation_file(const RunNames& names, DocumentationFile& doc);

// What makes the new documentation file's bytes: it reads the old file, `old_file`, from its
// start and writes every new byte into `sink`, flushed, and says how many bytes of the old file
// it read; or it returns its failure.
class NewBytesWriter {
public:
    virtual ~NewBytesWriter() = default;
    virtual Failure write_new_bytes(File& old_file, ByteSink& sink, std::uint64_t& bytes_read) = 0;
};

// The old file, read by a pass: still as it was before (`before`), and read whole; `now` is its
// state after. A pass that stopped short is the run's own fault, never another program's.
Failure check_read_whole(const RunNames& names, const File& old_file, const FileState& before,
                         std::uint64_t bytes_read, FileState& now);

// What steps 1 and 2 would refuse, as far as the system tells without a change, with the
// messages that the steps would give: for a dry run, which changes nothing.
Failure foresee_refusal(const RunNames& names, const DocumentationFile& doc);

// For a documentation file found up to date and still locked: a second name of it under the
// temporary name, which a run cut off between the two halves of a rename made by a link leaves,
// is removed where no backup says that a run may be at work. Nothing is lost: the bytes stay
// under the documentation name. Anything else under the temporary name is left to the next run
// that writes a new file.
void remove_leftover_second_name(const RunNames& names, const DocumentationFile& doc);

// What the protocol did: the failure that ended it, and the put-back's own if that failed too
// (after an interrupt the first is Interrupted); whether the documentation name has the new
// file; and the warning where the new file cannot have the old one's owner.
struct ProtocolReport {
    Failure failure;
    Failure put_back;
    bool updated = false;
    std::optional<Warning> owner_changed;
};

// Steps 1 to 5 on the checked documentation file, with the new bytes from `writer`; the old
// file is closed when the protocol returns.
ProtocolReport replace_documentation_file(const RunNames& names, DocumentationFile& doc,
                                          NewBytesWriter& writer);
