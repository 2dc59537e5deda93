// Simple case folding: the C and S mappings of Unicode 14's CaseFolding.txt, as runs of code
// points that fold by the same distance, every code point of a run or every second one.
#include "case_folding.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

// Folds the case of UTF-8 text one code point at a time. `case_folded` walks the bytes: `decode`
// reads a code point and its length, `fold` looks it up in the table of runs, and `encode` appends
// the result as UTF-8. A length of 0 from `decode` is the signal that sends a byte through
// unchanged, so malformed input neither stops the walk nor is lost. `fold` examines a single run
// per code point, so the table has to stay sorted by `first` with no two runs interleaved.
struct FoldedRun {
    std::uint32_t first;  // the first code point of the run
    std::uint32_t count;  // how many fold
    std::int32_t delta;   // what each adds to fold
    std::uint32_t step;   // 1: every code point from `first`; 2: every second one
};

// By first code point.
constexpr FoldedRun folded_runs[] = {
    {0x41, 26, 32, 1}, {0xb5, 1, 775, 1}, {0xc0, 23, 32, 1}, {0xd8, 7, 32, 1}, {0x100, 24, 1, 2},
    {0x132, 3, 1, 2}, {0x139, 8, 1, 2}, {0x14a, 23, 1, 2}, {0x178, 1, -121, 1}, {0x179, 3, 1, 2},
    {0x17f, 1, -268, 1}, {0x181, 1, 210, 1}, {0x182, 2, 1, 2}, {0x186, 1, 206, 1},
    {0x187, 1, 1, 1}, {0x189, 2, 205, 1}, {0x18b, 1, 1, 1}, {0x18e, 1, 79, 1}, {0x18f, 1, 202, 1},
    {0x190, 1, 203, 1}, {0x191, 1, 1, 1}, {0x193, 1, 205, 1}, {0x194, 1, 207, 1},
    {0x196, 1, 211, 1}, {0x197, 1, 209, 1}, {0x198, 1, 1, 1}, {0x19c, 1, 211, 1},
    {0x19d, 1, 213, 1}, {0x19f, 1, 214, 1}, {0x1a0, 3, 1, 2}, {0x1a6, 1, 218, 1}, {0x1a7, 1, 1, 1},
    {0x1a9, 1, 218, 1}, {0x1ac, 1, 1, 1}, {0x1ae, 1, 218, 1}, {0x1af, 1, 1, 1}, {0x1b1, 2, 217, 1},
    {0x1b3, 2, 1, 2}, {0x1b7, 1, 219, 1}, {0x1b8, 1, 1, 1}, {0x1bc, 1, 1, 1}, {0x1c4, 1, 2, 1},
    {0x1c5, 1, 1, 1}, {0x1c7, 1, 2, 1}, {0x1c8, 1, 1, 1}, {0x1ca, 1, 2, 1}, {0x1cb, 9, 1, 2},
    {0x1de, 9, 1, 2}, {0x1f1, 1, 2, 1}, {0x1f2, 2, 1, 2}, {0x1f6, 1, -97, 1}, {0x1f7, 1, -56, 1},
    {0x1f8, 20, 1, 2}, {0x220, 1, -130, 1}, {0x222, 9, 1, 2}, {0x23a, 1, 10795, 1},
    {0x23b, 1, 1, 1}, {0x23d, 1, -163, 1}, {0x23e, 1, 10792, 1}, {0x241, 1, 1, 1},
    {0x243, 1, -195, 1}, {0x244, 1, 69, 1}, {0x245, 1, 71, 1}, {0x246, 5, 1, 2},
    {0x345, 1, 116, 1}, {0x370, 2, 1, 2}, {0x376, 1, 1, 1}, {0x37f, 1, 116, 1}, {0x386, 1, 38, 1},
    {0x388, 3, 37, 1}, {0x38c, 1, 64, 1}, {0x38e, 2, 63, 1}, {0x391, 17, 32, 1}, {0x3a3, 9, 32, 1},
    {0x3c2, 1, 1, 1}, {0x3cf, 1, 8, 1}, {0x3d0, 1, -30, 1}, {0x3d1, 1, -25, 1}, {0x3d5, 1, -15, 1},
    {0x3d6, 1, -22, 1}, {0x3d8, 12, 1, 2}, {0x3f0, 1, -54, 1}, {0x3f1, 1, -48, 1},
    {0x3f4, 1, -60, 1}, {0x3f5, 1, -64, 1}, {0x3f7, 1, 1, 1}, {0x3f9, 1, -7, 1}, {0x3fa, 1, 1, 1},
    {0x3fd, 3, -130, 1}, {0x400, 16, 80, 1}, {0x410, 32, 32, 1}, {0x460, 17, 1, 2},
    {0x48a, 27, 1, 2}, {0x4c0, 1, 15, 1}, {0x4c1, 7, 1, 2}, {0x4d0, 48, 1, 2}, {0x531, 38, 48, 1},
    {0x10a0, 38, 7264, 1}, {0x10c7, 1, 7264, 1}, {0x10cd, 1, 7264, 1}, {0x13f8, 6, -8, 1},
    {0x1c80, 1, -6222, 1}, {0x1c81, 1, -6221, 1}, {0x1c82, 1, -6212, 1}, {0x1c83, 2, -6210, 1},
    {0x1c85, 1, -6211, 1}, {0x1c86, 1, -6204, 1}, {0x1c87, 1, -6180, 1}, {0x1c88, 1, 35267, 1},
    {0x1c90, 43, -3008, 1}, {0x1cbd, 3, -3008, 1}, {0x1e00, 75, 1, 2}, {0x1e9b, 1, -58, 1},
    {0x1e9e, 1, -7615, 1}, {0x1ea0, 48, 1, 2}, {0x1f08, 8, -8, 1}, {0x1f18, 6, -8, 1},
    {0x1f28, 8, -8, 1}, {0x1f38, 8, -8, 1}, {0x1f48, 6, -8, 1}, {0x1f59, 4, -8, 2},
    {0x1f68, 8, -8, 1}, {0x1f88, 8, -8, 1}, {0x1f98, 8, -8, 1}, {0x1fa8, 8, -8, 1},
    {0x1fb8, 2, -8, 1}, {0x1fba, 2, -74, 1}, {0x1fbc, 1, -9, 1}, {0x1fbe, 1, -7173, 1},
    {0x1fc8, 4, -86, 1}, {0x1fcc, 1, -9, 1}, {0x1fd8, 2, -8, 1}, {0x1fda, 2, -100, 1},
    {0x1fe8, 2, -8, 1}, {0x1fea, 2, -112, 1}, {0x1fec, 1, -7, 1}, {0x1ff8, 2, -128, 1},
    {0x1ffa, 2, -126, 1}, {0x1ffc, 1, -9, 1}, {0x2126, 1, -7517, 1}, {0x212a, 1, -8383, 1},
    {0x212b, 1, -8262, 1}, {0x2132, 1, 28, 1}, {0x2160, 16, 16, 1}, {0x2183, 1, 1, 1},
    {0x24b6, 26, 26, 1}, {0x2c00, 48, 48, 1}, {0x2c60, 1, 1, 1}, {0x2c62, 1, -10743, 1},
    {0x2c63, 1, -3814, 1}, {0x2c64, 1, -10727, 1}, {0x2c67, 3, 1, 2}, {0x2c6d, 1, -10780, 1},
    {0x2c6e, 1, -10749, 1}, {0x2c6f, 1, -10783, 1}, {0x2c70, 1, -10782, 1}, {0x2c72, 1, 1, 1},
    {0x2c75, 1, 1, 1}, {0x2c7e, 2, -10815, 1}, {0x2c80, 50, 1, 2}, {0x2ceb, 2, 1, 2},
    {0x2cf2, 1, 1, 1}, {0xa640, 23, 1, 2}, {0xa680, 14, 1, 2}, {0xa722, 7, 1, 2},
    {0xa732, 31, 1, 2}, {0xa779, 2, 1, 2}, {0xa77d, 1, -35332, 1}, {0xa77e, 5, 1, 2},
    {0xa78b, 1, 1, 1}, {0xa78d, 1, -42280, 1}, {0xa790, 2, 1, 2}, {0xa796, 10, 1, 2},
    {0xa7aa, 1, -42308, 1}, {0xa7ab, 1, -42319, 1}, {0xa7ac, 1, -42315, 1}, {0xa7ad, 1, -42305, 1},
    {0xa7ae, 1, -42308, 1}, {0xa7b0, 1, -42258, 1}, {0xa7b1, 1, -42282, 1}, {0xa7b2, 1, -42261, 1},
    {0xa7b3, 1, 928, 1}, {0xa7b4, 8, 1, 2}, {0xa7c4, 1, -48, 1}, {0xa7c5, 1, -42307, 1},
    {0xa7c6, 1, -35384, 1}, {0xa7c7, 2, 1, 2}, {0xa7d0, 1, 1, 1}, {0xa7d6, 2, 1, 2},
    {0xa7f5, 1, 1, 1}, {0xab70, 80, -38864, 1}, {0xff21, 26, 32, 1}, {0x10400, 40, 40, 1},
    {0x104b0, 36, 40, 1}, {0x10570, 11, 39, 1}, {0x1057c, 15, 39, 1}, {0x1058c, 7, 39, 1},
    {0x10594, 2, 39, 1}, {0x10c80, 51, 64, 1}, {0x118a0, 32, 32, 1}, {0x16e40, 32, 32, 1},
    {0x1e900, 34, 34, 1},
};

