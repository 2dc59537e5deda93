// The report for --json, one object a line.
#include "json_report.h"

namespace {

bool in(unsigned char byte, unsigned char low, unsigned char high)
{
    return byte >= low && byte <= high;
}

// The length of the UTF-8 character that begins `text` at `at`, or 0 where none does: an
// overlong form, a surrogate, a code point beyond U+10FFFF, or a sequence cut short.
std::size_t utf8_length(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) {
        return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0;
    };
    const unsigned char first = byte(0);
    if (first < 0x80)
        return 1;
    const auto continues = [&](std::size_t i) { return in(byte(i), 0x80, 0xBF); };
    if (in(first, 0xC2, 0xDF))
        return continues(1) ? 2 : 0;
    if (in(first, 0xE0, 0xEF)) {
        const unsigned char low = first == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = first == 0xED ? 0x9F : 0xBF;
        return in(byte(1), low, high) && continues(2) ? 3 : 0;
    }
    if (in(first, 0xF0, 0xF4)) {
        const unsigned char low = first == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = first == 0xF4 ? 0x8F : 0xBF;
        return in(byte(1), low, high) && continues(2) && continues(3) ? 4 : 0;
    }
    return 0;
}

bool is_utf8(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8_length(text, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

void append_hex(std::string_view text, std::string& out)
{
    constexpr char digits[] = "0123456789abcdef";
    out.push_back('"');
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 0xF]);
    }
    out.push_back('"');
}

// `"key": ` after the members before it, if any.
void append_key(std::string_view key, std::string& out)
{
    out.append(out.back() == '{' ? "" : ", ");
    append_json_string(key, out);
    out.append(": ");
}

// The member `key` with the text, where it is not empty; a name that is no UTF-8 with its hex
// under `key_hex`.
void append_text(std::string_view key, std::string_view text, std::string& out)
{
    if (text.empty())
        return;
    append_key(key, out);
    append_json_string(text, out);
}

void append_name(std::string_view key, std::string_view name, std::string& out)
{
    append_text(key, name, out);
    if (name.empty() || is_utf8(name))
        return;
    append_key(std::string(key) + "_hex", out);
    append_hex(name, out);
}

void append_count(std::string_view key, std::uint64_t count, std::string& out)
{
    append_key(key, out);
    out.append(std::to_string(count));
}

// A text as the run prints it, without its last line end.
std::string_view without_line_end(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The member "warnings", the `count` lines of `warnings` without their line ends, where there
// are any.
void append_warnings(const std::string* warnings, std::size_t count, std::string& out)
{
    if (count == 0)
        return;
    append_key("warnings", out);
    out.push_back('[');
    for (std::size_t i = 0; i < count; ++i) {
        out.append(i == 0 ? "" : ", ");
        append_json_string(without_line_end(warnings[i]), out);
    }
    out.push_back(']');
}

}  // namespace

void append_json_string(std::string_view text, std::string& out)
{
    constexpr char digits[] = "0123456789abcdef";
    out.push_back('"');
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8_length(text, at);
        if (length == 0) {
            out.append("\xEF\xBF\xBD");  // U+FFFD for a byte that is no UTF-8
            ++at;
            continue;
        }
        if (length > 1) {
            out.append(text.substr(at, length));
            at += length;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(text[at++]);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out.append("\\u00");
                out.push_back(digits[c >> 4]);
                out.push_back(digits[c & 0xF]);
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    out.push_back('"');
}

std::string json_raster_line(const JsonRaster& raster)
{
    std::string line = "{";
    append_name("doc", raster.doc, line);
    append_name("source", raster.source, line);
    append_text("result", raster.result, line);
    if (raster.updated) {
        append_key("updated", line);
        line.append(*raster.updated ? "true" : "false");
    }
    append_text("message", without_line_end(raster.message), line);
    if (raster.warnings != nullptr)
        append_warnings(raster.warnings->data(), raster.warnings->size(), line);
    return line + "}\n";
}

std::string json_folder_line(std::string_view folder, std::string_view result,
                             std::string_view message, std::string_view warning)
{
    std::string line = "{";
    append_name("folder", folder, line);
    append_text("result", result, line);
    append_text("message", without_line_end(message), line);
    if (!warning.empty()) {
        const std::string warnings[] = {std::string(warning)};
        append_warnings(warnings, 1, line);
    }
    return line + "}\n";
}

std::string json_summary_line(const JsonSummary& summary)
{
    std::string counts = "{";
    append_count("rasters", summary.rasters, counts);
    append_count(summary.would ? "would be updated" : "updated", summary.updated, counts);
    append_count("up to date", summary.up_to_date, counts);
    append_count("failed", summary.failed, counts);
    append_count("sources without a documentation file", summary.sources_alone, counts);
    append_count("documentation files without a source", summary.docs_alone, counts);
    append_count("folders not listed", summary.folders_failed, counts);
    append_key("interrupted", counts);
    counts.append(summary.interrupted ? "true" : "false");
    return "{\"summary\": " + counts + "}}\n";
}
