// Text-mode reading and writing.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "memory_io.h"
#include "textio.h"

namespace {

using namespace std::string_literals;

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
    };
    const std::string long_line(300, 'x');
    const Case cases[] = {
        {"line feeds", "a\nb\n", {"a\n", "b\n"}},
        {"carriage returns dropped", "a\r\nb\r\n", {"a\n", "b\n"}},
        {"carriage return anywhere", "a\rb\r\r\n\r", {"ab\n"}},
        {"pairs and lone carriage returns together", "a\r\nb\rc\r\nd\r\n\r\n",
         {"a\n", "bc\n", "d\n", "\n"}},
        {"a carriage return last", "a\r\nb\r", {"a\n", "b"}},
        {"last line without a line end", "a\nb", {"a\n", "b"}},
        {"empty lines count", "\n\n", {"\n", "\n"}},
        {"Ctrl-Z ends the file", "a\nb\x1a" "c\nd\n", {"a\n", "b"}},
        {"Ctrl-Z at the start", "\x1a" "a\n", {}},
        {"empty file", "", {}},
        {"NUL is an ordinary byte", std::string("a\0b\n", 4), {std::string("a\0b\n", 4)}},
        {"lines longer than the buffer", long_line + "\n" + long_line, {long_line + "\n", long_line}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Small chunks and a small buffer make every line cross buffer boundaries.
        for (std::size_t chunk : {1, 3, 1000}) {
            StringSource source(c.bytes, chunk);
            TextReader reader(source, "in", 4);
            ReadStatus last;
            EXPECT_EQ(read_all(reader, last), c.lines) << "chunk " << chunk;
            EXPECT_EQ(last, ReadStatus::End);
            std::string_view line;
            EXPECT_EQ(reader.read_line(line), ReadStatus::End);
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
        {"lone carriage returns", "a\r\nb\rc\r\r\nd\r", "a\nbc\nd"},
        {"Ctrl-Z ends the file", "a\r\nb\x1a" "c\r\n", "a\nb"},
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
                ASSERT_FALSE(block.empty());
                blocks += block;
            }
            EXPECT_EQ(status, ReadStatus::End);
            for (std::size_t i = 0; i < blocks.size(); ++i) {
                if (blocks[i] == '\r') {
                    EXPECT_TRUE(i + 1 < blocks.size() && blocks[i + 1] == '\n') << "chunk " << chunk;
                }
            }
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
    StringSource source("a\nb", 1000, true);
    TextReader reader(source, "in.tfw");
    ReadStatus last;
    // "b" is never given: the line during which the error came is not examined.
    EXPECT_EQ(read_all(reader, last), std::vector<std::string>{"a\n"});
    EXPECT_EQ(last, ReadStatus::Error);
    std::string_view line;
    EXPECT_EQ(reader.read_line(line), ReadStatus::Error);
    EXPECT_EQ(reader.name(), "in.tfw");
}

TEST(TextWriter, WritesCarriageReturnAndLineFeed)
{
    for (std::size_t capacity : {1, 5, 4096}) {
        SCOPED_TRACE(capacity);
        StringSink sink;
        TextWriter writer(sink, "out", capacity);
        EXPECT_TRUE(writer.write("ab\n"));
        EXPECT_TRUE(writer.write("\n100% sure\nno end"));
        EXPECT_TRUE(writer.write("x\0y\n"s));
        EXPECT_TRUE(writer.flush());
        EXPECT_EQ(sink.text, "ab\r\n\r\n100% sure\r\nno endx\0y\r\n"s);
    }
}

TEST(TextWriter, AFailedWriteStaysFailed)
{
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
    StringSink sink(3);
    TextWriter writer(sink, "out");
    EXPECT_TRUE(writer.write("abcd"));  // still in the buffer
    EXPECT_FALSE(writer.flush());
    EXPECT_FALSE(writer.flush());
}

}  // namespace
