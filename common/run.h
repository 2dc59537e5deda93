// A run of a tool on its files: the checks before anything changes, the source read and judged,
// then the backup protocol with the rewrite pass as its writer, or, in a dry run, the pass alone.
#pragma once

#include <string>
#include <vector>

#include "failure.h"
#include "run_names.h"
#include "tool.h"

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
    std::vector<Warning> warnings;
    std::string changes;
    bool line_ends_change = false;
    bool end_mark_dropped = false;    // the old file's end-of-file mark goes
    bool last_line_gets_end = false;  // the old file's last line, without a line end, gets one
    bool updated = false;     // the new file has the documentation name
    bool up_to_date = false;  // the new file would be the old one byte for byte: none was made
};

// The whole run on disk: the documentation file checked and locked, the tool's source read and
// judged, the new bytes compared with the old, and only then, unless it is a dry run or the new
// bytes are the old ones, the protocol that rewrites the documentation file with `yshift` on
// both Y bounds.
RunReport run_update(const RunNames& names, const ToolDesc& tool, double yshift,
                     RunMode mode = {});
