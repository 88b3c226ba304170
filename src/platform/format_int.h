// Integers as decimal text, the one conversion the program has for them: the
// console's counts and line numbers, the whole depths of the header's start
// and stop lines, and the integer part of fixed-point fields. Negative
// numbers as the C library's long-to-decimal conversion (ltoa in radix 10)
// gives them: "-" before the digits, "0" for zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace lasmean {

inline constexpr char two_digits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the digits of x (at least one) right to left so that they end just
// before `end`, two at a time; returns the first.
inline char* digits_ending_at(char* end, uint64_t x) {
  char* p = end;
  while (x >= 100) {
    p -= 2;
    std::memcpy(p, two_digits + 2 * (x % 100), 2);
    x /= 100;
  }
  if (x >= 10) {
    p -= 2;
    std::memcpy(p, two_digits + 2 * x, 2);
  } else {
    *--p = char('0' + x);
  }
  return p;
}

constexpr int int_text_max = 20;  // "-9223372036854775808", "18446744073709551615"

// Write the text (not terminated) at `out` and return one past its end.
inline char* format_uint(char* out, uint64_t x) {
  char tmp[int_text_max];
  char* p = digits_ending_at(tmp + sizeof tmp, x);
  std::size_t n = static_cast<std::size_t>(tmp + sizeof tmp - p);
  std::memcpy(out, p, n);
  return out + n;
}

inline char* format_int(char* out, int64_t v) {
  char tmp[int_text_max];
  uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  char* p = digits_ending_at(tmp + sizeof tmp, u);
  if (v < 0) *--p = '-';
  std::size_t n = static_cast<std::size_t>(tmp + sizeof tmp - p);
  std::memcpy(out, p, n);
  return out + n;
}

// An integer's text held by value, for a message's argument: the
// temporary lives as long as the call it is written in,
// con_msg(con, id, {int_text(line)}).
struct IntText {
  char s[int_text_max];
  std::size_t n;
  operator std::string_view() const { return {s, n}; }
};

inline IntText int_text(int64_t v) {
  IntText t;
  t.n = static_cast<std::size_t>(format_int(t.s, v) - t.s);
  return t;
}

}  // namespace lasmean
