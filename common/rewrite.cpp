// The documentation rewrite pass: one forward scan of the backup. Every line is copied
// unchanged unless it begins with a key of the tool's table; then the key's action decides what
// is written in its place. Between lines only the counts carry over, which are the pass's own.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bounds.h"
#include "fields.h"
#include "numbers.h"
#include "rewrite.h"

namespace {

// One pass over a documentation file: where it reads and writes, what it writes from, and the
// counts it has met so far.
struct Pass {
    TextReader& bakfile;
    TextWriter& outfile;
    const GeoValues& values;
    double yshift;
    std::optional<std::int32_t> col;  // the source's, until a columns line gives one
    std::optional<std::int32_t> row;  // the source's, until a rows line gives one
    std::string written;              // the line being written, its room kept between lines
    PassSummary* summary;
    int decimals;
    int decimals_needed = 0;  // the most that a value written too far from it needs
    std::vector<double> lost_values;  // the values of the summary's decimals_lost, in order
};

// A key line as its pieces give it, with every run of blanks (spaces and tabs) between its
// first `kept` bytes and its first colon cut to its first two, and no more than a line head of
// what remains: a line that blanks before its colon make longer than a head is read as the same
// line with few, whatever their number. From the colon on, the line is kept as it is.
class KeyBlanksCut {
public:
    explicit KeyBlanksCut(std::size_t kept) : kept_(kept) {}
    void take(std::string_view piece);

