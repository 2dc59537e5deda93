// The documentation rewrite core: what both tools share. A tool describes itself in a ToolDesc
// (usage line, source extension, source reader, key table) and hands its command line to
// run_tool, which runs the backup protocol around the reader and the rewrite pass. Values go
// down: the reader gives what it read, the command line the Y shift, and the pass takes both
// as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "failure.h"
#include "numbers.h"
#include "textio.h"

static_assert(line_head_size >= max_field_length + 64,
              "a line head holds any key or label and a value field of the longest");

// What a source file tells of the raster.
struct GeoValues {
    double x = 0.0;    // map X of the centre of the upper-left cell
    double y = 0.0;    // map Y of the centre of the upper-left cell
    double rez = 0.0;  // cell size, on both axes
    // The counts, where the source gives them (the metadata); otherwise the documentation
    // file's own columns and rows lines give them to the pass.
    std::optional<std::int32_t> col;
    std::optional<std::int32_t> row;
    std::string title;  // the metadata's title
};

// What a source reader gives: the values it read, or the failure that stopped it, and what it
// found that makes the bounds written describe another raster than the source.
struct SourceRead {
    GeoValues values;
    Failure failure;
    std::vector<Failure> warnings;
};

// What a pass did, beside the new file.
struct PassSummary {
    std::size_t lines_written = 0;  // key lines replaced by new ones
};

enum class KeyAction { Title, Columns, Rows, MinX, MaxX, MinY, MaxY, Resolution };

// A documentation line that begins with `key` is handled by `action`.
struct DocKey {
    std::string_view key;
    KeyAction action;
};

// A tool's ordered key table: the first key that begins a line decides.
struct KeyTable {
    const DocKey* entries = nullptr;
    std::size_t size = 0;

    template <std::size_t N>
    constexpr KeyTable(const DocKey (&table)[N]) : entries(table), size(N)
    {
    }
    const DocKey* begin() const { return entries; }
    const DocKey* end() const { return entries + size; }
};

// Reads the tool's source file, as far as the tool needs it.
using SourceReader = SourceRead (*)(TextReader& infile);

struct ToolDesc {
    std::string_view usage;       // printed when the number of arguments is wrong
    std::string_view source_ext;  // ".fgd" or ".tfw"
    SourceReader read_source;
    KeyTable keys;
    std::string_view name;        // the program's name, for --version
    std::string_view help;        // what --help prints after the usage line
};

// Copies the backup into the new documentation file line by line, writing new lines in place
// of those that begin with a key of `keys`, from `values` and, on both Y bounds, `yshift`;
// "columns" and "rows" lines give the counts from where they stand on. Refusals name the
// documentation file, the name of `outfile`.
Failure rewrite_doc(TextReader& bakfile, TextWriter& outfile, KeyTable keys,
                    const GeoValues& values, double yshift, PassSummary* summary = nullptr);

// Runs one tool on its command line; returns the exit status: 0 on success and after the help
// or the version, 1 after an error message, 2 after the usage line.
int run_tool(int argc, char* argv[], const ToolDesc& tool);
