// The text layer: reading and writing in text mode, the prefix table, the copy of many lines, the
// scans and the splitter of written text.
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/text_mode.h"
#include "byte_scans.h"
#include "line_ends.h"
#include "line_copy.h"
#include "memory_io.h"
#include "prefix_table.h"
#include "text_reader.h"
#include "text_writer.h"

namespace {

using namespace std::string_literals;

// A file's lines as take_line gives them, and how the reading ended: at the end of the text or
// with the failure that the reader gave.
struct LinesRead {
    std::vector<std::string> lines;
    ReadStatus last = ReadStatus::Line;
    Failure failure;
};

LinesRead read_all(TextReader& reader)
{
    LinesRead read;
    LineHead head;
    for (;;) {
        const LineRead got = reader.read_line(head);
        read.last = got.status;
        read.failure = got.failure;
        if (got.status != ReadStatus::Line)
            return read;
        std::string text;
        if (const Failure& taken = reader.take_line(text)) {
            read.last = ReadStatus::Error;
            read.failure = taken;
            return read;
        }
        read.lines.push_back(text);
        if (head.whole && head.text != text)
            ADD_FAILURE() << "a whole head that is not the line";
    }
}

// How a move to the next line ended. (Each call of the text layer gives its failure, which is
// false where the call went well.)
ReadStatus status_of(TextReader& reader, LineHead& head)
{
    return reader.read_line(head).status;
}

// The same file copied line by line: every line with its line end as carriage return and line
// feed, the last without one where it had none.
std::string copied(const std::string& bytes, std::size_t chunk)
{
    StringSource source(bytes, chunk);
    TextReader reader(source, "in");
    StringSink sink;
    TextWriter writer(sink, "out", 7);
    LineHead head;
    while (status_of(reader, head) == ReadStatus::Line) {
        if (reader.copy_line(writer))
            ADD_FAILURE() << "copy failed";
    }
    EXPECT_FALSE(writer.flush());
    return sink.text;
}

// The lines' texts joined, each "\n" of a line end as carriage return and line feed.
std::string as_written(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += crlf(line);
    return text;
}

std::vector<std::string> texts_of(const std::vector<std::string>& lines)
{
    std::vector<std::string> texts;
    for (const std::string& line : lines)
        texts.push_back(line.back() == '\n' ? line.substr(0, line.size() - 1) : line);
    return texts;
}

TEST(TextReader, ReadsWholeLinesInTextMode)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
        bool byte_order_mark;
    };
    const std::string long_line(line_head_size + 300, 'x');
    const std::string huge_line(3 * first_buffer_size + 7, 'y');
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
        {"lines longer than a head", long_line + "\n" + long_line, {long_line + "\n", long_line},
         false},
        {"lines longer than the buffer", huge_line + "\r\n" + huge_line + "\r" + huge_line,
         {huge_line + "\n", huge_line + "\n", huge_line}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Small chunks make every line cross the boundaries of the reads.
        for (std::size_t chunk : {1, 2, 3, 1000}) {
            StringSource source(c.bytes, chunk);
            TextReader reader(source, "in");
            EXPECT_EQ(reader.starts_with_byte_order_mark(), c.byte_order_mark);
            const LinesRead read = read_all(reader);
            EXPECT_EQ(read.lines, texts_of(c.lines)) << "chunk " << chunk;
            EXPECT_EQ(read.last, ReadStatus::End);
            LineHead head;
            EXPECT_EQ(status_of(reader, head), ReadStatus::End);
            EXPECT_EQ(copied(c.bytes, chunk), as_written(c.lines)) << "chunk " << chunk;
        }
    }
}

