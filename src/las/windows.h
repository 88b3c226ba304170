// The averaging windows of a LAS run: the rows, in file order, go into the
// ring of windows open at their depth; a window the rows have passed is
// finished into an output row and handed to the output (RowOut), and so
// are the windows no row reached. Window k of the output grid is output row k.
//
// Each window keeps a sum per read column of the sum kinds, and the least
// or greatest value of the columns given min or max; its count is how far
// the running count of values moved while it was open. The median columns
// keep no state per window: their values are held once, beside the ring
// (window_values.h), and a window's are the values from its count on when
// it closes. Each method's result is worked out when the window is
// finished (finish_window). The nearest and linear columns keep no state
// per window either: the samples around each output depth are tracked
// beside the ring (point_windows.h). A linear value may need a sample up to
// one interval above the depth, past the window's close, so with a linear
// column a finished row waits (`held`) until that is known; rows still go
// out in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "las/grid.h"
#include "las/point_windows.h"
#include "las/prelude.h"
#include "las/report.h"
#include "las/window_values.h"
#include "las/writer.h"

namespace lasmean::las {

struct Plan;
struct RowBlock;

// Where the finished rows of the windows go (the output, for one input's
// run). Rows come in order of k, each once.
struct RowOut {
  enum class Take : unsigned char { rows, nothing, failed };
  // Before the first row: the grid, final when end_known, with its K rows
  // (a cap while the end is unknown). `nothing`: the run is bound to fail,
  // its rows are not wanted; `failed`: they cannot be taken.
  virtual Take start(const Grid& g, int64_t K, bool end_known) = 0;
  // Output row k: one value per read column, NaN for none; cells: the text
  // of each text column (OutFormat::text) whose value is no NaN, nullptr
  // in a run without them. False when the rows can no longer be taken.
  virtual bool row(int64_t k, const double* v, const TextCell* cells) = 0;
  // Rows k ... k + n - 1, every value NaN.
  virtual bool null_rows(int64_t k, int64_t n) = 0;

 protected:
  ~RowOut() = default;
};

struct Windows {
  // The rows so far.
  int dir = 0;               // 0 until two depths differ; +1 increasing, -1 decreasing
  double x0 = 0, xlast = 0;  // the first row's depth, the last row's
  int64_t rows = 0;          // data rows read
  std::vector<double> gsum;  // per read column: the state of the rows at the first depth, before dir is known
  std::vector<int64_t> vc;   // per read column: values (not nulls) so far
  std::vector<int64_t> sentinel_count;  // read column r, sentinel i: [r * n_sentinels + i] rows holding it
  bool scaled = false;  // sums and values are held scaled down by 2^-64 (a value near the largest double)

  // The grid, laid once the direction is known.
  Grid g;                  // the output grid, in the frame of the rows' direction
  double start = 0;        // the first output depth: --start, or the first row's depth
  bool end_known = false;  // the last output depth is known (the plan's, or the last row's at the end)
  double end = 0;          // that depth
  int64_t K = 0;           // output rows; a cap that stands for them while the end is unknown

  // The ring: window k lives in slot k & (nslots - 1).
  int64_t nslots = 0;            // the plan's: a power of two
  std::vector<double> sum;       // slot s, read column r: sum[s * R + r] (the least or greatest for min, max)
  std::vector<double> init_row;  // a new window's state: 0 for sums, +inf for min, -inf for max
  std::vector<int64_t> cnt;      // slot s, read column r: vc when the window opened
  int64_t k_done = 0;            // the first window not yet finished
  int64_t pending = 0;           // windows before k_done that no row reached, not yet handed over
  int64_t k_open = 0;            // the first window not yet opened
  double lo_open = 0;            // lower bound of window k_open, in the grid's frame
  double hi_done = 0;            // upper bound of window k_done, in the grid's frame

  // What was finished.
  std::vector<double> mean;                  // the results of the window being finished, one per read column
  std::vector<TextCell> cells;               // the texts of its text columns (Plan::fmt.text), when there are
  RowOut::Take take = RowOut::Take::failed;  // what the output said at its start (once `started`)
  bool started = false;                      // the output was started
  int64_t unwritable = 0;                    // results that were no finite number, handed over as NULL
  std::vector<int64_t>
      nonpositive;             // per read column: windows of a geometric or harmonic mean with a value <= 0
  ValueWindows values;         // the median and mode columns' values
  std::string key;             // the key of a mode column's value, being made (its capacity kept)
  PointWindows points;         // the nearest and linear columns' samples around each output depth
  std::vector<double> gpoint;  // per point column: its first value at the first depth
  std::vector<unsigned char> gpoint_has;  // per point column: a row at the first depth held a value
  std::vector<int64_t> gpoint_row;        // per point column: that row
  // Rows finished but for their linear values, in order: row held_k + j at
  // held[(j & (held_cap - 1)) * R] (held_cap a power of two). At most the
  // rows of about half a window: a row waits only until the rows pass one
  // interval above its depth, and it is finished half an interval above.
  std::vector<double> held;
  std::vector<std::string> held_text;  // their text columns' texts, as held (empty without text columns)
  // Per point column of text (nearest), the texts of its rows holding one,
  // from the oldest a row not yet written may take as its nearest: row
  // trail_row[j & mask] has text trail_text[j & mask], j in [head, tail).
  struct TextTrail {
    std::vector<std::string> text;
    std::vector<int64_t> row;
    int64_t head = 0, tail = 0;
  };
  std::vector<TextTrail> trail;
  bool point_texts = false;             // a point column is of text
  std::vector<unsigned char> point_ok;  // a row's flags with the texts of those columns as values
  int64_t held_k = 0, held_n = 0, held_cap = 0;

  // The first rows, held until the step and the text curves are known.
  Prelude pre;
  // What the rows held besides numbers, for the notes.
  std::vector<int64_t> marker_count;        // per read column: text null markers
  std::vector<std::string> marker_example;  // per read column: the first of them
  int64_t runon_rows = 0;                   // rows split where their numbers touched
  std::string runon_example;                // the first such value
  int64_t default_nulls = 0;                // values -999.25 in a file without a NULL line
};

// Sizes the windows for the plan, before the first row.
void start_windows(Windows& w, const Plan& p);

// Takes the rows of a block (its first line at input line `line`) into the
// windows, and hands over each window finished. The first rows are held
// (prelude.h) until the step and the text curves are settled, in the plan. Returns st_ok, the status
// of a refusal reported (depths turning back, a step needed, a grid that
// cannot be laid), or st_write_fail when the output failed (it keeps why,
// to report at its finish).
Status add_rows(Windows& w, Plan& p, RowBlock& b, int64_t line, RowOut& out, Diag& d);

// After the last row: the end of a grid that was not known, the windows
// still open, then those no row reached, all handed over.
Status finish_windows(Windows& w, Plan& p, RowOut& out, Diag& d);

// The notes of a run that succeeded, held until its output is in place:
// text curves left out, text null markers, numbers split where they touched, the LAS default
// NULL met in a file without a NULL line, curves that hold a usual
// sentinel often (about the input), means too large to write (about the
// output).
void hold_window_notes(const Windows& w, const Plan& p, Diag& d);

}  // namespace lasmean::las
