// Fuzzes the number reading and writing against the C library: read_decimal must agree bit for
// bit with strtod on text made only of the characters of decimal numbers (where strtod can see
// no hexadecimal, infinity or not-a-number forms), read_count with a plain reading of the
// digits, and append_fixed6 with printf's "%.6f".
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "numbers.h"

namespace {

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void check_decimal(const std::string& text)
{
    const std::string plain = text.substr(0, text.find_first_not_of(" \t\n\v\f\r+-.0123456789eE"));
    if (!same(read_decimal(text), std::strtod(plain.c_str(), nullptr)))
        std::abort();
}

void check_count(const std::string& text)
{
    std::size_t i = text.find_first_not_of(" \t\n\v\f\r");
    if (i == std::string::npos)
        i = text.size();
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    bool too_big = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        too_big = too_big || value > 2147483648LL;
        if (too_big)
            value = 2147483649LL;
    }
    if (negative)
        value = -value;
    const bool fits = !too_big && value >= -2147483648LL && value <= 2147483647LL;
    const Count count = read_count(text);
    if (fits != (count.status == CountStatus::Ok) || (fits && count.value != value))
        std::abort();
}

void check_fixed(const std::uint8_t* data, std::size_t size)
{
    double value;
    if (size < sizeof value)
        return;
    std::memcpy(&value, data, sizeof value);
    if (!std::isfinite(value))
        return;
    std::string ours;
    append_fixed6(ours, value);
    char theirs[400];
    std::snprintf(theirs, sizeof theirs, "%.6f", value);
    if (ours != theirs)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    check_decimal(text);
    check_count(text);
    check_fixed(data, size);
    return 0;
}
