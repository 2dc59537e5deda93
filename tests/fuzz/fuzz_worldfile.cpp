// Fuzzes the world-file reader: beyond crashes, the values must be those of lines 1, 5 and 6
// as text mode gives them, and only a file of fewer than six lines may be refused.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "memory_io.h"
#include "numbers.h"
#include "text_mode.h"
#include "zelmapw/zelmapw.h"

namespace {

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    StringSource source(text, 7);
    TextReader infile(source, "scene.tfw", 3);
    GeoValues values;
    const Failure failure = read_world_file(infile, values);
    const std::vector<std::string> lines = text_lines(text);
    if (lines.size() < 6) {
        if (failure.fault != Fault::FewerThanSixLines)
            std::abort();
        return 0;
    }
    if (failure || !same(values.rez, read_decimal(lines[0])) ||
        !same(values.x, read_decimal(lines[4])) || !same(values.y, read_decimal(lines[5])))
        std::abort();
    return 0;
}
