// The streaming slow path of the data scanner. It reads a number byte by
// byte across block boundaries and keeps a canonical form of bounded size:
// the first 120 significant digits, one more nonzero digit standing for any
// nonzero digits dropped, and the decimal exponent. Every halfway point
// between two floats has fewer than 120 significant digits, so the
// rounding of the canonical form is the rounding of the whole text. Also
// the two helpers with which a worker finds the first number of its chunk.
#include "classic/averaging/float_scan.h"

#include <cstdint>
#include <cstdio>

#include "platform/fd_io.h"

namespace lasmean::classic {

namespace {

constexpr int kept_digits = 120;

// Byte i places ahead of the stream position, or -1 past the input's end.
int peek(TextIn& in, std::ptrdiff_t i) {
  while (in.end - in.p <= i)
    if (!fill(in)) return -1;
  return static_cast<unsigned char>(in.p[i]);
}

}  // namespace

Scan scan_float_slow(TextIn& in, float& out) {
  int c = peek(in, 0);
  if (c < 0) return Scan::end;
  std::ptrdiff_t k = 0;  // lookahead before anything is consumed
  bool neg = false;
  if (c == '+' || c == '-') {
    neg = c == '-';
    k = 1;
  }
  int c1 = peek(in, k);
  if (!(is_digit(c1) || (c1 == '.' && is_digit(peek(in, k + 1))))) return Scan::bad;
  in.p += k;

  char d[kept_digits + 1];
  int nd = 0;
  bool sticky = false;
  int64_t dexp = 0;  // value = 0.d * 10^dexp
  auto take = [&](int ch, bool integer) {
    if (nd == 0 && ch == '0') {
      if (!integer) --dexp;  // a leading zero of the fraction
      return;
    }
    if (nd < kept_digits)
      d[nd++] = static_cast<char>(ch);
    else if (ch != '0')
      sticky = true;
    if (integer) ++dexp;
  };
  while (is_digit(c = peek(in, 0))) {
    take(c, true);
    ++in.p;
  }
  if (c == '.') {
    ++in.p;
    while (is_digit(c = peek(in, 0))) {
      take(c, false);
      ++in.p;
    }
  }
  if (c == 'e' || c == 'E') {
    std::ptrdiff_t j = 1;
    int s = peek(in, 1);
    bool eneg = false;
    if (s == '+' || s == '-') {
      eneg = s == '-';
      j = 2;
    }
    if (is_digit(peek(in, j))) {
      in.p += j;
      int64_t ex = 0;
      while (is_digit(c = peek(in, 0))) {
        if (ex < 1000000000) ex = ex * 10 + (c - '0');
        ++in.p;
      }
      dexp += eneg ? -ex : ex;
    }
  }
  if (sticky) d[nd++] = '1';

  char text[kept_digits + 40];
  int tn = 0;
  if (neg) text[tn++] = '-';
  if (nd == 0) {
    text[tn++] = '0';
  } else {
    text[tn++] = '0';
    text[tn++] = '.';
    for (int i = 0; i < nd; ++i) text[tn++] = d[i];
    if (dexp > 99999999) dexp = 99999999;  // far beyond any float either way
    if (dexp < -99999999) dexp = -99999999;
    tn += std::snprintf(text + tn, 16, "e%lld", static_cast<long long>(dexp));
  }
  out = decimal_to_float(text, text + tn);
  return Scan::ok;
}

int offending_text(TextIn& in, char* dst, int size) {
  int n = 0;
  for (int c; n < size - 1 && (c = peek(in, n)) >= 0 && !is_space(static_cast<unsigned char>(c));)
    dst[n++] = static_cast<char>(c);
  dst[n] = 0;
  return n;
}

bool space_before(const TextIn& in, int64_t at) {
  int c = byte_before(in.fd, at);
  return c < 0 || is_space(static_cast<unsigned char>(c));
}

Skipped skip_kind_to(TextIn& in, bool space, int64_t to) {
  for (;;) {
    int64_t room = to - text_in_offset(in);
    if (room <= 0) return Skipped::at_limit;
    if (in.p == in.end && !fill(in)) return Skipped::at_end;
    char* lim = in.p + (in.end - in.p < room ? in.end - in.p : room);
    while (in.p < lim && is_space(static_cast<unsigned char>(*in.p)) == space) {
      if (*in.p == '\n') ++in.line;
      ++in.p;
    }
    if (in.p < lim) return Skipped::at_other;
  }
}

}  // namespace lasmean::classic
