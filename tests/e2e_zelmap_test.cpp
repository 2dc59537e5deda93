// End-to-end tests of zelmap: the built program run in a fresh folder, with its exit status,
// its exact standard output and the exact bytes of every file it leaves compared.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crlf.h"
#include "program_run.h"
#include "text_sizes.h"

namespace {

std::vector<std::string> zelmap(const std::vector<std::string>& args)
{
    return tool_command("zelmap", args);
}

// rez 2.5, x 100.25, y 209.75, 30 rows, 40 columns.
const std::string metadata =
    "Identification_Information:\r\n"
    "1.1      CITATION:\r\n"
    "8.4      TITLE:  Valley scene,   north  part\r\n"
    "1.2.3    SUPPLEMENTAL INFORMATION: 100.25, 209.75 (centre of the upper-left cell)\r\n"
    "Spatial_Data_Organization_Information:\r\n"
    "3.4.2    ROW COUNT: 30\r\n"
    "3.4.3    COLUMN COUNT: 40\r\n"
    "Spatial_Reference_Information:\r\n"
    "4.1.2.4.2.1   ABSCISSA RESOLUTION: 2.5\r\n"
    "4.1.2.4.2.2   ORDINATE RESOLUTION: 9.0\r\n";

// Its own columns and rows lines disagree with the metadata; the tool leaves them alone.
const std::string old_doc =
    "file title  : old title\n"
    "columns     : 10\n"
    "rows        : 20\n"
    "min. X      : 0\n"
    "max. X      : 0\n"
    "min. Y      : 0\n"
    "max. Y      : 0\n"
    "resolution  : 0\n"
    "min. value  : 0\n";

const Files inputs = {{"scene.fgd", metadata}, {"scene.doc", old_doc}};

// A run of carriage returns in the metadata, before a line feed or alone, gives the verdict
// that a run of two gives, whatever its length: the elements after it are read. Once a run that
// filled the read buffer ended the file there, and the next element was missing.
TEST(Zelmap, GivesOneVerdictWhateverTheLengthOfARunOfCarriageReturns)
{
    ScratchDir reference;
    reference.write(inputs);
    const RunResult clean = run_program(zelmap({"scene", "scene"}), reference.path());
    ASSERT_EQ(clean.status, 0);
    const Files done = reference.read();
    const std::string title_end = "north  part\r\n";
    const std::size_t at = metadata.find(title_end) + title_end.size() - 2;
    const std::size_t buffer = text_buffer_size;
    for (const std::size_t n : {std::size_t(2), buffer - 3, buffer, buffer + 1, 3 * buffer + 5}) {
        for (const bool alone : {false, true}) {
            SCOPED_TRACE(std::to_string(n) + " carriage returns" + (alone ? " alone" : ""));
            const std::string source = metadata.substr(0, at) + std::string(n, '\r') +
                                       metadata.substr(alone ? at + 2 : at + 1);
            ScratchDir dir;
            dir.write({{"scene.fgd", source}, {"scene.doc", old_doc}});
            EXPECT_EQ(run_program(zelmap({"scene", "scene"}), dir.path()), clean);
            EXPECT_EQ(dir.read().at("scene.doc"), done.at("scene.doc"));
        }
    }
}

TEST(Zelmap, RewritesTitleBoundsAndResolutionFromTheMetadata)
{
    // min. X = 100.25 - 1.25 = 99; max. X = 40 * 2.5 + 99 = 199;
    // min. Y = (1.25 + 209.75) - 30 * 2.5 + shift = 136 + shift; max. Y = 211 + shift.
    struct Case {
        const char* name;
        std::vector<std::string> shift;
        std::string min_y, max_y;
    };
    const Case cases[] = {
        {"no shift", {}, "136.000000", "211.000000"},
        {"worked example", {"-0.5"}, "135.500000", "210.500000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write(inputs);
        std::vector<std::string> argv = zelmap({"scene", "scene"});
        argv.insert(argv.end(), c.shift.begin(), c.shift.end());
        expect_run(dir, argv, 0, "",
                   {{"scene.fgd", metadata},
                    {"scene.doc", crlf("file title  : Valley scene, north part\n"
                                       "columns     : 10\n"
                                       "rows        : 20\n"
                                       "min. X      : 99.000000\n"
                                       "max. X      : 199.000000\n"
                                       "min. Y      : " + c.min_y + "\n"
                                       "max. Y      : " + c.max_y + "\n"
                                       "resolution  : 2.500000\n"
                                       "min. value  : 0\n")}});
    }
}

// The documentation file's columns and rows lines stay as they are, and where they say other
// counts than the metadata's, which the bounds use, the run says so on standard error; a line
// whose count cannot be read is no refusal. Once that went without a word.
TEST(Zelmap, WarnsWhereTheFileSaysOtherCounts)
{
    const std::string warned =
        "zelmap: warning: the columns line of scene.doc holds 10, the metadata 40; the bounds are "
        "those of 40 columns\n"
        "zelmap: warning: the rows line of scene.doc holds 20, the metadata 30; the bounds are "
        "those of 30 rows\n";
    struct Case {
        const char* name;
        std::string counts;  // the file's columns and rows lines
        std::string errors;
    };
    const Case cases[] = {
        {"other counts", "columns     : 10\nrows        : 20\n", warned},
        {"the metadata's", "columns     : 40\nrows        : 30\n", ""},
        {"counts that cannot be read", "columns     : many\nrows        : -3\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool quiet : {false, true}) {
            ScratchDir dir;
            dir.write({{"scene.fgd", metadata}, {"scene.doc", "min. X : 0\n" + c.counts}});
            std::vector<std::string> args = {"scene", "scene"};
            if (quiet)
                args.insert(args.begin(), "-q");
            const Streams run = run_with_errors(zelmap(args), dir);
            const std::string expected = quiet ? "" : c.errors;
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.output, "");
            EXPECT_EQ(run.errors, testing_windows_build() ? crlf(expected) : expected);
            // min. X = 100.25 - 1.25 = 99.
            EXPECT_EQ(dir.read().at("scene.doc"), crlf("min. X      : 99.000000\n" + c.counts));
        }
    }
}

// The metadata is read and judged before anything changes.
TEST(Zelmap, ChangesNothingWhenTheMetadataFails)
{
    struct Case {
        const char* name;
        std::string fgd;
        std::string output;
    };
    const Case cases[] = {
        {"an element missing", "8.4      TITLE: t\n1.2.3    SUPPLEMENTAL INFORMATION: 1 2\n",
         "Error:  no ROW COUNT in scene.fgd.\n"
         "  its line must begin \"3.4.2    ROW COUNT:\", blanks included\n"},
        // Once "no TITLE" and not a word of the line that had it with one blank.
        {"a label with other blanks",
         "1.2.3    SUPPLEMENTAL INFORMATION: 1 2\n8.4 TITLE: the title\n",
         "Error:  no TITLE in scene.fgd.\n"
         "  its line must begin \"8.4      TITLE:\", blanks included\n"
         "  line 2, \"8.4 TITLE: the title\", has it with other blanks\n"},
        {"the deciding count out of range", metadata + "3.4.3    COLUMN COUNT: 3000000000\n",
         "Error:  count out of range in scene.fgd.\n  it holds: \"3000000000\"\n"},
        // Once read as 1 and 0.
        {"a digit-group comma, and coordinates that are no numbers",
         metadata + "3.4.2    ROW COUNT: 1,500\n1.2.3    SUPPLEMENTAL INFORMATION: x=1, y=2\n",
         "Error:  SUPPLEMENTAL INFORMATION of scene.fgd is not a number.\n"
         "  it holds: \"x=1, y=2\"\n"
         "  it must begin with two numbers: the X and the Y of the centre of the upper-left cell\n"},
        // A count in groups of three digits, or with a point: once told to write 1.500.
        {"a row count with a thousands separator", metadata + "3.4.2    ROW COUNT: 1,500\n",
         "Error:  ROW COUNT of scene.fgd is not a number.\n  it holds: \"1,500\"\n"
         "  a thousands separator? write 1500\n"},
        {"a column count with a point", metadata + "3.4.3    COLUMN COUNT: 40.0\n",
         "Error:  COLUMN COUNT of scene.fgd is not a number.\n  it holds: \"40.0\"\n"
         "  a count is a whole number\n"},
        // Once said to hold no number, though it held one.
        {"a single coordinate", metadata + "1.2.3    SUPPLEMENTAL INFORMATION: 100.25\n",
         "Error:  SUPPLEMENTAL INFORMATION of scene.fgd is not a number.\n"
         "  it holds: \"100.25\"\n"
         "  it must begin with two numbers: the X and the Y of the centre of the upper-left cell\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const Files given = {{"scene.fgd", c.fgd}, {"scene.doc", old_doc}};
        dir.write(given);
        expect_run(dir, zelmap({"scene", "scene"}), 1, c.output, given);
    }
    ScratchDir dir;
    dir.write({{"scene.doc", old_doc}});
    expect_run(dir, zelmap({"scene", "scene"}), 1,
               "Error opening input file scene.fgd.\n  No such file or directory\n",
               {{"scene.doc", old_doc}});
}

// Memory that runs out is a failure like any other: the title, which is held whole, cannot be,
// and the documentation file is put back.
// Memory stays small whatever the title: once a title line was held whole, and one of 100 MB
// took 257 MB; in 32 MB of address space it is refused for its length, with nothing changed.
TEST(Zelmap, RefusesATitleTooLongInLittleMemory)
{
    if (testing_under_launcher() || sanitized_build())
        GTEST_SKIP() << "the address space is limited for a program that runs natively, unsanitized";
    ScratchDir dir;
    const Files given = {{"scene.fgd", metadata + "8.4      TITLE: " + std::string(100 << 20, 'x') + "\n"},
                         {"scene.doc", old_doc}};
    dir.write(given);
    const std::vector<std::string> argv = after_shell("ulimit -v 32768", zelmap({"scene", "scene"}));
    expect_run(dir, argv, 1, "Error:  TITLE of scene.fgd is longer than 4096 bytes.\n", given);
}

}  // namespace
