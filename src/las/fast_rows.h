// The common line of a data section read in one pass: plain decimals
// between blanks (and, in LAS 1.2 and 2.0, commas), the line ended by LF or
// CR LF. parse_line (rows.cpp) is the rule for every line; this reads only
// the lines on which it would find plain decimals, and declines every other
// (a comment, a title, a blank line, a quote, an exponent, text, a count
// that differs, a value of more than 15 significant digits, a line that
// runs past the block), which parse_line then reads as before.
//
// Why a line taken here gives parse_line's row: under a rule without items
// parse_line's values are the runs of value bytes between separators, and a
// token taken here is such a run (sign, digits, point, digits, then a
// separator or the line's end); its double is parse_double's fast path on
// the same bytes: the same digits gathered into the same integer m, the
// same count f after the point, the same division m / 10^f. The depth is
// read always (column 0 has slot 0), so a line that does not begin with a
// number is declined at its first byte.
#pragma once

#include <cstdint>

#include "las/row_syntax.h"
#include "las/rows.h"
#include "platform/pow10.h"
#include "platform/swar.h"

namespace lasmean::las {

// The rules this reads lines of: those where a run of separators parts
// values. Under COMMA and TAB (items, empty ones among them) it reads none.
template <class Dlm>
inline constexpr bool has_plain_lines = !Dlm::items;

// The bytes of x equal to c: 0x80 in each such byte, exactly (no carry
// crosses a byte, as it may in the usual zero-byte test).
inline uint64_t bytes_equal(uint64_t x, char c) {
  const uint64_t t = x ^ (0x0101010101010101ull * static_cast<unsigned char>(c));
  return ~(((t & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | t) & 0x8080808080808080ull;
}

// Whether the rule's separators are the bytes skip_run looks for: blanks
// and tabs, and commas when they separate.
template <class Dlm>
constexpr bool separators_known() {
  for (int b = 0; b < 256; ++b) {
    const unsigned char k = Dlm::classes.c[b];
    const bool blank = b == ' ' || b == '\t';
    if ((k == byte_blank) != blank) return false;
    if (k == byte_delim && b != ',') return false;
  }
  return true;
}

// s moved over the run of blanks and tabs at s, and of the rule's other
// separators too when `all`, eight bytes a look: the runs between padded
// columns are of every length, and a loop a byte would mistake its end
// about once a value. Stops at the block's zero sentinel, as at any byte
// that is no separator.
template <class Dlm, bool all>
inline const char* skip_run(const char* s) {
  for (;;) {
    const uint64_t x = swar::load8(s);
    uint64_t sep = bytes_equal(x, ' ') | bytes_equal(x, '\t');
    if constexpr (all && Dlm::classes.c[static_cast<unsigned char>(',')] == byte_delim)
      sep |= bytes_equal(x, ',');
    const uint64_t other = ~sep & 0x8080808080808080ull;
    if (other) return s + (__builtin_ctzll(other) >> 3);
    s += 8;
  }
}

// The plain decimal at s ([sign] digits [. digits], 1 to 15 digits in all)
// into out; returns the byte behind it, or nullptr when s holds no such
// decimal. Reads up to 8 bytes past a digit, as parse_double does: the
// block keeps padding behind its end.
inline const char* plain_number(const char* s, double& out) {
  const bool neg = *s == '-';
  if (neg || *s == '+') ++s;
  const char* d = s;
  uint64_t m = 0;
  // Eight digits at a time; more than 15 are declined before m could wrap
  // (m wraps only on digits already too many).
  auto digits = [&] {
    for (;;) {
      const uint64_t x = swar::load8(s) ^ 0x3030303030303030ull;
      const int n = swar::digit_run(x);
      if (n == 0) return true;
      m = m * pow10_u64[n] + swar::digits_value(x, n);
      s += n;
      if (n < 8) return true;
      if (s - d > 16) return false;
    }
  };
  if (!digits()) return nullptr;
  const int ni = static_cast<int>(s - d);
  int nf = 0;
  if (*s == '.') {
    const char* f = ++s;
    if (!digits()) return nullptr;
    nf = static_cast<int>(s - f);
  }
  if (ni + nf == 0 || ni + nf > 15) return nullptr;
  const double v = static_cast<double>(m) / pow10_exact[nf];
  out = neg ? -v : v;
  return s;
}

// The line at p, when it is c.ncols plain decimals (the unread columns any
// run of value bytes that begins with no quote) parted by separators, with
// blanks before and separators behind, ended by LF or CR LF inside the
// block: the depth and read columns into row (by c.slot), and the start of
// the next line returned. nullptr for any other line, whose row bytes are
// then not to be used. The byte at the block's end must be its zero
// sentinel.
template <class Dlm>
inline const char* plain_line(const char* p, const Columns& c, double* row) {
  static_assert(has_plain_lines<Dlm> && separators_known<Dlm>());
  const char* s = skip_run<Dlm, false>(p);
  const int* slot = c.slot.data();
  const int ncols = c.ncols;
  for (int col = 0;;) {
    const int sl = slot[col];
    if (sl >= 0) {
      s = plain_number(s, row[sl]);
      if (!s) return nullptr;
    } else {
      if (byte_class<Dlm>(s) != byte_value || is_quote(*s)) return nullptr;
      while (byte_class<Dlm>(++s) == byte_value) {
      }
    }
    ++col;
    const char* t = skip_run<Dlm, true>(s);
    const unsigned char k = byte_class<Dlm>(t);
    if (t != s && k == byte_value) {
      if (col == ncols) return nullptr;  // more values than columns
      s = t;
      continue;
    }
    s = t;
    // A line end, a zero byte (the block's end among them), or a value
    // byte right behind a number ("1e5", "1.5-2.5").
    if (col != ncols) return nullptr;
    if (k == byte_lf) return s + 1;
    if (k == byte_cr && s[1] == '\n') return s + 2;
    return nullptr;  // a lone CR (a LF may be the next block's), or no line end
  }
}

}  // namespace lasmean::las
