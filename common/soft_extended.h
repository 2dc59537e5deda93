// Extended precision in plain integer code: a value with a 64-bit significand, as the 80-bit
// extended format of IEEE 754 holds it, with addition, subtraction and multiplication each
// rounded to 64 bits, ties to even; exact halving; and the one final rounding to a double with
// subnormals, overflow to infinity and the sign of zero as IEEE 754 gives them. It serves where
// long double is not that format. The exponent has no limit of its own: every value the bounds
// can produce from doubles and 32-bit counts lies well inside the extended format's range, so
// the results are the same.
#pragma once

#include <cstdint>

class SoftExtended {
public:
    enum class Kind : unsigned char { Zero, Finite, Infinity, NaN };

    SoftExtended() = default;  // +0
    explicit SoftExtended(double value);
    explicit SoftExtended(std::int32_t count);

    friend SoftExtended operator+(const SoftExtended& a, const SoftExtended& b);
    friend SoftExtended operator-(const SoftExtended& a, const SoftExtended& b);
    friend SoftExtended operator*(const SoftExtended& a, const SoftExtended& b);

    SoftExtended halved() const;
    double to_double() const;

    // The parts of the value, to compare it with another representation of the format.
    Kind kind() const { return kind_; }
    bool negative() const { return negative_; }
    int exponent() const { return exponent_; }
    std::uint64_t significand() const { return significand_; }

private:
    static SoftExtended special(Kind kind, bool negative);
    static SoftExtended finite(bool negative, std::uint64_t significand, int exponent);
    static SoftExtended add_finite(const SoftExtended& large, const SoftExtended& small);

    Kind kind_ = Kind::Zero;
    bool negative_ = false;
    // A finite value is significand_ * 2^(exponent_ - 63), with the top bit of significand_ set.
    int exponent_ = 0;
    std::uint64_t significand_ = 0;
};
