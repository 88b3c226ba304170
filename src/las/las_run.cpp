// The driver of the LAS run and its data pass: options, files, header,
// then rows into the averaging windows and windows out as output rows.
#include "las/las_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "las/feed.h"
#include "las/grid.h"
#include "las/header.h"
#include "las/options.h"
#include "las/out_pool.h"
#include "las/rows.h"
#include "las/writer.h"
#include "platform/chars.h"
#include "platform/format_int.h"
#include "platform/out_file.h"
#include "platform/status.h"
#include "platform/text_in.h"
#include "platform/text_out.h"
#include "platform/truncate.h"

namespace lasmean::las {

namespace {

// More output rows than this cannot be told apart: k D loses its units
// beyond 2^53, and no file of them could be written anyway. It stands for
// the row count while the end is not known yet.
constexpr int64_t rows_cap = int64_t(1) << 53;

// What the ring of open windows may take: a sum and a count per window
// and curve. A grid that needs more is refused before any file is opened.
constexpr int64_t window_budget = int64_t(256) << 20;

// A value this large may make a window's sum overflow (2^63 of them stay
// below 2^1023). Once one is met the sums are kept scaled down by 2^64:
// the same roundings, as scaling by a power of two is exact, so the same
// means, but no overflow.
constexpr double big_value = 0x1p960;
constexpr double scale_down = 0x1p-64, scale_up = 0x1p64;

// The record of one LAS run, created once and handed by reference.
struct LasRun {
  Lang lang = Lang::en;
  int err_fd = 2;
  bool err_tty = false;
  Options opt;
  Header hdr;
  Columns cols;
  OutFormat fmt;
  std::vector<double> nulls;  // values left out as null
  bool have_step = false;
  double step = 0;              // D
  double interval = 0;          // I
  int64_t step_line = 0;        // where the header's STEP stands, for messages
  int read_n = 0;               // R: curves read as numbers
  std::vector<int> read_curve;  // curve index of each read column

  // Output depth range.
  bool end_known = false;  // --end, or the last row read from the file's tail
  bool end_from_tail = false;
  double end = 0;
  double start = 0;

  // The data pass.
  int dir = 0;  // 0 until two depths differ; +1 increasing, -1 decreasing
  double x0 = 0, xlast = 0;
  int64_t rows = 0;
  std::vector<double> gsum;  // the rows at the first depth, before the direction is known
  std::vector<int64_t> vc;   // values (not nulls) so far, per read column
  std::vector<double> mean;  // the means of the window being written
  Grid g;
  int64_t K = 0;  // output rows; INT64_MAX while the end is unknown
  int64_t nslots = 0;
  std::vector<double> sum;   // window slot s, read column r: sum[s * R + r]
  std::vector<int64_t> cnt;  // vc when the window opened: its count is vc - cnt
  int64_t k_done = 0;        // the first window not yet written
  int64_t pending = 0;       // windows before k_done that no row reached, not yet written
  int64_t k_open = 0;        // the first window not yet opened
  double lo_open = 0, hi_done = 0;
  std::vector<int64_t> sentinel_count;  // read column r, sentinel i: [r * n_sentinels + i]
  NullRule rule;
  bool scaled = false;     // the sums and the values added are scaled down (big_value)
  int64_t unwritable = 0;  // means that were no finite number, written as NULL

  // Output.
  int out_fd = -1;
  OutFile of;           // the new file put in place at the end
  int write_errno = 0;  // why the output could not be written
  TextOut out;
  std::string spool_dir;  // the folder of the spool file (TMPDIR), for messages
  int spool_errno = 0;    // why the spool could not be made, written or read back
  int spool_fd = -1;
  TextOut spool;
  TextOut* target = nullptr;
  bool pooled = false;          // rows go through the output pool
  bool rows_discarded = false;  // the run is bound to fail: its rows are not written
  OutPool pool;

  // Progress line.
  int64_t progress_ns = 0;
  bool progress_shown = false;

