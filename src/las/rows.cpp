// Row parsing of the LAS run: in place in the input block, one pass over
// the bytes of a line, numbers converted only where a column is read; the
// lines' syntax is that of row_syntax.h for every reader here.
#include "las/rows.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "las/fast_rows.h"
#include "las/mode_keys.h"
#include "las/row_syntax.h"
#include "las/text_nulls.h"
#include "platform/fd_io.h"
#include "platform/scan_double.h"
#include "platform/text_in.h"

namespace lasmean::las {

namespace {

// What parse_line made of a line: a row, no row (a comment, a blank line),
// more bytes needed, a section title (the data end before it), or a row
// refused.
enum class LineKind { row, skip, more, section, count, value, no_depth, bad_depth };

void copy_text(char* to, int& n, const char* t, const char* e) {
  std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(e - t), 40);
  std::memcpy(to, t, k);
  to[k] = 0;
  n = static_cast<int>(k);
}

void copy_bad(RowBlock& b, const char* t, const char* e) {
  copy_text(b.bad, b.bad_n, t, e);
}

void keep_first(RowBlock& b, std::vector<FirstText>& first, int col, const char* t, const char* e) {
  b.odd = true;
  FirstText& f = first[static_cast<std::size_t>(col)];
  if (f.row >= 0) return;
  f.row = b.n;
  copy_text(f.text, f.n, t, e);
}

// A read value [t, e) that parse_double did not take, into row[sl]: an
// empty item or a text null marker as a null, anything else as text, each
// its own NaN (row_syntax.h). The depth must be a number.
LineKind odd_value(const char* t, const char* e, int sl, double* row, const Columns& c, RowBlock& b) {
  if (sl == 0) {
    copy_bad(b, t, e);
    return t == e ? LineKind::no_depth : LineKind::bad_depth;
  }
  if (t == e) {
    row[sl] = nan_null;
    return LineKind::row;
  }
  if (is_text_null(t, e)) {
    if (!c.text_nulls) {
      copy_bad(b, t, e);
      return LineKind::value;
    }
    row[sl] = nan_marker;
    keep_first(b, b.first_marker, sl - 1, t, e);
    return LineKind::row;
  }
  row[sl] = nan_text;
  keep_first(b, b.first_text, sl - 1, t, e);
  return LineKind::row;
}

// The bytes of a kept value [t, e), its quotes left out, as written.
inline void unquote(const char*& t, const char*& e) {
  if (e - t >= 2 && is_quote(*t) && e[-1] == *t) {
    ++t;
    --e;
  }
}

// The value [t, e) of column col kept in its cell of the row being read,
// when the column is kept.
inline void keep_cell(const char* t, const char* e, int col, const Columns& c, RowBlock& b) {
  const int k = c.cell[static_cast<std::size_t>(col)];
  if (k < 0) return;
  unquote(t, e);
  TextRef& r =
      b.cell[static_cast<std::size_t>(b.n) * static_cast<std::size_t>(b.cells) + static_cast<std::size_t>(k)];
  r.off = static_cast<uint32_t>(b.text.size());
  r.len = static_cast<uint32_t>(e - t);
  b.text.insert(b.text.end(), t, e);
}

// The value [t, e) of column col into the row, when the column is read.
inline LineKind take_value(const char* t, const char* e, int col, double* row, const Columns& c,
                           RowBlock& b) {
  int sl = c.slot[static_cast<std::size_t>(col)];
  if (sl >= 0 && c.cells != 0) [[unlikely]]
    keep_cell(t, e, col, c, b);
  if (sl >= 0 && !parse_double(t, e, row[sl])) [[unlikely]]
    return odd_value(t, e, sl, row, c, b);
  return LineKind::row;
}

// What a line that is read again left in the block for its row.
void forget_row(RowBlock& b) {
  if (!b.odd) return;
  for (auto* v : {&b.first_text, &b.first_marker})
    for (FirstText& f : *v)
      if (f.row == b.n) f.row = -1;
}

// A line [b, e) short of values whose numbers touch where it lacks them
// (count_line said so), read again split there.
template <class Dlm>
LineKind parse_split(const char* b, const char* e, const Columns& c, double* row, RowBlock& blk) {
  int col = 0;
  LineKind res = LineKind::row;
  for_each_value<Dlm>(b, e, [&](const char* t, const char* q) {
    bool whole = true;
    for_each_part(t, q, [&](const char* x, const char* y) {
      if (col < c.ncols) {
        LineKind k = take_value(x, y, col, row, c, blk);
        if (k != LineKind::row) {
          res = k;
          whole = false;
        }
      }
      ++col;
      return whole;
    });
    if (whole && touching_at(t, q) > 0 && blk.runon.row < 0) {
      blk.odd = true;
      blk.runon.row = blk.n;
      copy_text(blk.runon.text, blk.runon.n, t, q);
    }
    return whole;
  });
  return res;
}

// The end of parse_line's pass over the line that begins at p, from s,
// where the pass stopped at the line's end: col values read (the last one
// empty when last_empty), res what they made. On LineKind::row the depth
// and read columns are in row; *next is the next line's start; *found the
// values; *runon whether the line, short of values, was read again split
// where its numbers touched.
template <class Dlm>
LineKind line_tail(const char* p, const char* s, const char* end, bool eof, const Columns& c, double* row,
                   const char** next, int* found, bool* runon, RowBlock& blk, int col, LineKind res,
                   bool last_empty) {
  const char* e;
  const char* n = line_at<Dlm>(s, end, eof, &e);
  if (!n) return LineKind::more;
  *next = n;
  if constexpr (Dlm::items)
    if (col == c.ncols + 1 && last_empty) col = c.ncols;  // a delimiter behind the last item
  if (col == 0) return LineKind::skip;
  *found = col;
  if (col < c.ncols) [[unlikely]] {
    LineCount lc = count_line<Dlm>(p, e, c.ncols);
    if (lc.split) {
      forget_row(blk);
      *runon = true;
      *found = c.ncols;
      return parse_split<Dlm>(p, e, c, row, blk);
    }
  }
  // The wrong count is the fault the user must see, even beside a bad value.
  if (col != c.ncols) return LineKind::count;
  return res;
}

// One line of an unwrapped file at p. On LineKind::row the depth and read
// columns are in row; *next is the next line's start; *found the values.
// The values are those for_each_value gives, found by the same primitives
// in one pass that also finds the line's end, or stops where the block
// ends before it (LineKind::more). A value that begins with a quote, and a
// line short of values, leave the one pass for the line's slower reading.
// Cells: the run keeps some values as written (Columns::cell); a run that
// keeps none reads lines without a test for them.
template <class Dlm, bool Cells>
inline LineKind parse_line(const char* p, const char* end, bool eof, const Columns& c, double* row,
                           const char** next, int* found, bool* runon, RowBlock& blk) {
  const char* s = skip_blanks<Dlm>(p);
  if (comment_at(s) || title_at(s)) [[unlikely]] {
    const char* e;
    const char* n = line_at<Dlm>(s, end, eof, &e);
    if (!n) return LineKind::more;
    *next = n;
    return title_at(s) ? LineKind::section : LineKind::skip;
  }
  int col = 0;
  const int ncols = c.ncols;
  const int* slot = c.slot.data();
  LineKind res = LineKind::row;
  bool last_empty = false;
  if constexpr (Dlm::items) {
    // An item at s (blanks before it passed): a run of value bytes, then
    // blanks, then the delimiter or the line's end; anything else (a blank
    // inside the item, a quote) is read by item_end over the whole line.
    const unsigned char k0 = byte_class<Dlm>(s);
    if (k0 == byte_cr || k0 == byte_lf || (k0 == byte_nul && s == end))
      return line_tail<Dlm>(p, s, end, eof, c, row, next, found, runon, blk, 0, res, false);
    for (;;) {
      const char* t = s;
      const char* q;
      if (is_quote(*s)) [[unlikely]] {
        const char* e;
        if (!line_at<Dlm>(s, end, eof, &e)) return LineKind::more;
        s = item_end<Dlm>(s, e, &q);
      } else {
        while (in_value(byte_class<Dlm>(s), s, end)) ++s;
        q = s;
        s = skip_blanks<Dlm>(s);
        const unsigned char k = byte_class<Dlm>(s);
        if (k != byte_delim && k != byte_cr && k != byte_lf && !(k == byte_nul && s == end)) [[unlikely]] {
          const char* e;
          if (!line_at<Dlm>(s, end, eof, &e)) return LineKind::more;
          s = item_end<Dlm>(t, e, &q);
        }
      }
      if (s == end && !eof) [[unlikely]]
        return LineKind::more;
      if (col < ncols && res == LineKind::row) [[likely]] {
        int sl = slot[col];
        if constexpr (Cells)
          if (sl >= 0) keep_cell(t, q, col, c, blk);
        if (sl >= 0 && !parse_double(t, q, row[sl])) [[unlikely]]
          res = odd_value(t, q, sl, row, c, blk);
      }
      ++col;
      last_empty = t == q;
      if (byte_class<Dlm>(s) != byte_delim) break;
      s = skip_blanks<Dlm>(s + 1);
    }
    return line_tail<Dlm>(p, s, end, eof, c, row, next, found, runon, blk, col, res, last_empty);
  } else {
    // The value at s: read when its column is; false when the block ends
    // inside it.
    auto take = [&]() {
      const char* t = s;
      if (is_quote(*t)) [[unlikely]] {
        const char* e;
        if (!line_at<Dlm>(s, end, eof, &e)) return false;
        const char* r = quoted_end<Dlm>(t, e);
        s = r ? r : value_end<Dlm>(s, end);
      } else {
        s = value_end<Dlm>(s, end);
      }
      if (s == end && !eof) [[unlikely]]
        return false;
      if (col < ncols) [[likely]] {
        int sl = slot[col];
        if constexpr (Cells)
          if (sl >= 0) keep_cell(t, s, col, c, blk);
        if (sl >= 0 && res == LineKind::row && !parse_double(t, s, row[sl])) [[unlikely]]
          res = odd_value(t, s, sl, row, c, blk);
      }
      ++col;
      return true;
    };
    for (;;) {
      const unsigned char k = byte_class<Dlm>(s);
      if (k == byte_value) [[likely]] {
        if (!take()) [[unlikely]]
          return LineKind::more;
        continue;
      }
      if (k <= byte_delim) {  // a separator (see ByteClass)
        ++s;
        continue;
      }
      if (in_value(k, s, end)) {  // a zero byte that begins a value
        if (!take()) return LineKind::more;
        continue;
      }
      break;  // the line's end, or the block's
    }
    return line_tail<Dlm>(p, s, end, eof, c, row, next, found, runon, blk, col, res, last_empty);
  }
}

// Makes sure the block holds the whole line at in.p; false when it cannot
// (line longer than the block).
// The stream has ended where its input does: its last line is whole even
// without a line end. A stream that ended in a failed read has not: the
// line it stopped in goes on in bytes that could not be read, and is the
// line the failure is told of, never a row of its own.
inline bool at_end(const TextIn& in) {
  return in.eof && !in.err;
}

bool refill_line(TextIn& in) {
  std::size_t before = static_cast<std::size_t>(in.end - in.p);
  fill(in);
  return static_cast<std::size_t>(in.end - in.p) > before || at_end(in);
}

}  // namespace

