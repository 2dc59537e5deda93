// The backup steps: the five steps that rewrite a documentation file in place, and the put-back
// that undoes the first when a later one fails. They know the names and the files; what the new
// bytes are is their writer's.
#pragma once

#include <cstdint>
#include <optional>

#include "byte_stream.h"
#include "documentation_file.h"
#include "failure.h"
#include "platform.h"
#include "run_names.h"
#include "sha256.h"

// What makes the new documentation file's bytes: it reads the old file, `old_file`, from its
// start and writes every new byte into `sink`, flushed, and says how many bytes of the old file
// it read, each of which it adds to `digest` where one is given; or it returns its failure.
class NewBytesWriter {
public:
    virtual ~NewBytesWriter() = default;
    virtual Failure write_new_bytes(File& old_file, ByteSink& sink, std::uint64_t& bytes_read,
                                    Sha256* digest) = 0;
};

// What the steps did: the failure that ended it, and the put-back's own if that failed too
// (after an interrupt the first is Interrupted); whether the documentation name has the new
// file; and the warning where the new file cannot have the old one's owner.
struct ProtocolReport {
    Failure failure;
    Failure put_back;
    bool updated = false;
    std::optional<Warning> owner_changed;
};

// Steps 1 to 5 on the checked documentation file, with the new bytes from `writer`. Once step 1
// has renamed it, the old file is the steps' to close: after step 5, or by the put-back; before,
// its owner closes it. Step 4's sync of the folder is the owner's to make, as it was given.
ProtocolReport replace_documentation_file(const RunNames& names, DocumentationFile& doc,
                                          NewBytesWriter& writer);
