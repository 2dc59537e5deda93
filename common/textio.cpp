// Text-mode line reading and writing over a byte source or sink.
#include "textio.h"

#include <algorithm>
#include <cstring>

#include "byte_scans.h"
#include "line_copy.h"

namespace {

constexpr char carriage_return = '\r';
constexpr char line_feed = '\n';
constexpr std::size_t byte_order_mark_span = 4;  // the longest, UTF-32's

// Turns the line ends of `text`, which begins right after a line feed or at the start of the
// file, into line feeds, in place: a run of carriage returns before a line feed is one line end
// with it, and every other carriage return is a line end of its own. Carriage returns at the
// very end, unless the text ends there, are a line end whose kind only the bytes after them
// tell: they are dropped and counted in `held`. Returns how many bytes remain.
std::size_t settle_line_ends(char* text, std::size_t size, bool text_ends, std::size_t& held,
                             bool& turned)
{
    held = 0;
    if (!text_ends) {
        while (size > 0 && text[size - 1] == carriage_return) {
            --size;
            ++held;
        }
    }
    char* const stop = text + size;
    char* out = static_cast<char*>(std::memchr(text, carriage_return, size));
    if (out == nullptr || !has_lone_return(out, stop - out))
        return size;  // pairs only: a line is given without them and copied with them
    turned = true;
    const char* in = out;
    while (in < stop) {
        const char* const run = in;
        while (in < stop && *in == carriage_return)
            ++in;
        const std::size_t returns = static_cast<std::size_t>(in - run);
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

// The first eight bytes of `text` as a word, zeros where it is shorter.
std::uint64_t first_word(std::string_view text)
{
    std::uint64_t word = 0;
    if (text.size() >= sizeof word)
        std::memcpy(&word, text.data(), sizeof word);  // one load, the common case
    else
        std::memcpy(&word, text.data(), text.size());
    return word;
}

}  // namespace

std::string with_crlf_line_ends(std::string_view text)
{
    std::string lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t feed = text.find(line_feed, start);
        if (feed == std::string_view::npos) {
            lines.append(text.substr(start));
            break;
        }
        lines.append(text.substr(start, feed - start)).append(crlf_line_end);
        start = feed + 1;
    }
    return lines;
}

GrowingBuffer::GrowingBuffer(std::size_t first_size, std::size_t full_size)
    : size_(std::max<std::size_t>(1, std::min(first_size, full_size))),
      full_size_(std::max(size_, full_size))
{
    bytes_.reset(new char[1 + size_]);
    bytes_[0] = line_feed;
}

void GrowingBuffer::grow(std::size_t from, std::size_t keep)
{
    std::unique_ptr<char[]> larger(new char[1 + full_size_]);
    larger[0] = line_feed;
    std::memcpy(larger.get() + 1, data() + from, keep);
    bytes_ = std::move(larger);
    size_ = full_size_;
}

LinePrefixes::LinePrefixes(const std::string_view* prefixes, std::size_t count)
{
    std::uint32_t counts[257] = {};
    for (std::size_t i = 0; i < count; ++i)
        ++counts[static_cast<unsigned char>(prefixes[i].front()) + 1];
    starts_[0] = 0;
    for (std::size_t b = 1; b <= 256; ++b)
        starts_[b] = starts_[b - 1] + counts[b];
    // Placed by first byte, each after those of the same byte that come before it.
    std::uint32_t next[256];
    std::copy(starts_, starts_ + 256, next);
    entries_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view text = prefixes[i];
        const std::string_view all_ones("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8);
        entries_[next[static_cast<unsigned char>(text.front())]++] = {
            first_word(text), first_word(all_ones.substr(0, text.size())), text, i};
    }
    for (std::size_t b = 0; b < 256; ++b) {
        masks_[b] = starts_[b] == starts_[b + 1] ? 0 : ~std::uint64_t{0};
        for (std::uint32_t i = starts_[b]; i < starts_[b + 1]; ++i)
            masks_[b] &= entries_[i].mask;
    }
    if (!place_words())
        place_bits();
}

namespace {

constexpr std::uint64_t first_multiplier = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t multiplier_step = 0x5851F42D4C957F2Eull;

// The first multiplier tried whose hash gives each of `count` words, `word_of(0)` on, a slot of
// its own among `slots` (equal words share one): nought where none does.
template <std::size_t (*slot_of)(std::uint64_t, std::uint64_t), std::size_t slots, class WordOf>
constexpr std::uint64_t multiplier_placing(std::size_t count, WordOf word_of)
{
    std::uint64_t multiplier = first_multiplier;
    for (int tries = 0; tries < 256; ++tries, multiplier += multiplier_step) {
        std::uint64_t held[slots] = {};
        bool taken[slots] = {};
        bool apart = true;
        for (std::size_t i = 0; i < count && apart; ++i) {
            const std::uint64_t word = word_of(i);
            const std::size_t slot = slot_of(word, multiplier | 1);
            apart = !taken[slot] || held[slot] == word;
            taken[slot] = true;
            held[slot] = word;
        }
        if (apart)
            return multiplier | 1;
    }
    return 0;
}

}  // namespace

// Finds a multiplier whose hash gives each of the prefixes' words, cut by their first byte's
// mask, a slot of its own, and fills the slots; false where none of those tried does.
bool LinePrefixes::place_words()
{
    // An empty slot holds a word that no line's cut word equals: its first byte begins no
    // prefix, and a line that such a byte begins is told by its mask alone.
    unsigned empty_byte = 0;
    while (empty_byte < 256 && starts_[empty_byte] != starts_[empty_byte + 1])
        ++empty_byte;
    if (empty_byte == 256)
        return false;
    const auto cut_word = [this](std::size_t i) {
        return entries_[i].word & masks_[first_byte_of(entries_[i].word)];
    };
    const std::uint64_t multiplier =
        multiplier_placing<slot_of, 1u << slot_bits>(entries_.size(), cut_word);
    if (multiplier == 0)
        return false;
    multiplier_ = multiplier;
    std::fill(std::begin(slots_), std::end(slots_), std::uint64_t{empty_byte} << first_byte_shift);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const std::uint64_t word = cut_word(i);
        slots_[slot_of(word, multiplier_)] = word;
    }
    return true;
}

