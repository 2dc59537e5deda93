// Fuzzes the metadata reader: beyond crashes, a title must be single words joined by single
// spaces, the values must describe a raster (counts of at least 1, a finite cell size above
// zero, finite coordinates), and a refusal must be one of the reader's or text mode's own. The
// input has its runs written out (text_mode.h).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "memory_io.h"
#include "text_mode.h"
#include "zelmap/zelmap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text = with_runs(std::string(reinterpret_cast<const char*>(data), size));
    StringSource source(text, read_chunk(text, size, 5));
    TextReader infile(source, "scene.fgd", 3 * line_head_size, 2 * line_head_size);
    const SourceRead read = read_metadata(infile);
    const Failure& failure = read.failure;
    const GeoValues& values = read.values;
    if (failure) {
        const Fault fault = failure.fault;
        if (fault != Fault::MissingElement && fault != Fault::MissingElementNearLine &&
            fault != Fault::CountOutOfRange &&
            fault != Fault::NotANumber && fault != Fault::CountNotANumber &&
            fault != Fault::NotFinite &&
            fault != Fault::NotPositive && fault != Fault::NotSingleByteText &&
            fault != Fault::TextAfterEndMark && fault != Fault::TitleTooLong &&
            fault != Fault::NotTwoNumbers)
            std::abort();
        return 0;
    }
    const std::string& title = values.title;
    if (!values.row || !values.col || *values.row < 1 || *values.col < 1 ||
        !std::isfinite(values.x) || !std::isfinite(values.y) || !std::isfinite(values.rez) ||
        !(values.rez > 0.0) || title.find("  ") != std::string::npos ||
        title.find('\n') != std::string::npos || title.find('\r') != std::string::npos ||
        (!title.empty() && (title.front() == ' ' || title.back() == ' ')))
        std::abort();
    return 0;
}
