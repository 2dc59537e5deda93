// Text-mode reading and writing: the one layer that knows line ends. A line is everything up to
// its line end, or the rest of the file, of any length. On reading a line end is a line feed,
// or carriage returns followed by a line feed, or a carriage return alone (the line end of
// systems that end lines so). A Ctrl-Z ends the text, and only more of them may follow it. A
// UTF-8 byte-order mark at the start is no part of the first line, and a UTF-16 or UTF-32 one
// makes the file no text of single bytes. On writing every line ends in carriage return and
// line feed. Bytes come from and go to a ByteSource or ByteSink, so that the same code serves
// files and memory. Memory stays the same whatever the length of a line: a line is held by its
// first bytes only, and copied or read past in pieces.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "failure.h"

// Why a read or a write of bytes failed, in the system's words where it gave any, taken at the
// failed call. None (false) after a success. A sink that does more with the bytes than write
// them, and fails at that (a read of another file to compare them with), gives that failure
// whole, which the writer then passes on as it is; a source gives only a reason.
struct [[nodiscard]] ByteFailure {
    bool failed = false;
    std::string reason;
    std::optional<Failure> whole;

    explicit operator bool() const { return failed; }
};

// What a read gave: how many bytes, 0 at the end; or its failure.
struct [[nodiscard]] BytesRead {
    std::size_t size = 0;
    ByteFailure failure;
};

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to `size` bytes, at least one.
    virtual BytesRead read_some(char* buffer, std::size_t size) = 0;
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Writes all `size` bytes.
    virtual ByteFailure write_all(const char* data, std::size_t size) = 0;
    // Writes `first` and then `second`: a file gets both in one system call.
    virtual ByteFailure write_both(std::string_view first, std::string_view second)
    {
        ByteFailure failure = write_all(first.data(), first.size());
        if (!failure)
            failure = write_all(second.data(), second.size());
        return failure;
    }
};

inline constexpr std::string_view utf8_byte_order_mark = "\xEF\xBB\xBF";
inline constexpr std::string_view crlf_line_end = "\r\n";

// The text with every line feed turned into carriage return and line feed, as lines are
// written: the messages of a platform whose text ends lines so.
std::string with_crlf_line_ends(std::string_view text);

// Buffers start small, so that a run over small files allocates little, and grow once to the
// full size when a file proves larger: large enough that a large file costs few system calls,
// small enough that the two buffers of a run add well under a megabyte to its memory.
inline constexpr std::size_t first_buffer_size = 16 * 1024;
inline constexpr std::size_t text_buffer_size = 256 * 1024;
// Where the writes of a long run of unchanged lines end: at multiples of this many bytes of the
// file, which a disk's file system writes faster than pieces that begin and end anywhere.
inline constexpr std::size_t write_alignment = 64 * 1024;
static_assert(write_alignment < text_buffer_size / 2,
              "a long run, of half a buffer or more, reaches a multiple before its end");

// How much of a line a reader holds at once: enough for any key or label and a value field of
// the longest that the readers take (max_field_length, which rewrite.h ties to this).
inline constexpr std::size_t line_head_size = 2048;

// A byte buffer that starts at the first size and grows, once, to the full size. A line feed
// stands before its first byte, so that the byte before a line can be read wherever the line
// is, and is no carriage return.
class GrowingBuffer {
public:
    GrowingBuffer(std::size_t first_size, std::size_t full_size);

    char* data() const { return bytes_.get() + 1; }
    std::size_t size() const { return size_; }
    bool is_full_size() const { return size_ == full_size_; }
    // Grows to the full size, keeping `keep` bytes that stand at `from` at the front.
    void grow(std::size_t from, std::size_t keep);

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_;
    std::size_t full_size_;
};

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

// The lines a caller takes itself, told by how they begin: the first of its prefixes, in their
// order, that begins a line's head. The others are copied. Each prefix is at least one byte,
// shorter than a line head, holds no carriage return or line feed, and lives as long as this.
class LinePrefixes {
public:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    LinePrefixes(const std::string_view* prefixes, std::size_t count);

    // The index of the first prefix that begins `head`, or none.
    std::size_t find(std::string_view head) const;

    // Whether a prefix begins the line of the text at `line` that ends in the line feed at
    // `feed`, `stop` being the end of the text: told from the bytes where they stand, with no
    // head made, since a prefix holds no line end.
    bool begins_line(const char* line, const char* feed, const char* stop) const;

