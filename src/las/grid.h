// The output grid and the averaging windows of the LAS run. Depths are
// handled in a forward frame: as they stand for increasing data, negated
// for decreasing data, so that one set of rules serves both. Negation is
// exact and IEEE rounding is symmetric, so S - k D computed for decreasing
// data is exactly the negation of (-S) + k D.
#pragma once

#include <cstdint>

namespace lasmean::las {

struct Grid {
  bool dec = false;  // decreasing data: the frame is negated
  double start = 0;  // S, as given
  double sf = 0;     // first output depth, in the frame
  double ef = 0;     // end depth, in the frame
  double step = 0;   // output step D > 0
  double half = 0;   // I / 2
  double tol = 0;    // D / 1000: how far the last depth may pass the end
  // A composite log's input whose rows run against the composite grid's
  // direction: its window k is the composite's window kmax - k, whose depth
  // is computed as the composite computes it (from `start`, the composite's
  // S), so that both windows hold exactly the same rows.
  bool rev = false;
  int64_t kmax = 0;
};

Grid make_grid(bool dec, double start, double end, double step, double interval);

// The composite grid `c` as an input whose rows run that way (`dec`) reads
// it: `c` itself, or its reversed grid, whose window k is c's window
// K - 1 - k.
Grid grid_onto(const Grid& c, bool dec);

// The composite's depth of a reversed grid's window k: the composite runs
// the other way (decreasing when this grid is not).
inline double rev_depth(const Grid& g, int64_t k) {
  const double kc = static_cast<double>(g.kmax - k);
  return g.dec ? g.start + kc * g.step : g.start - kc * g.step;
}
// Output depth k in the frame: k converted, one multiplication, one addition.
inline double depth_f(const Grid& g, int64_t k) {
  if (g.rev) [[unlikely]]
    return g.dec ? -rev_depth(g, k) : rev_depth(g, k);
  return g.sf + static_cast<double>(k) * g.step;
}
// The output depth as written: S + k D, or S - k D for decreasing data
// (computed so, not negated: S - k D is +0 where -(-S + k D) is -0).
inline double depth_at(const Grid& g, int64_t k) {
  if (g.rev) [[unlikely]]
    return rev_depth(g, k);
  return g.dec ? g.start - static_cast<double>(k) * g.step : depth_f(g, k);
}

// Window k holds a row at depth x when lo <= x < hi with lo = d_k - I/2 and
// hi = d_k + I/2. In the negated frame that reads lo_f < x_f <= hi_f.
inline double lo_f(const Grid& g, int64_t k) {
  return depth_f(g, k) - g.half;
}
inline double hi_f(const Grid& g, int64_t k) {
  return depth_f(g, k) + g.half;
}
// x_f has reached window k's lower bound.
inline bool reached(const Grid& g, double xf, double lo) {
  return g.dec ? lo < xf : lo <= xf;
}
// x_f still lies below window k's upper bound.
inline bool below(const Grid& g, double xf, double hi) {
  return g.dec ? xf <= hi : xf < hi;
}

// The first output row k >= from (and < K) whose depth lies above x_f, K
// when none: found from an estimate, then stepped with depth_f itself, so
// that a jump over many rows costs no more than one row.
int64_t first_above(const Grid& g, double xf, int64_t from, int64_t K);

// Number of output depths: d_k for k = 0, 1, ... while d_k has not passed
// the end by more than D/1000. 0 when the start already lies beyond it.
int64_t grid_rows(const Grid& g);

// A step that moves the depth either way in a double: otherwise no two
// output depths near it can be told apart.
inline bool step_moves(double depth, double step) {
  return depth + step != depth && depth - step != depth;
}

// Output rows that one window can span at most, with room for rounding.
int64_t window_slots(double interval, double step);

}  // namespace lasmean::las
