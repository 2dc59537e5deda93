// Fuzzes the metadata reader: beyond crashes, a title must be single words joined by single
// spaces, and a refusal must be a missing element or a count out of range.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "memory_io.h"
#include "zelmap/zelmap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    StringSource source(text, 5);
    TextReader infile(source, "scene.fgd", 2);
    GeoValues values;
    const Failure failure = read_metadata(infile, values);
    if (failure) {
        if (failure.fault != Fault::MissingElement && failure.fault != Fault::CountOutOfRange)
            std::abort();
        return 0;
    }
    const std::string& title = values.title;
    if (!values.row || !values.col || title.find("  ") != std::string::npos ||
        title.find('\n') != std::string::npos || title.find('\r') != std::string::npos ||
        (!title.empty() && (title.front() == ' ' || title.back() == ' ')))
        std::abort();
    return 0;
}
