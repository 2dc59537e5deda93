// The documentation files that the benchmark runs the tools on, made by the measure helper and
// by the micro-benchmarks alike: key lines at both ends, and between them lines of one kind.
#pragma once

#include <string>

enum class LineKind {
    Lineage,       // lines whose first letter begins no key
    KeyLetters,    // lines that begin with the first letter of a key but are no key
    KeyLettersLf,  // the same with line feeds alone, every one of which is turned
};

inline std::string line_end_of(LineKind kind) { return kind == LineKind::KeyLettersLf ? "\n" : "\r\n"; }

inline std::string documentation_head(LineKind kind)
{
    const std::string end = line_end_of(kind);
    return "file title  : large" + end + "columns     : 4000" + end + "rows        : 3000" + end +
           "min. X      : 0" + end + "max. X      : 0" + end;
}

inline std::string documentation_tail(LineKind kind)
{
    const std::string end = line_end_of(kind);
    return "min. Y      : 0" + end + "max. Y      : 0" + end + "resolution  : 0" + end;
}

// Line `i` of the middle, about 50 bytes.
inline std::string documentation_line(LineKind kind, long i)
{
    const std::string number = std::to_string(i);
    if (kind == LineKind::Lineage)
        return "lineage     : step " + number + " of the processing, kept" + line_end_of(kind);
    switch (i % 4) {
    case 0: return "comment     : note " + number + " on the raster, kept as is" + line_end_of(kind);
    case 1: return "max. value  : " + number + ", the largest cell value" + line_end_of(kind);
    case 2: return "min. value  : " + number + ", the smallest cell value" + line_end_of(kind);
    default: return "remark      : " + number + ", one more line of the file" + line_end_of(kind);
    }
}
