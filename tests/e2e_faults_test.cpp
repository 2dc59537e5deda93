// Every system call that touches a file, made to fail in turn in the real programs: one clean
// run of each tool is traced, then the tool is run again with a failure injected at each of
// those calls, for each error the call can give, once as it is and once with the putting back
// failing too. After every run the exit status, the exact message and every file are checked:
// the documentation file is back with its old bytes, or holds the complete new ones.
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fault_injection.h"
#include "line_ends.h"
#include "program_run.h"
#include "sample_files.h"

namespace {

struct Scenario {
    std::string tool;
    std::string source;  // the source file's name
    Files inputs;        // the source file and scene.doc
};

std::vector<Scenario> scenarios()
{
    // About 850 KB, so that the documentation file takes several reads and writes.
    const std::string doc = large_doc(16000);
    return {
        {"zelmapw", "scene.tfw", {{"scene.tfw", example_world_file}, {"scene.doc", doc}}},
        {"zelmap", "scene.fgd", {{"scene.fgd", small_metadata}, {"scene.doc", doc}}},
    };
}

// The errors that each call can give.
std::vector<std::string> errors_for(const TracedCall& call)
{
    const std::string& name = call.name;
    std::vector<std::string> errors = {"EIO"};
    const bool creates = name == "openat" && call.args.find("O_CREAT") != std::string::npos;
    if (creates || name == "write" || name == "fsync" || name == "renameat2" || name == "linkat")
        errors.push_back("ENOSPC");
    if (name == "openat" || name == "renameat2" || name == "unlinkat" || name == "linkat" ||
        name == "readlinkat")
        errors.push_back("EACCES");
    if (name == "fchmod" || name == "fchown" || name == "unlinkat" || name == "renameat2")
        errors.push_back("EPERM");
    return errors;
}

struct Expected {
    int status = 0;
    std::string output;
    Files files;
};

// The system's words for each injected error, as the second line of a message gives them.
std::string reason_line(const std::string& error)
{
    const std::map<std::string, std::string> words = {
        {"EIO", "Input/output error"},
        {"ENOSPC", "No space left on device"},
        {"EACCES", "Permission denied"},
        {"EPERM", "Operation not permitted"},
    };
    return "  " + words.at(error) + "\n";
}

const std::string temporary = "scene.doc.zelmap-new";

// Where a call stands in the run: before anything changes, between the first rename and the
// creation of the new file, while the new file is given the old one's access (up to the look at
// the backup name), while it is written, once it has its name, and once the backup is deleted.
enum class Phase { BeforeChange, BeforeNewFile, GivingAccess, Writing, Named, Done };

Phase phase_of(const TracedCall& call, const std::vector<TracedCall>& calls)
{
    Phase phase = Phase::BeforeChange;
    for (const TracedCall& other : calls) {
        if (other.name == call.name && other.occurrence == call.occurrence)
            return phase;
        if (other.name == "renameat2")
            phase = phase == Phase::BeforeChange ? Phase::BeforeNewFile : Phase::Named;
        if (other.name == "openat" && other.file == temporary)
            phase = Phase::GivingAccess;
        if (other.name == "newfstatat" && other.file == "scene.bak" &&
            phase == Phase::GivingAccess)
            phase = Phase::Writing;
        if (other.name == "unlinkat" && other.file == "scene.bak")
            phase = Phase::Done;
    }
    return phase;
}

// A call on an open file rather than on a name.
bool is_fstat(const TracedCall& call)
{
    return call.name == "newfstatat" && call.args.find("AT_EMPTY_PATH") != std::string::npos;
}

// The first line of the message when `call` fails, or "" for a call whose failure the tools
// rightly pass over. The old documentation file is named by its own name also while it
// stands under the backup name, and so is the new one while it has its temporary name.
std::string first_line_for(const TracedCall& call, const Scenario& scenario, Phase phase)
{
    const std::string& name = call.name;
    const std::string& file = call.file;
    const bool folder = file == ".";
    const bool new_file = file == temporary || folder;
    // A look at a name, which a walk of the path or a look at what stands under the backup name
    // makes, and whose failure only leaves that to the calls after it, is no fstat.
    const bool fstat = is_fstat(call);
    if (phase == Phase::Done)
        return "";  // the closes of the old file and the folder, which have nothing left to lose
    if (file == scenario.source && name == "openat")
        return "Error opening input file " + file + ".\n";
    if (file == scenario.source && (name == "read" || name == "close" || fstat))
        return "Error reading input file " + file + ".\n";
    // Opening the folder, and opening, telling and locking the documentation file, before
    // anything changes.
    if ((file == "scene.doc" || folder) && phase == Phase::BeforeChange &&
        (name == "openat" || name == "flock" || fstat))
        return "Error opening input file scene.doc.\n";
    // Telling the file under the backup name, reading it and telling it after the pass.
    if ((file == "scene.bak" && name == "newfstatat" && phase == Phase::GivingAccess) ||
        (file == "scene.doc" && name == "read") ||
        (file == "scene.doc" && fstat && phase == Phase::Writing))
        return "Error reading input file scene.doc.\n";
    if (file == temporary && name == "openat")
        return "Error opening output file scene.doc.\n";
    // Giving the new file the old one's owner, group, attributes and bits: a refusal that names
    // what could not be kept. The old file's access list and attributes are read as one.
    const std::string not_kept = "Error:  the new scene.doc could not be given the ";
    const std::string as_it_was =
        " of the old one.\n  scene.doc is as it was: a run never gives the file wider access "
        "than it had\n";
    if (phase == Phase::GivingAccess &&
        (name == "flistxattr" || name == "fgetxattr" || name == "fsetxattr" ||
         name == "fremovexattr"))
        return not_kept + "access control list" + as_it_was;
    if (phase == Phase::GivingAccess && (fstat || name == "fchmod"))
        return not_kept + "permissions" + as_it_was;
    // Writing it, giving it its name, and syncing the folder that holds that name.
    if ((new_file && (name == "write" || name == "fsync" || name == "close")) ||
        (folder && name == "openat") || (name == "renameat2" && call.occurrence == 2))
        return "Error writing output file scene.doc.\n";
    return "";
}

// What a run must give when `call` fails with `error` (and, if `put_back_fails`, the put-back's
// rename with `put_back_error`): the message of the failure and the files as the protocol
// leaves them. `clean` is what a run without faults leaves. A failure before anything changed
// has nothing to put back; one once the new file has its name leaves the backup beside it.
Expected expected_for(const TracedCall& call, const std::string& error,
                      const std::string& put_back_error, const Scenario& scenario,
                      const Files& clean, bool put_back_fails, Phase phase)
{
    const std::string old_doc = scenario.inputs.at("scene.doc");
    const bool fstat = is_fstat(call);
    if (call.name == "renameat2" && call.occurrence == 1)
        return {1, "Error:  could not rename scene.doc to scene.bak.\n" + reason_line(error),
                scenario.inputs};
    if ((call.name == "unlinkat" && call.file == "scene.bak") ||
        (fstat && call.file == "scene.doc" && phase == Phase::Named)) {
        Files left = clean;
        left["scene.bak"] = old_doc;
        return {1, "Error:  could not delete scene.bak.\n" + reason_line(error), left};
    }
    // The close of standard output, which tells a write lost on the way: the file is updated,
    // and the run fails, saying so on standard error.
    if (call.name == "close" && call.args == "1")
        return {1, "", clean};
    const std::string first_line = first_line_for(call, scenario, phase);
    if (first_line.empty())
        return {0, "", clean};  // a call the tools do not depend on, or a failed owner change
    const std::string message = first_line + reason_line(error);
    if (!put_back_fails || phase == Phase::BeforeChange)
        return {1, message, scenario.inputs};
    Files left = scenario.inputs;
    left.erase("scene.doc");
    left["scene.bak"] = old_doc;
    return {1,
            message + "Error:  could not rename scene.bak to scene.doc.\n" +
                reason_line(put_back_error),
            left};
}

// The occurrence of renameat2 that puts the backup back after `failing` failed: the one after
// every rename that the run had made up to it.
int put_back_rename(const std::vector<TracedCall>& calls, const TracedCall& failing)
{
    int renames = 0;
    for (const TracedCall& call : calls) {
        renames += call.name == "renameat2" ? 1 : 0;
        if (call.name == failing.name && call.occurrence == failing.occurrence)
            break;
    }
    return renames + 1;
}

TEST(FaultSweep, EveryFailingFileCallIsReportedAndUndone)
{
    if (strace_path().empty() || testing_other_build())
        GTEST_SKIP() << "faults are injected with strace into the native programs only";
    for (const Scenario& scenario : scenarios()) {
        SCOPED_TRACE(scenario.tool);
        const std::vector<std::string> argv = tool_command(scenario.tool, {"scene", "scene"});
        Files clean;
        {
            ScratchDir dir;
            dir.write(scenario.inputs);
            ASSERT_EQ(run_program(argv, dir.path()).status, 0);
            clean = dir.read();
        }
        std::vector<TracedCall> calls;
        {
            ScratchDir dir;
            dir.write(scenario.inputs);
            calls = trace_file_calls(argv, dir.path());
        }
        int runs = 0;
        for (const TracedCall& call : calls) {
            // The sanitizers' runtime makes calls of its own, which are not the tools' to handle.
            if (sanitized_build() && call.file != scenario.source && call.file != "scene.doc" &&
                call.file != "scene.bak" && call.file != temporary && call.file != ".")
                continue;
            const Phase phase = phase_of(call, calls);
            for (const std::string& error : errors_for(call)) {
                for (bool put_back_fails : {false, true}) {
                    // Only a failure that puts the documentation file back can see that fail.
                    if (put_back_fails && (phase == Phase::BeforeChange ||
                                           first_line_for(call, scenario, phase).empty()))
                        continue;
                    SCOPED_TRACE(call.name + "(" + call.args + ") #" +
                                 std::to_string(call.occurrence) + " " + error +
                                 (put_back_fails ? ", putting back fails" : ""));
                    const std::string put_back_error = call.name == "renameat2" ? error : "EIO";
                    std::vector<std::string> faults = {fault_at(call, error)};
                    if (put_back_fails) {
                        // strace keeps one injection per call name: a failing rename and the
                        // put-back rename after it fail as one range.
                        const std::string when = std::to_string(put_back_rename(calls, call));
                        if (call.name == "renameat2")
                            faults = {"renameat2:error=" + error + ":when=" +
                                      std::to_string(call.occurrence) + ".." + when};
                        else
                            faults.push_back("renameat2:error=EIO:when=" + when);
                    }
                    const Expected expected = expected_for(call, error, put_back_error, scenario,
                                                           clean, put_back_fails, phase);
                    ScratchDir dir;
                    dir.write(scenario.inputs);
                    expect_run(dir, with_faults(faults, argv), expected.status, expected.output,
                               expected.files);
                    ++runs;
                }
            }
        }
        std::cout << "[ fault sweep ] " << scenario.tool << ": " << calls.size()
                  << " file calls, " << runs << " runs with a failure injected\n";
    }
}

}  // namespace
