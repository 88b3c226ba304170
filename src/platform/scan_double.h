// Whole-token decimal to double, correctly rounded: the LAS run reads depths
// and curve values at full precision. A token must be a decimal number and
// nothing else (sign, digits, point, exponent); "inf", "nan", hexadecimal
// and values beyond the double range are not numbers.
#pragma once

#include <cmath>
#include <cstdint>

#include "classic/averaging/float_scan.h"
#include "platform/decimal.h"

namespace lasmean {

namespace plain {

// 10^k for k <= 22 is exact in double.
inline constexpr double pow10_exact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace plain

// The rare forms: exponents, more than 15 significant digits, odd texts.
inline bool parse_double_slow(const char* p, const char* e, double& out) {
  if (match_decimal(p, e) != static_cast<std::size_t>(e - p) || p == e) return false;
  double v = decimal_to_double(p, e);
  if (std::isinf(v)) return false;
  out = v;
  return true;
}

// Appends the digits at s, up to e, to m, eight at a time while they last,
// and returns where they end. It gives up once more than `enough` digits
// stand between d and there: so many go to the slow path anyway, and m may
// then have wrapped.
inline const char* gather_digits(const char* s, const char* e, const char* d, long enough, uint64_t& m) {
  for (;;) {
    uint64_t x = swar::load8(s) ^ 0x3030303030303030ull;
    int n = swar::digit_run(x);
    if (s + n > e) n = static_cast<int>(e - s);
    if (n == 0) return s;
    m = m * plain::pow10[n] + swar::digits_value(x, n);
    s += n;
    if (n < 8 || s - d > enough) return s;
  }
}

// Parses [p, e) whole. The plain decimals of LAS files ("-1234.5678") take
// the fast path: with the digits gathered into an integer m < 2^53 and f
// digits after the point (f <= 22), m and 10^f are exact doubles and one
// IEEE division rounds their quotient correctly. 8 bytes at e must be
// readable (the input block keeps padding behind its end).
inline bool parse_double(const char* p, const char* e, double& out) {
  const char* s = p;
  bool neg = *s == '-';
  if (neg || *s == '+') ++s;
  uint64_t m = 0;
  const char* d = s;
  s = gather_digits(s, e, d, 16, m);  // the integer digits
  int ni = static_cast<int>(s - d), nf = 0;
  if (s < e && *s == '.') {
    const char* f = ++s;
    s = gather_digits(s, e, d, 17, m);  // the fraction's, on into the same m
    nf = static_cast<int>(s - f);
  }
  if (s != e || ni + nf == 0 || ni + nf > 15) [[unlikely]]
    return parse_double_slow(p, e, out);
  double v = static_cast<double>(m) / plain::pow10_exact[nf];
  out = neg ? -v : v;
  return true;
}

}  // namespace lasmean
