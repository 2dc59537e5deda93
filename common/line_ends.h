// Line ends and the byte-order mark, for the whole text layer: how the reader settles the line
// ends of what it reads, where a line's text ends, the byte-order marks that begin a file, and
// the one splitter of text in the form that the writer writes. On reading a line end is a line
// feed, or carriage returns followed by a line feed, or a carriage return alone; on writing
// every line ends in carriage return and line feed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr char carriage_return = '\r';
inline constexpr char line_feed = '\n';
inline constexpr std::string_view utf8_byte_order_mark = "\xEF\xBB\xBF";
inline constexpr std::string_view crlf_line_end = "\r\n";
// How many first bytes tell every byte-order mark: UTF-32's is the longest.
inline constexpr std::size_t byte_order_mark_span = 4;

// The byte-order mark that begins a file's first bytes: none, UTF-8's, which is no part of the
// first line, or one of UTF-16 or UTF-32, which makes the file no text of single bytes.
enum class ByteOrderMark { None, Utf8, NotSingleByte };
ByteOrderMark byte_order_mark_of(std::string_view first_bytes);

// The text with every line feed turned into carriage return and line feed, as lines are
// written: the messages of a platform whose text ends lines so.
std::string with_crlf_line_ends(std::string_view text);

// The length of the text of a line that begins at `line` and ends at the line feed `feed`: a
// carriage return right before the line feed belongs to the line end. The one place that
// drops it.
inline std::size_t line_text_length(const char* line, const char* feed)
{
    const std::size_t length = static_cast<std::size_t>(feed - line);
    return length > 0 && feed[-1] == carriage_return ? length - 1 : length;
}

// Turns the line ends of `text`, which begins right after a line feed or at the start of the
// file, into line feeds, in place: a run of carriage returns before a line feed is one line end
// with it, and every other carriage return is a line end of its own. Carriage returns at the
// very end, unless the text ends there, are a line end whose kind only the bytes after them
// tell: they are dropped and counted in `held`. Sets `turned` where a line end was not a pair.
// Returns how many bytes remain.
std::size_t settle_line_ends(char* text, std::size_t size, bool text_ends, std::size_t& held,
                             bool& turned);

// The lines of text in the writer's form, split as its bytes come, in blocks of any size: a
// line ends at its line feed, a carriage return right before which belongs to the line end, and
// a UTF-8 byte-order mark that begins the text belongs to no line (the writer hands its first
// bytes on together, the mark among them).
class WrittenLines {
public:
    // The next block of the text, which next() then splits; the block before must be used up.
    void feed(std::string_view bytes);
    // The next piece of a line's text in the block, and whether it ends its line; false once the
    // block is used up. A carriage return at the end of a block is held back until the next
    // block tells whether it begins the line end.
    bool next(std::string_view& piece, bool& ends_line);
    // Once the last block is used up: whether the text ended in a line without a line end, whose
    // text is then given whole but for `held`, a carriage return held back, or nothing.
    bool finish(std::string_view& held);

private:
    std::string_view rest_;
    bool started_ = false;
    bool return_held_ = false;  // the last byte split, a carriage return: a line end's or not
    bool in_line_ = false;      // text of a line not yet ended was given
};
