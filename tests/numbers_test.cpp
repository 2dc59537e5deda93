// Number reading and the six-decimal output.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "numbers.h"

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

bool same_double(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(ReadDecimal, ReadsAFieldThatHoldsOneNumber)
{
    struct Case {
        const char* name;
        std::string text;
        double expected;
    };
    const Case cases[] = {
        {"plain", "101.0", 101.0},
        {"exponent form", "2.0000000000E+00", 2.0},
        {"small exponent letter", "1.01e2", 101.0},
        {"negative exponent", "25e-1", 2.5},
        {"blanks at either end", " \t-3.5\t ", -3.5},
        {"plus sign", "+7", 7.0},
        {"point without digits after", "5.", 5.0},
        {"point without digits before", ".25", 0.25},
        {"negative zero keeps its sign", "-0", -0.0},
        {"beyond the range of a double", "1e999", infinity},
        {"beyond the range, negative", "-1.5e400", -infinity},
        {"many digits beyond the range", std::string(400, '9'), infinity},
        {"the longest field", std::string(999, ' ') + "7", 7.0},
        {"huge exponent", "1e99999999999999999999", infinity},
        {"below the range", "1e-400", 0.0},
        {"below the range, negative", "-1e-400", -0.0},
        {"tiny digits, then a large exponent", "0.0000001e-320", 0.0},
        {"zero with a huge exponent", "0e99999999999", 0.0},
        {"smallest subnormal", "4.9406564584124654e-324", 4.9406564584124654e-324},
        // 0.1 lies between two doubles; the correctly rounded one is the nearer.
        {"correctly rounded", "0.1", 0.1},
        // 2^53 + 1 is a tie between 2^53 and 2^53 + 2: the even one wins.
        {"ties to even", "9007199254740993", 9007199254740992.0},
        // Rounded to 64 bits first and then to a double, it would be one unit off: the decimal
        // lies just below the midpoint of two doubles, 64 bits round it onto that midpoint,
        // and the tie then goes to the even double above.
        {"rounded once", "0.81300192550", 0x1.a041c9d3370dfp-1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<double> got = read_decimal(c.text);
        ASSERT_TRUE(got.has_value());
        EXPECT_TRUE(same_double(*got, c.expected)) << *got;
    }
}

// Each of these once read as its leading number, or as 0.
TEST(ReadDecimal, RefusesAFieldThatHoldsAnythingElse)
{
    const std::string texts[] = {
        "500000,5", "abc", "", "   ", "12abc", "1 2", "0x10", "inf", "nan", "-", ".", "1.2.3",
        "3e", "3e+", "+-5", "5OO", "\v5", "5\n", "\xEF\xBB\xBF" "5",
        // No number that a person or a program writes is longer.
        std::string(1000, ' ') + "7", std::string(1001, '9'),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(read_decimal(text).has_value());
    }
}

TEST(ReadCount, ReadsAFieldThatHoldsOneWholeNumber)
{
    struct Case {
        const char* name;
        const char* text;
        CountStatus status;
        std::int32_t value;
    };
    const Case cases[] = {
        {"plain", "40", CountStatus::Ok, 40},
        {"beyond 16 bits", "40000", CountStatus::Ok, 40000},
        {"negative", "-12", CountStatus::Ok, -12},
        {"plus sign", "+12", CountStatus::Ok, 12},
        {"blanks at either end", " \t12 \t", CountStatus::Ok, 12},
        {"largest", "2147483647", CountStatus::Ok, 2147483647},
        {"smallest", "-2147483648", CountStatus::Ok, -2147483647 - 1},
        {"leading zeros", "000000000000000012", CountStatus::Ok, 12},
        {"one past the largest", "2147483648", CountStatus::OutOfRange, 0},
        {"one past the smallest", "-2147483649", CountStatus::OutOfRange, 0},
        {"far beyond", "99999999999999999999", CountStatus::OutOfRange, 0},
        // Each of these once read as its leading digits, or as 0.
        {"letters after the digits", "512abc", CountStatus::NotANumber, 0},
        {"decimal part", "640.0", CountStatus::NotANumber, 0},
        {"exponent", "1e3", CountStatus::NotANumber, 0},
        {"digit group comma", "1,500", CountStatus::NotANumber, 0},
        {"digit group space", "2 000", CountStatus::NotANumber, 0},
        {"far beyond, then letters", "99999999999999999999x", CountStatus::NotANumber, 0},
        {"no digits", "abc", CountStatus::NotANumber, 0},
        {"empty", "", CountStatus::NotANumber, 0},
        {"sign alone", "-", CountStatus::NotANumber, 0},
        {"two signs", "+-5", CountStatus::NotANumber, 0},
    };
    EXPECT_EQ(read_count(std::string(998, ' ') + "12").status, CountStatus::Ok);
    EXPECT_EQ(read_count(std::string(999, ' ') + "12").status, CountStatus::NotANumber);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Count got = read_count(c.text);
        EXPECT_EQ(got.status, c.status);
        if (c.status == CountStatus::Ok) {
            EXPECT_EQ(got.value, c.value);
        }
    }
}

TEST(AppendFixed6, WritesSixDecimals)
{
    struct Case {
        const char* name;
        double value;
        const char* expected;
    };
    const Case cases[] = {
        {"whole", 120.0, "120.000000"},
        {"below one", 0.5, "0.500000"},
        {"negative", -2.25, "-2.250000"},
        // 0.0078125 is exactly half way between 0.007812 and 0.007813.
        {"tie goes to even", 0.0078125, "0.007812"},
        // 0.0234375 = 3/128 is half way between 0.023437 and 0.023438.
        {"tie goes to even, upwards", 0.0234375, "0.023438"},
        {"negative zero", -0.0, "-0.000000"},
        {"negative, rounding to zero", -0.0000004, "-0.000000"},
        {"exact digits of a large double", 123456789012345678.0, "123456789012345680.000000"},
        // 2^70 = 1180591620717411303424, every digit exact.
        {"beyond 18 digits", 1180591620717411303424.0, "1180591620717411303424.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = "x=";
        append_fixed6(out, c.value);
        EXPECT_EQ(out, std::string("x=") + c.expected);
    }
    std::string largest;
    append_fixed6(largest, std::numeric_limits<double>::max());
    EXPECT_EQ(largest.size(), 309u + 7u);
}

// The digits against those of the standard library's conversion, which rounds the exact value
// of the double too, over doubles of every kind: any bits, every power of two and its
// neighbours, whole numbers of 4 to 53 bits times powers of two from 2^-60 to 2^60 (exact halves
// of a millionth among them), values a hair from a half millionth, and magnitudes from 1e-12 to
// 1e12, those of coordinates and cell sizes among them.
TEST(AppendFixed6, GivesTheDigitsOfTheStandardConversionForEveryKindOfDouble)
{
    std::vector<double> values;
    std::mt19937_64 random(20261225);
    for (int i = 0; i < 100000; ++i) {
        const std::uint64_t bits = random();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value))
            values.push_back(value);
    }
    for (int exponent = -1074; exponent <= 1023; ++exponent) {
        const double power = std::ldexp(1.0, exponent);
        for (const double value : {power, std::nextafter(power, 0.0), std::nextafter(power, 1e308)})
            values.push_back(value);
    }
    std::uniform_int_distribution<int> shift(-60, 60);
    for (int i = 0; i < 100000; ++i) {
        const double few_bits = static_cast<double>(random() >> (11 + random() % 50));
        values.push_back(std::ldexp(few_bits, shift(random)));
    }
    std::uniform_int_distribution<std::int64_t> millionths(-10'000'000'000'000, 10'000'000'000'000);
    for (int i = 0; i < 100000; ++i) {
        const double half = (static_cast<double>(millionths(random)) + 0.5) / 1e6;
        double below = half;
        double above = half;
        values.push_back(half);
        for (int step = 0; step < 2; ++step) {
            below = std::nextafter(below, -1e308);
            above = std::nextafter(above, 1e308);
            values.push_back(below);
            values.push_back(above);
        }
    }
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 100000; ++i)
        values.push_back(unit(random) * std::pow(10.0, shift(random) / 5));

    int differ = 0;
    for (const double value : values) {
        char expected[400];
        const auto end = std::to_chars(expected, expected + sizeof expected, value,
                                       std::chars_format::fixed, 6);
        std::string ours;
        ASSERT_TRUE(append_fixed6(ours, value));
        if (ours != std::string(expected, end.ptr) && ++differ <= 5) {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &value, sizeof bits);
            ADD_FAILURE() << "bits " << std::hex << bits << ": " << ours << " against "
                          << std::string(expected, end.ptr);
        }
    }
    EXPECT_EQ(differ, 0);
}

