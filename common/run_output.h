// What a run prints: its messages for standard output and its warnings for standard error, made
// from its report, for the single call and the folder form alike.
#pragma once

#include <string>
#include <vector>

#include "run.h"
#include "run_names.h"
#include "tool.h"

// What the command line asks a run to show.
struct Showing {
    bool quiet = false;         // no warnings
    bool dry_run = false;       // the diff of what the run would change
    bool show_changes = false;  // the diff of what the run changed
    bool check = false;         // the name of a file that the run would change, and no diff
    bool up_to_date_line = true;  // "is up to date" where a diff is asked for and none is
    bool json = false;  // none of these: a report's object, which the reporter makes
};

struct RunOutput {
    std::string out;  // for standard output
    std::string err;  // for standard error
};

// A run that an interrupt stopped before it updated the file prints nothing of its own but a
// put-back that failed; a failed run its message and the put-back's; any other its warnings
// and what `showing` asks for.
RunOutput run_output(const RunReport& report, const RunNames& names, const ToolDesc& tool,
                     const Showing& showing, bool interrupted);

// The same for a report (--json): the messages where the run failed, and its warnings, each
// line as the run prints it but its names as they are.
struct ReportOutput {
    std::string message;
    std::vector<std::string> warnings;
};
ReportOutput report_output(const RunReport& report, const ToolDesc& tool, const Showing& showing,
                           bool interrupted);