    // What remains, as a head: whole where it fits in line_head_size bytes.
    LineHead head() const { return {text_, whole_}; }

private:
    std::size_t kept_;
    std::string text_;
    bool whole_ = true;
    bool at_colon_ = false;   // the colon was met: the rest is kept as it is
    std::size_t blanks_ = 0;  // the length of the run of blanks that the text ends in
};

void KeyBlanksCut::take(std::string_view piece)
{
    for (const char c : piece) {
        if (!whole_)
            return;
        if (text_.size() >= kept_ && !at_colon_) {
            at_colon_ = c == ':';
            blanks_ = is_blank(c) ? blanks_ + 1 : 0;
            if (blanks_ > 2)
                continue;
        }
        if (text_.size() == line_head_size)
            whole_ = false;
        else
            text_.push_back(c);
    }
}

// The keys as the prefixes of the lines that the pass takes, in table order.
LinePrefixes key_prefixes(KeyTable keys)
{
    std::vector<std::string_view> texts;
    for (const DocKey& entry : keys)
        texts.push_back(entry.key);
    return LinePrefixes(texts.data(), texts.size());
}

// The count of a "columns" or "rows" line is what follows its colon: one whole number of at
// least 1. A line without a colon, or one whose value runs past the line's head, holds no
// count; a line longer than a head is read with its runs of blanks before the colon cut short,
// so that blanks there, however many, change nothing. The line itself is copied as it is.
// A line left aside holds no count that is refused: a line whose count cannot be read is passed
// over.
Failure copy_count_line(const DocKey& entry, const LineHead& head,
                        std::optional<std::int32_t>& count, Pass& pass, bool aside = false)
{
    KeyBlanksCut cut(entry.key.size());
    if (head.whole) {
        if (const Failure& copied = pass.bakfile.copy_line(pass.outfile))
            return copied;
    } else {
        std::string_view piece;
        const Failure* failed = nullptr;
        while (pass.bakfile.next_piece(piece, &pass.outfile, failed))
            cut.take(piece);
        if (failed != nullptr)
            return *failed;
    }
    const LineHead line = head.whole ? head : cut.head();
    const std::size_t colon = line.text.find(':');
    const std::string_view field =
        colon == std::string_view::npos ? line.text : line.text.substr(colon + 1);
    const Count read = colon == std::string_view::npos || !line.whole ? Count{} : read_count(field);
    if (aside && (read.status != CountStatus::Ok || read.value < 1))
        return {};
    if (read.status == CountStatus::NotANumber)
        return refuse(Fault::CountNotANumber, pass.outfile.name(), std::string(entry.key), field);
    if (read.status == CountStatus::OutOfRange || read.value < 1)
        return refuse(Fault::CountOutOfRange, pass.outfile.name(), {}, field);
    count = read.value;
    return {};
}

// A columns or rows line that the pass copies and does not take its count from: where it holds
// another count than the source's, the first of each key is noted.
Failure compare_count_line(const DocKey& entry, const LineHead& head,
                           const std::optional<std::int32_t>& source_count, Pass& pass)
{
    std::optional<std::int32_t> count;
    if (Failure failure = copy_count_line(entry, head, count, pass, true))
        return failure;
    if (!count || !source_count || *count == *source_count || pass.summary == nullptr)
        return {};
    for (const Warning& noted : pass.summary->counts_that_differ) {
        if (noted.detail == entry.key)
            return {};
    }
    pass.summary->counts_that_differ.push_back({WarningKind::CountsDiffer, pass.outfile.name(),
                                                std::to_string(*source_count),
                                                std::string(entry.key), std::to_string(*count)});
    return {};
}

// `label` with `text` written in place of the old line, which the next read passes over.
Failure replace_line(std::string_view label, std::string_view text, Pass& pass)
{
    pass.written.assign(label).append(text);
    return pass.outfile.write_line(pass.written);
}

// Whether `text`, a value written, is off `value` by more than `allowed`.
bool off_by_more(std::string_view text, double value, double allowed)
{
    const std::optional<double> read = read_decimal(text);
    return !read || std::fabs(*read - value) > allowed;
}

// The same for `value` written with `decimals` decimals.
bool written_off(double value, int decimals, double allowed)
{
    std::string text;
    (void)append_fixed(text, value, decimals);
    return off_by_more(text, value, allowed);
}

// How far a value written may be off it: a bound by a tenth of a cell, the resolution by 1%.
double allowed_off(const DocKey& entry, double rez)
{
    return entry.action == KeyAction::Resolution ? rez / 100 : rez / 10;
}

// A value written too far from it, noted for a warning, with the fewest decimals that hold it.
void note_decimals_lost(const DocKey& entry, std::string_view text, double value, Pass& pass)
{
    const double allowed = allowed_off(entry, pass.values.rez);
    int needed = pass.decimals + 1;
    while (needed <= max_decimals && written_off(value, needed, allowed))
        ++needed;
    pass.decimals_needed = std::max(pass.decimals_needed, needed);
    pass.summary->decimals_lost.push_back({WarningKind::DecimalsLost, pass.bakfile.name(),
                                           std::string(entry.key),
                                           std::to_string(pass.bakfile.line_number()),
                                           std::string(text), {}, {}});
    pass.lost_values.push_back(value);
}

// The same with a value in the decimals asked for; a value that is not finite has no such
// form. One that they write too far from it is noted.
Failure replace_with_value(const DocKey& entry, std::string_view label, double value, Pass& pass)
{
    pass.written.assign(label);
    if (!append_fixed(pass.written, value, pass.decimals))
        return fail(Fault::NotFinite, pass.outfile.name(), std::string(entry.key));
    const std::string_view text = std::string_view(pass.written).substr(label.size());
    if (pass.summary != nullptr && off_by_more(text, value, allowed_off(entry, pass.values.rez)))
        note_decimals_lost(entry, text, value, pass);
    return pass.outfile.write_line(pass.written);
}

// The warnings of the values written too far from them: each value in the decimals that hold
// every value of the file, which each warning names.
void finish_decimals_lost(Pass& pass)
{
    if (pass.summary == nullptr || pass.summary->decimals_lost.empty())
        return;
    const bool held = pass.decimals_needed <= max_decimals;
    const int decimals = held ? pass.decimals_needed : max_decimals;
    for (std::size_t i = 0; i < pass.lost_values.size(); ++i) {
        Warning& warning = pass.summary->decimals_lost[i];
        (void)append_fixed(warning.value, pass.lost_values[i], decimals);
        warning.decimals = held ? std::to_string(decimals) : std::string();
    }
}

// What a key line gets: its count noted and the line copied, or a new line in its place. Each
// written line begins with its key filled to 12 characters and ": ".
Failure act_on(const DocKey& entry, const LineHead& line, Pass& pass)
{
    const GeoValues& v = pass.values;
    switch (entry.action) {
    case KeyAction::Columns: return copy_count_line(entry, line, pass.col, pass);
    case KeyAction::Rows: return copy_count_line(entry, line, pass.row, pass);
    case KeyAction::ColumnsAside: return compare_count_line(entry, line, v.col, pass);
    case KeyAction::RowsAside: return compare_count_line(entry, line, v.row, pass);
    case KeyAction::Title: return replace_line("file title  : ", v.title, pass);
    case KeyAction::MinX:
        return replace_with_value(entry, "min. X      : ", min_x_bound(v.x, v.rez), pass);
    case KeyAction::MaxX:
        if (!pass.col)
            return fail(Fault::NoColumnsLine, pass.outfile.name());
        return replace_with_value(entry, "max. X      : ", max_x_bound(*pass.col, v.x, v.rez),
                                  pass);
    case KeyAction::MinY:
        if (!pass.row)
            return fail(Fault::NoRowsLine, pass.outfile.name());
        return replace_with_value(entry, "min. Y      : ",
                                  min_y_bound(*pass.row, v.y, v.rez, pass.yshift), pass);
    case KeyAction::MaxY:
        return replace_with_value(entry, "max. Y      : ", max_y_bound(v.y, v.rez, pass.yshift),
                                  pass);
    case KeyAction::Resolution: return replace_with_value(entry, "resolution  : ", v.rez, pass);
    }
    return {};  // not reached: every action has its case above
}

// Whether a line taken for `entry`'s key holds more than the key says: a count line, which the
// pass copies, where the key is followed by a letter or a digit ("rowsize : 3"); a line that the
// pass replaces wherever the text before its colon (all of it, where it has none) is more than
// the key and blanks ("max. Yield : 12", "resolution unit : metres").
bool holds_more_than_its_key(const DocKey& entry, std::string_view text)
{
    if (text.size() <= entry.key.size())
        return false;
    if (entry.action == KeyAction::Columns || entry.action == KeyAction::Rows)
        return std::isalnum(static_cast<unsigned char>(text[entry.key.size()])) != 0;
    const std::string_view before_colon = text.substr(0, text.find(':'));
    return !trim_blanks(before_colon.substr(std::min(entry.key.size(), before_colon.size())))
                .empty();
}

// A key line that holds more than its key: the first such line of each key, for a warning.
void note_key_that_goes_on(const DocKey& entry, const LineHead& line, const TextReader& bakfile,
                           PassSummary& summary)
{
    const std::string_view text = line.text;
    if (!holds_more_than_its_key(entry, text))
        return;
    for (const Warning& noted : summary.keys_that_go_on) {
        if (noted.subject == entry.key)
            return;
    }
    summary.keys_that_go_on.push_back({WarningKind::KeyGoesOn, bakfile.name(), std::string(entry.key),
                                       std::to_string(bakfile.line_number()),
                                       std::string(text.substr(0, 40))});
}

}  // namespace

