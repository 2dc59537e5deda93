// The line feeds of 64 bytes as a mask, a bit each, the first byte in the lowest bit: 16 bytes
// compared at once where the processor can (SSE2), one at a time elsewhere, where the compiler
// may still compare many.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

inline constexpr std::ptrdiff_t line_feed_block_size = 64;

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
