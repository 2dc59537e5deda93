// Text-mode reading: the reader of the text layer, the one layer that knows line ends. A line is
// everything up to its line end, or the rest of the file, of any length; line ends and
// byte-order marks are read as line_ends.h tells. A Ctrl-Z ends the text, and only more of them
// may follow it. Memory stays the same whatever the length of a line: a line is held by its
// first bytes only, and copied or read past in pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "byte_stream.h"
#include "failure.h"
#include "line_ends.h"
#include "line_prefixes.h"
#include "text_sizes.h"

class TextWriter;

enum class ReadStatus { Line, End, Error };

// What a move to the next line gave: a line, the end of the text, or a failure, which comes
// with it, made whole where it happened. `failure` is none unless `status` is Error.
struct [[nodiscard]] LineRead {
    ReadStatus status;
    const Failure& failure;
};

// The line a reader stands at, by its first bytes: the whole line without its line end when
// it fits in line_head_size bytes (`whole`), else its first line_head_size bytes.
struct LineHead {
    std::string_view text;
    bool whole = false;
};

class GrowingBuffer;

class TextReader {
public:
    // `name` is the file's name, for the messages about it; `capacity` the full buffer size and
    // `first_capacity` the size it starts at, each at least twice a line head.
    TextReader(ByteSource& source, std::string name, std::size_t capacity = text_buffer_size,
               std::size_t first_capacity = first_buffer_size);
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    // Moves to the next line and gives its head; the line before, if it was not taken or
    // copied, is read past. End once the text has ended; at a Ctrl-Z that is when only more of
    // them follow it, checked only then, so that what comes after the text is judged when a
    // reader gets there, whatever the sizes of the reads. After End or Error every later call
    // gives the same.
    LineRead read_line(LineHead& head);

    // The line that read_line gave, whole: appended to `text` without its line end, or copied to
    // `out` with a carriage return and line feed, or without a line end where it had none. The
    // failure of the read or of the write, or none.
    [[nodiscard]] const Failure& take_line(std::string& text);
    [[nodiscard]] const Failure& copy_line(TextWriter& out);

    // The line that read_line gave, piece by piece, however long it is: true with the next piece
    // of its text, without its line end, which is copied to `out` first where `out` is given, as
    // copy_line copies; false once the line is done, or where a read or a write failed, which
    // `failed` then points to (null otherwise). A piece lasts until the next call.
    bool next_piece(std::string_view& piece, TextWriter* out, const Failure*& failed);

    // Copies lines to `out` as copy_line does, many at a time, until one that `prefixes` takes,
    // which it gives as read_line does along with the index of its prefix, or until the end; a
    // failure is of the read or of the write, whichever failed.
    LineRead copy_lines_until(TextWriter& out, const LinePrefixes& prefixes, LineHead& head,
                              std::size_t& prefix);

    // Whether the file begins with a UTF-8 byte-order mark; reads its first bytes to tell.
    bool starts_with_byte_order_mark();

    const std::string& name() const { return name_; }

    // Whether a line taken or copied one by one so far, or a read stretch of the file, ended
    // otherwise than in carriage return and line feed: what the new file's line ends change.
    bool turned_line_ends() const { return turned_line_ends_; }
    // The number of the line that read_line gave last, the first being 1.
    std::uint64_t line_number() const { return lines_; }
    // Whether the text ended at an end-of-file mark, which a new file does not keep.
    bool met_end_mark() const { return after_end_mark_; }
    // Whether the last line taken or copied one by one was the last of the text, and had no line
    // end.
    bool last_line_unended() const { return last_line_unended_; }

private:
    const Failure& finish_line(TextWriter* out);
    const Failure& copy_whole_lines(TextWriter& out, const LinePrefixes& prefixes);
    LineRead read_failed() const { return {ReadStatus::Error, failure_}; }
    LineRead reach_end();
    bool fill();
    bool read_more(std::size_t start, std::size_t& got);
    void place_owed();
    std::size_t take_byte_order_mark(char* start, std::size_t size);
    std::size_t keep_text(char* bytes, std::size_t fresh, bool at_end);
    std::size_t settle(char* bytes, std::size_t size, bool ends);
    std::size_t text_end() const { return end_; }
    bool text_ended() const
    {
        return (at_end_ || after_end_mark_) && owed_feeds_ == 0 && spilled_ == spill_.size();
    }

    // The bytes kept free behind a held run of carriage returns, for the line end it becomes.
    static constexpr std::size_t held_room = 2;

    ByteSource& source_;
    std::string name_;
    std::unique_ptr<GrowingBuffer> held_buffer_;  // the layer's own buffer, which buffer_ names
    GrowingBuffer& buffer_;
    // Unread text is [begin_, end_); the current line, if read_line gave one that is not yet
    // finished, begins at begin_. So that carriage return and line feed pairs cost nothing, a
    // chunk whose every carriage return stands alone right before a line feed keeps them, and
    // they are dropped as lines are given out; only a chunk with other carriage returns has its
    // line ends turned into line feeds as it is read.
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool in_line_ = false;         // read_line gave a line that is not finished
    bool grow_next_ = false;       // the last read filled the buffer: the file is large
    bool at_end_ = false;          // the source is exhausted
    bool started_ = false;         // the first bytes were looked at for a byte-order mark
    bool had_byte_order_mark_ = false;
    // Carriage returns at the end of what was read, whose line end only the bytes after them
    // tell: counted, never held as bytes, however long the run.
    std::uint64_t held_returns_ = 0;
    // Where such a run proved to be more lone line ends than the buffer had room for: the line
    // feeds still owed, and the bytes read after the run, from `spilled_` on, not yet settled.
    std::uint64_t owed_feeds_ = 0;
    std::string spill_;
    std::size_t spilled_ = 0;
    bool after_end_mark_ = false;  // a Ctrl-Z was met: the text has ended
    bool text_after_mark_ = false; // and something other than Ctrl-Z was read after it
    bool turned_line_ends_ = false;
    bool last_line_unended_ = false;
    std::uint64_t lines_ = 0;  // lines given by read_line or copied whole so far
    Failure failure_;
};
