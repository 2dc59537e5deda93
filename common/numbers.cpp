// Number reading and writing. A decimal number is checked here against its grammar and only
// then handed to std::from_chars, which rounds correctly and ignores the locale, and which
// must not see forms such as "inf", "nan" or a leading "+". A value is written from its exact
// binary digits, in whole-number arithmetic.
#include "numbers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>
#include <type_traits>

#include "fields.h"

namespace {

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

// A whole number of up to 36 limbs of 32 bits, the least significant first: enough for the
// largest double in units of 10^-17, below 2^1082, with a limb to spare for a shift's carry.
class WholeNumber {
public:
    explicit WholeNumber(std::uint64_t value)
        : limbs_{static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32)},
          size_(value >> 32 != 0 ? 2 : 1)
    {
    }

    bool is_zero() const { return size_ == 1 && limbs_[0] == 0; }

    // Multiplies by `factor`.
    void multiply(std::uint32_t factor)
    {
        std::uint64_t carry = 0;
        for (int i = 0; i < size_; ++i) {
            carry += std::uint64_t{limbs_[i]} * factor;
            limbs_[i] = static_cast<std::uint32_t>(carry);
            carry >>= 32;
        }
        if (carry != 0)
            limbs_[size_++] = static_cast<std::uint32_t>(carry);
    }

    // Multiplies by 2^bits.
    void shift_left(int bits)
    {
        const int whole = bits / 32;
        const int part = bits % 32;
        limbs_[size_] = 0;
        for (int i = size_; i >= 0; --i) {
            const std::uint32_t low = i > 0 && part != 0 ? limbs_[i - 1] >> (32 - part) : 0;
            limbs_[i + whole] = (limbs_[i] << part) | low;
        }
        for (int i = 0; i < whole; ++i)
            limbs_[i] = 0;
        size_ += whole + 1;
        trim();
    }

    // Divides by 2^bits, rounding to the nearest whole number, a half to the even one.
    void shift_right_to_nearest(int bits)
    {
        const bool half = bit(bits - 1);
        bool below_half = false;
        for (int i = 0; i < size_ && 32 * i < bits - 1; ++i) {
            const int in_limb = bits - 1 - 32 * i;  // this limb's bits below the half's, if < 32
            const std::uint32_t mask = in_limb >= 32 ? ~std::uint32_t{0}
                                                     : (std::uint32_t{1} << in_limb) - 1;
            below_half = below_half || (limbs_[i] & mask) != 0;
        }
        const int whole = bits / 32;
        const int part = bits % 32;
        if (whole >= size_) {
            limbs_[0] = 0;
            size_ = 1;
        } else {
            for (int i = 0; i + whole < size_; ++i) {
                const std::uint32_t high =
                    i + whole + 1 < size_ && part != 0 ? limbs_[i + whole + 1] << (32 - part) : 0;
                limbs_[i] = (limbs_[i + whole] >> part) | high;
            }
            size_ -= whole;
            trim();
        }
        if (half && (below_half || (limbs_[0] & 1) != 0))
            add_one();
    }

    // Divides by `divisor`, giving the remainder.
    std::uint32_t divide_by(std::uint32_t divisor) { return divide_with(divisor); }

    // The same by a constant, so that no division is made.
    template <std::uint32_t divisor>
    std::uint32_t divide()
    {
        return divide_with(std::integral_constant<std::uint32_t, divisor>());
    }

private:
    // Divides by `divisor`, a number or a constant's type, giving the remainder.
    template <class Divisor>
    std::uint32_t divide_with(Divisor divisor)
    {
        std::uint64_t remainder = 0;
        for (int i = size_ - 1; i >= 0; --i) {
            const std::uint64_t part = (remainder << 32) | limbs_[i];
            limbs_[i] = static_cast<std::uint32_t>(part / divisor);
            remainder = part % divisor;
        }
        trim();
        return static_cast<std::uint32_t>(remainder);
    }

    bool bit(int index) const
    {
        return index >= 0 && index < 32 * size_ && ((limbs_[index / 32] >> (index % 32)) & 1) != 0;
    }

    void add_one()
    {
        int i = 0;
        while (i < size_ && ++limbs_[i] == 0)
            ++i;
        if (i == size_)
            limbs_[size_++] = 1;
    }

    void trim()
    {
        while (size_ > 1 && limbs_[size_ - 1] == 0)
            --size_;
    }

    std::uint32_t limbs_[36] = {};
    int size_;
};

// 10 to the power `exponent`, from 0 to 9.
std::uint32_t power_of_ten(int exponent)
{
    std::uint32_t power = 1;
    while (exponent-- > 0)
        power *= 10;
    return power;
}

// Writes `value` as `count` digits at least, zeros first, ending before `end`; gives its first.
char* put_digits(char* end, std::uint32_t value, int count)
{
    for (int i = 0; i < count || value != 0; ++i) {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return end;
}

}  // namespace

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

// The double's exact value in units of the last decimal, rounded, and its digits: the
// conversion of the standard library gives the same, but with some 170 KB of tables and code
// that every run would map in to write five numbers.
bool append_fixed(std::string& out, double value, int decimals)
{
    if (!std::isfinite(value) || decimals < 0 || decimals > max_decimals)
        return false;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const int biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);
    std::uint64_t significand = bits & ((std::uint64_t{1} << 52) - 1);
    int exponent = -1074;  // of the least significant bit
    if (biased_exponent != 0) {
        significand |= std::uint64_t{1} << 52;
        exponent = biased_exponent - 1075;
    }
    // The value in units of the last decimal, exactly, then rounded to a whole number.
    const int low = decimals < 9 ? decimals : 9;  // the decimals of the first factor
    WholeNumber units(significand);
    units.multiply(power_of_ten(low));
    if (decimals > low)
        units.multiply(power_of_ten(decimals - low));
    if (exponent >= 0)
        units.shift_left(exponent);
    else
        units.shift_right_to_nearest(-exponent);

    // Digits from the last: the decimals, the point, then the whole part nine at a time. The
    // largest finite double has 309 digits before the point.
    char digits[1 + 309 + 1 + max_decimals];
    char* first = digits + sizeof digits;
    if (decimals == 6) {
        first = put_digits(first, units.divide<1000000>(), 6);  // the common case, at once
    } else if (decimals > 0) {
        first = put_digits(first, units.divide_by(power_of_ten(low)), low);
        if (decimals > low)
            first = put_digits(first, units.divide_by(power_of_ten(decimals - low)), decimals - low);
    }
    if (decimals > 0)
        *--first = '.';
    do {
        const std::uint32_t group = units.divide<1000000000>();
        first = put_digits(first, group, units.is_zero() ? 1 : 9);
    } while (!units.is_zero());
    if (negative)
        *--first = '-';
    out.append(first, digits + sizeof digits);
    return true;
}

bool append_fixed6(std::string& out, double value) { return append_fixed(out, value, 6); }