// A run of carriage returns, of Ctrl-Z or of blanks is read by the rules whatever its length:
// just under, at and over the size of the read buffer and several times it, at the start, in the
// middle and at the end of a file, with reads as large as the reader asks for and with small
// ones. Once a run of carriage returns that filled the buffer ended the file there.
TEST(TextReader, ReadsARunOfAnyLengthByTheRules)
{
    struct Run {
        const char* name;
        std::string (*bytes)(std::size_t length);
    };
    const Run runs[] = {
        {"carriage returns before a line feed",
         [](std::size_t n) { return std::string(n, '\r') + "\n"; }},
        {"carriage returns alone", [](std::size_t n) { return std::string(n, '\r'); }},
        {"Ctrl-Z", [](std::size_t n) { return std::string(n, '\x1a'); }},
        {"blanks before a colon", [](std::size_t n) { return "key" + std::string(n, ' ') + ": v\n"; }},
    };
    const std::size_t buffer = text_buffer_size;
    const std::size_t lengths[] = {2, buffer - 3, buffer - 1, buffer, buffer + 1, 3 * buffer + 5};
    for (const Run& run : runs) {
        for (const std::size_t length : lengths) {
            const std::string bytes = run.bytes(length);
            const std::string files[] = {bytes + "a\r\nb\n", "a\r\n" + bytes + "b\r\n", "a\nb" + bytes};
            for (const std::string& file : files) {
                for (const std::size_t chunk : {std::size_t(1) << 30, std::size_t(4093)}) {
                    SCOPED_TRACE(std::string(run.name) + ", " + std::to_string(length) + " long, " +
                                 std::to_string(file.size()) + "-byte file, reads of " +
                                 std::to_string(chunk));
                    const TextModeFile expected = text_mode(file);
                    StringSource source(file, chunk);
                    TextReader reader(source, "in");
                    StringSink sink;
                    TextWriter writer(sink, "out");
                    LineHead head;
                    Fault last = Fault::None;
                    ReadStatus status;
                    for (;;) {
                        const LineRead got = reader.read_line(head);
                        status = got.status;
                        last = got.failure.fault;
                        if (status != ReadStatus::Line)
                            break;
                        if (reader.copy_line(writer))
                            ADD_FAILURE() << "copy failed";
                    }
                    ASSERT_FALSE(writer.flush());
                    if (expected.text_after_end_mark) {
                        EXPECT_EQ(status, ReadStatus::Error);
                        EXPECT_EQ(last, Fault::TextAfterEndMark);
                        continue;
                    }
                    EXPECT_EQ(status, ReadStatus::End);
                    EXPECT_TRUE(sink.text == as_written(expected.lines))
                        << sink.text.size() << " bytes written, "
                        << as_written(expected.lines).size() << " expected";
                }
            }
        }
    }
}

