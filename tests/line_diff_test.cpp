// The unified diff of what a run changes, against what diff -u prints for the same two files.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "line_diff.h"
#include "memory_io.h"

namespace {

// The diff of the lines "1" to "20" and the same with lines 5, 6, 9 and 18 changed, the new file
// written to the diff a byte at a time, in the form of the new file.
TEST(LineDiff, MakesTheHunksOfDiffU)
{
    std::string old_file;
    std::string new_file;
    for (int line = 1; line <= 20; ++line) {
        const std::string text = std::to_string(line);
        old_file += text + "\n";
        const bool changed = line == 5 || line == 6 || line == 9 || line == 18;
        new_file += (changed ? "new " + text : text) + "\r\n";
    }
    StringSource source(old_file);
    TextReader old_lines(source, "scene.doc");
    LineDiff diff(old_lines, "scene.doc");
    for (const char c : new_file)
        ASSERT_FALSE(diff.write_all(&c, 1));
    // Lines 6 to 8 between the changes of 6 and 9 keep them in one hunk of lines 2 to 12, with
    // three lines of context either side; lines 10 to 17 are more than twice three, so 18 has
    // its own, of lines 15 to 20, whose context after it is only two lines long.
    ASSERT_FALSE(diff.finish());
    EXPECT_EQ(diff.hunks(), "@@ -2,11 +2,11 @@\n 2\n 3\n 4\n-5\n-6\n+new 5\n+new 6\n 7\n 8\n-9\n+new 9\n"
                             " 10\n 11\n 12\n"
                             "@@ -15,6 +15,6 @@\n 15\n 16\n 17\n-18\n+new 18\n 19\n 20\n");
    EXPECT_TRUE(diff.line_ends_change());
}

std::string read_whole_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The hunks that diff -u prints for two files, without its two lines of names and times.
std::string hunks_of_diff_u(const std::string& old_file, const std::string& new_file)
{
    char folder[] = "/tmp/zelmap-diff.XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return "no folder";
    const std::string top = folder;
    std::ofstream(top + "/old", std::ios::binary) << old_file;
    std::ofstream(top + "/new", std::ios::binary) << new_file;
    const std::string command =
        "diff -u " + top + "/old " + top + "/new > " + top + "/out";
    (void)std::system(command.c_str());
    std::string out = read_whole_file(top + "/out");
    (void)std::system(("rm -rf " + top).c_str());
    for (int header = 0; header < 2; ++header)
        out.erase(0, out.find('\n') + 1);
    return out;
}

// Docs of `lines` lines with the lines of `changed` changed, the first and the last among
// them, and changes as far apart as share a hunk and one line farther: the same hunks as
// diff -u's. Once a change on line 1 never closed its hunk, which then ran to the end.
TEST(LineDiff, MakesTheHunksThatDiffUMakes)
{
    if (std::system("diff --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "diff (Debian's diffutils) is not installed";
    struct Case {
        int lines;
        std::set<int> changed;
    };
    const Case cases[] = {
        {12, {1, 12}}, {12, {1}}, {12, {12}}, {1, {1}}, {8, {1, 8}}, {9, {1, 9}},
        {40, {1, 2, 20, 39, 40}}, {20, {5, 6, 9, 18}},
    };
    for (const Case& c : cases) {
        std::string old_file;
        std::string new_file;
        for (int line = 1; line <= c.lines; ++line) {
            old_file += "line " + std::to_string(line) + "\n";
            new_file += (c.changed.count(line) ? "new " : "line ") + std::to_string(line) + "\n";
        }
        SCOPED_TRACE(std::to_string(c.lines) + " lines");
        StringSource source(old_file);
        TextReader old_lines(source, "scene.doc");
        LineDiff diff(old_lines, "scene.doc");
        ASSERT_FALSE(diff.write_all(new_file.data(), new_file.size()));
        ASSERT_FALSE(diff.finish());
        EXPECT_EQ(diff.hunks(), hunks_of_diff_u(old_file, new_file));
    }
}

// Lines longer than what a diff shows are told apart by what follows their first 4096 bytes
// too, and shown cut, with their length.
TEST(LineDiff, TellsLongLinesApartByAllTheirBytes)
{
    const std::string head(5000, 'x');
    const std::string old_file = head + "a\n" + head + "c\n";
    const std::string new_file = head + "b\r\n" + head + "c\r\n";
    StringSource source(old_file);
    TextReader old_lines(source, "scene.doc");
    LineDiff diff(old_lines, "scene.doc");
    for (const char c : new_file)
        ASSERT_FALSE(diff.write_all(&c, 1));
    const std::string shown = head.substr(0, 4096) + " [... a line of 5001 bytes]";
    ASSERT_FALSE(diff.finish());
    EXPECT_EQ(diff.hunks(), "@@ -1,2 +1,2 @@\n-" + shown + "\n+" + shown + "\n " + shown + "\n");
}

TEST(LineDiff, IsEmptyWithoutChanges)
{
    StringSource source("a\r\nb");
    TextReader old_lines(source, "scene.doc");
    LineDiff diff(old_lines, "scene.doc");
    ASSERT_FALSE(diff.write_all("a\r\nb", 4));
    ASSERT_FALSE(diff.finish());
    EXPECT_EQ(diff.hunks(), "");
    EXPECT_FALSE(diff.line_ends_change());
}

}  // namespace
