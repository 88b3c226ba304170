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
#include "run/settle.h"

namespace lasmean {

namespace {

bool at(const Line& line, int col, char c) {
  return col < line.n && line.b[col] == c;
}

bool mnemonic(const Line& line, const char* m) {
  for (int start : {0, 2}) {
    if (at(line, start, m[0]) && at(line, start + 1, m[1]) && at(line, start + 2, m[2]) &&
        at(line, start + 3, m[3]))
      return true;
  }
  return false;
}

void put_table_line(TextOut& out, std::string_view s) {
  put_text(out, s);
  put_text(out, "\n");
}

bool line_end_read(const Line& line) {
  return line.n > 0 && line.b[line.n - 1] == '\n';
}

}  // namespace

Status copy_header(RunParams& rp) {
  TextIn& in = *rp.fin;
  TextOut& out = *rp.fout;
  const int16_t kp = rp.settings.kp;
  assert(kp >= 1 && kp <= 5);  // the driver refuses other counts: the tables have five rows
  begin_settling(rp.settings, rp.settled);
  // The current line, a piece of at most 79 characters. Never cleared
  // between lines: a read that gets nothing leaves it as it was.
  char buf[80] = {};
  Line line{buf, 0};
  bool have = false;  // buf already holds the next line to classify
  for (;;) {
    if (!have) {
      line.n = read_line(in, buf, sizeof buf);
      if (in.err) return report_read_error(rp);
      if (line.n == 0) return st_ok;
    }
    have = false;

    if (at(line, 0, '~') && at(line, 1, 'A')) {
      put_table_line(out, a[kp - 1]);
      // A long title line: its column names must not be read as data.
      if (!line_end_read(line)) skip_line(in);
      if (in.err) return report_read_error(rp);
      return out.err ? st_write_fail : st_ok;
    }

    Status st = st_ok;
    bool prs = true;  // a rule has written or dropped the line
    if (mnemonic(line, "STRT")) {
      st = write_strt(rp, line);
    } else if (mnemonic(line, "STOP")) {
      st = write_stop(rp, line);
    } else if (mnemonic(line, "STEP")) {
      st = write_step(rp, line);
    } else if (at(line, 2, 'D') && at(line, 3, 'A')) {
      put_text(out, buf, static_cast<std::size_t>(line.n));
      put_table_line(out, metd[kp - 1]);
    } else if (at(line, 2, 'M') && at(line, 3, 'E')) {
      // the input's method lines are dropped
    } else if (at(line, 1, 'D') && at(line, 2, 'E') && at(line, 3, 'P')) {
      // The depth-curve line and the kp curve lines behind it become the
      // program's own. A section line met among them is not consumed: a
      // header with fewer curve lines than curves would otherwise lose its
      // data-section line and the run would write no data.
      put_table_line(out, dept);
      for (int i = 0; i < kp; ++i) {
        if (!have) {
          int n = read_line(in, buf, sizeof buf);
          if (in.err) return report_read_error(rp);
          if (n > 0) {
            line.n = n;
            have = buf[0] == '~';
          }
        }
        put_table_line(out, w[i]);
      }
    } else {
      prs = false;
    }
    if (st != st_ok) return st;
    if (!prs) put_text(out, buf, static_cast<std::size_t>(line.n));
    if (out.err) return st_write_fail;
  }
}

}  // namespace lasmean