RowBlock::RowBlock(const Columns& c, int rows)
    : width(c.width),
      cap(rows),
      v(new double[static_cast<std::size_t>(rows) * static_cast<std::size_t>(c.width)]),
      line(new int32_t[static_cast<std::size_t>(rows)]),
      ok(new unsigned char[static_cast<std::size_t>(rows) * static_cast<std::size_t>(c.width)]),

      sentinel_count(static_cast<std::size_t>(c.width) * n_sentinels, 0),
      marker_count(static_cast<std::size_t>(c.width), 0),
      first_text(static_cast<std::size_t>(c.width)),
      first_marker(static_cast<std::size_t>(c.width)),
      cells(c.cells),
      cell(c.cells ? new TextRef[static_cast<std::size_t>(rows) * static_cast<std::size_t>(c.cells)]
                   : nullptr),
      key(c.cells ? new TextRef[static_cast<std::size_t>(rows) * static_cast<std::size_t>(c.cells)]
                  : nullptr),
      hash(c.cells ? new uint64_t[static_cast<std::size_t>(rows) * static_cast<std::size_t>(c.cells)]
                   : nullptr) {}

void RowBlock::clear_odd() {
  odd = false;
  for (FirstText& f : first_text) f.row = -1;
  for (FirstText& f : first_marker) f.row = -1;
  runon_rows = 0;
  runon.row = -1;
}

