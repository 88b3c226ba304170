#include "platform/text_line.h"

#include "platform/text_in.h"

namespace lasmean {

bool read_text_line(TextIn& in, std::string& dst, LineEnd& end, int64_t stop_after) {
  end = LineEnd::none;
  bool got = false;  // a byte of the line, or its end, was read
  for (;;) {
    if (in.p == in.end && !fill(in)) return got;
    // The run up to the next CR or LF in one piece.
    char* q = in.p;
    while (q < in.end && *q != '\n' && *q != '\r') ++q;
    got |= q != in.p;
    dst.append(in.p, static_cast<std::size_t>(q - in.p));
    in.p = q;
    if (text_in_offset(in) > stop_after) {
      end = LineEnd::cut;
      return true;
    }
    if (q == in.end) continue;
    if (*in.p++ == '\n') {
      end = LineEnd::lf;
    } else {
      // A CR: an LF behind it, which may be the next block's first byte,
      // makes the pair one line end.
      if (in.p == in.end) fill(in);
      if (in.p < in.end && *in.p == '\n') {
        ++in.p;
        end = LineEnd::crlf;
      } else {
        end = LineEnd::cr;
      }
    }
    ++in.line;
    return true;
  }
}

}  // namespace lasmean
