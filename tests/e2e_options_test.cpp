// End-to-end tests of the options: a dry run that shows what a run would change and changes
// nothing, a verbose run that shows what it changed, the warnings on standard error and -q that
// silences them, options the POSIX way, and the hint when the arguments carry the extensions.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "crlf.h"
#include "program_run.h"
#include "readme.h"
#include "sample_files.h"

namespace {

std::vector<std::string> zelmapw(const std::vector<std::string>& args)
{
    return tool_command("zelmapw", args);
}

// rez 2, x 101, y 199: min. X = 101 - 2/2 = 100.
const std::string doc = "columns : 2\nrows : 3\nmin. X : 0\nnote\n";
const Files inputs = {{"scene.tfw", example_world_file}, {"scene.doc", doc}};
const Files updated = {{"scene.tfw", example_world_file},
                       {"scene.doc", crlf("columns : 2\nrows : 3\nmin. X      : 100.000000\nnote\n")}};
const std::string changes = "--- scene.doc\n+++ scene.doc\n@@ -1,4 +1,4 @@\n"
                            " columns : 2\n rows : 3\n-min. X : 0\n+min. X      : 100.000000\n note\n";

// A dry run shows the change and changes nothing; the run then makes exactly that change, and
// with -v shows it again, the line ends in the past.
TEST(Options, ADryRunShowsWhatTheRunThenDoes)
{
    ScratchDir dir;
    dir.write(inputs);
    expect_run(dir, zelmapw({"-n", "scene", "scene"}), 0,
               changes +
                   "The run would also end every line of scene.doc in carriage return and line "
                   "feed.\n",
               inputs);
    expect_run(dir, zelmapw({"--dry-run", "scene", "scene"}), 0,
               changes +
                   "The run would also end every line of scene.doc in carriage return and line "
                   "feed.\n",
               inputs);
    expect_run(dir, zelmapw({"--verbose", "scene", "scene"}), 0,
               changes +
                   "The run also ended every line of scene.doc in carriage return and line feed.\n",
               updated);
    // Nothing left to change: the file is left as it is, not even renamed, and the dry run and
    // the verbose run say so; a plain run says nothing.
    struct stat before;
    ASSERT_EQ(stat((dir.path() + "/scene.doc").c_str(), &before), 0);
    const std::string up_to_date = "scene.doc is up to date.\n";
    expect_run(dir, zelmapw({"-n", "scene", "scene"}), 0, up_to_date, updated);
    expect_run(dir, zelmapw({"-v", "scene", "scene"}), 0, up_to_date, updated);
    expect_run(dir, zelmapw({"scene", "scene"}), 0, "", updated);
    struct stat after;
    ASSERT_EQ(stat((dir.path() + "/scene.doc").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    // A dry run that would fail says so as the run would, and changes nothing: a source that
    // is refused, and a line of the documentation file that the pass refuses. Once the pass's
    // refusal was passed over, and the dry run exited 0 where the run exits 1.
    ScratchDir refused;
    refused.write({{"scene.tfw", "2\n0\n0\n-2\n101\n"}, {"scene.doc", doc}});
    expect_run(refused, zelmapw({"-n", "scene", "scene"}), 1,
               "Error:  scene.tfw has fewer than six lines.\n",
               {{"scene.tfw", "2\n0\n0\n-2\n101\n"}, {"scene.doc", doc}});
    const Files bad_columns = {{"scene.tfw", example_world_file},
                               {"scene.doc", "columns : x\nrows : 3\nmin. X : 0\n"}};
    for (const char* option : {"-n", "-v", "-nv"}) {
        SCOPED_TRACE(option);
        refused.lay(bad_columns);
        expect_run(refused, zelmapw({option, "scene", "scene"}), 1,
                   "Error:  columns of scene.doc is not a number.\n  it holds: \"x\"\n",
                   bad_columns);
    }
}

// Each letter of a group of options takes effect as it would alone, in any order: once "-qn"
// was read as -q alone, and rewrote the file that it should only have shown. The world file
// rotates the grid, for a warning that -q silences.
TEST(Options, EveryLetterOfAGroupTakesEffect)
{
    const std::string rotating = "2\n0.5\n0\n-2\n101\n199\n";
    const Files given = {{"scene.tfw", rotating}, {"scene.doc", doc}};
    const Files done = {{"scene.tfw", rotating}, {"scene.doc", updated.at("scene.doc")}};
    const std::string warning =
        "zelmapw: warning: lines 2 and 3 of scene.tfw rotate the grid; the bounds written are "
        "those of an unrotated grid of square cells of line 1's size\n";
    const std::string would = changes + "The run would also end every line of scene.doc in "
                                        "carriage return and line feed.\n";
    const std::string did =
        changes + "The run also ended every line of scene.doc in carriage return and line feed.\n";
    for (const std::string group : {"-nq", "-qn", "-nv", "-vn", "-qv", "-vq", "-nqv", "-vqn", "-qvn"}) {
        SCOPED_TRACE(group);
        const bool dry = group.find('n') != std::string::npos;
        const bool verbose = group.find('v') != std::string::npos;
        const bool quiet = group.find('q') != std::string::npos;
        ScratchDir dir;
        dir.write(given);
        const Streams run = run_with_errors(zelmapw({group, "scene", "scene"}), dir);
        EXPECT_EQ(run.status, 0);
        const std::string output = dry ? would : verbose ? did : "";
        EXPECT_EQ(run.output, testing_windows_build() ? crlf(output) : output);
        const std::string errors = quiet ? "" : warning;
        EXPECT_EQ(run.errors, testing_windows_build() ? crlf(errors) : errors);
        expect_files(dir, dry ? given : done);
    }
}

// Every byte that a run changes is shown: besides the lines, a note for an end-of-file mark
// that goes and for a last line that gets its line end. Once both went unsaid, and a dry run
// on such a file printed nothing.
TEST(Options, ADryRunShowsEveryByteThatTheRunChanges)
{
    // min. X = 101 - 1 = 100; max. Y = 199 + 1 = 200.
    const std::string mark_note = "The run would also drop the end-of-file mark of scene.doc.\n";
    const std::string last_note = "The run would also end the last line of scene.doc, which has "
                                  "no line end, in carriage return and line feed.\n";
    struct Case {
        const char* name;
        std::string doc;
        std::string shown;  // by -n
        std::string left;   // the new file
    };
    const Case cases[] = {
        {"an end-of-file mark", "min. X      : 100.000000\r\n\x1a", mark_note,
         "min. X      : 100.000000\r\n"},
        {"three of them", "min. X      : 100.000000\r\n\x1a\x1a\x1a", mark_note,
         "min. X      : 100.000000\r\n"},
        {"a last key line without its line end", "columns : 2\r\nmin. X      : 100.000000",
         last_note, "columns : 2\r\nmin. X      : 100.000000\r\n"},
        {"that, and a change on another line", "min. X : 0\r\nmax. Y      : 200.000000",
         "--- scene.doc\n+++ scene.doc\n@@ -1,2 +1,2 @@\n-min. X : 0\n+min. X      : 100.000000\n"
         " max. Y      : 200.000000\n" + last_note,
         "min. X      : 100.000000\r\nmax. Y      : 200.000000\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const Files given = {{"scene.tfw", example_world_file}, {"scene.doc", c.doc}};
        dir.write(given);
        expect_run(dir, zelmapw({"-n", "scene", "scene"}), 0, c.shown, given);
        expect_run(dir, zelmapw({"scene", "scene"}), 0, "",
                   {{"scene.tfw", example_world_file}, {"scene.doc", c.left}});
    }
    // After the run, in the past.
    ScratchDir dir;
    dir.write({{"scene.tfw", example_world_file}, {"scene.doc", "max. Y : 1\n\x1a"}});
    expect_run(dir, zelmapw({"-v", "scene", "scene"}), 0,
               "--- scene.doc\n+++ scene.doc\n@@ -1 +1 @@\n-max. Y : 1\n+max. Y      : 200.000000\n"
               "The run also ended every line of scene.doc in carriage return and line feed.\n"
               "The run also dropped the end-of-file mark of scene.doc.\n",
               {{"scene.tfw", example_world_file}, {"scene.doc", "max. Y      : 200.000000\r\n"}});
}

// The hunks are those of diff -u, with three lines of context: a range of one line is given by
// its number alone, and two changes with six unchanged lines between them share a hunk, with
// seven they do not. Once a one-line range was given as "-1,1", and the gap was judged one
// line off. The lines end in carriage return and line feed, so that the diff is all there is.
TEST(Options, ADiffHasTheHunksOfDiffU)
{
    // The notes between the two min. X lines (line 1 and line 2 + gap).
    const auto doc_with_gap = [](int gap) {
        std::string text = "min. X : 0\r\n";
        for (int line = 2; line <= gap + 1; ++line)
            text += "note " + std::to_string(line) + "\r\n";
        text += "min. X : 0\r\n";
        for (int line = gap + 3; line <= gap + 5; ++line)
            text += "note " + std::to_string(line) + "\r\n";
        return text;
    };
    const std::string minus = "-min. X : 0\n";
    const std::string plus = "+min. X      : 100.000000\n";
    const auto notes = [](int from, int to) {
        std::string text;
        for (int line = from; line <= to; ++line)
            text += " note " + std::to_string(line) + "\n";
        return text;
    };
    const std::string header = "--- scene.doc\n+++ scene.doc\n";
    struct Case {
        const char* name;
        std::string doc;
        std::string diff;
    };
    const Case cases[] = {
        {"one line", "min. X : 0\r\n", header + "@@ -1 +1 @@\n" + minus + plus},
        // Lines 1 and 8 changed, 2 to 7 between them: lines 1 to 11 in one hunk.
        {"six lines between", doc_with_gap(6),
         header + "@@ -1,11 +1,11 @@\n" + minus + plus + notes(2, 7) + minus + plus + notes(9, 11)},
        // Lines 1 and 9 changed, 2 to 8 between them: lines 1 to 4, then 6 to 12.
        {"seven lines between", doc_with_gap(7),
         header + "@@ -1,4 +1,4 @@\n" + minus + plus + notes(2, 4) + "@@ -6,7 +6,7 @@\n" +
             notes(6, 8) + minus + plus + notes(10, 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const Files given = {{"scene.tfw", example_world_file}, {"scene.doc", c.doc}};
        dir.write(given);
        expect_run(dir, zelmapw({"-n", "scene", "scene"}), 0, c.diff, given);
    }
}

// A line longer than 4096 bytes is shown by its first 4096 and its length, so that a diff takes
// no more memory for a long line than a run does: once both lines were held whole, and a
// dry run on a file of one 500 MB line took over a gigabyte.
TEST(Options, ADiffShowsALongLineCut)
{
    const std::string old_key = "min. X : " + std::string(6000, '9');  // 6009 bytes
    const std::string note = "note " + std::string(5000, 'a');          // 5005 bytes
    const Files given = {{"scene.tfw", example_world_file},
                         {"scene.doc", old_key + "\n" + note + "\n"}};
    ScratchDir dir;
    dir.write(given);
    expect_run(dir, zelmapw({"-n", "scene", "scene"}), 0,
               "--- scene.doc\n+++ scene.doc\n@@ -1,2 +1,2 @@\n-" + old_key.substr(0, 4096) +
                   " [... a line of 6009 bytes]\n+min. X      : 100.000000\n " +
                   note.substr(0, 4096) + " [... a line of 5005 bytes]\n" +
                   "The run would also end every line of scene.doc in carriage return and line "
                   "feed.\n",
               given);
}

// Two long lines with the same first 4096 bytes and length differ in the diff wherever their
// tails differ: once the tails were told apart by a 64-bit FNV-1a hash, and these two, which it
// gives the same (3cef89015b3b8d67), left a dry run that changes the title with no output at all.
TEST(Options, ADiffTellsApartLongLinesThatDifferInTheirTailsAlone)
{
    // 14 + 4081 + 1 = 4096 bytes of head, then the 14 letters: lines of 4110 bytes.
    const std::string words = std::string(4081, 'x') + " ";
    const std::string old_title = "file title  : " + words + "hikourjswrrepe";
    const std::string new_title = "file title  : " + words + "xavmuhsmwovtpg";
    const std::string metadata = std::string(small_metadata);
    const std::string title_label = "8.4      TITLE: ";
    const std::size_t title_line = metadata.find(title_label);
    const std::size_t line_end = metadata.find('\n', title_line);
    const std::string source = metadata.substr(0, title_line) + title_label + words +
                               "xavmuhsmwovtpg" + metadata.substr(line_end);
    const Files given = {{"scene.fgd", source}, {"scene.doc", old_title + "\r\n"}};
    const std::string shown = old_title.substr(0, 4096) + " [... a line of 4110 bytes]";
    for (const char* option : {"-n", "-v"}) {
        SCOPED_TRACE(option);
        ScratchDir dir;
        dir.write(given);
        const bool dry = option[1] == 'n';
        expect_run(dir, tool_command("zelmap", {option, "scene", "scene"}), 0,
                   "--- scene.doc\n+++ scene.doc\n@@ -1 +1 @@\n-" + shown + "\n+" + shown + "\n",
                   dry ? given : Files{{"scene.fgd", source}, {"scene.doc", new_title + "\r\n"}});
    }
}

// The names in the diff's first two lines are escaped as in every message: once a name with
// escape sequences and a line feed reached the terminal as it was, and split the header.
TEST(Options, ADiffNamesTheFileEscaped)
{
    if (testing_windows_build())
        GTEST_SKIP() << "Windows file names hold no control characters";
    const std::string base = "a\x1b]0;x\x07\nb";
    const std::string shown = "a\\x1B]0;x\\x07\\x0Ab.doc";
    const Files given = {{base + ".tfw", example_world_file}, {base + ".doc", "min. X : 0\n"}};
    ScratchDir dir;
    dir.write(given);
    expect_run(dir, zelmapw({"-n", base, base}), 0,
               "--- " + shown + "\n+++ " + shown + "\n@@ -1 +1 @@\n-min. X : 0\n" +
                   "+min. X      : 100.000000\n" + "The run would also end every line of " +
                   shown + " in carriage return and line feed.\n",
               given);
}

// Options come before the file arguments and end at the first that is none, or at "--".
TEST(Options, EndAtTheFirstFileArgument)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        bool changed;
    };
    const Case cases[] = {
        {"a negative Y shift after the files", {"scene", "scene", "-300"}, 0, true},
        {"letters together", {"-qv", "scene", "scene"}, 0, true},
        {"an unknown letter", {"-x", "scene", "scene"}, 2, false},
        {"an unknown word", {"--frobnicate", "scene", "scene"}, 2, false},
        {"an option after the files is a file", {"scene", "scene", "-n"}, 2, false},
        {"a dash alone is a file", {"-", "scene"}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write(inputs);
        const RunResult run = run_program(zelmapw(c.args), dir.path());
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(dir.read().at("scene.doc") != doc, c.changed);
    }
    // After "--", a base name may begin with a dash.
    ScratchDir dir;
    dir.write({{"-s.tfw", example_world_file}, {"-d.doc", doc}});
    expect_run(dir, zelmapw({"--", "-s", "-d"}), 0, "",
               {{"-s.tfw", example_world_file}, {"-d.doc", updated.at("scene.doc")}});
}

// A warning that cannot be written to standard error fails the run that would have exited 0:
// once those writes went unchecked.
TEST(Options, AWriteLostOnStandardErrorFailsTheRun)
{
    if (testing_windows_build())
        GTEST_SKIP() << "/dev/full is a device of POSIX systems";
    ScratchDir dir;
    const Files given = {{"scene.tfw", example_world_file}, {"scene.doc", "note : no key\n"}};
    dir.write(given);
    const RunResult run = run_program(
        after_shell("exec 2>/dev/full", zelmapw({"scene", "scene"})), dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "");
    // The run did what it does: the line ends are the new file's.
    EXPECT_EQ(dir.read(), (Files{{"scene.tfw", example_world_file}, {"scene.doc", "note : no key\r\n"}}));
}

// Standard output is checked, as the last step of every run: a write lost there, to a full disk
// say, is reported on standard error with whether the documentation file was updated, and the
// run exits 1. Once each of these exited 0 with its output gone.
TEST(Options, AWriteLostOnStandardOutputFailsTheRun)
{
    if (testing_windows_build())
        GTEST_SKIP() << "/dev/full is a device of POSIX systems";
    const std::string lost = "zelmapw: write error: No space left on device";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string errors;
        Files files;
    };
    const Case cases[] = {
        {"a dry run's diff", {"-n", "scene", "scene"}, 1, lost + " (scene.doc was not updated)\n",
         inputs},
        {"a verbose run's diff", {"-v", "scene", "scene"}, 1, lost + " (scene.doc was updated)\n",
         updated},
        {"the help", {"--help"}, 1, lost + "\n", inputs},
        {"the version", {"--version"}, 1, lost + "\n", inputs},
        {"a refusal's message", {"nosuch", "scene"}, 1, lost + " (scene.doc was not updated)\n",
         inputs},
        {"a run that prints nothing", {"scene", "scene"}, 0, "", updated},
        // The name escaped, as every message escapes it: once a line feed and an escape
        // sequence reached the terminal as they were.
        {"a name with a line feed and an escape", {"-v", "scene", "x\ny\x1b[31m"}, 1,
         lost + " (x\\x0Ay\\x1B[31m.doc was updated)\n",
         {{"scene.tfw", example_world_file}, {"scene.doc", doc},
          {"x\ny\x1b[31m.doc", updated.at("scene.doc")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write(inputs);
        if (c.args.back().find('\n') != std::string::npos)
            dir.write({{c.args.back() + ".doc", doc}});
        const Streams run = run_with_errors(after_shell("exec >/dev/full", zelmapw(c.args)), dir);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.errors, c.errors);
        EXPECT_EQ(dir.read(), c.files);
    }
}

// Where a run cannot be right, it says so on standard error and still does what it does; -q
// silences it.
TEST(Options, WarnWhereARunCannotBeRight)
{
    const std::string rotation =
        "zelmapw: warning: lines 2 and 3 of scene.tfw rotate the grid; the bounds written are "
        "those of an unrotated grid of square cells of line 1's size\n";
    const std::string not_square =
        "zelmapw: warning: line 4 of scene.tfw is not minus line 1 (cells that are not square, or "
        "rows that run upwards); the bounds written are those of an unrotated grid of square "
        "cells of line 1's size\n";
    const std::string nothing =
        "zelmapw: warning: scene.doc has none of the lines that zelmapw writes; nothing in it "
        "was updated\n";
    struct Case {
        const char* name;
        std::string tfw;
        std::string doc;
        std::string errors;
    };
    const Case cases[] = {
        // Once bounds of another raster with exit 0 and no word.
        {"rotation terms", "2\n0.5\n0\n-2\n101\n199\n", doc, rotation},
        {"rows that run upwards", "2\n0\n0\n2\n101\n199\n", doc, not_square},
        {"cells that are not square", "2\n0\n0\n-3\n101\n199\n", doc, not_square},
        // Within a millionth of the cell size, the digits of a written number.
        {"line 4 minus line 1 to its last digits", "2\n1e-9\n0\n-2.0000001\n101\n199\n", doc, ""},
        {"lines 2 to 4 that hold no number", "2\nrotation?\n\nx\n101\n199\n", doc, ""},
        {"keys spelled otherwise", example_world_file, "min.X : 1\n  max. X : 2\n", nothing},
        {"an empty documentation file", example_world_file, "", nothing},
        // The counts are read, not written: once a rows line was counted as a line written.
        {"only the lines of the counts", example_world_file, "columns : 2\nrows : 3\n", nothing},
        // A key whose word goes on: the rule takes the line, and says so, once for each key,
        // with the line's number. Once "max. Yield" became a max. Y line without a word.
        {"a key whose word goes on", example_world_file,
         "columns : 2\nmax. Yield  : 12\nrowsize : 3\nmax. Yield : 1\nmin. X : 0\n",
         "zelmapw: warning: line 2 of scene.doc, \"max. Yield  : 12\", is taken for its max. Y "
         "line\n"
         "zelmapw: warning: line 3 of scene.doc, \"rowsize : 3\", is taken for its rows line\n"},
        // More words before the colon of a line that the run replaces, or a line with no colon
        // that holds more than its key; a count line with blanks and a colon after its key is
        // no such line. Once "resolution unit : metres" was replaced without a word.
        {"more words before the colon", example_world_file,
         "columns  : 2\nrows : 3\nresolution unit : metres\nmin. X 0\nmin. Y : 0\nmax. Y\n",
         "zelmapw: warning: line 3 of scene.doc, \"resolution unit : metres\", is taken for its "
         "resolution line\n"
         "zelmapw: warning: line 4 of scene.doc, \"min. X 0\", is taken for its min. X line\n"},
        // Counted through reads of many buffers: 35,000 times "a", an empty line (a carriage
        // return alone) and "note", 105,000 lines, then an empty line, and the key at 105,002.
        {"a key whose word goes on, far down", example_world_file,
         [] {
             std::string lines;
             for (int i = 0; i < 70000; ++i)
                 lines += i % 2 ? "note\n" : "a\r\n\r";  // two lines: "a" and an empty one
             return lines + "\nmax. Y1 : 0\n";
         }(),
         "zelmapw: warning: line 105002 of scene.doc, \"max. Y1 : 0\", is taken for its max. Y "
         "line\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool quiet : {false, true}) {
            ScratchDir dir;
            dir.write({{"scene.tfw", c.tfw}, {"scene.doc", c.doc}});
            const Streams run = run_with_errors(
                zelmapw(quiet ? std::vector<std::string>{"-q", "scene", "scene"}
                              : std::vector<std::string>{"scene", "scene"}),
                dir);
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.output, "");
            const std::string expected = quiet ? "" : c.errors;
            EXPECT_EQ(run.errors, testing_windows_build() ? crlf(expected) : expected);
        }
    }
}

// Arguments that carry the extensions that the tool adds get a hint where the file as named
// is there.
TEST(Options, HintThatTheArgumentsAreBaseNames)
{
    ScratchDir dir;
    dir.write(inputs);
    expect_run(dir, zelmapw({"scene.tfw", "scene.doc"}), 1,
               "Error:  could not rename scene.doc.doc to scene.doc.bak.\n"
               "  there is no documentation file scene.doc.doc\n"
               "  the arguments are base names, to which the tool adds the extensions: did you "
               "mean scene?\n",
               inputs);
    expect_run(dir, zelmapw({"scene.tfw", "scene"}), 1,
               "Error opening input file scene.tfw.tfw.\n"
               "  No such file or directory\n"
               "  the arguments are base names, to which the tool adds the extensions: did you "
               "mean scene?\n",
               inputs);
    // The two in the other order, each with its extension.
    expect_run(dir, zelmapw({"scene.doc", "scene.tfw"}), 1,
               "Error:  could not rename scene.tfw.doc to scene.tfw.bak.\n"
               "  there is no documentation file scene.tfw.doc\n"
               "  the source file comes first, then the documentation file: did you mean "
               "zelmapw scene scene?\n",
               inputs);
}

// The hints work for names in either case, and for letters beyond ASCII by Unicode's case
// folding: once SCENE.TFW SCENE.DOC, the two swapped, and PHOTO beside PHOTO.JGW got none of
// the hints that their lower-case forms get, and Ärger.doc was not named for ärger.
TEST(Options, HintForNamesInEitherCase)
{
    if (testing_windows_build())
        GTEST_SKIP() << "Windows folders ignore case";
    const Files upper = {{"SCENE.TFW", example_world_file}, {"SCENE.DOC", doc}};
    const std::string base_names =
        "  the arguments are base names, to which the tool adds the extensions: did you mean "
        "SCENE?\n";
    struct Case {
        const char* name;
        Files given;
        std::vector<std::string> args;
        std::string output;
    };
    const Case cases[] = {
        {"names with their extensions in upper case", upper, {"SCENE.TFW", "SCENE.DOC"},
         "Error:  could not rename SCENE.DOC.doc to SCENE.DOC.bak.\n"
         "  there is no documentation file SCENE.DOC.doc\n" + base_names},
        {"the two swapped", upper, {"SCENE.DOC", "SCENE.TFW"},
         "Error:  could not rename SCENE.TFW.doc to SCENE.TFW.bak.\n"
         "  there is no documentation file SCENE.TFW.doc\n"
         "  the source file comes first, then the documentation file: did you mean zelmapw "
         "SCENE SCENE?\n"},
        {"a world file of another kind in upper case",
         {{"PHOTO.JGW", example_world_file}, {"PHOTO.DOC", doc}}, {"PHOTO", "PHOTO"},
         "Error opening input file PHOTO.tfw.\n  No such file or directory\n"
         "  PHOTO.JGW is there: give its extension with -e, as in zelmapw -e jgw PHOTO PHOTO\n"},
        {"a letter beyond ASCII in another case",
         {{"\xC3\xA4rger.tfw", example_world_file}, {"\xC3\x84rger.doc", doc}},
         {"\xC3\xA4rger", "\xC3\xA4rger"},
         "Error:  could not rename \xC3\xA4rger.doc to \xC3\xA4rger.bak.\n"
         "  there is no documentation file \xC3\xA4rger.doc\n"
         "  \xC3\x84rger.doc is there: give its base name as it stands, \xC3\x84rger\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write(c.given);
        expect_run(dir, zelmapw(c.args), 1, c.output, c.given);
    }
}

// -e names the source file's extension, in every form an option's value takes; without one it
// is refused as an unknown option is. Where the source is missing and a world file of another
// kind stands beside it, the message says how to read it.
TEST(Options, TakeTheSourceExtensionFromE)
{
    const Files given = {{"photo.jgw", example_world_file}, {"photo.doc", doc}};
    const Files done = {{"photo.jgw", example_world_file},
                        {"photo.doc", updated.at("scene.doc")}};
    const std::vector<std::vector<std::string>> forms = {
        {"-e", "jgw"}, {"-ejgw"}, {"-e", ".jgw"}, {"--extension=jgw"}, {"--extension", "jgw"},
        {"-qe", "jgw"}};
    for (const std::vector<std::string>& form : forms) {
        SCOPED_TRACE(form[0]);
        ScratchDir dir;
        dir.write(given);
        std::vector<std::string> args = form;
        args.insert(args.end(), {"photo", "photo"});
        expect_run(dir, zelmapw(args), 0, "", done);
    }
    ScratchDir dir;
    dir.write(given);
    expect_run(dir, zelmapw({"photo", "photo"}), 1,
               "Error opening input file photo.tfw.\n  No such file or directory\n"
               "  photo.jgw is there: give its extension with -e, as in zelmapw -e jgw photo "
               "photo\n",
               given);
    const Streams run = run_with_errors(zelmapw({"photo", "photo", "-e"}), dir);
    EXPECT_EQ(run.status, 2);  // options come first: a third file argument, no number
    const Streams bare = run_with_errors(zelmapw({"-e"}), dir);
    const std::string line = "zelmapw: option -e needs an extension, such as -e jgw\n";
    EXPECT_EQ(bare.status, 2);
    EXPECT_EQ(bare.errors, testing_windows_build() ? crlf(line) : line);
    // The metadata tool, whose numbered metadata often comes as a .txt file.
    ScratchDir metadata;
    metadata.write({{"scene.txt", small_metadata}, {"scene.doc", "resolution : 0\n"}});
    expect_run(metadata, tool_command("zelmap", {"scene", "scene"}), 1,
               "Error opening input file scene.fgd.\n  No such file or directory\n"
               "  scene.txt is there: give its extension with -e, as in zelmap -e txt scene "
               "scene\n",
               {{"scene.txt", small_metadata}, {"scene.doc", "resolution : 0\n"}});
    expect_run(metadata, tool_command("zelmap", {"-e", "txt", "scene", "scene"}), 0, "",
               {{"scene.txt", small_metadata}, {"scene.doc", "resolution  : 5.000000\r\n"}});
}

// -d writes each bound and the resolution with the decimals asked for, in both tools and both
// forms; where the decimals in effect write a value too far from it (a bound more than a tenth
// of a cell off, the resolution more than 1%), a warning names each such line and the decimals
// that hold every value. A world file of 1e-7-degree cells at 139.6917, 35.6895, one cell:
// min. X = 139.6917 - 0.5e-7 = 139.69169995, max. X = 139.69170005, max. Y = 35.68950005,
// min. Y = 35.68949995; eight decimals hold them, 1e-8 being a tenth of a cell.
TEST(Options, WriteTheDecimalsAskedForAndWarnWhereTheyCannotHoldAValue)
{
    const std::string world = "1e-7\n0\n0\n-1e-7\n139.6917\n35.6895\n";
    const std::string old_doc = "columns : 1\nrows : 1\nmin. X : 0\nmax. X : 0\nmin. Y : 0\n"
                                "max. Y : 0\nresolution : 0\n";
    const auto doc_with = [](const std::string& min_x, const std::string& max_x,
                             const std::string& min_y, const std::string& max_y,
                             const std::string& rez) {
        return crlf("columns : 1\nrows : 1\nmin. X      : " + min_x + "\nmax. X      : " + max_x +
                    "\nmin. Y      : " + min_y + "\nmax. Y      : " + max_y +
                    "\nresolution  : " + rez + "\n");
    };
    const auto warned = [](const std::string& tool, const std::string& name, int line,
                           const std::string& key, const std::string& written,
                           const std::string& value) {
        return tool + ": warning: line " + std::to_string(line) + " of " + name + " gives " + key +
               " as " + written + ", which is " + value +
               "; -d 8 writes every value of the file closely enough\n";
    };
    const std::string at_six_warnings =
        warned("zelmapw", "scene.doc", 3, "min. X", "139.691700", "139.69169995") +
        warned("zelmapw", "scene.doc", 4, "max. X", "139.691700", "139.69170005") +
        warned("zelmapw", "scene.doc", 5, "min. Y", "35.689500", "35.68949995") +
        warned("zelmapw", "scene.doc", 6, "max. Y", "35.689500", "35.68950005") +
        warned("zelmapw", "scene.doc", 7, "resolution", "0.000000", "0.00000010");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string errors;
        std::string doc;
    };
    const Case cases[] = {
        {"six decimals", {"scene", "scene"}, at_six_warnings,
         doc_with("139.691700", "139.691700", "35.689500", "35.689500", "0.000000")},
        {"silenced", {"-q", "scene", "scene"}, "",
         doc_with("139.691700", "139.691700", "35.689500", "35.689500", "0.000000")},
        {"eight decimals", {"-d", "8", "scene", "scene"}, "",
         doc_with("139.69169995", "139.69170005", "35.68949995", "35.68950005", "0.00000010")},
        {"the folder form", {"-d8", "--all"}, "1 raster: 1 updated, 0 up to date, 0 failed\n",
         doc_with("139.69169995", "139.69170005", "35.68949995", "35.68950005", "0.00000010")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write({{"scene.tfw", world}, {"scene.doc", old_doc}});
        const Streams run = run_with_errors(zelmapw(c.args), dir);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, testing_windows_build() ? crlf(c.errors) : c.errors);
        EXPECT_EQ(dir.read(), (Files{{"scene.tfw", world}, {"scene.doc", c.doc}}));
    }
    // The most decimals, on cells of a quarter, whose bounds are exact in binary: min. X =
    // 100.125 - 0.125 = 100, max. X = 100.25, max. Y = 199.875 + 0.125 = 200, min. Y = 199.75.
    {
        ScratchDir dir;
        const std::string quarter = "0.25\n0\n0\n-0.25\n100.125\n199.875\n";
        dir.write({{"scene.tfw", quarter}, {"scene.doc", old_doc}});
        const Streams run = run_with_errors(zelmapw({"--decimals=17", "scene", "scene"}), dir);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(dir.read().at("scene.doc"),
                  doc_with("100.00000000000000000", "100.25000000000000000",
                           "199.75000000000000000", "200.00000000000000000",
                           "0.25000000000000000"));
    }
    // zelmap the same, from its metadata: X and Y of the upper-left cell's centre, and the
    // cell size.
    const std::string metadata = "8.4      TITLE: t\n1.2.3    SUPPLEMENTAL INFORMATION: "
                                 "139.6917 35.6895\n3.4.2    ROW COUNT: 1\n3.4.3    COLUMN "
                                 "COUNT: 1\n4.1.2.4.2.1   ABSCISSA RESOLUTION: 1e-7\n";
    ScratchDir dir;
    dir.write({{"scene.fgd", metadata}, {"scene.doc", old_doc}});
    const Streams run = run_with_errors(tool_command("zelmap", {"-d", "8", "scene", "scene"}), dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(dir.read().at("scene.doc"),
              doc_with("139.69169995", "139.69170005", "35.68949995", "35.68950005", "0.00000010"));
    // Decimals outside 1 to 17 are a usage error.
    for (const std::string value : {"0", "18", "x", ""}) {
        SCOPED_TRACE("-d " + value);
        const Streams refused = run_with_errors(zelmapw({"-d", value, "scene", "scene"}), dir);
        EXPECT_EQ(refused.status, 2);
        const std::string line = "zelmapw: -d takes a number of decimals, from 1 to 17, not " + value + "\n";
        EXPECT_EQ(refused.errors, testing_windows_build() ? crlf(line) : line);
    }
}

// The README shows the example's documentation file whole, and its worked example exactly as
// the tool prints it: once it showed two lines of context fewer, and no names.
TEST(Readme, ShowsTheExampleAsTheToolPrintsIt)
{
    const std::string example_doc = source_file("examples/scene.doc");
    std::string doc_lines = example_doc;
    doc_lines.erase(std::remove(doc_lines.begin(), doc_lines.end(), '\r'), doc_lines.end());
    EXPECT_EQ(readme_block("(`examples/scene.doc`, whole):"), doc_lines);
    const Files given = {{"scene.tfw", source_file("examples/scene.tfw")},
                         {"scene.doc", example_doc}};
    ScratchDir dir;
    dir.write(given);
    expect_run(dir, zelmapw({"--dry-run", "scene", "scene", "500"}), 0,
               readme_block("(exactly as it prints it, which a test checks):"), given);
}

// An option that the tool does not know is named on standard error before the usage line.
TEST(Options, NamesAnUnknownOption)
{
    const std::string usage = "Usage:  ZELMAPW [tfw_file] [doc_file] {y-shift}\n";
    // With one base name after it too: once "-k scene" opened -k.tfw, the option taken for a
    // base name.
    const std::vector<std::vector<std::string>> commands = {
        {"-k", "scene", "scene"}, {"-nk", "scene", "scene"}, {"--frob", "scene", "scene"},
        {"-k", "scene"}};
    for (const std::vector<std::string>& args : commands) {
        const std::string& option = args.front();
        SCOPED_TRACE(option + " with " + std::to_string(args.size() - 1) + " base names");
        ScratchDir dir;
        dir.write(inputs);
        const Streams run = run_with_errors(zelmapw(args), dir);
        const std::string named = "zelmapw: unknown option " + (option == "--frob" ? option : "-k") + "\n";
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.output, testing_windows_build() ? crlf(usage) : usage);
        EXPECT_EQ(run.errors, testing_windows_build() ? crlf(named) : named);
        EXPECT_EQ(dir.read(), inputs);
    }
}

}  // namespace
