// zelmapw: brings the bounds and the resolution of a documentation file up to date from the
// raster's world file. The counts come from the documentation file's own "columns" and "rows"
// lines, as the rewrite pass meets them.
#include "zelmapw.h"

#include <cmath>

#include "numbers.h"

namespace {

constexpr DocKey world_file_keys[] = {
    {"columns", KeyAction::Columns},
    {"rows", KeyAction::Rows},
    {"min. X", KeyAction::MinX},
    {"max. X", KeyAction::MaxX},
    {"min. Y", KeyAction::MinY},
    {"max. Y", KeyAction::MaxY},
    {"resolution", KeyAction::Resolution},
};

// The lines that hold a value, where each goes, and whether it must be above zero (the cell
// size must).
struct WorldLine {
    int number;
    double GeoValues::*value;
    const char* field;  // how messages name it
    bool positive;
};

constexpr WorldLine value_lines[] = {
    {1, &GeoValues::rez, "line 1", true},
    {5, &GeoValues::x, "line 5", false},
    {6, &GeoValues::y, "line 6", false},
};

const WorldLine* value_line(int number)
{
    for (const WorldLine& entry : value_lines) {
        if (entry.number == number)
            return &entry;
    }
    return nullptr;
}

// A line holds one number and nothing else; one longer than a line head holds none.
Failure take_value(const WorldLine& entry, const LineHead& line, const std::string& name,
                   GeoValues& values)
{
    const std::optional<double> value = line.whole ? read_decimal(line.text) : std::nullopt;
    if (!value)
        return refuse(Fault::NotANumber, name, entry.field, line.text);
    if (!std::isfinite(*value))
        return refuse(Fault::NotFinite, name, entry.field, line.text);
    if (entry.positive && !(*value > 0.0))
        return refuse(Fault::NotPositive, name, entry.field, line.text);
    values.*entry.value = *value;
    return {};
}

// Lines 2 to 4, where they hold numbers: rotation terms other than zero, or a line 4 other than
// minus line 1, describe a grid that the bounds cannot. The tolerance, a millionth of the cell
// size, passes over the last digits that world files are written with, and no real grid's
// rotation or unequal cells are as small.
void note_other_grids(const std::optional<double> (&terms)[3], double rez, const std::string& name,
                      std::vector<Warning>& warnings)
{
    const double tolerance = rez * 1e-6;
    const auto beyond = [&](const std::optional<double>& value, double expected) {
        return value && std::isfinite(*value) && std::fabs(*value - expected) > tolerance;
    };
    if (beyond(terms[0], 0.0) || beyond(terms[1], 0.0))
        warnings.push_back({WarningKind::RotationTerms, name, {}, {}});
    if (beyond(terms[2], -rez))
        warnings.push_back({WarningKind::CellsNotSquare, name, {}, {}});
}

}  // namespace

SourceRead read_world_file(TextReader& infile)
{
    SourceRead read;
    std::optional<double> terms[3];  // lines 2 to 4
    for (int number = 1; number <= 6; ++number) {
        LineHead line;
        const LineRead got = infile.read_line(line);
        switch (got.status) {
        case ReadStatus::Line: break;
        case ReadStatus::End: read.failure = fail(Fault::FewerThanSixLines, infile.name()); return read;
        case ReadStatus::Error: read.failure = got.failure; return read;
        }
        if (const WorldLine* entry = value_line(number)) {
            read.failure = take_value(*entry, line, infile.name(), read.values);
            if (read.failure)
                return read;
        } else if (line.whole) {
            terms[number - 2] = read_decimal(line.text);
        }
    }
    note_other_grids(terms, read.values.rez, infile.name(), read.warnings);
    return read;
}

const ToolDesc world_file_tool = {
    "Usage:  ZELMAPW [tfw_file] [doc_file] {y-shift}\n",
    ".tfw",
    read_world_file,
    world_file_keys,
    "zelmapw",
    "Brings the bounds and the resolution of a raster's documentation file up to date from its\n"
    "world file.\n"
    "  tfw_file  the world file's base name, without .tfw: its line 1 gives the cell size,\n"
    "            lines 5 and 6 the X and Y of the centre of the upper-left cell\n"
    "  doc_file  the documentation file's base name, without .doc: rewritten in place, its\n"
    "            columns and rows lines giving the counts; doc_file.bak holds the old file\n"
    "            while the tool works\n"
    "  y-shift   a number added to both Y bounds, 0 if not given\n",
    // The world files of JPEG, PNG, GIF and BMP rasters, and the general ones.
    ".jgw .pgw .gfw .bpw .wld .tifw",
    "world file",
};
