// The bound formulas and their extended-precision arithmetic.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "bounds.h"

namespace {

TEST(Bounds, WorkedExample)
{
    // rez 2.5, x 100.25, y 209.75, col 40, row 30, yshift -0.5:
    // min X = 100.25 - 1.25 = 99; max X = 40 * 2.5 + 99 = 199;
    // min Y = (1.25 + 209.75) - 30 * 2.5 - 0.5 = 135.5; max Y = 211 - 0.5 = 210.5.
    EXPECT_EQ(min_x_bound(100.25, 2.5), 99.0);
    EXPECT_EQ(max_x_bound(40, 100.25, 2.5), 199.0);
    EXPECT_EQ(min_y_bound(30, 209.75, 2.5, -0.5), 135.5);
    EXPECT_EQ(max_y_bound(209.75, 2.5, -0.5), 210.5);
}

TEST(Bounds, IntermediatesKeepSixtyFourBits)
{
    // rez = 1 + 2^-52, x = 0, col = 3. In 64 bits the product 3 + 3 * 2^-52 is exact, and
    // 3 + 3 * 2^-52 - (0.5 + 2^-53) = 2.5 + 5 * 2^-53, which rounds to the double 2.5 + 2^-51
    // (the spacing of doubles near 2.5 is 2^-51 = 4 * 2^-53). Rounding the product to a double
    // first would give 3 + 2^-50 (a tie, to even) and the sum 2.5 + 7 * 2^-53, hence 2.5 + 2^-50.
    const double rez = 1.0 + std::ldexp(1.0, -52);
    EXPECT_EQ(max_x_bound(3, 0.0, rez), 2.5 + std::ldexp(1.0, -51));
}

TEST(Bounds, GroupingOfTheMinYFormula)
{
    // ((rez/2 + y) - row * rez) + yshift with rez 1, y 2^64, row 1, yshift -2^64:
    // 0.5 + 2^64 rounds to 2^64 in 64 bits (the half is below half the spacing 2^1), minus 1
    // is 2^64 - 1 exactly, plus -2^64 gives -1. In doubles 2^64 - 1 rounds back to 2^64 and
    // the bound would be 0; so would subtracting the product from y before adding the half.
    const double big = std::ldexp(1.0, 64);
    EXPECT_EQ(min_y_bound(1, big, 1.0, -big), -1.0);
}

TEST(Bounds, GroupingOfTheMaxXFormula)
{
    // col * rez + (x - rez/2) with col 7051, rez 52.653, x -369877.810129, each step rounded to
    // a 64-bit significand (worked out in exact fractions): the double 0x1.520aa5d28d004p+10,
    // 1352.1663710000003. Adding x to the product before taking the half gives the double
    // above it, 0x1.520aa5d28d005p+10; a search of 2 million realistic inputs found 25 such.
    EXPECT_EQ(max_x_bound(7051, -369877.810129, 52.653), 0x1.520aa5d28d004p+10);
}

TEST(Bounds, OverflowGivesInfinityAndZeroTimesInfinityNaN)
{
    EXPECT_TRUE(std::isinf(max_x_bound(10, 0.0, 1e308)));
    EXPECT_TRUE(std::isnan(max_x_bound(0, 0.0, HUGE_VAL)));
}

TEST(Bounds, NegativeZeroComesThrough)
{
    const double bound = min_x_bound(-0.0, 0.0);
    EXPECT_EQ(bound, 0.0);
    EXPECT_TRUE(std::signbit(bound));
}

}  // namespace
