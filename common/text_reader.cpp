// Text-mode reading over a byte source.
#include "text_reader.h"

#include <algorithm>
#include <cstring>

#include "byte_scans.h"
#include "line_copy.h"
#include "prefix_table.h"
#include "text_buffer.h"
#include "text_writer.h"

TextReader::TextReader(ByteSource& source, std::string name, std::size_t capacity,
                       std::size_t first_capacity)
    : source_(source),
      name_(std::move(name)),
      held_buffer_(std::make_unique<GrowingBuffer>(std::max(first_capacity, 2 * line_head_size),
                                                   std::max(capacity, 2 * line_head_size))),
      buffer_(*held_buffer_)
{
}

TextReader::~TextReader() = default;

LineRead TextReader::read_line(LineHead& head)
{
    if (in_line_ && finish_line(nullptr))
        return read_failed();
    for (;;) {
        if (failure_)
            return read_failed();
        const char* const start = buffer_.data() + begin_;
        const std::size_t available = text_end() - begin_;
        // A line feed within a head and a carriage return of the line: the line is whole.
        const std::size_t searched = std::min(available, line_head_size + 2);
        if (const void* feed = std::memchr(start, line_feed, searched)) {
            const std::size_t length = line_text_length(start, static_cast<const char*>(feed));
            head = {std::string_view(start, std::min(length, line_head_size)),
                    length <= line_head_size};
            in_line_ = true;
            ++lines_;
            return {ReadStatus::Line, failure_};
        }
        if (available > line_head_size || text_ended()) {
            if (available == 0)
                return reach_end();
            head = {std::string_view(start, std::min(available, line_head_size)),
                    available <= line_head_size};
            in_line_ = true;
            ++lines_;
            return {ReadStatus::Line, failure_};
        }
        if (!fill())
            return read_failed();
    }
}

// The text has ended. After a Ctrl-Z the rest of the file is read now, and must be Ctrl-Z
// alone.
LineRead TextReader::reach_end()
{
    while (after_end_mark_ && !text_after_mark_ && !at_end_) {
        if (!fill())
            return read_failed();
    }
    if (text_after_mark_) {
        failure_ = fail(Fault::TextAfterEndMark, name_);
        return read_failed();
    }
    return {ReadStatus::End, failure_};
}

bool TextReader::next_piece(std::string_view& piece, TextWriter* out, const Failure*& failed)
{
    failed = nullptr;
    while (in_line_) {
        const char* const start = buffer_.data() + begin_;
        const std::size_t available = text_end() - begin_;
        const char* const feed = static_cast<const char*>(std::memchr(start, line_feed, available));
        if (feed == nullptr && available == 0 && !text_ended()) {
            // The line goes on past what the buffer holds.
            if (!fill()) {
                in_line_ = false;
                failed = &failure_;
                return false;
            }
            continue;
        }
        piece = std::string_view(start, feed ? line_text_length(start, feed) : available);
        if (feed && piece.size() == static_cast<std::size_t>(feed - start))
            turned_line_ends_ = true;  // a line feed alone
        if (feed) {
            begin_ = feed + 1 - buffer_.data();
            last_line_unended_ = false;
            in_line_ = false;
        } else {
            begin_ = text_end();
            last_line_unended_ = text_ended();
            in_line_ = !text_ended();
        }
        if (out != nullptr) {
            if (const Failure& written = feed ? out->write_line(piece) : out->write_verbatim(piece)) {
                in_line_ = false;
                failed = &written;
                return false;
            }
        }
        return true;
    }
    return false;
}

// The rest of the current line, read past, or copied to `out` where it is given: the failure of
// the read or of the write, or none.
const Failure& TextReader::finish_line(TextWriter* out)
{
    std::string_view piece;
    const Failure* failed = nullptr;
    while (next_piece(piece, out, failed)) {
    }
    return failed != nullptr ? *failed : failure_;
}

const Failure& TextReader::take_line(std::string& text)
{
    std::string_view piece;
    const Failure* failed = nullptr;
    while (next_piece(piece, nullptr, failed))
        text.append(piece);
    return failed != nullptr ? *failed : failure_;
}

const Failure& TextReader::copy_line(TextWriter& out)
{
    return finish_line(&out);
}

