// Fixed-point formatting of "%W.Pf": round to nearest on the exact binary
// value, an exact tie away from zero (0.125 gives "0.13"), as the legacy C
// library printed. glibc rounds ties to even, so printf cannot be used.
#pragma once

namespace lasmean {

// Room a caller must leave for one field: sign, 309 integer digits of the
// largest double, the point and up to 17 decimals, or the width if larger.
constexpr int fixed_field_max = 330;

// Writes v right-aligned in at least `width` characters with `prec`
// decimals (0 <= prec <= 17) and returns one past the last character
// written. Up to fixed_field_max bytes at `out` may be used as scratch,
// so the caller must leave that much room. Negative values that round to zero keep their sign ("-0.00");
// infinities and NaN are "inf", "-inf" and "nan".
char* format_fixed(char* out, double v, int prec, int width);

}  // namespace lasmean
