// The C library's long-to-decimal conversion (ltoa in radix 10): "-" before
// a negative number, "0" for zero.
#pragma once

#include <cstdint>

namespace lasmean {

constexpr int long_text_max = 20;  // "-9223372036854775808"

// Writes the text (not terminated) and returns its length.
inline int format_long(char* out, int64_t v) {
  char tmp[long_text_max];
  char* e = tmp + sizeof tmp;
  char* p = e;
  uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  do {
    *--p = char('0' + u % 10);
    u /= 10;
  } while (u);
  if (v < 0) *--p = '-';
  int n = static_cast<int>(e - p);
  for (int i = 0; i < n; ++i) out[i] = p[i];
  return n;
}

}  // namespace lasmean
