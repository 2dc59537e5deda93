// Text-mode reading and writing.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "memory_io.h"
#include "textio.h"

namespace {

using namespace std::string_literals;

// Reads until the reader gives anything but a line and leaves that status in last, so a caller can
// tell End from Error. Each view is copied into a string of its own, so the result doesn't depend
// on the reader's storage once the next line is read.
std::vector<std::string> read_all(TextReader& reader, ReadStatus& last)
{
    std::vector<std::string> lines;
    std::string_view line;
    while ((last = reader.read_line(line)) == ReadStatus::Line)
        lines.emplace_back(line);
    return lines;
}

TEST(TextReader, ReadsWholeLinesInTextMode)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
        // Expected answer of had_byte_order_mark. The mark's bytes never belong in lines: a file
        // of the mark alone gives no line at all, yet true here.
        bool byte_order_mark;
    };
    const std::string long_line(300, 'x');
    // "a\r\r\nb\r\r\rc\r" shows the rule for runs: the two returns before the line feed end "a"
    // once, the three after "b" end it and add two empty lines, and the last one ends "c". The NUL
    // case passes a length of 4 because a string built from a bare literal would stop at the NUL.
    // The byte-order mark literal is split before "a", which would otherwise be read as another
    // digit of the hex escape.
    const Case cases[] = {
        {"line feeds", "a\nb\n", {"a\n", "b\n"}, false},
        {"carriage returns and line feeds", "a\r\nb\r\n", {"a\n", "b\n"}, false},
        // Each of these once lost its lone carriage returns and ran its lines together.
        {"carriage returns alone", "a\rb\rc", {"a\n", "b\n", "c"}, false},
        // Carriage returns before a line feed are one line end with it; alone, each is one, so
        // that a file of carriage returns alone keeps its empty lines.
        {"runs of carriage returns", "a\r\r\nb\r\r\rc\r", {"a\n", "b\n", "\n", "\n", "c\n"},
         false},
        {"all kinds together", "a\r\nb\rc\r\nd\n\r\n\r", {"a\n", "b\n", "c\n", "d\n", "\n", "\n"},
         false},
        {"a carriage return last", "a\r\nb\r", {"a\n", "b\n"}, false},
        {"last line without a line end", "a\nb", {"a\n", "b"}, false},
        {"empty lines count", "\n\n", {"\n", "\n"}, false},
        {"Ctrl-Z ends the file", "a\nb\x1a", {"a\n", "b"}, false},
        {"more Ctrl-Z after it", "a\r\n\x1a\x1a\x1a", {"a\n"}, false},
        {"a line end before Ctrl-Z", "a\r\x1a", {"a\n"}, false},
        {"Ctrl-Z at the start", "\x1a", {}, false},
        {"empty file", "", {}, false},
        {"a UTF-8 byte-order mark", "\xEF\xBB\xBF" "a\n", {"a\n"}, true},
        {"a byte-order mark alone", "\xEF\xBB\xBF", {}, true},
        {"a byte-order mark later is text", "a\n\xEF\xBB\xBF", {"a\n", "\xEF\xBB\xBF"}, false},
        {"NUL is an ordinary byte", std::string("a\0b\n", 4), {std::string("a\0b\n", 4)}, false},
        {"lines longer than the buffer", long_line + "\n" + long_line, {long_line + "\n", long_line},
         false},
    };
    for (const Case& c : cases) {
        // The longest input is 601 bytes, so a chunk of 1000 covers every case whole, while a
        // chunk of 1 separates every pair of bytes, including a carriage return from its line
        // feed.
        SCOPED_TRACE(c.name);
        // Small chunks and a small buffer make every line cross buffer boundaries.
        for (std::size_t chunk : {1, 2, 3, 1000}) {
            StringSource source(c.bytes, chunk);
            TextReader reader(source, "in", 4);
            ReadStatus last;
            // This must come before the checks below: it gives last its first value and reads the
            // source to its end.
            EXPECT_EQ(read_all(reader, last), c.lines) << "chunk " << chunk;
            EXPECT_EQ(last, ReadStatus::End);
            EXPECT_EQ(reader.had_byte_order_mark(), c.byte_order_mark);
            std::string_view line;
            // The end is lasting: asking again gives End, not an error or a stray empty line.
            EXPECT_EQ(reader.read_line(line), ReadStatus::End);
        }
    }
}

TEST(TextReader, RefusesWhatIsNoTextOfSingleBytes)
{
    struct Case {
        const char* name;
        std::string bytes;
        Fault fault;
    };
    // The literals are split after \x1a because "c" is a hex digit and would become part of the
    // escape.
    const Case cases[] = {
        // Once the end of the text, with all that followed dropped.
        {"text after Ctrl-Z", "a\nb\x1a" "c\nd\n", Fault::TextAfterEndMark},
        {"text after several Ctrl-Z", "a\n\x1a\x1a\n", Fault::TextAfterEndMark},
        {"UTF-16, little-endian", "\xFF\xFE" "a\0\n\0", Fault::NotSingleByteText},
        {"UTF-16, big-endian", "\xFE\xFF" "\0a\0\n", Fault::NotSingleByteText},
        {"UTF-32, big-endian", std::string("\0\0\xFE\xFF\0\0\0a", 8), Fault::NotSingleByteText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t chunk : {1, 3, 1000}) {
            StringSource source(c.bytes, chunk);
            TextReader reader(source, "in.doc", 4);
            ReadStatus last;
            // The lines read before the refusal are dropped on purpose; only the final status and
            // the recorded failure are compared.
            read_all(reader, last);
            EXPECT_EQ(last, ReadStatus::Error) << "chunk " << chunk;
            EXPECT_EQ(reader.failure().fault, c.fault);
            EXPECT_EQ(reader.failure().file, "in.doc");
        }
    }
}

