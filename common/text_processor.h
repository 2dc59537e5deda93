// The processor's choices of the text layer, made here alone and private to it: the order in
// which a word read from memory holds its bytes, and how many bytes the scans compare at once:
// 16 where the processor has SSE2, 32 where the processor running the tool has AVX2 (asked at
// run time, so that one build runs everywhere), one at a time elsewhere.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#define ZEL_HAVE_SSE2_SCANS 1
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define ZEL_HAVE_AVX2_SCANS 1
// GNU libc's answer to what the processor has; its header is C that g++ takes and clang does not.
#if defined(__GLIBC__) && !defined(__clang__) && __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define ZEL_HAVE_LIBC_CPU_FEATURES 1
#endif
#endif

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

// Whether the processor running this has AVX2, and BMI1, for the scans that use them. GNU libc
// has asked the processor already, as every program starts; the compiler's own question links a
// library that asks it again before main, which costs a run several microseconds a question
// where a virtual machine traps each.
inline bool has_avx2_scans()
{
#if defined(ZEL_HAVE_LIBC_CPU_FEATURES)
    return CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI1);
#elif defined(ZEL_HAVE_AVX2_SCANS)
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
#else
    return false;
#endif
}

// The one place that asks which scans to run: the expression `wide`, of the 32-byte scans, where
// the processor has them, else `narrow`; where the build has no 32-byte scans, `wide` is not
// even compiled.
#if defined(ZEL_HAVE_AVX2_SCANS)
#define BY_WIDEST_SCANS(wide, narrow) (has_avx2_scans() ? (wide) : (narrow))
#else
#define BY_WIDEST_SCANS(wide, narrow) (narrow)
#endif