    // Whether a prefix may begin a line whose first eight bytes, as they stand in memory, are
    // `word`: false only where none does, which begins_line tells.
    bool may_begin(std::uint64_t word) const;

private:
    // A prefix by its first eight bytes as a word, with a mask of the bytes it has, so that most
    // lines are told by one comparison of words.
    struct Entry {
        std::uint64_t word;
        std::uint64_t mask;
        std::string_view text;
        std::size_t index;
    };
    std::size_t find_among(std::string_view head, std::size_t from, std::size_t to) const;

    std::vector<Entry> entries_;  // by first byte, in the given order within one first byte
    std::uint32_t starts_[257];   // the entries that begin with byte b: [starts_[b], starts_[b+1])

    // What may_begin compares a line's first eight bytes with: by the first byte, the bytes that
    // all the prefixes of that byte have (`masks_`; none for a byte that begins no prefix), and
    // the words of all prefixes cut to those bytes, each in a slot of one table that a hash of
    // the cut word gives, so that one comparison tells whether a line may begin with one of
    // them, and no branch depends on which. Where no multiplier tried places those words apart,
    // each byte that begins a prefix keeps a single bit of itself instead, which every line it
    // begins has: each such line is looked up.
    static constexpr int slot_bits = 6;
    static constexpr std::size_t slot_of(std::uint64_t word, std::uint64_t multiplier)
    {
        return static_cast<std::size_t>((word * multiplier) >> (64 - slot_bits));
    }
    bool place_words();
    void place_bits();
    std::uint64_t masks_[256];
    std::uint64_t multiplier_ = 1;
    std::uint64_t slots_[1u << slot_bits];
};

class TextWriter;

// What takes a line that a reader hands on piece by piece, however long the line is.
class LinePieces {
public:
    virtual void take(std::string_view piece) = 0;

protected:
    ~LinePieces() = default;
};

// A key line as its pieces give it, with every run of blanks (spaces and tabs) between its
// first `kept` bytes and its first colon cut to its first two, and no more than a line head of
// what remains: a line that blanks before its colon make longer than a head is read as the same
// line with few, whatever their number. From the colon on, the line is kept as it is.
class KeyBlanksCut : public LinePieces {
public:
    explicit KeyBlanksCut(std::size_t kept) : kept_(kept) {}
    void take(std::string_view piece) override;

    // What remains, as a head: whole where it fits in line_head_size bytes.
    LineHead head() const { return {text_, whole_}; }

private:
    std::size_t kept_;
    std::string text_;
    bool whole_ = true;
    bool at_colon_ = false;   // the colon was met: the rest is kept as it is
    std::size_t blanks_ = 0;  // the length of the run of blanks that the text ends in
};

class TextReader {
public:
    // `name` is the file's name, for the messages about it; `capacity` the full buffer size and
    // `first_capacity` the size it starts at, each at least twice a line head.
    TextReader(ByteSource& source, std::string name, std::size_t capacity = text_buffer_size,
               std::size_t first_capacity = first_buffer_size);

    // Moves to the next line and gives its head; the line before, if it was not taken or
    // copied, is read past. End once the text has ended; at a Ctrl-Z that is when only more of
    // them follow it, checked only then, so that what comes after the text is judged when a
    // reader gets there, whatever the sizes of the reads. After End or Error every later call
    // gives the same.
    LineRead read_line(LineHead& head);

    // The line that read_line gave, whole: appended to `text` without its line end, or handed to
    // `pieces` in pieces without it, or copied to `out` with a carriage return and line feed, or
    // without a line end where it had none. The failure of the read or of the write, or none.
    [[nodiscard]] const Failure& take_line(std::string& text);
    [[nodiscard]] const Failure& take_line(LinePieces& pieces);
    [[nodiscard]] const Failure& copy_line(TextWriter& out);
    // Copies the line as copy_line does and hands its pieces to `seen` as take_line does.
    [[nodiscard]] const Failure& copy_line(TextWriter& out, LinePieces& seen);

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
    enum class LineUse { Skip, Take, Copy };
    const Failure& finish_line(LineUse use, LinePieces* pieces, TextWriter* out);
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
    GrowingBuffer buffer_;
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

class TextWriter {
public:
    TextWriter(ByteSink& sink, std::string name, std::size_t capacity = text_buffer_size,
               std::size_t first_capacity = first_buffer_size);

    // Writes a line of text, which holds no line feed, and a carriage return and line feed.
    // Gives the failure, with the sink's reason, once any write has failed, and writes nothing
    // more after that; none otherwise.
    [[nodiscard]] const Failure& write_line(std::string_view text);
    // The same, for a line whose text stands before `readable`, up to which bytes can be read: a
    // short one is copied as a block of a fixed size, which needs no call.
    [[nodiscard]] const Failure& write_line_before(std::string_view text, const char* readable);

