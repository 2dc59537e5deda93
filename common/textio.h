// Text-mode reading and writing. Every file is read as whole lines of any length: a line is
// everything up to and including the next line end, or the rest of the file. On reading a line
// end is a line feed, a run of carriage returns followed by a line feed, or a run of carriage
// returns followed by anything else (the line end of systems that end lines with a carriage
// return); each is given as a single line feed. A Ctrl-Z ends the text, and only more of them
// may follow it. A UTF-8 byte-order mark at the start is no part of the first line, and a
// UTF-16 or UTF-32 one makes the file no text of single bytes. On writing every line feed goes
// out as carriage return and line feed. Bytes come from and go to a ByteSource or ByteSink, so
// that the same code serves files and memory.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "failure.h"

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to `size` bytes; returns how many, 0 at the end, or -1 on a read error.
    virtual std::ptrdiff_t read_some(char* buffer, std::size_t size) = 0;
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Writes all `size` bytes; false on a write error.
    virtual bool write_all(const char* data, std::size_t size) = 0;
};

enum class ReadStatus { Line, End, Error };

// Why a reader gave Error.
enum class TextFault { None, ReadError, NotSingleBytes, TextAfterEndMark };

// The UTF-8 byte-order mark.
inline constexpr std::string_view utf8_byte_order_mark = "\xEF\xBB\xBF";

// Buffers start small, so that a run over small files allocates little, and grow to the full
// size once a file proves larger: large enough that a large file costs few system calls, small
// enough that the two buffers a large run fills add well under a megabyte to its memory.
inline constexpr std::size_t first_buffer_size = 16 * 1024;
inline constexpr std::size_t text_buffer_size = 256 * 1024;

class TextReader {
public:
    // `name` is the file's name, for the messages about it.
    TextReader(ByteSource& source, std::string name, std::size_t capacity = text_buffer_size);

    // Gives the next line, its line feed included if it has one; a line feed stands nowhere
    // else in it. The view stays valid until the next call. After End or Error every later call
    // gives the same.
    ReadStatus read_line(std::string_view& line);

    // Gives the next whole lines that stand in the buffer, one or more, for a reader that takes
    // many lines at a time. Carriage returns are dropped as read_line drops them, except that one
    // right before a line feed may stay: each line ends in carriage return and line feed, in a
    // line feed alone, or, last in the file, in neither. Otherwise as read_line.
    ReadStatus read_lines(std::string_view& lines);

    const std::string& name() const { return name_; }

    // Whether the file began with a UTF-8 byte-order mark; known once the first read is made.
    bool had_byte_order_mark() const { return had_byte_order_mark_; }

    // After Error: what went wrong, as a failure of the file.
    Failure failure() const;

private:
    ReadStatus read_line_across_fills(std::string_view& line);
    ReadStatus fill_until_line_feed();
    bool fill();
    bool read_more(std::size_t start, std::size_t& got);
    std::size_t take_byte_order_mark(char* start, std::size_t size);
    void make_room(std::size_t pending);
    std::size_t keep_text(char* start, std::size_t unsettled, std::size_t fresh, bool at_end);

    ByteSource& source_;
    std::string name_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_;
    std::size_t full_capacity_;
    bool last_read_filled_ = false;  // the file may well go on beyond the buffer
    // Unread text is [begin_, end_). So that carriage return and line feed pairs cost nothing,
    // a chunk whose every carriage return stands alone right before a line feed keeps them, and
    // they are dropped as lines are given out; only a chunk with other carriage returns has its
    // line ends turned into line feeds as it is read.
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool at_end_ = false;          // the source is exhausted
    bool started_ = false;         // the first bytes were looked at for a byte-order mark
    bool had_byte_order_mark_ = false;
    std::size_t unsettled_ = 0;    // carriage returns at the end of the text, whose line end
                                   // only the bytes after them tell
    bool after_end_mark_ = false;  // a Ctrl-Z was met: the text has ended
    TextFault fault_ = TextFault::None;
};

class TextWriter {
public:
    TextWriter(ByteSink& sink, std::string name, std::size_t capacity = text_buffer_size);

    // Writes `text`, every line feed as carriage return and line feed. Returns false once any
    // write has failed; nothing more is written after that.
    bool write(std::string_view text);

    // The same for a line as TextReader gives it, with a line feed at most at its end.
    bool write_line(std::string_view line);

    // Writes bytes that are already in the form of the output, as they are.
    bool write_verbatim(std::string_view bytes);

    // Hands everything buffered to the sink; false if that or any earlier write failed.
    bool flush();

    const std::string& name() const { return name_; }

private:
    bool append(const char* data, std::size_t size);

    ByteSink& sink_;
    std::string name_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_;
    std::size_t full_capacity_;
    std::size_t used_ = 0;
    bool failed_ = false;
};

// The common cases, inline: a whole line in the buffer, and a line that fits in the buffer.

inline ReadStatus TextReader::read_line(std::string_view& line)
{
    char* const data = buffer_.get();
    void* found = std::memchr(data + begin_, '\n', end_ - begin_);
    if (found == nullptr)
        return read_line_across_fills(line);
    std::size_t feed = static_cast<char*>(found) - data;
    const std::size_t start = begin_;
    begin_ = feed + 1;
    if (feed > start && data[feed - 1] == '\r')
        data[--feed] = '\n';  // the pair becomes the line feed alone
    line = std::string_view(data + start, feed + 1 - start);
    return ReadStatus::Line;
}

inline bool TextWriter::write_line(std::string_view line)
{
    const bool ends_in_feed = !line.empty() && line.back() == '\n';
    const std::size_t text = line.size() - (ends_in_feed ? 1 : 0);
    const std::size_t size = text + (ends_in_feed ? 2 : 0);
    if (failed_ || size > capacity_ - used_)
        return write(line);
    char* const out = buffer_.get() + used_;
    std::memcpy(out, line.data(), text);
    if (ends_in_feed) {
        out[text] = '\r';
        out[text + 1] = '\n';
    }
    used_ += size;
    return true;
}
