// The bounds in the arithmetic of this build: long double where it is the x87 extended format,
// the integer SoftExtended elsewhere or when ZEL_PORTABLE_ARITHMETIC asks for it.
#include "bounds.h"

#include <cfloat>

namespace {

#if !defined(ZEL_PORTABLE_ARITHMETIC) && LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384
using Extended = long double;
#else
using Extended = SoftExtended;
#endif

}  // namespace

double min_x_bound(double x, double rez) { return min_x_formula<Extended>(x, rez); }

double max_x_bound(std::int32_t col, double x, double rez)
{
    return max_x_formula<Extended>(col, x, rez);
}

double min_y_bound(std::int32_t row, double y, double rez, double yshift)
{
    return min_y_formula<Extended>(row, y, rez, yshift);
}

double max_y_bound(double y, double rez, double yshift)
{
    return max_y_formula<Extended>(y, rez, yshift);
}
