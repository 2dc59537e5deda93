// The copy of many whole lines at a time that TextReader runs, private to the text layer: by
// 16 bytes at once or, where the processor has AVX2, by 32. Both are declared here so that the
// tests run both.
#pragma once

#include <cstdint>

#include "byte_scans.h"
#include "failure.h"
#include "text_processor.h"

class PrefixTable;
class TextWriter;

// What a copy of the whole lines of a text gave.
struct LinesCopied {
    const char* line;       // the first line not copied: the one a prefix takes, or the end
    const char* run;        // where the copied lines that are still to be written begin
    std::uint64_t lines;    // how many lines were copied
    const Failure* failed;  // the failure of a write, or null
};

// Copies the whole lines of the text from `line` to `stop` into `out`, up to one that `prefixes`
// takes. Runs of lines that end in carriage return and line feed are in the form of the output
// as they stand and are left for the caller to write in one piece, from `run` to `line`; a line
// that ends in a line feed alone is written with its line end turned, after the run before it.
// The byte before `line` can be read and is no carriage return, as the byte before any line is
// once the lone ones are settled; a reader's buffer keeps one such byte before its first.
LinesCopied copy_lines_16(const char* line, const char* stop, TextWriter& out,
                          const PrefixTable& prefixes);
#if defined(ZEL_HAVE_AVX2_SCANS)
LinesCopied copy_lines_32(const char* line, const char* stop, TextWriter& out,
                          const PrefixTable& prefixes);
#endif

// The same by the widest comparison the processor has.
inline LinesCopied copy_lines_widest(const char* line, const char* stop, TextWriter& out,
                                     const PrefixTable& prefixes)
{
    return BY_WIDEST_SCANS(copy_lines_32(line, stop, out, prefixes),
                           copy_lines_16(line, stop, out, prefixes));
}