// Every number of decimals that -d takes, and none: the same digits as the standard library's
// conversion, over doubles of any bits, every power of two and values of coordinates and cell
// sizes; the largest double with the most decimals fills the whole number's room.
TEST(AppendFixed, GivesTheDigitsOfTheStandardConversionForEveryNumberOfDecimals)
{
    std::vector<double> values = {std::numeric_limits<double>::max(),
                                  -std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::denorm_min(), 0.0, -0.0,
                                  139.6917, 1e-7, 0.000833333333333333, 35.6895, 500000.25};
    std::mt19937_64 random(20270104);
    for (int i = 0; i < 5000; ++i) {
        const std::uint64_t bits = random();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value))
            values.push_back(value);
    }
    for (int exponent = -1074; exponent <= 1023; exponent += 7)
        values.push_back(std::ldexp(1.0, exponent));
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 5000; ++i)
        values.push_back(unit(random) * std::pow(10.0, static_cast<double>(i % 16) - 8));
    int differ = 0;
    for (int decimals = 0; decimals <= max_decimals; ++decimals) {
        for (const double value : values) {
            char expected[400];
            const auto end = std::to_chars(expected, expected + sizeof expected, value,
                                           std::chars_format::fixed, decimals);
            std::string ours;
            ASSERT_TRUE(append_fixed(ours, value, decimals));
            if (ours != std::string(expected, end.ptr) && ++differ <= 5)
                ADD_FAILURE() << decimals << " decimals: " << ours << " against "
                              << std::string(expected, end.ptr);
        }
    }
    EXPECT_EQ(differ, 0);
    std::string none;
    EXPECT_FALSE(append_fixed(none, 1.0, max_decimals + 1));
    EXPECT_EQ(none, "");
}

}  // namespace
