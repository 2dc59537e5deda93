// The scans of the text layer that compare 16 bytes at once where the processor can (SSE2),
// and one at a time elsewhere, where the compiler may still compare many: the line feeds of a
// block, and whether a carriage return stands anywhere but right before a line feed. The
// latter, which looks at every byte read, compares 32 at once where the processor running the
// tool has AVX2 (asked at run time, so that one build runs everywhere).
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define BYTE_SCANS_HAVE_AVX2_PATH 1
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

// Whether the bytes of `text` from `from` to `size` hold a carriage return that no line feed
// follows, one at a time; the last byte is followed by nothing.
inline bool has_lone_return_from(const char* text, std::size_t from, std::size_t size)
{
    unsigned char found = 0;
    for (std::size_t i = from; i + 1 < size; ++i)
        found |= static_cast<unsigned char>((text[i] == '\r') & (text[i + 1] != '\n'));
    return found != 0 || (size > from && text[size - 1] == '\r');
}

// Whether `size` bytes hold a carriage return that no line feed follows, each byte compared
// with the one after it 16 at a time (SSE2), the rest one at a time.
inline bool has_lone_return_16(const char* text, std::size_t size)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i returns = _mm_set1_epi8('\r');
    const __m128i feeds = _mm_set1_epi8('\n');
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
    return has_lone_return_from(text, i, size);
}

#if defined(BYTE_SCANS_HAVE_AVX2_PATH)
// The same, 32 bytes at a time; only for a processor that has AVX2.
__attribute__((target("avx2"))) inline bool has_lone_return_32(const char* text,
                                                               std::size_t size)
{
    const __m256i returns = _mm256_set1_epi8('\r');
    const __m256i feeds = _mm256_set1_epi8('\n');
    std::size_t i = 0;
    for (; i + 65 <= size; i += 64) {
        const char* const at = text + i;
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        const __m256i low_next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
        const __m256i high_next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 33));
        const __m256i any = _mm256_or_si256(
            _mm256_andnot_si256(_mm256_cmpeq_epi8(low_next, feeds), _mm256_cmpeq_epi8(low, returns)),
            _mm256_andnot_si256(_mm256_cmpeq_epi8(high_next, feeds),
                                _mm256_cmpeq_epi8(high, returns)));
        if (!_mm256_testz_si256(any, any))
            return true;
    }
    return has_lone_return_from(text, i, size);
}

// Whether the processor running this has AVX2, for the scans that use it.
inline bool has_avx2_scans()
{
    return __builtin_cpu_supports("avx2");
}
#else
inline bool has_avx2_scans()
{
    return false;
}
#endif

// Whether `size` bytes hold a carriage return that no line feed follows; the last byte is
// followed by nothing. By the widest comparison the processor has.
inline bool has_lone_return(const char* text, std::size_t size)
{
#if defined(BYTE_SCANS_HAVE_AVX2_PATH)
    if (size >= 128 && has_avx2_scans())
        return has_lone_return_32(text, size);
#endif
    return has_lone_return_16(text, size);
}
