// The backup protocol: the five steps that rewrite a documentation file in place, and the
// put-back that undoes the first when a later one fails.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "docrewrite.h"
#include "platform.h"

// The files of one run: their paths, as messages name them, and the documentation file's
// folder, held open, with the names in it that the run works with.
struct RunNames {
    std::string source;     // the metadata or world file
    std::string doc;        // the documentation file, once symbolic links are followed
    std::string bak;        // its name while the run goes on
    std::string temporary;  // the new file's name until it is complete
    Folder folder;          // the documentation file's folder
    std::string doc_name;   // the three names in it
    std::string bak_name;
    std::string temporary_name;
    // Why the documentation file cannot be reached: a folder on the way cannot be opened, or a
    // link on the way is not followed.
    Failure unreachable;
};

// The names of a run on the base names of its command line. The extensions are appended to
// whatever the arguments hold, extensions included. The path to the documentation file is
// walked on the disk, and its folder opened, once: a documentation file that is a symbolic link
// is updated where the link leads, with the backup and the temporary file beside the file
// itself, and the link stays as it is. A link that the system's rule for protected links would
// not follow is not followed.
RunNames find_run_names(std::string_view source_base, std::string_view doc_base,
                        std::string_view source_ext);

// How a run goes: a dry run reads and judges everything and changes no file; either kind may
// show what it changes.
struct RunMode {
    bool dry_run = false;
    bool show_changes = false;
};

// What a run did: the failure that ended it, and the put-back's own if that failed too (neither
// is set after a success; after an interrupt the first is Interrupted); what makes its result
// other than a user may expect; where asked for, its changes as a unified diff of the
// documentation file's lines, and whether its line ends change too; and whether the
// documentation file was updated.
struct RunReport {
    Failure failure;
    Failure put_back;
    std::vector<Failure> warnings;
    std::string changes;
    bool line_ends_change = false;
    bool updated = false;  // the new file has the documentation name
};

// The whole run on disk: the documentation file checked and locked, the tool's source read and
// judged, and only then, unless it is a dry run, the protocol that rewrites the documentation
// file with `yshift` on both Y bounds.
RunReport update_doc(const RunNames& names, const ToolDesc& tool, double yshift,
                     RunMode mode = {});
