// Text-mode line reading and writing over a byte source or sink.
#include "textio.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char carriage_return = '\r';
constexpr char line_feed = '\n';
constexpr char end_of_file_mark = '\x1a';  // Ctrl-Z

}  // namespace

namespace {

std::size_t first_capacity(std::size_t capacity)
{
    return std::max<std::size_t>(1, std::min(capacity, first_buffer_size));
}

// A buffer of `size` bytes that begins with the `used` bytes at `data`.
std::unique_ptr<char[]> larger_buffer(const char* data, std::size_t used, std::size_t size)
{
    std::unique_ptr<char[]> larger(new char[size]);
    std::memcpy(larger.get(), data, used);
    return larger;
}

}  // namespace

TextReader::TextReader(ByteSource& source, std::string name, std::size_t capacity)
    : source_(source),
      name_(std::move(name)),
      buffer_(new char[first_capacity(capacity)]),
      capacity_(first_capacity(capacity)),
      full_capacity_(std::max<std::size_t>(capacity, capacity_))
{
}

// Reads until the buffer holds a line feed after begin_, or the file ends.
ReadStatus TextReader::fill_until_line_feed()
{
    for (;;) {
        if (failed_)
            return ReadStatus::Error;
        if (at_end_)
            return begin_ == end_ ? ReadStatus::End : ReadStatus::Line;
        const std::size_t searched = end_ - begin_;
        if (!fill())
            return ReadStatus::Error;
        if (std::memchr(buffer_.get() + searched, line_feed, end_ - searched) != nullptr)
            return ReadStatus::Line;
    }
}

// A line that is not whole in the buffer: read more until it is, or until the end.
ReadStatus TextReader::read_line_across_fills(std::string_view& line)
{
    const ReadStatus status = fill_until_line_feed();
    if (status != ReadStatus::Line)
        return status;
    if (at_end_ && std::memchr(buffer_.get() + begin_, line_feed, end_ - begin_) == nullptr) {
        line = std::string_view(buffer_.get() + begin_, end_ - begin_);
        begin_ = end_;
        return ReadStatus::Line;
    }
    return read_line(line);
}

ReadStatus TextReader::read_lines(std::string_view& lines)
{
    const std::string_view unread(buffer_.get() + begin_, end_ - begin_);
    std::size_t last_feed = unread.rfind(line_feed);
    if (last_feed == std::string_view::npos) {
        const ReadStatus status = fill_until_line_feed();
        if (status != ReadStatus::Line)
            return status;
        const std::string_view filled(buffer_.get() + begin_, end_ - begin_);
        last_feed = filled.rfind(line_feed);
        if (last_feed == std::string_view::npos)  // the last line of the file, without a feed
            last_feed = filled.size() - 1;
    }
    lines = std::string_view(buffer_.get() + begin_, last_feed + 1);
    begin_ += last_feed + 1;
    return ReadStatus::Line;
}

// Moves the unread part of the line to the front, in a larger buffer when the file proves
// larger than the buffer or the line fills it.
void TextReader::make_room(std::size_t pending)
{
    std::size_t wanted = capacity_;
    if (last_read_filled_ && wanted < full_capacity_)
        wanted = full_capacity_;
    if (pending == wanted)
        wanted *= 2;
    if (wanted == capacity_) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, pending);
    } else {
        buffer_ = larger_buffer(buffer_.get() + begin_, pending, wanted);
        capacity_ = wanted;
    }
    begin_ = 0;
    end_ = pending;
}

// Reads more bytes behind the unread part of the line.
bool TextReader::fill()
{
    make_room(end_ - begin_);
    const std::size_t wanted = capacity_ - end_;
    const std::ptrdiff_t got = source_.read_some(buffer_.get() + end_, wanted);
    if (got < 0) {
        failed_ = true;
        return false;
    }
    last_read_filled_ = static_cast<std::size_t>(got) == wanted;
    if (got == 0)
        at_end_ = true;
    else
        end_ += keep_text(buffer_.get() + end_, static_cast<std::size_t>(got));
    return true;
}

namespace {

// Whether a carriage return stands anywhere but right before a line feed. One at the very end
// counts, since what follows it is not read yet.
bool has_lone_carriage_return(const char* text, std::size_t size)
{
    if (size == 0)
        return false;
    if (text[size - 1] == carriage_return)
        return true;
    // Written without branches, so that the compiler can test many bytes at once.
    unsigned char lone = 0;
    for (std::size_t i = 0; i < size - 1; ++i)
        lone |= static_cast<unsigned char>((text[i] == carriage_return) & (text[i + 1] != line_feed));
    return lone != 0;
}

}  // namespace

// Applies the text-mode rules to freshly read bytes in place: cuts them at a Ctrl-Z, and drops
// every carriage return unless each of them stands right before a line feed (read_line drops
// those as it gives out lines; read_lines keeps them). Returns how many bytes remain.
std::size_t TextReader::keep_text(char* start, std::size_t size)
{
    if (const void* mark = std::memchr(start, end_of_file_mark, size)) {
        size = static_cast<const char*>(mark) - start;
        at_end_ = true;
    }
    char* const stop = start + size;
    char* out = static_cast<char*>(std::memchr(start, carriage_return, size));
    if (out == nullptr || !has_lone_carriage_return(out, stop - out))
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
    : sink_(sink),
      name_(std::move(name)),
      buffer_(new char[first_capacity(capacity)]),
      capacity_(first_capacity(capacity)),
      full_capacity_(std::max<std::size_t>(capacity, capacity_))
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

bool TextWriter::write_verbatim(std::string_view bytes)
{
    // A long run goes to the sink from where it stands, without a copy into the buffer.
    if (bytes.size() < full_capacity_ / 2)
        return append(bytes.data(), bytes.size());
    if (!flush())
        return false;
    failed_ = !sink_.write_all(bytes.data(), bytes.size());
    return !failed_;
}

bool TextWriter::append(const char* data, std::size_t size)
{
    if (failed_)
        return false;
    if (size > capacity_ - used_ && capacity_ < full_capacity_) {  // a large file: the full buffer
        buffer_ = larger_buffer(buffer_.get(), used_, full_capacity_);
        capacity_ = full_capacity_;
    }
    if (size > capacity_ - used_) {
        if (!flush())
            return false;
        if (size >= capacity_) {
            failed_ = !sink_.write_all(data, size);
            return !failed_;
        }
    }
    std::memcpy(buffer_.get() + used_, data, size);
    used_ += size;
    return true;
}

bool TextWriter::flush()
{
    if (!failed_ && used_ > 0)
        failed_ = !sink_.write_all(buffer_.get(), used_);
    used_ = 0;
    return !failed_;
}
