// The rewrite pass: what the documentation file's lines become. A tool's key table names the
// lines it writes; the values that a source gave and the Y shift of the command line go down to
// the pass together, as one Rewrite, and the pass takes them as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "failure.h"
#include "numbers.h"
#include "line_prefixes.h"
#include "text_reader.h"
#include "text_writer.h"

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

// What the pass does with a key's line: writes a new one in its place; or, for Columns and Rows,
// copies it and takes its count; or, for ColumnsAside and RowsAside, copies it and compares
// its count with the source's, for a warning where they differ.
enum class KeyAction {
    Title, Columns, Rows, ColumnsAside, RowsAside, MinX, MaxX, MinY, MaxY, Resolution
};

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

// Everything a pass writes from: the tool's keys, the source's values and the Y shift, which
// goes on both Y bounds; and the keys' prefixes, which find them at the start of a line, made
// once for every pass of a run. The keys and their prefixes are fixed together.
struct Rewrite {
    Rewrite(KeyTable table, GeoValues source_values, double y_shift,
            int value_decimals = default_decimals);

    const KeyTable keys;
    GeoValues values;
    double yshift;
    int decimals;  // of each bound and the resolution written
    const LinePrefixes prefixes;
};

// What a pass did, beside the new file.
struct PassSummary {
    std::size_t lines_written = 0;  // key lines replaced by new ones
    // The first line for each key that holds more than the key says: a word that goes on past
    // the key, as "max. Yield" does "max. Y", or, on a line that the pass replaces, more words
    // before the colon, as "resolution unit : metres": taken for the key's line, as every line
    // that begins with a key is.
    std::vector<Warning> keys_that_go_on;
    // Where a columns or rows line that the pass leaves aside holds another count than the
    // source's, the first of each.
    std::vector<Warning> counts_that_differ;
    // Each bound or resolution that its decimals write too far from its value.
    std::vector<Warning> decimals_lost;
};

// Copies the old documentation file's lines from `bakfile` into the new one, `outfile`, writing
// new lines in place of those that begin with a key of the rewrite's table; "columns" and
// "rows" lines give the counts from where they stand on. Refusals name the documentation file,
// the name of `outfile`.
Failure rewrite_lines(TextReader& bakfile, TextWriter& outfile, const Rewrite& rewrite,
                      PassSummary* summary = nullptr);
