// Numbers as text: the decimal numbers and counts that the tools read, and the six-decimal
// form in which they write values. Only the plain decimal forms are read; anything else reads
// by its leading decimal part.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Skips leading white space, then reads an optional sign, digits with at most one decimal
// point and at least one digit, and an optional exponent. Text in which no number begins
// gives 0. The result is correctly rounded and independent of the locale; a magnitude too
// large for a double gives an infinity of its sign, one too small the nearest double.
double read_decimal(std::string_view text);

enum class CountStatus { Ok, OutOfRange };

struct Count {
    CountStatus status = CountStatus::Ok;
    std::int32_t value = 0;
};

// Skips leading white space, then reads an optional sign and decimal digits up to the first
// other character, as a 32-bit signed integer. Text without digits gives 0; digits whose value
// lies outside the 32-bit range give OutOfRange.
Count read_count(std::string_view text);

// Appends `value` in fixed point with six decimals, as "%f" writes it in the C locale: the
// exact digits of the double rounded to the nearest millionth, ties to even, and a minus sign
// whenever the sign bit is set (so -0.0 gives "-0.000000"). `value` must be finite.
void append_fixed6(std::string& out, double value);