namespace {

// A value as a method's windows take it (methods.h).
inline double transformed(Transform t, double y) {
  switch (t) {
    case Transform::none:
      return y;
    case Transform::square:
      return y * y;
    case Transform::log_positive:
      return y > 0 ? std::log(y) : std::numeric_limits<double>::quiet_NaN();
    case Transform::reciprocal_positive:
      return y > 0 ? 1 / y : std::numeric_limits<double>::quiet_NaN();
  }
  return y;
}

// Methods: a run with other methods than the mean stores each value's
// transform and each null's fill (rule.transform, rule.fill); a run of
// means stores the values as read and 0 for a null.
template <bool Methods>
void mark_block(RowBlock& b, const NullRule& rule, bool any) {
  const int R = b.width - 1;
  const double* nulls = rule.nulls.data();
  const int nn = static_cast<int>(rule.nulls.size());
  for (int i = 0; i < b.n; ++i) {
    double* v = b.v.get() + static_cast<std::size_t>(i) * static_cast<std::size_t>(b.width) + 1;
    unsigned char* ok = b.ok.get() + static_cast<std::size_t>(i) * static_cast<std::size_t>(R);
    for (int c = 0; c < R; ++c) {
      double y = v[c];
      if (y != y) [[unlikely]] {
        // An empty item, a text null marker or text: no number to keep,
        // whatever --keep-nulls says.
        ok[c] = is_text_value(y) ? 2 : 0;
        if (is_marker_value(y)) ++b.marker_count[static_cast<std::size_t>(c)];
        v[c] = Methods ? rule.fill[static_cast<std::size_t>(c)] : 0.0;
        continue;
      }
      if (y <= -999 && any) [[unlikely]] {
        for (int s = 0; s < n_sentinels; ++s)
          if (rule.sentinel_on[s] && y == sentinels[s])
            ++b.sentinel_count[static_cast<std::size_t>(c) * n_sentinels + s];
        if (rule.count_default && y == -999.25) ++b.default_null_count;
      }
      bool good = true;
      for (int j = 0; j < nn; ++j) good &= y != nulls[j];
      if constexpr (Methods)
        v[c] = good ? transformed(rule.transform[static_cast<std::size_t>(c)], y)
                    : rule.fill[static_cast<std::size_t>(c)];
      else
        v[c] = good ? y : 0.0;
      ok[c] = good;
    }
  }
}

}  // namespace

