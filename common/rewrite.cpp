// The documentation rewrite pass: one forward scan of the backup. Every line is copied
// unchanged unless it begins with a key of the tool's table; then the key's action decides what
// is written in its place. Between lines only the counts in `values` carry over.
#include <cmath>
#include <cstring>
#include <vector>

#include "bounds.h"
#include "docrewrite.h"
#include "numbers.h"

namespace {

// The text that begins each line the pass writes: the key filled to 12 characters and ": ".
std::string_view label_of(KeyAction action)
{
    switch (action) {
    case KeyAction::Title: return "file title  : ";
    case KeyAction::MinX: return "min. X      : ";
    case KeyAction::MaxX: return "max. X      : ";
    case KeyAction::MinY: return "min. Y      : ";
    case KeyAction::MaxY: return "max. Y      : ";
    case KeyAction::Resolution: return "resolution  : ";
    case KeyAction::Columns:
    case KeyAction::Rows: break;
    }
    return {};
}

// The first key of the table that begins a line. Most lines begin with a letter that begins
// no key, and those are passed by one look at a table; the others are compared only with the
// keys that begin with their letter.
class KeyFinder : public LineTest {
public:
    explicit KeyFinder(KeyTable keys)
    {
        for (const DocKey& entry : keys) {
            std::vector<const DocKey*>& bucket = by_first_letter_[first_letter(entry.key)];
            bucket.push_back(&entry);
        }
    }

    const DocKey* find(std::string_view line) const
    {
        if (line.empty())
            return nullptr;
        for (const DocKey* entry : by_first_letter_[first_letter(line)]) {
            if (line.size() >= entry->key.size() &&
                std::memcmp(line.data(), entry->key.data(), entry->key.size()) == 0)
                return entry;
        }
        return nullptr;
    }

    bool takes(std::string_view head) const override
    {
        return !head.empty() && !by_first_letter_[first_letter(head)].empty() &&
               find(head) != nullptr;
    }

private:
    static unsigned char first_letter(std::string_view text)
    {
        return static_cast<unsigned char>(text.front());
    }

    // The keys in table order, so that the first that begins a line decides.
    std::vector<const DocKey*> by_first_letter_[256];
};

// The count of a "columns" or "rows" line is what follows its colon: one whole number of at
// least 1. A line without a colon, or one whose value runs past the line's head, holds no
// count. The fault's subject is the key; the file is the caller's to name.
Fault note_count(const LineHead& line, std::optional<std::int32_t>& count)
{
    const std::size_t colon = line.text.find(':');
    const Count read = colon == std::string_view::npos || !line.whole
                           ? Count{}
                           : read_count(line.text.substr(colon + 1));
    if (read.status == CountStatus::NotANumber)
        return Fault::NotANumber;
    if (read.status == CountStatus::OutOfRange || read.value < 1)
        return Fault::CountOutOfRange;
    count = read.value;
    return Fault::None;
}

Fault compute_value(KeyAction action, const GeoValues& values, double& value)
{
    switch (action) {
    case KeyAction::MinX:
        value = min_x_bound(values.x, values.rez);
        break;
    case KeyAction::MaxX:
        if (!values.col)
            return Fault::NoColumnsLine;
        value = max_x_bound(*values.col, values.x, values.rez);
        break;
    case KeyAction::MinY:
        if (!values.row)
            return Fault::NoRowsLine;
        value = min_y_bound(*values.row, values.y, values.rez, values.yshift);
        break;
    case KeyAction::MaxY:
        value = max_y_bound(values.y, values.rez, values.yshift);
        break;
    case KeyAction::Resolution:
    default:
        value = values.rez;
        break;
    }
    return std::isfinite(value) ? Fault::None : Fault::NotFinite;
}

bool takes_count(const DocKey& entry)
{
    return entry.action == KeyAction::Columns || entry.action == KeyAction::Rows;
}

// The new line that the action of `entry` puts in place of the old one, in `written`.
Fault new_line(const DocKey& entry, const GeoValues& values, std::string& written)
{
    written.assign(label_of(entry.action));
    if (entry.action == KeyAction::Title) {
        written += values.title;
        return Fault::None;
    }
    double value = 0.0;
    if (const Fault fault = compute_value(entry.action, values, value); fault != Fault::None)
        return fault;
    return append_fixed6(written, value) ? Fault::None : Fault::NotFinite;
}

// What a key line asks: a count noted and the line copied, or the line replaced.
Fault act_on(const DocKey& entry, const LineHead& line, TextReader& bakfile,
             TextWriter& outfile, GeoValues& values, std::string& written)
{
    if (takes_count(entry)) {
        auto& count = entry.action == KeyAction::Columns ? values.col : values.row;
        if (const Fault fault = note_count(line, count); fault != Fault::None)
            return fault;
        switch (bakfile.copy_line(outfile)) {
        case CopyStatus::ReadError: return Fault::ReadError;
        case CopyStatus::WriteError: return Fault::WriteError;
        case CopyStatus::Stopped:
        case CopyStatus::End: return Fault::None;
        }
    }
    if (const Fault fault = new_line(entry, values, written); fault != Fault::None)
        return fault;
    return outfile.write_line(written) ? Fault::None : Fault::WriteError;  // the old line is read past
}

// The failure of `fault` in the pass: the documentation file's, or its reader's own.
Failure failure_of(Fault fault, const DocKey* entry, const TextReader& bakfile,
                   const TextWriter& outfile)
{
    if (fault == Fault::ReadError)
        return bakfile.failure();
    const bool names_key = fault == Fault::NotANumber || fault == Fault::NotFinite;
    return fail(fault, outfile.name(), names_key && entry ? std::string(entry->key) : "");
}

}  // namespace

Failure rewrite_doc(TextReader& bakfile, TextWriter& outfile, KeyTable keys, GeoValues& values)
{
    const KeyFinder finder(keys);
    // A byte-order mark that began the old file begins the new one.
    if (bakfile.starts_with_byte_order_mark() && !outfile.write_verbatim(utf8_byte_order_mark))
        return failure_of(Fault::WriteError, nullptr, bakfile, outfile);
    std::string written;
    LineHead line;
    for (;;) {
        // A line that begins with a key gets its action; any other line is copied.
        switch (bakfile.copy_lines_until(outfile, finder, line)) {
        case CopyStatus::End: return {};
        case CopyStatus::ReadError: return bakfile.failure();
        case CopyStatus::WriteError: return failure_of(Fault::WriteError, nullptr, bakfile, outfile);
        case CopyStatus::Stopped: break;
        }
        const DocKey* entry = finder.find(line.text);
        if (const Fault fault = act_on(*entry, line, bakfile, outfile, values, written);
            fault != Fault::None)
            return failure_of(fault, entry, bakfile, outfile);
    }
}
