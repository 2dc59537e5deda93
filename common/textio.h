// Text-mode reading and writing. Every file is read as whole lines of any length: a line is
// everything up to and including the next line feed, or the rest of the file. On reading every
// carriage return is dropped and a Ctrl-Z ends the file; on writing every line feed goes out as
// carriage return and line feed. Bytes come from and go to a ByteSource or ByteSink, so that the
// same code serves files and memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

inline constexpr std::size_t text_buffer_size = 64 * 1024;

class TextReader {
public:
    // `name` is the file's name, for the messages about it.
    TextReader(ByteSource& source, std::string name, std::size_t capacity = text_buffer_size);

    // Gives the next line, its line feed included if it has one. The view stays valid until
    // the next call. After End or Error every later call gives the same.
    ReadStatus read_line(std::string_view& line);

    const std::string& name() const { return name_; }

private:
    bool fill();
    std::size_t keep_text(std::size_t begin, std::size_t size);

    ByteSource& source_;
    std::string name_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;  // unread text is [begin_, end_)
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

    // Hands everything buffered to the sink; false if that or any earlier write failed.
    bool flush();

    const std::string& name() const { return name_; }

private:
    bool append(const char* data, std::size_t size);

    ByteSink& sink_;
    std::string name_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    bool failed_ = false;
};
