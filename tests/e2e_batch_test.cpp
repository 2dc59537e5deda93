// The README's batch recipes, run as written over 500 rasters in one folder, several runs at
// once: every documentation file comes out right, no backup is left, and the batch succeeds.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "line_ends.h"
#include "program_run.h"

namespace {

constexpr int rasters = 500;

std::string base_name(int i) { return "scene " + std::to_string(i); }

// Raster i: cell size 2, upper-left cell centre (100 + i, 200), 10 columns and 20 rows.
Files inputs()
{
    Files files;
    for (int i = 0; i < rasters; ++i) {
        files[base_name(i) + ".tfw"] = "2\n0\n0\n-2\n" + std::to_string(100 + i) + "\n200\n";
        files[base_name(i) + ".doc"] =
            "columns     : 10\nrows        : 20\nmin. X      : 0\nmax. X      : 0\n"
            "min. Y      : 0\nmax. Y      : 0\nresolution  : 0\n";
    }
    return files;
}

// min. X = (100 + i) - 1; max. X = 10 * 2 + (99 + i) = 119 + i;
// min. Y = (1 + 200) - 20 * 2 = 161; max. Y = 1 + 200 = 201.
Files outputs()
{
    Files files = inputs();
    for (int i = 0; i < rasters; ++i) {
        files[base_name(i) + ".doc"] =
            crlf("columns     : 10\nrows        : 20\nmin. X      : " + std::to_string(99 + i) +
                 ".000000\nmax. X      : " + std::to_string(119 + i) +
                 ".000000\nmin. Y      : 161.000000\nmax. Y      : 201.000000\n"
                 "resolution  : 2.000000\n");
    }
    return files;
}

// A shell that finds zelmapw on its PATH, as a user's does once it is installed.
std::vector<std::string> shell(const std::string& recipe)
{
    const std::string program = tool_command("zelmapw", {}).back();
    const std::string folder = program.substr(0, program.rfind('/'));
    return {"sh", "-c", "PATH=\"" + folder + ":$PATH\"; " + recipe};
}

TEST(Batch, TheReadmeRecipesRunFiveHundredRasters)
{
    if (testing_under_launcher())
        GTEST_SKIP() << "the recipes run programs that run natively";
    struct Case {
        const char* name;
        std::string recipe;
        const char* needs;                // a program the recipe needs, or ""
        std::vector<std::string> leaves;  // what else the recipe leaves in the folder
        int status_with_one_failure;
    };
    // As the README writes them; the last with the local machine (":") for the hosts.
    const Case cases[] = {
        {"a loop",
         "(for tfw in *.tfw; do zelmapw \"${tfw%.tfw}\" \"${tfw%.tfw}\" || { echo \"stopped at "
         "${tfw%.tfw}\" >&2; exit 1; }; done)",
         "", {}, 1},
        {"xargs",
         "printf '%s\\n' *.tfw | sed 's/\\.tfw$//' | xargs -P\"$(nproc)\" -I{} sh -c 'zelmapw "
         "\"$1\" \"$1\" >&2 || echo \"$1\"' _ {} > failed.txt; echo \"$(wc -l < failed.txt) "
         "failed\"; [ ! -s failed.txt ]",
         "", {"failed.txt"}, 1},
        {"GNU parallel", "parallel --bar --joblog zelmapw.log zelmapw {.} {.} ::: *.tfw", "parallel",
         {"zelmapw.log"}, 1},
        {"GNU parallel across machines",
         "parallel --sshlogin 8/: --workdir \"$PWD\" zelmapw {.} {.} ::: *.tfw", "parallel", {}, 1},
    };
    setenv("PARALLEL", "--will-cite", 1);  // no notice asking for a citation
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.needs && std::system((std::string("command -v ") + c.needs + " >/dev/null").c_str()) != 0) {
            std::cout << "[ batch ] " << c.name << " skipped: " << c.needs << " is not installed\n";
            continue;
        }
        for (const bool one_fails : {false, true}) {
            SCOPED_TRACE(one_fails ? "one raster failing" : "every raster right");
            ScratchDir dir;
            Files given = inputs();
            // Raster 7 of a world file of five lines fails; the others come out right.
            if (one_fails)
                given[base_name(7) + ".tfw"] = "2\n0\n0\n-2\n107\n";
            dir.write(given);
            const RunResult run = run_program(shell(c.recipe), dir.path());
            EXPECT_EQ(run.status, one_fails ? c.status_with_one_failure : 0);
            for (const std::string& name : c.leaves)
                EXPECT_EQ(std::remove((dir.path() + "/" + name).c_str()), 0) << name;
            Files expected = outputs();
            if (one_fails) {
                expected[base_name(7) + ".tfw"] = given.at(base_name(7) + ".tfw");
                expected[base_name(7) + ".doc"] = given.at(base_name(7) + ".doc");
            }
            // The loop stops at the failure, with the rasters after it in its order untouched.
            if (!one_fails || std::string(c.name) != "a loop") {
                EXPECT_TRUE(dir.read() == expected) << "the rasters did not all come out right";
            }
        }
    }
}

}  // namespace