  int status = st_ok;  // set by the first refusal
};

// --- messages ------------------------------------------------------------

void say(LasRun& r, const std::string& text) {
  std::string s;
  if (r.progress_shown) {
    s = "\r\033[K";  // the progress line is erased first
    r.progress_shown = false;
  }
  s += "lasmean: ";
  s += text;
  s += '\n';
  const char* p = s.data();
  std::size_t n = s.size();
  while (n > 0) {
    ssize_t w = ::write(r.err_fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;  // a console that went away must not stop the run
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

std::string num_text(int64_t v) {
  char b[int_text_max];
  return std::string(b, format_int(b, v));
}

std::string shortest(double v) {
  char b[64];
  return std::string(b, std::to_chars(b, b + sizeof b, v).ptr);
}

// A refusal about the input (at a line of it, when line > 0).
int fail(LasRun& r, int st, int64_t line, Msg m, std::initializer_list<std::string_view> args = {}) {
  std::string where = r.opt.in;
  if (line > 0) {
    where += ':';
    where += num_text(line);
  }
  say(r, where + ": " + message(r.lang, m, args));
  if (r.status == st_ok) r.status = st;
  return st;
}

// A failure about another file than the input: the output, the spool.
int fail_at(LasRun& r, const std::string& file, int st, Msg m,
            std::initializer_list<std::string_view> args = {}) {
  say(r, file + ": " + message(r.lang, m, args));
  if (r.status == st_ok) r.status = st;
  return st;
}

// --- set-up -------------------------------------------------------------

int open_input(LasRun& r, TextIn& in) {
  int fd;
  do {
    fd = ::open(r.opt.in.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    fd = -1;
    errno = EISDIR;
  }
  if (fd < 0) {
    say(r, r.opt.in + ": " + message(r.lang, Msg::cannot_open_input, {std::strerror(errno)}));
    return r.status = st_no_input;
  }
  open_text_in(in, fd);
  in.ctrl_z_ends = false;
  return st_ok;
}

// The chosen curves and the columns to read.
int choose_curves(LasRun& r) {
  const Header& h = r.hdr;
  std::vector<int>& chosen = r.fmt.chosen;
  if (!r.opt.has_curves) {
    for (std::size_t i = 1; i < h.curves.size(); ++i) chosen.push_back(static_cast<int>(i));
  } else {
    for (const std::string& want : r.opt.curves) {
      // A name, or failing that "GR:1" for the first GR (which a repeat's
      // name never is).
      int found = -1;
      for (std::size_t i = 0; i < h.curves.size() && found < 0; ++i)
        if (equal_nocase(want, h.curves[i].name)) found = static_cast<int>(i);
      for (std::size_t i = 0; i < h.curves.size() && found < 0; ++i) {
        const Curve& c = h.curves[i];
        if (!c.repeat && equal_nocase(want, c.name + ":1")) found = static_cast<int>(i);
      }
      if (found == 0) {
        say(r, r.opt.in + ": " + message(r.lang, Msg::depth_is_curve, {shown(want)}));
        return r.status = st_bad_setup;
      }
      if (found < 0) {
        std::string list;
        for (std::size_t i = 1; i < h.curves.size(); ++i) list += (i > 1 ? ", " : "") + h.curves[i].name;
        say(r, r.opt.in + ": " + message(r.lang, Msg::unknown_curve, {shown(want), shown(list)}));
        return r.status = st_bad_setup;
      }
      chosen.push_back(found);
    }
  }
  r.cols.ncols = static_cast<int>(h.curves.size());
  r.cols.slot.assign(static_cast<std::size_t>(r.cols.ncols), -1);
  r.cols.slot[0] = 0;
  for (int c : chosen) {
    if (r.cols.slot[static_cast<std::size_t>(c)] < 0) {
      r.cols.slot[static_cast<std::size_t>(c)] = 1 + r.read_n++;
      r.read_curve.push_back(c);
    }
    r.fmt.source.push_back(r.cols.slot[static_cast<std::size_t>(c)] - 1);
  }
  r.cols.width = 1 + r.read_n;
  return st_ok;
}

// Every row is added to each open window, and each window keeps its own
// sums, so that a mean is the plain sum of its rows in row order: the ring
// grows with I/D and the curves. Beyond the budget the grid is refused.
int check_window_budget(LasRun& r) {
  const int64_t per_slot = static_cast<int64_t>(sizeof(double) + sizeof(int64_t)) * r.read_n;
  if (r.nslots <= window_budget / std::max<int64_t>(per_slot, 1)) return st_ok;
  // nslots <= 2^21 and read_n < 2^31: the product fits.
  const int64_t mb = (r.nslots * per_slot + (int64_t(1) << 20) - 1) >> 20;
  return fail(r, st_bad_setup, 0, Msg::window_budget,
              {shortest(r.interval), shortest(r.step), num_text(r.read_n), num_text(mb),
               num_text(window_budget >> 20)});
}

int settle_grid(LasRun& r) {
  const Header& h = r.hdr;
  r.step_line = h.step_at.found() ? h.step_at.line : h.a_line;
  if (r.opt.has_step) {
    r.have_step = true;
    r.step = r.opt.step;
  } else if (h.has_step && h.step_value != 0) {
    r.have_step = true;
    r.step = std::fabs(h.step_value);
  }
  if (r.have_step) {
    r.interval = r.opt.has_interval ? r.opt.interval : r.step;
    if (r.interval / r.step > 1e6) {
      return fail(r, st_bad_setup, 0, Msg::ratio_too_large, {shortest(r.interval), shortest(r.step)});
    }
    r.nslots = 1;
    while (r.nslots < window_slots(r.interval, r.step)) r.nslots *= 2;
    if (int st = check_window_budget(r); st != st_ok) return st;
  }
  // A NULL line that holds no one number counts as none: the run takes
  // -999.25, says so, and the output's NULL line holds it.
  if (h.null_bad) {
    HeaderLine l = line_at(h, h.null_at.at);
    std::string value(l.text.substr(l.item.value_b, l.item.value_e - l.item.value_b));
    say(r, r.opt.in + ":" + num_text(h.null_at.line) + ": " +
               message(r.lang, Msg::null_not_number, {shown(value)}));
  }
  r.nulls.push_back(h.null_value);
  for (double v : r.opt.nulls) r.nulls.push_back(v);
  r.fmt.null_text = h.null_text;
  r.fmt.decimals = r.opt.decimals;
  r.fmt.eol = h.eol;
  for (int i = 0; i < n_sentinels; ++i) {
    r.rule.sentinel_on[i] = !r.opt.keep_nulls;
    for (double v : r.nulls)
      if (v == sentinels[i]) r.rule.sentinel_on[i] = false;
  }
  if (!r.opt.keep_nulls) r.rule.nulls = r.nulls;
  r.sentinel_count.assign(static_cast<std::size_t>(r.read_n) * n_sentinels, 0);
  r.gsum.assign(static_cast<std::size_t>(r.read_n), 0.0);
  r.vc.assign(static_cast<std::size_t>(r.read_n), 0);
  r.mean.assign(static_cast<std::size_t>(r.read_n) + 1, 0.0);
  return st_ok;
}

int open_output(LasRun& r, int in_fd) {
  // The output is written as a new file beside OUT and put in place only
  // when the run succeeds: a refused or failed run leaves OUT as it was. An
  // OUT that could not be replaced so is refused here, before the run.
  struct stat ist {};
  bool regular = ::fstat(in_fd, &ist) == 0 && S_ISREG(ist.st_mode);
  OutResult opened = out_open(r.of, r.opt.out, regular ? &ist : nullptr);
  if (opened == OutResult::same_as_input) {
    say(r, r.opt.out + ": " + message(r.lang, Msg::same_file));
    return r.status = st_no_output;
  }
  if (opened == OutResult::cannot_replace) {
    std::string why = r.of.why == OutBlock::no_new_file
                          ? message(r.lang, Msg::no_new_file, {std::strerror(r.of.why_errno)})
                      : r.of.why == OutBlock::mount_point ? message(r.lang, Msg::mount_point)
                      : r.of.why == OutBlock::sticky      ? message(r.lang, Msg::sticky_folder)
                                                          : message(r.lang, Msg::append_only);
    say(r, r.opt.out + ": " + message(r.lang, Msg::cannot_replace, {why}));
    return r.status = st_no_output;
  }
  if (opened != OutResult::ok) {
    say(r, r.opt.out + ": " + message(r.lang, Msg::cannot_open_output, {std::strerror(errno)}));
    return r.status = st_no_output;
  }
  r.out_fd = r.of.fd;
  open_text_out(r.out, r.out_fd);
  return st_ok;
}

// --- output -------------------------------------------------------------

void put_bytes(TextOut& out, const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t n = std::min<std::size_t>(s.size() - i, out.cap);
    char* d = reserve(out, n);
    std::memcpy(d, s.data() + i, n);
    commit(out, d + n);
    i += n;
  }
}

void write_header(LasRun& r) {
  double first = depth_at(r.g, 0), last = depth_at(r.g, r.K - 1);
  plan_columns(r.hdr, r.fmt, first, last);
  // The file's own text is data: it never follows the console's language.
  put_bytes(r.out, output_header(r.hdr, r.fmt, Lang::en, first, last, r.g.dec ? -r.step : r.step));
}

// Rows go to the output once its header can be written, that is once the
// last output depth (STOP, and the depth column's width) is known. Until
// then they wait in a spool file as binary means, formatted at the end.
bool open_target(LasRun& r) {
  if (r.end_known) {
    write_header(r);
    r.target = &r.out;
    if (!flush(r.out)) {
      r.write_errno = r.out.err_no;
      return false;
    }
    try {
      open_pool(r.pool, r.fmt, r.g, r.out_fd, r.read_n);
      r.pooled = true;
    } catch (const std::system_error&) {
      r.pooled = false;  // no threads to be had: rows are formatted in turn
    }
    return true;
  }
  if (r.rows_discarded) return true;
  const char* dir = std::getenv("TMPDIR");
  r.spool_dir = dir && *dir ? dir : "/tmp";
  std::string tmpl = r.spool_dir + "/lasmean-XXXXXX";
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) {
    r.spool_errno = errno;
    return false;
  }
  ::unlink(tmpl.c_str());
  r.spool_fd = fd;
  open_text_out(r.spool, fd);
  r.target = &r.spool;
  return true;
}

// Writes window k: its means, or NaN where it holds no value. opened: vc
// when it opened; nullptr for a window no row reached.
bool emit_one(LasRun& r, int64_t k, const double* sum, const int64_t* opened);

// The windows no row reached before window k, written only now: a depth
// far ahead that the next row turns back from then costs nothing.
bool emit_pending(LasRun& r, int64_t k) {
  if (!r.target && !r.rows_discarded && !open_target(r)) return false;
  if (r.rows_discarded) return true;
  for (; r.pending > 0; --r.pending)
    if (!emit_one(r, k - r.pending, nullptr, nullptr)) return false;
  return true;
}

// While the end is unknown: the rows read so far reach beyond the limit.
bool refuse_rows_so_far(LasRun& r) {
  fail(r, st_bad_setup, 0, Msg::too_many_rows,
       {shortest(r.start), shortest(r.xlast), shortest(r.step), num_text(r.opt.max_rows)});
  return false;
}

// Window k is an output row, so the grid holds more than k rows. Only
// while the end is unknown can k reach the limit: the refusal then comes
// before the windows no row reached are written, however many they are.
bool emit(LasRun& r, int64_t k, const double* sum, const int64_t* opened) {
  if (k >= r.opt.max_rows) [[unlikely]]
    return refuse_rows_so_far(r);
  return emit_pending(r, k) && (r.rows_discarded || emit_one(r, k, sum, opened));
}

bool emit_one(LasRun& r, int64_t k, const double* sum, const int64_t* opened) {
  const int R = r.read_n;
  double* m = r.mean.data();
  for (int i = 0; i < R; ++i) {
    int64_t n = opened ? r.vc[static_cast<std::size_t>(i)] - opened[i] : 0;
    double v = n > 0 ? sum[i] / static_cast<double>(n) : std::numeric_limits<double>::quiet_NaN();
    if (r.scaled) [[unlikely]]
      v *= scale_up;
    // A LAS file holds numbers only: a mean that is none (not met with
    // the sums scaled, but never written as "inf") goes out as NULL.
    if (n > 0 && !std::isfinite(v)) [[unlikely]] {
      v = std::numeric_limits<double>::quiet_NaN();
      ++r.unwritable;
    }
    m[i] = v;
  }
  if (r.pooled) {
    if (!pool_row(r.pool, k, m)) return false;
  } else if (r.target == &r.out) {
    write_row(r.out, r.fmt, depth_at(r.g, k), m);
  } else {
    std::size_t n = sizeof(double) * static_cast<std::size_t>(R);
    char* d = reserve(r.spool, n);
    std::memcpy(d, m, n);
    commit(r.spool, d + n);
    if (r.spool.err) [[unlikely]] {
      r.spool_errno = r.spool.err_no;
      return false;
    }
  }
  return true;
}

// The spooled rows, formatted behind the header. False when the spool
// could not be written or read back (spool_errno says why).
bool unspool(LasRun& r) {
  if (!flush(r.spool)) {
    r.spool_errno = r.spool.err_no;
    return false;
  }
  const std::size_t row = sizeof(double) * static_cast<std::size_t>(r.read_n);
  if (row == 0) {  // the depth alone: nothing was spooled but the count
    for (int64_t k = 0; k < r.k_done; ++k) write_row(r.out, r.fmt, depth_at(r.g, k), nullptr);
    return true;
  }
  if (::lseek(r.spool_fd, 0, SEEK_SET) != 0) {
    r.spool_errno = errno;
    return false;
  }
  // Read back a megabyte at a time, or one row where a row is larger.
  const std::size_t rows_per_read = std::max<std::size_t>(1, (std::size_t{1} << 20) / row);
  std::vector<double> m(static_cast<std::size_t>(r.read_n) * rows_per_read);
  char* buf = reinterpret_cast<char*>(m.data());
  std::size_t have = 0;
  int64_t k = 0;
  for (;;) {
    ssize_t n = ::read(r.spool_fd, buf + have, m.size() * sizeof(double) - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      r.spool_errno = errno;
      return false;
    }
    have += static_cast<std::size_t>(n);
    std::size_t done = 0;
    for (; have - done >= row; done += row, ++k) {
      double* v = r.mean.data();
      std::memcpy(v, buf + done, row);  // aligned for reading as doubles
      write_row(r.out, r.fmt, depth_at(r.g, k), v);
    }
    std::memmove(buf, buf + done, have - done);
    have -= done;
    if (n == 0) break;
  }
  return true;
}

// --- windows -------------------------------------------------------------

// The ring of open windows: window k lives in slot k & (nslots - 1).
inline double* slot_sum(LasRun& r, int64_t k) {
  return r.sum.data() + static_cast<std::size_t>(k & (r.nslots - 1)) * static_cast<std::size_t>(r.read_n);
}
inline int64_t* slot_cnt(LasRun& r, int64_t k) {
  return r.cnt.data() + static_cast<std::size_t>(k & (r.nslots - 1)) * static_cast<std::size_t>(r.read_n);
}

// Writes the windows that x_f has passed and opens those it has reached.
bool advance(LasRun& r, double xf) {
  const Grid& g = r.g;
  for (;;) {
    if (r.k_done < r.k_open) {
      if (!below(g, xf, r.hi_done)) {
        if (!emit(r, r.k_done, slot_sum(r, r.k_done), slot_cnt(r, r.k_done))) return false;
        ++r.k_done;
        r.hi_done = hi_f(g, r.k_done);
        continue;
      }
    } else if (r.k_open < r.K && !below(g, xf, r.hi_done)) {
      // Windows wholly behind x_f that no row reached: on to the first
      // whose upper bound lies beyond x_f, counting the ones passed.
      double est = std::floor((xf - g.half - g.sf) / g.step);
      int64_t k = std::clamp(trunc_sat<int64_t>(est), r.k_open + 1, r.K);
      while (k > r.k_open + 1 && below(g, xf, hi_f(g, k - 1))) --k;
      while (k < r.K && !below(g, xf, hi_f(g, k))) ++k;
      // The windows passed lie before x_f, so they are output rows.
      if (k > r.opt.max_rows) return refuse_rows_so_far(r);
      r.pending += k - r.k_open;
      r.k_open = r.k_done = k;
      r.hi_done = hi_f(g, k);
      r.lo_open = lo_f(g, k);
      continue;
    }
    if (r.k_open < r.K && reached(g, xf, r.lo_open)) {
      if (r.k_open - r.k_done >= r.nslots) {
        fail(r, st_bad_input, 0, Msg::window_overflow, {shortest(r.step)});
        return false;
      }
      std::fill_n(slot_sum(r, r.k_open), r.read_n, 0.0);
      std::copy(r.vc.begin(), r.vc.end(), slot_cnt(r, r.k_open));
      ++r.k_open;
      r.lo_open = lo_f(g, r.k_open);
      continue;
    }
    return true;
  }
}

// Adds a row's values to every open window; a null came as 0, which
// leaves a sum as it is (a sum from +0 is never -0). Counts are not kept
// per window: a window's count is how far vc moved while it was open.
inline void add_open(LasRun& r, const double* v) {
  const int R = r.read_n;
  for (int64_t k = r.k_done; k < r.k_open; ++k) {
    double* s = slot_sum(r, k);
    for (int i = 0; i < R; ++i) s[i] += v[i];
  }
}

// A step that leaves a depth as it is in a double lays no grid there.
int check_step_moves(LasRun& r, double depth) {
  if (step_moves(depth, r.step)) return st_ok;
  return fail(r, st_bad_setup, 0, Msg::step_too_small, {shortest(r.step), shortest(depth)});
}

// From start to end, more output rows than the limit are refused.
int check_row_count(LasRun& r, double start, double end, int64_t rows) {
  if (rows <= r.opt.max_rows) return st_ok;
  return fail(r, st_bad_setup, 0, Msg::too_many_rows,
              {shortest(start), shortest(end), shortest(r.step), num_text(r.opt.max_rows)});
}

// The direction is known: the grid is laid and the rows at the first depth
// go into the windows that hold that depth.
bool start_windows(LasRun& r, bool dec) {
  r.start = r.opt.has_start ? r.opt.start : r.x0;
  if (check_step_moves(r, r.start) != st_ok) return false;
  r.g = make_grid(dec, r.start, r.end_known ? r.end : r.start, r.step, r.interval);
  r.K = r.end_known ? grid_rows(r.g) : rows_cap;
  if (r.end_known && check_row_count(r, r.start, r.end, r.K) != st_ok) return false;
  if (r.K == 0) {
    fail(r, st_bad_setup, 0, Msg::no_output_depth, {shortest(r.start), shortest(r.end)});
    return false;
  }
  r.fmt.depth_decimals = std::min(17, std::max({2, decimals_of(r.start), decimals_of(r.step)}));
  r.sum.assign(static_cast<std::size_t>(r.nslots) * static_cast<std::size_t>(r.read_n), 0.0);
  r.cnt.assign(static_cast<std::size_t>(r.nslots) * static_cast<std::size_t>(r.read_n), 0);
  r.k_done = r.k_open = 0;
  r.hi_done = hi_f(r.g, 0);
  r.lo_open = lo_f(r.g, 0);
  double xf = dec ? -r.x0 : r.x0;
  // The windows that hold the first depth open before its rows count.
  std::vector<int64_t> counted(r.vc);
  std::fill(r.vc.begin(), r.vc.end(), 0);
  if (!advance(r, xf)) return false;
  r.vc = counted;
  // The windows just opened are empty: the group's sums, made in row
  // order from zero, are what adding its rows one by one would give.
  for (int64_t k = r.k_done; k < r.k_open; ++k) std::copy(r.gsum.begin(), r.gsum.end(), slot_sum(r, k));
  return true;
}

// --- the data pass --------------------------------------------------------

void progress(LasRun& r, const RowFeed& f, const RowBlock& b) {
  if (!r.err_tty || f.size <= 0) return;
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  int64_t now = static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  if (now - r.progress_ns < 100000000) return;  // ten times a second at most
  r.progress_ns = now;
  int64_t pct = b.end_off * 100 / f.size;
  std::string s = "\rlasmean: " + num_text(std::min<int64_t>(pct, 100)) + "%";
  if (::write(r.err_fd, s.data(), s.size()) > 0) r.progress_shown = true;
}

void erase_progress(LasRun& r) {
  if (!r.progress_shown) return;
  const char s[] = "\r\033[K";
  if (::write(r.err_fd, s, sizeof s - 1) < 0) {
  }
  r.progress_shown = false;
}

// Any value of the block's rows (the depths too, which costs nothing to
// include) at big_value or beyond: the rare files whose sums may overflow.
bool holds_big(const RowBlock& b, int W) {
  const double* v = b.v.get();
  const std::size_t n = static_cast<std::size_t>(b.n) * static_cast<std::size_t>(W);
  bool big = false;
  for (std::size_t i = 0; i < n; ++i) big |= std::fabs(v[i]) >= big_value;
  return big;
}

// From here on every sum is held scaled down, the ones made so far too.
void scale_sums(LasRun& r) {
  r.scaled = true;
  for (double& s : r.gsum) s *= scale_down;
  for (double& s : r.sum) s *= scale_down;
}

// The values of the block's rows, scaled down as the sums are.
void scale_values(RowBlock& b, int W) {
  for (int i = 0; i < b.n; ++i) {
    double* v = b.v.get() + static_cast<std::size_t>(i) * static_cast<std::size_t>(W);
    for (int c = 1; c < W; ++c) v[c] *= scale_down;
  }
}

int row_error(LasRun& r, const RowFeed& f, const RowBlock& b) {
  int64_t line = f.line + b.err_line;
  switch (b.err) {
    case RowErr::count:
      return fail(r, st_bad_input, line, Msg::wrong_count, {num_text(b.found), num_text(r.cols.ncols)});
    case RowErr::value:
      return fail(r, st_bad_input, line, Msg::bad_value,
                  {shown(std::string_view(b.bad, static_cast<std::size_t>(b.bad_n)))});
    case RowErr::too_long:
      return fail(r, st_bad_input, line, Msg::line_too_long, {num_text(static_cast<int64_t>(text_in_block))});
    case RowErr::incomplete:
      return fail(r, st_bad_input, line, Msg::wrapped_incomplete,
                  {num_text(b.found), num_text(r.cols.ncols)});
    case RowErr::read:
      return fail(r, st_bad_input, line, Msg::read_failed,
                  {std::strerror(b.read_errno ? b.read_errno : EIO)});
    case RowErr::none:
      break;
  }
  return st_ok;
}

int data_pass(LasRun& r, TextIn& in) {
  RowFeed f;
  open_feed(f, in, r.cols, r.rule, r.hdr.wrap);
  int st = st_ok;
  const int R = r.read_n;
  const int W = r.cols.width;
  while (st == st_ok) {
    RowBlock* b = next_rows(f);
    if (!b) break;
    for (std::size_t j = 0; j < r.sentinel_count.size(); ++j) r.sentinel_count[j] += b->sentinel_count[j];
    if (!r.scaled && holds_big(*b, W)) [[unlikely]]
      scale_sums(r);
    if (r.scaled) [[unlikely]]
      scale_values(*b, W);
    for (int i = 0; i < b->n; ++i) {
      double* row = b->v.get() + static_cast<std::size_t>(i) * static_cast<std::size_t>(W);
      // The rows were written on another core: ask for them well ahead.
      __builtin_prefetch(row + 16 * W);
      __builtin_prefetch(row + 16 * W + 8);
      const unsigned char* okv = b->ok.get() + static_cast<std::size_t>(i) * static_cast<std::size_t>(R);
      double x = row[0];
      double* v = row + 1;
      ++r.rows;
      if (r.dir == 0) {
        if (r.rows == 1) {
          r.x0 = r.xlast = x;
        } else if (x != r.x0) {
          if (!r.have_step) {
            st = fail(r, st_bad_setup, r.step_line, Msg::need_step_hint, {shortest(std::fabs(x - r.x0))});
            break;
          }
          r.dir = x > r.x0 ? 1 : -1;
          if (!start_windows(r, r.dir < 0)) {
            st = r.status;
            break;
          }
        }
        if (r.dir == 0) {
          for (int c = 0; c < R; ++c) {
            r.gsum[static_cast<std::size_t>(c)] += v[c];
            r.vc[static_cast<std::size_t>(c)] += okv[c];
          }
          continue;
        }
      }
      if (r.dir > 0 ? x < r.xlast : x > r.xlast) [[unlikely]] {
        st = fail(r, st_bad_input, f.line + b->line[i], Msg::turns_back, {shortest(x)});
        break;
      }
      r.xlast = x;
      double xf = r.dir > 0 ? x : -x;
      // The same open windows as the row before: the common case.
      if (!below(r.g, xf, r.hi_done) || (r.k_open < r.K && reached(r.g, xf, r.lo_open))) {
        if (!advance(r, xf)) {
          st = r.status ? r.status : st_write_fail;
          break;
        }
      }
      add_open(r, v);
      // Counted after the windows it closed were written and those it
      // opened noted where they started.
      for (int c = 0; c < R; ++c) r.vc[static_cast<std::size_t>(c)] += okv[c];
    }
    if (st != st_ok) break;
    if (b->err != RowErr::none) {
      st = row_error(r, f, *b);
      break;
    }
    if (r.out.err) [[unlikely]] {  // rows formatted in turn could not be written
      r.write_errno = r.out.err_no;
      st = st_write_fail;
      break;
    }
    progress(r, f, *b);
  }
  close_feed(f);
  erase_progress(r);
  if (st != st_ok) return st;
  if (r.rows == 0) return fail(r, st_bad_input, r.hdr.a_line, Msg::no_rows);
  if (!r.have_step) return fail(r, st_bad_setup, r.step_line, Msg::need_step);
  if ((r.end_from_tail && !(r.end == r.xlast)) || r.rows_discarded)
    return fail(r, st_bad_input, 0, Msg::input_changed);
  if (r.dir == 0) {
    r.dir = 1;  // one depth only: the grid runs down the file as for increasing data
    if (!start_windows(r, false)) return r.status;
  }
  if (!r.end_known) {
    r.end = r.xlast;
    r.g.ef = r.g.dec ? -r.end : r.end;
    if (check_step_moves(r, r.end) != st_ok) return r.status;
    r.K = grid_rows(r.g);
    if (check_row_count(r, r.start, r.end, r.K) != st_ok) return r.status;
    if (r.K == 0) return fail(r, st_bad_setup, 0, Msg::no_output_depth, {shortest(r.start), shortest(r.end)});
    r.end_known = true;
  }
  // The windows left: those opened, then those no row reached.
  for (int64_t k = r.k_done; k < r.K; ++k) {
    bool open = k < r.k_open;
    if (!emit(r, k, open ? slot_sum(r, k) : nullptr, open ? slot_cnt(r, k) : nullptr))
      return r.status ? r.status : st_write_fail;
  }
  // A last row beyond the grid's end leaves the windows it jumped over
  // pending, with no window behind them to write them.
  if (!emit_pending(r, r.K)) return r.status ? r.status : st_write_fail;
  r.k_done = r.K;
  if (r.pooled) {
    r.pooled = false;
    if (!close_pool(r.pool)) {
      r.write_errno = r.pool.err_errno;
      r.out.err = true;
    }
  }
  if (r.target == &r.spool) {
    write_header(r);
    if (!unspool(r)) return st_write_fail;
  }
  return st_ok;
}

void sentinel_notes(LasRun& r) {
  std::vector<char> said(static_cast<std::size_t>(r.read_n), 0);
  for (std::size_t o = 0; o < r.fmt.source.size(); ++o) {
    int c = r.fmt.source[o];
    if (said[static_cast<std::size_t>(c)]) continue;
    said[static_cast<std::size_t>(c)] = 1;
    for (int s = 0; s < n_sentinels; ++s) {
      int64_t n = r.sentinel_count[static_cast<std::size_t>(c) * n_sentinels + s];
      if (n >= 5 && n * 100 >= r.rows) {
        const std::string& name =
            r.hdr.curves[static_cast<std::size_t>(r.read_curve[static_cast<std::size_t>(c)])].name;
        say(r, r.opt.in + ": " +
                   message(r.lang, Msg::sentinel_note, {shown(name), sentinel_text[s], num_text(n)}));
      }
    }
  }
}

// What the options and the input's tail tell of the grid before the rows
// are read, checked before any file is opened.
int check_grid(LasRun& r) {
  if (!r.have_step) return st_ok;  // refused once the rows show whether a step is needed
  if (r.opt.has_start && check_step_moves(r, r.opt.start) != st_ok) return r.status;
  if (r.end_known && check_step_moves(r, r.end) != st_ok) return r.status;
  if (r.opt.has_start && r.end_known) {
    // The rows' direction is not known yet; one of the two grids is empty.
    int64_t rows = std::max(grid_rows(make_grid(false, r.opt.start, r.end, r.step, r.interval)),
                            grid_rows(make_grid(true, r.opt.start, r.end, r.step, r.interval)));
    if (check_row_count(r, r.opt.start, r.end, rows) != st_ok) return r.status;
  }
  return st_ok;
}

int run_all(LasRun& r, int argc, const char* const* argv) {
  Lang lang = r.lang;
  int err_fd = r.err_fd;
  r.err_tty = ::isatty(err_fd) == 1;
  std::string err;
  if (!parse_options(argc, argv, lang, r.opt, err)) {
    say(r, err);
    return st_bad_setup;
  }
  TextIn in;
  if (open_input(r, in) != st_ok) return r.status;
  HeaderResult hr = read_header(in, r.hdr);
  int st = st_ok;
  switch (hr.err) {
    case HeaderError::none:
      break;
    case HeaderError::read:
      st = fail(r, st_bad_input, hr.line, Msg::read_failed, {std::strerror(in.err ? in.err : EIO)});
      break;
    case HeaderError::utf16:
      st = fail(r, st_bad_input, hr.line, Msg::utf16);
      break;
    case HeaderError::las3:
      st = fail(r, st_bad_input, hr.line, Msg::las3, {shown(hr.detail)});
      break;
    case HeaderError::no_curves:
      st = fail(r, st_bad_input, hr.line, Msg::no_curves);
      break;
    case HeaderError::no_data_section:
      st = fail(r, st_bad_input, hr.line, Msg::no_data_section);
      break;
    case HeaderError::too_long:
      st = fail(r, st_bad_input, 0, Msg::header_too_long);
      break;
    case HeaderError::zero_bytes:
      st = fail(r, st_bad_input, hr.line, Msg::zero_bytes);
      break;
  }
  if (st == st_ok) st = choose_curves(r);
  if (st == st_ok) st = settle_grid(r);
  if (st == st_ok) {
    int64_t data_end = end_data_at_padding(in);  // -1 unless a regular file
    if (r.opt.has_end) {
      r.end_known = true;
      r.end = r.opt.end;
    } else if (data_end >= 0) {
      double e;
      if (last_row_depth(in.fd, text_in_offset(in), data_end, r.cols.ncols, r.hdr.wrap, e)) {
        r.end_known = r.end_from_tail = true;
        r.end = e;
      } else {
        // The last row's depth is no number, so reading the rows will fail
        // there: nothing is written meanwhile.
        r.rows_discarded = true;
      }
    }
    st = check_grid(r);
  }
  if (st == st_ok) st = open_output(r, in.fd);
  if (st == st_ok) st = data_pass(r, in);
  close_text_in(in);
  if (r.spool_fd >= 0) {
    r.spool.fd = -1;  // closed here, not flushed: its rows are in the output now
    ::close(r.spool_fd);
  }
  if (r.out_fd >= 0) {
    if (r.pooled && !close_pool(r.pool) && !r.write_errno) r.write_errno = r.pool.err_errno;
    r.pooled = false;
    bool written = close_text_out(r.out);
    if (!written && !r.write_errno) r.write_errno = r.out.err_no;
    if (st == st_ok && !written) st = st_write_fail;
    if (st == st_ok) {
      OutResult placed = out_finish(r.of);
      if (placed == OutResult::same_as_input) {
        st = fail_at(r, r.opt.out, st_no_output, Msg::same_file);
      } else if (placed != OutResult::ok) {
        r.write_errno = errno;
        st = st_write_fail;
      }
    } else {
      out_discard(r.of);
    }
    if (st == st_write_fail && r.status == st_ok) {
      if (r.spool_errno)  // the rows' temporary file, not the output, failed
        fail_at(r, r.spool_dir, st_write_fail, Msg::spool_failed, {std::strerror(r.spool_errno)});
      else
        fail_at(r, r.opt.out, st_write_fail, Msg::cannot_write,
                {std::strerror(r.write_errno ? r.write_errno : EIO)});
    }
  }
  if (st == st_ok) {
    sentinel_notes(r);
    if (r.unwritable > 0)
      say(r, r.opt.out + ": " + message(r.lang, Msg::means_not_finite, {num_text(r.unwritable)}));
  }
  return st;
}

}  // namespace

int run(int argc, const char* const* argv, int err_fd, Lang lang) {
  // Nothing may escape: the only exceptions possible are the allocations of
  // a process short of memory. The output's new file goes with the record.
  try {
    auto rp = std::make_unique<LasRun>();
    rp->lang = lang;
    rp->err_fd = err_fd;
    return run_all(*rp, argc, argv);
  } catch (...) {
    std::string s = "lasmean: " + message(lang, Msg::no_memory) + "\n";
    if (::write(err_fd, s.data(), s.size()) < 0) {
    }
    return st_no_memory;
  }
}

}  // namespace lasmean::las