// The line ends turn only where a line did not end in carriage return and line feed, however
// the reads split the file. Once a pair split between two reads counted as turned, and a dry run
// said that the line ends of a file of pairs would change.
TEST(TextReader, TellsTurnedLineEndsWhereTheyAre)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool turned;
    };
    const Case cases[] = {
        {"pairs", "a\r\nb\r\n\r\nc\r\n", false},
        {"pairs, the last line without a line end", "a\r\nb", false},
        {"a line feed alone", "a\r\nb\nc\r\n", true},
        {"a carriage return alone", "a\r\nb\rc\r\n", true},
        {"carriage returns before a line feed", "a\r\r\nb\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t chunk : {1, 2, 3, 1000}) {
            StringSource source(c.bytes, chunk);
            TextReader reader(source, "in");
            (void)read_all(reader);
            EXPECT_EQ(reader.turned_line_ends(), c.turned) << "chunk " << chunk;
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
    const Case cases[] = {
        // Once the end of the text, with all that followed dropped.
        {"text after Ctrl-Z", "a\nb\x1a" "c\nd\n", Fault::TextAfterEndMark},
        {"text after several Ctrl-Z", "a\n\x1a\x1a\n", Fault::TextAfterEndMark},
        {"text far after the Ctrl-Z", "a\n" + std::string(40000, '\x1a') + "b", Fault::TextAfterEndMark},
        {"UTF-16, little-endian", std::string("\xFF\xFE" "a\0\n\0", 6), Fault::NotSingleByteText},
        {"UTF-16, big-endian", std::string("\xFE\xFF" "\0a\0\n", 6), Fault::NotSingleByteText},
        {"UTF-32, big-endian", std::string("\0\0\xFE\xFF\0\0\0a", 8), Fault::NotSingleByteText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t chunk : {1, 3, 1000}) {
            StringSource source(c.bytes, chunk);
            TextReader reader(source, "in.doc");
            const LinesRead read = read_all(reader);
            EXPECT_EQ(read.last, ReadStatus::Error) << "chunk " << chunk;
            EXPECT_EQ(read.failure.fault, c.fault);
            EXPECT_EQ(read.failure.file, "in.doc");
        }
    }
}

// Text after a Ctrl-Z is judged when a reader asks for a line beyond the last one before it,
// never because a read happened to hold it: every line before the mark is given first.
TEST(TextReader, JudgesTextAfterAnEndMarkOnlyAtTheEnd)
{
    for (std::size_t chunk : {1, 3, 1 << 20}) {
        SCOPED_TRACE(chunk);
        StringSource source("a\r\nb\r\x1ajunk\n", chunk);
        TextReader reader(source, "in.doc");
        LineHead head;
        ASSERT_EQ(status_of(reader, head), ReadStatus::Line);
        EXPECT_EQ(head.text, "a");
        const LineRead second = reader.read_line(head);
        ASSERT_EQ(second.status, ReadStatus::Line);
        EXPECT_EQ(head.text, "b");
        EXPECT_FALSE(second.failure);
        const LineRead third = reader.read_line(head);
        EXPECT_EQ(third.status, ReadStatus::Error);
        EXPECT_EQ(third.failure.fault, Fault::TextAfterEndMark);
    }
}

// A head holds the whole line up to line_head_size bytes, and the first bytes of a longer one;
// a line that read_line gave and nobody took is read past.
TEST(TextReader, GivesTheHeadOfALine)
{
    const std::string fits(line_head_size, 'f');
    const std::string longer(line_head_size + 1, 'l');
    StringSource source(fits + "\r\n" + longer + "\nnext", 3);
    TextReader reader(source, "in");
    LineHead head;
    ASSERT_EQ(status_of(reader, head), ReadStatus::Line);
    EXPECT_EQ(head.text, fits);
    EXPECT_TRUE(head.whole);
    ASSERT_EQ(status_of(reader, head), ReadStatus::Line);
    EXPECT_EQ(head.text, longer.substr(0, line_head_size));
    EXPECT_FALSE(head.whole);
    ASSERT_EQ(status_of(reader, head), ReadStatus::Line);
    EXPECT_EQ(head.text, "next");
    EXPECT_TRUE(head.whole);
    EXPECT_EQ(status_of(reader, head), ReadStatus::End);
}

// Bytes read are kept as they stand only where every carriage return in them is right before
// a line feed: one anywhere else, in the blocks compared at once or in the bytes after them, is
// found, and the last byte is followed by nothing. So by each scan this processor has, and by
// the one that the reader chooses.
TEST(TextScan, FindsEveryCarriageReturnWithoutItsLineFeed)
{
    using Scan = bool (*)(const char*, std::size_t);
    struct Kind {
        const char* name;
        Scan scan;
        bool finds_mark;
    };
    std::vector<Kind> scans = {
        {"chosen", has_lone_return, false},
        {"16 at a time", finds_16<Finds::LoneReturn>, false},
        {"chosen, with the mark", has_lone_return_or_mark, true},
        {"16 at a time, with the mark", finds_16<Finds::LoneReturnOrMark>, true}};
#if defined(ZEL_HAVE_AVX2_SCANS)
    // The library's answer is the processor's own, as the compiler asks it.
    EXPECT_EQ(has_avx2_scans(), __builtin_cpu_supports("avx2") != 0);
    if (has_avx2_scans()) {
        scans.push_back({"32 at a time", finds_32<Finds::LoneReturn>, false});
        scans.push_back({"32 at a time, with the mark", finds_32<Finds::LoneReturnOrMark>, true});
    }
#endif
    std::string lines;
    while (lines.size() < 300)
        lines += "line\r\n";
    for (const auto& [name, scan, finds_mark] : scans) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(scan(lines.data(), lines.size()));
        EXPECT_FALSE(scan(lines.data(), 0));
        for (std::size_t size : {1, 2, 64, 65, 66, 129, 200, 300}) {
            for (std::size_t at = 0; at < size; ++at) {
                SCOPED_TRACE("at " + std::to_string(at) + " of " + std::to_string(size));
                for (const char* what : {"\r", "\r\r", "\rx"}) {
                    std::string bytes(size, 'a');
                    bytes.replace(at, std::min(std::strlen(what), size - at), what);
                    EXPECT_TRUE(scan(bytes.data(), bytes.size())) << what;
                }
                std::string pair(size, 'a');
                pair[at] = '\r';
                if (at + 1 < size) {
                    pair[at + 1] = '\n';
                    EXPECT_FALSE(scan(pair.data(), pair.size()));
                }
                std::string mark(size, 'a');
                mark[at] = '\x1a';
                EXPECT_EQ(scan(mark.data(), mark.size()), finds_mark) << "Ctrl-Z";
            }
        }
    }
}

