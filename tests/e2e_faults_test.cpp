// Every system call that touches a file, made to fail in turn in the real programs: one clean
// run of each tool is traced, then the tool is run again with a failure injected at each of
// those calls, for each error the call can give, once as it is and once with the putting back
// failing too. After every run the exit status, the exact message and every file are checked:
// the documentation file is back with its old bytes, or holds the complete new ones.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crlf.h"
#include "fault_injection.h"
#include "program_run.h"
#include "sample_files.h"

namespace {

struct Scenario {
    std::string tool;
    std::string source;  // the source file's name
    Files inputs;        // the source file and scene.doc
    bool up_to_date = false;  // scene.doc made up to date by a clean run first
};

std::vector<Scenario> scenarios()
{
    // About 850 KB, so that the documentation file takes several reads and writes.
    const std::string doc = large_doc(16000);
    const Files world = {{"scene.tfw", example_world_file}, {"scene.doc", doc}};
    const Files metadata = {{"scene.fgd", small_metadata}, {"scene.doc", doc}};
    return {
        {"zelmapw", "scene.tfw", world},
        {"zelmap", "scene.fgd", metadata},
        {"zelmapw", "scene.tfw", world, true},
        {"zelmap", "scene.fgd", metadata, true},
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

// The steps of a run, in their order, each of which reports its failures in one way: the looks
// for the names of the source and the documentation file (in upper case too where they are not
// there), whose failure leaves a name as it was given; the checks
// of the documentation file before anything changes, the source read, the comparison of the new
// bytes with the old (which ends a run whose file is up to date), the rename to the backup
// name (step 1), the creation of the new file, the access it is given and the look at the file
// under the backup name (step 2, before the pass), the pass, which reads the old file and writes
// the new one, the naming of the new file by the documentation name (step 3), the sync of the folder (step 4),
// the deletion of the backup (step 5), and what comes after, which has nothing left to lose.
enum class Step {
    FindingNames,
    CheckingDoc,
    ReadingSource,
    Comparing,
    TakingBackupName,
    CreatingNewFile,
    GivingAccess,
    CheckingBackup,
    Pass,
    Naming,
    SyncingNames,
    DeletingBackup,
    Done,
};

// A call on an open file rather than on a name.
bool is_fstat(const TracedCall& call)
{
    return call.name == "newfstatat" && call.args.find("AT_EMPTY_PATH") != std::string::npos;
}

// The step that `call` begins, if any, after a call of `step`: each step begins at the call
// that only it makes.
Step step_at(Step step, const TracedCall& call, const std::string& source)
{
    if (step == Step::FindingNames) {
        // They end where the documentation file's folder is opened; a sanitizer's runtime makes
        // calls of its own before.
        if (call.name != "openat" || call.file != ".")
            return step;
        step = Step::CheckingDoc;
    }
    if (step == Step::CheckingDoc && call.file == source)
        return Step::ReadingSource;
    if (step == Step::ReadingSource && call.file == "scene.doc")
        return Step::Comparing;
    if (call.name == "renameat2")
        return step < Step::TakingBackupName ? Step::TakingBackupName : Step::Naming;
    // A new file made without a name is named by a link straight to the documentation name.
    if (call.name == "linkat" && step >= Step::Pass)
        return Step::Naming;
    if (call.name == "openat" &&
        (call.file == temporary || call.args.find("O_TMPFILE") != std::string::npos))
        return Step::CreatingNewFile;
    // A new file made without a name is followed by the look at its name to be, which is
    // freed where a run cut off left it taken.
    if (step == Step::CreatingNewFile &&
        !(call.name == "newfstatat" && call.file == temporary && !is_fstat(call)))
        return Step::GivingAccess;
    if (step == Step::GivingAccess && call.name == "newfstatat" && call.file == "scene.bak" &&
        !is_fstat(call))
        return Step::CheckingBackup;
    if (step == Step::CheckingBackup)
        return Step::Pass;
    if (step == Step::Naming && call.file == ".")
        return Step::SyncingNames;
    if (step == Step::SyncingNames && call.file != ".")
        return Step::DeletingBackup;
    return step;
}

// The step of every call of a clean run, in order.
std::vector<Step> steps_of(const std::vector<TracedCall>& calls, const std::string& source)
{
    std::vector<Step> steps;
    Step step = Step::FindingNames;
    for (const TracedCall& call : calls) {
        step = step_at(step, call, source);
        steps.push_back(step);
        if (call.name == "unlinkat" && call.file == "scene.bak")
            step = Step::Done;
    }
    return steps;
}

// Whether a failure in `step` puts the documentation file back: only one in step 2, 3 or 4.
bool puts_back(Step step) { return step >= Step::CreatingNewFile && step <= Step::SyncingNames; }

// The first line of the message when `call` fails in `step`, which names the file that the step
// is about, or "" for a call whose failure the tools rightly pass over: a look at a name, which
// only leaves what it would tell to the calls after it, an owner that cannot be given, and what
// comes after the run. The old documentation file is named by its own name also while it
// stands under the backup name, and so is the new one, whose calls the trace names by the name
// that it is given; in the pass, the new file is the one written and synced.
std::string first_line_for(const TracedCall& call, const Scenario& scenario, Step step)
{
    const std::string& name = call.name;
    const bool on_open_file = is_fstat(call) || name == "read" || name == "close" ||
                              name == "flock" || name == "write" || name == "fsync";
    const std::string not_kept = "Error:  the new scene.doc could not be given the ";
    const std::string as_it_was =
        " of the old one.\n  scene.doc is as it was: a run never gives the file wider access "
        "than it had\n";
    switch (step) {
    case Step::FindingNames: return "";
    case Step::CheckingDoc:
        return name == "openat" || (on_open_file && call.file == "scene.doc")
                   ? "Error opening input file scene.doc.\n"
                   : "";
    case Step::ReadingSource:
        return name == "openat" ? "Error opening input file " + scenario.source + ".\n"
                                : "Error reading input file " + scenario.source + ".\n";
    case Step::Comparing:
        // The old file opened again, read twice over, closed; the folder is only held; and for
        // a file up to date, the look for a second name of it under the temporary name, which
        // only frees that name.
        if (call.file == "." || call.file == temporary)
            return "";
        return name == "openat" ? "Error opening input file scene.doc.\n"
                                : "Error reading input file scene.doc.\n";
    case Step::CreatingNewFile: return "Error opening output file scene.doc.\n";
    case Step::GivingAccess:
        // The old file's access list and attributes are read as one.
        if (name == "flistxattr" || name == "fgetxattr" || name == "fsetxattr" ||
            name == "fremovexattr")
            return not_kept + "access control list" + as_it_was;
        return is_fstat(call) || name == "fchmod" ? not_kept + "permissions" + as_it_was : "";
    case Step::CheckingBackup: return "Error reading input file scene.doc.\n";
    case Step::Pass:
        return name == "write" || name == "writev" || name == "fsync"
                   ? "Error writing output file scene.doc.\n"
                   : "Error reading input file scene.doc.\n";
    case Step::Naming:
    case Step::SyncingNames: return "Error writing output file scene.doc.\n";
    case Step::TakingBackupName:
    case Step::DeletingBackup:
    case Step::Done: break;
    }
    return "";
}

// What a run must give when `call` fails with `error` (and, if `put_back_fails`, the put-back's
// rename with `put_back_error`): the message of the failure and the files as the protocol
// leaves them. `clean` is what a run without faults leaves. A failure before anything changed
// has nothing to put back; one once the new file has its name leaves the backup beside it.
Expected expected_for(const TracedCall& call, const std::string& error,
                      const std::string& put_back_error, const Scenario& scenario,
                      const Files& clean, bool put_back_fails, Step step)
{
    const std::string old_doc = scenario.inputs.at("scene.doc");
    // Without /proc to name a file made without a name by, the new file is made named.
    if (call.file == "/proc/self/fd")
        return {0, "", clean};
    // A folder that may not be read is held by a descriptor that only names files in it.
    if (call.name == "openat" && error == "EACCES" &&
        call.args.find("O_DIRECTORY") != std::string::npos &&
        call.args.find("O_NOFOLLOW") != std::string::npos)
        return {0, "", clean};
    // The look at the old file right after the rename only explains a new time, where the
    // rename gives one.
    if (step == Step::TakingBackupName && is_fstat(call))
        return {0, "", clean};
    if (step == Step::TakingBackupName)
        return {1, "Error:  could not rename scene.doc to scene.bak.\n" + reason_line(error),
                scenario.inputs};
    if (step == Step::DeletingBackup) {
        Files left = clean;
        left["scene.bak"] = old_doc;
        return {1, "Error:  could not delete scene.bak.\n" + reason_line(error), left};
    }
    // The close of standard output, which tells a write lost on the way: the file is updated,
    // and the run fails, saying so on standard error.
    if (call.name == "close" && call.args == "1")
        return {1, "", clean};
    // A warning that cannot be written to standard error is lost: the file is updated, and the
    // run fails, as a lost write does.
    if (call.name == "write" && call.args.rfind("2,", 0) == 0)
        return {1, "", clean};
    const std::string first_line = first_line_for(call, scenario, step);
    if (first_line.empty())
        return {0, "", clean};  // a call the tools do not depend on, or a failed owner change
    const std::string message = first_line + reason_line(error);
    if (!put_back_fails)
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
    for (Scenario scenario : scenarios()) {
        const std::string name = scenario.tool + (scenario.up_to_date ? ", up to date" : "");
        SCOPED_TRACE(name);
        const std::vector<std::string> argv = tool_command(scenario.tool, {"scene", "scene"});
        Files clean;
        {
            ScratchDir dir;
            dir.write(scenario.inputs);
            ASSERT_EQ(run_program(argv, dir.path()).status, 0);
            clean = dir.read();
        }
        // A file that is up to date is left as it is, whatever fails.
        if (scenario.up_to_date)
            scenario.inputs = clean;
        std::vector<TracedCall> calls;
        {
            ScratchDir dir;
            dir.write(scenario.inputs);
            calls = trace_file_calls(argv, dir.path());
        }
        const std::vector<Step> steps = steps_of(calls, scenario.source);
        int runs = 0;
        for (std::size_t at = 0; at < calls.size(); ++at) {
            const TracedCall& call = calls[at];
            // The sanitizers' runtime makes calls of its own, which are not the tools' to handle.
            if (sanitized_build() && call.file != scenario.source && call.file != "scene.doc" &&
                call.file != "scene.bak" && call.file != temporary && call.file != ".")
                continue;
            const Step step = steps[at];
            for (const std::string& error : errors_for(call)) {
                for (bool put_back_fails : {false, true}) {
                    // Only a failure that puts the documentation file back can see that fail.
                    if (put_back_fails && (!puts_back(step) ||
                                           first_line_for(call, scenario, step).empty()))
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
                                                           clean, put_back_fails, step);
                    ScratchDir dir;
                    dir.write(scenario.inputs);
                    expect_run(dir, with_faults(faults, argv), expected.status, expected.output,
                               expected.files);
                    ++runs;
                }
            }
        }
        std::cout << "[ fault sweep ] " << name << ": " << calls.size()
                  << " file calls, " << runs << " runs with a failure injected\n";
    }
}

// Memory that runs out once the documentation file is updated is reported as such: the report
// of a verbose run, whose diff is over a megabyte, cannot be made, and the message says that the
// file was updated. Every allocation from the link to the documentation name on fails: brk and
// mmap, which a static program's allocator asks for memory by, are counted in a clean run up to
// that link, and fail from the next one on. A brk that fails gives the break it was given
// back, never an error code: it is made to give 0, which is below any break asked for.
TEST(FaultSweep, MemoryThatRunsOutAfterTheUpdateSaysSo)
{
    if (strace_path().empty() || testing_other_build() || sanitized_build())
        GTEST_SKIP() << "memory is taken away with strace from the native, unsanitized programs";
    // 300 min. X lines of 4,027 bytes, each replaced: each old line is shown whole, and its new
    // line, "min. X      : 100.000000" (101 - 2/2).
    const std::string old_line = "min. X      : 0 " + std::string(4011, 'x');
    const std::string new_line = "min. X      : 100.000000";
    std::string old_doc;
    std::string new_doc;
    for (int i = 0; i < 300; ++i) {
        old_doc += old_line + "\r\n";
        new_doc += new_line + "\r\n";
    }
    const Files inputs = {{"scene.tfw", example_world_file}, {"scene.doc", old_doc}};
    const std::vector<std::string> argv = tool_command("zelmapw", {"-v", "scene", "scene"});
    int brks = 0;
    int mmaps = 0;
    {
        ScratchDir dir;
        dir.write(inputs);
        const std::string trace = dir.path() + "/../zelmap-memory-trace";
        std::vector<std::string> traced =
            traced_command({"-o", trace, "-e", "trace=brk,mmap,renameat2,linkat"});
        traced.insert(traced.end(), argv.begin(), argv.end());
        ASSERT_EQ(run_program(traced, dir.path()).status, 0);
        std::ifstream lines(trace);
        bool renamed = false;
        for (std::string line; !renamed && std::getline(lines, line);) {
            renamed = line.rfind("linkat(", 0) == 0;
            brks += line.rfind("brk(", 0) == 0;
            mmaps += line.rfind("mmap(", 0) == 0;
        }
        std::remove(trace.c_str());
        ASSERT_TRUE(renamed);
    }
    ScratchDir dir;
    dir.write(inputs);
    expect_run(dir,
               with_faults({"brk:retval=0:when=" + std::to_string(brks + 1) + "+",
                            "mmap:error=ENOMEM:when=" + std::to_string(mmaps + 1) + "+"},
                           argv),
               1, "Error:  out of memory (scene.doc was updated).\n",
               {{"scene.tfw", example_world_file}, {"scene.doc", new_doc}});
}

}  // namespace
