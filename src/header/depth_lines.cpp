// Depth-range lines come in two shapes. In the layout the program itself
// writes (at least 40 characters, the value ending in column 38 and ":" in
// column 39) the value is read from columns 10 to 39 and the new value put
// at fixed columns, blanking whatever of a wider old value stands left of
// it. Other writers put the value elsewhere ("STEP.M 0.1000: Step"); such a
// line is read after its unit and written back in the fixed layout, since
// reading fixed columns there would give a wrong number.
#include "header/depth_lines.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "header/tables.h"
#include "platform/console.h"
#include "platform/cp866.h"
#include "platform/decimal.h"
#include "platform/format_general.h"
#include "platform/format_long.h"
#include "platform/text_out.h"
#include "platform/truncate.h"
#include "run/report.h"

namespace lasmean {

namespace {

// Where the input's value stands in the line.
struct Field {
  bool fixed;  // the program's own layout
  int vbeg;    // first character of the value's text
  int vend;    // one past its last (the value's text without blanks)
  int unit_end;  // other layouts: end of mnemonic and unit, kept as it is
  int rest;      // other layouts: first character kept after the new ":"
};

bool blank(char c) { return c == ' ' || c == '\t'; }

// Reads the input's value: rp.dval, and the field's position.
Field read_value(RunParams& rp) {
  const char* b = rp.buf;
  int n = rp.nbuf;
  Field f{};
  if (n >= 40 && b[39] == ':') {
    int i = 10;
    while (i < 39 && b[i] == ' ') ++i;
    int vs = i;
    while (i < 39 && b[i] != ' ') ++i;
    if (vs < 39 && i == 39) {
      f.fixed = true;
      f.vbeg = vs;
      f.vend = 39;
      // Columns 10 to 39 into sval; the text ends there or at a zero byte.
      std::memset(rp.sval, 0, sizeof rp.sval);
      std::memcpy(rp.sval, b + 10, 30);
      rp.dval = lenient_strtod(rp.sval);
      return f;
    }
  }
  int ce = n;  // end of the line's text, its line end excluded
  if (ce > 0 && b[ce - 1] == '\n') --ce;
  // Mnemonic and unit: the first word, and a unit that starts with "." in
  // it or right after it ("STEP.M", "STEP .M"); without a "." the first word.
  int i = 0;
  while (i < ce && blank(b[i])) ++i;
  while (i < ce && !blank(b[i]) && b[i] != '.') ++i;
  int j = i;
  while (j < ce && blank(b[j])) ++j;
  if (j < ce && b[j] == '.') i = j;
  if (i < ce && b[i] == '.')
    while (i < ce && !blank(b[i])) ++i;
  f.unit_end = i;
  Lenient r = lenient_strtod(b + i, b + ce);
  rp.dval = r.value;
  int colon = static_cast<int>(r.used - b);
  while (colon < ce && b[colon] != ':') ++colon;
  f.rest = colon < ce ? colon + 1 : ce;
  int ve = colon;
  int vb = i;
  while (vb < ve && blank(b[vb])) ++vb;
  while (ve > vb && blank(b[ve - 1])) --ve;
  f.vbeg = vb;
  f.vend = ve;
  return f;
}

// The value as a float, or a refusal when single precision cannot hold it.
bool to_float(RunParams& rp, const Field& f, float& out, Status& st) {
  out = static_cast<float>(rp.dval);
  if (std::isinf(out)) {
    st = report_out_of_range(rp, std::string_view(rp.buf + f.vbeg, static_cast<std::size_t>(f.vend - f.vbeg)));
    return false;
  }
  return true;
}

// Writes the rebuilt line: `value` ends in column 38 and ":" stands in
// column 39. In the fixed layout the line keeps its own characters around
// it; `left` is the value's first column there.
void write_line(RunParams& rp, const Field& f, std::string_view value, int left) {
  char str3[256];
  int n = 0;
  const char* b = rp.buf;
  if (f.fixed) {
    std::memcpy(str3, b, static_cast<std::size_t>(left));
    for (int i = f.vbeg; i < left; ++i) str3[i] = ' ';  // an old value wider than the new
    n = left;
    std::memcpy(str3 + n, value.data(), value.size());
    n += static_cast<int>(value.size());
    // From column 39 (start and stop) or 40 (step, whose field holds the colon).
    int from = left + static_cast<int>(value.size());
    std::memcpy(str3 + n, b + from, static_cast<std::size_t>(rp.nbuf - from));
    n += rp.nbuf - from;
  } else {
    std::memcpy(str3, b, static_cast<std::size_t>(f.unit_end));
    n = f.unit_end;
    int pad = 39 - static_cast<int>(value.size()) - n;
    if (value.back() == ':') ++pad;  // the step field carries its own colon
    if (pad < 1) pad = 1;
    std::memset(str3 + n, ' ', static_cast<std::size_t>(pad));
    n += pad;
    std::memcpy(str3 + n, value.data(), value.size());
    n += static_cast<int>(value.size());
    if (value.back() != ':') str3[n++] = ':';
    std::memcpy(str3 + n, b + f.rest, static_cast<std::size_t>(rp.nbuf - f.rest));
    n += rp.nbuf - f.rest;
  }
  put_text(*rp.fout, str3, static_cast<std::size_t>(n));
}

// The start and stop lines: lval as a whole number, then ".00", ending in
// column 38.
void write_integer_line(RunParams& rp, const Field& f) {
  char value[long_text_max + 4];
  int len = format_long(value, rp.lval);
  std::memcpy(value + len, str0.data(), str0.size());
  write_line(rp, f, std::string_view(value, static_cast<std::size_t>(len) + str0.size()), 36 - len);
}

}  // namespace

Status write_strt(RunParams& rp) {
  Field f = read_value(rp);
  Status st = st_ok;
  if (!to_float(rp, f, rp.hstrtin, st)) return st;
  // Move the start on by one interval when it lies less than half an
  // interval past the input's own start, or before it.
  if (rp.hbeg == static_cast<double>(rp.hstrtin)) {
    // equal: no move
  } else if (rp.hbeg - static_cast<double>(rp.hstrtin) < static_cast<double>(rp.hwin) / 2) {
    rp.hbeg = rp.hbeg + static_cast<double>(rp.hwin);
  }
  rp.lval = trunc_sat<int32_t>(rp.hbeg);
  write_integer_line(rp, f);
  return st_ok;
}

Status write_stop(RunParams& rp) {
  Field f = read_value(rp);
  Status st = st_ok;
  if (!to_float(rp, f, rp.hstopin, st)) return st;
  rp.lval = trunc_sat<int32_t>(rp.hend);
  write_integer_line(rp, f);
  return st_ok;
}

Status write_step(RunParams& rp) {
  Field f = read_value(rp);
  Status st = st_ok;
  if (!to_float(rp, f, rp.hstin, st)) return st;
  if (rp.dhh == 0) {
    rp.dhh = rp.hstin;
    rp.dhh_text.assign(rp.buf + f.vbeg, static_cast<std::size_t>(f.vend - f.vbeg));
  }
  if (rp.hwin == 0) rp.hwin = rp.hstin;
  if (rp.dhh == 0) {
    con_write(*rp.con, "\n Шаг пересчета и шаг глубины входного файла равны 0."_866);
    return st_bad_setup;
  }
  rp.mash = trunc_sat<int32_t>(static_cast<double>(rp.hwin) / static_cast<double>(rp.dhh));
  char text[general_text_max];
  int len = format_general10(text, static_cast<double>(rp.dhh));
  char field[5] = {'0', '0', '0', '0', ':'};
  std::memcpy(field, text, static_cast<std::size_t>(len < 4 ? len : 4));
  write_line(rp, f, std::string_view(field, 5), 35);
  return st_ok;
}

}  // namespace lasmean
