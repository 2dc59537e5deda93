// The integer extended arithmetic, checked bit for bit against the x87 format of long double
// over generated inputs weighted toward the hard cases.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "bounds.h"
#include "soft_extended.h"

namespace {

constexpr bool native_is_x87 = LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384;

using u64 = std::uint64_t;

double from_bits(u64 bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

u64 bits_of(double value)
{
    u64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// True when `soft` and `native` are the same value of the format, the sign of zero included;
// every NaN equals every NaN.
bool same_value(const SoftExtended& soft, long double native)
{
    using Kind = SoftExtended::Kind;
    if (std::isnan(native))
        return soft.kind() == Kind::NaN;
    if (soft.kind() == Kind::NaN || soft.negative() != std::signbit(native))
        return false;
    if (std::isinf(native))
        return soft.kind() == Kind::Infinity;
    if (native == 0)
        return soft.kind() == Kind::Zero;
    // The x87 layout: 64 bits of significand with its explicit top bit, then 15 bits of
    // exponent biased by 16383 and the sign.
    unsigned char raw[sizeof(long double)];
    std::memcpy(raw, &native, sizeof raw);
    u64 significand;
    std::memcpy(&significand, raw, sizeof significand);
    const int biased = (raw[8] | (raw[9] << 8)) & 0x7fff;
    return soft.kind() == Kind::Finite && soft.significand() == significand &&
           soft.exponent() == biased - 16383;
}

bool same_double(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || bits_of(a) == bits_of(b);
}

// Doubles of every kind, weighted toward those that make rounding hard.
class Inputs {
public:
    explicit Inputs(u64 seed) : random_(seed) {}

    double next_double()
    {
        switch (pick(10)) {
        case 0: return from_bits(random_());  // anything, NaNs and infinities included
        case 1: {  // a coordinate or cell size of any magnitude from 1e-20 to 1e15
            const double magnitude = std::pow(10.0, uniform(-20.0, 15.0));
            return pick(2) ? magnitude : -magnitude;
        }
        case 2: return from_bits((random_() & 0x800fffffffffffffu));  // subnormal or zero
        case 3: return from_bits((random_() & 0x800fffffffffffffu) | (u64{0x7fe - pick(3)} << 52));
        case 4: return pick(2) ? 0.0 : -0.0;
        case 5: return sparse();  // few bits: sums and products that tie exactly
        case 6: return std::ldexp(sparse(), static_cast<int>(pick(130)) - 65);
        case 7: return static_cast<double>(next_count()) * (pick(2) ? 0.5 : 1.0);
        default: return std::ldexp(1.0 + uniform(0.0, 1.0), static_cast<int>(pick(80)) - 40);
        }
    }

    // A partner of `a`: equal, opposite, a neighbour, or shifted by about 64 bits, so that sums
    // cancel or land on the rounding point.
    double partner(double a)
    {
        switch (pick(6)) {
        case 0: return a;
        case 1: return -a;
        case 2: return std::nextafter(a, pick(2) ? HUGE_VAL : -HUGE_VAL);
        case 3: return std::ldexp(a, -(static_cast<int>(pick(8)) + 60)) * (pick(2) ? 1 : -1);
        case 4: {  // below the 64th bit of `a`, where only a sticky bit tells ties apart
            const int scale = std::ilogb(a == 0 || !std::isfinite(a) ? 1.0 : a);
            return std::ldexp(sparse(), scale - 62 - static_cast<int>(pick(18)));
        }
        default: return next_double();
        }
    }

    // A power of two 63 to 66 binary places above `value`, of either sign: added to a full
    // 64-bit `value`, its lowest bits fall out of a 128-bit window just where `value`'s top
    // bit makes a tie, so that only a sticky bit rounds the sum right.
    double power_above(long double value)
    {
        const int scale = value == 0 || !std::isfinite(value) ? 0 : std::ilogb(value);
        return std::ldexp(pick(2) ? 1.0 : -1.0, scale + 63 + static_cast<int>(pick(4)));
    }

    std::int32_t next_count()
    {
        constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
        constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
        switch (pick(6)) {
        case 0: return pick(2) ? lowest : highest;
        case 1: return static_cast<std::int32_t>(pick(5)) - 2;
        case 2: return static_cast<std::int32_t>((u64{1} << pick(31)) + pick(2)) * (pick(2) ? 1 : -1);
        case 3: return pick(2) ? lowest + static_cast<std::int32_t>(pick(3)) : highest - static_cast<std::int32_t>(pick(3));
        default: return static_cast<std::int32_t>(random_());
        }
    }

private:
    u64 pick(u64 n) { return random_() % n; }
    double uniform(double low, double high)
    {
        return std::uniform_real_distribution<double>(low, high)(random_);
    }
    // 1 + up to three random low bits among the 52 of the fraction.
    double sparse()
    {
        u64 fraction = 0;
        for (u64 n = pick(4); n > 0; --n)
            fraction |= u64{1} << pick(52);
        const double value = from_bits((u64{1023} << 52) | fraction);
        return pick(2) ? value : -value;
    }

    std::mt19937_64 random_;
};

class SoftExtendedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!native_is_x87)
            GTEST_SKIP() << "long double is not the x87 format here";
    }
};