// The lines that stand whole in the buffer, up to one that `prefixes` takes. The failure of a
// write, or none.
const Failure& TextReader::copy_whole_lines(TextWriter& out, const LinePrefixes& prefixes)
{
    const char* const data = buffer_.data();
    const char* const stop = data + text_end();
    const LinesCopied copied = copy_lines_widest(data + begin_, stop, out, prefixes.table());
    lines_ += copied.lines;
    if (copied.failed != nullptr)
        return *copied.failed;
    begin_ = copied.line - data;
    if (copied.run == copied.line)
        return failure_;
    return out.write_verbatim(std::string_view(copied.run, copied.line - copied.run));
}

LineRead TextReader::copy_lines_until(TextWriter& out, const LinePrefixes& prefixes,
                                      LineHead& head, std::size_t& prefix)
{
    for (;;) {
        if (in_line_ && finish_line(nullptr))
            return read_failed();
        if (const Failure& written = copy_whole_lines(out, prefixes))
            return {ReadStatus::Error, written};
        const LineRead read = read_line(head);
        if (read.status != ReadStatus::Line)
            return read;
        prefix = prefixes.find(head.text);
        if (prefix != LinePrefixes::none)
            return read;
        if (const Failure& copied = copy_line(out))
            return {ReadStatus::Error, copied};
    }
}

bool TextReader::starts_with_byte_order_mark()
{
    if (!started_ && !failure_)
        (void)fill();  // a failure shows at the first read
    return had_byte_order_mark_;
}

// Reads more bytes into the buffer at `start` + `got`; adds how many to `got`. A read that
// fills all the room there was says that the file is large: the buffer grows before the next.
// Behind a held run of carriage returns two bytes stay free, for the line end it becomes.
bool TextReader::read_more(std::size_t start, std::size_t& got)
{
    const std::size_t room = held_returns_ > 0 ? held_room : 0;
    const std::size_t wanted = buffer_.size() - start - got - room;
    BytesRead read = source_.read_some(buffer_.data() + start + got, wanted);
    if (read.failure) {
        failure_ = failure_of(std::move(read.failure), Fault::ReadError, name_);
        return false;
    }
    grow_next_ = read.size == wanted;
    at_end_ = read.size == 0;
    got += read.size;
    return true;
}

// Reads more bytes behind the unread text, moved to the front first, so that the room to read
// into is never less than the buffer less a line head. The first bytes of the file are read
// until they are enough to tell a byte-order mark. Line ends owed by a long run of carriage
// returns, and the bytes read after it, come before any new read.
bool TextReader::fill()
{
    const std::size_t pending = end_ - begin_;
    if (grow_next_ && !buffer_.is_full_size())
        buffer_.grow(begin_, pending);
    else
        std::memmove(buffer_.data(), buffer_.data() + begin_, pending);
    begin_ = 0;
    end_ = pending;
    if (owed_feeds_ > 0 || spilled_ < spill_.size()) {
        place_owed();
        return true;
    }
    const std::size_t start = end_;
    std::size_t got = 0;
    if (!read_more(start, got))
        return false;
    if (!started_) {
        while (got < byte_order_mark_span && !at_end_) {
            if (!read_more(start, got))
                return false;
        }
        started_ = true;
        got = take_byte_order_mark(buffer_.data() + start, got);
    }
    end_ = start + keep_text(buffer_.data() + start, got, at_end_);
    return !failure_;
}

// The line feeds that a long run of lone carriage returns made, as many as there is room for,
// and then the bytes that were read after the run, which are text still to be settled.
void TextReader::place_owed()
{
    char* const at = buffer_.data() + end_;
    const std::size_t room = buffer_.size() - end_;
    if (owed_feeds_ > 0) {
        const std::size_t feeds =
            static_cast<std::size_t>(std::min<std::uint64_t>(owed_feeds_, room));
        std::memset(at, line_feed, feeds);
        owed_feeds_ -= feeds;
        end_ += feeds;
        return;
    }
    const std::size_t size = std::min(spill_.size() - spilled_, room - held_room);
    std::memcpy(at, spill_.data() + spilled_, size);
    spilled_ += size;
    if (spilled_ == spill_.size()) {
        spill_.clear();
        spilled_ = 0;
    }
    const bool ends = spill_.empty() && (at_end_ || after_end_mark_);
    end_ += settle(at, size, ends);
}

