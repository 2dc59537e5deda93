// zelmap: brings the title, the bounds and the resolution of a documentation file up to date
// from the raster's metadata text file, in the numbered plain-text form of the geospatial
// metadata standard. Five elements are read, each from a line that begins with its label.
#include "zelmap.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

#include "fields.h"
#include "numbers.h"

namespace {

// The columns and rows lines are left as they are: the metadata's counts decide, and a line that
// says otherwise is warned of.
constexpr DocKey metadata_keys[] = {
    {"file title", KeyAction::Title},
    {"columns", KeyAction::ColumnsAside},
    {"rows", KeyAction::RowsAside},
    {"min. X", KeyAction::MinX},
    {"max. X", KeyAction::MaxX},
    {"min. Y", KeyAction::MinY},
    {"max. Y", KeyAction::MaxY},
    {"resolution", KeyAction::Resolution},
};

// The title, which is text and taken whole, and the elements that hold numbers.
struct Label {
    std::string_view text;  // what the line must begin with, spacing included
    std::string_view name;  // how messages name the element
};

constexpr Label title_label = {"8.4      TITLE:", "TITLE"};

enum class Element { Supplemental, RowCount, ColumnCount, AbscissaResolution };

struct ElementLabel {
    Element element;
    Label label;
};

// In the order in which lines are tested and missing elements reported, after the title.
constexpr ElementLabel element_labels[] = {
    {Element::Supplemental, {"1.2.3    SUPPLEMENTAL INFORMATION:", "SUPPLEMENTAL INFORMATION"}},
    {Element::RowCount, {"3.4.2    ROW COUNT:", "ROW COUNT"}},
    {Element::ColumnCount, {"3.4.3    COLUMN COUNT:", "COLUMN COUNT"}},
    {Element::AbscissaResolution, {"4.1.2.4.2.1   ABSCISSA RESOLUTION:", "ABSCISSA RESOLUTION"}},
};
constexpr std::size_t element_count = std::size(element_labels);

// A line that has a label with other blanks, as "8.4 TITLE:" has "8.4      TITLE:": its number
// and its first bytes, for the message where the element is missing.
struct NearLine {
    std::uint64_t number = 0;
    std::string text;
};

// What the reader has found so far: which elements, and the values of the last line of each,
// which are judged only once the whole file is read.
struct MetadataFound {
    NearLine near[element_count + 1];  // the first near line of each element, the title last
    std::optional<std::string> title;
    bool title_too_long = false;
    bool seen[element_count] = {};
    std::string text[element_count];  // the value field of each, as far as a line head holds it
    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> rez;
    Count row;
    Count col;
};

bool begins_with(std::string_view line, const Label& label)
{
    return line.substr(0, label.text.size()) == label.text;
}

const ElementLabel* find_label(std::string_view line)
{
    for (const ElementLabel& entry : element_labels) {
        if (begins_with(line, entry.label))
            return &entry;
    }
    return nullptr;
}

// The longest title that the reader holds, once its words are joined: far more than any title
// needs, and little enough that memory stays small whatever the line.
constexpr std::size_t max_title_size = 4096;

// The words of a title, joined by single spaces, as its line comes piece by piece after the
// label. Only spaces separate words; commas and tabs stay inside them. Of a longer title only
// that it is too long is kept.
class TitleWords {
public:
    explicit TitleWords(std::size_t label_size) : skip_(label_size) {}

    void take(std::string_view piece)
    {
        const std::size_t skipped = std::min(skip_, piece.size());
        piece.remove_prefix(skipped);
        skip_ -= skipped;
        for (const char c : piece) {
            if (c == ' ') {
                in_word_ = false;
                continue;
            }
            if (!in_word_ && !title_.empty())
                append(' ');
            in_word_ = true;
            append(c);
        }
    }

    bool too_long() const { return too_long_; }
    std::string& title() { return title_; }

private:
    void append(char c)
    {
        if (title_.size() < max_title_size)
            title_ += c;
        else
            too_long_ = true;
    }

