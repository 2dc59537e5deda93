// The bounds of a raster from the centre of its upper-left cell, its cell size and its counts.
// Every intermediate result is held in the 80-bit extended format (64-bit significand, rounded
// to nearest, ties to even, after each operation) and the bound is rounded once to a double.
// The grouping of each formula decides the last bits and is kept exactly.
#pragma once

#include <cstdint>

#include "soft_extended.h"

// x - rez/2: the X of the left edge.
double min_x_bound(double x, double rez);
// (col * rez) + (x - rez/2): the X of the right edge.
double max_x_bound(std::int32_t col, double x, double rez);
// ((rez/2 + y) - row * rez) + yshift: the Y of the bottom edge, shifted.
double min_y_bound(std::int32_t row, double y, double rez, double yshift);
// (rez/2 + y) + yshift: the Y of the top edge, shifted.
double max_y_bound(double y, double rez, double yshift);

// The formulas over an arithmetic type E: long double where it is the x87 format, SoftExtended
// elsewhere. E is made from doubles and counts, and has +, -, * and the two functions below.
inline long double halve(long double value) { return value / 2.0f; }
inline double to_double(long double value) { return static_cast<double>(value); }
inline SoftExtended halve(const SoftExtended& value) { return value.halved(); }
inline double to_double(const SoftExtended& value) { return value.to_double(); }

template <class E>
double min_x_formula(double x, double rez)
{
    return to_double(E(x) - halve(E(rez)));
}

template <class E>
double max_x_formula(std::int32_t col, double x, double rez)
{
    const E product = E(col) * E(rez);
    return to_double(product + (E(x) - halve(E(rez))));
}

template <class E>
double min_y_formula(std::int32_t row, double y, double rez, double yshift)
{
    const E product = E(row) * E(rez);
    const E top = halve(E(rez)) + E(y);
    return to_double((top - product) + E(yshift));
}

template <class E>
double max_y_formula(double y, double rez, double yshift)
{
    return to_double((halve(E(rez)) + E(y)) + E(yshift));
}
