// The text of every message, in one table. In the texts, {file} and {subject} stand for the
// failure's file and subject.
#include "messages.h"

#include <string_view>

namespace {

struct MessageText {
    Fault fault;
    std::string_view first_line;
    std::string_view advice;  // lines of what a file is and what to do, or none
};

constexpr std::string_view rename_line = "Error:  could not rename {file} to {subject}.";

// A run of these tools gives the documentation name only a complete file, so a documentation
// file that stands beside a leftover backup is complete.
constexpr MessageText message_texts[] = {
    {Fault::Rename, rename_line, ""},
    {Fault::LeftoverBackup, rename_line,
     "{subject} is left from an interrupted run: it holds the old documentation file\n"
     "{file} is missing: rename {subject} to {file}, then run again"},
    {Fault::BackupBesideDoc, rename_line,
     "{subject} is left from an interrupted run: it holds the old documentation file\n"
     "{file} is complete: delete {subject}, then run again"},
    {Fault::OpenInput, "Error opening input file {file}.", ""},
    {Fault::OpenOutput, "Error opening output file {file}.", ""},
    {Fault::Delete, "Error:  could not delete {file}.", ""},
    {Fault::ReadError, "Error reading input file {file}.", ""},
    {Fault::WriteError, "Error writing output file {file}.", ""},
    {Fault::FewerThanSixLines, "Error:  {file} has fewer than six lines.", ""},
    {Fault::CountOutOfRange, "Error:  count out of range in {file}.", ""},
    {Fault::NoColumnsLine, "Error:  no columns line before the max. X line of {file}.", ""},
    {Fault::NoRowsLine, "Error:  no rows line before the min. Y line of {file}.", ""},
    {Fault::NotANumber, "Error:  {subject} of {file} is not a number.", ""},
    {Fault::NotFinite, "Error:  {subject} of {file} is not a finite number.", ""},
    {Fault::NotPositive, "Error:  {subject} of {file} is not a positive number.", ""},
    {Fault::MissingElement, "Error:  no {subject} in {file}.", ""},
    {Fault::NotSingleByteText, "Error:  {file} is not a text file of single bytes.", ""},
    {Fault::TextAfterEndMark, "Error:  {file} has text after an end-of-file mark.", ""},
    {Fault::ShiftNotANumber, "Error:  y-shift {subject} is not a number.", ""},
    {Fault::ShiftNotFinite, "Error:  y-shift {subject} is not a finite number.", ""},
    {Fault::OutOfMemory, "Error:  out of memory.", ""},
};

const MessageText* text_of(Fault fault)
{
    for (const MessageText& text : message_texts) {
        if (text.fault == fault)
            return &text;
    }
    return nullptr;  // None and Interrupted print nothing
}

// `text` with the failure's file and subject in place of their fields, appended to `out`.
void fill_in(std::string_view text, const Failure& failure, std::string& out)
{
    constexpr std::string_view file_field = "{file}";
    constexpr std::string_view subject_field = "{subject}";
    while (!text.empty()) {
        const std::size_t brace = text.find('{');
        out.append(text.substr(0, brace));
        if (brace == std::string_view::npos)
            return;
        text.remove_prefix(brace);
        if (text.substr(0, file_field.size()) == file_field) {
            out.append(failure.file);
            text.remove_prefix(file_field.size());
        } else if (text.substr(0, subject_field.size()) == subject_field) {
            out.append(failure.subject);
            text.remove_prefix(subject_field.size());
        } else {
            out.push_back('{');
            text.remove_prefix(1);
        }
    }
}

// Each line of `lines` indented by two spaces; the fields filled in where `failure` is given.
void append_indented(std::string_view lines, const Failure* failure, std::string& out)
{
    while (!lines.empty()) {
        const std::size_t end = lines.find('\n');
        out.append("  ");
        if (failure != nullptr)
            fill_in(lines.substr(0, end), *failure, out);
        else
            out.append(lines.substr(0, end));
        out.push_back('\n');
        lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
    }
}

}  // namespace

std::string message_for(const Failure& failure)
{
    const MessageText* text = text_of(failure.fault);
    if (text == nullptr)
        return {};
    std::string message;
    fill_in(text->first_line, failure, message);
    message.push_back('\n');
    append_indented(text->advice, &failure, message);
    append_indented(failure.reason, nullptr, message);  // the system's words, as they are
    return message;
}
