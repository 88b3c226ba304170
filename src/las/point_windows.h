// The rows nearest each output depth, for the columns given nearest or
// linear. Neither method needs a window's values: only, per column, the
// last row holding a value below the output depth and the first at or
// above it. As the rows come in (in the grid's frame, so depths rise), a
// row holding a value of a column brackets every output row whose depth it
// has reached and no earlier row bracketed: one segment of output rows,
// however many, between this sample and the one before. Output rows are
// asked for in order, each once, and the segments before them let go:
// memory is the output rows not yet written, never the file.
#pragma once

#include <cstdint>
#include <vector>

#include "las/grid.h"
#include "las/methods.h"

namespace lasmean::las {

// A row that holds a value of a column. `row` is its data row number
// (from 1), so that what else the row held can be told later.
struct Sample {
  double xf = 0;    // its depth in the frame
  double v = 0;     // its value
  int64_t row = 0;  // which data row
};

// What the rows say around output row k of a column: the last sample below
// its depth (the first of those at that depth), and the first at or above
// it. Either may be missing.
struct Around {
  const Sample* lower = nullptr;
  const Sample* upper = nullptr;
};

class PointWindows {
 public:
  // The point columns are the read columns [first, first + methods.size()).
  void set_up(int first, const std::vector<Method>& methods);
  int columns() const { return static_cast<int>(col_.size()); }
  bool any_linear() const { return linear_ > 0; }
  bool is_linear(int c) const { return col_[static_cast<std::size_t>(c)].linear; }

  // The grid is laid: output rows 0 ... K - 1 (a cap while the end is not
  // known), I the interval.
  void start(const Grid& g, int64_t K, double interval);
  // The end of the grid, once known (never more rows than the cap before).
  void set_rows(int64_t K) { K_ = K; }

  // Data row `row` at depth xf (frame; never below the row before), with
  // the read columns' values and flags (1: a value).
  void row(double xf, const double* v, const unsigned char* ok, int64_t row);
  // The rows at the first depth, once the grid is laid: per point column
  // (from 0) whether one held a value, the first such value and its row.
  void group(double xf, const double* v, const unsigned char* has, const int64_t* rows);
  // No row will come: every output row can be answered.
  void end() { ended_ = true; }

  // The samples around output row k of point column c. Rows are asked for
  // in order of k; those before it are let go.
  Around around(int c, int64_t k);
  // Forgets every output row before k (rows no one will ask for).
  void forget_before(int64_t k);

  // Output row k's nearest value of column c: of the two samples around it,
  // those inside its window, the nearer; on equal distance the shallower.
  // NaN when the window holds no value. The window closes only once a row
  // at or past its upper bound was read, so it is known by then.
  double nearest(int c, int64_t k);
  // The sample that value comes from (its row tells what else the row
  // held), or null.
  const Sample* nearest_sample(int c, int64_t k);
  // Whether row k's linear values are known: a sample at or above its
  // depth came, or the rows went on past one interval above it, or ended.
  bool ready(int64_t k) const;
  // Row k's linear value of column c (ready): the value at its depth
  // between the samples around it, when each lies at most I from it (a
  // sample at the depth itself gives its value). NaN otherwise; may be
  // infinite where the line leaves the doubles.
  double linear(int c, int64_t k);

  // Segments held over every column, for the tests of memory.
  int64_t held() const;

 private:
  struct Segment {
    int64_t from = 0, to = 0;  // output rows [from, to)
    Sample below, above;
    bool has_below = false;
  };
  struct Column {
    bool linear = false;
    Sample prev;                 // the last sample (the first of those at its depth)
    bool has_prev = false;       // a sample came
    int64_t next_k = 0;          // the first output row no sample has reached
    std::vector<Segment> ring;   // segment j at ring[j & (ring.size() - 1)]; a power of two
    int64_t head = 0, tail = 0;  // the oldest segment held, one past the newest
  };
  void push(Column& col, int64_t to, const Sample& s);
  // Sample s of a column; found: the output rows below the row's depth are
  // known (kd_), for the row's other columns.
  void take(Column& col, const Sample& s, bool& found);

  std::vector<Column> col_;
  int first_ = 0, linear_ = 0;
  Grid g_;
  int64_t K_ = 0;
  double interval_ = 0;
  double x_now_ = 0;  // the last row's depth in the frame
  int64_t kd_ = 0;    // the first output row above the last sample's depth
  bool ended_ = false;
};

}  // namespace lasmean::las
