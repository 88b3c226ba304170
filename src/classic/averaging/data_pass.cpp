// The data pass is the legacy tool's state machine; its states keep the
// legacy labels in their comments. Every float operand is widened to double
// before it takes part in an expression, and every comparison is made on
// the unrounded double: these roundings decide window lengths, end tests
// and printed digits. The rules that settle the window's values are in
// settle.h.
#include "classic/averaging/data_pass.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "classic/averaging/float_scan.h"
#include "classic/averaging/number_feed.h"
#include "classic/averaging/out_rows.h"
#include "classic/console/console.h"
#include "classic/console/counter.h"
#include "classic/console/pause.h"
#include "classic/messages.h"
#include "classic/report.h"
#include "classic/settle.h"
#include "platform/decimal.h"
#include "platform/format_fixed.h"
#include "platform/format_int.h"
#include "platform/out_pipeline.h"
#include "platform/text_in.h"
#include "platform/text_out.h"
#include "platform/threads.h"

namespace lasmean::classic {

namespace {

enum class Step {
  set_up,       // m2
  read_row,     // m4: reads a row, applies the rules, writes a completed window
  row_end,      // m5: counts the accepted row
  next_window,  // m6: the window moves on by one interval
  end_of_run,   // m3
};

// The window start at which the legacy tool stopped for a key press.
constexpr double pause_depth = 540.6;

// The pass's output on its way: window records gathered into batches,
// which the pipeline formats and writes (out_rows.h), with the counts of
// the accepted rows. While the pipeline runs, the output stream and the
// console belong to it; the pass writes a message only after drain().
struct PassOut {
  OutRowsCtx ctx;  // before the pipeline, which uses it until it stops
  OutPipeline<RowsBatch> pipe;
  RowsBatch* cur = nullptr;  // being filled
  int64_t sent = 0;          // the counts handed over so far
};

void hand_over(PassOut& o, int64_t trs) {
  if (!o.cur) {
    o.cur = o.pipe.fill();
    o.cur->clear();
  }
  o.cur->count_from = o.sent;
  o.cur->count_to = trs;
  o.sent = trs;
  o.pipe.submit();
  o.cur = nullptr;
}

// A record of `rows` rows from hout, of a window completed after `counted`
// accepted rows (its last row not counted yet). False once a write has
// failed: the pass stops.
bool add_record(PassOut& o, double hout, const float* sum, int kp, int32_t rows, int64_t counted) {
  if (o.cur && !o.cur->room_for(rows)) {
    hand_over(o, counted);
    if (o.pipe.failed()) return false;
  }
  if (!o.cur) {
    o.cur = o.pipe.fill();
    o.cur->clear();
  }
  WindowRow& r = o.cur->w[o.cur->n++];
  r.hout = hout;
  for (int l = 0; l < kp; ++l) r.sum[l] = sum[l];
  r.rows = rows;
  r.counted = counted;
  o.cur->out_rows += rows;
  return true;
}

// Everything up to the current row written, its count too. False when a
// write failed.
bool settle_out(PassOut& o, int64_t trs) {
  if (o.cur || trs > o.sent) hand_over(o, trs);
  return o.pipe.drain();
}

// A place in the data where no number can start: the feed's block holds
// its line and text.
Status data_error(const RunParams& rp, const NumberFeed& feed) {
  // The text as it stands, a zero byte shown as \0.
  char text[2 * sizeof feed.cur->bad];
  std::size_t n = 0;
  for (int i = 0; i < feed.cur->bad_n; ++i) {
    const char c = feed.cur->bad[i];
    if (c == '\0') {
      text[n++] = '\\';
      text[n++] = '0';
    } else {
      text[n++] = c;
    }
  }
  con_msg(*rp.con, msg_data_error,
          {rp.settings.in_name, int_text(feed_bad_line(feed)), std::string_view(text, n)});
  return st_bad_input;
}

// The end of the input in the middle of an accepted row.
Status cut_row(const RunParams& rp, int64_t line) {
  con_msg(*rp.con, msg_short_row, {rp.settings.in_name, int_text(line)});
  return st_bad_input;
}

void diagnostic_pause(Console& con, int kstr, int k, double hint, float hk) {
  char start[fixed_field_max], depth[fixed_field_max];
  const char* start_end = format_fixed(start, hint, 6, 0);
  const char* depth_end = format_fixed(depth, hk, 6, 0);
  con_msg(con, msg_pause,
          {int_text(kstr), int_text(k), std::string_view(start, static_cast<std::size_t>(start_end - start)),
           std::string_view(depth, static_cast<std::size_t>(depth_end - depth))});
  con_wait_key(con);
}

// A row of another size than 1 + kp values: its count found, and the
// count the arguments give.
Status refuse_count(const RunParams& rp, int found) {
  Console& con = *rp.con;
  const int kp = rp.settings.kp;
  con_msg(con, rp.facts.wrapped ? msg_count_section : msg_count_row,
          {rp.settings.in_name, int_text(found), int_text(1 + kp), int_text(kp)});
  if (found - 1 > max_curves) {
    con_msg(con, msg_at_most_five);
    hint_las_run(rp);
  }
  return st_bad_setup;
}

// The rows go by decreasing depth, by the rows or by the input's STEP.
Status refuse_decreasing(const RunParams& rp) {
  report_input(rp, msg_decreasing, st_bad_setup);
  hint_las_run(rp);
  return st_bad_setup;
}

// The windows count rows, so the rows must fit them: the first data line
// holds the depth and kp values (a wrapped file: its curve section names
// as many curves), the depth grows, by the header's step. Judged on the
// first numbers, which the feed reads in turn before the pass and then
// hands out first; a first line cut by text is counted up to the text,
// and one of no more numbers than a row is left to the data pass, which
// names the text's line. Not inlined: inside the pass's function it made
// the row loop slower by some per cent.
[[gnu::noinline]] Status check_rows(const RunParams& rp, NumberFeed& feed) {
  const int need = 1 + rp.settings.kp;
  const HeaderFacts& facts = rp.facts;
  if (facts.wrapped && facts.curve_line_count > 0 && facts.curve_line_count != need)
    return refuse_count(rp, facts.curve_line_count);
  FirstRows r;
  stage_first_rows(feed, *rp.fin, need, facts.wrapped, r);
  if (!facts.wrapped && r.count >= 0 && (r.cut ? r.count > need : r.count != need))
    return refuse_count(rp, r.count);
  if (r.staged <= need || !r.judged) return st_ok;
  if (r.d1 < r.d0) return refuse_decreasing(rp);
  // Against the step's length: a negative STEP says the depth decreases,
  // which the rows have just shown it does not.
  const double step = std::fabs(static_cast<double>(rp.settled.hstin));
  if (std::fabs((r.d1 - r.d0) - step) > 0.001 * step) {
    char spacing[fixed_field_max], header_step[fixed_field_max];
    report(*rp.con, st_bad_setup, msg_spacing,
           {rp.settings.in_name, figure_text(spacing, r.d1 - r.d0), figure_text(header_step, step)});
    hint_las_run(rp);
    return st_bad_setup;
  }
  return st_ok;
}

// The rows of a window before its last, taken straight from the feed's
// block while no rule but the sums applies to them: what the state machine
// below does with such a row (read, accept, count), without its branches.
// It stops at the first row any other rule could touch, which the state
// machine then reads as it reads every row:
// - a row not whole in the block, whose numbers end the input or hold a
//   text: next_number's general path (the feed's block boundaries);
// - the first row of the data (trs == 0), for the first-row rule: the
//   caller enters only later;
// - the end of the pass, hk > hend + hstep or hint > hend + hstep: hint is
//   the window's, tested by the caller once; hk by its own test;
// - the end-depth row (h[k] == hend, float against float, the same as
//   double against double) and a NaN depth: !(hk < hend);
// - the drop rule, h[0] - hint < 0 - hstep * 0.1: tested as written for a
//   window's first row; for a later one it is false, as slot 0 was
//   accepted against the same hint (only the first-row rule and the next
//   window move it), and so is the pause, which only a dropped row makes;
// - prt, set only by the first-row and end-depth rules, so false here;
// - the window's last row, with its record and the next window: k stops at
//   nwin - 1.
// The sums and null counts are the state machine's expressions.
template <int KP>
void plain_rows(const float*& p, const float* end, int& k, int last_k, int64_t& trs, float* sum,
                int64_t& nulls, float& h0, double hint, double hend, double bound, double drop_below,
                float null_value) {
  while (k < last_k && end - p >= 1 + KP) {
    const double hk = p[0];
    if (!(hk < hend) || hk > bound) [[unlikely]]
      return;
    if (k == 0) {
      if (hk - hint < drop_below) [[unlikely]]
        return;
      h0 = p[0];
    }
    for (int l = 0; l < KP; ++l) {
      sum[l] = static_cast<float>(static_cast<double>(sum[l]) + static_cast<double>(p[1 + l]));
      nulls += p[1 + l] == null_value;
    }
    p += 1 + KP;
    ++k;
    ++trs;
  }
}

using PlainRows = void (*)(const float*&, const float*, int&, int, int64_t&, float*, int64_t&, float&, double,
                           double, double, double, float);
// The loop for kp curves (1 to 5), chosen once.
constexpr PlainRows plain_rows_of[1 + max_curves] = {nullptr,       plain_rows<1>, plain_rows<2>,
                                                     plain_rows<3>, plain_rows<4>, plain_rows<5>};
static_assert(max_curves == 5, "a loop for each curve count");

}  // namespace

Status data_pass(RunParams& rp) {
  TextOut& out = *rp.fout;
  Console& con = *rp.con;
  Settled& s = rp.settled;
  Window& win = rp.window;
  const float hend = rp.settings.hend;
  const int kp = rp.settings.kp;
  const PlainRows plain = plain_rows_of[kp >= 1 && kp <= max_curves ? kp : 1];
  Status st = st_ok;
  // The helper threads, split between scanning the input and formatting
  // the output; given back after the feed and the pipeline have joined them.
  ThreadLease scan_threads, format_threads;
  auto out_store = std::make_unique<PassOut>();
  PassOut& o = *out_store;
  bool piping = false;  // the output and the console are the pipeline's
  // A fault met in the data, reported at the end once the rows before it
  // are written; a failed write meanwhile is the outcome instead.
  enum class Fault { none, bad_text, read_error, cut_row } fault = Fault::none;
  int64_t cut_line = 0;
  auto feed_store = std::make_unique<NumberFeed>();
  NumberFeed& feed = *feed_store;
  bool feeding = false;
  int64_t row_index = 0;  // index in the number stream of the current row's depth
  // Values equal to the NULL value are counted as they are summed, and
  // added up when their window is written; NaN equals nothing.
  const float null_value = rp.facts.has_null ? rp.facts.null_value : NAN;
  int64_t win_nulls = 0;  // in the window being filled
  int64_t nulls = 0;      // in the windows written

  // The running values of the pass, left in the window at its end.
  int k = 0;         // slot of the current row
  double hint = 0;   // start depth of the current window
  int16_t kstr = 0;  // number of the current window; wraps as the legacy count did
  int64_t trs = 0;   // accepted rows so far
  bool prt = false;  // the window completed by this row is written at hint, not its centre
  bool any_number = false;
  bool any_window = false;
  int nwin = 0;      // window length in rows, as win.nwin
  double hstep = 0;  // the output step in effect, read once: nothing changes it during the pass

  Step step = Step::set_up;
  for (;;) {
    switch (step) {
      case Step::set_up: {
        make_input_step_positive(s);
        if (s.hstin == 0) {
          con_msg(con, msg_no_input_step);
          hint_las_run(rp);
          st = st_bad_setup;
          step = Step::end_of_run;
          break;
        }
        win.nwin = window_length(s);
        if (win.nwin < 1 || win.nwin > 500) {
          con_msg(con, msg_window_rows);
          st = st_bad_setup;
          step = Step::end_of_run;
          break;
        }
        // The output step taken from a negative STEP: the file says its
        // depth decreases, which is the reason to give, not the step.
        if (s.dhh_from_step && s.dhh < 0) {
          st = refuse_decreasing(rp);
          step = Step::end_of_run;
          break;
        }
        if (!step_moves_depth(s, hend)) {
          st = report_out_of_range(con, s.dhh_text);
          step = Step::end_of_run;
          break;
        }
        if (!rp.facts.data_found) {
          st = report_input(rp, msg_no_data_line, st_bad_input);
          step = Step::end_of_run;
          break;
        }
        if ((st = check_rows(rp, feed)) != st_ok) {
          step = Step::end_of_run;
          break;
        }
        count_first_row(s);
        nwin = win.nwin;
        hstep = s.dhh;
        k = 0;
        for (int l = 0; l < kp; ++l) win.sum[l] = 0;
        hint = first_window_start(s);
        kstr = 1;
        assert(kp >= 1 && kp <= max_curves && nwin >= 1 && nwin <= 500);
        if (rp.budget) {
          // Both leases at once, so that the feed cannot take the format's
          // share. Output rows per input row: mash of every nwin.
          const Split split = split_helpers(rp.budget->free(), static_cast<double>(s.mash) / nwin);
          format_threads = rp.budget->lease(std::min(split.format, format_threads_most));
          scan_threads = rp.budget->lease(std::min(split.scan, scan_threads_most));
        }
        o.ctx.kp = kp;
        o.ctx.nwin = nwin;
        o.ctx.hstep = hstep;
        o.ctx.out = &out;
        o.ctx.con = &con;
        o.pipe.start({format_threads.count(), format_threads.count() + 2}, o.ctx,
                     [] { return std::make_unique<RowsBatch>(); });
        piping = true;
        open_feed(feed, *rp.fin, scan_threads.count());
        feeding = true;
        step = Step::read_row;
        break;
      }

      case Step::read_row: {
        assert(k >= 0 && k < nwin);
        if (trs > 0 && k < nwin - 1 && !(hint > static_cast<double>(hend) + hstep)) {
          const double hend_d = hend, bound = static_cast<double>(hend) + hstep, drop = 0 - hstep * 0.1;
          const int64_t before = trs;
          plain(feed.p, feed.end, k, nwin - 1, trs, win.sum, win_nulls, win.h[0], hint, hend_d, bound, drop,
                null_value);
          if (trs != before) prt = false;  // as the rows' ends left it
        }
        Scan r = next_number(feed, win.h[k]);
        if (r != Scan::ok) [[unlikely]] {
          if (r == Scan::bad)
            fault = Fault::bad_text;
          else if (feed.cur->err)
            fault = Fault::read_error;
          step = Step::end_of_run;
          break;
        }
        row_index = feed_index(feed) - 1;
        any_number = true;
        double hk = win.h[k];
        // The end bound is not rounded to float: a row at 200.3 (200.30000305)
        // ends a run to 200.0 with step 0.3, whose bound is 200.30000001.
        double bound = static_cast<double>(hend) + hstep;
        if (hk > bound || hint > bound) {
          step = Step::end_of_run;
          break;
        }
        // First-row rule: data that begin deeper than the first window move
        // it to their first depth. Must come before the drop test, so that
        // such a row is never dropped.
        if (trs == 0 && static_cast<double>(win.h[0]) > hint) {
          hint = win.h[0];
          prt = true;
        }
        // End-depth rule: the row at the end depth closes a shortened window
        // that is written at its start, with step rows down to the end.
        if (win.h[k] == hend) {
          shorten_to_end_row(s, hk, hint);
          prt = true;
        }
        // Drop rule: only a window's first row can lie before hint, since
        // slot 0 was accepted against the same hint. The tolerance is a
        // tenth of the output step.
        if (static_cast<double>(win.h[0]) - hint < 0 - hstep * 0.1) {
          for (int l = 0; l < kp; ++l) {
            r = next_number(feed, win.v[k][l]);
            if (r == Scan::bad) break;
            if (r == Scan::end) break;  // the next depth read ends the pass
          }
          if (r == Scan::bad) {
            fault = Fault::bad_text;
            step = Step::end_of_run;
            break;
          }
          if (r == Scan::end && feed.cur->err) {
            fault = Fault::read_error;
            step = Step::end_of_run;
            break;
          }
          if (hint == pause_depth) {
            // The console is the pass's again once the rows before are out.
            if (!settle_out(o, trs)) {
              step = Step::end_of_run;
              break;
            }
            diagnostic_pause(con, kstr, k, hint, win.h[k]);
          }
          break;  // read_row again, into the same slot
        }
        // Accept.
        float* v = win.v[k];
        int l = 0;
        for (; l < kp; ++l) {
          r = next_number(feed, v[l]);
          if (r != Scan::ok) [[unlikely]]
            break;
          win.sum[l] = static_cast<float>(static_cast<double>(win.sum[l]) + static_cast<double>(v[l]));
          win_nulls += v[l] == null_value;
        }
        if (r != Scan::ok) [[unlikely]] {
          // A row cut short is not accepted: stale slot values or zeros
          // would enter the mean as if they were data.
          if (r == Scan::bad) {
            fault = Fault::bad_text;
          } else if (feed.cur->err) {
            fault = Fault::read_error;
          } else {
            fault = Fault::cut_row;
            cut_line = feed_line_of(feed, row_index);
          }
          step = Step::end_of_run;
          break;
        }
        if (k != nwin - 1) {
          step = Step::row_end;
          break;
        }

        // The window is complete: its output rows go out as records,
        // formatted and written elsewhere (out_rows.h) with this window's
        // sums; here only their depths are laid out, by the same additions.
        nulls += win_nulls;
        any_window = true;

        // The first row lies at the window's centre, or at its start when
        // the window is one input step long or a rule set prt.
        double hout;  // depth of the output row
        if (s.hwin != s.hstin && !prt)
          hout = hint + static_cast<double>(s.hwin) / 2;
        else
          hout = hint;
        // Rows in runs of consecutive steps: a record holds a run of at
        // most rows_per_batch rows; a row left out (a negative step still
        // above the bounds) starts a new run.
        double run_h = hout;  // written whatever its depth
        int32_t run = 1;
        bool gap = false;
        bool going = true;

        // Step rows, down to the end depth and the input's stop depth.
        if (!(hstep == static_cast<double>(s.hstin) && win.h[k] != hend)) {
          double b1 = static_cast<double>(hend) + hstep / 2;
          double b2 = static_cast<double>(s.hstopin) + hstep / 2;
          const int32_t mash = s.mash;
          for (int32_t m = 1; m < mash; ++m) {
            hout = hout + hstep;
            if (hout <= b1 && hout <= b2) {
              if (!gap && run < rows_per_batch) {
                ++run;
              } else {
                // A step far below the depth's precision gives up to 2^31
                // rows of one depth: stop at a failed write, not after them.
                if (!(going = add_record(o, run_h, win.sum, kp, run, trs))) break;
                run_h = hout;
                run = 1;
              }
              gap = false;
            } else if (hstep > 0) {
              break;  // hout only grows: no later row can be written
            } else {
              gap = true;
            }
          }
        }
        if (going) going = add_record(o, run_h, win.sum, kp, run, trs);
        if (!going || o.pipe.failed()) [[unlikely]] {
          step = Step::end_of_run;
          break;
        }
        step = Step::next_window;
        break;
      }

      case Step::next_window:
        hint = hint + static_cast<double>(s.hwin);
        k = -1;  // the row end makes it 0: the window refills from slot 0
        win_nulls = 0;
        for (int l = 0; l < kp; ++l) win.sum[l] = 0;
        kstr = static_cast<int16_t>(kstr + 1);
        step = Step::row_end;
        break;

      case Step::row_end:
        ++k;
        prt = false;
        ++trs;  // its count goes to the console with the output (out_rows.h)
        step = Step::read_row;
        break;

      case Step::end_of_run:
        // The rows before are written, and their counts, before any
        // message; a write that failed meanwhile is what the pass met
        // first.
        if (piping && !settle_out(o, trs)) {
          // Out of memory on a helper thread: the run's own way out.
          if (o.ctx.no_memory) throw std::bad_alloc();
          st = st_write_fail;
          trs = o.ctx.failed_counted;
        } else if (fault == Fault::bad_text) {
          st = data_error(rp, feed);
        } else if (fault == Fault::read_error) {
          st = report_read_error(rp);
        } else if (fault == Fault::cut_row) {
          st = cut_row(rp, cut_line);
        }
        if (feeding) close_feed(feed);
        win.hint = hint;
        win.trs = trs;
        win.any_number = any_number;
        win.any_window = any_window;
        win.nulls = nulls;
        return st;
    }
  }
}

}  // namespace lasmean::classic
