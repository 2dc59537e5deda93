// The words of the tools: the text of every failure's message and of every warning, each in a
// table, where {file}, {subject} and the other fields stand for the failure's; and the lines of
// advice, the notes of a diff and the help, which are put together here from their parts.
#include "messages.h"

#include <string_view>

#include "fields.h"
#include "numbers.h"

namespace {

// Makes the lines a user reads from the failures, warnings and names of a run. A failure or a
// warning is looked up in a table by its kind; fill_in then puts the values into the text's
// fields, and append_indented sets out the lines of advice below the first. The hints and notes
// further down are joined piece by piece instead, but send file names through the same
// append_escaped. Nothing is printed here and no state is kept between calls: each function
// returns its text, with the line end included except from age_in_words.
struct MessageText {
    Fault fault;
    std::string_view first_line;
    std::string_view advice;  // lines of what a file is and what to do, or none
};

// Shared by the rows for a failed rename, so that they all open with the same line and differ only
// in the advice below it.
constexpr std::string_view rename_line = "Error:  could not rename {file} to {subject}.";

// A backup name that is taken is named for what it holds; a regular file that no run holds may
// be what a cut-off run left, or a file of the user's own, and the advice allows for both. A run
// of these tools gives the documentation name only a complete file, so one that stands beside
// what a run left is complete.
constexpr MessageText message_texts[] = {
    {Fault::Rename, rename_line, ""},
    {Fault::NoDocumentationFile, rename_line, "there is no documentation file {file}"},
    {Fault::LeftoverBackup, rename_line,
     "{subject} is in the way, and no run is at work on it\n"
     "a run that was cut off leaves the old documentation file there, and {file} is then missing\n"
     "if {subject} is that, rename it to {file}; if it is a file of your own, move it away;\n"
     "then run again"},
    {Fault::BackupBesideDoc, rename_line,
     "{subject} is in the way, and no run is at work on it\n"
     "a run that was cut off leaves the old documentation file there, and {file} is then complete\n"
     "if {subject} is that, delete it; if it is a file of your own, move it away; then run again"},
    {Fault::LeftoverBackupUnseenRuns, rename_line,
     "{subject} is in the way; no run on this machine is at work on it, and it has stood unchanged "
     "for {detail}\n"
     "runs on other machines that share this folder cannot be seen from here\n"
     "a run that was cut off leaves the old documentation file there, and {file} is then missing\n"
     "if no run anywhere is at work on it and {subject} is that, rename it to {file}; if it is a "
     "file of your own, move it away; then run again"},
    {Fault::BackupBesideDocUnseenRuns, rename_line,
     "{subject} is in the way; no run on this machine is at work on it, and it has stood unchanged "
     "for {detail}\n"
     "runs on other machines that share this folder cannot be seen from here\n"
     "a run that was cut off leaves the old documentation file there, and {file} is then complete\n"
     "if no run anywhere is at work on it and {subject} is that, delete it; if it is a file of "
     "your own, move it away; then run again"},
    {Fault::BackupIsFolder, rename_line, "{subject} is a folder: move it away, then run again"},
    {Fault::BackupIsLink, rename_line,
     "{subject} is a symbolic link: move it away, then run again"},
    {Fault::BackupIsOther, rename_line,
     "{subject} is not a regular file: move it away, then run again"},
    {Fault::RunInProgress, "Error:  another run is updating {file}.",
     "nothing was changed: wait for that run to end, then run again if need be"},
    {Fault::NotRegularFile, "Error:  {file} is not a regular file.", ""},
    {Fault::ChangedWhileRead, "Error:  another program changed {file} while it was read.",
     "{file} holds what that program left: run again"},
    {Fault::ReplacedUnseen,
     "Error:  another program put another file under {file} while it was checked.",
     "{file} holds that file, unchanged: run again"},
    {Fault::ChangedAfterRead, "Error:  another program changed {file} after it was read.",
     "{subject} holds the new file, made from what {file} held before\n"
     "{file} holds what that program wrote: compare the two, then delete {file}"},
    {Fault::SourceChanged, "Error:  another program changed {file} while it was read.",
     "nothing was changed: run again"},
    {Fault::LinkNotFollowed,
     "Error:  {file} leads through a link of another user in a shared folder.",
     "such a link is not followed, as the system's rule for protected links has it"},
    {Fault::OpenInput, "Error opening input file {file}.", ""},
    {Fault::OpenFolder, "Error opening folder {file}.", ""},
    {Fault::OpenOutput, "Error opening output file {file}.", ""},
    {Fault::AccessNotKept,
     "Error:  the new {file} could not be given the {subject} of the old one.",
     "{file} is as it was: a run never gives the file wider access than it had"},
    {Fault::AccessListNotDropped,
     "Error:  the new {file} could not be rid of the access control list that its folder gives "
     "new files.",
     "{file} is as it was: a run never gives the file wider access than it had"},
    {Fault::Delete, "Error:  could not delete {file}.", ""},
    {Fault::ReadError, "Error reading input file {file}.", ""},
    {Fault::WriteError, "Error writing output file {file}.", ""},
    {Fault::FewerThanSixLines, "Error:  {file} has fewer than six lines.", ""},
    {Fault::CountOutOfRange, "Error:  count out of range in {file}.", ""},
    {Fault::NoColumnsLine, "Error:  no columns line before the max. X line of {file}.", ""},
    {Fault::NoRowsLine, "Error:  no rows line before the min. Y line of {file}.", ""},
    {Fault::NotANumber, "Error:  {subject} of {file} is not a number.", ""},
    {Fault::CountNotANumber, "Error:  {subject} of {file} is not a number.", ""},
    {Fault::NotTwoNumbers, "Error:  {subject} of {file} is not a number.",
     "it must begin with two numbers: the X and the Y of the centre of the upper-left cell"},
    {Fault::NotFinite, "Error:  {subject} of {file} is not a finite number.", ""},
    {Fault::NotPositive, "Error:  {subject} of {file} is not a positive number.", ""},
    {Fault::MissingElement, "Error:  no {subject} in {file}.",
     "its line must begin \"{detail}\", blanks included"},
    {Fault::MissingElementNearLine, "Error:  no {subject} in {file}.",
     "its line must begin \"{detail}\", blanks included\n"
     "line {line}, \"{held}\", has it with other blanks"},
    {Fault::TitleTooLong, "Error:  {subject} of {file} is longer than 4096 bytes.", ""},
    {Fault::NotSingleByteText, "Error:  {file} is not a text file of single bytes.", ""},
    {Fault::TextAfterEndMark, "Error:  {file} has text after an end-of-file mark.", ""},
    {Fault::ShiftNotANumber, "Error:  y-shift \"{subject}\" is not a number.", ""},
    {Fault::ShiftNotFinite, "Error:  y-shift \"{subject}\" is not a finite number.", ""},
    {Fault::OutOfMemory, out_of_memory_line, ""},
};

// Unlike a failure's text, a warning is a single line and names the tool itself through {tool}. In
// a failure's text that field would come out empty, since fields_of has no tool to give.
struct WarningText {
    WarningKind kind;
    std::string_view line;
};

constexpr WarningText warning_texts[] = {
    {WarningKind::RotationTerms,
     "{tool}: warning: lines 2 and 3 of {file} rotate the grid; the bounds written are those of "
     "an unrotated grid of square cells of line 1's size"},
    {WarningKind::CellsNotSquare,
     "{tool}: warning: line 4 of {file} is not minus line 1 (cells that are not square, or rows "
     "that run upwards); the bounds written are those of an unrotated grid of square cells of "
     "line 1's size"},
    {WarningKind::NothingWritten,
     "{tool}: warning: {file} has none of the lines that {tool} writes; nothing in it was "
     "updated"},
    {WarningKind::OwnerNotKept,
     "{tool}: warning: {file} belonged to {subject}; the new file belongs to {detail}"},
    {WarningKind::CountsDiffer,
     "{tool}: warning: the {detail} line of {file} holds {held}, the metadata {subject}; the "
     "bounds are those of {subject} {detail}"},
    {WarningKind::KeyGoesOn,
     "{tool}: warning: line {detail} of {file}, \"{held}\", is taken for its {subject} line"},
    {WarningKind::SourceAlone, "{tool}: warning: {file} has no documentation file"},
    {WarningKind::DocAlone, "{tool}: warning: {file} has no {subject}"},
    {WarningKind::DecimalsLost,
     "{tool}: warning: line {detail} of {file} gives {subject} as {held}, which is {value}; "
     "-d {decimals} writes every value of the file closely enough"},
    {WarningKind::FolderLoop,
     "{tool}: warning: {file} is {subject} again, a folder that holds it; it is not walked twice"},
};

// {subject} is the base name to suggest. The text has neither indent nor line end of its own, as
// append_indented adds both.
constexpr std::string_view base_name_hint_text =
    "the arguments are base names, to which the tool adds the extensions: did you mean "
    "{subject}?";

// A text that is a number once its one comma is read as a decimal point, as in the locales
// that write decimals so: the number as the tools read it, or nothing. It is still refused:
// "1,500" may as well be fifteen hundred.
std::string with_decimal_point(std::string_view text)
{
    text = trim_blanks(text);
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos)
        return {};
    std::string pointed(text);
    pointed[comma] = '.';
    return read_decimal(pointed) ? pointed : std::string();
}

