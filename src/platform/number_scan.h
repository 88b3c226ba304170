// Reads the data section as the C library's "%f" read it: white space
// skipped (line ends included), then the longest decimal number at that
// place, correctly rounded to float. Parses in place in the input block;
// numbers that run into the end of the block go to a streaming slow path.
#pragma once

#include <cstddef>

#include "platform/decimal.h"
#include "platform/text_in.h"

namespace lasmean {

enum class Scan {
  ok,   // a number was read
  end,  // the input ended (or failed: see TextIn::err) before a number
  bad,  // no number can start here; the stream stands at the offending text
};

// Lookahead kept in the block before a number is parsed in place, so that
// only numbers longer than this can meet the end of the block.
constexpr std::ptrdiff_t scan_lookahead = 128;

Scan scan_float_slow(TextIn& in, float& out);

inline Scan scan_float(TextIn& in, float& out) {
  for (;;) {
    // The NUL sentinel at *end is not white space, so this stops there.
    while (is_space(static_cast<unsigned char>(*in.p))) {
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
  std::size_t n = match_decimal(in.p, in.end);
  if (n == 0) return Scan::bad;  // lookahead covers sign, point and digit
  // Within 3 bytes of the end an "e", "e+" or more digits may still follow.
  if (in.p + n + 3 >= in.end && !in.eof) [[unlikely]] return scan_float_slow(in, out);
  out = decimal_to_float(in.p, in.p + n);
  in.p += n;
  return Scan::ok;
}

// Copies the offending text at the stream's position, up to its next white
// space and at most `size` - 1 bytes, NUL-terminated; returns its length.
int offending_text(TextIn& in, char* dst, int size);

}  // namespace lasmean
