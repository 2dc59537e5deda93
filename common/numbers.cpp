// Number reading and writing. The extent of a decimal number is found here by its grammar and only that
// text is handed to std::from_chars, which rounds correctly and ignores the locale, and which
// must not see forms such as "inf", "nan" or a leading "+".
#include "numbers.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace {

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view skip_space(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && is_space(text[i]))
        ++i;
    return text.substr(i);
}

// The decimal exponent of the leading significant digit, saturated: positive means at least
// 1, negative below 1. Used only to tell an overflow from an underflow.
long long leading_exponent(std::string_view digits, std::size_t point, long long exponent)
{
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (!is_digit(digits[i]) || digits[i] == '0')
            continue;
        const long long place = i < point ? static_cast<long long>(point - i) - 1
                                          : -static_cast<long long>(i - point);
        return place + exponent;
    }
    return 0;
}

}  // namespace

double read_decimal(std::string_view text)
{
    text = skip_space(text);
    bool negative = false;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t start = i;
    std::size_t point = std::string_view::npos;
    std::size_t digits = 0;
    for (; i < text.size(); ++i) {
        if (is_digit(text[i]))
            ++digits;
        else if (text[i] == '.' && point == std::string_view::npos)
            point = i - start;
        else
            break;
    }
    if (digits == 0)
        return 0.0;
    const std::size_t mantissa_end = i;
    if (point == std::string_view::npos)
        point = mantissa_end - start;

    // An exponent counts only when at least one digit follows the letter and its sign.
    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool exponent_negative = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            exponent_negative = text[j] == '-';
            ++j;
        }
        if (j < text.size() && is_digit(text[j])) {
            for (; j < text.size() && is_digit(text[j]); ++j) {
                if (exponent < 1000000000)
                    exponent = exponent * 10 + (text[j] - '0');
            }
            if (exponent_negative)
                exponent = -exponent;
            i = j;
        }
    }

    const std::string_view number = text.substr(start, i - start);
    double magnitude = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), magnitude,
                                        std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        const bool overflow =
            leading_exponent(text.substr(start, mantissa_end - start), point, exponent) > 0;
        magnitude = overflow ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -magnitude : magnitude;
}

Count read_count(std::string_view text)
{
    text = skip_space(text);
    bool negative = false;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulated as a negative number, whose range holds the most negative count.
    constexpr long long lowest = std::numeric_limits<std::int32_t>::min();
    const long long limit = negative ? lowest : -static_cast<long long>(
                                                    std::numeric_limits<std::int32_t>::max());
    long long value = 0;
    Count count;
    for (; i < text.size() && is_digit(text[i]); ++i) {
        value = value * 10 - (text[i] - '0');
        if (value < limit) {
            count.status = CountStatus::OutOfRange;
            return count;
        }
    }
    count.value = static_cast<std::int32_t>(negative ? value : -value);
    return count;
}

void append_fixed6(std::string& out, double value)
{
    // The largest finite double has 309 digits before the point.
    char digits[1 + 309 + 1 + 6];
    const auto result =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
    out.append(digits, result.ptr);
}
