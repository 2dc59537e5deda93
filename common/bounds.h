// The bounds of a raster from the centre of its upper-left cell, its cell size and its counts.
// Every intermediate result is held in the 80-bit extended format (64-bit significand, rounded
// to nearest, ties to even, after each operation) and the bound is rounded once to a double.
// The grouping of each formula decides the last bits and is kept exactly.
#pragma once

#include <cstdint>

// x - rez/2: the X of the left edge.
double min_x_bound(double x, double rez);
// (col * rez) + (x - rez/2): the X of the right edge.
double max_x_bound(std::int32_t col, double x, double rez);
// ((rez/2 + y) - row * rez) + yshift: the Y of the bottom edge, shifted.
double min_y_bound(std::int32_t row, double y, double rez, double yshift);
// (rez/2 + y) + yshift: the Y of the top edge, shifted.
double max_y_bound(double y, double rez, double yshift);
