// Bounds in the x87 extended format, which long double is on x86 with GCC and Clang.
// The build refuses other formats: their last digits would differ.
#include "bounds.h"

#include <limits>

static_assert(std::numeric_limits<long double>::digits == 64 &&
                  std::numeric_limits<long double>::max_exponent == 16384,
              "the bounds need long double to be the 80-bit extended format (x86)");

namespace {

using Extended = long double;

// Halving is exact: the divisor 2 is a power of two.
Extended half_of(double rez) { return Extended(rez) / 2.0f; }

}  // namespace

double min_x_bound(double x, double rez)
{
    const Extended left = Extended(x) - half_of(rez);
    return static_cast<double>(left);
}

double max_x_bound(std::int32_t col, double x, double rez)
{
    const Extended product = Extended(col) * rez;
    const Extended left = Extended(x) - half_of(rez);
    return static_cast<double>(product + left);
}

double min_y_bound(std::int32_t row, double y, double rez, double yshift)
{
    const Extended product = Extended(row) * rez;
    const Extended top = half_of(rez) + y;
    const Extended bottom = top - product;
    return static_cast<double>(bottom + yshift);
}

double max_y_bound(double y, double rez, double yshift)
{
    const Extended top = half_of(rez) + y;
    return static_cast<double>(top + yshift);
}
