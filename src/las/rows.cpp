// Row parsing of the LAS run: in place in the input block, one pass over
// the bytes of a line, numbers converted only where a column is read.
#include "las/rows.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scan_double.h"
#include "platform/text_in.h"

namespace lasmean::las {

namespace {

// Byte classes: 0 part of a value, 1 blank or tab, 2 comma, 3 CR, 4 LF,
// 5 NUL (the block's sentinel, or a stray zero byte inside a value).
struct Classes {
  unsigned char c[256];
  constexpr Classes() : c() {
    c[static_cast<unsigned char>(' ')] = 1;
    c[static_cast<unsigned char>('\t')] = 1;
    c[static_cast<unsigned char>(',')] = 2;
    c[static_cast<unsigned char>('\r')] = 3;
    c[static_cast<unsigned char>('\n')] = 4;
    c[0] = 5;
  }
};
constexpr Classes cls{};

inline unsigned char cl(const char* s) {
  return cls.c[static_cast<unsigned char>(*s)];
}

enum class LineKind { row, skip, more, count, value };

void copy_bad(RowBlock& b, const char* t, const char* e) {
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(e - t), 40);
  std::memcpy(b.bad, t, n);
  b.bad[n] = 0;
  b.bad_n = static_cast<int>(n);
}

// Skips to the start of the next line; nullptr when the line end is not in
// the block yet.
inline const char* after_line(const char* s, const char* end, bool eof) {
  for (;;) {
    unsigned char k = cl(s);
    if (k == 4) return s + 1;
    if (k == 3) {
      if (s + 1 == end && !eof) return nullptr;  // a LF may follow in the next block
      return s[1] == '\n' ? s + 2 : s + 1;
    }
    if (k == 5 && s == end) return eof ? s : nullptr;
    ++s;
  }
}

// One line of an unwrapped file at p. On LineKind::row the depth and read
// columns are in row; *next is the next line's start; *found the values.
inline LineKind parse_line(const char* p, const char* end, bool eof, const Columns& c, double* row,
                           const char** next, int* found, RowBlock& blk) {
  const char* s = p;
  while (cl(s) == 1) ++s;
  if (*s == '#') {
    const char* n = after_line(s, end, eof);
    if (!n) return LineKind::more;
    *next = n;
    return LineKind::skip;
  }
  int col = 0;
  const int ncols = c.ncols;
  const int* slot = c.slot.data();
  LineKind res = LineKind::row;
  for (;;) {
    unsigned char k = cl(s);
    if (k == 0) [[likely]] {
      const char* t = s;
      for (;;) {
        while (cl(++s) == 0) {
        }
        if (*s == 0 && s < end) continue;  // a zero byte inside a value
        break;
      }
      if (s == end && !eof) [[unlikely]]
        return LineKind::more;
      if (col < ncols) [[likely]] {
        int sl = slot[col];
        if (sl >= 0 && res == LineKind::row && !parse_double(t, s, row[sl])) [[unlikely]] {
          copy_bad(blk, t, s);
          res = LineKind::value;
        }
      }
      ++col;
      continue;
    }
    if (k <= 2) {
      ++s;
      continue;
    }
    if (k == 4) {
      *next = s + 1;
      break;
    }
    if (k == 3) {
      if (s + 1 == end && !eof) return LineKind::more;
      *next = s[1] == '\n' ? s + 2 : s + 1;
      break;
    }
    // k == 5
    if (s == end) {
      if (!eof) return LineKind::more;
      *next = s;
      break;
    }
    // A zero byte standing alone between blanks is a value of its own.
    const char* t = s;
    while (cl(++s) == 0 || (*s == 0 && s < end)) {
    }
    if (s == end && !eof) return LineKind::more;
    if (col < ncols && slot[col] >= 0 && res == LineKind::row) {
      copy_bad(blk, t, s);
      res = LineKind::value;
    }
    ++col;
  }
  if (col == 0) return LineKind::skip;
  *found = col;
  if (col != ncols) {
    // The wrong count is the fault the user must see, even beside a bad value.
    return LineKind::count;
  }
  return res;
}

// Makes sure the block holds the whole line at in.p; false when it cannot
// (line longer than the block).
bool refill_line(TextIn& in) {
  std::size_t before = static_cast<std::size_t>(in.end - in.p);
  fill(in);
  return static_cast<std::size_t>(in.end - in.p) > before || in.eof;
}

}  // namespace

