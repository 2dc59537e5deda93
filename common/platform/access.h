// Access and attributes: the new file given the old one's owner, group, access control list,
// attributes and bits, and what a write takes away from it.
#pragma once

#include <cstdint>
#include <string>

#include "files.h"

// What of `model`'s access a new file was given: all of it, or all but the owner (the process
// may not give a file away), or the first part that it could not be given, with the system's
// reason.
enum class Access {
    Kept,
    OwnerNotKept,
    GroupNotKept,
    ModeNotKept,
    AccessListNotKept,
    AccessListNotDropped,  // the list that the folder gives new files could not be removed
    StreamsNotKept,        // Windows: the alternate data streams
    AttributesNotKept,     // Windows: the read-only attribute
};

// What a write takes away from a file, as the system clears its set-ID bits: those bits, where
// the new file has the old one's owner, whose they are, and the capability (security.capability),
// noted as the access is given, for after the new file's last write.
struct OwedBits {
    std::uint32_t mode = 0;  // the whole mode with its set-ID bits, or 0 where none are owed
    std::string capability;  // the attribute's value, or empty
};

// Gives `file` exactly `model`'s owner and group (where the process may set them), permission
// bits but the set-ID ones, access control list (none where `model` has none: one inherited from
// the folder goes) and extended attributes but the capability, which go into `owed`; other
// attributes that the system will not let the process set are passed over. On Windows: its
// alternate data streams, its access control list, its owner (where the user may set it) and
// its read-only attribute, each read back. A part not kept comes with the system's reason.
// What of `model`'s access a new file was given, and where a part was not, the system's reason.
struct GivenAccess {
    Access access = Access::Kept;
    SystemError reason;
};
[[nodiscard]] GivenAccess give_access_of(const File& model, File& file, OwedBits& owed);

// The owners of `model` and of `file`, for a warning: user IDs on POSIX systems; on Windows
// account names ("DOMAIN\name"), or SIDs where no account has them.
SystemError owners_of(const File& model, const File& file, std::string& old_owner,
                      std::string& new_owner);

// Gives `file` what `owed` notes, after its last write and before its sync: a failure where the
// bits could not be given, with the system's reason; a capability that the process may not set
// is passed over, as other attributes are. Nothing to do, and no call, where nothing is owed.
SystemError give_owed_bits(File& file, const OwedBits& owed);
