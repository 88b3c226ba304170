// Reads the data section as the C library's "%f" read it: white space
// skipped (line ends included), then the longest decimal number at that
// place, correctly rounded to float. Parses in place in the input block;
// numbers that run into the end of the block go to a streaming slow path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/decimal.h"
#include "platform/pow10.h"
#include "platform/swar.h"
#include "platform/text_in.h"

namespace lasmean::classic {

enum class Scan {
  ok,   // a number was read
  end,  // the input ended (or failed: see TextIn::err) before a number
  bad,  // no number can start here; the stream stands at the offending text
};

// Lookahead kept in the block before a number is parsed in place, so that
// only numbers longer than this can meet the end of the block.
constexpr std::ptrdiff_t scan_lookahead = 128;

Scan scan_float_slow(TextIn& in, float& out);

namespace plain {

// m * 10^-frac (m < 2^53, frac <= 19) as the correctly rounded float, or
// false when the estimate stands too near a halfway point to tell.
inline bool to_float(uint64_t m, int frac, bool neg, float& out) {
  double q = static_cast<double>(m) * inv10[frac];
  uint64_t bits;
  std::memcpy(&bits, &q, sizeof bits);
  // The 29 bits below float precision: a halfway point has exactly 1 << 28.
  uint64_t low = bits & ((uint64_t(1) << 29) - 1);
  if (low - ((uint64_t(1) << 28) - 2) <= 4) return false;
  float f = static_cast<float>(q);
  out = neg ? -f : f;
  return true;
}

}  // namespace plain

// The fast path for the plain decimals of LAS files ("-1234.5678"): at most
// 19 digits, no exponent. The digits are gathered into an integer m < 2^53
// and x = m / 10^f is estimated as m * 10^-f in double, within 1.5 units in
// the last place of x. Rounding to float depends only on which side of the
// points halfway between two floats x lies; every such point is a double,
// so when the estimate stands more than 2 units from the nearest one, x
// lies on the same side and the float of the estimate is the correctly
// rounded float of the text. Otherwise, and for every other form, nullptr
// sends the caller to the exact conversion. Returns one past the number.
// The text must be followed by a byte that is no digit, point or exponent
// letter (the block's NUL sentinel serves), and 16 bytes behind the sign
// must be readable (the block keeps padding behind its end).
inline const char* parse_plain_decimal(const char* p, float& out) {
  const char* s = p;
  bool neg = *s == '-';
  if (neg || *s == '+') ++s;
  uint64_t m;
  int digits, frac = 0;
  // Up to seven digits on either side of the point, eight bytes at a time.
  uint64_t x = swar::load8(s) ^ 0x3030303030303030ull;
  int n = swar::digit_run(x);
  if (n < 8) [[likely]] {
    m = n ? swar::digits_value(x, n) : 0;
    s += n;
    digits = n;
    if (*s == '.') {
      ++s;
      x = swar::load8(s) ^ 0x3030303030303030ull;
      int f = swar::digit_run(x);
      if (f == 8) return nullptr;
      if (f) m = m * pow10_u64[f] + swar::digits_value(x, f);
      s += f;
      frac = f;
      digits += f;
    }
  } else {
    m = 0;
    const char* d = s;
    while (is_digit(static_cast<unsigned char>(*s))) m = m * 10 + static_cast<unsigned>(*s++ - '0');
    digits = static_cast<int>(s - d);
    if (*s == '.') {
      const char* f = ++s;
      while (is_digit(static_cast<unsigned char>(*s))) m = m * 10 + static_cast<unsigned>(*s++ - '0');
      frac = static_cast<int>(s - f);
      digits += frac;
    }
  }
  if (digits == 0 || digits > 19 || (*s | 0x20) == 'e' || m >> 53) return nullptr;
  return plain::to_float(m, frac, neg, out) ? s : nullptr;
}

#if defined(__SSE2__)
// The hot path, for a stream position just behind a number: one 16-byte
// load classifies the white space that follows and the next token. The
// next position then comes from bit masks alone, not from the digits, so
// the conversions of consecutive numbers do not wait for one another.
// Handles a token of plain decimal form ("-12.3456", at most 8 digits on
// either side of the point) that ends within the 16 bytes; returns its end
// as an offset from p with the white space's line feeds in *lf, or -1 for
// anything else. 24 bytes at p must be readable.
[[gnu::always_inline]] inline int scan_plain16(const char* p, float& out, int* lf) {
  __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i t = _mm_sub_epi8(c, _mm_set1_epi8(9));  // \t \n \v \f \r become 0 to 4
  __m128i ctl = _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(4)), t);
  uint32_t ws =
      static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(ctl, _mm_cmpeq_epi8(c, _mm_set1_epi8(' ')))));
  uint32_t nonws = ~ws & 0xFFFF;
  if (!nonws) return -1;
  int s = __builtin_ctz(nonws);
  uint32_t ws_after = ws & (~0u << s);
  if (!ws_after) return -1;
  int e = __builtin_ctz(ws_after);  // the token is [s, e)
  __m128i d = _mm_sub_epi8(c, _mm_set1_epi8('0'));
  uint32_t dig =
      static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d)));
  uint32_t dot = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(c, _mm_set1_epi8('.'))));
  uint32_t tok = ((1u << e) - 1) & ~((1u << s) - 1);
  int sign = p[s] == '-' || p[s] == '+';
  uint32_t body = tok & ~(static_cast<uint32_t>(sign) << s);
  uint32_t dots = dot & body;
  if (((dig | dots) & body) != body || (dig & body) == 0 || (dots & (dots - 1)) != 0) return -1;
  int b = s + sign;
  int pt = dots ? __builtin_ctz(dots) : e;
  int n1 = pt - b;
  int n2 = dots ? e - pt - 1 : 0;
  if (n1 > 8 || n2 > 8) return -1;
  uint64_t m = n1 ? swar::digits_value(swar::load8(p + b) ^ 0x3030303030303030ull, n1) : 0;
  if (n2) m = m * pow10_u64[n2] + swar::digits_value(swar::load8(p + pt + 1) ^ 0x3030303030303030ull, n2);
  if (!plain::to_float(m, n2, p[s] == '-', out)) return -1;
  uint32_t nl =
      static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(c, _mm_set1_epi8('\n')))) & ((1u << s) - 1);
  int n = 0;
  for (; nl; nl &= nl - 1) ++n;  // mostly none or one: cheaper than a popcount call
  *lf = n;
  return e;
}
#endif