// Whether `text` is digits in groups of three after commas, as 1,500 and 12,000,000 are.
bool has_thousands_separators(std::string_view text)
{
    const std::size_t first = text.find(',');
    if (first == std::string_view::npos || first == 0 || first > 3)
        return false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const bool comma_place = at >= first && (at - first) % 4 == 0;
        const bool digit = text[at] >= '0' && text[at] <= '9';
        if (comma_place ? text[at] != ',' : !digit)
            return false;
    }
    return (text.size() - first) % 4 == 0;
}

// The hint under a field that holds no number: for a count, digits in groups of three (the
// number without its separators), or a number that is no whole one; for any field, a decimal
// comma (the number with a point). Empty where none fits.
std::string not_a_number_hint(std::string_view text, bool count)
{
    text = trim_blanks(text);
    if (count && has_thousands_separators(text)) {
        std::string digits;
        for (const char c : text) {
            if (c != ',')
                digits.push_back(c);
        }
        return "a thousands separator? write " + digits;
    }
    if (count && read_decimal(text))
        return "a count is a whole number";
    const std::string pointed = with_decimal_point(text);
    return pointed.empty() ? std::string() : "a decimal comma? write " + pointed;
}

// How much of a refused field a message shows.
constexpr std::size_t shown_field_length = 40;