namespace {

// The canonical keys of the block's kept numbers, and their hashes, for
// the windows of mode, which then only look them up.
void make_keys(RowBlock& b, const NullRule& rule) {
  const int R = b.width - 1;
  std::string k;
  b.keys.clear();
  for (int i = 0; i < b.n; ++i) {
    const unsigned char* ok = b.ok.get() + static_cast<std::size_t>(i) * static_cast<std::size_t>(R);
    const std::size_t row = static_cast<std::size_t>(i) * static_cast<std::size_t>(b.cells);
    for (int c = 0; c < R; ++c) {
      const int cell = rule.cell[static_cast<std::size_t>(c)];
      if (cell < 0 || ok[c] != 1) continue;
      canonical_key(b.text_of(b.cell[row + static_cast<std::size_t>(cell)]), k);
      b.key[row + static_cast<std::size_t>(cell)] = {static_cast<uint32_t>(b.keys.size()),
                                                     static_cast<uint32_t>(k.size())};
      b.hash[row + static_cast<std::size_t>(cell)] = key_hash(k);
      b.keys.insert(b.keys.end(), k.begin(), k.end());
    }
  }
}

}  // namespace

void mark_nulls(RowBlock& b, const NullRule& rule) {
  bool any = rule.count_default;
  for (bool on : rule.sentinel_on) any |= on;
  std::fill(b.sentinel_count.begin(), b.sentinel_count.end(), 0);
  b.default_null_count = 0;
  if (b.odd) std::fill(b.marker_count.begin(), b.marker_count.end(), 0);
  if (rule.depth.op != DepthConv::Op::none)
    for (int i = 0; i < b.n; ++i) {
      double& d = b.v[static_cast<std::size_t>(i) * static_cast<std::size_t>(b.width)];
      d = rule.depth.apply(d);
    }
  if (rule.transform.empty())
    mark_block<false>(b, rule, any);
  else
    mark_block<true>(b, rule, any);
  // On the worker's thread, so that the windows need not look.
  const double* v = b.v.get();
  const std::size_t n = static_cast<std::size_t>(b.n) * static_cast<std::size_t>(b.width);
  bool big = false;
  for (std::size_t i = 0; i < n; ++i) big |= std::fabs(v[i]) >= big_value;
  b.big = big;
  if (!rule.cell.empty()) [[unlikely]]
    make_keys(b, rule);
}

