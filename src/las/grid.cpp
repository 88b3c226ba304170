// Grid arithmetic of the LAS run.
#include "las/grid.h"

#include <cmath>

namespace lasmean::las {

Grid make_grid(bool dec, double start, double end, double step, double interval) {
  Grid g;
  g.dec = dec;
  g.start = start;
  g.sf = dec ? -start : start;
  g.ef = dec ? -end : end;
  g.step = step;
  g.half = interval / 2;
  g.tol = step / 1000;
  return g;
}

int64_t grid_rows(const Grid& g) {
  double lim = g.ef + g.tol;
  if (!(depth_f(g, 0) <= lim)) return 0;
  double est = std::floor((lim - g.sf) / g.step);
  int64_t k = est > 9e15 ? int64_t(9e15) : est < 0 ? 0 : static_cast<int64_t>(est);
  while (k > 0 && !(depth_f(g, k) <= lim)) --k;
  while (k < int64_t(9e15) && depth_f(g, k + 1) <= lim) ++k;
  return k + 1;
}

int64_t window_slots(double interval, double step) {
  return static_cast<int64_t>(std::floor(interval / step)) + 4;
}

}  // namespace lasmean::las
