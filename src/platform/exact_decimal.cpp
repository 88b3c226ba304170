// Exact decimal expansion with a small fixed-size big integer: v = m * 2^e
// becomes the integer m * 2^e (e >= 0) or m * 5^-e scaled by 10^e (e < 0).
#include "platform/exact_decimal.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace lasmean {

namespace {

// Little-endian base-2^32 limbs; 5^1074 * 2^53 needs about 2550 bits.
struct Big {
  uint32_t w[96];
  int n;
};

void mul_small(Big& b, uint32_t m) {
  uint64_t carry = 0;
  for (int i = 0; i < b.n; ++i) {
    uint64_t t = uint64_t(b.w[i]) * m + carry;
    b.w[i] = static_cast<uint32_t>(t);
    carry = t >> 32;
  }
  if (carry) b.w[b.n++] = static_cast<uint32_t>(carry);
}

void shl(Big& b, int s) {
  int words = s / 32, bits = s % 32;
  if (bits) {
    uint32_t carry = 0;
    for (int i = 0; i < b.n; ++i) {
      uint32_t t = b.w[i];
      b.w[i] = (t << bits) | carry;
      carry = t >> (32 - bits);
    }
    if (carry) b.w[b.n++] = carry;
  }
  if (words) {
    std::memmove(b.w + words, b.w, sizeof(uint32_t) * b.n);
    std::memset(b.w, 0, sizeof(uint32_t) * words);
    b.n += words;
  }
}

// Divides by 10^9 and returns the remainder.
uint32_t div_1e9(Big& b) {
  uint64_t rem = 0;
  for (int i = b.n - 1; i >= 0; --i) {
    uint64_t cur = (rem << 32) | b.w[i];
    b.w[i] = static_cast<uint32_t>(cur / 1000000000u);
    rem = cur % 1000000000u;
  }
  while (b.n > 0 && b.w[b.n - 1] == 0) --b.n;
  return static_cast<uint32_t>(rem);
}

}  // namespace

void exact_decimal(double v, ExactDecimal& out) {
  v = std::fabs(v);
  out.n = 0;
  out.exp = 0;
  if (v == 0) return;
  int e2;
  double fr = std::frexp(v, &e2);  // v = fr * 2^e2, 0.5 <= fr < 1
  uint64_t m = static_cast<uint64_t>(std::ldexp(fr, 53));
  e2 -= 53;
  while ((m & 1) == 0) {
    m >>= 1;
    ++e2;
  }

  Big b;
  b.w[0] = static_cast<uint32_t>(m);
  b.w[1] = static_cast<uint32_t>(m >> 32);
  b.n = b.w[1] ? 2 : 1;
  int scale = 0;  // value = b * 10^-scale
  if (e2 >= 0) {
    shl(b, e2);
  } else {
    for (int i = 0; i < -e2; ++i) mul_small(b, 5);
    scale = -e2;
  }

  // Digits come out nine at a time, least significant group first.
  char tmp[exact_digits_max + 16];
  int len = 0;
  while (b.n > 0) {
    uint32_t g = div_1e9(b);
    for (int i = 0; i < 9; ++i) {
      tmp[len++] = char('0' + g % 10);
      g /= 10;
    }
  }
  while (len > 0 && tmp[len - 1] == '0') --len;  // leading zeros of the top group
  int first_nz = 0;
  while (tmp[first_nz] == '0') ++first_nz;  // trailing zeros of the value
  for (int i = len - 1, j = 0; i >= first_nz; --i, ++j) out.d[j] = tmp[i];
  out.n = len - first_nz;
  out.exp = len - scale;
}

void round_digits(ExactDecimal& x, int keep) {
  if (keep >= x.n) return;
  bool up = x.d[keep] >= '5';  // a 5 followed by anything or nothing rounds away
  x.n = keep;
  if (!up) return;
  int i = keep - 1;
  while (i >= 0 && x.d[i] == '9') x.d[i--] = '0';
  if (i >= 0) {
    ++x.d[i];
  } else {
    // All nines (or keep == 0): the value becomes 10^exp.
    if (keep > 0) std::memmove(x.d + 1, x.d, keep - 1);
    x.d[0] = '1';
    if (keep == 0) x.n = 1;
    ++x.exp;
  }
}

}  // namespace lasmean
