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

// A reader's buffer holds at least the four bytes that tell a byte-order mark.
std::size_t first_reader_capacity(std::size_t capacity)
{
    return std::max<std::size_t>(4, first_capacity(capacity));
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
      buffer_(new char[first_reader_capacity(capacity)]),
      capacity_(first_reader_capacity(capacity)),
      full_capacity_(std::max<std::size_t>(capacity, capacity_))
{
}

// Reads until the buffer holds a line feed after begin_, or the file ends.
ReadStatus TextReader::fill_until_line_feed()
{
    for (;;) {
        if (fault_ != TextFault::None)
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

// Reads more bytes into the buffer at `start` + `got`; adds how many to `got`.
bool TextReader::read_more(std::size_t start, std::size_t& got)
{
    const std::size_t wanted = capacity_ - start - got;
    const std::ptrdiff_t read = source_.read_some(buffer_.get() + start + got, wanted);
    if (read < 0) {
        fault_ = TextFault::ReadError;
        return false;
    }
    last_read_filled_ = static_cast<std::size_t>(read) == wanted;
    at_end_ = read == 0;
    got += static_cast<std::size_t>(read);
    return true;
}

// Reads more bytes behind the unread part of the line. The first bytes of the file are read
// until they are enough to tell a byte-order mark. Carriage returns at the end of what was
// read are a line end whose kind only the next bytes tell: they are looked at again with them.
bool TextReader::fill()
{
    make_room(end_ - begin_);
    const std::size_t start = end_;
    std::size_t got = 0;
    if (!read_more(start, got))
        return false;
    if (!started_) {
        while (got < 4 && !at_end_ && got < capacity_ - start) {
            if (!read_more(start, got))
                return false;
        }
        started_ = true;
        got = take_byte_order_mark(buffer_.get() + start, got);
    }
    const std::size_t settled = start - unsettled_;
    end_ = settled + keep_text(buffer_.get() + settled, unsettled_, got, at_end_);
    return fault_ == TextFault::None;
}

// Drops a UTF-8 byte-order mark from the first bytes of the file, and refuses one of UTF-16 or
// UTF-32, whose text is no text of single bytes. Returns how many bytes remain.
std::size_t TextReader::take_byte_order_mark(char* start, std::size_t size)
{
    const std::string_view head(start, size);
    const auto begins = [&](std::string_view mark) { return head.substr(0, mark.size()) == mark; };
    if (begins("\xFF\xFE") || begins("\xFE\xFF") || begins(std::string_view("\0\0\xFE\xFF", 4))) {
        fault_ = TextFault::NotSingleBytes;
        return 0;
    }
    if (!begins(utf8_byte_order_mark))
        return size;
    had_byte_order_mark_ = true;
    std::memmove(start, start + utf8_byte_order_mark.size(), size - utf8_byte_order_mark.size());
    return size - utf8_byte_order_mark.size();
}

Failure TextReader::failure() const
{
    switch (fault_) {
    case TextFault::None:
    case TextFault::ReadError: break;
    case TextFault::NotSingleBytes: return fail(Fault::NotSingleByteText, name_);
    case TextFault::TextAfterEndMark: return fail(Fault::TextAfterEndMark, name_);
    }
    return fail(Fault::ReadError, name_);
}

namespace {

// Whether a carriage return stands anywhere but alone right before a line feed. One at the very
// end counts, since what follows it is not read yet.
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

// Turns the line ends of `text`, which begins right after a line feed or at the start of the
// file, into line feeds, in place: a run of carriage returns before a line feed is one line end
// with it, and every other carriage return is a line end of its own. Carriage returns at the
// very end stay as they are unless the text ends there; returns how many bytes remain and, in
// `unsettled`, how many of those carriage returns stay.
std::size_t settle_line_ends(char* text, std::size_t size, bool text_ends, std::size_t& unsettled)
{
    char* const stop = text + size;
    char* out = static_cast<char*>(std::memchr(text, carriage_return, size));
    unsettled = 0;
    if (out == nullptr || !has_lone_carriage_return(out, stop - out))
        return size;  // pairs only: read_line and read_lines drop or keep them
    const char* in = out;
    while (in < stop) {
        const char* const run = in;
        while (in < stop && *in == carriage_return)
            ++in;
        const std::size_t returns = static_cast<std::size_t>(in - run);
        if (in == stop && !text_ends) {
            std::memset(out, carriage_return, returns);
            out += returns;
            unsettled = returns;
            break;
        }
        if (in < stop && *in == line_feed) {
            *out++ = line_feed;
            ++in;
        } else {
            std::memset(out, line_feed, returns);
            out += returns;
        }
        const void* next = std::memchr(in, carriage_return, stop - in);
        const char* segment_end = next ? static_cast<const char*>(next) : stop;
        std::memmove(out, in, segment_end - in);
        out += segment_end - in;
        in = segment_end;
    }
    return out - text;
}

}  // namespace

// Applies the text-mode rules to `fresh` bytes just read, which follow `unsettled` carriage
// returns left at the end of the text before them, all in place at `start`: ends the text at a
// Ctrl-Z, which only more Ctrl-Z may follow, and turns the line ends into line feeds, except
// that a chunk whose carriage returns all stand alone right before a line feed keeps them.
// Returns how many bytes remain from `start`.
std::size_t TextReader::keep_text(char* start, std::size_t unsettled, std::size_t fresh,
                                  bool at_end)
{
    char* const bytes = start + unsettled;
    const char* const mark = static_cast<const char*>(std::memchr(bytes, end_of_file_mark, fresh));
    std::size_t text = after_end_mark_ ? 0 : mark ? static_cast<std::size_t>(mark - bytes) : fresh;
    for (std::size_t i = text; i < fresh; ++i) {
        if (bytes[i] != end_of_file_mark) {
            fault_ = TextFault::TextAfterEndMark;
            return 0;
        }
    }
    after_end_mark_ = after_end_mark_ || mark != nullptr;
    return settle_line_ends(start, unsettled + text, at_end || after_end_mark_, unsettled_);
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
