// The scans of the text layer, private to it, at the width that text_processor.h chooses: the
// line feeds of a block, and whether a carriage return stands anywhere but right before a line
// feed, or a Ctrl-Z anywhere.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text_processor.h"

inline constexpr std::ptrdiff_t line_feed_block_size = 64;

// The line feeds of 64 bytes as a mask, a bit each, the first byte in the lowest bit.
inline std::uint64_t line_feed_mask(const char* block)
{
#if defined(ZEL_HAVE_SSE2_SCANS)
    const __m128i feeds = _mm_set1_epi8('\n');
    std::uint64_t mask = 0;
    for (int part = 0; part < 4; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
        const unsigned found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, feeds)));
        mask |= static_cast<std::uint64_t>(found) << (16 * part);
    }
    return mask;
#else
    std::uint64_t mask = 0;
    for (std::ptrdiff_t i = 0; i < line_feed_block_size; ++i)
        mask |= static_cast<std::uint64_t>(block[i] == '\n') << i;
    return mask;
#endif
}

#if defined(ZEL_HAVE_AVX2_SCANS)
// The same, 32 bytes at a time; only for a processor that has AVX2.
__attribute__((target("avx2"))) inline std::uint64_t line_feed_mask_32(const char* block)
{
    const __m256i feeds = _mm256_set1_epi8('\n');
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32));
    const auto low_found =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, feeds)));
    const auto high_found =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, feeds)));
    return low_found | static_cast<std::uint64_t>(high_found) << 32;
}
#endif

// The place of the lowest bit of a mask that has one.
inline std::size_t lowest_bit(std::uint64_t mask)
{
    return static_cast<unsigned>(__builtin_ctzll(mask));
}

#if defined(ZEL_HAVE_AVX2_SCANS)
// The same by BMI1's instruction, whose count is 64 bits wide as an offset is, where a processor
// has AVX2 (has_avx2_scans asks for both).
__attribute__((target("bmi"))) inline std::size_t lowest_bit_bmi(std::uint64_t mask)
{
    return _tzcnt_u64(mask);
}
#endif

// What a look at every byte read finds: a carriage return that no line feed follows, and, for
// `LoneReturnOrMark`, a Ctrl-Z too (the end-of-file mark), both of which ask for more than
// keeping the bytes as they stand.
enum class Finds { LoneReturn, LoneReturnOrMark };

inline constexpr char end_of_file_mark = '\x1a';  // Ctrl-Z

// The bytes of `text` from `from` to `size`, one at a time; the last byte is followed by
// nothing.
template <Finds finds>
inline bool finds_from(const char* text, std::size_t from, std::size_t size)
{
    unsigned char found = 0;
    for (std::size_t i = from; i + 1 < size; ++i) {
        found |= static_cast<unsigned char>((text[i] == '\r') & (text[i + 1] != '\n'));
        if constexpr (finds == Finds::LoneReturnOrMark)
            found |= static_cast<unsigned char>(text[i] == end_of_file_mark);
    }
    if (size == from)
        return found != 0;
    const char last = text[size - 1];
    return found != 0 || last == '\r' ||
           (finds == Finds::LoneReturnOrMark && last == end_of_file_mark);
}

// `size` bytes, each compared with the one after it 16 at a time (SSE2), the rest one at a
// time.
template <Finds finds>
inline bool finds_16(const char* text, std::size_t size)
{
    std::size_t i = 0;
#if defined(ZEL_HAVE_SSE2_SCANS)
    const __m128i returns = _mm_set1_epi8('\r');
    const __m128i feeds = _mm_set1_epi8('\n');
    const __m128i marks = _mm_set1_epi8(end_of_file_mark);
    for (; i + 65 <= size; i += 64) {
        __m128i any = _mm_setzero_si128();
        for (int part = 0; part < 4; ++part) {
            const char* const at = text + i + 16 * part;
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
            any = _mm_or_si128(any, _mm_andnot_si128(_mm_cmpeq_epi8(next, feeds),
                                                     _mm_cmpeq_epi8(bytes, returns)));
            if constexpr (finds == Finds::LoneReturnOrMark)
                any = _mm_or_si128(any, _mm_cmpeq_epi8(bytes, marks));
        }
        if (_mm_movemask_epi8(any) != 0)
            return true;
    }
#endif
    return finds_from<finds>(text, i, size);
}

#if defined(ZEL_HAVE_AVX2_SCANS)
// The same, 32 bytes at a time; only for a processor that has AVX2.
template <Finds finds>
__attribute__((target("avx2"))) inline bool finds_32(const char* text, std::size_t size)
{
    const __m256i returns = _mm256_set1_epi8('\r');
    const __m256i feeds = _mm256_set1_epi8('\n');
    const __m256i marks = _mm256_set1_epi8(end_of_file_mark);
    std::size_t i = 0;
    for (; i + 65 <= size; i += 64) {
        const char* const at = text + i;
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        const __m256i low_next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
        const __m256i high_next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 33));
        __m256i any = _mm256_or_si256(_mm256_andnot_si256(_mm256_cmpeq_epi8(low_next, feeds),
                                                          _mm256_cmpeq_epi8(low, returns)),
                                      _mm256_andnot_si256(_mm256_cmpeq_epi8(high_next, feeds),
                                                          _mm256_cmpeq_epi8(high, returns)));
        if constexpr (finds == Finds::LoneReturnOrMark)
            any = _mm256_or_si256(any, _mm256_or_si256(_mm256_cmpeq_epi8(low, marks),
                                                       _mm256_cmpeq_epi8(high, marks)));
        if (!_mm256_testz_si256(any, any))
            return true;
    }
    return finds_from<finds>(text, i, size);
}

#endif

// By the widest comparison the processor has.
template <Finds finds>
inline bool finds_in(const char* text, std::size_t size)
{
    if (size < 128)
        return finds_16<finds>(text, size);
    return BY_WIDEST_SCANS(finds_32<finds>(text, size), finds_16<finds>(text, size));
}

// Whether `size` bytes hold a carriage return that no line feed follows; the last byte is
// followed by nothing.
inline bool has_lone_return(const char* text, std::size_t size)
{
    return finds_in<Finds::LoneReturn>(text, size);
}

// The same, or a Ctrl-Z.
inline bool has_lone_return_or_mark(const char* text, std::size_t size)
{
    return finds_in<Finds::LoneReturnOrMark>(text, size);
}
