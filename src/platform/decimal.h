// Decimal text to binary floating point, the way the legacy C library read
// arguments and header values: lenient, decimal only, correctly rounded.
#pragma once

#include <cstddef>

#include "platform/chars.h"

namespace lasmean {

// Length of the longest decimal number at the start of [p, end): an optional
// sign, digits with an optional point (at least one digit on either side),
// an optional exponent that has digits. 0 when no number starts there.
std::size_t match_decimal(const char* p, const char* end);

// Converts a text that match_decimal accepted whole, correctly rounded to
// nearest. Overflow gives a signed infinity and total underflow a signed
// zero, as strtod and strtof give them.
double decimal_to_double(const char* p, const char* end);
float decimal_to_float(const char* p, const char* end);

struct Lenient {
  double value;      // 0 when no number was found
  const char* used;  // one past the number's last character; the start when none
};

// strtod without its extensions: leading white space skipped, the longest
// leading decimal number converted, the rest ignored; "inf", "nan" and
// hexadecimal give 0 (or stop at the "x").
Lenient lenient_strtod(const char* p, const char* end);
double lenient_strtod(const char* s);  // NUL-terminated text

}  // namespace lasmean