namespace {

// Lines from the stream's position into b, until b is full, the stream
// position passes `to` (an offset), or the data end. Line numbers count
// from the block's first line.
template <class Dlm, bool Cells>
void lines_into(TextIn& in, const Columns& c, RowBlock& b, int64_t to) {
  const bool plain = c.plain_lines;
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
    // more when a line runs past it. Not at the stream's read limit: there
    // only a line that crosses it is read on.
    if (in.end - in.p < 4096 && !in.eof && !at_read_limit(in)) fill(in);
    double* row = b.v.get() + static_cast<std::size_t>(b.n) * static_cast<std::size_t>(b.width);
    // Values kept as written (text columns, mode's keys) are the general
    // reader's to keep: the one-pass reader keeps only the numbers.
    if constexpr (has_plain_lines<Dlm> && !Cells) {
      if (plain) [[likely]] {
        if (const char* n = plain_line<Dlm>(in.p, c, row)) [[likely]] {
          in.p = const_cast<char*>(n);
          b.line[b.n++] = static_cast<int32_t>(b.lines);
          ++b.lines;
          continue;
        }
      }
    }
    const char* next = nullptr;
    int found = 0;
    bool runon = false;
    LineKind r = parse_line<Dlm, Cells>(in.p, in.end, at_end(in), c, row, &next, &found, &runon, b);
    if (r == LineKind::more) [[unlikely]] {
      if (!refill_line(in)) {
        b.fail(in.err ? RowErr::read : RowErr::too_long);
        return;
      }
      continue;
    }
    if (r == LineKind::section) [[unlikely]] {
      // The title is no row: the data end before it, which is left unread.
      b.section_at = text_in_offset(in);
      b.last = true;
      return;
    }
    in.p = const_cast<char*>(next);
    switch (r) {
      case LineKind::row:
        if (runon) [[unlikely]]
          ++b.runon_rows;
        b.line[b.n++] = static_cast<int32_t>(b.lines);
        break;
      case LineKind::skip:
        break;
      case LineKind::count:
        b.fail(RowErr::count);
        b.found = found;
        return;
      case LineKind::no_depth:
        b.fail(RowErr::no_depth);
        return;
      case LineKind::bad_depth:
        b.fail(RowErr::bad_depth);
        return;
      default:
        b.fail(RowErr::value);
        return;
    }
    ++b.lines;
  }
}

