// Number reading and writing. A decimal number is checked here against its grammar and only
// then handed to std::from_chars, which rounds correctly and ignores the locale, and which
// must not see forms such as "inf", "nan" or a leading "+".
#include "numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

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

std::string_view trim_blanks(std::string_view field)
{
    while (!field.empty() && is_blank(field.front()))
        field.remove_prefix(1);
    while (!field.empty() && is_blank(field.back()))
        field.remove_suffix(1);
    return field;
}

std::optional<double> read_decimal(std::string_view field)
{
    if (field.size() > max_field_length)
        return std::nullopt;
    std::string_view text = trim_blanks(field);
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
        return std::nullopt;
    const std::string_view mantissa = text.substr(0, i);
    if (point == std::string_view::npos)
        point = mantissa.size();
    long long exponent = 0;
    const std::size_t length = i + read_exponent(text.substr(i), exponent);
    if (length != text.size())
        return std::nullopt;

    double magnitude = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), magnitude,
                                        std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        const bool overflow = leading_exponent(mantissa, point, exponent) > 0;
        magnitude = overflow ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -magnitude : magnitude;
}

Count read_count(std::string_view field)
{
    if (field.size() > max_field_length)
        return {};
    std::string_view text = trim_blanks(field);
    // from_chars takes a minus sign but no plus sign; after either, a digit must follow.
    std::size_t first_digit = 0;
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    else if (!text.empty() && text.front() == '-')
        first_digit = 1;
    Count count;
    if (text.size() <= first_digit || !is_digit(text[first_digit]))
        return count;
    const char* const end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, count.value);
    if (result.ptr != end)
        count.status = CountStatus::NotANumber;
    else if (result.ec == std::errc::result_out_of_range)
        count.status = CountStatus::OutOfRange;
    else
        count.status = CountStatus::Ok;
    return count;
}

bool append_fixed6(std::string& out, double value)
{
    // The largest finite double has 309 digits before the point.
    char digits[1 + 309 + 1 + 6];
    const auto result =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
    if (result.ec != std::errc() || !std::isfinite(value))
        return false;
    out.append(digits, result.ptr);
    return true;
}
