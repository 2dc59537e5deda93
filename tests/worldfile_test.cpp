// The world-file reader.
#include <string>

#include <gtest/gtest.h>

#include "memory_io.h"
#include "zelmapw/zelmapw.h"

namespace {

// Runs the text through read_world_file by way of read_source, under the fixed name scene.tfw,
// which the refusal test expects back in failure.file. With fail_at_end set, a read error is to
// follow the text instead of a plain end.
SourceRead read(const std::string& text, bool fail_at_end = false)
{
    return read_source(read_world_file, text, "scene.tfw", fail_at_end);
}

TEST(ReadWorldFile, TakesLinesOneFiveAndSix)
{
    struct Case {
        const char* name;
        std::string text;
        double rez, x, y;
    };
    const Case cases[] = {
        {"worked example", "2.0\n0.0\n0.0\n-2.0\n101.0\n199.0\n", 2.0, 101.0, 199.0},
        {"exponent form", "2.0000000000E+00\n0\n0\n-2\n1.0100000000E+02\n1.9900000000E+02\n",
         2.0, 101.0, 199.0},
        {"blanks at either end", "  2 \n0\n0\n0\n\t101\t\n 199 \n", 2.0, 101.0, 199.0},
        {"signs and points", "+.5\n0\n0\n0\n-101.\n-0\n", 0.5, -101.0, -0.0},
        {"carriage returns", "2\r\n0\r\n0\r\n-2\r\n101\r\n199\r\n", 2.0, 101.0, 199.0},
        {"carriage returns alone", "2\r0\r0\r-2\r101\r199\r", 2.0, 101.0, 199.0},
        {"a byte-order mark", "\xEF\xBB\xBF" "2\n0\n0\n-2\n101\n199\n", 2.0, 101.0, 199.0},
        {"no line end after line 6", "2\n0\n0\n-2\n101\n199", 2.0, 101.0, 199.0},
        {"lines 2 to 4 hold anything", "2\nrotation?\n%s\n\n101\n199\n", 2.0, 101.0, 199.0},
        {"lines after the sixth unread", "2\n0\n0\n-2\n101\n199\nfree text\n", 2.0, 101.0, 199.0},
        {"Ctrl-Z marks alone after the end", "2\n0\n0\n-2\n101\n199\n\x1a\x1a", 2.0, 101.0, 199.0},
        // What follows the sixth line is never judged, whatever is read with it.
        {"text after an end-of-file mark after line 6", "2\n0\n0\n-2\n101\n199\n\x1ajunk\n", 2.0,
         101.0, 199.0},
        {"a lone carriage return right before the mark", "2\r0\r0\r-2\r101\r199\r\x1ajunk", 2.0,
         101.0, 199.0},
        {"no line end before the mark", "2\n0\n0\n-2\n101\n199\x1ajunk", 2.0, 101.0, 199.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SourceRead got = read(c.text);
        // A fatal assertion leaves the whole test, so values of a refused read are never compared,
        // but the rows after it do not run either.
        ASSERT_FALSE(got.failure);
        // Exact comparison works because each expected value, such as 0.5 or -101, has an exact
        // double form. It cannot tell -0.0 from 0.0, so the sign in the "-0" row is not checked.
        EXPECT_EQ(got.values.rez, c.rez);
        EXPECT_EQ(got.values.x, c.x);
        EXPECT_EQ(got.values.y, c.y);
    }
}

// The reader stops at line 6, so text after an end-of-file mark behind it is passed over
// wherever it stands: once it was refused when the first read of 16 KiB held it, and passed
// when it stood further on.
TEST(ReadWorldFile, NeverJudgesWhatFollowsLineSix)
{
    // The text up to the filler's x's takes 25 bytes, so the mark stands at offset 35, 16409 or
    // 307225: once within the first 16384 bytes and twice beyond them.
    for (std::size_t gap : {std::size_t{10}, std::size_t{16 * 1024}, std::size_t{300 * 1024}}) {
        SCOPED_TRACE(gap);
        const std::string filler = "\r\n" + std::string(gap, 'x');
        const SourceRead got = read("2\r\n0\r\n0\r\n-2\r\n1000\r\n5000" + filler + "\x1ajunk\r\n");
        ASSERT_FALSE(got.failure);
        EXPECT_EQ(got.values.y, 5000.0);
    }
}

TEST(ReadWorldFile, RefusesWhatDescribesNoRaster)
{
    struct Case {
        const char* name;
        // A std::string, since the UTF-32 row begins with two NUL bytes. That row passes a length
        // of 4 to keep them; a plain literal would end at the first.
        std::string text;
        Fault fault;
        // Names the offending line, counted from 1, or is empty when the fault concerns the file
        // as a whole.
        std::string subject;
        bool fail_at_end = false;  // a read error after the text
    };
    // The remark starts 103 characters into the line, after a valid 2.5 and 100 blanks, so a check
    // of only the first few characters would miss it.
    const std::string long_line = "2.5" + std::string(100, ' ') + "remark";
    // Each of the rows that are no number once read as the leading number of its line, or 0.
    const Case cases[] = {
        {"empty", "", Fault::FewerThanSixLines, ""},
        {"five lines", "2\n0\n0\n-2\n101\n", Fault::FewerThanSixLines, ""},
        {"Ctrl-Z marks after five lines", "2\n0\n0\n-2\n101\n\x1a\x1a", Fault::FewerThanSixLines, ""},
        {"text after an end-of-file mark", "2\n0\n0\n-2\n101\n\x1a" "199\n",
         Fault::TextAfterEndMark, ""},
        {"a decimal comma", "2,5\n0\n0\n-2\n101\n199\n", Fault::NotANumber, "line 1"},
        {"a blank line 1", "\n0\n0\n-2\n101\n199\n", Fault::NotANumber, "line 1"},
        {"a word", "cell\n0\n0\n-2\n101\n199\n", Fault::NotANumber, "line 1"},
        {"a remark after the number", long_line + "\n0\n0\n-2\n101\n199\n", Fault::NotANumber,
         "line 1"},
        {"two numbers", "2\n0\n0\n-2\n101 7\n199\n", Fault::NotANumber, "line 5"},
        {"a line longer than its head", std::string(5000, ' ') + "2\n0\n0\n-2\n101\n199\n",
         Fault::NotANumber, "line 1"},
        {"letter O for zero", "2\n0\n0\n-2\n101\n1OO\n", Fault::NotANumber, "line 6"},
        {"the first bad line is named", "2\n0\n0\n-2\nx\ny\n", Fault::NotANumber, "line 5"},
        {"a cell size of zero", "0\n0\n0\n-2\n101\n199\n", Fault::NotPositive, "line 1"},
        {"a negative cell size", "-2\n0\n0\n-2\n101\n199\n", Fault::NotPositive, "line 1"},
        {"a cell size beyond the range of a double", "1e999\n0\n0\n-2\n101\n199\n",
         Fault::NotFinite, "line 1"},
        {"a coordinate beyond the range of a double", "2\n0\n0\n-2\n101\n-1e400\n",
         Fault::NotFinite, "line 6"},
        {"a UTF-16 byte-order mark", "\xFE\xFF" "2\n0\n0\n-2\n101\n199\n",
         Fault::NotSingleByteText, ""},
        {"a UTF-32 byte-order mark", std::string("\0\0\xFE\xFF", 4) + "2\n0\n0\n-2\n101\n199\n",
         Fault::NotSingleByteText, ""},
        {"a read error before line 6", "2\n0\n0\n", Fault::ReadError, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SourceRead got = read(c.text, c.fail_at_end);
        // These checks are not fatal, so a wrong row reports each field that differs and the
        // remaining rows still run.
        EXPECT_EQ(got.failure.fault, c.fault);
        EXPECT_EQ(got.failure.file, "scene.tfw");
        EXPECT_EQ(got.failure.subject, c.subject);
        // Only the row with the read error carries a reason, the one the in-memory source gives.
        // Faults found in the text itself must leave it empty.
        EXPECT_EQ(got.failure.reason, c.fail_at_end ? memory_read_reason : "");
    }
}

}  // namespace