// The lines of a wrapped stream into b: the values of each line go one by
// one to the row being put together, and a row is stored once it has all
// its values, whichever line that is.
template <class Dlm>
void wrapped_into(TextIn& in, const Columns& c, WrapState& ws, RowBlock& b) {
  for (;;) {
    if (b.n == b.cap) return;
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
      return;
    }
    if (in.end - in.p < 4096 && !in.eof) fill(in);
    const char* s = skip_blanks<Dlm>(in.p);
    const char* e;
    const char* next = line_at<Dlm>(s, in.end, at_end(in), &e);
    if (!next) {
      if (!refill_line(in)) {
        b.fail(in.err ? RowErr::read : RowErr::too_long);
        return;
      }
      continue;
    }
    // A line of L bytes holds at most L / 2 values: it must fit in whole.
    if (b.n > 0 && b.n + (next - s) / (2 * c.ncols) + 2 > b.cap) return;
    if (title_at(s)) [[unlikely]] {
      b.section_at = text_in_offset(in);
      if (ws.col != 0) {
        b.fail(RowErr::incomplete, b.lines > 0 ? b.lines - 1 : 0);
        b.found = ws.col;
      }
      b.last = true;
      return;
    }
    if (!comment_at(s)) {
      LineKind bad = LineKind::row;
      bool read = for_each_value<Dlm>(s, e, [&](const char* t, const char* q) {
        if (ws.col == 0) ws.row_line = ws.base + b.lines;
        int sl = c.slot[static_cast<std::size_t>(ws.col)];
        if (sl >= 0 && c.cells != 0) [[unlikely]] {
          // Kept aside until the row is whole: its values may span blocks.
          if (const int k = c.cell[static_cast<std::size_t>(ws.col)]; k >= 0) {
            const char* x = t;
            const char* y = q;
            unquote(x, y);
            TextRef& r = ws.cells[static_cast<std::size_t>(k)];
            r.off = static_cast<uint32_t>(ws.cell_text.size());
            r.len = static_cast<uint32_t>(y - x);
            ws.cell_text.append(x, y);
          }
        }
        if (sl >= 0 && !parse_double(t, q, ws.row[static_cast<std::size_t>(sl)])) [[unlikely]] {
          bad = odd_value(t, q, sl, ws.row.data(), c, b);
          if (bad != LineKind::row) return false;
        }
        if (++ws.col == c.ncols) {
          if (c.cells != 0) [[unlikely]] {
            TextRef* to = b.cell.get() + static_cast<std::size_t>(b.n) * static_cast<std::size_t>(b.cells);
            for (int k = 0; k < c.cells; ++k) {
              const TextRef& r = ws.cells[static_cast<std::size_t>(k)];
              to[k] = {static_cast<uint32_t>(b.text.size()), r.len};
              b.text.insert(b.text.end(), ws.cell_text.data() + r.off, ws.cell_text.data() + r.off + r.len);
            }
            ws.cell_text.clear();
          }
          std::memcpy(b.v.get() + static_cast<std::size_t>(b.n) * static_cast<std::size_t>(b.width),
                      ws.row.data(), sizeof(double) * static_cast<std::size_t>(c.width));
          b.line[b.n++] = static_cast<int32_t>(ws.row_line - ws.base);
          ws.col = 0;
        }
        return true;
      });
      if (!read) {
        b.fail(bad == LineKind::no_depth    ? RowErr::no_depth
               : bad == LineKind::bad_depth ? RowErr::bad_depth
                                            : RowErr::value);
        in.p = const_cast<char*>(next);
        return;
      }
    }
    in.p = const_cast<char*>(next);
    ++b.lines;
  }
}

}  // namespace

// f instantiated for the delimiter rule of c: one switch per block, never
// per line.
template <class F>
inline void with_rule(const Columns& c, F&& f) {
  switch (c.dlm) {
    case Dlm::las2:
      f(Las2Dlm{});
      break;
    case Dlm::space:
      f(SpaceDlm{});
      break;
    case Dlm::comma:
      f(CommaDlm{});
      break;
    case Dlm::tab:
      f(TabDlm{});
      break;
  }
}

void read_rows(TextIn& in, const Columns& c, RowBlock& b) {
  b.reset();
  with_rule(c, [&](auto rule) {
    if (c.cells)
      lines_into<decltype(rule), true>(in, c, b, INT64_MAX);
    else
      lines_into<decltype(rule), false>(in, c, b, INT64_MAX);
  });
  b.end_off = text_in_offset(in);
}