// Drops a UTF-8 byte-order mark from the first bytes of the file, and refuses one of UTF-16 or
// UTF-32, whose text is no text of single bytes. Returns how many bytes remain.
std::size_t TextReader::take_byte_order_mark(char* start, std::size_t size)
{
    switch (byte_order_mark_of(std::string_view(start, size))) {
    case ByteOrderMark::None: return size;
    case ByteOrderMark::NotSingleByte: failure_ = fail(Fault::NotSingleByteText, name_); return 0;
    case ByteOrderMark::Utf8: break;
    }
    had_byte_order_mark_ = true;
    std::memmove(start, start + utf8_byte_order_mark.size(), size - utf8_byte_order_mark.size());
    return size - utf8_byte_order_mark.size();
}

// Applies the text-mode rules to `fresh` bytes just read, in place: ends the text at a Ctrl-Z,
// noting whether anything but more of them follows, and settles the line ends of the text.
// Returns how many bytes remain.
std::size_t TextReader::keep_text(char* bytes, std::size_t fresh, bool at_end)
{
    // Most reads of a file whose lines end in carriage return and line feed hold neither a
    // Ctrl-Z nor a carriage return that is no line end's first byte, nor follow a run of carriage
    // returns: they stay as they are, told by a search for a carriage return and one look at
    // every byte for both. (Reads without a carriage return are told as quickly by the searches
    // below.)
    bool no_returns = false;  // and no run before them: nothing to settle
    if (!after_end_mark_ && held_returns_ == 0) {
        no_returns = std::memchr(bytes, carriage_return, fresh) == nullptr;
        if (!no_returns && !has_lone_return_or_mark(bytes, fresh))
            return fresh;
    }
    const char* const mark = static_cast<const char*>(std::memchr(bytes, end_of_file_mark, fresh));
    std::size_t text = after_end_mark_ ? 0 : mark ? static_cast<std::size_t>(mark - bytes) : fresh;
    for (std::size_t i = text; i < fresh && !text_after_mark_; ++i)
        text_after_mark_ = bytes[i] != end_of_file_mark;
    after_end_mark_ = after_end_mark_ || mark != nullptr;
    return no_returns ? text : settle(bytes, text, at_end || after_end_mark_);
}

// Settles the line ends of `size` bytes of text at `bytes`, which follow the run of carriage
// returns held before them, if any: the run, however long, is one line end where a line feed
// comes next, kept as a pair where it is one and otherwise as two carriage returns before the
// line feed; else each carriage return of it is a line end of its own. Those line ends stand in
// the buffer where there is room; where there is not, they are owed, and the bytes after the run
// wait aside, so that the buffer never fills with a run. Returns how many bytes remain.
std::size_t TextReader::settle(char* bytes, std::size_t size, bool ends)
{
    if (held_returns_ > 0) {
        std::size_t returns = 0;
        while (returns < size && bytes[returns] == carriage_return)
            ++returns;
        if (returns == size && !ends) {
            held_returns_ += returns;  // the run goes on
            return 0;
        }
        const std::uint64_t run = held_returns_ + returns;
        held_returns_ = 0;
        char* const rest = bytes + returns;
        const std::size_t rest_size = size - returns;
        const std::size_t room = buffer_.size() - static_cast<std::size_t>(bytes - buffer_.data());
        const std::uint64_t kept =
            rest_size > 0 && *rest == line_feed ? std::min<std::uint64_t>(run, 2) : run;
        if (kept + rest_size <= room) {
            std::memmove(bytes + kept, rest, rest_size);
            std::memset(bytes, carriage_return, static_cast<std::size_t>(kept));
            size = static_cast<std::size_t>(kept) + rest_size;
        } else {
            // A run of lone line ends longer than the room: line feeds first, the rest later.
            spill_.replace(0, spilled_, rest, rest_size);
            spilled_ = 0;
            const std::size_t feeds = static_cast<std::size_t>(std::min<std::uint64_t>(run, room));
            std::memset(bytes, line_feed, feeds);
            owed_feeds_ = run - feeds;
            turned_line_ends_ = true;
            return feeds;
        }
    }
    std::size_t held = 0;
    const std::size_t kept = settle_line_ends(bytes, size, ends, held, turned_line_ends_);
    held_returns_ = held;
    return kept;
}
