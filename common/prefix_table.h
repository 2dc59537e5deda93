// The table behind LinePrefixes (line_prefixes.h), private to the text layer: the prefixes by their first bytes
// as words, so that the copy of many lines at a time tells most lines by one comparison, in
// place, with no head made.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "line_ends.h"
#include "text_processor.h"
#include "text_sizes.h"

class PrefixTable {
public:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    PrefixTable(const std::string_view* prefixes, std::size_t count);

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

// A prefix that begins the line's bytes is within its text, which a line end in it would have
// ended before. Where the bytes that the words compare would run past the text, the line's head
// is looked up instead.
inline bool PrefixTable::begins_line(const char* line, const char* feed, const char* stop) const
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

// A line whose first byte begins no prefix is told by its mask alone, with a branch that a run
// of such lines, or of the others, foretells.
inline bool PrefixTable::may_begin(std::uint64_t word) const
{
    const std::uint64_t mask = masks_[first_byte_of(word)];
    if (mask == 0)
        return false;
    const std::uint64_t cut = word & mask;
    return slots_[slot_of(cut, multiplier_)] == cut;
}

inline std::size_t PrefixTable::find(std::string_view head) const
{
    if (head.empty())
        return none;
    const unsigned char first = static_cast<unsigned char>(head.front());
    if (starts_[first] == starts_[first + 1])
        return none;
    return find_among(head, starts_[first], starts_[first + 1]);
}
