// Text-mode line reading and writing over a byte source or sink.
#include "textio.h"

#include <cstring>

namespace {

constexpr char carriage_return = '\r';
constexpr char line_feed = '\n';
constexpr char end_of_file_mark = '\x1a';  // Ctrl-Z

}  // namespace

TextReader::TextReader(ByteSource& source, std::string name, std::size_t capacity)
    : source_(source), name_(std::move(name)), buffer_(capacity > 0 ? capacity : 1)
{
}

ReadStatus TextReader::read_line(std::string_view& line)
{
    std::size_t searched = begin_;
    for (;;) {
        const char* data = buffer_.data();
        if (const void* found = std::memchr(data + searched, line_feed, end_ - searched)) {
            const std::size_t stop = static_cast<const char*>(found) - data + 1;
            line = std::string_view(data + begin_, stop - begin_);
            begin_ = stop;
            return ReadStatus::Line;
        }
        if (failed_)
            return ReadStatus::Error;
        if (at_end_) {
            if (begin_ == end_)
                return ReadStatus::End;
            line = std::string_view(data + begin_, end_ - begin_);
            begin_ = end_;
            return ReadStatus::Line;
        }
        searched = end_ - begin_;
        if (!fill())
            return ReadStatus::Error;
    }
}

// Moves the unread part of the line to the front, grows the buffer when that part fills it,
// and reads more bytes behind it.
bool TextReader::fill()
{
    const std::size_t pending = end_ - begin_;
    std::memmove(buffer_.data(), buffer_.data() + begin_, pending);
    begin_ = 0;
    end_ = pending;
    if (end_ == buffer_.size())
        buffer_.resize(buffer_.size() * 2);

    const std::ptrdiff_t got = source_.read_some(buffer_.data() + end_, buffer_.size() - end_);
    if (got < 0) {
        failed_ = true;
        return false;
    }
    if (got == 0)
        at_end_ = true;
    else
        end_ += keep_text(end_, static_cast<std::size_t>(got));
    return true;
}

// Applies the text-mode rules to freshly read bytes in place: cuts them at a Ctrl-Z and drops
// every carriage return. Returns how many bytes remain.
std::size_t TextReader::keep_text(std::size_t begin, std::size_t size)
{
    char* const start = buffer_.data() + begin;
    if (const void* mark = std::memchr(start, end_of_file_mark, size)) {
        size = static_cast<const char*>(mark) - start;
        at_end_ = true;
    }
    char* const stop = start + size;
    char* out = static_cast<char*>(std::memchr(start, carriage_return, size));
    if (out == nullptr)
        return size;
    const char* in = out;
    while (in < stop) {
        ++in;  // past the carriage return
        const void* next = std::memchr(in, carriage_return, stop - in);
        const char* segment_end = next ? static_cast<const char*>(next) : stop;
        std::memmove(out, in, segment_end - in);
        out += segment_end - in;
        in = segment_end;
    }
    return out - start;
}

TextWriter::TextWriter(ByteSink& sink, std::string name, std::size_t capacity)
    : sink_(sink), name_(std::move(name)), buffer_(capacity > 0 ? capacity : 1)
{
}

bool TextWriter::write(std::string_view text)
{
    static constexpr char line_end[] = {carriage_return, line_feed};
    while (!text.empty() && !failed_) {
        const std::size_t feed = text.find(line_feed);
        if (feed == std::string_view::npos)
            return append(text.data(), text.size());
        if (!append(text.data(), feed) || !append(line_end, sizeof line_end))
            return false;
        text.remove_prefix(feed + 1);
    }
    return !failed_;
}

bool TextWriter::append(const char* data, std::size_t size)
{
    if (failed_)
        return false;
    if (size > buffer_.size() - used_) {
        if (!flush())
            return false;
        if (size >= buffer_.size()) {
            failed_ = !sink_.write_all(data, size);
            return !failed_;
        }
    }
    std::memcpy(buffer_.data() + used_, data, size);
    used_ += size;
    return true;
}

bool TextWriter::flush()
{
    if (!failed_ && used_ > 0)
        failed_ = !sink_.write_all(buffer_.data(), used_);
    used_ = 0;
    return !failed_;
}