int turn_block_rows(int width) {
  constexpr int values = 1 << 17;
  return std::clamp(values / std::max(width, 1), 4, 4096);
}

int wrapped_block_rows(int ncols) {
  return static_cast<int>(text_in_block / (2 * static_cast<std::size_t>(ncols))) + 4;
}

void read_rows_wrapped(TextIn& in, const Columns& c, WrapState& ws, RowBlock& b) {
  b.reset();
  if (ws.row.size() != static_cast<std::size_t>(c.width)) ws.row.assign(static_cast<std::size_t>(c.width), 0);
  if (ws.cells.size() != static_cast<std::size_t>(c.cells))
    ws.cells.assign(static_cast<std::size_t>(c.cells), {});
  // A row begun in the block before is this block's first: so is its text.
  for (std::size_t r = 0; r < ws.text.size(); ++r)
    if (ws.text[r].row >= 0) {
      b.first_text[r] = ws.text[r];
      b.first_text[r].row = 0;
      b.odd = true;
    }
  ws.text.clear();
  with_rule(c, [&](auto rule) { wrapped_into<decltype(rule)>(in, c, ws, b); });
  if (ws.col != 0 && b.odd) {
    ws.text.assign(b.first_text.size(), FirstText{});
    for (std::size_t r = 0; r < b.first_text.size(); ++r)
      if (b.first_text[r].row == b.n) {
        ws.text[r] = b.first_text[r];
        b.first_text[r].row = -1;
      }
  }
  b.end_off = text_in_offset(in);
}