    // Writes bytes that are already in the form of the output, as they are.
    [[nodiscard]] const Failure& write_verbatim(std::string_view bytes);

    // Hands everything buffered to the sink; the failure of that or of any earlier write.
    [[nodiscard]] const Failure& flush();

    const std::string& name() const { return name_; }

private:
    bool append(const char* data, std::size_t size);
    // Ends the line whose text of `size` bytes was just put in the buffer at `out`, where the
    // unused bytes begin, which have room for it and its line end.
    void end_put_line(char* out, std::size_t size)
    {
        out[size] = '\r';
        out[size + 1] = '\n';
        used_ += size + 2;
    }
    bool append_slowly(const char* data, std::size_t size);
    bool write_to_sink(const char* data, std::size_t size);
    bool taken_by_sink(ByteFailure written);

    ByteSink& sink_;
    std::string name_;
    GrowingBuffer buffer_;
    std::size_t used_ = 0;
    std::uint64_t written_ = 0;  // bytes taken by the sink so far
    Failure failure_;
};

// The common cases inline: a line that begins with no prefix's first byte, and what is written
// fits in the buffer.

// The length of the text of a line that begins at `line` and ends at the line feed `feed`: a
// carriage return right before the line feed belongs to the line end. The one place that
// drops it.
inline std::size_t line_text_length(const char* line, const char* feed)
{
    const std::size_t length = static_cast<std::size_t>(feed - line);
    return length > 0 && feed[-1] == '\r' ? length - 1 : length;
}

// A prefix that begins the line's bytes is within its text, which a line end in it would have
// ended before. Where the bytes that the words compare would run past the text, the line's head
// is looked up instead.
inline bool LinePrefixes::begins_line(const char* line, const char* feed, const char* stop) const
{
    const unsigned char first = static_cast<unsigned char>(*line);
    std::uint64_t word;
    if (stop - line >= static_cast<std::ptrdiff_t>(sizeof word)) {
        std::memcpy(&word, line, sizeof word);
        if (!may_begin(word))
            return false;
    } else if (starts_[first] == starts_[first + 1]) {
        return false;
    }
    // A line whose first eight bytes a prefix may begin, or whose bytes are too few to tell so:
    // the prefixes of its first byte compared whole.
    const std::size_t length = line_text_length(line, feed);
    return find_among(std::string_view(line, std::min(length, line_head_size)), starts_[first],
                      starts_[first + 1]) != none;
}

// Where a word read from memory holds the first of its bytes.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
inline constexpr int first_byte_shift = 56;
#else
inline constexpr int first_byte_shift = 0;
#endif

inline unsigned first_byte_of(std::uint64_t word)
{
    return static_cast<unsigned>((word >> first_byte_shift) & 0xFF);
}

// A line whose first byte begins no prefix is told by its mask alone, with a branch that a run
// of such lines, or of the others, foretells.
inline bool LinePrefixes::may_begin(std::uint64_t word) const
{
    const std::uint64_t mask = masks_[first_byte_of(word)];
    if (mask == 0)
        return false;
    const std::uint64_t cut = word & mask;
    return slots_[slot_of(cut, multiplier_)] == cut;
}

inline std::size_t LinePrefixes::find(std::string_view head) const
{
    if (head.empty())
        return none;
    const unsigned char first = static_cast<unsigned char>(head.front());
    if (starts_[first] == starts_[first + 1])
        return none;
    return find_among(head, starts_[first], starts_[first + 1]);
}

inline bool TextWriter::append(const char* data, std::size_t size)
{
    if (failure_ || size > buffer_.size() - used_)
        return append_slowly(data, size);
    std::memcpy(buffer_.data() + used_, data, size);
    used_ += size;
    return true;
}

inline const Failure& TextWriter::write_line(std::string_view text)
{
    if (failure_ || text.size() + 2 > buffer_.size() - used_) {
        (void)(append(text.data(), text.size()) &&
               append(crlf_line_end.data(), crlf_line_end.size()));
        return failure_;
    }
    char* const out = buffer_.data() + used_;
    std::memcpy(out, text.data(), text.size());
    end_put_line(out, text.size());
    return failure_;
}

inline const Failure& TextWriter::write_line_before(std::string_view text, const char* readable)
{
    constexpr std::size_t block = 64;
    if (text.size() <= block && readable - text.data() >= static_cast<std::ptrdiff_t>(block) &&
        buffer_.size() - used_ >= block + 2 && !failure_) {
        char* const out = buffer_.data() + used_;
        std::memcpy(out, text.data(), block);  // what follows the text is written over, or unused
        end_put_line(out, text.size());
        return failure_;
    }
    return write_line(text);
}