RowBlock::RowBlock(const Columns& c, int rows)
    : width(c.width),
      cap(rows),
      v(new double[static_cast<std::size_t>(rows) * static_cast<std::size_t>(c.width)]),
      line(new int32_t[static_cast<std::size_t>(rows)]),
      ok(new unsigned char[static_cast<std::size_t>(rows) * static_cast<std::size_t>(c.width)]),
      sentinel_count(static_cast<std::size_t>(c.width) * n_sentinels, 0) {}

void mark_nulls(RowBlock& b, const NullRule& rule) {
  const int R = b.width - 1;
  const double* nulls = rule.nulls.data();
  const int nn = static_cast<int>(rule.nulls.size());
  bool any = false;
  for (bool on : rule.sentinel_on) any |= on;
  std::fill(b.sentinel_count.begin(), b.sentinel_count.end(), 0);
  for (int i = 0; i < b.n; ++i) {
    double* v = b.v.get() + static_cast<std::size_t>(i) * static_cast<std::size_t>(b.width) + 1;
    unsigned char* ok = b.ok.get() + static_cast<std::size_t>(i) * static_cast<std::size_t>(R);
    for (int c = 0; c < R; ++c) {
      double y = v[c];
      if (y <= -999 && any) [[unlikely]] {
        for (int s = 0; s < n_sentinels; ++s)
          if (rule.sentinel_on[s] && y == sentinels[s])
            ++b.sentinel_count[static_cast<std::size_t>(c) * n_sentinels + s];
      }
      bool good = true;
      for (int j = 0; j < nn; ++j) good &= y != nulls[j];
      v[c] = good ? y : 0.0;
      ok[c] = good;
    }
  }
}

namespace {

// Lines from the stream's position into b, until b is full, the stream
// position passes `to` (an offset), or the data end. Line numbers count
// from the block's first line.
void lines_into(TextIn& in, const Columns& c, RowBlock& b, int64_t to) {
  for (;;) {
    if (b.n == b.cap) return;
    if (text_in_offset(in) >= to) return;
    if (in.p == in.end) {
      fill(in);
      if (in.p == in.end) {
        if (in.err)
          b.fail(RowErr::read);
        else
          b.last = true;
        return;
      }
    }
    // Enough of the block ahead for a typical line; parse_line asks for
    // more when a line runs past it.
    if (in.end - in.p < 4096 && !in.eof) fill(in);
    const char* next = nullptr;
    int found = 0;
    double* row = b.v.get() + static_cast<std::size_t>(b.n) * static_cast<std::size_t>(b.width);
    LineKind r = parse_line(in.p, in.end, in.eof, c, row, &next, &found, b);
    if (r == LineKind::more) [[unlikely]] {
      if (!refill_line(in)) {
        b.fail(in.err ? RowErr::read : RowErr::too_long);
        return;
      }
      continue;
    }
    in.p = const_cast<char*>(next);
    switch (r) {
      case LineKind::row:
        b.line[b.n++] = static_cast<int32_t>(b.lines);
        break;
      case LineKind::skip:
        break;
      case LineKind::count:
        b.fail(RowErr::count);
        b.found = found;
        return;
      default:
        b.fail(RowErr::value);
        return;
    }
    ++b.lines;
  }
}

}  // namespace

void read_rows(TextIn& in, const Columns& c, RowBlock& b) {
  b.reset();
  lines_into(in, c, b, INT64_MAX);
  b.end_off = text_in_offset(in);
}

int wrapped_block_rows(int ncols) {
  return static_cast<int>(text_in_block / (2 * static_cast<std::size_t>(ncols))) + 4;
}

