// Rounds on the exact decimal expansion, ties away from zero, as the legacy
// C library did for its fixed-point conversions.
#include "classic/header/format_general.h"

#include <cmath>
#include <cstring>

#include "platform/exact_decimal.h"

namespace lasmean::classic {

int format_general10(char* out, double v) {
  char* p = out;
  if (std::isnan(v)) {
    std::strcpy(out, "nan");
    return 3;
  }
  if (std::signbit(v)) *p++ = '-';
  if (std::isinf(v)) {
    std::strcpy(p, "inf");
    return static_cast<int>(p - out) + 3;
  }
  ExactDecimal x;
  exact_decimal(v, x);
  char d[10];
  int e;  // decimal exponent of the first digit
  if (x.n == 0) {
    std::memset(d, '0', 10);
    e = 0;
  } else {
    round_digits(x, 10);
    for (int i = 0; i < 10; ++i) d[i] = i < x.n ? x.d[i] : '0';
    e = x.exp - 1;
  }

  char* frac_end;
  if (e >= -1 && e <= 9) {
    if (e < 0) {
      *p++ = '0';
      *p++ = '.';
      for (int i = 0; i < 10; ++i) *p++ = d[i];  // e == -1: 9 - e = 10 decimals
    } else {
      for (int i = 0; i <= e; ++i) *p++ = d[i];
      *p++ = '.';
      for (int i = e + 1; i < 10; ++i) *p++ = d[i];
    }
    frac_end = p;
    while (frac_end[-1] == '0') --frac_end;  // stops at the point
    p = frac_end;
  } else {
    *p++ = d[0];
    *p++ = '.';
    for (int i = 1; i < 10; ++i) *p++ = d[i];
    while (p[-1] == '0') --p;
    *p++ = 'e';
    *p++ = e < 0 ? '-' : '+';
    int ae = e < 0 ? -e : e;
    *p++ = char('0' + ae / 100);
    *p++ = char('0' + ae / 10 % 10);
    *p++ = char('0' + ae % 10);
  }
  *p = 0;
  return static_cast<int>(p - out);
}

}  // namespace lasmean::classic