    std::size_t skip_;
    bool in_word_ = false;
    bool too_long_ = false;
    std::string title_;
};

// The title is what follows the colon of its label; the read's failure, or none.
Failure take_title(TextReader& infile, MetadataFound& found)
{
    TitleWords words(title_label.text.size());
    std::string_view piece;
    const Failure* failed = nullptr;
    while (infile.next_piece(piece, nullptr, failed))
        words.take(piece);
    if (failed != nullptr)
        return *failed;
    found.title = std::move(words.title());
    found.title_too_long = words.too_long();
    return {};
}

// An element's value is what follows the colon of its label, blank or no blank. A value longer
// than a line head is no number.
void take_element(const ElementLabel& entry, const LineHead& line, MetadataFound& found)
{
    found.seen[static_cast<std::size_t>(entry.element)] = true;
    std::string_view value = line.text.substr(entry.label.text.size());
    found.text[static_cast<std::size_t>(entry.element)].assign(value);
    const bool too_long = !line.whole;
    switch (entry.element) {
    case Element::Supplemental:
        // Its first two values; what follows them is free text, and may run past the head, but
        // a second value that the head cuts off is none.
        found.x = read_decimal(next_field(value, value_delimiters));
        found.y = read_decimal(next_field(value, value_delimiters));
        if (too_long && value.empty())
            found.y = std::nullopt;
        break;
    case Element::RowCount:
        found.row = too_long ? Count{} : read_count(value);
        break;
    case Element::ColumnCount:
        found.col = too_long ? Count{} : read_count(value);
        break;
    case Element::AbscissaResolution:
        found.rez = too_long ? std::nullopt : read_decimal(value);
        break;
    }
}

bool is_number(const MetadataFound& found, Element element)
{
    switch (element) {
    case Element::Supplemental: return found.x && found.y;
    case Element::RowCount: return found.row.status != CountStatus::NotANumber;
    case Element::ColumnCount: return found.col.status != CountStatus::NotANumber;
    case Element::AbscissaResolution: return found.rez.has_value();
    }
    return false;  // not reached: every element has its case above
}

bool is_raster_count(const Count& count)
{
    return count.status == CountStatus::Ok && count.value >= 1;
}

// The refusal for a value out of range, if any: coordinates that are not finite, a count below
// 1 or beyond 32 bits, a cell size that is not finite or not above zero.
Failure check_range(const MetadataFound& found, const ElementLabel& entry, const std::string& name)
{
    const std::string field(entry.label.name);
    const std::string& held = found.text[static_cast<std::size_t>(entry.element)];
    switch (entry.element) {
    case Element::Supplemental:
        if (!std::isfinite(*found.x) || !std::isfinite(*found.y))
            return refuse(Fault::NotFinite, name, field, held);
        break;
    case Element::RowCount:
    case Element::ColumnCount:
        if (!is_raster_count(entry.element == Element::RowCount ? found.row : found.col))
            return refuse(Fault::CountOutOfRange, name, {}, held);
        break;
    case Element::AbscissaResolution:
        if (!std::isfinite(*found.rez))
            return refuse(Fault::NotFinite, name, field, held);
        if (!(*found.rez > 0.0))
            return refuse(Fault::NotPositive, name, field, held);
        break;
    }
    return {};
}

// A missing element, with the label as a line must begin and, where a line has the label with
// other blanks, that line.
Failure missing(const Label& label, const NearLine& near, const std::string& name)
{
    Failure failure = fail(near.number > 0 ? Fault::MissingElementNearLine : Fault::MissingElement,
                           name, std::string(label.name));
    failure.detail = std::string(label.text);
    failure.line = near.number;
    failure.line_text = near.text;
    return failure;
}

// A missing element is reported first, the title before the others, then a value that is not a
// number, then one out of range or a title too long, each in the order of the labels.
Failure check_found(const MetadataFound& found, const std::string& name)
{
    if (!found.title)
        return missing(title_label, found.near[element_count], name);
    for (const ElementLabel& entry : element_labels) {
        const std::size_t at = static_cast<std::size_t>(entry.element);
        if (!found.seen[at])
            return missing(entry.label, found.near[at], name);
    }
    for (const ElementLabel& entry : element_labels) {
        if (!is_number(found, entry.element)) {
            // The supplemental information holds two numbers, and the message says so; a count
            // is a whole number, which its hint says.
            const Fault fault = entry.element == Element::Supplemental ? Fault::NotTwoNumbers
                                : entry.element == Element::AbscissaResolution
                                    ? Fault::NotANumber
                                    : Fault::CountNotANumber;
            return refuse(fault, name, std::string(entry.label.name),
                          found.text[static_cast<std::size_t>(entry.element)]);
        }
    }
    if (found.title_too_long)
        return fail(Fault::TitleTooLong, name, std::string(title_label.name));
    for (const ElementLabel& entry : element_labels) {
        if (Failure failure = check_range(found, entry, name))
            return failure;
    }
    return {};
}

// Whether `line` begins with `label` once the blanks of both are left out.
bool begins_without_blanks(std::string_view line, std::string_view label)
{
    std::size_t at = 0;
    for (const char c : label) {
        if (is_blank(c))
            continue;
        while (at < line.size() && is_blank(line[at]))
            ++at;
        if (at == line.size() || line[at] != c)
            return false;
        ++at;
    }
    return true;
}

// A line that is no element's but has one's label with other blanks: the first for each.
void note_near_line(const LineHead& line, std::uint64_t number, MetadataFound& found)
{
    for (std::size_t at = 0; at <= element_count; ++at) {
        const Label& label = at == element_count ? title_label : element_labels[at].label;
        if (found.near[at].number == 0 && begins_without_blanks(line.text, label.text))
            found.near[at] = {number, std::string(line.text.substr(0, 40))};
    }
}

// Reads every line, noting the elements' lines; the failure of the file, or none.
Failure find_elements(TextReader& infile, MetadataFound& found)
{
    LineHead line;
    for (;;) {
        const LineRead read = infile.read_line(line);
        switch (read.status) {
        case ReadStatus::End: return {};
        case ReadStatus::Error: return read.failure;
        case ReadStatus::Line: break;
        }
        if (begins_with(line.text, title_label)) {
            if (Failure failure = take_title(infile, found))
                return failure;
        } else if (const ElementLabel* entry = find_label(line.text)) {
            take_element(*entry, line, found);
        } else {
            note_near_line(line, infile.line_number(), found);
        }
    }
}

}  // namespace

