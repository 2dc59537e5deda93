// The unified diff of what a run changes, against what diff -u prints for the same two files.
#include <string>

#include <gtest/gtest.h>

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
    EXPECT_EQ(diff.finish(), "--- scene.doc\n+++ scene.doc\n"
                             "@@ -2,11 +2,11 @@\n 2\n 3\n 4\n-5\n-6\n+new 5\n+new 6\n 7\n 8\n-9\n+new 9\n"
                             " 10\n 11\n 12\n"
                             "@@ -15,6 +15,6 @@\n 15\n 16\n 17\n-18\n+new 18\n 19\n 20\n");
    EXPECT_TRUE(diff.line_ends_change());
}

TEST(LineDiff, IsEmptyWithoutChanges)
{
    StringSource source("a\r\nb");
    TextReader old_lines(source, "scene.doc");
    LineDiff diff(old_lines, "scene.doc");
    ASSERT_FALSE(diff.write_all("a\r\nb", 4));
    EXPECT_EQ(diff.finish(), "");
    EXPECT_FALSE(diff.line_ends_change());
}

}  // namespace
