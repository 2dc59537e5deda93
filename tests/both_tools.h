// What the tests that run each tool on a large file share: the two tools with their source
// files, as parameters of a test, the files, a clean run that gives the files it leaves and its
// time, and runs that a signal ends at a random instant.
#pragma once

#include <chrono>
#include <csignal>
#include <ostream>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_run.h"
#include "sample_files.h"

struct Tool {
    std::string name;
    std::string source;  // the source file's name
    std::string source_text;
};

inline void PrintTo(const Tool& tool, std::ostream* out) { *out << tool.name; }

inline const auto both_tools =
    ::testing::Values(Tool{"zelmapw", "scene.tfw", example_world_file},
                      Tool{"zelmap", "scene.fgd", small_metadata});

inline std::string tool_name(const ::testing::TestParamInfo<Tool>& info)
{
    return info.param.name;
}

struct CleanRun {
    Files files;  // what it leaves
    std::chrono::nanoseconds duration{};
};

// Runs `argv` on `inputs` in a folder of its own, as every run is compared with.
inline CleanRun clean_run(const std::vector<std::string>& argv, const Files& inputs)
{
    CleanRun run;
    ScratchDir dir;
    dir.write(inputs);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run_program(argv, dir.path()).status, 0);
    run.duration = std::chrono::steady_clock::now() - start;
    run.files = dir.read();
    return run;
}

// The source file and a documentation file of about 4.5 MB, large enough that a signal at a
// random instant lands inside the rewrite about as often as outside it.
inline Files large_inputs(const Tool& tool)
{
    return {{tool.source, tool.source_text}, {"scene.doc", large_doc(80000)}};
}

// Signals at random instants between the start of a run and one and a half times the length
// of a clean run, from a fixed seed.
class RandomInstants {
public:
    RandomInstants(std::chrono::nanoseconds clean_duration, unsigned seed)
        : random_(seed), instant_(0, clean_duration.count() * 3 / 2)
    {
    }

    // Starts `argv` in `dir`, sends it `signal_number` at the next instant and returns its
    // status as a shell reports it.
    int signalled_run(const std::vector<std::string>& argv, const ScratchDir& dir,
                      int signal_number)
    {
        const int pid = start_program(argv, dir.path());
        EXPECT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::nanoseconds(instant_(random_)));
        kill(pid, signal_number);
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        return exit_status_of(status);
    }

private:
    std::mt19937_64 random_;
    std::uniform_int_distribution<long long> instant_;
};
