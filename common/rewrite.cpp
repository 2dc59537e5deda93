// The documentation rewrite pass: one forward scan of the backup. Every line is copied
// unchanged unless it begins with a key of the tool's table; then the key's action decides what
// is written in its place. Between lines only the counts in `values` carry over.
#include <cmath>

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
// no key, and those are passed by one look at a table of first letters.
class KeyFinder {
public:
    explicit KeyFinder(KeyTable keys) : keys_(keys)
    {
        for (const DocKey& entry : keys)
            first_letters_[static_cast<unsigned char>(entry.key.front())] = true;
    }

    const DocKey* find(std::string_view line) const
    {
        if (line.empty() || !first_letters_[static_cast<unsigned char>(line.front())])
            return nullptr;
        for (const DocKey& entry : keys_) {
            if (line.substr(0, entry.key.size()) == entry.key)
                return &entry;
        }
        return nullptr;
    }

private:
    KeyTable keys_;
    bool first_letters_[256] = {};
};

// The count of a "columns" or "rows" line is what follows its colon: one whole number of at
// least 1. A line without a colon holds no count.
Failure note_count(const DocKey& entry, std::string_view line, const TextWriter& outfile,
                   std::optional<std::int32_t>& count)
{
    const std::size_t colon = line.find(':');
    const Count read = colon == std::string_view::npos ? Count{} : read_count(line.substr(colon + 1));
    if (read.status == CountStatus::NotANumber)
        return fail(Fault::NotANumber, outfile.name(), std::string(entry.key));
    if (read.status == CountStatus::OutOfRange || read.value < 1)
        return fail(Fault::CountOutOfRange, outfile.name());
    count = read.value;
    return {};
}

Failure compute_value(const DocKey& entry, const TextWriter& outfile, const GeoValues& values,
                      double& value)
{
    switch (entry.action) {
    case KeyAction::MinX:
        value = min_x_bound(values.x, values.rez);
        break;
    case KeyAction::MaxX:
        if (!values.col)
            return fail(Fault::NoColumnsLine, outfile.name());
        value = max_x_bound(*values.col, values.x, values.rez);
        break;
    case KeyAction::MinY:
        if (!values.row)
            return fail(Fault::NoRowsLine, outfile.name());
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
    if (!std::isfinite(value))
        return fail(Fault::NotFinite, outfile.name(), std::string(entry.key));
    return {};
}

Failure write_text(TextWriter& outfile, std::string_view text)
{
    if (!outfile.write(text))
        return fail(Fault::WriteError, outfile.name());
    return {};
}

// A line without its line end.
std::string_view text_of(std::string_view line)
{
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

bool takes_count(const DocKey& entry)
{
    return entry.action == KeyAction::Columns || entry.action == KeyAction::Rows;
}

// Writes the new line that the action of `entry` puts in place of the old one; `written` is
// scratch space for it.
Failure replace_line(const DocKey& entry, TextWriter& outfile, const GeoValues& values,
                     std::string& written)
{
    written.assign(label_of(entry.action));
    if (entry.action == KeyAction::Title) {
        written += values.title;
    } else {
        double value = 0.0;
        if (Failure failure = compute_value(entry, outfile, values, value))
            return failure;
        append_fixed6(written, value);
    }
    written += '\n';
    return write_text(outfile, written);
}

// The lines of one block. Lines that are copied and already end in carriage return and line
// feed are in the form of the output as they stand, so a run of them is written in one piece;
// every other line is written on its own.
Failure rewrite_lines(std::string_view lines, const KeyFinder& finder, TextWriter& outfile,
                      GeoValues& values, std::string& written)
{
    std::size_t run = 0;  // where the lines not yet written begin
    std::size_t start = 0;
    while (start < lines.size()) {
        const std::size_t feed = lines.find('\n', start);
        const std::size_t end = feed == std::string_view::npos ? lines.size() : feed + 1;
        const std::string_view line = lines.substr(start, end - start);
        const DocKey* entry = finder.find(line);
        const bool copied = entry == nullptr || takes_count(*entry);
        if (entry != nullptr && copied) {
            auto& count = entry->action == KeyAction::Columns ? values.col : values.row;
            if (Failure failure = note_count(*entry, text_of(line), outfile, count))
                return failure;
        }
        const bool paired = end - start >= 2 && line[line.size() - 2] == '\r';
        if (copied && paired) {
            start = end;
            continue;
        }
        if (!outfile.write_verbatim(lines.substr(run, start - run)))
            return fail(Fault::WriteError, outfile.name());
        if (!copied) {
            if (Failure failure = replace_line(*entry, outfile, values, written))
                return failure;
        } else if (!outfile.write_line(line)) {
            return fail(Fault::WriteError, outfile.name());
        }
        run = start = end;
    }
    if (!outfile.write_verbatim(lines.substr(run)))
        return fail(Fault::WriteError, outfile.name());
    return {};
}

}  // namespace

Failure rewrite_doc(TextReader& bakfile, TextWriter& outfile, KeyTable keys, GeoValues& values)
{
    const KeyFinder finder(keys);
    std::string written;
    std::string_view lines;
    for (bool first = true;; first = false) {
        const ReadStatus status = bakfile.read_lines(lines);
        // A byte-order mark that began the old file begins the new one.
        if (first && bakfile.had_byte_order_mark() && !outfile.write_verbatim(utf8_byte_order_mark))
            return fail(Fault::WriteError, outfile.name());
        switch (status) {
        case ReadStatus::End: return {};
        case ReadStatus::Error: return bakfile.failure();
        case ReadStatus::Line: break;
        }
        if (Failure failure = rewrite_lines(lines, finder, outfile, values, written))
            return failure;
    }
}
