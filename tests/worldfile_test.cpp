// The world-file reader.
#include <string>

#include <gtest/gtest.h>

#include "memory_io.h"
#include "zelmapw/zelmapw.h"

namespace {

TEST(ReadWorldFile, TakesLinesOneFiveAndSix)
{
    struct Case {
        const char* name;
        std::string text;
        double rez, x, y;
    };
    const std::string long_line = "2.5" + std::string(100, ' ') + "remark";
    const Case cases[] = {
        {"worked example", "2.0\n0.0\n0.0\n-2.0\n101.0\n199.0\n", 2.0, 101.0, 199.0},
        {"exponent form", "2.0000000000E+00\n0\n0\n-2\n1.0100000000E+02\n1.9900000000E+02\n",
         2.0, 101.0, 199.0},
        {"blanks, tabs and remarks", "  2 cell\n0\n0\n0\n\t101 x\n 199\ty\n", 2.0, 101.0, 199.0},
        {"carriage returns", "2\r\n0\r\n0\r\n-2\r\n101\r\n199\r\n", 2.0, 101.0, 199.0},
        {"no line end after line 6", "2\n0\n0\n-2\n101\n199", 2.0, 101.0, 199.0},
        {"lines 2 to 4 hold anything", "2\nrotation?\n%s\n-7\n101\n199\n", 2.0, 101.0, 199.0},
        {"lines after the sixth unread", "2\n0\n0\n-2\n101\n199\n5\n6\n", 2.0, 101.0, 199.0},
        {"blank lines count and give 0", "\n0\n0\n-2\n \n\n", 0.0, 0.0, 0.0},
        // Guards the shift of every later value by one line after a long line.
        {"a long line is one line", long_line + "\n0\n0\n-2\n101\n199\n", 2.5, 101.0, 199.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StringSource source(c.text);
        TextReader infile(source, "scene.tfw");
        GeoValues values;
        ASSERT_FALSE(read_world_file(infile, values));
        EXPECT_EQ(values.rez, c.rez);
        EXPECT_EQ(values.x, c.x);
        EXPECT_EQ(values.y, c.y);
        EXPECT_FALSE(values.col);
        EXPECT_FALSE(values.row);
    }
}

TEST(ReadWorldFile, RefusesShortFilesAndReportsReadErrors)
{
    for (const std::string text : {"", "2\n0\n0\n-2\n101\n", "2\n0\n0\n-2\n101\n\x1a" "199\n"}) {
        SCOPED_TRACE(text);
        StringSource source(text);
        TextReader infile(source, "scene.tfw");
        GeoValues values;
        const Failure failure = read_world_file(infile, values);
        EXPECT_EQ(failure.fault, Fault::FewerThanSixLines);
        EXPECT_EQ(failure.file, "scene.tfw");
    }
    StringSource failing("2\n0\n0\n", 1000, true);
    TextReader infile(failing, "scene.tfw");
    GeoValues values;
    const Failure failure = read_world_file(infile, values);
    EXPECT_EQ(failure.fault, Fault::ReadError);
    EXPECT_EQ(failure.file, "scene.tfw");
}

}  // namespace
