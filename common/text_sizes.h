// The sizes of the text layer: constants alone, so that the end-to-end tests, which link none
// of the code, test the same edges as the code has.
#pragma once

#include <cstddef>

// Buffers start small, so that a run over small files allocates little, and grow once to the
// full size when a file proves larger: large enough that a large file costs few system calls,
// small enough that the two buffers of a run add well under a megabyte to its memory.
inline constexpr std::size_t first_buffer_size = 16 * 1024;
inline constexpr std::size_t text_buffer_size = 256 * 1024;
// Where the writes of a long run of unchanged lines end: at multiples of this many bytes of the
// file, which a disk's file system writes faster than pieces that begin and end anywhere.
inline constexpr std::size_t write_alignment = 64 * 1024;
static_assert(write_alignment < text_buffer_size / 2,
              "a long run, of half a buffer or more, reaches a multiple before its end");

// How much of a line a reader holds at once: enough for any key or label and a value field of
// the longest that the readers take (max_field_length, which rewrite.h ties to this).
inline constexpr std::size_t line_head_size = 2048;