// The pointer is into the constant table, so it stays valid for the whole run. A fault without a
// row gives null, and message_for then returns an empty string: a new Fault that should print
// something needs a row above.
const MessageText* text_of(Fault fault)
{
    for (const MessageText& text : message_texts) {
        if (text.fault == fault)
            return &text;
    }
    return nullptr;  // None and Interrupted print nothing
}

// A name or value as a message repeats it: a control character, which could move the cursor,
// colour the terminal or begin a line of its own, as \xHH; every other byte as it is, so that
// names in any encoding stay readable.
void append_escaped(std::string_view text, std::string& out, Names names = Names::Escaped)
{
    if (names == Names::AsTheyAre) {
        out.append(text);
        return;
    }
    constexpr char hex_digits[] = "0123456789ABCDEF";
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out.append("\\x");
            out.push_back(hex_digits[byte >> 4]);
            out.push_back(hex_digits[byte & 0xF]);
        } else {
            out.push_back(c);
        }
    }
}

// What a message's fields stand for.
struct Fields {
    std::string_view file;
    std::string_view subject;
    std::string_view detail;
    std::string_view tool;
    std::string_view held = {};
    std::string_view line = {};
    std::string_view value = {};
    std::string_view decimals = {};
    Names names = Names::Escaped;
};

