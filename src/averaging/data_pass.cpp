// The data pass is the legacy tool's state machine, with its labels: m2
// set-up, m4 read step, m5 row end, m6 window restart, m3 end of run.
// Every float operand is widened to double before it takes part in an
// expression, and every comparison is made on the unrounded double: these
// roundings decide window lengths, end tests and printed digits (in float,
// 1.0 / 0.1 would give a window of 10 rows instead of 9).
#include "averaging/data_pass.h"

#include <cassert>
#include <cstring>
#include <memory>

#include "averaging/number_feed.h"
#include "platform/console.h"
#include "platform/counter.h"
#include "platform/cp866.h"
#include "platform/format_fixed.h"
#include "platform/number_scan.h"
#include "platform/text_in.h"
#include "platform/text_out.h"
#include "platform/truncate.h"
#include "run/report.h"

namespace lasmean {

namespace {

enum State { m2, m4, m5, m6, m3 };

// The window start at which the legacy tool stopped for a key press.
constexpr double pause_depth = 540.6;

// One output row: the depth as "%10.2f", then the window's value fields
// (each " %10.4f", formatted once per window), then CR LF.
void write_row(RunParams& rp, const char* vals, std::size_t vlen) {
  char* p = reserve(*rp.fout, fixed_field_max + vlen + 2);
  p = format_fixed(p, rp.hout, 2, 10);
  std::memcpy(p, vals, vlen);
  p += vlen;
  *p++ = '\r';
  *p++ = '\n';
  commit(*rp.fout, p);
}

// A place in the data where no number can start: the feed's block holds
// its line and text.
Status data_error(RunParams& rp, const NumberFeed& feed) {
  Console& con = *rp.con;
  con_write(con, "\n Ошибка в данных файла "_866);
  con_write(con, rp.str1);
  con_write(con, ", строка "_866);
  con_write_long(con, feed_bad_line(feed));
  con_write(con, ": ");
  // The text as it stands, a zero byte shown as \0.
  for (int i = 0; i < feed.cur->bad_n; ++i) {
    if (feed.cur->bad[i] == '\0') con_write(con, "\\0");
    else con_write(con, feed.cur->bad + i, 1);
  }
  return st_bad_input;
}

// The end of the input in the middle of an accepted row.
Status cut_row(RunParams& rp, int64_t line) {
  Console& con = *rp.con;
  con_write(con, "\n Неполная строка данных в конце файла "_866);
  con_write(con, rp.str1);
  con_write(con, ", строка "_866);
  con_write_long(con, line);
  con_write(con, ".");
  return st_bad_input;
}

// The most rows one window may write: a step far below the interval (or
// below the depth's precision) would otherwise write billions of rows.
constexpr double max_window_rows = 1e6;

// A usable output step: positive, large enough to move the depth in single
// precision at both ends of the range, and a window's rows within bounds.
bool step_moves_depth(const RunParams& rp) {
  double step = rp.dhh;
  if (!(step > 0)) return false;
  for (double d : {rp.hbeg, static_cast<double>(rp.hend)}) {
    float at = static_cast<float>(d);
    if (static_cast<float>(static_cast<double>(at) + step) == at) return false;
  }
  return static_cast<double>(rp.hwin) / step <= max_window_rows;
}

void diagnostic_pause(RunParams& rp) {
  Console& con = *rp.con;
  char num[fixed_field_max];
  con_write(con, "\n!!!!! kstr=");
  con_write_long(con, rp.kstr);
  con_write(con, ",k=");
  con_write_long(con, rp.k);
  con_write(con, " hint=");
  con_write(con, num, static_cast<std::size_t>(format_fixed(num, rp.hint, 6, 0) - num));
  con_write(con, " h[k]=");
  con_write(con, num, static_cast<std::size_t>(format_fixed(num, rp.h[rp.k], 6, 0) - num));
  con_wait_key(con);
}

}  // namespace

Status data_pass(RunParams& rp) {
  TextOut& out = *rp.fout;
  Console& con = *rp.con;
  Status st = st_ok;
  auto feed_store = std::make_unique<NumberFeed>();
  NumberFeed& feed = *feed_store;
  bool feeding = false;
  int64_t row_index = 0;  // index in the number stream of the current row's depth
  char vals[5 * (fixed_field_max + 1)];
  std::size_t vlen = 0;
  DecimalCounter count;

  State s = m2;
  for (;;) {
    switch (s) {
      case m2: {
        if (rp.hstin < 0) rp.hstin = rp.hstin * -1;
        if (rp.hstin == 0) {
          con_write(con, "\n Шаг глубины входного файла не задан или равен 0."_866);
          st = st_bad_setup;
          s = m3;
          break;
        }
        rp.nwin = trunc_sat<int16_t>(static_cast<double>(rp.hwin) / static_cast<double>(rp.hstin));
        if (rp.nwin < 1 || rp.nwin > 500) {
          con_write(con,
                    "\n Интервал осреднения должен составлять от 1 до 500 шагов глубины входного файла."_866);
          st = st_bad_setup;
          s = m3;
          break;
        }
        if (!step_moves_depth(rp)) {
          st = report_out_of_range(rp, rp.dhh_text);
          s = m3;
          break;
        }
        rp.mash = add_sat<int32_t>(rp.mash, 1);
        rp.hstep = rp.dhh;
        rp.k = 0;
        for (rp.l = 0; rp.l < rp.kp; ++rp.l) rp.sum[rp.l] = 0;
        if (rp.hwin > rp.hstin)
          rp.hint = rp.hbeg - static_cast<double>(rp.hwin) / 2;
        else
          rp.hint = rp.hbeg;
        rp.kstr = 1;
        assert(rp.kp >= 1 && rp.kp <= 5 && rp.nwin >= 1 && rp.nwin <= 500);
        open_feed(feed, *rp.fin);
        feeding = true;
        s = m4;
        break;
      }

      case m4: {
        assert(rp.k >= 0 && rp.k < rp.nwin);
        Scan r = next_number(feed, rp.h[rp.k]);
        if (r != Scan::ok) [[unlikely]] {
          if (r == Scan::bad) st = data_error(rp, feed);
          else if (feed.cur->err) st = report_read_error(rp);
          s = m3;
          break;
        }
        row_index = feed_index(feed) - 1;
        double hk = rp.h[rp.k];
        // The end bound is not rounded to float: a row at 200.3 (200.30000305)
        // ends a run to 200.0 with step 0.3, whose bound is 200.30000001.
        double bound = static_cast<double>(rp.hend) + static_cast<double>(rp.hstep);
        if (hk > bound || rp.hint > bound) {
          s = m3;
          break;
        }
        // First-row rule: data that begin deeper than the first window move
        // it to their first depth. Must come before the drop test, so that
        // such a row is never dropped.
        if (rp.trs == 0 && static_cast<double>(rp.h[0]) > rp.hint) {
          rp.hint = rp.h[0];
          rp.prt = 1;
        }
        // End-depth rule: the row at the end depth closes a shortened window
        // that is written at its start, with step rows down to the end.
        if (rp.h[rp.k] == rp.hend) {
          rp.hwin = static_cast<float>(hk - rp.hint);
          rp.mash = trunc_sat<int32_t>(static_cast<double>(rp.hwin) / static_cast<double>(rp.hstep) + 2);
          rp.prt = 1;
        }
        // Drop rule: only a window's first row can lie before hint, since
        // slot 0 was accepted against the same hint. The tolerance is a
        // tenth of the output step.
        if (static_cast<double>(rp.h[0]) - rp.hint < 0 - static_cast<double>(rp.hstep) * 0.1) {
          for (rp.l = 0; rp.l < rp.kp; ++rp.l) {
            r = next_number(feed, rp.v[rp.k][rp.l]);
            if (r == Scan::bad) break;
            if (r == Scan::end) break;  // the next depth read ends the pass
          }
          if (r == Scan::bad) {
            st = data_error(rp, feed);
            s = m3;
            break;
          }
          if (r == Scan::end && feed.cur->err) {
            st = report_read_error(rp);
            s = m3;
            break;
          }
          if (rp.hint == pause_depth) diagnostic_pause(rp);
          break;  // s stays m4, the same slot
        }
        // Accept.
        float* v = rp.v[rp.k];
        const int kp = rp.kp;
        int l = 0;  // rp.l, kept in a register on this path
        for (; l < kp; ++l) {
          r = next_number(feed, v[l]);
          if (r != Scan::ok) [[unlikely]]
            break;
          rp.sum[l] = static_cast<float>(static_cast<double>(rp.sum[l]) + static_cast<double>(v[l]));
        }
        rp.l = static_cast<int16_t>(l);
        if (r != Scan::ok) [[unlikely]] {
          // A row cut short is not accepted: stale slot values or zeros
          // would enter the mean as if they were data.
          if (r == Scan::bad) st = data_error(rp, feed);
          else if (feed.cur->err) st = report_read_error(rp);
          else st = cut_row(rp, feed_line_of(feed, row_index));
          s = m3;
          break;
        }
        if (rp.k != rp.nwin - 1) {
          s = m5;
          break;
        }

        // The window is complete: its means, then its output rows.
        char* p = vals;
        for (rp.l = 0; rp.l < rp.kp; ++rp.l) {
          rp.sr[rp.l] = static_cast<float>(static_cast<double>(rp.sum[rp.l]) / rp.nwin);
          *p++ = ' ';
          p = format_fixed(p, rp.sr[rp.l], 4, 10);
        }
        vlen = static_cast<std::size_t>(p - vals);

        // The first row lies at the window's centre, or at its start when
        // the window is one input step long or a rule set prt.
        if (rp.hwin != rp.hstin && !rp.prt)
          rp.hout = rp.hint + static_cast<double>(rp.hwin) / 2;
        else
          rp.hout = rp.hint;
        write_row(rp, vals, vlen);  // written whatever its depth

        // Step rows, down to the end depth and the input's stop depth.
        if (!(rp.hstep == rp.hstin && rp.h[rp.k] != rp.hend)) {
          double step = rp.hstep;
          double b1 = static_cast<double>(rp.hend) + step / 2;
          double b2 = static_cast<double>(rp.hstopin) + step / 2;
          for (int32_t m = 1; m < rp.mash; ++m) {
            rp.hout = rp.hout + step;
            if (rp.hout <= b1 && rp.hout <= b2) {
              write_row(rp, vals, vlen);
              // A step far below the depth's precision gives up to 2^31
              // rows of one depth: stop at a failed write, not after them.
              if (out.err) [[unlikely]]
                break;
            } else if (step > 0) {
              break;  // hout only grows: no later row can be written
            }
          }
        }
        if (out.err) [[unlikely]] {
          st = st_write_fail;
          s = m3;
          break;
        }
        s = m6;
        break;
      }

      case m6:
        rp.hint = rp.hint + static_cast<double>(rp.hwin);
        rp.k = -1;  // the row end makes it 0: the window refills from slot 0
        for (rp.l = 0; rp.l < rp.kp; ++rp.l) rp.sum[rp.l] = 0;
        rp.kstr = static_cast<int16_t>(rp.kstr + 1);
        s = m5;
        break;

      case m5:
        ++rp.k;
        rp.prt = 0;
        ++rp.trs;
        count.inc();  // count holds trs as text
        con_count(con, count.text(), static_cast<std::size_t>(count.size()));
        s = m4;
        break;

      case m3:
        if (feeding) close_feed(feed);
        return st;
    }
  }
}

}  // namespace lasmean
