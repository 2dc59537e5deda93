// The batch recipes, taken from the README and docs/batch.md and run as written over 500
// rasters in one folder, whose names hold blanks, quotes, leading dashes and line feeds, some
// with their extensions in upper case, beside one in mixed case that they must leave alone,
// several runs at once: every documentation file comes out right, no backup is left, and the batch succeeds; and the
// recipe for a tree of folders over a tree.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crlf.h"
#include "program_run.h"
#include "readme.h"

namespace {

constexpr int rasters = 500;

// A blank, a quote, a leading dash or a line feed in every name.
std::string base_name(int i)
{
    const char* const kinds[] = {"scene ", "O'Brien ", "-lead ", "line\nfeed "};
    return kinds[i % 4] + std::to_string(i);
}

// Every fifth raster's extensions in upper case, as DOS and Windows programs name files.
std::string source_of(int i) { return base_name(i) + (i % 5 == 0 ? ".TFW" : ".tfw"); }
std::string doc_of(int i) { return base_name(i) + (i % 5 == 0 ? ".DOC" : ".doc"); }

// A raster in mixed case, which the tool does not take and the recipes must leave alone.
const Files mixed_case = {{"Mixed.Tfw", "2\n0\n0\n-2\n100\n200\n"}, {"Mixed.Doc", "min. X : 0\n"}};

// The recipes of a part of the page `page`, headed `part`, in their order: the lines indented
// by four spaces, not comments.
std::vector<std::string> recipes_of(const std::string& page, const std::string& part)
{
    std::ifstream in(std::string(ZEL_SOURCE_DIR) + "/" + page);
    std::string line;
    while (std::getline(in, line) && line != part) {
    }
    std::vector<std::string> recipes;
    while (std::getline(in, line) && line.rfind("## ", 0) != 0) {
        if (line.rfind("    ", 0) == 0 && line.rfind("    #", 0) != 0)
            recipes.push_back(line.substr(4));
    }
    return recipes;
}

// Every recipe, in the order of the README's part on batch use (the folder form's two, then
// xargs) and then of docs/batch.md's for POSIX systems (a loop, GNU parallel on one machine and
// across machines, find over a tree).
std::vector<std::string> readme_recipes()
{
    std::vector<std::string> recipes = recipes_of("README.md", "## Batch use");
    const std::vector<std::string> page = recipes_of("docs/batch.md", "## On Linux and other POSIX systems");
    recipes.insert(recipes.end(), page.begin(), page.end());
    return recipes;
}

// Raster i: cell size 2, upper-left cell centre (100 + i, 200), 10 columns and 20 rows.
Files inputs()
{
    Files files = mixed_case;
    for (int i = 0; i < rasters; ++i) {
        files[source_of(i)] = "2\n0\n0\n-2\n" + std::to_string(100 + i) + "\n200\n";
        files[doc_of(i)] =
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
        files[doc_of(i)] =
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
    // As the README and docs/batch.md write them, the line for several machines with the local
    // machine (":") for the hosts.
    const std::vector<std::string> recipes = readme_recipes();
    ASSERT_EQ(recipes.size(), 7u);
    std::string across = recipes[5];
    const std::string hosts = "8/host1,8/host2";
    ASSERT_NE(across.find(hosts), std::string::npos);
    across.replace(across.find(hosts), hosts.size(), "8/:");
    const Case cases[] = {
        {"the folder form", recipes[0], "", {}, 1},
        {"the folder form of a tree", recipes[1], "", {}, 1},
        {"xargs", recipes[2], "", {"failed.lst"}, 1},
        {"a loop", recipes[3], "", {}, 1},
        {"GNU parallel", recipes[4], "parallel", {"zelmapw.log"}, 1},
        {"GNU parallel across machines", across, "parallel", {}, 1},
        {"find", recipes[6], "", {"failed.lst"}, 1},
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
            // Raster 7, whose name holds a line feed, of a world file of five lines fails; the
            // others come out right.
            if (one_fails)
                given[source_of(7)] = "2\n0\n0\n-2\n107\n";
            dir.write(given);
            const RunResult run = run_program(shell(c.recipe), dir.path());
            EXPECT_EQ(run.status, one_fails ? c.status_with_one_failure : 0);
            // The failure is counted once, its name's line feed notwithstanding.
            if (!c.leaves.empty() && c.leaves.front() == "failed.lst") {
                EXPECT_EQ(run.output.substr(run.output.rfind('\n', run.output.size() - 2) + 1),
                          one_fails ? "1 failed\n" : "0 failed\n");
            }
            for (const std::string& name : c.leaves)
                EXPECT_EQ(std::remove((dir.path() + "/" + name).c_str()), 0) << name;
            Files expected = outputs();
            if (one_fails) {
                expected[source_of(7)] = given.at(source_of(7));
                expected[doc_of(7)] = given.at(doc_of(7));
            }
            // The loop stops at the failure, with the rasters after it in its order untouched.
            if (!one_fails || std::string(c.name) != "a loop") {
                EXPECT_TRUE(dir.read() == expected) << "the rasters did not all come out right";
            }
        }
    }
}


// The recipes for a tree of folders, the folder form's and find's, over rasters in folders of
// any name, one failing.
TEST(Batch, TheTreeRecipesRunEveryFolder)
{
    if (testing_under_launcher())
        GTEST_SKIP() << "the recipes run programs that run natively";
    const std::vector<std::string> recipes = readme_recipes();
    ASSERT_EQ(recipes.size(), 7u);
    const std::string folders[] = {"", "a b/", "a b/c'd/", "-e/"};
    Files given;
    Files expected;
    const Files flat_in = inputs();
    const Files flat_out = outputs();
    for (int i = 0; i < 40; ++i) {
        const std::string folder = folders[i % 4];
        for (const std::string& name : {source_of(i), doc_of(i)}) {
            given[folder + name] = flat_in.at(name);
            expected[folder + name] = flat_out.at(name);
        }
    }
    // Raster 9, in "a b/", of a world file of five lines.
    given["a b/" + source_of(9)] = "2\n0\n0\n-2\n109\n";
    expected["a b/" + source_of(9)] = given.at("a b/" + source_of(9));
    expected["a b/" + doc_of(9)] = given.at("a b/" + doc_of(9));
    // What each prints: the folder form the message, which names the file by its folder; find
    // the count of the failures.
    const std::string message = "Error:  a b/" + source_of(9) + " has fewer than six lines.\n";
    const std::pair<std::string, std::string> runs[] = {{recipes[1], message},
                                                        {recipes[6], "1 failed\n"}};
    for (const auto& [recipe, output] : runs) {
        SCOPED_TRACE(recipe);
        ScratchDir dir;
        for (const std::string& folder : folders) {
            if (!folder.empty())
                dir.write({{folder, ""}});
        }
        dir.write(given);
        const RunResult run = run_program(shell(recipe), dir.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, output);
        if (recipe == recipes[6]) {
            EXPECT_EQ(std::remove((dir.path() + "/failed.lst").c_str()), 0);
        }
        Files left;
        for (const std::string& folder : folders) {
            for (const auto& [name, bytes] :
                 dir.read(folder.empty() ? "" : folder.substr(0, folder.size() - 1)))
                if (name.back() != '/')
                    left[folder + name] = bytes;
        }
        EXPECT_TRUE(left == expected) << "the rasters did not all come out right";
    }
}

// A batch file that Wine's cmd runs in `dir`, with the programs under test on its path; the
// lines of `lines` end in CR LF, as a Windows editor saves them.
RunResult run_batch_file(const ScratchDir& dir, const std::string& lines)
{
    std::string folder = std::getenv("ZEL_TEST_TOOLS_DIR");
    std::replace(folder.begin(), folder.end(), '/', '\\');
    setenv("WINEPATH", ("Z:" + folder).c_str(), 1);
    dir.write({{"run.cmd", crlf(lines)}});
    RunResult run =
        run_program({std::getenv("ZEL_TEST_LAUNCHER"), "cmd", "/c", "run.cmd"}, dir.path());
    EXPECT_EQ(std::remove((dir.path() + "/run.cmd").c_str()), 0);
    return run;
}

// Five rasters whose names hold a blank, a quote, a leading dash, an ampersand and a percent
// sign, as cmd must pass them: their files before and after a run.
void windows_rasters(Files& given, Files& done)
{
    const std::vector<std::string> names = {"scene 1", "O'Brien 2", "-lead 3", "a&b 4", "100% 5"};
    const Files in = inputs();
    const Files out = outputs();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const int raster = static_cast<int>(i);
        given[names[i] + ".tfw"] = in.at(source_of(raster));
        given[names[i] + ".doc"] = in.at(doc_of(raster));
        done[names[i] + ".tfw"] = out.at(source_of(raster));
        done[names[i] + ".doc"] = out.at(doc_of(raster));
    }
}