// The line number comes in as text made by the caller, because Fields only points at it; a string
// made in here would be gone on return.
Fields fields_of(const Failure& failure, const std::string& line)
{
    return {failure.file, failure.subject, failure.detail, {}, failure.line_text, line};
}

// `text` with its fields filled in, appended to `out`.
void fill_in(std::string_view text, const Fields& fields, std::string& out)
{
    constexpr std::string_view file_field = "{file}";
    constexpr std::string_view subject_field = "{subject}";
    constexpr std::string_view tool_field = "{tool}";
    constexpr std::string_view detail_field = "{detail}";
    constexpr std::string_view held_field = "{held}";
    constexpr std::string_view line_field = "{line}";
    constexpr std::string_view value_field = "{value}";
    constexpr std::string_view decimals_field = "{decimals}";
    while (!text.empty()) {
        const std::size_t brace = text.find('{');
        out.append(text.substr(0, brace));
        if (brace == std::string_view::npos)
            return;
        text.remove_prefix(brace);
        if (text.substr(0, file_field.size()) == file_field) {
            append_escaped(fields.file, out, fields.names);
            text.remove_prefix(file_field.size());
        } else if (text.substr(0, subject_field.size()) == subject_field) {
            append_escaped(fields.subject, out, fields.names);
            text.remove_prefix(subject_field.size());
        } else if (text.substr(0, detail_field.size()) == detail_field) {
            append_escaped(fields.detail, out, fields.names);
            text.remove_prefix(detail_field.size());
        } else if (text.substr(0, held_field.size()) == held_field) {
            append_escaped(fields.held, out, fields.names);
            text.remove_prefix(held_field.size());
        } else if (text.substr(0, line_field.size()) == line_field) {
            out.append(fields.line);
            text.remove_prefix(line_field.size());
        } else if (text.substr(0, value_field.size()) == value_field) {
            out.append(fields.value);
            text.remove_prefix(value_field.size());
        } else if (text.substr(0, decimals_field.size()) == decimals_field) {
            out.append(fields.decimals);
            text.remove_prefix(decimals_field.size());
        } else if (text.substr(0, tool_field.size()) == tool_field) {
            out.append(fields.tool);
            text.remove_prefix(tool_field.size());
        } else {
            out.push_back('{');
            text.remove_prefix(1);
        }
    }
}

// Each line of `lines` indented by two spaces; the fields filled in where they are given.
void append_indented(std::string_view lines, const Fields* fields, std::string& out)
{
    while (!lines.empty()) {
        // The lines are split before their fields are filled in, so a value cannot add a line: a
        // line feed in a file name comes out as \x0A within its line.
        const std::size_t end = lines.find('\n');
        out.append("  ");
        // Without fields the text is copied byte for byte, so braces in the system's own words are
        // not taken for fields.
        if (fields != nullptr)
            fill_in(lines.substr(0, end), *fields, out);
        else
            out.append(lines.substr(0, end));
        out.push_back('\n');
        // The last line may lack a line feed, and npos + 1 would wrap to 0, remove nothing and
        // repeat that line without end. "a\nb" gives two indented lines, "a\n" only one, and an
        // empty text none, so rows without advice add nothing.
        lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
    }
}

}  // namespace

std::string out_of_memory_after_update_line(std::string_view doc)
{
    std::string line = "Error:  out of memory (";
    append_escaped(doc, line);
    return line + " was updated).\n";
}