void read_rows_wrapped(TextIn& in, const Columns& c, WrapState& ws, RowBlock& b) {
  b.reset();
  if (ws.row.size() != static_cast<std::size_t>(c.width)) ws.row.assign(static_cast<std::size_t>(c.width), 0);
  for (;;) {
    if (b.n == b.cap) break;
    if (in.p == in.end) fill(in);
    if (in.p == in.end) {
      if (in.err) {
        b.fail(RowErr::read);
      } else if (ws.col != 0) {
        b.fail(RowErr::incomplete, b.lines > 0 ? b.lines - 1 : 0);
        b.found = ws.col;
      } else {
        b.last = true;
      }
      break;
    }
    if (in.end - in.p < 4096 && !in.eof) fill(in);
    const char* s = in.p;
    while (cl(s) == 1) ++s;
    const char* next = after_line(s, in.end, in.eof);
    if (!next) {
      if (!refill_line(in)) {
        b.fail(in.err ? RowErr::read : RowErr::too_long);
        break;
      }
      continue;
    }
    // A line of L bytes holds at most L / 2 values: it must fit in whole.
    if (b.n > 0 && b.n + (next - s) / (2 * c.ncols) + 2 > b.cap) break;
    if (*s != '#') {
      // The values of this line, each going to the row being assembled.
      // Rows completed on this line are stored as they complete.
      const char* e = next;
      while (e > s && (cl(e - 1) == 3 || cl(e - 1) == 4)) --e;
      const char* q = s;
      while (q < e) {
        unsigned char k = cl(q);
        if (k == 1 || k == 2) {
          ++q;
          continue;
        }
        const char* t = q;
        while (q < e && cl(q) != 1 && cl(q) != 2) ++q;
        if (ws.col == 0) ws.row_line = ws.base + b.lines;
        int sl = c.slot[static_cast<std::size_t>(ws.col)];
        if (sl >= 0 && !parse_double(t, q, ws.row[static_cast<std::size_t>(sl)])) {
          copy_bad(b, t, q);
          b.fail(RowErr::value);
          in.p = const_cast<char*>(next);
          b.end_off = text_in_offset(in);
          return;
        }
        if (++ws.col == c.ncols) {
          std::memcpy(b.v.get() + static_cast<std::size_t>(b.n) * static_cast<std::size_t>(b.width),
                      ws.row.data(), sizeof(double) * static_cast<std::size_t>(c.width));
          b.line[b.n++] = static_cast<int32_t>(ws.row_line - ws.base);
          ws.col = 0;
        }
      }
    }
    in.p = const_cast<char*>(next);
    ++b.lines;
  }
  b.end_off = text_in_offset(in);
}

void read_chunk_rows(TextIn& in, int fd, int64_t from, int64_t to, bool first_chunk, const Columns& c,
                     RowBlock& b) {
  b.reset();
  if (!first_chunk) {
    // A line that started in the chunk before is that chunk's: start behind
    // its end, unless `from` is itself the start of a line.
    char prev[2] = {0, 0};
    bool at_start = false;
    if (::pread(fd, prev, 1, from - 1) == 1) {
      if (prev[0] == '\n') at_start = true;
      if (prev[0] == '\r') {
        if (in.p == in.end) fill(in);
        if (in.p < in.end && *in.p == '\n') ++in.p;  // the LF of a CR LF
        at_start = true;
      }
    }
    if (!at_start) {
      for (;;) {
        if (in.p == in.end && !fill(in)) break;
        unsigned char k = cl(in.p);
        if (k == 4) {
          ++in.p;
          break;
        }
        if (k == 3) {
          ++in.p;
          if (in.p == in.end) fill(in);
          if (in.p < in.end && *in.p == '\n') ++in.p;
          break;
        }
        ++in.p;
      }
    }
  }
  lines_into(in, c, b, to);
  if (!b.last && text_in_offset(in) < to) {
    // A full block before the chunk's end: blocks are sized so that this
    // cannot happen; refuse rather than lose rows.
    b.fail(RowErr::too_long);
  }
  b.end_off = text_in_offset(in);
}

namespace {

bool is_pad(char c) {
  return c == 0 || c == 0x1A;
}

// Reads all of [at, at + n) of a file into dst; false when it cannot.
bool pread_all(int fd, char* dst, std::size_t n, int64_t at) {
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd, dst + got, n - got, static_cast<off_t>(at + static_cast<int64_t>(got)));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

// The bytes of [lo, hi) of a file, read from the end one block at a time.
class BackScan {
 public:
  static constexpr int64_t block = 64 * 1024;
  BackScan(int fd, int64_t lo, int64_t hi)
      : fd_(fd), lo_(lo), hi_(hi), buf_(static_cast<std::size_t>(block)) {}
  bool failed() const { return failed_; }
  // The byte at x (lo <= x < hi), read forwards from there; 0 once a read
  // failed.
  char at(int64_t x) {
    if (x < from_ || x >= to_) load(x, std::min(hi_, x + block));
    return failed_ ? 0 : buf_[static_cast<std::size_t>(x - from_)];
  }
  // Going back from x over the bytes `skip` accepts: the offset just behind
  // the first byte it does not (lo when it accepts all down to lo), or -1
  // when it accepts more than `most` of them.
  template <class Skip>
  int64_t back_over(int64_t x, Skip skip, int64_t most) {
    const int64_t stop = most < x - lo_ ? x - most : lo_;
    while (x > stop) {
      if (x - 1 < from_ || x - 1 >= to_) load(std::max(lo_, x - block), x);
      if (failed_) return lo_;
      const int64_t low = std::max(from_, stop);
      while (x > low && skip(buf_[static_cast<std::size_t>(x - 1 - from_)])) --x;
      if (x > low) return x;
    }
    return stop == lo_ ? lo_ : -1;
  }