// The batch file for Windows of docs/batch.md, run by Wine's cmd over rasters whose names hold
// a blank, a quote, a leading dash, an ampersand and a percent sign: all updated, and with two
// rasters whose documentation file is missing, the loop stops at the first of them in cmd's
// order and names it, the rasters after it untouched.
TEST(Batch, TheWindowsBatchFileStopsAtTheFirstFailure)
{
    if (!testing_windows_build())
        GTEST_SKIP() << "the batch file is run by Wine's cmd";
    const std::string batch = readme_block("program that crashed):", "docs/batch.md");
    ASSERT_NE(batch.find("zelmapw"), std::string::npos);
    Files given;
    Files done;
    windows_rasters(given, done);
    ScratchDir right;
    right.write(given);
    const RunResult all = run_batch_file(right, batch);
    EXPECT_EQ(all.status, 0);
    EXPECT_EQ(all.output, "");
    expect_files(right, done);

    // "bad 6" and "bad 7" have only their world files.
    Files with_failures = given;
    with_failures["bad 6.tfw"] = with_failures["bad 7.tfw"] = inputs().at(source_of(6));
    ScratchDir dir;
    dir.write(with_failures);
    std::istringstream order(
        run_batch_file(dir, "@echo off\nfor %%f in (*.tfw) do echo %%~nf\n").output);
    Files expected = with_failures;
    std::string first_failure;
    for (std::string name; first_failure.empty() && std::getline(order, name);) {
        name.erase(name.find_last_not_of('\r') + 1);
        if (name.rfind("bad ", 0) == 0)
            first_failure = name;
        else
            expected[name + ".doc"] = done.at(name + ".doc");
    }
    ASSERT_FALSE(first_failure.empty());
    const RunResult stopped = run_batch_file(dir, batch);
    EXPECT_EQ(stopped.status, 1);
    EXPECT_EQ(stopped.output, crlf("Error:  could not rename " + first_failure + ".doc to " +
                                   first_failure + ".bak.\n  there is no documentation file " +
                                   first_failure + ".doc\nstopped at " + first_failure + "\n"));
    expect_files(dir, expected);
}

// The README's one line for Windows, run by Wine's cmd over the same names, one of them
// failing: every other raster updated, the failure's message, and status 1.
TEST(Batch, TheFolderFormRunsUnderWindows)
{
    if (!testing_windows_build())
        GTEST_SKIP() << "the line is run by Wine's cmd";
    Files given;
    Files done;
    windows_rasters(given, done);
    // "a&b 4" of a world file of five lines.
    given["a&b 4.tfw"] = done["a&b 4.tfw"] = "2\n0\n0\n-2\n103\n";
    done["a&b 4.doc"] = given.at("a&b 4.doc");
    ScratchDir dir;
    dir.write(given);
    const RunResult run = run_batch_file(dir, "@zelmapw --all\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, crlf("Error:  a&b 4.tfw has fewer than six lines.\n"));
    expect_files(dir, done);
}

}  // namespace
