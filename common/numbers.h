// Numbers as text: the decimal numbers and counts that the tools read, and the six-decimal
// form in which they write values. A field holds one number in a plain decimal form and
// nothing else, or it holds no number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The longest value field that can hold a number: no number that a person or a program writes
// is longer, and a longer field is no number.
inline constexpr std::size_t max_field_length = 1000;

// Reads the whole of `field`, blanks at either end dropped, as one decimal number: an optional
// sign, digits with at most one decimal point and at least one digit, and an optional exponent
// (E or e, an optional sign, digits). Anything else in the field, nothing, or a field longer than
// max_field_length, is no number.
// The result is correctly rounded and independent of the locale; a magnitude too large for a
// double gives an infinity of its sign, one too small the nearest double.
std::optional<double> read_decimal(std::string_view field);

enum class CountStatus { Ok, NotANumber, OutOfRange };

struct Count {
    CountStatus status = CountStatus::NotANumber;
    std::int32_t value = 0;
};

// Reads the whole of `field`, blanks at either end dropped, as a 32-bit signed integer: an
// optional sign and decimal digits, nothing else, in no more than max_field_length characters.
// Digits whose value lies outside the 32-bit range give OutOfRange.
Count read_count(std::string_view field);

// How many decimals the tools write a value with: six, as the format has it, unless asked for
// more or fewer, up to the most.
inline constexpr int default_decimals = 6;
inline constexpr int max_decimals = 17;

// Appends `value` in fixed point with `decimals` decimals (0 to max_decimals), as "%.*f" writes
// it in the C locale: the exact digits of the double rounded to the nearest unit of the last
// decimal, ties to even, and a minus sign whenever the sign bit is set (so -0.0 gives
// "-0.000000"). `value` must be finite; false, and nothing appended, if it is not.
bool append_fixed(std::string& out, double value, int decimals);
// The same with six decimals, as "%f" writes it.
bool append_fixed6(std::string& out, double value);
