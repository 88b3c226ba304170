// Eight decimal digits at a time in one 64-bit word (SIMD within a
// register): the digit helpers of the number scanners.
#pragma once

#include <cstdint>
#include <cstring>

namespace lasmean::swar {

inline uint64_t load8(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// Number of leading bytes of x (bytes minus '0') that are digits, up to 8.
// A byte at or above 0x80 may carry into the bytes above it, but those lie
// behind the first non-digit and do not count.
inline int digit_run(uint64_t x) {
  uint64_t nd = (x | (x + 0x7676767676767676ull)) & 0x8080808080808080ull;
  return nd ? __builtin_ctzll(nd) >> 3 : 8;
}

// The value of the first n (1 to 8) digits held in x.
inline uint64_t digits_value(uint64_t x, int n) {
  uint64_t v = x << (64 - 8 * n);  // the first digit is the lowest byte
  v = v * 10 + (v >> 8);
  v = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
       (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
      32;
  return static_cast<uint32_t>(v);
}

}  // namespace lasmean::swar