void read_chunk_rows(TextIn& in, int fd, int64_t from, int64_t to, bool first_chunk, const Columns& c,
                     RowBlock& b) {
  // A line's end is a line's end under every rule.
  using Dlm = Las2Dlm;
  b.reset();
  if (!first_chunk) {
    // A line that started in the chunk before is that chunk's: start behind
    // its end, unless `from` is itself the start of a line.
    const int prev = byte_before(fd, from);
    bool at_start = false;
    if (prev >= 0) {
      if (prev == '\n') at_start = true;
      if (prev == '\r') {
        if (in.p == in.end) fill(in);
        if (in.p < in.end && *in.p == '\n') ++in.p;  // the LF of a CR LF
        at_start = true;
      }
    }
    if (!at_start) {
      for (;;) {
        if (in.p == in.end && !fill(in)) break;
        unsigned char k = byte_class<Dlm>(in.p);
        if (k == byte_lf) {
          ++in.p;
          break;
        }
        if (k == byte_cr) {
          ++in.p;
          if (in.p == in.end) fill(in);
          if (in.p < in.end && *in.p == '\n') ++in.p;
          break;
        }
        ++in.p;
      }
    }
  }
  with_rule(c, [&](auto rule) {
    if (c.cells)
      lines_into<decltype(rule), true>(in, c, b, to);
    else
      lines_into<decltype(rule), false>(in, c, b, to);
  });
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

// The bytes of a file from offset lo on, read from an end one block at a
// time.
class BackScan {
 public:
  static constexpr int64_t block = 64 * 1024;
  BackScan(int fd, int64_t lo) : fd_(fd), lo_(lo), buf_(static_cast<std::size_t>(block)) {}
  bool failed() const { return failed_; }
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
  // The line [b, e) of the file and the byte at e, which ends it: in the
  // block when it holds them all (until the next call), else copied into
  // `spare` with a line end put behind. nullptr when they cannot be read.
  template <class Dlm>
  const char* line(int64_t b, int64_t e, std::string& spare) {
    if (b >= from_ && e < to_ && is_line_end_byte<Dlm>(buf_[static_cast<std::size_t>(e - from_)]))
      return buf_.data() + (b - from_);
    spare.resize(static_cast<std::size_t>(e - b));
    if (b >= from_ && e <= to_)
      std::memcpy(spare.data(), buf_.data() + (b - from_), spare.size());
    else if (pread_all(fd_, spare.data(), spare.size(), b) != static_cast<ssize_t>(spare.size()))
      return nullptr;
    spare.push_back('\n');
    return spare.data();
  }

 private:
  void load(int64_t from, int64_t to) {
    from_ = from;
    to_ = to;
    if (pread_all(fd_, buf_.data(), static_cast<std::size_t>(to - from), from) != to - from) {
      failed_ = true;
      from_ = to_ = 0;
    }
  }
  int fd_;
  int64_t lo_;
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
  BackScan scan(fd, from);
  int64_t e = scan.back_over(hi, is_pad, INT64_MAX);
  return scan.failed() ? size : e;  // a read that fails now fails again in the rows
}

// The last line of the data (see read_tail): the lines are found from the
// end, and each is read forwards by the rows' own syntax.
template <class Dlm>
TailRead tail_of(int fd, int64_t data_off, int64_t data_end, int ncols, bool wrapped) {
  TailRead r;
  BackScan scan(fd, data_off);
  std::string spare;  // a line the block does not hold whole
  int need = ncols;   // wrapped: the depth is the ncols-th value from the end
  int64_t e = data_end;
  for (;;) {
    e = scan.back_over(e, is_line_end_byte<Dlm>, INT64_MAX);
    if (e <= data_off || scan.failed()) {
      if (!scan.failed() && r.kind == Tail::row) r.kind = Tail::not_row;  // wrapped: a row cut short
      return r;
    }
    // A line longer than the rows' read block is never read whole there
    // either: the rows refuse it.
    int64_t b = scan.back_over(
        e, [](char c) { return !is_line_end_byte<Dlm>(c); }, static_cast<int64_t>(text_in_block) + 1);
    if (b < 0 || scan.failed()) {
      r.kind = Tail::not_row;
      return r;
    }
    const char* lb = scan.line<Dlm>(b, e, spare);
    if (!lb) {
      r.kind = Tail::not_row;
      return r;
    }
    const char* le = lb + (e - b);
    if (r.kind == Tail::none) r.line_off = b;
    LineCount lc = count_line<Dlm>(lb, le, wrapped ? INT32_MAX : ncols);
    if (lc.title) {
      // A title ends the data. Wrapped: the rows behind it, if any, are
      // cut short (the rows refuse them).
      r.kind = r.kind == Tail::none ? Tail::section : Tail::not_row;
      return r;
    }
    int n = lc.values;
    if (!wrapped && n > 0) {
      if (n != ncols) {
        r.kind = Tail::not_row;
        return r;
      }
      need = n;
    }
    if (n > 0) r.kind = Tail::row;
    if (n > 0 && n >= need) {
      // The depth: the need-th value from the line's end, its first part
      // when the line is split where numbers touch.
      int skip = n - need;
      std::string_view value;
      for_each_value<Dlm>(lb, le, [&](const char* t, const char* s) {
        if (skip-- > 0) return true;
        value = std::string_view(t, static_cast<std::size_t>(s - t));
        if (lc.split)
          for_each_part(t, s, [&](const char* x, const char* y) {
            value = std::string_view(x, static_cast<std::size_t>(y - x));
            return false;
          });
        return false;
      });
      if (!parse_number(value, r.depth)) r.kind = Tail::not_row;
      return r;
    }
    need -= n;
    e = b;
  }
}

}  // namespace

int64_t end_data_at_padding(TextIn& in) {
  struct stat st {};
  int64_t end = -1;
  if (!in.src && ::fstat(in.fd, &st) == 0 && S_ISREG(st.st_mode)) {
    end = padded_end(in.fd, text_in_offset(in), st.st_size);
    end_text_in_at(in, end);
  }
  pad_input_end(in);
  return end;
}

TailRead read_tail(int fd, int64_t data_off, int64_t data_end, const Columns& c, bool wrapped) {
  TailRead r;
  with_rule(c, [&](auto rule) { r = tail_of<decltype(rule)>(fd, data_off, data_end, c.ncols, wrapped); });
  return r;
}

bool last_row_depth(int fd, int64_t data_off, int64_t data_end, int ncols, bool wrapped, double& depth) {
  Columns c;
  c.ncols = ncols;
  TailRead r = read_tail(fd, data_off, data_end, c, wrapped);
  depth = r.depth;
  return r.kind == Tail::row;
}

}  // namespace lasmean::las