// Gives each byte that begins a prefix a mask of one bit that it has (all its bits for nought,
// which has none), so that every line it begins is cut to the same word, one of nine that a
// multiplier found while this is compiled places apart.
void LinePrefixes::place_bits()
{
    // Nought, and a single bit of the first byte.
    constexpr auto bit_word = [](std::size_t i) {
        return i == 0 ? 0 : std::uint64_t{1} << (first_byte_shift + i - 1);
    };
    static constexpr std::uint64_t multiplier =
        multiplier_placing<slot_of, 1u << slot_bits>(9, bit_word);
    static_assert(multiplier != 0, "no multiplier tried places the words of single bits apart");
    multiplier_ = multiplier;
    std::fill(std::begin(slots_), std::end(slots_), ~std::uint64_t{0});
    for (unsigned b = 0; b < 256; ++b) {
        if (starts_[b] == starts_[b + 1])
            continue;
        const std::uint64_t lowest = b == 0 ? 0xFF : b & (0u - b);
        masks_[b] = lowest << first_byte_shift;
        const std::uint64_t cut = (std::uint64_t{b} << first_byte_shift) & masks_[b];
        slots_[slot_of(cut, multiplier_)] = cut;
    }
}

std::size_t LinePrefixes::find_among(std::string_view head, std::size_t from, std::size_t to) const
{
    const std::uint64_t word = first_word(head);
    for (std::size_t i = from; i < to; ++i) {
        const Entry& entry = entries_[i];
        const std::size_t size = entry.text.size();
        if ((word & entry.mask) == entry.word && head.size() >= size &&
            (size <= sizeof word ||
             std::memcmp(head.data() + sizeof word, entry.text.data() + sizeof word,
                         size - sizeof word) == 0))
            return entry.index;
    }
    return none;
}

TextReader::TextReader(ByteSource& source, std::string name, std::size_t capacity,
                       std::size_t first_capacity)
    : source_(source),
      name_(std::move(name)),
      buffer_(std::max(first_capacity, 2 * line_head_size), std::max(capacity, 2 * line_head_size))
{
}

