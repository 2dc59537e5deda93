// Extended precision in plain integer code. Sums and products are formed exactly or with a
// sticky bit in 128 bits and then rounded once to 64 bits.
#include "soft_extended.h"

#include <cstring>

namespace {

using u64 = std::uint64_t;

constexpr u64 top_bit = u64{1} << 63;

// A 128-bit unsigned number.
struct Wide {
    u64 hi = 0;
    u64 lo = 0;
};

int leading_zeros(u64 x)
{
    int count = 0;
    for (u64 bit = top_bit; bit != 0 && (x & bit) == 0; bit >>= 1)
        ++count;
    return count;
}

int leading_zeros(const Wide& x) { return x.hi != 0 ? leading_zeros(x.hi) : 64 + leading_zeros(x.lo); }

Wide shift_left(const Wide& x, int n)
{
    if (n == 0)
        return x;
    if (n >= 64)
        return {x.lo << (n - 64), 0};
    return {(x.hi << n) | (x.lo >> (64 - n)), x.lo << n};
}

// Shifts right; every bit shifted out is kept as a sticky 1 in the lowest bit.
Wide shift_right_sticky(const Wide& x, long n)
{
    if (n == 0)
        return x;
    if (n >= 128)
        return {0, (x.hi | x.lo) != 0 ? u64{1} : u64{0}};
    Wide out;
    u64 lost;
    if (n >= 64) {
        const int m = static_cast<int>(n - 64);
        out = {0, m == 0 ? x.hi : x.hi >> m};
        lost = x.lo | (m == 0 ? 0 : x.hi << (64 - m));
    } else {
        const int m = static_cast<int>(n);
        out = {x.hi >> m, (x.lo >> m) | (x.hi << (64 - m))};
        lost = x.lo << (64 - m);
    }
    if (lost != 0)
        out.lo |= 1;
    return out;
}

// a + b; `carry` is set when the sum needs a 129th bit.
Wide add(const Wide& a, const Wide& b, bool& carry)
{
    Wide sum{a.hi + b.hi, a.lo + b.lo};
    if (sum.lo < a.lo)
        ++sum.hi;
    carry = sum.hi < a.hi || (sum.hi == a.hi && sum.lo < a.lo);
    return sum;
}

// a - b, for a >= b.
Wide subtract(const Wide& a, const Wide& b)
{
    Wide difference{a.hi - b.hi, a.lo - b.lo};
    if (a.lo < b.lo)
        --difference.hi;
    return difference;
}

Wide multiply(u64 a, u64 b)
{
    const u64 a_lo = a & 0xffffffffu, a_hi = a >> 32;
    const u64 b_lo = b & 0xffffffffu, b_hi = b >> 32;
    const u64 low = a_lo * b_lo;
    const u64 mid1 = a_hi * b_lo;
    const u64 mid2 = a_lo * b_hi;
    const u64 high = a_hi * b_hi;
    const u64 middle = (low >> 32) + (mid1 & 0xffffffffu) + (mid2 & 0xffffffffu);
    return {high + (mid1 >> 32) + (mid2 >> 32) + (middle >> 32),
            (middle << 32) | (low & 0xffffffffu)};
}

// Rounds to nearest, ties to even, dropping the lowest `bits` bits of `x` (1 to 64).
// `overflow` is set when rounding up carries out of the top.
u64 round_off(u64 x, int bits, bool& overflow)
{
    const u64 kept = bits == 64 ? 0 : x >> bits;
    const u64 rest = bits == 64 ? x : x & ((u64{1} << bits) - 1);
    const u64 half = u64{1} << (bits - 1);
    const bool up = rest > half || (rest == half && (kept & 1) != 0);
    const u64 rounded = kept + (up ? 1 : 0);
    overflow = bits < 64 ? (rounded >> (64 - bits)) != 0 : false;
    return rounded;
}

}  // namespace

SoftExtended SoftExtended::special(Kind kind, bool negative)
{
    SoftExtended value;
    value.kind_ = kind;
    value.negative_ = negative;
    return value;
}

SoftExtended SoftExtended::finite(bool negative, std::uint64_t significand, int exponent)
{
    SoftExtended value;
    value.kind_ = Kind::Finite;
    value.negative_ = negative;
    value.significand_ = significand;
    value.exponent_ = exponent;
    return value;
}

SoftExtended::SoftExtended(double value)
{
    u64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    negative_ = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    const u64 fraction = bits & ((u64{1} << 52) - 1);
    if (biased == 0x7ff) {
        kind_ = fraction == 0 ? Kind::Infinity : Kind::NaN;
    } else if (biased == 0 && fraction == 0) {
        kind_ = Kind::Zero;
    } else if (biased == 0) {  // subnormal: fraction * 2^-1074
        kind_ = Kind::Finite;
        const int shift = leading_zeros(fraction);
        significand_ = fraction << shift;
        exponent_ = (63 - shift) - 1074;
    } else {
        kind_ = Kind::Finite;
        significand_ = (fraction | (u64{1} << 52)) << 11;
        exponent_ = biased - 1023;
    }
}

SoftExtended::SoftExtended(std::int32_t count)
{
    if (count == 0)
        return;
    negative_ = count < 0;
    const u64 magnitude = negative_ ? u64{0} - static_cast<u64>(static_cast<std::int64_t>(count))
                                    : static_cast<u64>(count);
    const int shift = leading_zeros(magnitude);
    kind_ = Kind::Finite;
    significand_ = magnitude << shift;
    exponent_ = 63 - shift;
}

