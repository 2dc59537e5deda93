// End-to-end tests of zelmapw: the built program run in a fresh folder, with its exit status,
// its exact standard output and the exact bytes of every file it leaves compared. The backup
// protocol, which both tools share, is tested with each in e2e_protocol_test.cpp.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crlf.h"
#include "program_run.h"
#include "sample_files.h"
#include "text_sizes.h"

namespace {

std::vector<std::string> zelmapw(const std::vector<std::string>& args)
{
    return tool_command("zelmapw", args);
}
const std::string usage = "Usage:  ZELMAPW [tfw_file] [doc_file] {y-shift}\n";

const std::string world_file = valley_world_file;

const std::string old_doc = valley_doc;

std::string new_doc(const std::string& min_y, const std::string& max_y)
{
    return valley_new_doc(min_y, max_y);
}

const Files inputs = {{"scene.tfw", world_file}, {"scene.doc", old_doc}};

TEST(Zelmapw, RewritesTheBoundsWithTheYShift)
{
    struct Case {
        const char* name;
        std::vector<std::string> shift;
        std::string min_y, max_y;
    };
    const Case cases[] = {
        {"no shift", {}, "160.000000", "200.000000"},
        {"worked example", {"500"}, "660.000000", "700.000000"},
        {"negative shift lowers", {"-60.5"}, "99.500000", "139.500000"},
        {"exponent form and blanks", {" 1e1\t"}, "170.000000", "210.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write(inputs);
        std::vector<std::string> argv = zelmapw({"scene", "scene"});
        argv.insert(argv.end(), c.shift.begin(), c.shift.end());
        expect_run(dir, argv, 0, "",
                   {{"scene.tfw", world_file}, {"scene.doc", new_doc(c.min_y, c.max_y)}});
    }
}

// Every line end of the old file, carriage returns alone among them, comes out as carriage
// return and line feed, line for line; Ctrl-Z marks at the end go.
TEST(Zelmapw, WritesCarriageReturnLineEndsAndStopsAtCtrlZ)
{
    const std::string doc = "columns : 1\nrows : 1\n\nmax. Y : 0\n";
    // max. Y = (1 + 199) + 0 = 200.
    const std::string expected = "columns : 1\r\nrows : 1\r\n\r\nmax. Y      : 200.000000\r\n";
    std::string cr_only = doc;
    std::replace(cr_only.begin(), cr_only.end(), '\n', '\r');
    for (const std::string& input : {doc, crlf(doc), cr_only, crlf(doc) + "\x1a\x1a"}) {
        ScratchDir dir;
        dir.write({{"s.tfw", crlf(world_file)}, {"d.doc", input}});
        expect_run(dir, zelmapw({"s", "d"}), 0, "", {{"s.tfw", crlf(world_file)}, {"d.doc", expected}});
    }
}

// A UTF-8 byte-order mark hides no key and begins the new file as it began the old one.
TEST(Zelmapw, KeepsAByteOrderMark)
{
    const std::string mark = "\xEF\xBB\xBF";
    ScratchDir dir;
    dir.write({{"s.tfw", mark + world_file}, {"d.doc", mark + "columns : 1\nrows : 1\nmax. Y : 0\n"}});
    expect_run(dir, zelmapw({"s", "d"}), 0, "",
               {{"s.tfw", mark + world_file},
                {"d.doc", mark + "columns : 1\r\nrows : 1\r\nmax. Y      : 200.000000\r\n"}});
}

// A Y shift that is no finite number is refused before any file is touched.
TEST(Zelmapw, RefusesAYShiftThatIsNoNumber)
{
    struct Case {
        std::string shift;
        std::string output;
    };
    // Each of these once read as its leading number, or as 0.
    const Case cases[] = {
        {"5OO", "Error:  y-shift \"5OO\" is not a number.\n"},
        {"1,5", "Error:  y-shift \"1,5\" is not a number.\n  a decimal comma? write 1.5\n"},
        {"12abc", "Error:  y-shift \"12abc\" is not a number.\n"},
        // Once "y-shift  is not a number", with nothing between the two blanks.
        {"", "Error:  y-shift \"\" is not a number.\n"},
        {"1e400", "Error:  y-shift \"1e400\" is not a finite number.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shift);
        ScratchDir dir;
        dir.write(inputs);
        expect_run(dir, zelmapw({"scene", "scene", c.shift}), 2, c.output + usage, inputs);
    }
}

TEST(Zelmapw, KeepsSixtyFourBitIntermediates)
{
    // rez = 2^32 * (1 + 2^-52) = 4294967296 + 2^-20, x = 0, 3 columns. max. X is
    // 3 * rez - rez/2 = 2^32 * (2.5 + 5 * 2^-53) with the product exact in 64 bits, which
    // rounds to the double 2^32 * (2.5 + 2^-51) = 10737418240 + 2^-19 = 10737418240.0000019...
    // A product rounded to a double first would end in .000004 (2^-18 = 0.0000038...).
    // min. X = -(2^31 + 2^-21) = -2147483648.000000476..., below the half millionth.
    ScratchDir dir;
    const std::string tfw = "4294967296.00000095367431640625\n0\n0\n0\n0\n0\n";
    dir.write({{"s.tfw", tfw}, {"s.doc", "columns : 3\nmin. X\nmax. X\n"}});
    expect_run(dir, zelmapw({"s", "s"}), 0, "",
               {{"s.tfw", tfw},
                {"s.doc", "columns : 3\r\nmin. X      : -2147483648.000000\r\n"
                          "max. X      : 10737418240.000002\r\n"}});
}

// max. Y is (rez/2 + y) + y-shift, in that grouping: rez 95.794991, y 9176929.716042 and a
// shift of 1398.210152 give 47.8974955 + 9176929.716042 = 9176977.6135375, + 1398.210152 =
// 9178375.8236895 in decimals, on the half of the last digit shown. With the three doubles as
// they are and each sum rounded to 64 bits, that grouping ends 1.7e-9 above the half and is
// written ...690; rez/2 + (y + y-shift) ends below it and would be written ...689 (checked with
// exact fractions; the triple was found by a search over such numbers).
TEST(Zelmapw, GroupsMaxYAsTheRuleWritesIt)
{
    ScratchDir dir;
    const std::string tfw = "95.794991\n0\n0\n-95.794991\n0\n9176929.716042\n";
    dir.write({{"s.tfw", tfw}, {"s.doc", "max. Y : 0\n"}});
    expect_run(dir, zelmapw({"s", "s", "1398.210152"}), 0, "",
               {{"s.tfw", tfw}, {"s.doc", "max. Y      : 9178375.823690\r\n"}});
}

TEST(Zelmapw, AppendsTheExtensionsToAnyBaseName)
{
    const std::string long_base(200, 'n');
    struct Case {
        const char* name;
        std::string tfw_base, doc_base;
    };
    const Case cases[] = {
        {"base name with an extension", "scene.tfw", "scene.doc"},
        {"long base names", long_base, long_base},
        {"letters outside ASCII", "Z\xc3\xbcrich \xce\xb1", "\xe5\x9c\xb0\xe5\x9b\xbe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write({{c.tfw_base + ".tfw", world_file}, {c.doc_base + ".doc", old_doc}});
        expect_run(dir, zelmapw({c.tfw_base, c.doc_base}), 0, "",
                   {{c.tfw_base + ".tfw", world_file},
                    {c.doc_base + ".doc", new_doc("160.000000", "200.000000")}});
    }
}

// Every failure after the backup exists puts the documentation file back, unchanged.
TEST(Zelmapw, PutsTheDocumentationFileBackOnEveryFailure)
{
    struct Case {
        const char* name;
        std::string tfw;  // "/" makes scene.tfw a folder
        std::string doc;
        std::string output;
    };
    const Case cases[] = {
        {"missing world file", "", old_doc,
         "Error opening input file scene.tfw.\n  No such file or directory\n"},
        // Windows refuses to open a folder as a file; elsewhere the read fails.
        {"world file unreadable", "/", old_doc,
         testing_windows_build() ? "Error opening input file scene.tfw.\n  Permission denied\n"
                                 : "Error reading input file scene.tfw.\n  Is a directory\n"},
        {"world file of five lines", "2\n0\n0\n-2\n101\n", old_doc,
         "Error:  scene.tfw has fewer than six lines.\n"},
        {"count beyond 32 bits", world_file, "columns     : 4294967296\nmax. X\n",
         "Error:  count out of range in scene.doc.\n  it holds: \"4294967296\"\n"},
        {"max. X before the columns line", world_file, "rows : 1\nmax. X\ncolumns : 1\n",
         "Error:  no columns line before the max. X line of scene.doc.\n"},
        {"min. Y before the rows line", world_file, "columns : 1\nmin. Y\nrows : 1\n",
         "Error:  no rows line before the min. Y line of scene.doc.\n"},
        // Each of these once gave wrong bounds, or blamed the documentation file.
        {"a decimal comma in the world file", "2,5\n0\n0\n0\n0\n0\n", old_doc,
         "Error:  line 1 of scene.tfw is not a number.\n  it holds: \"2,5\"\n"
         "  a decimal comma? write 2.5\n"},
        {"a cell size of zero", "0\n0\n0\n0\n0\n0\n", old_doc,
         "Error:  line 1 of scene.tfw is not a positive number.\n  it holds: \"0\"\n"},
        {"an infinite cell size", "1e999\n0\n0\n0\n0\n0\n", "resolution : 1\n",
         "Error:  line 1 of scene.tfw is not a finite number.\n  it holds: \"1e999\"\n"},
        {"no count on the columns line", world_file, "columns : \nmax. X\n",
         "Error:  columns of scene.doc is not a number.\n  it holds: \"\"\n"},
        // Once told to write 1.500, which is refused too.
        {"a count with a thousands separator", world_file, "columns : 1,500\nmax. X\n",
         "Error:  columns of scene.doc is not a number.\n  it holds: \"1,500\"\n"
         "  a thousands separator? write 1500\n"},
        {"a count with a point", world_file, "rows : 1.0\nmin. Y\n",
         "Error:  rows of scene.doc is not a number.\n  it holds: \"1.0\"\n"
         "  a count is a whole number\n"},
        // The field shown without the blanks at either end, a tab among them, and a tab within
        // it by its code; whole up to 40 characters, cut after them.
        {"a value between tabs", "\t2\tx \n0\n0\n0\n0\n0\n", old_doc,
         "Error:  line 1 of scene.tfw is not a number.\n  it holds: \"2\\x09x\"\n"},
        {"a value of 40 characters", std::string(40, 'a') + "\n0\n0\n0\n0\n0\n", old_doc,
         "Error:  line 1 of scene.tfw is not a number.\n  it holds: \"" + std::string(40, 'a') +
             "\"\n"},
        {"a value of 41 characters", std::string(41, 'a') + "\n0\n0\n0\n0\n0\n", old_doc,
         "Error:  line 1 of scene.tfw is not a number.\n  it holds: \"" + std::string(40, 'a') +
             "\"...\n"},
        {"no rows at all", world_file, "rows : 0\n",
         "Error:  count out of range in scene.doc.\n  it holds: \"0\"\n"},
        {"bound overflows", "1e308\n0\n0\n0\n0\n0\n", "columns : 10\nmax. X : 1\n",
         "Error:  max. X of scene.doc is not a finite number.\n"},
        {"text after an end-of-file mark", world_file, "columns : 1\n\x1a" "columns : 2\n",
         "Error:  scene.doc has text after an end-of-file mark.\n"},
        {"a UTF-16 documentation file", world_file, std::string("\xFF\xFE" "c\0o\0l\0", 8),
         "Error:  scene.doc is not a text file of single bytes.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        Files files = {{"scene.doc", c.doc}};
        if (c.tfw == "/")
            files["scene.tfw/"] = "";
        else if (!c.tfw.empty())
            files["scene.tfw"] = c.tfw;
        dir.write({{"scene.doc", c.doc}});
        if (c.tfw == "/")
            ASSERT_TRUE(std::filesystem::create_directory(dir.path() + "/scene.tfw"));
        else if (!c.tfw.empty())
            dir.write({{"scene.tfw", c.tfw}});
        expect_run(dir, zelmapw({"scene", "scene"}), 1, c.output, files);
    }
}

// A run of carriage returns in the world file or the documentation file gives the verdict that a
// run of two gives, whatever its length: just under, at and over the size of the read buffer,
// and several times it. A run before a line feed is one line end; a run of carriage returns
// alone is a line end each, and the documentation file keeps those empty lines. Once a run that
// filled the buffer ended the file there: line 5 of the world file was read as empty, and the
// documentation file was said to have been changed by another program, run after run.
TEST(Zelmapw, GivesOneVerdictWhateverTheLengthOfARunOfCarriageReturns)
{
    const std::string done = new_doc("160.000000", "200.000000");
    const std::string units = "units       : m\n";
    const std::size_t at = old_doc.find(units) + units.size() - 1;  // the line feed after "m"
    const std::size_t buffer = text_buffer_size;
    for (const std::size_t n : {std::size_t(2), buffer - 3, buffer, buffer + 1, 3 * buffer + 5}) {
        SCOPED_TRACE(std::to_string(n) + " carriage returns");
        const std::string returns(n, '\r');
        struct Case {
            const char* name;
            std::string tfw;
            std::string doc;
            std::string left;  // the new documentation file
        };
        const std::string empty_lines = [&] {
            std::string lines;
            for (std::size_t i = 0; i < n; ++i)
                lines += "\r\n";
            return lines;
        }();
        const Case cases[] = {
            {"before a line feed in the world file", "2.0" + returns + "\n0.0\n0.0\n-2.0\n101.0\n199.0\n",
             old_doc, done},
            {"before a line feed in the documentation file", world_file,
             old_doc.substr(0, at) + returns + old_doc.substr(at), done},
            // n line ends: the line, then n - 1 empty lines.
            {"alone, ending a line of the documentation file", world_file,
             old_doc.substr(0, at) + returns + old_doc.substr(at + 1),
             done.substr(0, done.find("units")) + "units       : m" + empty_lines +
                 done.substr(done.find("min. X"))},
            {"at the end of the documentation file", world_file, old_doc + returns,
             done + empty_lines},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            ScratchDir dir;
            dir.write({{"scene.tfw", c.tfw}, {"scene.doc", c.doc}});
            const RunResult run = run_program(zelmapw({"scene", "scene"}), dir.path());
            EXPECT_EQ(run, (RunResult{0, ""})) << run.output;
            EXPECT_TRUE(holds_files(dir, {{"scene.tfw", c.tfw}, {"scene.doc", c.left}}));
        }
    }
}

}  // namespace