LineRead TextReader::read_line(LineHead& head)
{
    if (in_line_ && finish_line(LineUse::Skip, nullptr, nullptr))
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

// Reads past the current line, or hands it on, in pieces as long as it is: the failure of the
// read or of the write, or none.
const Failure& TextReader::finish_line(LineUse use, LinePieces* pieces, TextWriter* out)
{
    in_line_ = false;
    for (;;) {
        const char* const start = buffer_.data() + begin_;
        const std::size_t available = text_end() - begin_;
        const char* const feed = static_cast<const char*>(std::memchr(start, line_feed, available));
        const std::string_view piece(start, feed ? line_text_length(start, feed) : available);
        if (feed && piece.size() == static_cast<std::size_t>(feed - start))
            turned_line_ends_ = true;  // a line feed alone
        if (pieces != nullptr)
            pieces->take(piece);
        if (use == LineUse::Copy) {
            if (const Failure& written = feed ? out->write_line(piece) : out->write_verbatim(piece))
                return written;
        }
        if (feed) {
            begin_ = feed + 1 - buffer_.data();
            last_line_unended_ = false;
            return failure_;
        }
        begin_ = text_end();
        if (text_ended()) {
            last_line_unended_ = true;
            return failure_;
        }
        if (!fill())
            return failure_;
    }
}

const Failure& TextReader::take_line(LinePieces& pieces)
{
    return in_line_ ? finish_line(LineUse::Take, &pieces, nullptr) : failure_;
}

const Failure& TextReader::take_line(std::string& text)
{
    struct AppendTo : LinePieces {
        explicit AppendTo(std::string& into) : text(into) {}
        void take(std::string_view piece) override { text.append(piece); }
        std::string& text;
    } append_to(text);
    return take_line(append_to);
}

const Failure& TextReader::copy_line(TextWriter& out)
{
    return in_line_ ? finish_line(LineUse::Copy, nullptr, &out) : failure_;
}

const Failure& TextReader::copy_line(TextWriter& out, LinePieces& seen)
{
    return in_line_ ? finish_line(LineUse::Copy, &seen, &out) : failure_;
}

void KeyBlanksCut::take(std::string_view piece)
{
    for (const char c : piece) {
        if (!whole_)
            return;
        if (text_.size() >= kept_ && !at_colon_) {
            at_colon_ = c == ':';
            blanks_ = c == ' ' || c == '\t' ? blanks_ + 1 : 0;
            if (blanks_ > 2)
                continue;
        }
        if (text_.size() == line_head_size)
            whole_ = false;
        else
            text_.push_back(c);
    }
}

namespace {

// copy_lines_16 and copy_lines_32, by the mask of a block's line feeds and the place of a mask's
// lowest bit that each has. The blocks end eight bytes before the text does at the latest, so
// that a line's first eight bytes can be read as a word wherever its line feed is in a block;
// the lines after the last block are searched for one by one.
template <std::uint64_t (*line_feeds_of)(const char*), std::size_t (*lowest_bit_of)(std::uint64_t)>
__attribute__((always_inline)) inline LinesCopied copy_lines(const char* line, const char* stop,
                                                             TextWriter& out,
                                                             const LinePrefixes& prefixes)
{
    LinesCopied copied{line, line, 0, nullptr};
    // A line that ends in a line feed alone: the run before it written, and it, turned. False
    // where a write failed.
    const auto turn = [&](const char* feed) {
        const char* const run = copied.run;
        if (run < line) {
            if (const Failure& written = out.write_verbatim(std::string_view(run, line - run))) {
                copied.failed = &written;
                return false;
            }
        }
        const std::string_view text(line, feed - line);
        if (const Failure& written = out.write_line_before(text, stop)) {
            copied.failed = &written;
            return false;
        }
        copied.run = feed + 1;
        return true;
    };
    const auto copied_so_far = [&](std::uint64_t lines) {
        copied.line = line;
        copied.lines = lines;
        return copied;
    };
    std::uint64_t lines = 0;  // counted here, so that the count stays in a register
    const char* block = line;
    for (; stop - block >= line_feed_block_size + 8; block += line_feed_block_size) {
        for (std::uint64_t feeds = line_feeds_of(block); feeds != 0; feeds &= feeds - 1) {
            const char* const feed = block + lowest_bit_of(feeds);
            std::uint64_t word;
            std::memcpy(&word, line, sizeof word);
            if (__builtin_expect(prefixes.may_begin(word), 0) &&
                prefixes.begins_line(line, feed, stop))
                return copied_so_far(lines);
            // A line feed alone. For an empty line the byte before its line feed is the one
            // before the line, a line feed too.
            if (__builtin_expect(feed[-1] != carriage_return, 0) && !turn(feed))
                return copied_so_far(lines);
            line = feed + 1;
            ++lines;
        }
    }
    while (const void* found = std::memchr(block, line_feed, stop - block)) {
        const char* const feed = static_cast<const char*>(found);
        block = feed + 1;
        if (prefixes.begins_line(line, feed, stop) || (feed[-1] != carriage_return && !turn(feed)))
            break;
        line = feed + 1;
        ++lines;
    }
    return copied_so_far(lines);
}

}  // namespace

LinesCopied copy_lines_16(const char* line, const char* stop, TextWriter& out,
                          const LinePrefixes& prefixes)
{
    return copy_lines<line_feed_mask, lowest_bit>(line, stop, out, prefixes);
}

#if defined(ZEL_HAVE_AVX2_SCANS)
__attribute__((target("avx2,bmi"))) LinesCopied copy_lines_32(const char* line, const char* stop,
                                                             TextWriter& out,
                                                             const LinePrefixes& prefixes)
{
    return copy_lines<line_feed_mask_32, lowest_bit_bmi>(line, stop, out, prefixes);
}
#endif

// The lines that stand whole in the buffer, up to one that `prefixes` takes. The failure of a
// write, or none.
const Failure& TextReader::copy_whole_lines(TextWriter& out, const LinePrefixes& prefixes)
{
    const char* const data = buffer_.data();
    const char* const stop = data + text_end();
#if defined(ZEL_HAVE_AVX2_SCANS)
    const LinesCopied copied = has_avx2_scans() ? copy_lines_32(data + begin_, stop, out, prefixes)
                                                : copy_lines_16(data + begin_, stop, out, prefixes);
#else
    const LinesCopied copied = copy_lines_16(data + begin_, stop, out, prefixes);
#endif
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
        if (in_line_ && finish_line(LineUse::Skip, nullptr, nullptr))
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
        failure_ = fail(Fault::ReadError, name_);
        failure_.reason = std::move(read.failure.reason);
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
    const std::string_view head(start, size);
    const auto begins = [&](std::string_view mark) { return head.substr(0, mark.size()) == mark; };
    if (begins("\xFF\xFE") || begins("\xFE\xFF") || begins(std::string_view("\0\0\xFE\xFF", 4))) {
        failure_ = fail(Fault::NotSingleByteText, name_);
        return 0;
    }
    if (!begins(utf8_byte_order_mark))
        return size;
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

TextWriter::TextWriter(ByteSink& sink, std::string name, std::size_t capacity,
                       std::size_t first_capacity)
    : sink_(sink), name_(std::move(name)), buffer_(first_capacity, capacity)
{
}

// Every write to the sink; a failure stays, with the sink's reason taken at once.
bool TextWriter::taken_by_sink(ByteFailure written)
{
    if (!written)
        return true;
    if (written.whole) {
        failure_ = std::move(*written.whole);
    } else {
        failure_ = fail(Fault::WriteError, name_);
        failure_.reason = std::move(written.reason);
    }
    return false;
}

bool TextWriter::write_to_sink(const char* data, std::size_t size)
{
    if (!taken_by_sink(sink_.write_all(data, size)))
        return false;
    written_ += size;
    return true;
}

const Failure& TextWriter::write_verbatim(std::string_view bytes)
{
    if (bytes.size() < text_buffer_size / 2) {
        (void)append(bytes.data(), bytes.size());
        return failure_;
    }
    // A long run goes to the sink from where it stands, without a copy into the buffer, in one
    // write with what the buffer holds: the lines changed before it. The write ends where the
    // file reaches a multiple of write_alignment, which a disk's file system takes in whole
    // pieces; what the run has beyond that, less than one, waits in the buffer, where it fits
    // in the buffer as it is (a buffer that has not grown stays so).
    if (failure_)
        return failure_;
    const std::string_view held(buffer_.data(), used_);
    std::size_t beyond = (written_ + used_ + bytes.size()) % write_alignment;
    if (beyond > buffer_.size())
        beyond = 0;
    const std::string_view now = bytes.substr(0, bytes.size() - beyond);
    used_ = 0;
    if (!taken_by_sink(sink_.write_both(held, now)))
        return failure_;
    written_ += held.size() + now.size();
    (void)append(bytes.data() + now.size(), beyond);
    return failure_;
}

// What does not fit in the buffer: the buffer grows, or is filled to its end and goes to the
// sink whole, as often as the bytes fill it, so that no write is of a remainder.
bool TextWriter::append_slowly(const char* data, std::size_t size)
{
    if (failure_)
        return false;
    if (size > buffer_.size() - used_ && !buffer_.is_full_size())  // a large file
        buffer_.grow(0, used_);
    while (size > buffer_.size() - used_) {
        const std::size_t room = buffer_.size() - used_;
        std::memcpy(buffer_.data() + used_, data, room);
        used_ += room;
        data += room;
        size -= room;
        if (flush())
            return false;
    }
    std::memcpy(buffer_.data() + used_, data, size);
    used_ += size;
    return true;
}

const Failure& TextWriter::flush()
{
    if (!failure_ && used_ > 0)
        (void)write_to_sink(buffer_.data(), used_);
    used_ = 0;
    return failure_;
}
