// The run parameters: the one record of run-wide state through which the
// driver, the header pass and the data pass work together. Created once per
// run and handed by reference to each pass; nothing else is shared.
#pragma once

#include <cstdint>
#include <string>

namespace lasmean {

struct TextIn;
struct TextOut;
struct Console;

struct RunParams {
  // Requested values, from the command line (prompt mode keeps these).
  double hbeg = 0;     // start depth, m; the start line may move it by one interval
  float hend = 0;      // end depth, m
  int16_t kp = 3;      // number of curves after the depth in each data row, 1 to 5
  float hwin = 0;      // averaging interval, m; 0 stands for the input step
  float dhh = 0.2f;    // output step, m; 0 stands for the input step
  std::string dhh_text = "0.2";  // the output step as given (argument or STEP value), for messages

  // From the input header's depth-range lines; 0 when the line is absent.
  float hstrtin = 0;   // input start depth (STRT)
  float hstopin = 0;   // input stop depth (STOP)
  float hstin = 0;     // input depth step (STEP); made non-negative at the set-up

  // Counts settled before the rows are read. mash is 32 bits where the
  // legacy tool had 16, so a ratio of interval to step above 32767 does not
  // wrap; below that nothing changes.
  int32_t mash = 50;   // output rows a window may give: its first and mash - 1 step rows
  int16_t nwin = 0;    // window length in input rows, 1 to 500

  // Data-pass state.
  float hstep = 0;     // output step in effect during the data pass (a copy of dhh)
  double hint = 0;     // start depth of the current window, m
  double hout = 0;     // depth of the output row being written, m
  float h[500] = {};   // window depths: h[k] is the depth of the row in slot k
  float v[500][10] = {};  // window values: v[k][0..kp-1] of the row in slot k
  float sum[10] = {};  // running sums of each curve over the current window
  float sr[10] = {};   // means of the completed window, written in its rows
  int16_t k = 0;       // slot of the current row, 0 to nwin - 1
  int16_t l = 0;       // curve index within a row
  int16_t kstr = 0;    // number of the current window, from 1
  // 64 bits where the legacy tool had 32, so files of billions of rows
  // count without overflow.
  int64_t trs = 0;     // accepted input rows so far; 0 until the first is accepted
  int16_t prt = 0;     // 1: the window completed by this row is written at hint, not its centre

  // Header-pass state.
  char buf[80] = {};   // current header line (a piece of at most 79 characters)
  int nbuf = 0;        // characters read into buf; they may include zero bytes
  int16_t prs = 0;     // 1 once a rule has written or dropped the current line
  char sval[80] = {};  // value field of a depth-range line
  int32_t lval = 0;    // whole-number value written into the start or stop line
  double dval = 0;     // scratch of a text-to-double conversion

  // File names exactly as given, and the streams.
  std::string str1;    // input file name
  std::string str4;    // output file name
  TextIn* fin = nullptr;
  TextOut* fout = nullptr;
  Console* con = nullptr;
};

}  // namespace lasmean
