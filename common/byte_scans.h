// The scans of the text layer that compare 16 bytes at once where the processor can (SSE2),
// and one at a time elsewhere, where the compiler may still compare many: the line feeds of a
// block, and whether a carriage return stands anywhere but right before a line feed.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

inline constexpr std::ptrdiff_t line_feed_block_size = 64;

// The line feeds of 64 bytes as a mask, a bit each, the first byte in the lowest bit.
inline std::uint64_t line_feed_mask(const char* block)
{
#if defined(__SSE2__)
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

// Whether `size` bytes hold a carriage return that no line feed follows; the last byte is
// followed by nothing.
inline bool has_lone_return(const char* text, std::size_t size)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i returns = _mm_set1_epi8('\r');
    const __m128i feeds = _mm_set1_epi8('\n');
    // Each byte with the one after it, 64 at a time.
    for (; i + 65 <= size; i += 64) {
        __m128i any = _mm_setzero_si128();
        for (int part = 0; part < 4; ++part) {
            const char* const at = text + i + 16 * part;
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
            any = _mm_or_si128(any, _mm_andnot_si128(_mm_cmpeq_epi8(next, feeds),
                                                     _mm_cmpeq_epi8(bytes, returns)));
        }
        if (_mm_movemask_epi8(any) != 0)
            return true;
    }
#endif
    unsigned char found = 0;
    for (; i + 1 < size; ++i)
        found |= static_cast<unsigned char>((text[i] == '\r') & (text[i + 1] != '\n'));
    return found != 0 || (size > 0 && text[size - 1] == '\r');
}
