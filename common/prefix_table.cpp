// The prefix table: where each prefix's first bytes stand, and the slots that tell a line
// that no prefix begins by one comparison.
#include "prefix_table.h"

#include <algorithm>
#include <cstring>

namespace {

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

PrefixTable::PrefixTable(const std::string_view* prefixes, std::size_t count)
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
bool PrefixTable::place_words()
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
void PrefixTable::place_bits()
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

std::size_t PrefixTable::find_among(std::string_view head, std::size_t from, std::size_t to) const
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