Rewrite::Rewrite(KeyTable table, GeoValues source_values, double y_shift, int value_decimals)
    : keys(table), values(std::move(source_values)), yshift(y_shift), decimals(value_decimals),
      prefixes(key_prefixes(table))
{
}

Failure rewrite_lines(TextReader& bakfile, TextWriter& outfile, const Rewrite& rewrite,
                      PassSummary* summary)
{
    const KeyTable keys = rewrite.keys;
    const LinePrefixes& prefixes = rewrite.prefixes;
    const GeoValues& values = rewrite.values;
    Pass pass{bakfile, outfile, values, rewrite.yshift, values.col, values.row, {}, summary,
              rewrite.decimals, 0, {}};
    // A byte-order mark that began the old file begins the new one.
    if (bakfile.starts_with_byte_order_mark()) {
        if (const Failure& written = outfile.write_verbatim(utf8_byte_order_mark))
            return written;
    }
    LineHead line;
    std::size_t key = LinePrefixes::none;
    for (;;) {
        // A line that begins with a key gets its action; any other line is copied.
        const LineRead read = bakfile.copy_lines_until(outfile, prefixes, line, key);
        switch (read.status) {
        case ReadStatus::End: finish_decimals_lost(pass); return {};
        case ReadStatus::Error: return read.failure;
        case ReadStatus::Line: break;
        }
        const DocKey& entry = keys.begin()[key];
        const bool aside =
            entry.action == KeyAction::ColumnsAside || entry.action == KeyAction::RowsAside;
        if (summary != nullptr && !aside)
            note_key_that_goes_on(entry, line, bakfile, *summary);
        if (Failure failure = act_on(entry, line, pass))
            return failure;
        const bool copied =
            entry.action == KeyAction::Columns || entry.action == KeyAction::Rows || aside;
        if (summary != nullptr && !copied)
            ++summary->lines_written;
    }
}