namespace {

// The finite value m * 2^(exponent - 127), m with its top bit set, rounded to 64 bits.
struct Rounded {
    u64 significand;
    int exponent;
};

Rounded round_to_64(const Wide& m, int exponent)
{
    const u64 half = top_bit;
    const bool up = m.lo > half || (m.lo == half && (m.hi & 1) != 0);
    if (!up)
        return {m.hi, exponent};
    if (m.hi == ~u64{0})
        return {top_bit, exponent + 1};
    return {m.hi + 1, exponent};
}

}  // namespace

SoftExtended operator+(const SoftExtended& a, const SoftExtended& b)
{
    using Kind = SoftExtended::Kind;
    if (a.kind_ == Kind::NaN || b.kind_ == Kind::NaN)
        return SoftExtended::special(Kind::NaN, false);
    if (a.kind_ == Kind::Infinity || b.kind_ == Kind::Infinity) {
        if (a.kind_ == Kind::Infinity && b.kind_ == Kind::Infinity && a.negative_ != b.negative_)
            return SoftExtended::special(Kind::NaN, false);
        return a.kind_ == Kind::Infinity ? a : b;
    }
    if (a.kind_ == Kind::Zero && b.kind_ == Kind::Zero)
        return SoftExtended::special(Kind::Zero, a.negative_ && b.negative_);
    if (a.kind_ == Kind::Zero)
        return b;
    if (b.kind_ == Kind::Zero)
        return a;
    // The one with the larger magnitude gives the sign.
    const bool a_larger = a.exponent_ > b.exponent_ ||
                          (a.exponent_ == b.exponent_ && a.significand_ >= b.significand_);
    return a_larger ? SoftExtended::add_finite(a, b) : SoftExtended::add_finite(b, a);
}

// The sum of two finite nonzero values, `large` of the larger magnitude.
SoftExtended SoftExtended::add_finite(const SoftExtended& large, const SoftExtended& small)
{
    const Wide big{large.significand_, 0};
    const Wide aligned = shift_right_sticky(
        Wide{small.significand_, 0}, static_cast<long>(large.exponent_) - small.exponent_);
    int exponent = large.exponent_;
    Wide m;
    if (large.negative_ == small.negative_) {
        bool carry = false;
        m = add(big, aligned, carry);
        if (carry) {
            m = shift_right_sticky(m, 1);
            m.hi |= top_bit;
            ++exponent;
        }
    } else {
        m = subtract(big, aligned);
        if (m.hi == 0 && m.lo == 0)  // exact cancellation gives +0 when rounding to nearest
            return special(Kind::Zero, false);
        // Bits were lost to the sticky bit only when the exponents differ by two or more, and
        // then at most one leading bit cancels, so the sticky bit stays below the rounding point.
        const int shift = leading_zeros(m);
        m = shift_left(m, shift);
        exponent -= shift;
    }
    const Rounded r = round_to_64(m, exponent);
    return finite(large.negative_, r.significand, r.exponent);
}

SoftExtended operator-(const SoftExtended& a, const SoftExtended& b)
{
    SoftExtended negated = b;
    negated.negative_ = !b.negative_;
    return a + negated;
}

SoftExtended operator*(const SoftExtended& a, const SoftExtended& b)
{
    using Kind = SoftExtended::Kind;
    const bool negative = a.negative_ != b.negative_;
    if (a.kind_ == Kind::NaN || b.kind_ == Kind::NaN)
        return SoftExtended::special(Kind::NaN, false);
    if (a.kind_ == Kind::Infinity || b.kind_ == Kind::Infinity) {
        if (a.kind_ == Kind::Zero || b.kind_ == Kind::Zero)
            return SoftExtended::special(Kind::NaN, false);
        return SoftExtended::special(Kind::Infinity, negative);
    }
    if (a.kind_ == Kind::Zero || b.kind_ == Kind::Zero)
        return SoftExtended::special(Kind::Zero, negative);

    // The product of two significands lies in [2^126, 2^128).
    Wide m = multiply(a.significand_, b.significand_);
    int exponent = a.exponent_ + b.exponent_;
    if ((m.hi & top_bit) != 0)
        ++exponent;
    else
        m = shift_left(m, 1);
    const Rounded r = round_to_64(m, exponent);
    return SoftExtended::finite(negative, r.significand, r.exponent);
}

SoftExtended SoftExtended::halved() const
{
    SoftExtended half = *this;
    if (kind_ == Kind::Finite)
        --half.exponent_;
    return half;
}

double SoftExtended::to_double() const
{
    u64 bits = negative_ ? top_bit : 0;
    switch (kind_) {
    case Kind::Zero: break;
    case Kind::Infinity: bits |= u64{0x7ff} << 52; break;
    case Kind::NaN: bits = u64{0x7ff8} << 48; break;
    case Kind::Finite:
        if (exponent_ >= -1022) {
            // Normal: keep 53 of the 64 bits.
            bool overflow = false;
            u64 kept = round_off(significand_, 11, overflow);
            int exponent = exponent_;
            if (overflow) {
                kept >>= 1;
                ++exponent;
            }
            if (exponent > 1023)
                bits |= u64{0x7ff} << 52;
            else
                bits |= (static_cast<u64>(exponent + 1023) << 52) | (kept & ((u64{1} << 52) - 1));
        } else {
            // Subnormal: the value in units of 2^-1074. A result that rounds up to 2^52 units is
            // the smallest normal double, whose bits are those same 2^52.
            const long drop = -1011L - exponent_;  // more than 11
            if (drop <= 64) {
                bool overflow = false;
                bits |= round_off(significand_, static_cast<int>(drop), overflow);
            }
        }
        break;
    }
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
