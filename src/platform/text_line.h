// The one reader of whole text lines: a header line ends in LF, CR LF or a
// lone CR, whichever its writer used, and may be of any length.
#pragma once

#include <cstdint>
#include <string>

namespace lasmean {

struct TextIn;

// How a line read by read_text_line ended.
enum class LineEnd {
  none,  // the input ended first: its last line, without a line end
  lf,
  crlf,
  cr,   // a lone CR
  cut,  // the stream passed the caller's stop_after offset inside the line
};

// Appends the next line to dst, without its line end, and tells in `end`
// how it ended; each line end read adds one to in.line. Zero bytes are
// kept. False when nothing was left to read: the end of the input, or a
// failed read (in.err tells which). With stop_after set, the line is given
// up once the stream has passed that file offset, however far it goes on:
// dst holds what was read of it and `end` is LineEnd::cut.
bool read_text_line(TextIn& in, std::string& dst, LineEnd& end, int64_t stop_after = INT64_MAX);

}  // namespace lasmean