// Returns the code point itself where no run covers it. The run has to be checked for its end and
// its step, since the search compares starts only.
std::uint32_t fold(std::uint32_t code)
{
    // The search gives the first run that starts after `code`, so the one before it is the last
    // that starts at or below it, a run's own first code point included.
    const auto after = std::upper_bound(
        std::begin(folded_runs), std::end(folded_runs), code,
        [](std::uint32_t wanted, const FoldedRun& run) { return wanted < run.first; });
    // Below 0x41 no run precedes the code point, and stepping back from the table's start would be
    // undefined.
    if (after == std::begin(folded_runs))
        return code;
    const FoldedRun& run = *std::prev(after);
    const std::uint32_t offset = code - run.first;
    // In the run {0x100, 24, 1, 2}, 0x102 has offset 2 and index 1, so it folds to 0x103; 0x101
    // has offset 1, is skipped by the step and stays. 0x5b has offset 26 in the first run, just
    // past its 26 entries, and stays too.
    if (offset % run.step != 0 || offset / run.step >= run.count)
        return code;
    // The sum is signed because a delta can be negative: 0x178 with -121 gives 0xff.
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(code) + run.delta);
}

// The code point that begins `text` at `at` and how many bytes it takes; 0 bytes where they
// are no well-formed UTF-8.
std::uint32_t decode(std::string_view text, std::size_t at, std::size_t& length)
{
    // Without the cast, a byte from 0x80 up would be negative where char is signed, and the range
    // tests on `lead` would fail.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    // 0xC0 and 0xC1 are left out because they could only begin overlong two-byte forms, which is
    // why the later overlong test needs lengths 3 and 4 alone.
    if (lead < 0x80)
        length = 1;
    else if (lead >= 0xC2 && lead < 0xE0)
        length = 2;
    else if (lead >= 0xE0 && lead < 0xF0)
        length = 3;
    else if (lead >= 0xF0 && lead < 0xF5)
        length = 4;
    else
        length = 0;  // a byte that begins no code point
    // A sequence cut off by the end of the text is refused here, before the loop could read past
    // it.
    if (length == 0 || at + length > text.size()) {
        length = 0;
        return lead;
    }
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
    // The bytes C3 89 give 3, then 3 << 6 | 9, which is 0xC9.
    std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            length = 0;
            return lead;
        }
        code = code << 6 | (byte(i) & 0x3F);
    }
    // Overlong forms, surrogates and code points past Unicode's last are no UTF-8.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    // For example, E0 9F BF decodes to 0x7FF, which fits in two bytes, so it is refused.
    if (overlong || (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF) {
        length = 0;
        return lead;
    }
    return code;
}

// Appends the shortest form and checks nothing, so `code` must already be a valid code point.
void encode(std::uint32_t code, std::string& out)
{
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | code >> 6));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | code >> 12));
        out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | code >> 18));
        out.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

}  // namespace

// Each code point folds to exactly one other, so 0x1e9e becomes 0xdf and never two letters. The
// byte length can still change: 0x212a takes three bytes and folds to 0x6b, which takes one, while
// 0x23a grows from two bytes to three.
std::string case_folded(std::string_view text)
{
    std::string folded;
    folded.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 0;
        const std::uint32_t code = decode(text, at, length);
        // The length decides, not the code, since a failed decode still returns the lead byte.
        // Moving on by a single byte lets decoding resume at once: in C3 41 the C3 is copied and
        // the 41 still folds to 61.
        if (length == 0) {
            folded.push_back(text[at]);  // a byte of no code point, as it is
            ++at;
            continue;
        }
        encode(fold(code), folded);
        // The step is the length read from `text`, which may differ from what `encode` wrote.
        at += length;
    }
    return folded;
}