SourceRead read_metadata(TextReader& infile)
{
    MetadataFound found;
    SourceRead read;
    // The elements are judged once the text has ended; text after its end-of-file mark comes
    // after them in reading order, and so is refused after them.
    read.failure = find_elements(infile, found);
    if (!read.failure || read.failure.fault == Fault::TextAfterEndMark) {
        if (Failure refusal = check_found(found, infile.name()))
            read.failure = std::move(refusal);
    }
    if (read.failure)
        return read;
    read.values.x = *found.x;
    read.values.y = *found.y;
    read.values.rez = *found.rez;
    read.values.row = found.row.value;
    read.values.col = found.col.value;
    read.values.title = std::move(*found.title);
    return read;
}

const ToolDesc metadata_tool = {
    "Usage:  ZELMAP [fgd_file] [doc_file] {y-shift}\n",
    ".fgd",
    read_metadata,
    metadata_keys,
    "zelmap",
    "Brings the title, the bounds and the resolution of a raster's documentation file up to\n"
    "date from its metadata text file.\n"
    "  fgd_file  the metadata file's base name, without .fgd: its TITLE, SUPPLEMENTAL\n"
    "            INFORMATION (X and Y of the centre of the upper-left cell), ROW COUNT,\n"
    "            COLUMN COUNT and ABSCISSA RESOLUTION are read\n"
    "  doc_file  the documentation file's base name, without .doc: rewritten in place;\n"
    "            doc_file.bak holds the old file while the tool works\n"
    "  y-shift   a number added to both Y bounds, 0 if not given\n",
    ".txt",
    "metadata file",
};
