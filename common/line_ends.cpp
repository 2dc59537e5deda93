// Line ends and byte-order marks, read and written.
#include "line_ends.h"

#include <cstring>

#include "byte_scans.h"

std::size_t settle_line_ends(char* text, std::size_t size, bool text_ends, std::size_t& held,
                             bool& turned)
{
    held = 0;
    if (!text_ends) {
        while (size > 0 && text[size - 1] == carriage_return) {
            --size;
            ++held;
        }
    }
    char* const stop = text + size;
    char* out = static_cast<char*>(std::memchr(text, carriage_return, size));
    if (out == nullptr || !has_lone_return(out, stop - out))
        return size;  // pairs only: a line is given without them and copied with them
    turned = true;
    const char* in = out;
    while (in < stop) {
        const char* const run = in;
        while (in < stop && *in == carriage_return)
            ++in;
        const std::size_t returns = static_cast<std::size_t>(in - run);
        if (in < stop && *in == line_feed) {
            *out++ = line_feed;
            ++in;
        } else {
            std::memset(out, line_feed, returns);
            out += returns;
        }
        const void* next = std::memchr(in, carriage_return, stop - in);
        const char* segment_end = next ? static_cast<const char*>(next) : stop;
        std::memmove(out, in, segment_end - in);
        out += segment_end - in;
        in = segment_end;
    }
    return out - text;
}

ByteOrderMark byte_order_mark_of(std::string_view first_bytes)
{
    const auto begins = [&](std::string_view mark) {
        return first_bytes.substr(0, mark.size()) == mark;
    };
    if (begins("\xFF\xFE") || begins("\xFE\xFF") || begins(std::string_view("\0\0\xFE\xFF", 4)))
        return ByteOrderMark::NotSingleByte;
    return begins(utf8_byte_order_mark) ? ByteOrderMark::Utf8 : ByteOrderMark::None;
}

std::string with_crlf_line_ends(std::string_view text)
{
    std::string lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t feed = text.find(line_feed, start);
        if (feed == std::string_view::npos) {
            lines.append(text.substr(start));
            break;
        }
        lines.append(text.substr(start, feed - start)).append(crlf_line_end);
        start = feed + 1;
    }
    return lines;
}

void WrittenLines::feed(std::string_view bytes)
{
    if (!started_) {
        started_ = true;
        if (bytes.substr(0, utf8_byte_order_mark.size()) == utf8_byte_order_mark)
            bytes.remove_prefix(utf8_byte_order_mark.size());
    }
    rest_ = bytes;
}

bool WrittenLines::next(std::string_view& piece, bool& ends_line)
{
    if (rest_.empty())
        return false;
    const std::size_t feed = rest_.find(line_feed);
    ends_line = false;
    if (return_held_) {
        return_held_ = false;
        if (feed != 0) {
            piece = "\r";
            in_line_ = true;
            return true;
        }
    }
    std::string_view text = rest_.substr(0, feed);
    const bool ends = !text.empty() && text.back() == carriage_return;
    if (ends)
        text.remove_suffix(1);
    piece = text;
    if (feed == std::string_view::npos) {
        return_held_ = ends;
        in_line_ = in_line_ || !text.empty();
        rest_ = {};
        return true;
    }
    ends_line = true;
    in_line_ = false;
    rest_.remove_prefix(feed + 1);
    return true;
}

bool WrittenLines::finish(std::string_view& held)
{
    const bool unended = in_line_ || return_held_;
    held = return_held_ ? "\r" : "";
    return_held_ = false;
    in_line_ = false;
    return unended;
}