// Blocks of whole lines: a carriage return may stay only right before a line feed, and with
// every carriage return dropped the blocks give the text that read_line gives.
TEST(TextReader, GivesWholeLinesInBlocks)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"pairs", "a\r\nb\r\n", "a\nb\n"},
        {"line feeds alone", "a\nb\nc", "a\nb\nc"},
        {"carriage returns alone and in runs", "a\r\nb\rc\r\r\nd\r", "a\nb\nc\nd\n"},
        {"Ctrl-Z ends the file", "a\r\nb\x1a\x1a", "a\nb"},
        {"empty file", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t chunk : {1, 3, 1000}) {
            StringSource source(c.bytes, chunk);
            TextReader reader(source, "in", 4);
            std::string blocks;
            std::string_view block;
            ReadStatus status;
            while ((status = reader.read_lines(block)) == ReadStatus::Line) {
                // A block reported as Line must hold something. ASSERT leaves the test at once, so
                // a reader that kept giving empty blocks could not hang this loop.
                ASSERT_FALSE(block.empty());
                blocks += block;
            }
            EXPECT_EQ(status, ReadStatus::End);
            // The check runs over the joined blocks, so where one block stops and the next begins
            // is not compared. In "b\rc" the return must not come through as it is, since "c"
            // follows it, and a return as the very last byte fails too.
            for (std::size_t i = 0; i < blocks.size(); ++i) {
                if (blocks[i] == '\r') {
                    EXPECT_TRUE(i + 1 < blocks.size() && blocks[i + 1] == '\n') << "chunk " << chunk;
                }
            }
            // Dropping the returns also catches a lone one that was removed without a line feed in
            // its place: "b\rc" would then give "bc" instead of "b\nc".
            std::string text;
            for (char ch : blocks) {
                if (ch != '\r')
                    text += ch;
            }
            EXPECT_EQ(text, c.text) << "chunk " << chunk;
        }
    }
}

TEST(TextReader, ReportsAReadErrorAndNothingAfterIt)
{
    StringSource source("a\nbcd", 1000, true);
    TextReader reader(source, "in.tfw");
    ReadStatus last;
    // "bcd" is never given: the line during which the error came is not examined.
    EXPECT_EQ(read_all(reader, last), std::vector<std::string>{"a\n"});
    EXPECT_EQ(last, ReadStatus::Error);
    std::string_view line;
    // An error is lasting as well: a second call repeats Error rather than turning into End, and
    // the failure can still be read afterwards.
    EXPECT_EQ(reader.read_line(line), ReadStatus::Error);
    EXPECT_EQ(reader.failure().fault, Fault::ReadError);
    EXPECT_EQ(reader.failure().file, "in.tfw");
}

TEST(TextWriter, WritesCarriageReturnAndLineFeed)
{
    // With a capacity of 1 not even one carriage return and line feed pair fits the buffer, so the
    // output must not depend on where the buffer fills up.
    for (std::size_t capacity : {1, 5, 4096}) {
        SCOPED_TRACE(capacity);
        StringSink sink;
        TextWriter writer(sink, "out", capacity);
        EXPECT_TRUE(writer.write("ab\n"));
        EXPECT_TRUE(writer.write("\n100% sure\nno end"));
        // The s suffix keeps the NUL and what follows it. The text before had no line end and none
        // is added, so "x" continues the same line.
        EXPECT_TRUE(writer.write("x\0y\n"s));
        EXPECT_TRUE(writer.flush());
        EXPECT_EQ(sink.text, "ab\r\n\r\n100% sure\r\nno endx\0y\r\n"s);
    }
}

TEST(TextWriter, AFailedWriteStaysFailed)
{
    // The sink takes 6 bytes. "abc" uses 3, and "defgh\n" needs 7 once its line end is expanded,
    // so the second write can't fit. The "i" after it would fit by size and is still refused,
    // because the writer remembers the failure.
    StringSink sink(6);
    TextWriter writer(sink, "out", 4);
    EXPECT_TRUE(writer.write("abc"));
    EXPECT_FALSE(writer.write("defgh\n"));
    EXPECT_FALSE(writer.write("i"));
    EXPECT_FALSE(writer.flush());
    EXPECT_EQ(sink.text, "abc");  // what went out before the failure
}

TEST(TextWriter, AFailedFlushIsReported)
{
    // Four bytes for a sink that takes three: write succeeds because it only fills the buffer, so
    // the result of flush is what tells a caller whether the text went out.
    StringSink sink(3);
    TextWriter writer(sink, "out");
    EXPECT_TRUE(writer.write("abcd"));  // still in the buffer
    EXPECT_FALSE(writer.flush());
    EXPECT_FALSE(writer.flush());
}

}  // namespace
