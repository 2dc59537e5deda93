// Fuzzes the world-file reader: beyond crashes, lines 1, 5 and 6 as text mode gives them must
// each hold one number, finite, and line 1 one above zero, and those are the values; a refusal
// must name the first line that fails, a file of fewer than six lines, or what text mode refuses
// where the reader reads that far. The input has its runs written out (text_mode.h).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "memory_io.h"
#include "numbers.h"
#include "text_mode.h"
#include "zelmapw/zelmapw.h"

namespace {

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// What the reader must give for lines that text mode gives whole, judged line by line as they
// are read: a file that ends early is refused at the line that is missing.
Failure expected_for(const std::vector<std::string>& lines, double expected[3])
{
    const int numbers[] = {1, 5, 6};
    for (int i = 0; i < 3; ++i) {
        if (lines.size() < static_cast<std::size_t>(numbers[i]))
            return fail(Fault::FewerThanSixLines, "scene.tfw");
        std::string line = lines[numbers[i] - 1];
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        const std::string field = "line " + std::to_string(numbers[i]);
        const std::optional<double> value = read_decimal(line);
        if (!value)
            return fail(Fault::NotANumber, "scene.tfw", field);
        if (!std::isfinite(*value))
            return fail(Fault::NotFinite, "scene.tfw", field);
        if (i == 0 && !(*value > 0.0))
            return fail(Fault::NotPositive, "scene.tfw", field);
        expected[i] = *value;
    }
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text = with_runs(std::string(reinterpret_cast<const char*>(data), size));
    StringSource source(text, read_chunk(text, size, 7));
    TextReader infile(source, "scene.tfw", 3 * line_head_size, 2 * line_head_size);
    const SourceRead read = read_world_file(infile);
    const Failure& failure = read.failure;
    const GeoValues& values = read.values;
    const TextModeFile file = text_mode(text);
    if (file.not_single_bytes) {
        if (failure.fault != Fault::NotSingleByteText)
            std::abort();
        return 0;
    }
    double expected[3] = {};
    Failure wanted = expected_for(file.lines, expected);
    // Text after an end-of-file mark is refused when the reader gets there, looking for a line
    // that the text lacks, and never otherwise.
    if (file.text_after_end_mark && wanted.fault == Fault::FewerThanSixLines)
        wanted.fault = Fault::TextAfterEndMark;
    if (failure.fault != wanted.fault || failure.subject != wanted.subject)
        std::abort();
    if (!failure && (!same(values.rez, expected[0]) || !same(values.x, expected[1]) ||
                     !same(values.y, expected[2])))
        std::abort();
    return 0;
}
