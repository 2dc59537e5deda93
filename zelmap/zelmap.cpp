// zelmap: brings the title, the bounds and the resolution of a documentation file up to date
// from the raster's metadata text file, in the numbered plain-text form of the geospatial
// metadata standard. Five elements are read, each from a line that begins with its label.
#include "zelmap.h"

#include <iterator>

#include "fields.h"
#include "numbers.h"

namespace {

constexpr DocKey metadata_keys[] = {
    {"file title", KeyAction::Title},
    {"min. X", KeyAction::MinX},
    {"max. X", KeyAction::MaxX},
    {"min. Y", KeyAction::MinY},
    {"max. Y", KeyAction::MaxY},
    {"resolution", KeyAction::Resolution},
};

enum class Element { Title, Supplemental, RowCount, ColumnCount, AbscissaResolution };

struct ElementLabel {
    Element element;
    std::string_view label;  // what the line must begin with, spacing included
    std::string_view name;   // how messages name it
    std::size_t label_fields;  // the fields of the label itself, passed over
};

// In the order in which lines are tested and missing elements reported.
constexpr ElementLabel element_labels[] = {
    {Element::Title, "8.4      TITLE:", "TITLE", 2},
    {Element::Supplemental, "1.2.3    SUPPLEMENTAL INFORMATION:", "SUPPLEMENTAL INFORMATION", 3},
    {Element::RowCount, "3.4.2    ROW COUNT:", "ROW COUNT", 3},
    {Element::ColumnCount, "3.4.3    COLUMN COUNT:", "COLUMN COUNT", 3},
    {Element::AbscissaResolution, "4.1.2.4.2.1   ABSCISSA RESOLUTION:", "ABSCISSA RESOLUTION", 3},
};
constexpr std::size_t element_count = std::size(element_labels);

// What the reader has found so far: which elements, and the counts as last read, whose range
// is judged only once the whole file is read.
struct MetadataFound {
    bool seen[element_count] = {};
    Count row;
    Count col;
};

const ElementLabel* find_label(std::string_view line)
{
    for (const ElementLabel& entry : element_labels) {
        if (line.substr(0, entry.label.size()) == entry.label)
            return &entry;
    }
    return nullptr;
}

// The words after the label, joined by single spaces. Only spaces and the line end separate
// words; commas and tabs stay inside them.
std::string join_words(std::string_view rest)
{
    std::string title;
    for (std::string_view word = next_field(rest, space_delimiters); !word.empty();
         word = next_field(rest, space_delimiters)) {
        if (!title.empty())
            title += ' ';
        title += word;
    }
    return title;
}

void take_element(const ElementLabel& entry, std::string_view line, GeoValues& values,
                  MetadataFound& found)
{
    const std::string_view delimiters =
        entry.element == Element::Title ? space_delimiters : comma_delimiters;
    for (std::size_t i = 0; i < entry.label_fields; ++i)
        next_field(line, delimiters);
    switch (entry.element) {
    case Element::Title:
        values.title = join_words(line);
        break;
    case Element::Supplemental:
        values.x = read_decimal(next_field(line, delimiters));
        values.y = read_decimal(next_field(line, delimiters));
        break;
    case Element::RowCount:
        found.row = read_count(next_field(line, delimiters));
        break;
    case Element::ColumnCount:
        found.col = read_count(next_field(line, delimiters));
        break;
    case Element::AbscissaResolution:
        values.rez = read_decimal(next_field(line, delimiters));
        break;
    }
    found.seen[static_cast<std::size_t>(entry.element)] = true;
}

// A missing element is reported before a count out of range.
Failure check_found(const MetadataFound& found, const std::string& name, GeoValues& values)
{
    for (const ElementLabel& entry : element_labels) {
        if (!found.seen[static_cast<std::size_t>(entry.element)])
            return fail(Fault::MissingElement, name, std::string(entry.name));
    }
    if (found.row.status == CountStatus::OutOfRange || found.col.status == CountStatus::OutOfRange)
        return fail(Fault::CountOutOfRange, name);
    values.row = found.row.value;
    values.col = found.col.value;
    return {};
}

}  // namespace

Failure read_metadata(TextReader& infile, GeoValues& values)
{
    MetadataFound found;
    std::string_view line;
    for (;;) {
        switch (infile.read_line(line)) {
        case ReadStatus::End: return check_found(found, infile.name(), values);
        case ReadStatus::Error: return fail(Fault::ReadError, infile.name());
        case ReadStatus::Line: break;
        }
        if (const ElementLabel* entry = find_label(line))
            take_element(*entry, line, values, found);
    }
}

const ToolDesc metadata_tool = {
    "Usage:  ZELMAP [fgd_file] [doc_file] {y-shift}\n",
    ".fgd",
    read_metadata,
    metadata_keys,
};

int main(int argc, char* argv[]) { return run_tool(argc, argv, metadata_tool); }
