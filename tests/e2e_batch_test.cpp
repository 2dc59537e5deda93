// The README's batch recipes, run as written over 500 rasters in one folder, several runs at
// once: every documentation file comes out right, no backup is left, and the batch succeeds.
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
        const char* needs;  // a program the recipe needs, or ""
    };
    const Case cases[] = {
        {"xargs", "printf '%s\\n' *.tfw | sed 's/\\.tfw$//' | xargs -P\"$(nproc)\" -I{} zelmapw {} {}",
         ""},
        {"GNU parallel", "parallel --will-cite --joblog \"$LOG\" zelmapw {.} {.} ::: *.tfw",
         "parallel"},
    };
    const ScratchDir logs;  // the job log stands outside the folder of the rasters
    setenv("LOG", (logs.path() + "/zelmapw.log").c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.needs && std::system((std::string("command -v ") + c.needs + " >/dev/null").c_str()) != 0) {
            std::cout << "[ batch ] " << c.name << " skipped: " << c.needs << " is not installed\n";
            continue;
        }
        ScratchDir dir;
        dir.write(inputs());
        expect_outcome(dir, shell(c.recipe), 0, outputs());
    }
}

}  // namespace
