// The copy of many whole lines at a time, at each width the processor has.
#include "line_copy.h"

#include <cstring>

#include "prefix_table.h"
#include "text_writer.h"

namespace {

// copy_lines_16 and copy_lines_32, by the mask of a block's line feeds and the place of a mask's
// lowest bit that each has. The blocks end eight bytes before the text does at the latest, so
// that a line's first eight bytes can be read as a word wherever its line feed is in a block;
// the lines after the last block are searched for one by one.
template <std::uint64_t (*line_feeds_of)(const char*), std::size_t (*lowest_bit_of)(std::uint64_t)>
__attribute__((always_inline)) inline LinesCopied copy_lines(const char* line, const char* stop,
                                                             TextWriter& out,
                                                             const PrefixTable& prefixes)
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
                          const PrefixTable& prefixes)
{
    return copy_lines<line_feed_mask, lowest_bit>(line, stop, out, prefixes);
}

#if defined(ZEL_HAVE_AVX2_SCANS)
__attribute__((target("avx2,bmi"))) LinesCopied copy_lines_32(const char* line, const char* stop,
                                                             TextWriter& out,
                                                             const PrefixTable& prefixes)
{
    return copy_lines<line_feed_mask_32, lowest_bit_bmi>(line, stop, out, prefixes);
}
#endif