inline Scan scan_float(TextIn& in, float& out) {
#if defined(__SSE2__)
  if (in.end - in.p >= scan_lookahead) [[likely]] {
    int lf;
    int e = scan_plain16(in.p, out, &lf);
    if (e >= 0) [[likely]] {
      in.p += e;
      in.line += lf;
      return Scan::ok;
    }
  }
#endif
  for (;;) {
    // Blanks eight at a time, other white space one by one; the NUL
    // sentinel at *end is no white space and stops the loop.
    for (;;) {
      uint64_t b = swar::load8(in.p) ^ 0x2020202020202020ull;
      if (b == 0) {
        in.p += 8;
        continue;
      }
      in.p += __builtin_ctzll(b) >> 3;
      if (!is_space(static_cast<unsigned char>(*in.p))) break;
      if (*in.p == '\n') ++in.line;
      ++in.p;
    }
    if (in.end - in.p >= scan_lookahead || in.eof) break;
    if (!fill(in)) {
      if (in.p == in.end) return Scan::end;
      break;  // the end of the input, or a block smaller than the lookahead
    }
  }
  if (in.p == in.end) return Scan::end;
  // Near the block's end a number may go on in the next block.
  if (in.end - in.p >= 24 + 3 || in.eof) [[likely]] {
    if (const char* e = parse_plain_decimal(in.p, out)) [[likely]] {
      in.p = const_cast<char*>(e);
      return Scan::ok;
    }
  }
  std::size_t n = match_decimal(in.p, in.end);
  if (n == 0) return Scan::bad;  // lookahead covers sign, point and digit
  // Within 3 bytes of the end an "e", "e+" or more digits may still follow.
  if (in.p + n + 3 >= in.end && !in.eof) [[unlikely]]
    return scan_float_slow(in, out);
  out = decimal_to_float(in.p, in.p + n);
  in.p += n;
  return Scan::ok;
}

// Whether the byte just before file offset `at` is white space (or there is
// none), read from the file without moving the stream.
bool space_before(const TextIn& in, int64_t at);

// Skips white space (`space` set) or anything else, up to file offset `to`,
// counting line feeds. Stops at the first byte of the other kind, at `to`,
// or at the end of the input.
enum class Skipped { at_other, at_limit, at_end };
Skipped skip_kind_to(TextIn& in, bool space, int64_t to);

// Copies the offending text at the stream's position, up to its next white
// space and at most `size` - 1 bytes, NUL-terminated; returns its length.
int offending_text(TextIn& in, char* dst, int size);

}  // namespace lasmean::classic
