// A file as text mode gives it, by a plain reading of the rules: the oracle that the fuzz
// targets hold the readers and the pass against. Byte by byte: a UTF-16 or UTF-32 byte-order
// mark makes no text of single bytes; a UTF-8 one is dropped; the text ends at the first
// Ctrl-Z, after which only Ctrl-Z may stand; carriage returns before a line feed are one line
// end with it, and every other carriage return is one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct TextModeFile {
    bool not_single_bytes = false;
    bool byte_order_mark = false;
    bool text_after_end_mark = false;
    std::vector<std::string> lines;  // each with a line feed for its line end
};

inline TextModeFile text_mode(const std::string& bytes)
{
    TextModeFile file;
    std::string_view rest = bytes;
    for (std::string_view wide : {std::string_view("\xFF\xFE"), std::string_view("\xFE\xFF"),
                                  std::string_view("\0\0\xFE\xFF", 4)}) {
        if (rest.substr(0, wide.size()) == wide)
            file.not_single_bytes = true;
    }
    if (file.not_single_bytes)
        return file;
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") {
        file.byte_order_mark = true;
        rest.remove_prefix(3);
    }
    const std::size_t mark = rest.find('\x1a');
    if (mark != std::string_view::npos) {
        file.text_after_end_mark = rest.find_first_not_of('\x1a', mark) != std::string_view::npos;
        rest = rest.substr(0, mark);
    }
    std::string line;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        std::size_t ends = 1;
        if (c == '\r') {
            std::size_t next = i;
            while (next < rest.size() && rest[next] == '\r')
                ++next;
            const bool feed = next < rest.size() && rest[next] == '\n';
            ends = feed ? 1 : next - i;  // before a line feed, one line end; alone, one each
            i = feed ? next : next - 1;
        }
        for (std::size_t end = 0; end < ends; ++end) {
            file.lines.push_back(line + '\n');
            line.clear();
        }
    }
    if (!line.empty())
        file.lines.push_back(line);
    return file;
}

// The fuzz input with its runs written out: an escape byte (0x1B), a count byte k and a byte b
// stand for (k + 1) * 97 bytes b, up to 24,832, longer than the fuzzers' read buffers, so that
// runs of carriage returns, Ctrl-Z or blanks of every length reach the readers. An escape byte
// without two bytes after it, or once the bytes reach 20 KiB, is itself.
inline std::string with_runs(const std::string& input)
{
    std::string bytes;
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (input[i] == '\x1b' && i + 2 < input.size() && bytes.size() < 20 * 1024) {
            const std::size_t count = (static_cast<unsigned char>(input[i + 1]) + 1u) * 97u;
            bytes.append(count, input[i + 2]);
            i += 2;
        } else {
            bytes.push_back(input[i]);
        }
    }
    return bytes;
}

// How much a source gives at a time: `small`, so that lines cross the reads' boundaries, for an
// input as it came; reads of a page where runs were written out, which a small read would make
// thousands of, and slow the fuzzer down.
inline std::size_t read_chunk(const std::string& text, std::size_t input_size, std::size_t small)
{
    return text.size() > input_size ? 4093 : small;
}
