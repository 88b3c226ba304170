// The exact decimal expansion of a double: every binary double is a finite
// decimal fraction. The rare paths of the formatters round from it, so that
// no value, however large or small, goes through an inexact conversion.
#pragma once

namespace lasmean {

// Upper bound on the significant digits of a double (2^-1074 has 751).
constexpr int exact_digits_max = 800;

struct ExactDecimal {
  char d[exact_digits_max];  // significant digits, '1'..'9' first; no trailing zeros
  int n;                     // number of digits; 0 for zero
  int exp;                   // value = 0.d[0]d[1]... * 10^exp
};

// |v| for finite v.
void exact_decimal(double v, ExactDecimal& out);

// Rounds the digits to keep `keep` of them (keep >= 0), ties away from zero,
// on the exact expansion. A carry out of the first digit adds one to exp.
// Leaves at most `keep` digits in out (trailing zeros not trimmed).
void round_digits(ExactDecimal& x, int keep);

}  // namespace lasmean