std::string message_for(const Failure& failure, Names names)
{
    const MessageText* text = text_of(failure.fault);
    if (text == nullptr)
        return {};
    const std::string line = std::to_string(failure.line);
    Fields fields = fields_of(failure, line);
    fields.names = names;
    std::string message;
    fill_in(text->first_line, fields, message);
    message.push_back('\n');
    if (failure.held) {
        // The field as it was read, without the blanks at either end, cut to a readable length.
        const std::string_view held = trim_blanks(*failure.held);
        message.append("  it holds: \"");
        append_escaped(held.substr(0, shown_field_length), message, names);
        message.append(held.size() > shown_field_length ? "\"...\n" : "\"\n");
    }
    append_indented(text->advice, &fields, message);
    if (failure.fault == Fault::NotANumber || failure.fault == Fault::ShiftNotANumber ||
        failure.fault == Fault::CountNotANumber) {
        const std::string hint = not_a_number_hint(failure.held ? *failure.held : failure.subject,
                                                   failure.fault == Fault::CountNotANumber);
        if (!hint.empty()) {
            message.append("  ");
            append_escaped(hint, message, names);
            message.append("\n");
        }
    }
    append_indented(failure.reason, nullptr, message);  // the system's words, as they are
    return message;
}

// The warning of a value that no number of decimals up to the most holds.
constexpr std::string_view decimals_never_enough =
    "{tool}: warning: line {detail} of {file} gives {subject} as {held}, which is {value}; no "
    "number of decimals up to 17 writes every value of the file closely enough";

std::string warning_for(const Warning& warning, std::string_view tool, Names names)
{
    std::string line;
    const Fields fields{warning.file, warning.subject, warning.detail,   tool, warning.held, {},
                        warning.value, warning.decimals, names};
    if (warning.kind == WarningKind::DecimalsLost && warning.decimals.empty()) {
        fill_in(decimals_never_enough, fields, line);
        return line + "\n";
    }
    for (const WarningText& text : warning_texts) {
        if (text.kind == warning.kind)
            fill_in(text.line, fields, line);
    }
    return line + "\n";
}

std::string base_name_hint(std::string_view base, Names names)
{
    std::string hint;
    Fields fields{{}, base, {}, {}};
    fields.names = names;
    append_indented(base_name_hint_text, &fields, hint);
    return hint;
}

std::string swapped_arguments_hint(std::string_view tool, std::string_view source,
                                   std::string_view doc, Names names)
{
    std::string hint = "  the source file comes first, then the documentation file: did you mean ";
    hint.append(tool).append(" ");
    append_escaped(source, hint, names);
    hint.append(" ");
    append_escaped(doc, hint, names);
    return hint + "?\n";
}

std::string other_extension_advice(std::string_view tool, std::string_view there,
                                   std::string_view ext, std::string_view source,
                                   std::string_view doc, Names names)
{
    std::string advice = "  ";
    append_escaped(there, advice, names);
    advice.append(" is there: give its extension with -e, as in ").append(tool).append(" -e ");
    append_escaped(ext, advice, names);
    advice.append(" ");
    append_escaped(source, advice, names);
    advice.append(" ");
    append_escaped(doc, advice, names);
    return advice + "\n";
}

std::string other_case_advice(std::string_view there, std::string_view base,
                              std::string_view wanted, Names names)
{
    std::string advice = "  ";
    append_escaped(there, advice, names);
    if (!base.empty()) {
        advice.append(" is there: give its base name as it stands, ");
        append_escaped(base, advice, names);
    } else {
        advice.append(" is there, its name in another case: rename it to ");
        append_escaped(wanted, advice, names);
    }
    return advice + "\n";
}

// Begins with the tool's name and no indent, as it is a message of its own and not advice below
// one. The option is the user's text, hence the escaping.
std::string unknown_option_line(std::string_view tool, std::string_view option)
{
    std::string line = std::string(tool) + ": unknown option ";
    append_escaped(option, line);
    return line + "\n";
}

std::string missing_extension_line(std::string_view tool)
{
    return std::string(tool) + ": option -e needs an extension, such as -e jgw\n";
}

std::string check_line(std::string_view doc)
{
    std::string line;
    append_escaped(doc, line);
    return line + "\n";
}

namespace {

// An option's number refused: "-j takes a number of rasters at once, from 1 to 4096, not 0".
void append_range_refusal(std::string_view takes, unsigned most, std::string_view given,
                          std::string& line)
{
    line.append(takes).append(", from 1 to ").append(std::to_string(most)).append(", not ");
    append_escaped(given, line);
}

}  // namespace