TEST_F(SoftExtendedTest, MatchesX87OperationByOperation)
{
    Inputs inputs(20261222);
    for (int i = 0; i < 1000000; ++i) {
        const double a = inputs.next_double();
        const double b = inputs.partner(a);
        const std::int32_t count = inputs.next_count();
        const long double na = a, nb = b, nc = count;
        const SoftExtended sa(a), sb(b), sc(count);
        ASSERT_TRUE(same_value(sa, na)) << a;
        ASSERT_TRUE(same_value(sc, nc)) << count;
        ASSERT_TRUE(same_value(sa + sb, na + nb)) << a << " + " << b;
        ASSERT_TRUE(same_value(sa - sb, na - nb)) << a << " - " << b;
        ASSERT_TRUE(same_value(sc * sb, nc * nb)) << count << " * " << b;
        ASSERT_TRUE(same_value(sa * sb, na * nb)) << a << " * " << b;
        ASSERT_TRUE(same_value(sa.halved(), na / 2.0f)) << a;
        // Sums of extended values, not only of doubles, and their final rounding.
        const SoftExtended mixed = sc * sb + sa;
        const long double native_mixed = nc * nb + na;
        ASSERT_TRUE(same_value(mixed, native_mixed)) << count << " * " << b << " + " << a;
        ASSERT_TRUE(same_double(mixed.to_double(), static_cast<double>(native_mixed)))
            << count << " * " << b << " + " << a;
        const double far = inputs.power_above(nc * nb);
        ASSERT_TRUE(same_value(SoftExtended(far) + sc * sb, far + nc * nb))
            << far << " + " << count << " * " << b;
    }
}

TEST_F(SoftExtendedTest, GivesTheSameBoundsAsX87)
{
    Inputs inputs(4);
    for (int i = 0; i < 1000000; ++i) {
        const double x = inputs.next_double();
        const double rez = inputs.partner(x);
        const double y = inputs.next_double();
        const double yshift = inputs.partner(y);
        const std::int32_t count = inputs.next_count();
        ASSERT_TRUE(same_double(min_x_formula<SoftExtended>(x, rez),
                                min_x_formula<long double>(x, rez)))
            << x << " " << rez;
        ASSERT_TRUE(same_double(max_x_formula<SoftExtended>(count, x, rez),
                                max_x_formula<long double>(count, x, rez)))
            << count << " " << x << " " << rez;
        ASSERT_TRUE(same_double(min_y_formula<SoftExtended>(count, y, rez, yshift),
                                min_y_formula<long double>(count, y, rez, yshift)))
            << count << " " << y << " " << rez << " " << yshift;
        ASSERT_TRUE(same_double(max_y_formula<SoftExtended>(y, rez, yshift),
                                max_y_formula<long double>(y, rez, yshift)))
            << y << " " << rez << " " << yshift;
    }
}