 private:
  void load(int64_t from, int64_t to) {
    from_ = from;
    to_ = to;
    if (!pread_all(fd_, buf_.data(), static_cast<std::size_t>(to - from), from)) {
      failed_ = true;
      from_ = to_ = 0;
    }
  }
  int fd_;
  int64_t lo_, hi_;
  int64_t from_ = 0, to_ = 0;
  std::vector<char> buf_;
  bool failed_ = false;
};

// Whether the file holds data (no hole) at or behind offset x, as
// SEEK_DATA tells; true where the file system cannot tell.
bool data_at_or_after(int fd, int64_t x) {
  off_t d = ::lseek(fd, static_cast<off_t>(x), SEEK_DATA);
  return d >= 0 || errno != ENXIO;
}

// The end of a regular file's data: its size less the padding at its end.
// A sparse file's trailing hole is found by SEEK_DATA, halving the range,
// and never read; the padding before it is read backwards.
int64_t padded_end(int fd, int64_t from, int64_t size) {
  if (size <= from) return from;
  off_t pos = ::lseek(fd, 0, SEEK_CUR);  // the stream reads on from here
  int64_t hi = size;                     // no data at or behind hi but zeros
  if (!data_at_or_after(fd, from)) {
    hi = from;
  } else {
    int64_t lo = from;  // data at or behind lo
    while (hi - lo > 1) {
      int64_t mid = lo + (hi - lo) / 2;
      if (data_at_or_after(fd, mid))
        lo = mid;
      else
        hi = mid;
    }
  }
  ::lseek(fd, pos, SEEK_SET);
  BackScan scan(fd, from, hi);
  int64_t e = scan.back_over(hi, is_pad, INT64_MAX);
  return scan.failed() ? size : e;  // a read that fails now fails again in the rows
}

bool line_end(char c) {
  return c == '\n' || c == '\r';
}

}  // namespace

int64_t end_data_at_padding(TextIn& in) {
  struct stat st {};
  int64_t end = -1;
  if (::fstat(in.fd, &st) == 0 && S_ISREG(st.st_mode)) {
    end = padded_end(in.fd, text_in_offset(in), st.st_size);
    end_text_in_at(in, end);
  }
  pad_input_end(in);
  return end;
}

bool last_row_depth(int fd, int64_t data_off, int64_t data_end, int ncols, bool wrapped, double& depth) {
  BackScan scan(fd, data_off, data_end);
  std::string line;
  // Lines from the end; the values of each line from its end; blank and
  // "#" lines do not count. A line longer than the rows' read block is
  // never read whole there either: the rows refuse it.
  int need = ncols;  // the depth is the ncols-th value from the end
  int64_t e = data_end;
  for (;;) {
    e = scan.back_over(e, line_end, INT64_MAX);
    if (e <= data_off || scan.failed()) return false;
    int64_t b = scan.back_over(
        e, [](char c) { return !line_end(c); }, static_cast<int64_t>(text_in_block) + 1);
    if (b < 0 || scan.failed()) return false;
    int64_t k = b;
    while (k < e && (scan.at(k) == ' ' || scan.at(k) == '\t')) ++k;
    if (k == e || scan.at(k) == '#') {
      e = b;
      continue;
    }
    line.resize(static_cast<std::size_t>(e - b));
    if (!pread_all(fd, line.data(), line.size(), b)) return false;
    // Values of the line, from its end.
    std::vector<std::string_view> vals;
    std::size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == ',')) ++i;
      std::size_t j = i;
      while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != ',') ++j;
      if (j > i) vals.push_back(std::string_view(line).substr(i, j - i));
      i = j;
    }
    if (!wrapped && !vals.empty()) need = static_cast<int>(vals.size());
    if (!vals.empty() && static_cast<int>(vals.size()) >= need) {
      std::string t(vals[vals.size() - static_cast<std::size_t>(need)]);
      t.append(8, '\0');
      return parse_double(t.data(), t.data() + (t.size() - 8), depth);
    }
    need -= static_cast<int>(vals.size());
    e = b;
  }
}

}  // namespace lasmean::las
