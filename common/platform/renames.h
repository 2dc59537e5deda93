// Renames that never replace, and the refusals of a rename or a creation that can be foreseen
// without a change.
#pragma once

#include <string>

#include "files.h"

// What would refuse the rename of the open file `file` in `folder`, and the creation of a file
// named `name` there, as far as the system tells without changing anything: a read-only file
// system, a folder that the process may not write, a folder whose sticky bit keeps other users'
// files from being renamed or removed, an immutable or append-only folder or file, a file that
// is a mount point, a name too long for the file system, a folder under the name; with the
// reason the rename or the creation would give. What only a change would show (a full disk, a
// failing device) is not foreseen. None on Windows.
SystemError foresee_rename_refusal(const Folder& folder, const File& file);
SystemError foresee_creation_refusal(const Folder& folder, const std::string& name);
// What would refuse the new file the group of the open file `file`: a group that the process is
// not in, where the new file would have another and the process may not give it any.
SystemError foresee_group_refusal(const Folder& folder, const File& file);

// Gives `from` the name `to`, both in `folder`; fails, changing nothing, when `to` already
// exists. On Windows the move is written through to the disk before it returns.
SystemError rename_noreplace(const Folder& folder, const std::string& from,
                             const std::string& to);