// Hand-worked cases that hold on every platform, whatever long double is.
TEST(SoftExtended, RoundsTiesToEvenAndKeepsSignedZeros)
{
    const double one = 1.0;
    const double tie = std::ldexp(1.0, -64);  // half the spacing of 64-bit values at 1
    // 1 + 2^-64 is a tie between 1 and 1 + 2^-63: the even one, 1, wins.
    const SoftExtended sum = SoftExtended(one) + SoftExtended(tie);
    EXPECT_EQ(sum.significand(), u64{1} << 63);
    EXPECT_EQ(sum.exponent(), 0);
    // 1 + 3 * 2^-64 is a tie between 1 + 2^-63 (odd) and 1 + 2^-62: the latter.
    const SoftExtended up = SoftExtended(one) + SoftExtended(3 * tie);
    EXPECT_EQ(up.significand(), (u64{1} << 63) + 2);
    // 4097 * (1 + 2^-52) lies in [2^12, 2^13); as a 64-bit significand it is
    // (4097 + 4097 * 2^-52) * 2^51 = 4097 * 2^51 + 2048.5, a tie that goes to the even 2048.
    const SoftExtended product =
        SoftExtended(std::int32_t{4097}) * SoftExtended(1.0 + std::ldexp(1.0, -52));
    EXPECT_EQ(product.significand(), (u64{4097} << 51) + 2048);
    EXPECT_EQ(product.exponent(), 12);

    // 5419 * 1702043188199811 = 2^63 + 1, exact in 64 bits. 2^128 minus it is just below the
    // midpoint 2^128 - 2^63 of the neighbours 2^128 - 2^64 and 2^128 (spacing 2^64), so it
    // rounds down to 2^128 - 2^64. The last 1 falls out of a 128-bit window when aligned, and
    // only the sticky bit keeps the sum from looking like a tie, which would go to 2^128.
    const SoftExtended odd_product =
        SoftExtended(std::int32_t{5419}) * SoftExtended(1702043188199811.0);
    const SoftExtended below = SoftExtended(std::ldexp(1.0, 128)) - odd_product;
    EXPECT_EQ(below.significand(), ~u64{0});
    EXPECT_EQ(below.exponent(), 127);

    EXPECT_TRUE(std::signbit((SoftExtended(-0.0) + SoftExtended(-0.0)).to_double()));
    EXPECT_FALSE(std::signbit((SoftExtended(-0.0) + SoftExtended(0.0)).to_double()));
    EXPECT_FALSE(std::signbit((SoftExtended(-2.5) + SoftExtended(2.5)).to_double()));
    EXPECT_TRUE(std::signbit((SoftExtended(-0.0) - SoftExtended(0.0)).to_double()));
    EXPECT_TRUE(std::signbit((SoftExtended(std::int32_t{-3}) * SoftExtended(0.0)).to_double()));
    EXPECT_TRUE(std::isnan((SoftExtended(HUGE_VAL) * SoftExtended(0.0)).to_double()));
    EXPECT_TRUE(std::isnan((SoftExtended(HUGE_VAL) - SoftExtended(HUGE_VAL)).to_double()));
}

TEST(SoftExtended, RoundsOnceToADouble)
{
    const double smallest = std::numeric_limits<double>::denorm_min();
    const double largest = std::numeric_limits<double>::max();
    struct Case {
        const char* name;
        SoftExtended value;
        double expected;
    };
    const Case cases[] = {
        // 1 + 2^-53 is a tie between 1 and the next double: to even.
        {"tie to even", SoftExtended(1.0) + SoftExtended(std::ldexp(1.0, -53)), 1.0},
        {"above the tie", SoftExtended(1.0) + SoftExtended(std::ldexp(1.0, -53)) +
                              SoftExtended(std::ldexp(1.0, -62)),
         1.0 + std::ldexp(1.0, -52)},
        {"subnormal kept", SoftExtended(smallest) * SoftExtended(std::int32_t{3}), 3 * smallest},
        // Half the smallest subnormal is a tie between 0 and it: to even, 0.
        {"half the smallest subnormal", SoftExtended(smallest).halved(), 0.0},
        {"three quarters of it rounds up", SoftExtended(smallest).halved() +
                                               SoftExtended(smallest).halved().halved(),
         smallest},
        {"tiny negative keeps its sign", SoftExtended(-smallest).halved().halved(), -0.0},
        {"overflow to infinity", SoftExtended(largest) * SoftExtended(std::int32_t{2}), HUGE_VAL},
        // The largest double plus half its spacing is a tie that rounds up, past the range.
        {"tie past the largest", SoftExtended(largest) + SoftExtended(std::ldexp(1.0, 970)),
         HUGE_VAL},
        {"just below that tie", SoftExtended(largest) + SoftExtended(std::ldexp(1.0, 969)),
         largest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(same_double(c.value.to_double(), c.expected)) << c.value.to_double();
    }
}

}  // namespace
