// The run parameters: the one record of run-wide state through which the
// driver, the header pass and the data pass work together. Created once per
// run and handed by reference to each pass; nothing else is shared. It has
// four parts, each written by one stage and read by the later ones:
//   settings  what the arguments (or the prompts) ask for; written by the
//             driver before any file is touched, read-only after that;
//   settled   the values in effect, which the header settles from the
//             settings and the input's depth-range lines;
//   facts     what the header tells of the data besides their depth range;
//   window    the data pass's window of input rows.
// Working values of a single line or row (the header line, its value field,
// the curve index, a window's means) are locals of the pass that uses them.
#pragma once

#include <cstdint>
#include <string>

namespace lasmean {
struct TextIn;
struct TextOut;
class ThreadBudget;
}  // namespace lasmean

namespace lasmean::classic {

// The most curves a data row carries behind its depth.
constexpr int max_curves = 5;

struct Console;

// The run's settings. Prompt mode converts nothing: there every value keeps
// its initial one.
struct Settings {
  double hbeg = 0;               // start depth, m
  std::string hbeg_text;         // the start depth as given, for messages; empty in prompt mode
  float hend = 0;                // end depth, m
  int16_t kp = 3;                // number of curves after the depth in each data row, 1 to max_curves
  float hwin = 0;                // averaging interval, m; 0 stands for the input step
  float dhh = 0.2f;              // output step, m; 0 stands for the input step
  std::string dhh_text = "0.2";  // the output step as given, for messages
  std::string in_name;           // input file name, exactly as given (the legacy str1)
  std::string out_name;          // output file name, exactly as given (the legacy str4)
};

// What the header settles: the input's own depth range and step, and the
// start, interval, step and mash the run goes by. The rules that set them
// are in settle.h.
struct Settled {
  // From the input header's depth-range lines; 0 when the line is absent.
  float hstrtin = 0;  // input start depth (STRT)
  float hstopin = 0;  // input stop depth (STOP)
  float hstin = 0;    // input depth step (STEP); made non-negative at the set-up

  double hbeg = 0;             // start depth in effect; the start line may move it by one interval
  std::string strt_text;       // the value of the start line that last moved it, for the note
  float hwin = 0;              // averaging interval in effect; the end-depth row shortens it
  float dhh = 0;               // output step in effect
  std::string dhh_text;        // the output step in effect as given (argument or STEP value), for messages
  bool dhh_from_step = false;  // the output step is the input's STEP: the one given was 0
  // mash is 32 bits where the legacy tool had 16, so a ratio of interval to
  // step above 32767 does not wrap; below that nothing changes.
  int32_t mash = 0;  // output rows a window may give: its first and mash - 1 step rows
};

// What the header tells of the data besides their depth range, for the
// data pass's checks and the notes at the end of the run.
struct HeaderFacts {
  bool data_found = false;   // a data-section line was read
  bool wrapped = false;      // WRAP YES: a row may take several lines
  int curve_line_count = 0;  // curve lines of the curve section, the depth's included
  bool has_null = false;     // a NULL line whose value is a number
  float null_value = 0;      // that value
  std::string null_text;     // and its text, for the note
};

// The data pass's window of input rows. The pass keeps its running values
// (slot, window start, counts) in locals and leaves them here at its end.
struct Window {
  int16_t nwin = 0;               // window length in input rows, 1 to 500
  double hint = 0;                // start depth of the current window, m
  float h[500] = {};              // window depths: h[k] is the depth of the row in slot k
  float v[500][max_curves] = {};  // window values: v[k][0..kp-1] of the row in slot k
  float sum[max_curves] = {};     // running sums of each curve over the current window
  // 64 bits where the legacy tool had 32, so files of billions of rows
  // count without overflow.
  int64_t trs = 0;  // accepted input rows so far; 0 until the first is accepted
  // What the pass met, for the notes at the end of the run.
  bool any_number = false;  // the data section held a number
  bool any_window = false;  // a window was complete and written
  int64_t nulls = 0;        // values equal to the NULL value in written windows
};

struct RunParams {
  Settings settings;
  Settled settled;
  HeaderFacts facts;
  Window window;

  // The run's streams and console, set by the driver for the passes.
  TextIn* fin = nullptr;
  TextOut* fout = nullptr;
  Console* con = nullptr;
  // The helper threads of the run come out of it; nullptr: none, the pass
  // reads in turn.
  ThreadBudget* budget = nullptr;
};

}  // namespace lasmean::classic
