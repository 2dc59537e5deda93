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

// Takes an optional sign from the front of `text`; true if it was a minus.
bool take_sign(std::string_view& text)
{
    if (text.empty() || (text.front() != '+' && text.front() != '-'))
        return false;
    const bool negative = text.front() == '-';
    text.remove_prefix(1);
    return negative;
}

// The exponent part at the front of `text`, if there is one: a letter E or e, an optional sign
// and at least one digit. Returns its length, 0 if there is none, and its value, saturated.
std::size_t read_exponent(std::string_view text, long long& exponent)
{
    exponent = 0;
    if (text.empty() || (text.front() != 'e' && text.front() != 'E'))
        return 0;
    std::string_view rest = text.substr(1);
    const bool negative = take_sign(rest);
    if (rest.empty() || !is_digit(rest.front()))
        return 0;
    std::size_t i = 0;
    for (; i < rest.size() && is_digit(rest[i]); ++i) {
        if (exponent < 1000000000)
            exponent = exponent * 10 + (rest[i] - '0');
    }
    if (negative)
        exponent = -exponent;
    return text.size() - rest.size() + i;
}

}  // namespace

double read_decimal(std::string_view text)
{
    text = skip_space(text);
    const bool negative = take_sign(text);
    std::size_t point = std::string_view::npos;
    std::size_t digits = 0;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        if (is_digit(text[i]))
            ++digits;
        else if (text[i] == '.' && point == std::string_view::npos)
            point = i;
        else
            break;
    }
    if (digits == 0)
        return 0.0;
    const std::string_view mantissa = text.substr(0, i);
    if (point == std::string_view::npos)
        point = mantissa.size();
    long long exponent = 0;
    const std::string_view number = text.substr(0, i + read_exponent(text.substr(i), exponent));

    double magnitude = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), magnitude,
                                        std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        const bool overflow = leading_exponent(mantissa, point, exponent) > 0;
        magnitude = overflow ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -magnitude : magnitude;
}

Count read_count(std::string_view text)
{
    text = skip_space(text);
    const bool negative = take_sign(text);
    std::size_t i = 0;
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
