// The window ring of the LAS run: rows in, finished windows out to the sink.
#include "las/windows.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "las/mode_keys.h"
#include "las/row_syntax.h"
#include "las/rows.h"
#include "las/setup.h"
#include "platform/format_int.h"
#include "platform/truncate.h"

namespace lasmean::las {

namespace {

// More output rows than this cannot be told apart: k D loses its units
// beyond 2^53, and no file of them could be written anyway. It stands for
// the row count while the end is not known yet.
constexpr int64_t rows_cap = int64_t(1) << 53;

// Once a value of big_value (rows.h) or beyond is met the sums are kept
// scaled down by 2^64: the same roundings, as scaling by a power of two is
// exact, so the same means, but no overflow.
constexpr double scale_down = 0x1p-64, scale_up = 0x1p64;

// What the median columns' held values may take: the figure the ring of
// windows is given (setup.cpp), so that one rule says what fits.
constexpr int64_t values_budget = int64_t(256) << 20;

// The parts one pass over the rows works with, and the plan's figures the
// rows ask for most.
struct Pass {
  Windows& w;
  Plan& p;  // changed only where the first rows settle the step and the text curves
  RowOut& out;
  Diag& d;
  const int R;             // read columns
  const int64_t max_rows;  // --max-rows
  const ColumnKinds& kinds;
  Pass(Windows& w_, Plan& p_, RowOut& out_, Diag& d_)
      : w(w_), p(p_), out(out_), d(d_), R(p_.read_n), max_rows(p_.opt.max_rows), kinds(p_.kinds) {}
  bool points() const { return kinds.n_values != kinds.r; }  // nearest or linear columns
};

inline double* slot_sum(Windows& w, int R, int64_t k) {
  return w.sum.data() + static_cast<std::size_t>(k & (w.nslots - 1)) * static_cast<std::size_t>(R);
}
inline int64_t* slot_cnt(Windows& w, int R, int64_t k) {
  return w.cnt.data() + static_cast<std::size_t>(k & (w.nslots - 1)) * static_cast<std::size_t>(R);
}

// The least value of the values held in the window's state, or the
// greatest: the first of equal ones (-0 and +0 alike).
inline double least(double a, double b) {
  return b < a ? b : a;
}
inline double greatest(double a, double b) {
  return b > a ? b : a;
}

// The refusal of a window whose median columns hold more values than fit.
Status refuse_values(Pass& c) {
  const Windows& w = c.w;
  double at = w.dir != 0 ? depth_at(w.g, w.k_done) : w.x0;
  return refuse(c.d, st_bad_setup, About::input, 0, Msg::values_budget,
                {shortest(at), int_text(w.values.held()), int_text(c.kinds.n_values - c.kinds.n_max),
                 int_text(values_budget >> 20)});
}

// A row's kept values (Columns::cell): its cells, their bytes in `text`.
struct RowCells {
  const TextRef* cell = nullptr;
  const char* text = nullptr;
  // The numbers' keys and hashes as the feed's workers made them (none
  // for the first rows held: their keys are made here).
  const TextRef* key = nullptr;
  const char* keys = nullptr;
  const uint64_t* hash = nullptr;
  std::string_view at(int k) const {
    const TextRef& r = cell[k];
    return {text + r.off, r.len};
  }
};

// The texts of the text columns given nearest, for row k: the text of the
// row its nearest sample came from, found in the column's trail, whose
// older rows no later output row can take.
Status nearest_texts(Pass& c, int64_t k, double* m) {
  Windows& w = c.w;
  const ColumnKinds& kinds = c.kinds;
  for (int i = kinds.n_values; i < kinds.r; ++i) {
    Windows::TextTrail& t = w.trail[static_cast<std::size_t>(i - kinds.n_values)];
    if (t.text.empty()) continue;
    const int pc = i - kinds.n_values;
    const Sample* s = w.points.nearest_sample(pc, k);
    const Around a = w.points.around(pc, k);
    const int64_t keep = s ? s->row : a.lower ? a.lower->row : 0;
    const std::size_t mask = t.text.size() - 1;
    while (t.head < t.tail && t.row[static_cast<std::size_t>(t.head) & mask] < keep) ++t.head;
    if (!s) continue;
    if (t.head == t.tail || t.row[static_cast<std::size_t>(t.head) & mask] != s->row) [[unlikely]]
      continue;  // not met: no text kept for that row (cannot happen)
    const std::string& text = t.text[static_cast<std::size_t>(t.head) & mask];
    if (c.p.fmt.kind != OutKind::csv && las_text_field(text, c.p.fmt.sep) == TextField::unwritable)
        [[unlikely]]
      return refuse(c.d, st_bad_input, About::input, 0, Msg::text_unwritable, {shown(text)});
    w.cells[static_cast<std::size_t>(i)] = {text.data(), static_cast<uint32_t>(text.size())};
    m[i] = 0;
  }
  return st_ok;
}

// A row's texts of the text columns given nearest, kept in their trails
// (the room doubles when full, the strings moved, not copied).
void keep_texts(Windows& w, const ColumnKinds& kinds, const unsigned char* ok, RowCells cells) {
  for (int i = kinds.n_values; i < kinds.r; ++i) {
    Windows::TextTrail& t = w.trail[static_cast<std::size_t>(i - kinds.n_values)];
    if (t.text.empty() || ok[i] == 0) continue;
    if (static_cast<std::size_t>(t.tail - t.head) == t.text.size()) {
      const std::size_t cap = t.text.size() * 2;
      std::vector<std::string> text(cap);
      std::vector<int64_t> row(cap);
      for (int64_t j = t.head; j < t.tail; ++j) {
        text[static_cast<std::size_t>(j) & (cap - 1)].swap(
            t.text[static_cast<std::size_t>(j) & (t.text.size() - 1)]);
        row[static_cast<std::size_t>(j) & (cap - 1)] =
            t.row[static_cast<std::size_t>(j) & (t.text.size() - 1)];
      }
      t.text.swap(text);
      t.row.swap(row);
    }
    const std::size_t at = static_cast<std::size_t>(t.tail) & (t.text.size() - 1);
    t.text[at].assign(cells.at(kinds.cell[static_cast<std::size_t>(i)]));
    t.row[at] = w.rows;
    ++t.tail;
  }
}

// A row's flags as the point tracker takes them: a text column's text is
// a value (2 as 1).
const unsigned char* point_flags(Windows& w, const ColumnKinds& kinds, const unsigned char* ok) {
  if (!w.point_texts) [[likely]]
    return ok;
  std::copy(ok, ok + kinds.r, w.point_ok.begin());
  for (int i = kinds.n_values; i < kinds.r; ++i)
    if (!w.trail[static_cast<std::size_t>(i - kinds.n_values)].text.empty() && ok[i] == 2)
      w.point_ok[static_cast<std::size_t>(i)] = 1;
  return w.point_ok.data();
}

// The results of the columns other than means, beside the means in m:
// NaN where the window holds no value. The linear columns are left NaN:
// their values come when they are known (fill_linear).
Status finish_others(Pass& c, int64_t k, const double* sum, const int64_t* opened, double* m) {
  Windows& w = c.w;
  const ColumnKinds& kinds = c.kinds;
  constexpr double none = std::numeric_limits<double>::quiet_NaN();
  for (int i = kinds.n_mean; i < kinds.n_values; ++i) {
    const int64_t n = w.vc[static_cast<std::size_t>(i)] - opened[i];
    double v = none;
    if (n == 0) {
      if (i >= kinds.n_max) w.values.drop_before(i - kinds.n_max, opened[i]);
    } else if (i < kinds.n_sum) {
      v = finish_sum(kinds.method[static_cast<std::size_t>(i)], sum[i], n, w.scaled);
      if (std::isnan(v)) {  // a value of 0 or less: no geometric or harmonic mean
        ++w.nonpositive[static_cast<std::size_t>(i)];
        m[i] = none;
        continue;
      }
    } else if (i < kinds.n_max) {
      v = sum[i];
    } else if (kinds.method[static_cast<std::size_t>(i)] == Method::mode) {
      std::string_view key;
      v = w.values.mode(i - kinds.n_max, opened[i], w.vc[static_cast<std::size_t>(i)], &key);
      if (!w.cells.empty() && c.p.fmt.text[static_cast<std::size_t>(i)]) {
        // A text curve's mode is its text, written as it stands.
        if (c.p.fmt.kind != OutKind::csv && las_text_field(key, c.p.fmt.sep) == TextField::unwritable)
            [[unlikely]]
          return refuse(c.d, st_bad_input, About::input, 0, Msg::text_unwritable, {shown(key)});
        w.cells[static_cast<std::size_t>(i)] = {key.data(), static_cast<uint32_t>(key.size())};
        v = 0;
      }
    } else if (!w.values.median(i - kinds.n_max, opened[i], w.vc[static_cast<std::size_t>(i)], v)) {
      return refuse_values(c);
    }
    if (n > 0 && !std::isfinite(v)) [[unlikely]] {
      v = none;
      ++w.unwritable;
    }
    m[i] = v;
  }
  for (int i = kinds.n_values; i < kinds.r; ++i)
    m[i] = w.points.is_linear(i - kinds.n_values) ? std::numeric_limits<double>::quiet_NaN()
                                                  : w.points.nearest(i - kinds.n_values, k);
  if (w.point_texts) [[unlikely]]
    if (Status st = nearest_texts(c, k, m); st != st_ok) return st;
  return st_ok;
}

// Row k's linear values into m, now that they are known.
void fill_linear(Pass& c, int64_t k, double* m) {
  Windows& w = c.w;
  const ColumnKinds& kinds = c.kinds;
  for (int i = kinds.n_values; i < kinds.r; ++i) {
    if (!w.points.is_linear(i - kinds.n_values)) continue;
    double v = w.points.linear(i - kinds.n_values, k);
    if (!std::isnan(v) && !std::isfinite(v)) [[unlikely]] {
      v = std::numeric_limits<double>::quiet_NaN();
      ++w.unwritable;
    }
    m[i] = v;
  }
}

// Hands over the rows held whose linear values are known, in order.
Status flush_held(Pass& c) {
  Windows& w = c.w;
  while (w.held_n > 0 && w.points.ready(w.held_k)) {
    double* m =
        w.held.data() + static_cast<std::size_t>(w.held_k & (w.held_cap - 1)) * static_cast<std::size_t>(c.R);
    fill_linear(c, w.held_k, m);
    const TextCell* cells = nullptr;
    if (!w.cells.empty()) [[unlikely]] {  // the texts kept with the row
      const std::size_t at =
          static_cast<std::size_t>(w.held_k & (w.held_cap - 1)) * static_cast<std::size_t>(c.R);
      for (std::size_t i = 0; i < w.cells.size(); ++i)
        w.cells[i] = {w.held_text[at + i].data(), static_cast<uint32_t>(w.held_text[at + i].size())};
      cells = w.cells.data();
    }
    if (!c.out.row(w.held_k, m, cells)) return st_write_fail;
    ++w.held_k;
    --w.held_n;
  }
  return st_ok;
}

// Row k to wait behind the rows held: the room doubles when full (it is
// sized for the rows that can wait, so this is rare).
void hold(Pass& c, int64_t k, const double* m) {
  Windows& w = c.w;
  const std::size_t R = static_cast<std::size_t>(c.R);
  auto at = [&](std::vector<double>& ring, int64_t cap, int64_t row) {
    return ring.data() + static_cast<std::size_t>(row & (cap - 1)) * R;
  };
  const bool texts = !w.cells.empty();
  if (w.held_n == w.held_cap) {
    std::vector<double> bigger(static_cast<std::size_t>(w.held_cap) * 2 * R);
    std::vector<std::string> bigger_text(texts ? bigger.size() : 0);
    for (int64_t j = w.held_k; j < w.held_k + w.held_n; ++j) {
      std::copy_n(at(w.held, w.held_cap, j), R, at(bigger, w.held_cap * 2, j));
      if (texts)
        for (std::size_t i = 0; i < R; ++i)
          bigger_text[static_cast<std::size_t>(j & (w.held_cap * 2 - 1)) * R + i].swap(
              w.held_text[static_cast<std::size_t>(j & (w.held_cap - 1)) * R + i]);
    }
    w.held.swap(bigger);
    w.held_text.swap(bigger_text);
    w.held_cap *= 2;
  }
  if (w.held_n == 0) w.held_k = k;
  const int64_t row = w.held_k + w.held_n;
  std::copy_n(m, R, at(w.held, w.held_cap, row));
  if (texts) [[unlikely]] {
    // A text column's text copied (its capacity kept): the table it points
    // into moves on with the rows.
    const std::size_t base = static_cast<std::size_t>(row & (w.held_cap - 1)) * R;
    for (std::size_t i = 0; i < R; ++i) {
      const bool has = !c.p.fmt.text.empty() && c.p.fmt.text[i] && m[i] == m[i];
      w.held_text[base + i].assign(has ? w.cells[i].p : "", has ? w.cells[i].n : 0);
    }
  }
  ++w.held_n;
}

// Finished row k to the output, or to wait behind the rows held until its
// linear values are known.
Status deliver(Pass& c, int64_t k, double* m) {
  Windows& w = c.w;
  const TextCell* cells = w.cells.empty() ? nullptr : w.cells.data();
  if (!w.points.any_linear()) [[likely]]
    return c.out.row(k, m, cells) ? st_ok : st_write_fail;
  if (w.held_n > 0) {
    // The row's texts are copied first: the rows handed over reuse w.cells.
    hold(c, k, m);
    return flush_held(c);
  }
  if (w.points.ready(k)) {
    fill_linear(c, k, m);
    return c.out.row(k, m, cells) ? st_ok : st_write_fail;
  }
  hold(c, k, m);
  return st_ok;
}

// Rows k ... k + n - 1, whose windows no row reached: NULL but for linear
// values, which may reach across them. Runs of rows NULL throughout go out
// as runs.
Status deliver_nulls(Pass& c, int64_t k, int64_t n) {
  Windows& w = c.w;
  if (!w.points.any_linear()) [[likely]]
    return c.out.null_rows(k, n) ? st_ok : st_write_fail;
  double* m = w.mean.data();
  int64_t run = 0;  // NULL rows from k - run on, not handed over yet
  for (const int64_t end = k + n; k < end; ++k) {
    if (w.held_n > 0)
      if (Status st = flush_held(c); st != st_ok) return st;
    std::fill_n(m, c.R, std::numeric_limits<double>::quiet_NaN());
    bool waits = w.held_n > 0 || !w.points.ready(k), null = !waits;
    if (!waits) {
      fill_linear(c, k, m);
      for (int i = c.kinds.n_values; i < c.kinds.r && null; ++i) null = std::isnan(m[i]);
    }
    if (null) {
      ++run;
      continue;
    }
    if (run > 0 && !c.out.null_rows(k - run, run)) return st_write_fail;
    run = 0;
    if (waits)
      hold(c, k, m);
    else if (!c.out.row(k, m, nullptr))
      return st_write_fail;
  }
  return run == 0 || c.out.null_rows(k - run, run) ? st_ok : st_write_fail;
}

// Window k, finished into the means of its output row, handed to the
// output: NaN where it holds no value. opened: vc when it opened.
Status finish_window(Pass& c, int64_t k, const double* sum, const int64_t* opened) {
  Windows& w = c.w;
  double* m = w.mean.data();
  for (int i = 0; i < c.kinds.n_mean; ++i) {
    int64_t n = w.vc[static_cast<std::size_t>(i)] - opened[i];
    double v = n > 0 ? sum[i] / static_cast<double>(n) : std::numeric_limits<double>::quiet_NaN();
    if (w.scaled) [[unlikely]]
      v *= scale_up;
    // A LAS file holds numbers only: a mean that is none (not met with
    // the sums scaled, but never written as "inf") goes out as NULL.
    if (n > 0 && !std::isfinite(v)) [[unlikely]] {
      v = std::numeric_limits<double>::quiet_NaN();
      ++w.unwritable;
    }
    m[i] = v;
  }
  if (!c.kinds.plain()) [[unlikely]] {
    if (Status st = finish_others(c, k, sum, opened, m); st != st_ok) return st;
    return deliver(c, k, m);
  }
  return c.out.row(k, m, nullptr) ? st_ok : st_write_fail;
}

// The windows no row reached before window k, handed over only now: a
// depth far ahead that the next row turns back from then costs nothing.
Status finish_pending(Pass& c, int64_t k) {
  Windows& w = c.w;
  if (!w.started) {
    w.take = c.out.start(w.g, w.K, w.end_known);
    w.started = true;
  }
  if (w.take != RowOut::Take::rows) {
    w.points.forget_before(k);
    return w.take == RowOut::Take::nothing ? st_ok : st_write_fail;
  }
  if (w.pending == 0) return st_ok;
  int64_t n = w.pending;
  w.pending = 0;
  return deliver_nulls(c, k - n, n);
}

// While the end is unknown: the rows read so far reach beyond the limit.
Status refuse_rows_so_far(Pass& c) {
  return refuse(c.d, st_bad_setup, About::input, 0, Msg::too_many_rows,
                {shortest(c.w.start), shortest(c.w.xlast), shortest(c.p.step), int_text(c.p.opt.max_rows)});
}

// Window k is an output row, so the grid holds more than k rows. Only
// while the end is unknown can k reach the limit: the refusal then comes
// before the windows no row reached are handed over, however many they are.
Status emit(Pass& c, int64_t k, const double* sum, const int64_t* opened) {
  if (k >= c.max_rows) [[unlikely]]
    return refuse_rows_so_far(c);
  if (c.w.pending > 0 || !c.w.started) [[unlikely]]
    if (Status st = finish_pending(c, k); st != st_ok) return st;
  if (!opened) [[unlikely]]  // a window no row reached, at the end
    return c.w.take == RowOut::Take::nothing ? st_ok : deliver_nulls(c, k, 1);
  if (c.w.take == RowOut::Take::nothing) [[unlikely]] {
    // No row is wanted, but the values of a closed window are still let go.
    for (int i = c.kinds.n_max; i < c.kinds.n_values; ++i)
      c.w.values.drop_before(i - c.kinds.n_max, opened[i]);
    c.w.points.forget_before(k + 1);
    return st_ok;
  }
  return finish_window(c, k, sum, opened);
}

// Finishes the windows that x_f has passed and opens those it has reached.
Status advance(Pass& c, double xf) {
  Windows& w = c.w;
  const Grid& g = w.g;
  const int R = c.R;
  for (;;) {
    if (w.k_done < w.k_open) {
      if (!below(g, xf, w.hi_done)) {
        if (Status st = emit(c, w.k_done, slot_sum(w, R, w.k_done), slot_cnt(w, R, w.k_done)); st != st_ok)
          return st;
        ++w.k_done;
        w.hi_done = hi_f(g, w.k_done);
        continue;
      }
    } else if (w.k_open < w.K && !below(g, xf, w.hi_done)) {
      // Windows wholly behind x_f that no row reached: on to the first
      // whose upper bound lies beyond x_f, counting the ones passed.
      double est = std::floor((xf - g.half - g.sf) / g.step);
      int64_t k = std::clamp(trunc_sat<int64_t>(est), w.k_open + 1, w.K);
      while (k > w.k_open + 1 && below(g, xf, hi_f(g, k - 1))) --k;
      while (k < w.K && !below(g, xf, hi_f(g, k))) ++k;
      // The windows passed lie before x_f, so they are output rows.
      if (k > c.max_rows) return refuse_rows_so_far(c);
      w.pending += k - w.k_open;
      w.k_open = w.k_done = k;
      w.hi_done = hi_f(g, k);
      w.lo_open = lo_f(g, k);
      continue;
    }
    if (w.k_open < w.K && reached(g, xf, w.lo_open)) {
      if (w.k_open - w.k_done >= w.nslots)
        return refuse(c.d, st_bad_input, About::input, 0, Msg::window_overflow, {shortest(c.p.step)});
      if (c.kinds.plain())
        std::fill_n(slot_sum(w, R, w.k_open), R, 0.0);
      else
        std::copy(w.init_row.begin(), w.init_row.end(), slot_sum(w, R, w.k_open));
      std::copy(w.vc.begin(), w.vc.end(), slot_cnt(w, R, w.k_open));
      ++w.k_open;
      w.lo_open = lo_f(g, w.k_open);
      continue;
    }
    return st_ok;
  }
}

// Adds a row's values to every open window; a null came as 0, which
// leaves a sum as it is (a sum from +0 is never -0). Counts are not kept
// per window: a window's count is how far vc moved while it was open.
// Only the sum kinds are added: [0, n_sum), which is every read column in
// a run of means.
inline void add_open(Windows& w, int R, int n_sum, const double* v) {
  for (int64_t k = w.k_done; k < w.k_open; ++k) {
    double* s = slot_sum(w, R, k);
    for (int i = 0; i < n_sum; ++i) s[i] += v[i];
  }
}

// Takes a row's values into the least and greatest of every open window; a
// null came as +inf or -inf, which leaves them as they are.
inline void add_open_extremes(Windows& w, int R, const ColumnKinds& kinds, const double* v) {
  for (int64_t k = w.k_done; k < w.k_open; ++k) {
    double* s = slot_sum(w, R, k);
    for (int i = kinds.n_sum; i < kinds.n_min; ++i) s[i] = least(s[i], v[i]);
    for (int i = kinds.n_min; i < kinds.n_max; ++i) s[i] = greatest(s[i], v[i]);
  }
}

// The values of a row's median and mode columns that are no nulls,
// numbered by the columns' running counts; a mode column's by the key of
// its value as written. False when they no longer fit.
inline bool push_values(Windows& w, const ColumnKinds& kinds, const double* v, const unsigned char* ok,
                        RowCells cells) {
  for (int i = kinds.n_max; i < kinds.n_values; ++i) {
    if (ok[i] == 0) continue;  // a null; 2 is a text curve's text (others' are refused before)
    const int64_t at = w.vc[static_cast<std::size_t>(i)];
    const int k = kinds.cell.empty() ? -1 : kinds.cell[static_cast<std::size_t>(i)];
    if (k >= 0) {
      if (w.pre.kind[static_cast<std::size_t>(i)] == CurveKind::text) {  // a text is its own key
        if (!w.values.push_key(i - kinds.n_max, at, cells.at(k), 0)) return false;
        continue;
      }
      if (cells.key) {
        const TextRef& r = cells.key[k];
        if (!w.values.push_key(i - kinds.n_max, at, {cells.keys + r.off, r.len}, cells.hash[k], v[i]))
          return false;
        continue;
      }
      canonical_key(cells.at(k), w.key);
      if (!w.values.push_key(i - kinds.n_max, at, w.key, v[i])) return false;
    } else if (!w.values.push(i - kinds.n_max, at, v[i])) {
      return false;
    }
  }
  return true;
}

// The direction is known: the grid is laid and the rows at the first depth
// go into the windows that hold that depth.
Status lay_grid(Pass& c, bool dec) {
  Windows& w = c.w;
  const Plan& p = c.p;
  w.start = p.opt.has_start ? p.opt.start : w.x0;
  if (p.end_from_tail && !p.opt.has_start && (dec ? p.end > w.x0 : p.end < w.x0)) [[unlikely]] {
    // The last row lies behind the first against the rows' direction: some
    // row turns back, and the rows are refused there. Until then nothing
    // is written.
    c.p.rows_discarded = true;
    c.p.end_known = w.end_known = false;
  }
  if (Status st = check_step_moves(p, c.d, w.start); st != st_ok) return st;
  w.g = make_grid(dec, w.start, w.end_known ? w.end : w.start, p.step, p.interval);
  if (p.onto) w.g = grid_onto(*p.onto, dec);
  w.K = w.end_known ? grid_rows(w.g) : rows_cap;
  if (w.end_known)
    if (Status st = check_row_count(p, c.d, w.start, w.end, w.K); st != st_ok) return st;
  if (w.K == 0)
    return refuse(c.d, st_bad_setup, About::input, 0, Msg::no_output_depth,
                  {shortest(w.start), shortest(w.end)});
  const std::size_t ring = static_cast<std::size_t>(w.nslots) * static_cast<std::size_t>(p.read_n);
  w.sum.assign(ring, 0.0);
  w.cnt.assign(ring, 0);
  w.k_done = w.k_open = 0;
  w.hi_done = hi_f(w.g, 0);
  w.lo_open = lo_f(w.g, 0);
  double xf = dec ? -w.x0 : w.x0;
  if (c.points()) {
    // The samples at the first depth bracket the output rows up to it
    // before any window there is finished.
    w.points.start(w.g, w.K, p.interval);
    w.points.group(xf, w.gpoint.data(), w.gpoint_has.data(), w.gpoint_row.data());
    if (w.points.any_linear()) {
      w.held_cap = w.nslots;
      w.held.assign(static_cast<std::size_t>(w.held_cap) * static_cast<std::size_t>(p.read_n), 0.0);
      if (!w.cells.empty()) w.held_text.assign(w.held.size(), std::string());
    }
  }
  // The windows that hold the first depth open before its rows count.
  std::vector<int64_t> counted(w.vc);
  std::fill(w.vc.begin(), w.vc.end(), 0);
  if (Status st = advance(c, xf); st != st_ok) return st;
  w.vc = counted;
  // The windows just opened are empty: the group's sums, made in row
  // order from zero, are what adding its rows one by one would give.
  for (int64_t k = w.k_done; k < w.k_open; ++k)
    std::copy(w.gsum.begin(), w.gsum.end(), slot_sum(w, p.read_n, k));
  return st_ok;
}

// Any value of the block's rows that is summed (the depths too, which
// costs nothing to include) at big_value or beyond: the rare files whose
// sums may overflow. Least, greatest and held values are never summed.
bool holds_big(const RowBlock& b, int W, const ColumnKinds& kinds) {
  const double* v = b.v.get();
  bool big = false;
  if (kinds.n_sum == kinds.r) {  // every column is summed: one pass over the block
    const std::size_t n = static_cast<std::size_t>(b.n) * static_cast<std::size_t>(W);
    for (std::size_t i = 0; i < n; ++i) big |= std::fabs(v[i]) >= big_value;
    return big;
  }
  for (int i = 0; i < b.n; ++i) {
    const double* row = v + static_cast<std::size_t>(i) * static_cast<std::size_t>(W);
    for (int c = 0; c <= kinds.n_sum; ++c) big |= std::fabs(row[c]) >= big_value;
  }
  return big;
}

// From here on every sum is held scaled down, the ones made so far too,
// and the summed values of the rows held.
void scale_sums(Windows& w, int R, int n_sum) {
  w.scaled = true;
  for (int i = 0; i < n_sum; ++i) w.gsum[static_cast<std::size_t>(i)] *= scale_down;
  for (std::size_t s = 0; s < w.sum.size(); s += static_cast<std::size_t>(R))
    for (int i = 0; i < n_sum; ++i) w.sum[s + static_cast<std::size_t>(i)] *= scale_down;
  const std::size_t width = static_cast<std::size_t>(w.pre.width);
  for (std::size_t r = 0; r + width <= w.pre.v.size(); r += width)
    for (int i = 1; i <= n_sum; ++i) w.pre.v[r + static_cast<std::size_t>(i)] *= scale_down;
}

// The summed values of the block's rows, scaled down as the sums are.
void scale_values(RowBlock& b, int W, int n_sum) {
  for (int i = 0; i < b.n; ++i) {
    double* v = b.v.get() + static_cast<std::size_t>(i) * static_cast<std::size_t>(W);
    for (int c = 1; c <= n_sum; ++c) v[c] *= scale_down;
  }
}

// The header's STEP is 0 or missing and the rows held lay at one depth:
// the output step is the spacing of the first two depths, x0 and x.
Status take_pair_step(Pass& c, double x) {
  Windows& w = c.w;
  Plan& p = c.p;
  const double step = round_to(std::fabs(x - w.x0), std::max(decimals_of(w.x0), decimals_of(x)));
  if (!(step > 0)) return refuse(c.d, st_bad_setup, About::input, p.step_line, Msg::need_step);
  p.step = step;
  p.have_step = p.step_from_rows = true;
  hold_note(c.d, About::input, p.step_line, Msg::step_taken_pair,
            {int_text(w.rows - 1), shortest(step), int_text(w.rows)});
  if (Status st = settle_step(p, c.d); st != st_ok) return st;
  w.nslots = p.nslots;
  return st_ok;
}

// One row, its depth first, into the windows. General: a run with other
// methods than the mean, whose ranges of kinds each get their own step; a
// run of means has no branch for them.
template <bool General>
inline Status add_row(Pass& c, const double* row, const unsigned char* okv, int64_t line, RowCells cells) {
  Windows& w = c.w;
  const int R = c.R;
  const ColumnKinds& kinds = c.kinds;
  double x = row[0];
  const double* v = row + 1;
  ++w.rows;
  if (w.dir == 0) {
    if (w.rows == 1) {
      w.x0 = w.xlast = x;
    } else if (x != w.x0) {
      if (!c.p.have_step)
        if (Status st = take_pair_step(c, x); st != st_ok) return st;
      w.dir = x > w.x0 ? 1 : -1;
      if (Status st = lay_grid(c, w.dir < 0); st != st_ok) return st;
    }
    if (w.dir == 0) {
      if constexpr (General) {
        for (int k = 0; k < kinds.n_sum; ++k) w.gsum[static_cast<std::size_t>(k)] += v[k];
        for (int k = kinds.n_sum; k < kinds.n_min; ++k)
          w.gsum[static_cast<std::size_t>(k)] = least(w.gsum[static_cast<std::size_t>(k)], v[k]);
        for (int k = kinds.n_min; k < kinds.n_max; ++k)
          w.gsum[static_cast<std::size_t>(k)] = greatest(w.gsum[static_cast<std::size_t>(k)], v[k]);
        if (!push_values(w, kinds, v, okv, cells)) return refuse_values(c);
        if (w.point_texts) [[unlikely]]
          keep_texts(w, kinds, okv, cells);
        const unsigned char* pok = point_flags(w, kinds, okv);
        for (int k = kinds.n_values; k < R; ++k) {
          const std::size_t j = static_cast<std::size_t>(k - kinds.n_values);
          if (pok[k] != 1 || w.gpoint_has[j]) continue;
          w.gpoint[j] = v[k];
          w.gpoint_has[j] = 1;
          w.gpoint_row[j] = w.rows;
        }
        for (int k = 0; k < R; ++k) w.vc[static_cast<std::size_t>(k)] += okv[k] != 0;
      } else {
        for (int k = 0; k < R; ++k) {
          w.gsum[static_cast<std::size_t>(k)] += v[k];
          w.vc[static_cast<std::size_t>(k)] += okv[k];
        }
      }
      return st_ok;
    }
  }
  if (w.dir > 0 ? x < w.xlast : x > w.xlast) [[unlikely]]
    return refuse(c.d, st_bad_input, About::input, line, Msg::turns_back, {shortest(x)});
  w.xlast = x;
  double xf = w.dir > 0 ? x : -x;
  // The row's samples come first: a window it closes may take it as the
  // nearest sample above its depth (outside it, so not as its nearest).
  if constexpr (General) {
    if (w.point_texts) [[unlikely]]
      keep_texts(w, kinds, okv, cells);
    if (c.points()) w.points.row(xf, v, point_flags(w, kinds, okv), w.rows);
  }
  // The same open windows as the row before: the common case.
  if (!below(w.g, xf, w.hi_done) || (w.k_open < w.K && reached(w.g, xf, w.lo_open))) {
    if (Status st = advance(c, xf); st != st_ok) return st;
    // Windows no row reached go out at once here: the samples around
    // them are held only until they are answered.
    if constexpr (General)
      if (c.points() && w.pending > 0)
        if (Status st = finish_pending(c, w.k_done); st != st_ok) return st;
  }
  add_open(w, R, General ? kinds.n_sum : R, v);
  if constexpr (General) {
    if (kinds.n_sum != kinds.n_max) add_open_extremes(w, R, kinds, v);
    // A value in no open window is not held: no window will ask for it.
    if (kinds.n_max != kinds.n_values && w.k_done < w.k_open)
      if (!push_values(w, kinds, v, okv, cells)) return refuse_values(c);
  }
  // Counted after the windows it closed were finished and those it
  // opened noted where they started. A text column's 2 (text) counts
  // nothing anyone reads in a run of means: no output column takes it;
  // in the others a text curve's text is one value.
  if constexpr (General) {
    for (int k = 0; k < R; ++k) w.vc[static_cast<std::size_t>(k)] += okv[k] != 0;
    if (w.held_n > 0) return flush_held(c);
  } else {
    for (int k = 0; k < R; ++k) w.vc[static_cast<std::size_t>(k)] += okv[k];
  }
  return st_ok;
}

// The rows held have told what they could: the step from their spacings
// (or, at one depth, from the first row at another: take_pair_step), the
// text curves, then the rows replayed in order.
Status settle_prelude(Pass& c) {
  Prelude& pre = c.w.pre;
  Plan& p = c.p;
  pre.on = false;
  if (pre.need_step) {
    if (double step = held_step(pre); step > 0) {
      p.step = step;
      p.have_step = p.step_from_rows = true;
      hold_note(c.d, About::input, p.step_line, Msg::step_taken, {shortest(step), int_text(pre.rows)});
      if (Status st = settle_step(p, c.d); st != st_ok) return st;
      c.w.nslots = p.nslots;
    }
  }
  if (Status st = settle_kinds(pre, p, c.d); st != st_ok) return st;
  if (!p.fmt.text.empty()) {
    c.w.cells.assign(static_cast<std::size_t>(p.read_n), TextCell{});
    for (int i = c.kinds.n_max; i < c.kinds.n_values; ++i)
      if (p.fmt.text[static_cast<std::size_t>(i)]) c.w.values.set_text(i - c.kinds.n_max);
    c.w.trail.assign(static_cast<std::size_t>(c.kinds.r - c.kinds.n_values), Windows::TextTrail{});
    for (int i = c.kinds.n_values; i < c.kinds.r; ++i)
      if (p.fmt.text[static_cast<std::size_t>(i)]) {
        Windows::TextTrail& t = c.w.trail[static_cast<std::size_t>(i - c.kinds.n_values)];
        t.text.resize(64);
        t.row.resize(64);
        c.w.point_texts = true;
      }
    c.w.point_ok.assign(static_cast<std::size_t>(p.read_n), 0);
  }
  const bool general = !c.kinds.plain();
  for (int i = 0; i < pre.rows; ++i) {
    const double* row = pre.v.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(pre.width);
    const unsigned char* okv = pre.ok.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(pre.R);
    const int64_t line = pre.line[static_cast<std::size_t>(i)];
    RowCells cells;
    if (pre.cells)
      cells = {pre.cell.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(pre.cells),
               pre.text.data()};
    if (Status st =
            general ? add_row<true>(c, row, okv, line, cells) : add_row<false>(c, row, okv, line, cells);
        st != st_ok)
      return st;
  }
  std::vector<double>().swap(pre.v);
  std::vector<TextRef>().swap(pre.cell);
  std::vector<char>().swap(pre.text);
  std::vector<unsigned char>().swap(pre.ok);
  std::vector<int64_t>().swap(pre.line);
  pre.rows = 0;
  return st_ok;
}

// What the block's readers met besides numbers, added to the run's.
void take_block_facts(Windows& w, const RowBlock& b) {
  for (std::size_t j = 0; j < w.sentinel_count.size(); ++j) w.sentinel_count[j] += b.sentinel_count[j];
  w.default_nulls += b.default_null_count;
  if (!b.odd) return;
  for (std::size_t r = 0; r < w.marker_count.size(); ++r) {
    w.marker_count[r] += b.marker_count[r];
    const FirstText& f = b.first_marker[r];
    if (f.row >= 0 && w.marker_example[r].empty())
      w.marker_example[r].assign(f.text, static_cast<std::size_t>(f.n));
  }
  w.runon_rows += b.runon_rows;
  if (b.runon.row >= 0 && w.runon_example.empty())
    w.runon_example.assign(b.runon.text, static_cast<std::size_t>(b.runon.n));
}

}  // namespace

void start_windows(Windows& w, const Plan& p) {
  const std::size_t R = static_cast<std::size_t>(p.read_n);
  w.nslots = p.nslots;
  w.end_known = p.end_known;
  w.end = p.end;
  w.sentinel_count.assign(R * n_sentinels, 0);
  const ColumnKinds& k = p.kinds;
  w.init_row.assign(R, 0.0);
  for (int i = k.n_sum; i < k.n_min; ++i)
    w.init_row[static_cast<std::size_t>(i)] = std::numeric_limits<double>::infinity();
  for (int i = k.n_min; i < k.n_max; ++i)
    w.init_row[static_cast<std::size_t>(i)] = -std::numeric_limits<double>::infinity();
  w.gsum = w.init_row;
  w.nonpositive.assign(R, 0);
  // Overlapping windows keep their held values sorted; where the step is
  // not known yet (it comes from the first rows) the interval is the step.
  std::vector<char> mode;
  for (int i = k.n_max; i < k.n_values; ++i)
    mode.push_back(k.method[static_cast<std::size_t>(i)] == Method::mode);
  w.values.set_up(k.n_values - k.n_max, p.opt.has_interval && p.have_step && p.interval > p.step,
                  values_budget, mode);
  w.points.set_up(k.n_values, std::vector<Method>(k.method.begin() + k.n_values, k.method.end()));
  w.gpoint.assign(static_cast<std::size_t>(k.r - k.n_values), 0.0);
  w.gpoint_has.assign(static_cast<std::size_t>(k.r - k.n_values), 0);
  w.gpoint_row.assign(static_cast<std::size_t>(k.r - k.n_values), 0);
  w.held.clear();
  w.held_text.clear();
  w.held_k = w.held_n = w.held_cap = 0;
  w.vc.assign(R, 0);
  w.mean.assign(R + 1, 0.0);
  w.marker_count.assign(R, 0);
  w.marker_example.assign(R, std::string());
  start_prelude(w.pre, p);
}

namespace {

template <bool General>
Status take_rows(Pass& c, RowBlock& b, int64_t line) {
  Windows& w = c.w;
  Diag& d = c.d;
  const int R = c.R;
  const int W = c.p.cols.width;
  const bool odd = b.odd;  // text among the values
  for (int i = 0; i < b.n; ++i) {
    double* row = b.v.get() + static_cast<std::size_t>(i) * static_cast<std::size_t>(W);
    // The rows were written on another core: ask for them well ahead.
    __builtin_prefetch(row + 16 * W);
    __builtin_prefetch(row + 16 * W + 8);
    const unsigned char* okv = b.ok.get() + static_cast<std::size_t>(i) * static_cast<std::size_t>(R);
    if (w.pre.on) [[unlikely]] {
      if (Status st = look_at_row(w.pre, d, b, i, line + b.line[i]); st != st_ok) return st;
      hold_row(w.pre, row, okv, line + b.line[i]);
      if (b.cells) hold_cells(w.pre, b, i);
      if (prelude_ready(w.pre))
        if (Status st = settle_prelude(c); st != st_ok) return st;
      continue;
    }
    if (odd) [[unlikely]] {
      // Text in a column the first rows told numeric is no number there.
      for (int r = 0; r < R; ++r)
        if (okv[r] == 2 && w.pre.kind[static_cast<std::size_t>(r)] != CurveKind::text) {
          const FirstText& f = b.first_text[static_cast<std::size_t>(r)];
          return refuse(d, st_bad_input, About::input, line + b.line[i], Msg::bad_value,
                        {shown(std::string_view(f.text, static_cast<std::size_t>(f.n)))});
        }
    }
    RowCells cells;
    if constexpr (General)
      if (b.cells) {
        const std::size_t at = static_cast<std::size_t>(i) * static_cast<std::size_t>(b.cells);
        cells = {b.cell.get() + at, b.text.data(), b.key.get() + at, b.keys.data(), b.hash.get() + at};
      }
    if (Status st = add_row<General>(c, row, okv, line + b.line[i], cells); st != st_ok) return st;
  }
  return st_ok;
}

// The rows of a block of a run of means, with R read columns and the
// direction known (decreasing data: Dec), no row held for the first rows'
// settling and no text met: add_row<false>'s steps for those rows, with
// the column count and the direction fixed, so that the sums of the open
// windows are R additions unrolled and the window state stays in
// registers between the rare rows that finish or open a window. What
// add_row<false> does that this leaves out, and why:
//   the first rows' direction and grid (dir == 0): a block that begins
//     before the direction is known goes to take_rows;
//   the prelude (pre.on) and text in a numeric column (b.odd): the same;
//   kept values (text columns, mode's keys): only mode and nearest columns
//     keep them, and a run with one is no run of means (kinds.plain());
//   a row that turns back: refused here as there, after the row count;
//   a row outside the open windows: advance(), the same function, with
//     vc and the window state written back first and read again after.
// The sums take each row's values in row order, as add_open does, and vc
// moves after the windows a row closed and opened, as there.
template <int R, bool Dec>
Status plain_rows(Pass& c, RowBlock& b, int64_t line) {
  Windows& w = c.w;
  constexpr int W = R + 1;
  double* const sum = w.sum.data();
  const int64_t mask = w.nslots - 1;
  const int64_t K = w.K;
  double xlast = w.xlast, hi = w.hi_done, lo = w.lo_open;
  int64_t kd = w.k_done, ko = w.k_open, rows = w.rows;
  int64_t vc[R];
  for (int r = 0; r < R; ++r) vc[r] = w.vc[static_cast<std::size_t>(r)];
  auto store = [&] {
    w.xlast = xlast;
    w.rows = rows;
    for (int r = 0; r < R; ++r) w.vc[static_cast<std::size_t>(r)] = vc[r];
  };
  const double* v = b.v.get();
  const unsigned char* ok = b.ok.get();
  for (int i = 0; i < b.n; ++i, v += W, ok += R) {
    __builtin_prefetch(v + 16 * W);
    __builtin_prefetch(v + 16 * W + 8);
    const double x = v[0];
    ++rows;
    if (Dec ? x > xlast : x < xlast) [[unlikely]] {
      store();
      return refuse(c.d, st_bad_input, About::input, line + b.line[i], Msg::turns_back, {shortest(x)});
    }
    xlast = x;
    const double xf = Dec ? -x : x;
    // below(g, xf, hi) and reached(g, xf, lo) in this direction's frame.
    if (!(Dec ? xf <= hi : xf < hi) || (ko < K && (Dec ? lo < xf : lo <= xf))) [[unlikely]] {
      store();
      if (Status st = advance(c, xf); st != st_ok) return st;
      hi = w.hi_done;
      lo = w.lo_open;
      kd = w.k_done;
      ko = w.k_open;
    }
    for (int64_t k = kd; k < ko; ++k) {
      double* s = sum + static_cast<std::size_t>(k & mask) * static_cast<std::size_t>(R);
      for (int r = 0; r < R; ++r) s[r] += v[1 + r];
    }
    for (int r = 0; r < R; ++r) vc[r] += ok[r];
  }
  store();
  return st_ok;
}

template <bool Dec>
Status plain_rows_of(Pass& c, RowBlock& b, int64_t line) {
  switch (c.R) {
    case 1:
      return plain_rows<1, Dec>(c, b, line);
    case 2:
      return plain_rows<2, Dec>(c, b, line);
    case 3:
      return plain_rows<3, Dec>(c, b, line);
    case 4:
      return plain_rows<4, Dec>(c, b, line);
    case 5:
      return plain_rows<5, Dec>(c, b, line);
    case 6:
      return plain_rows<6, Dec>(c, b, line);
    case 7:
      return plain_rows<7, Dec>(c, b, line);
    default:
      return plain_rows<8, Dec>(c, b, line);
  }
}

}  // namespace

Status add_rows(Windows& w, Plan& p, RowBlock& b, int64_t line, RowOut& out, Diag& d) {
  Pass c(w, p, out, d);
  const int R = p.read_n;
  const int W = p.cols.width;
  take_block_facts(w, b);
  if (!w.scaled && b.big && holds_big(b, W, p.kinds)) [[unlikely]]
    scale_sums(w, R, p.kinds.n_sum);
  if (w.scaled) [[unlikely]]
    scale_values(b, W, p.kinds.n_sum);
  if (!p.kinds.plain()) return take_rows<true>(c, b, line);
  if (w.dir != 0 && !w.pre.on && !b.odd && R >= 1 && R <= 8 && W == R + 1) [[likely]]
    return w.dir < 0 ? plain_rows_of<true>(c, b, line) : plain_rows_of<false>(c, b, line);
  return take_rows<false>(c, b, line);
}

Status finish_windows(Windows& w, Plan& p, RowOut& out, Diag& d) {
  Pass c(w, p, out, d);
  if (w.pre.on)
    if (Status st = settle_prelude(c); st != st_ok) return st;
  if (w.rows == 0) return refuse(d, st_bad_input, About::input, p.hdr.a_line, Msg::no_rows);
  if (!p.have_step) return refuse(d, st_bad_setup, About::input, p.step_line, Msg::need_step);
  if ((p.end_from_tail && !(p.end == w.xlast)) || p.rows_discarded)
    return refuse(d, st_bad_input, About::input, 0, Msg::input_changed);
  if (w.dir == 0) {
    w.dir = 1;  // one depth only: the grid runs down the file as for increasing data
    if (Status st = lay_grid(c, false); st != st_ok) return st;
  }
  if (!w.end_known) {
    w.end = w.xlast;
    w.g.ef = w.g.dec ? -w.end : w.end;
    if (Status st = check_step_moves(p, d, w.end); st != st_ok) return st;
    w.K = grid_rows(w.g);
    if (Status st = check_row_count(p, d, w.start, w.end, w.K); st != st_ok) return st;
    if (w.K == 0)
      return refuse(d, st_bad_setup, About::input, 0, Msg::no_output_depth,
                    {shortest(w.start), shortest(w.end)});
    w.end_known = true;
  }
  w.points.set_rows(w.K);
  w.points.end();
  // The windows left: those opened, then those no row reached.
  const int R = p.read_n;
  for (int64_t k = w.k_done; k < w.K; ++k) {
    bool open = k < w.k_open;
    if (Status st = emit(c, k, open ? slot_sum(w, R, k) : nullptr, open ? slot_cnt(w, R, k) : nullptr);
        st != st_ok)
      return st;
  }
  // A last row beyond the grid's end leaves the windows it jumped over
  // pending, with no window behind them to hand them over.
  if (Status st = finish_pending(c, w.K); st != st_ok) return st;
  if (w.take == RowOut::Take::rows)
    if (Status st = flush_held(c); st != st_ok) return st;
  w.k_done = w.K;
  return st_ok;
}

void hold_window_notes(const Windows& w, const Plan& p, Diag& d) {
  hold_text_curve_notes(w.pre, p, d);
  auto name_of = [&](int c) -> const std::string& {
    return p.hdr.curves[static_cast<std::size_t>(p.read_curve[static_cast<std::size_t>(c)])].name;
  };
  std::vector<char> told(static_cast<std::size_t>(p.read_n), 0);
  for (int c : p.fmt.source) {
    if (c >= p.read_n) continue;  // a composite's curve that another input gives
    const int64_t n = w.marker_count[static_cast<std::size_t>(c)];
    if (told[static_cast<std::size_t>(c)] || n == 0) continue;
    told[static_cast<std::size_t>(c)] = 1;
    hold_note(d, About::input, 0, Msg::text_nulls_note,
              {shown(name_of(c)), int_text(n), shown(w.marker_example[static_cast<std::size_t>(c)])});
  }
  if (w.runon_rows > 0)
    hold_note(d, About::input, 0, Msg::runon_note, {int_text(w.runon_rows), shown(w.runon_example)});
  if (w.default_nulls > 0) hold_note(d, About::input, 0, Msg::default_null_note, {int_text(w.default_nulls)});
  std::vector<char> said(static_cast<std::size_t>(p.read_n), 0);
  for (int c : p.fmt.source) {
    if (c >= p.read_n || said[static_cast<std::size_t>(c)]) continue;
    said[static_cast<std::size_t>(c)] = 1;
    for (int s = 0; s < n_sentinels; ++s) {
      int64_t n = w.sentinel_count[static_cast<std::size_t>(c) * n_sentinels + s];
      if (n >= 5 && n * 100 >= w.rows) {
        const std::string& name =
            p.hdr.curves[static_cast<std::size_t>(p.read_curve[static_cast<std::size_t>(c)])].name;
        hold_note(d, About::input, 0, Msg::sentinel_note, {shown(name), sentinel_text[s], int_text(n)});
      }
    }
  }
  if (w.unwritable > 0) hold_note(d, About::output, 0, Msg::means_not_finite, {int_text(w.unwritable)});
  for (int c = p.kinds.n_mean; c < p.kinds.n_sum; ++c) {
    int64_t n = w.nonpositive[static_cast<std::size_t>(c)];
    if (n == 0) continue;
    const std::string& name =
        p.hdr.curves[static_cast<std::size_t>(p.read_curve[static_cast<std::size_t>(c)])].name;
    hold_note(d, About::output, 0, Msg::nonpositive_note,
              {shown(name), int_text(n), method_name(p.kinds.method[static_cast<std::size_t>(c)])});
  }
}

}  // namespace lasmean::las
