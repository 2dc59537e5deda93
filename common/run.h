// A run of a tool on its files, told as its story: the documentation file held, the source read
// and judged, the new bytes compared with the old, a dry run's preview, and the backup steps
// that replace the file.
#pragma once

#include <string>
#include <vector>

#include "failure.h"
#include "folder_syncs.h"
#include "platform/disk.h"
#include "run_names.h"
#include "tool.h"

// How a run goes: a dry run reads and judges everything and changes no file; either kind may
// show what it changes.
struct RunMode {
    bool dry_run = false;
    bool show_changes = false;
    FolderSyncs* syncs = nullptr;  // the folder syncs that runs at once share, if any
    int decimals = default_decimals;  // of each bound and the resolution written
};

// What a run did: the failure that ended it, and the put-back's own if that failed too (neither
// is set after a success); what makes its result other than a user may expect; where asked
// for, its changes as a unified diff of the documentation file's lines, and whether its line
// ends change too; and whether the documentation file was updated.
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

// The whole run on disk, with `yshift` on both Y bounds, into `report`, which the caller holds:
// its `updated` is set the moment the documentation name has the new file, whatever happens
// after.
void run_update(const RunNames& names, const ToolDesc& tool, double yshift, RunMode mode,
                RunReport& report);
// The same, with every call that the documentation file's owner and the backup steps make of
// the platform made on `disk`.
void run_update(const RunNames& names, const ToolDesc& tool, double yshift, RunMode mode,
                Disk& disk, RunReport& report);
