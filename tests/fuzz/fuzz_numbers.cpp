// Fuzzes the number reading and writing against the C library: read_decimal must take exactly
// the fields that a plain reading of the grammar takes (a field longer than max_field_length,
// blanks included, is no number), and agree bit for bit with strtod on them (which can then see
// no hexadecimal, infinity or not-a-number forms), read_count with a plain reading of the
// digits, and append_fixed6 with printf's "%.6f".
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "numbers.h"

namespace {

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Blanks at either end dropped, as the fields are read.
std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Whether `text` is a decimal number and nothing else: a sign, digits with one point at most
// and one digit at least, then an exponent letter, a sign and digits.
bool is_decimal(const std::string& text)
{
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i - start;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == text.size();
}

void check_decimal(const std::string& text)
{
    const std::string field = trimmed(text);
    const std::optional<double> got = read_decimal(text);
    if (got.has_value() != (text.size() <= max_field_length && is_decimal(field)))
        std::abort();
    if (got && !same(*got, std::strtod(field.c_str(), nullptr)))
        std::abort();
}

void check_count(const std::string& text)
{
    const std::string field = trimmed(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-'))
        negative = field[i++] == '-';
    const bool number = text.size() <= max_field_length && i < field.size() &&
                        field.find_first_not_of("0123456789", i) == std::string::npos;
    long long value = 0;
    bool too_big = false;
    for (; number && i < field.size(); ++i) {
        value = value * 10 + (field[i] - '0');
        too_big = too_big || value > 2147483648LL;
        if (too_big)
            value = 2147483649LL;
    }
    if (negative)
        value = -value;
    const bool fits = !too_big && value >= -2147483648LL && value <= 2147483647LL;
    const Count count = read_count(text);
    const CountStatus status = !number ? CountStatus::NotANumber
                               : fits  ? CountStatus::Ok
                                       : CountStatus::OutOfRange;
    if (count.status != status || (status == CountStatus::Ok && count.value != value))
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
