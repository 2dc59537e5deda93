// Fuzzes the rewrite pass. The first byte of the input chooses the georeferencing values, the
// read chunk and the buffer size; the rest is the documentation file, with its runs written out
// (text_mode.h). Beyond crashes, it checks
// that every line gives exactly one line out and that every line no key matches comes out byte
// for byte, with only its line end turned, a byte-order mark kept in front; and that only
// what text mode refuses, and values that describe no raster, are refused.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "all_keys.h"
#include "rewrite.h"
#include "memory_io.h"
#include "text_mode.h"

namespace {

GeoValues values_for(unsigned char choice)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double sizes[] = {2.0, -0.5, 0.0, 1e300, inf, 4.9e-324, 1e-7, 123456.789};
    GeoValues values;
    values.rez = sizes[choice & 7];
    values.x = (choice & 8) ? -0.0 : 1e15;
    values.y = (choice & 16) ? 199.0 : -inf;
    values.title = "fuzz";
    if (choice & 64) {
        values.col = 10;
        values.row = -20;
    }
    return values;
}

std::vector<std::string> output_lines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        end = end == std::string::npos ? bytes.size() : end + 1;
        lines.push_back(bytes.substr(start, end - start));
        start = end;
    }
    return lines;
}

const DocKey* key_of(const std::string& line)
{
    for (const DocKey& entry : all_keys) {
        if (line.compare(0, entry.key.size(), entry.key) == 0)
            return &entry;
    }
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const unsigned char choice = data[0];
    const std::string doc = with_runs(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    const GeoValues values = values_for(choice);
    const double yshift = (choice & 32) ? 500.0 : 0.0;
    StringSource source(doc, read_chunk(doc, size - 1, 1 + (choice >> 7) * 4096));
    StringSink sink;
    // Buffers that start small and grow, so that inputs of a few kilobytes reach every branch
    // of the growth and of lines longer than a buffer.
    TextReader bakfile(source, "scene.bak", 2 * line_head_size * (1 + (choice & 3)),
                       2 * line_head_size);
    TextWriter outfile(sink, "scene.doc", 1 + (choice & 12) * 1000, 1 + (choice & 12));
    const Failure failure = rewrite_lines(bakfile, outfile, Rewrite{all_keys, values, yshift});
    const TextModeFile text = text_mode(doc);
    const bool no_text = text.not_single_bytes || text.text_after_end_mark;
    if (failure) {
        const Fault fault = failure.fault;
        const bool refused_text = (fault == Fault::NotSingleByteText && text.not_single_bytes) ||
                                  (fault == Fault::TextAfterEndMark && text.text_after_end_mark);
        if (!refused_text && fault != Fault::CountOutOfRange && fault != Fault::CountNotANumber &&
            fault != Fault::NoColumnsLine && fault != Fault::NoRowsLine &&
            fault != Fault::NotFinite)
            std::abort();
        return 0;
    }
    if (no_text || outfile.flush())
        std::abort();

    std::string output = sink.text;
    if (text.byte_order_mark) {
        if (output.compare(0, 3, "\xEF\xBB\xBF") != 0)
            std::abort();
        output.erase(0, 3);
    }
    const std::vector<std::string>& in = text.lines;
    const std::vector<std::string> out = output_lines(output);
    if (in.size() != out.size())
        std::abort();
    for (std::size_t i = 0; i < in.size(); ++i) {
        const DocKey* key = key_of(in[i]);
        const bool copied = key == nullptr || key->action == KeyAction::Columns ||
                            key->action == KeyAction::Rows;
        if (copied && out[i] != crlf(in[i]))
            std::abort();
        if (!copied && (out[i].size() < 2 || out[i].compare(out[i].size() - 2, 2, "\r\n") != 0))
            std::abort();
    }
    return 0;
}
