// Lines are classified by single characters at fixed columns, exactly and
// case-sensitively, as the legacy tool did; nothing is trimmed first. A line
// is read as pieces of at most 79 characters and each piece is classified
// on its own. Only the characters just read are looked at: a short line
// never matches on what an earlier, longer line left in the buffer.
#include "header/header_pass.h"

#include <cassert>

#include "header/depth_lines.h"
#include "header/tables.h"
#include "platform/text_in.h"
#include "platform/text_out.h"
#include "run/report.h"

namespace lasmean {

namespace {

bool at(const RunParams& rp, int col, char c) { return col < rp.nbuf && rp.buf[col] == c; }

bool mnemonic(const RunParams& rp, const char* m) {
  for (int start : {0, 2}) {
    if (at(rp, start, m[0]) && at(rp, start + 1, m[1]) && at(rp, start + 2, m[2]) &&
        at(rp, start + 3, m[3]))
      return true;
  }
  return false;
}

void put_table_line(RunParams& rp, std::string_view s) {
  put_text(*rp.fout, s);
  put_text(*rp.fout, "\n");
}

bool line_end_read(const RunParams& rp) { return rp.nbuf > 0 && rp.buf[rp.nbuf - 1] == '\n'; }

}  // namespace

Status copy_header(RunParams& rp) {
  TextIn& in = *rp.fin;
  assert(rp.kp >= 1 && rp.kp <= 5);  // the driver refuses other counts: the tables have five rows
  bool have = false;  // rp.buf already holds the next line to classify
  for (;;) {
    if (!have) {
      rp.nbuf = read_line(in, rp.buf, sizeof rp.buf);
      if (in.err) return report_read_error(rp);
      if (rp.nbuf == 0) return st_ok;
    }
    have = false;
    rp.prs = 0;

    if (at(rp, 0, '~') && at(rp, 1, 'A')) {
      put_table_line(rp, a[rp.kp - 1]);
      // A long title line: its column names must not be read as data.
      if (!line_end_read(rp)) skip_line(in);
      if (in.err) return report_read_error(rp);
      return rp.fout->err ? st_write_fail : st_ok;
    }

    Status st = st_ok;
    if (mnemonic(rp, "STRT")) {
      st = write_strt(rp);
      rp.prs = 1;
    } else if (mnemonic(rp, "STOP")) {
      st = write_stop(rp);
      rp.prs = 1;
    } else if (mnemonic(rp, "STEP")) {
      st = write_step(rp);
      rp.prs = 1;
    } else if (at(rp, 2, 'D') && at(rp, 3, 'A')) {
      put_text(*rp.fout, rp.buf, static_cast<std::size_t>(rp.nbuf));
      put_table_line(rp, metd[rp.kp - 1]);
      rp.prs = 1;
    } else if (at(rp, 2, 'M') && at(rp, 3, 'E')) {
      rp.prs = 1;  // the input's method lines are dropped
    } else if (at(rp, 1, 'D') && at(rp, 2, 'E') && at(rp, 3, 'P')) {
      // The depth-curve line and the kp curve lines behind it become the
      // program's own. A section line met among them is not consumed: a
      // header with fewer curve lines than curves would otherwise lose its
      // data-section line and the run would write no data.
      put_table_line(rp, dept);
      for (int i = 0; i < rp.kp; ++i) {
        if (!have) {
          int n = read_line(in, rp.buf, sizeof rp.buf);
          if (in.err) return report_read_error(rp);
          if (n > 0) {
            rp.nbuf = n;
            have = rp.buf[0] == '~';
          }
        }
        put_table_line(rp, w[i]);
      }
      rp.prs = 1;
    }
    if (st != st_ok) return st;
    if (!rp.prs) put_text(*rp.fout, rp.buf, static_cast<std::size_t>(rp.nbuf));
    if (rp.fout->err) return st_write_fail;
  }
}

}  // namespace lasmean