// The first prefix, in the given order, that begins a line decides; most are told by a word of
// their first eight bytes, longer ones by the rest too.
TEST(PrefixTable, FindsTheFirstPrefixThatBeginsALine)
{
    const std::string_view prefixes[] = {"min. X", "max. X", "max.", "a prefix longer than a word",
                                         "z"};
    const PrefixTable table(prefixes, std::size(prefixes));
    struct Case {
        const char* name;
        std::string_view head;
        std::size_t found;
    };
    const Case cases[] = {
        {"the first that fits", "min. X      : 1", 0},
        {"one of the same first letter", "max. X", 1},
        {"a shorter one later in the order", "max. Y", 2},
        {"a long one whole", "a prefix longer than a word, and more", 3},
        {"a long one that differs past the word", "a prefix longer than a ward", LinePrefixes::none},
        {"a long one cut short", "a prefix longer", LinePrefixes::none},
        {"a single letter", "z", 4},
        {"the case matters", "Min. X", LinePrefixes::none},
        {"a letter that begins none", "comment", LinePrefixes::none},
        {"an empty line", "", LinePrefixes::none},
        // The bytes behind a short head are no part of it, even where they would fit.
        {"a line shorter than the prefix", std::string_view("min. X", 4), LinePrefixes::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(table.find(c.head), c.found);
        // The same line where it stands in a text, with a line end of either kind, and with
        // more text after it or none: told from its bytes as from its head.
        for (const char* end : {"\r\n", "\n"}) {
            for (const char* after : {"", "next line\r\n"}) {
                const std::string text = std::string(c.head) + end + after;
                const char* const feed = text.data() + c.head.size() + std::strlen(end) - 1;
                EXPECT_EQ(table.begins_line(text.data(), feed, text.data() + text.size()),
                          c.found != LinePrefixes::none)
                    << "ended by " << (end[0] == '\r' ? "CR LF" : "LF") << ", "
                    << (after[0] ? "text after" : "nothing after");
            }
        }
    }
    // The tools' keys, whose words share their first bytes with the others of their first
    // letter, against lines that begin as they do.
    const std::string_view keys[] = {"columns", "rows", "min. X", "max. X", "min. Y", "max. Y",
                                     "resolution", "file title"};
    const PrefixTable tool_keys(keys, std::size(keys));
    const std::pair<const char*, bool> lines[] = {
        {"max. Y      : 1", true},  {"max. value  : 1", false}, {"min. X", true},
        {"min. Z      : 1", false}, {"remark      : 1", false}, {"resolution  : 1", true},
        {"resolutio   : 1", false}, {"rows        : 1", true},  {"row         : 1", false},
        {"comment     : 1", false}, {"columns     : 1", true},  {"file titles", true},
        {"file type   : 1", false},
    };
    for (const auto& [line, begun] : lines) {
        const std::string text = std::string(line) + "\r\nnext line\r\n";
        const char* const feed = text.data() + std::strlen(line) + 1;
        EXPECT_EQ(tool_keys.begins_line(text.data(), feed, text.data() + text.size()), begun)
            << line;
    }
    // Nine prefixes of one first letter, each with a slot of its own; and a hundred, more than
    // there are slots, which keep a bit of their first byte each and are looked up: each is
    // told as the few are, and so are lines that begin with another byte, or with nought, which
    // begins a prefix here too.
    std::vector<std::string> texts = {"\0nought"s};
    for (int i = 0; i < 100; ++i)
        texts.push_back("p" + std::to_string(100 + i));
    std::vector<std::string_view> many(texts.begin(), texts.end());
    for (std::size_t count : {10, 101}) {
        SCOPED_TRACE(count);
        const PrefixTable many_keys(many.data(), count);
        const std::string last = "p" + std::to_string(100 + count - 2) + " the last";
        const std::string past = "p" + std::to_string(100 + count - 1) + " is none";
        for (const auto& [line, begun] : {std::pair<std::string, bool>{"p100 is the first", true},
                                          {last, true}, {past, false}, {"p1000", true},
                                          {"q100 begins none", false}, {"\0nought, too"s, true},
                                          {"\0no"s, false}, {"\xFF", false}}) {
            const std::string text = line + "\r\n";
            const char* const feed = text.data() + text.size() - 1;
            EXPECT_EQ(many_keys.begins_line(text.data(), feed, text.data() + text.size()), begun)
                << line;
        }
    }
}

// The copy of whole lines by each width that this processor has: lines of each length from 0 to
// 199 (7 times the line's number, modulo 200), a third with a line feed alone, and every 37th a
// key, after an empty line with a line feed alone. Each copy ends at the next key, its lines
// counted; the lines before it are written with their line ends turned, or left to be written
// as they stand from `run` on. So the bytes written, with those left, from key to key, are the
// lines with carriage return and line feed.
TEST(LineCopy, CopiesTheWholeLinesUpToAKeyByEachWidth)
{
    using Copy = LinesCopied (*)(const char*, const char*, TextWriter&, const PrefixTable&);
    std::vector<std::pair<const char*, Copy>> copies = {{"16 at a time", copy_lines_16}};
#if defined(ZEL_HAVE_AVX2_SCANS)
    if (has_avx2_scans())
        copies.emplace_back("32 at a time", copy_lines_32);
#endif
    const std::string_view keys[] = {"key"};
    const PrefixTable prefixes(keys, std::size(keys));
    // The byte before the text, as a reader's buffer keeps one.
    std::string doc = "\n\n";
    std::vector<std::string> between(1);  // the lines before each key, as they are written
    std::vector<std::uint64_t> counts(1);
    for (std::uint64_t line = 1; line <= 2000; ++line) {
        if (line % 37 == 0) {
            doc += "key\r\n";
            between.emplace_back();
            counts.push_back(0);
            continue;
        }
        const std::string text(line * 7 % 200, 'x');
        doc += text + (line % 3 == 0 ? "\n" : "\r\n");
        between.back() += text + "\r\n";
        ++counts.back();
    }
    between.front() = "\r\n" + between.front();  // the empty line first
    ++counts.front();
    for (const auto& [name, copy] : copies) {
        SCOPED_TRACE(name);
        const char* line = doc.data() + 1;
        const char* const stop = doc.data() + doc.size();
        for (std::size_t part = 0; part < between.size(); ++part) {
            StringSink sink;
            TextWriter writer(sink, "out");
            const LinesCopied copied = copy(line, stop, writer, prefixes);
            EXPECT_EQ(copied.failed, nullptr);
            EXPECT_EQ(copied.lines, counts[part]) << part;
            const std::string_view left(copied.run, copied.line - copied.run);
            EXPECT_FALSE(writer.write_verbatim(left));
            EXPECT_FALSE(writer.flush());
            EXPECT_TRUE(sink.text == between[part]) << part;
            const bool at_key = part + 1 < between.size();
            EXPECT_EQ(std::string_view(copied.line, stop - copied.line).substr(0, 3),
                      at_key ? "key" : "") << part;
            line = copied.line + (at_key ? 5 : 0);
        }
        EXPECT_EQ(line, stop);
    }
}

// What copying a text through to its end gave: each line that the prefixes took (a writer line
// "taken" in its place), by which prefix and at which line number, and the bytes written.
struct CopiedThrough {
    std::vector<std::string> taken;
    std::vector<std::size_t> by;
    std::vector<std::uint64_t> at_line;
    ReadStatus last = ReadStatus::Line;
    std::string written;
};

CopiedThrough copy_through(const std::string& doc, const LinePrefixes& prefixes,
                           std::size_t chunk)
{
    CopiedThrough copied;
    StringSource source(doc, chunk);
    TextReader reader(source, "in");
    StringSink sink;
    TextWriter writer(sink, "out");
    LineHead head;
    std::size_t prefix = LinePrefixes::none;
    while ((copied.last = reader.copy_lines_until(writer, prefixes, head, prefix).status) ==
           ReadStatus::Line) {
        copied.taken.emplace_back(head.text);
        copied.by.push_back(prefix);
        copied.at_line.push_back(reader.line_number());
        EXPECT_FALSE(writer.write_line("taken"));
    }
    EXPECT_FALSE(writer.flush());
    copied.written = sink.text;
    return copied;
}

// Lines copied many at a time, up to one that the prefixes take: every mix of line ends and of
// line lengths gives what copying line by line gives, an empty first line with a line feed
// alone too.
TEST(TextReader, CopiesLinesUntilOneIsTaken)
{
    const std::string_view keys[] = {"key 2", "key"};
    const LinePrefixes prefixes(keys, std::size(keys));
    const std::string huge(2 * text_buffer_size, 'h');
    const std::string doc =
        "\na\r\nb\nkey 1\r\nc\rd\r\r\n" + huge + "\r\nkey 2\n" + huge + "\ne\r\nlast";
    for (std::size_t chunk : {1, 5, 1 << 20}) {
        SCOPED_TRACE(chunk);
        const CopiedThrough copied = copy_through(doc, prefixes, chunk);
        EXPECT_EQ(copied.last, ReadStatus::End);
        EXPECT_EQ(copied.taken, (std::vector<std::string>{"key 1", "key 2"}));
        EXPECT_EQ(copied.by, (std::vector<std::size_t>{1, 0}));
        EXPECT_EQ(copied.written, "\r\na\r\nb\r\ntaken\r\nc\r\nd\r\n" + huge + "\r\ntaken\r\n" +
                                      huge + "\r\ne\r\nlast");
    }
}

// Line feeds at every place of the blocks that are looked at at once: lines of each length from
// 0 to 199, with either line end, and a key every 37 lines, are copied as they are (the line
// feeds alone turned), each key is taken at its own line number.
TEST(TextReader, CopiesEveryLineWhereverItsLineFeedFalls)
{
    const std::string_view keys[] = {"key"};
    const LinePrefixes prefixes(keys, std::size(keys));
    std::string doc;
    std::string expected;
    std::vector<std::uint64_t> key_lines;
    for (std::uint64_t line = 1; line <= 2000; ++line) {
        if (line % 37 == 0) {
            doc += "key\r\n";
            expected += "taken\r\n";
            key_lines.push_back(line);
            continue;
        }
        const std::string text(line * 7 % 200, 'x');
        doc += text + (line % 3 == 0 ? "\n" : "\r\n");
        expected += text + "\r\n";
    }
    const CopiedThrough copied = copy_through(doc, prefixes, doc.size());
    EXPECT_EQ(copied.last, ReadStatus::End);
    EXPECT_EQ(copied.at_line, key_lines);
    EXPECT_TRUE(copied.written == expected);
}

// A write that fails while lines are copied many at a time ends the copy with its failure: 600
// lines of 9 bytes with a line feed alone, turned to 11 each, fill the writer's 4,096 bytes
// before the end, and the sink takes none of them.
TEST(TextReader, ACopyOfManyLinesEndsAtAFailedWrite)
{
    std::string doc;
    for (int line = 100; line < 700; ++line)
        doc += "line " + std::to_string(line) + "\n";
    const std::string_view keys[] = {"key"};
    const LinePrefixes prefixes(keys, std::size(keys));
    StringSource source(doc, doc.size());
    TextReader reader(source, "in");
    StringSink sink(1000);
    TextWriter writer(sink, "out", 4096, 4096);
    LineHead head;
    std::size_t prefix = LinePrefixes::none;
    const LineRead read = reader.copy_lines_until(writer, prefixes, head, prefix);
    EXPECT_EQ(read.status, ReadStatus::Error);
    EXPECT_EQ(read.failure.fault, Fault::WriteError);
    EXPECT_EQ(read.failure.file, "out");
    EXPECT_EQ(read.failure.reason, memory_write_reason);
    EXPECT_EQ(sink.text, "");
}

TEST(TextReader, ReportsAReadErrorAndNothingAfterIt)
{
    StringSource source("a\nbcd", 1000, true);
    TextReader reader(source, "in.tfw");
    // "bcd" is never given: the line during which the error came is not examined.
    const LinesRead read = read_all(reader);
    EXPECT_EQ(read.lines, std::vector<std::string>{"a"});
    EXPECT_EQ(read.last, ReadStatus::Error);
    EXPECT_EQ(read.failure.fault, Fault::ReadError);
    EXPECT_EQ(read.failure.file, "in.tfw");
    EXPECT_EQ(read.failure.reason, memory_read_reason);
    LineHead head;
    const LineRead again = reader.read_line(head);
    EXPECT_EQ(again.status, ReadStatus::Error);
    EXPECT_EQ(again.failure.reason, memory_read_reason);
}

// Written text is split into the lines the reader would give, wherever the blocks it comes in
// end: a carriage return at the end of a block belongs to the line end only where the next block
// begins with a line feed, and a byte-order mark that begins the text belongs to no line.
TEST(WrittenLines, SplitsTextInTheWritersFormWhereverItsBlocksEnd)
{
    struct Case {
        const char* name;
        std::vector<std::string> blocks;
        std::vector<std::string> lines;  // the lines ended, in order
        bool unended;                    // and the last, without a line end, in `line`
        std::string last;
    };
    const Case cases[] = {
        {"whole lines in one block", {"a\r\nb\r\n"}, {"a", "b"}, false, ""},
        {"a line end split between blocks", {"a\r", "\nb\r\n"}, {"a", "b"}, false, ""},
        {"a carriage return inside a line", {"a\r", "x\r\n"}, {"a\rx"}, false, ""},
        {"empty lines", {"\r\n", "\r\n"}, {"", ""}, false, ""},
        {"a last line without a line end", {"a\r\n", "b"}, {"a"}, true, "b"},
        {"a last carriage return", {"a\r"}, {}, true, "a\r"},
        {"the byte-order mark", {"\xEF\xBB\xBF" "a\r\n"}, {"a"}, false, ""},
        {"a mark's bytes later are text", {"a\r\n", "\xEF\xBB\xBF\r\n"}, {"a", "\xEF\xBB\xBF"},
         false, ""},
        {"nothing", {}, {}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WrittenLines splitter;
        std::vector<std::string> lines;
        std::string line;
        for (const std::string& block : c.blocks) {
            splitter.feed(block);
            std::string_view piece;
            bool ends_line = false;
            while (splitter.next(piece, ends_line)) {
                line.append(piece);
                if (ends_line)
                    lines.push_back(std::exchange(line, {}));
            }
        }
        std::string_view held;
        EXPECT_EQ(splitter.finish(held), c.unended);
        line.append(held);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(line, c.last);
    }
}

TEST(TextWriter, WritesCarriageReturnAndLineFeed)
{
    for (std::size_t capacity : {1, 5, 4096}) {
        SCOPED_TRACE(capacity);
        StringSink sink;
        TextWriter writer(sink, "out", capacity);
        EXPECT_FALSE(writer.write_line("ab"));
        EXPECT_FALSE(writer.write_line(""));
        EXPECT_FALSE(writer.write_verbatim("100% sure\r\nno end"));
        EXPECT_FALSE(writer.write_line("x\0y"s));
        EXPECT_FALSE(writer.flush());
        EXPECT_EQ(sink.text, "ab\r\n\r\n100% sure\r\nno endx\0y\r\n"s);
    }
    EXPECT_EQ(with_crlf_line_ends("a\nb\n\nc"), "a\r\nb\r\n\r\nc");
}

// Every write but the last is of the buffer's whole size, never a remainder on its own; a long
// run of bytes already in the form of the output goes out from where it stands, in one write
// with what the buffer holds, up to where the file reaches a multiple of write_alignment, the
// rest waiting in the buffer where it fits there.
TEST(TextWriter, WritesTheBufferWholeAndALongRunWithWhatItHolds)
{
    const std::string run(2 * write_alignment, 'r');
    {
        StringSink sink;
        TextWriter writer(sink, "out", 8);
        std::string expected;
        for (int i = 0; i < 5; ++i) {  // 25 bytes: three buffers of 8, one byte held
            EXPECT_FALSE(writer.write_line("abc"));
            expected += "abc\r\n";
        }
        EXPECT_FALSE(writer.write_line("xy"));  // held with it: 5 bytes
        EXPECT_FALSE(writer.write_verbatim(run));
        EXPECT_FALSE(writer.write_line("z"));
        EXPECT_FALSE(writer.flush());
        EXPECT_EQ(sink.text, expected + "xy\r\n" + run + "z\r\n");
        // 24 bytes out, 5 held and 131,072 reach 131,101, 29 past a multiple of 65,536: more
        // than the buffer of 8 holds, so the run goes out whole.
        EXPECT_EQ(sink.writes, (std::vector<std::size_t>{8, 8, 8, 5 + run.size(), 3}));
    }
    {
        StringSink sink;
        TextWriter writer(sink, "out", 32, 32);
        std::string expected;
        for (int i = 0; i < 5; ++i) {  // 25 bytes held
            EXPECT_FALSE(writer.write_line("abc"));
            expected += "abc\r\n";
        }
        EXPECT_FALSE(writer.write_line("xy"));  // 29 held
        EXPECT_FALSE(writer.write_verbatim(run));
        EXPECT_FALSE(writer.write_line("z"));
        EXPECT_FALSE(writer.flush());
        EXPECT_EQ(sink.text, expected + "xy\r\n" + run + "z\r\n");
        // 29 held and 131,072 reach 131,101, 29 past 2 x 65,536: the write takes 131,072
        // bytes, and the last 29 of the run wait with "z\r\n", 32 bytes, one buffer.
        EXPECT_EQ(sink.writes, (std::vector<std::size_t>{131072, 32}));
    }
}

TEST(TextWriter, AFailedWriteStaysFailed)
{
    StringSink sink(6);
    TextWriter writer(sink, "out", 4);
    EXPECT_FALSE(writer.write_verbatim("abc"));
    const Failure failure = writer.write_line("defgh");
    EXPECT_EQ(failure.fault, Fault::WriteError);
    EXPECT_EQ(failure.file, "out");
    EXPECT_EQ(failure.reason, memory_write_reason);
    EXPECT_EQ(writer.write_verbatim("i").reason, memory_write_reason);
    EXPECT_EQ(writer.flush().reason, memory_write_reason);
    // What went out before the failure: the buffer filled to its end, "abcd"; its next four
    // bytes, "efgh", would pass the sink's six.
    EXPECT_EQ(sink.text, "abcd");
}

TEST(TextWriter, AFailedFlushIsReported)
{
    StringSink sink(3);
    TextWriter writer(sink, "out");
    EXPECT_FALSE(writer.write_verbatim("abcd"));  // still in the buffer
    EXPECT_EQ(writer.flush().fault, Fault::WriteError);
    EXPECT_EQ(writer.flush().fault, Fault::WriteError);
}

}  // namespace
