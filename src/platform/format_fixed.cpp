// The fast path scales the 53-bit mantissa by 10^prec in a 128-bit integer
// and rounds on the bits shifted out; only values beyond about 3e32 (or
// rounding that needs more) take the exact big-number path.
#include "platform/format_fixed.h"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/exact_decimal.h"
#include "platform/format_int.h"
#include "platform/pow10.h"

namespace lasmean {

namespace {

// Bits of 10^prec, rounded up: bounds the width of mant * 10^prec.
constexpr int pow10_bits[] = {0, 4, 7, 10, 14, 17, 20, 24, 27, 30, 34, 37, 40, 44, 47, 50, 54, 57};

// Exactly `n` digits of x, zero-padded on the left.
char* put_fixed_digits(char* out, uint64_t x, int n) {
  for (int i = n - 1; i >= 0; --i) {
    out[i] = char('0' + x % 10);
    x /= 10;
  }
  return out + n;
}

char* pad_to(char* start, char* end, int width) {
  int len = static_cast<int>(end - start);
  if (len >= width) return end;
  int pad = width - len;
  std::memmove(start + pad, start, static_cast<std::size_t>(len));
  std::memset(start, ' ', static_cast<std::size_t>(pad));
  return start + width;
}

// The exact path: digits of the full expansion, rounded at the prec-th decimal.
char* format_exact(char* out, double v, int prec) {
  ExactDecimal x;
  exact_decimal(v, x);
  int keep = x.exp + prec;  // digits that stand left of the rounding position
  if (x.n == 0 || keep < 0) {
    x.n = 0;
  } else {
    round_digits(x, keep);
  }
  // Value = 0.d * 10^exp with n digits; integer digits are the first exp.
  char* p = out;
  if (x.n == 0 || x.exp <= 0) {
    *p++ = '0';
  } else {
    for (int i = 0; i < x.exp; ++i) *p++ = i < x.n ? x.d[i] : '0';
  }
  if (prec > 0) {
    *p++ = '.';
    for (int j = 0; j < prec; ++j) {
      int i = x.exp + j;  // index of the j-th decimal in d
      *p++ = (x.n > 0 && i >= 0 && i < x.n) ? x.d[i] : '0';
    }
  }
  return p;
}

// The common case: |v| * 10^P below 2^64 after rounding. Digits are made
// right to left in a scratch area and copied out whole; P is a constant so
// the divisions by 10^P and 100 become multiplications.
template <int P>
char* format_small(char* out, uint64_t q, bool neg, int width) {
  char tmp[64];
  char* e = tmp + 32;
  std::memset(e, 0, 32);  // copied out behind the text below
  char* p = e;
  uint64_t ip = q / pow10_u64[P];
  uint64_t fp = q % pow10_u64[P];
  int i = P;
  for (; i >= 2; i -= 2) {
    p -= 2;
    std::memcpy(p, two_digits + 2 * (fp % 100), 2);
    fp /= 100;
  }
  if (i == 1) *--p = char('0' + fp);
  if (P > 0) *--p = '.';
  p = digits_ending_at(p, ip);
  if (neg) *--p = '-';
  int len = static_cast<int>(e - p);
  int pad = width > len ? width - len : 0;
  if (pad <= 16) {
    std::memset(out, ' ', 16);  // fixed sizes: no library call per field
  } else {
    std::memset(out, ' ', static_cast<std::size_t>(pad));
  }
  std::memcpy(out + pad, p, 32);  // len < 32; the excess is overwritten by the caller
  return out + pad + len;
}

// The precisions the program prints (2, 4 and the pause's 6), each with its
// constant divisors.
char* format_small_any(char* out, uint64_t q, int prec, bool neg, int width) {
  switch (prec) {
    case 2:
      return format_small<2>(out, q, neg, width);
    case 4:
      return format_small<4>(out, q, neg, width);
    default:
      assert(prec == 6);  // the callers send no other precision here
      return format_small<6>(out, q, neg, width);
  }
}

}  // namespace

char* format_fixed(char* out, double v, int prec, int width) {
  char* start = out;
  if (std::isnan(v)) {
    std::memcpy(out, "nan", 3);
    return pad_to(start, out + 3, width);
  }
  bool neg = std::signbit(v);
  if (std::isinf(v)) {
    if (neg) *out++ = '-';
    std::memcpy(out, "inf", 3);
    return pad_to(start, out + 3, width);
  }

  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  int be = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t mant = bits & ((uint64_t(1) << 52) - 1);
  int e2;
  if (be == 0) {
    e2 = -1074;  // subnormal or zero
  } else {
    mant |= uint64_t(1) << 52;
    e2 = be - 1075;
  }

  // The common case in 64 bits: a float widened to double, or a depth
  // whose mantissa times 10^prec fits; trailing zero bits of the mantissa
  // carry no value and are dropped first.
  if (mant != 0 && prec <= 6) {
    int tz = __builtin_ctzll(mant);
    uint64_t m = mant >> tz;
    int e = e2 + tz;
    if (m <= UINT64_MAX / pow10_u64[prec] && e <= 0 && e > -64) {
      uint64_t p64 = m * pow10_u64[prec];
      int s = -e;
      uint64_t q64 = s == 0 ? p64 : (p64 >> s) + ((p64 >> (s - 1)) & 1);  // ties away from zero
      if (prec == 2 || prec == 4 || prec == 6) return format_small_any(start, q64, prec, neg, width);
    }
  }

  // v = mant * 2^e2; q = round(|v| * 10^prec), ties away from zero.
  unsigned __int128 q;
  unsigned __int128 p = static_cast<unsigned __int128>(mant) * pow10_u64[prec];  // < 2^110
  if (e2 >= 0) {
    // p << e2 must stay below 2^127; p has at most 53 + 57 bits.
    if (e2 > 127 - 53 - pow10_bits[prec]) {
      if (neg) *out++ = '-';
      return pad_to(start, format_exact(out, v, prec), width);
    }
    q = p << e2;
  } else {
    int s = -e2;
    if (s >= 128) {
      q = 0;  // p < 2^110, far below half a unit
    } else {
      unsigned __int128 half = static_cast<unsigned __int128>(1) << (s - 1);
      q = p >> s;
      if ((p & ((half << 1) - 1)) >= half) ++q;
    }
  }

  if (q >> 64 == 0) {
    uint64_t q64 = static_cast<uint64_t>(q);
    if (prec == 2 || prec == 4 || prec == 6) return format_small_any(start, q64, prec, neg, width);
  }
  if (neg) *out++ = '-';
  uint64_t fp = static_cast<uint64_t>(q % pow10_u64[prec]);
  unsigned __int128 iq = q / pow10_u64[prec];
  if (iq >> 64 == 0) {
    out = format_uint(out, static_cast<uint64_t>(iq));
  } else {
    // iq < 2^127: at most 39 digits, in groups of 19.
    constexpr uint64_t e19 = 10000000000000000000ull;
    uint64_t hi = static_cast<uint64_t>(iq / e19 / e19);
    uint64_t mid = static_cast<uint64_t>((iq / e19) % e19);
    uint64_t lo = static_cast<uint64_t>(iq % e19);
    if (hi) {
      out = format_uint(out, hi);
      out = put_fixed_digits(out, mid, 19);
    } else {
      out = format_uint(out, mid);  // iq >= 2^64 > 10^19, so mid > 0
    }
    out = put_fixed_digits(out, lo, 19);
  }
  if (prec > 0) {
    *out++ = '.';
    out = put_fixed_digits(out, fp, prec);
  }
  return pad_to(start, out, width);
}

}  // namespace lasmean
