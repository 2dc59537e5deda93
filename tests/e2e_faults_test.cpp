// Every system call that touches a file, made to fail in turn in the real programs: one clean
// run of each tool is traced, then the tool is run again with a failure injected at each of
// those calls, for each error the call can give, once as it is and once with the putting back
// failing too. After every run the exit status, the exact message and every file are checked.
#include <iostream>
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
    if (creates || name == "write" || name == "fsync" || name == "renameat2" || name == "link")
        errors.push_back("ENOSPC");
    if (name == "openat" || name == "renameat2" || name == "unlink" || name == "link" ||
        name == "readlink")
        errors.push_back("EACCES");
    if (name == "fchmod" || name == "fchown" || name == "unlink" || name == "renameat2")
        errors.push_back("EPERM");
    return errors;
}

struct Expected {
    int status = 0;
    std::string output;
    Files files;
};

// What a run must give when `call` fails: the message of the failure and the files as the
// protocol leaves them. `clean` is what a run without faults leaves.
Expected expected_for(const TracedCall& call, const Scenario& scenario, const Files& clean,
                      bool put_back_fails)
{
    const std::string& name = call.name;
    const std::string& file = call.file;
    const std::string old_doc = scenario.inputs.at("scene.doc");
    const bool input = file == scenario.source || file == "scene.bak";
    std::string message;
    if (name == "renameat2" && file == "scene.doc")
        return {1, "Error:  could not rename scene.doc to scene.bak.\n", scenario.inputs};
    if (name == "unlink" && file == "scene.bak") {
        Files left = clean;
        left["scene.bak"] = old_doc;
        return {1, "Error:  could not delete scene.bak.\n", left};
    }
    if (name == "openat" && input)
        message = "Error opening input file " + file + ".\n";
    else if ((name == "openat" || name == "fchmod") && file == "scene.doc")
        message = "Error opening output file scene.doc.\n";
    else if (name == "newfstatat" && file == "scene.bak")  // the backup's bits for the new file
        message = "Error opening output file scene.doc.\n";
    else if ((name == "read" || name == "close") && input)
        message = "Error reading input file " + file + ".\n";
    else if ((name == "write" || name == "fsync" || name == "close") && file == "scene.doc")
        message = "Error writing output file scene.doc.\n";
    else
        return {0, "", clean};  // a call the tools do not depend on, or a failed owner change
    if (!put_back_fails)
        return {1, message, scenario.inputs};
    Files left = scenario.inputs;
    left.erase("scene.doc");
    left["scene.bak"] = old_doc;
    return {1, message + "Error:  could not rename scene.bak to scene.doc.\n", left};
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
                call.file != "scene.bak")
                continue;
            for (const std::string& error : errors_for(call)) {
                for (bool put_back_fails : {false, true}) {
                    if (put_back_fails && call.name == "renameat2")
                        continue;
                    SCOPED_TRACE(call.name + "(" + call.args + ") #" +
                                 std::to_string(call.occurrence) + " " + error +
                                 (put_back_fails ? ", putting back fails" : ""));
                    std::vector<std::string> faults = {fault_at(call, error)};
                    if (put_back_fails)
                        faults.push_back("renameat2:error=EIO:when=2");
                    const Expected expected = expected_for(call, scenario, clean, put_back_fails);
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