std::string usage_error_line(std::string_view tool, std::string_view source_noun,
                             const UsageProblem& problem)
{
    const std::string_view detail = problem.detail;
    std::string line = std::string(tool) + ": ";
    const std::string to_help = "; " + std::string(tool) + " --help shows the command line\n";
    switch (problem.error) {
    case UsageError::None:
    case UsageError::ShiftRefused: return {};
    case UsageError::BaseNamesMissing:
        return line + "the " + std::string(source_noun) +
               "'s and the documentation file's base names are missing" + to_help;
    case UsageError::DocBaseMissing:
        return line + "the documentation file's base name is missing" + to_help;
    case UsageError::TooManyArguments:
        line.append(problem.count == 1 ? "one argument too many: "
                                       : std::to_string(problem.count) +
                                             " arguments too many, from ");
        append_escaped(detail, line);
        return line + (problem.count == 1 ? "" : " on") + to_help;
    case UsageError::UnknownOption: return unknown_option_line(tool, detail);
    case UsageError::ExtensionMissing: return missing_extension_line(tool);
    case UsageError::FolderFormOnly:
        line.append(detail).append(" goes with --all, which takes every raster of a folder");
        break;
    case UsageError::ShiftTwice:
        line.append("the Y shift is given twice, with -y and as an argument");
        break;
    case UsageError::CheckWithDiff:
        line.append("--check changes nothing and shows no diff: it goes without ").append(detail);
        break;
    case UsageError::JobsNotANumber:
        append_range_refusal("-j takes a number of rasters at once", max_jobs, detail, line);
        break;
    case UsageError::JsonWithOneDash:
        line.append("unknown option ");
        append_escaped(detail, line);
        line.append("; for a JSON report write --json");
        break;
    case UsageError::DecimalsNotANumber:
        append_range_refusal("-d takes a number of decimals", max_decimals, detail, line);
        break;
    case UsageError::ShiftAsFolder:
        append_escaped(detail, line);
        line.append(" is no folder; with --all a Y shift is given with -y, as in -y ");
        append_escaped(detail, line);
        break;
    }
    return line + "\n";
}

std::string interrupted_line(std::string_view tool, std::string_view doc, bool updated)
{
    std::string line = std::string(tool) + ": interrupted: ";
    append_escaped(doc, line);
    return line + (updated ? " was updated\n" : " is as it was\n");
}

std::string jobs_not_started_line(std::string_view tool, unsigned started, unsigned wanted,
                                  std::string_view reason)
{
    std::string line = std::string(tool) + ": ";
    if (started == 0)
        line.append("no raster could be run: no thread could be started");
    else
        line.append("only ")
            .append(std::to_string(started))
            .append(" of ")
            .append(std::to_string(wanted))
            .append(" threads could be started, for as many rasters at once");
    if (!reason.empty())
        line.append(": ").append(reason);
    return line + "\n";
}

std::string folder_write_error_line(std::string_view tool, std::string_view reason,
                                    std::uint64_t updated)
{
    std::string line = std::string(tool) + ": write error";
    if (!reason.empty())
        line.append(": ").append(reason);
    return line + " (" + std::to_string(updated) +
           (updated == 1 ? " documentation file was updated)\n"
                         : " documentation files were updated)\n");
}

std::string write_error_line(std::string_view tool, std::string_view reason, std::string_view doc,
                             bool updated)
{
    std::string line = std::string(tool) + ": write error";
    if (!reason.empty())
        line.append(": ").append(reason);
    if (!doc.empty()) {
        line.append(" (");
        append_escaped(doc, line);
        line.append(updated ? " was updated)" : " was not updated)");
    }
    return line + "\n";
}

