// Text-mode reading and writing. Every file is read as whole lines of any length: a line is
// everything up to and including the next line feed, or the rest of the file. On reading every
// carriage return is dropped and a Ctrl-Z ends the file; on writing every line feed goes out as
// carriage return and line feed. Bytes come from and go to a ByteSource or ByteSink, so that the
// same code serves files and memory.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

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

private:
    ReadStatus read_line_across_fills(std::string_view& line);
    ReadStatus fill_until_line_feed();
    bool fill();
    void make_room(std::size_t pending);
    std::size_t keep_text(char* start, std::size_t size);

    ByteSource& source_;
    std::string name_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_;
    std::size_t full_capacity_;
    bool last_read_filled_ = false;  // the file may well go on beyond the buffer
    // Unread text is [begin_, end_). Carriage returns are dropped as lines are given out; so
    // that this costs nothing for carriage return and line feed pairs, a chunk whose every
    // carriage return stands right before a line feed keeps them, and only a chunk with others
    // has all of its own removed as it is read.
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool at_end_ = false;  // the source is exhausted or a Ctrl-Z was met
    bool failed_ = false;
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