std::string age_in_words(std::int64_t seconds)
{
    struct Unit {
        std::int64_t seconds;
        const char* name;
    };
    // Each unit from twice its size, so that a figure never reads as less than it is by much.
    constexpr Unit units[] = {{86400, "days"}, {3600, "hours"}, {60, "minutes"}};
    // The largest unit comes first and the first that fits is taken; with minutes first, three
    // days would read as 4320 minutes.
    for (const Unit& unit : units) {
        // 7200 seconds give "2 hours", 7199 give "119 minutes" and 119 fall through to seconds.
        // The figure is at least 2 here, so the plural names always fit.
        if (seconds >= 2 * unit.seconds)
            return std::to_string(seconds / unit.seconds) + " " + unit.name;
    }
    // An age below zero is shown as 0 seconds.
    const std::int64_t shown = seconds < 0 ? 0 : seconds;
    return std::to_string(shown) + (shown == 1 ? " second" : " seconds");
}

// Both lines carry the same name, as the diff compares one file before and after the run. Escaping
// keeps the header at two lines even if the name holds a line feed.
std::string diff_header(std::string_view doc)
{
    std::string name;
    append_escaped(doc, name);
    return "--- " + name + "\n+++ " + name + "\n";
}

std::string up_to_date_note(std::string_view doc)
{
    std::string note;
    append_escaped(doc, note);
    return note + " is up to date.\n";
}

// `dry_run` changes only the wording, here and in the two notes below; whether a note applies is
// for the caller to decide.
std::string line_ends_note(std::string_view doc, bool dry_run)
{
    std::string note = dry_run ? "The run would also end every line of " : "The run also ended every line of ";
    append_escaped(doc, note);
    return note + " in carriage return and line feed.\n";
}

std::string end_mark_note(std::string_view doc, bool dry_run)
{
    std::string note = dry_run ? "The run would also drop the end-of-file mark of "
                               : "The run also dropped the end-of-file mark of ";
    append_escaped(doc, note);
    return note + ".\n";
}

std::string last_line_note(std::string_view doc, bool dry_run)
{
    std::string note = dry_run ? "The run would also end the last line of "
                               : "The run also ended the last line of ";
    append_escaped(doc, note);
    // The tense has to agree with the opening: after a dry run the file still has no line end
    // there, after a real one it has.
    return note + (dry_run ? ", which has no line end," : ", which had no line end,") +
           " in carriage return and line feed.\n";
}

std::string options_help(std::string_view tool, std::string_view source_ext, bool manual_as_text)
{
    const std::string manual = manual_as_text
                                   ? "The manual: " + std::string(tool) + ".txt, beside the program\n"
                                   : "The manual page: man " + std::string(tool) + "\n";
    const std::string name(tool);
    return "The folder form, " + name + " [options] --all [folder...], updates every raster of the\n"
           "folders given, or of the current one: each source with the documentation file that a\n"
           "single call with its base name takes, with a summary line at the end.\n"
           "Options, before the file arguments:\n"
           "  -n, --dry-run  change nothing: show what the run would change, as a diff\n"
           "  -v, --verbose  after the run, show what it changed, as a diff\n"
           "  -q, --quiet    print no warnings\n"
           "  --check        change nothing: name each documentation file that a run would change\n"
           "  -e EXT, --extension=EXT\n"
           "                 the source file's extension, such as jgw, instead of " +
           std::string(source_ext) + "\n"
           "  -y SHIFT, --y-shift=SHIFT\n"
           "                 the Y shift, as the third argument gives it\n"
           "  -d N, --decimals=N\n"
           "                 write each bound and the resolution with N decimals, 1 to 17,\n"
           "                 instead of 6\n"
           "  -r, --recursive  with --all, the sub-folders too, other disks mounted there among\n"
           "                 them (no folder link)\n"
           "  -x, --one-file-system\n"
           "                 with -r, no folder on another disk than the folder given\n"
           "  -j N, --jobs=N   with --all, N rasters at once (default: one for each processor)\n"
           "  --json         a report for a script instead of the messages: one JSON object a\n"
           "                 line for each raster, and with --all a summary object last\n"
           "  --             the end of the options, before a base name that begins with a dash\n"
           "Exit status: 0 done, 1 an error message was printed, 2 wrong arguments, 3 --check found\n"
           "a file that a run would change, 128+n ended by signal n. " + manual;
}
