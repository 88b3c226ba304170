// The samples around each output depth, for nearest and linear.
#include "las/point_windows.h"

#include <cmath>
#include <limits>

namespace lasmean::las {

namespace {

constexpr double none = std::numeric_limits<double>::quiet_NaN();

}  // namespace

void PointWindows::set_up(int first, const std::vector<Method>& methods) {
  first_ = first;
  linear_ = 0;
  col_.assign(methods.size(), Column());
  for (std::size_t c = 0; c < methods.size(); ++c) {
    col_[c].linear = methods[c] == Method::linear;
    linear_ += col_[c].linear;
    col_[c].ring.resize(16);
  }
}

void PointWindows::start(const Grid& g, int64_t K, double interval) {
  g_ = g;
  K_ = K;
  interval_ = interval;
  kd_ = 0;
}

void PointWindows::push(Column& col, int64_t to, const Sample& s) {
  if (col.tail - col.head == static_cast<int64_t>(col.ring.size())) {
    // Full: twice the room, the segments in order from the start. Only
    // as many as output rows wait, so this stops growing early.
    std::vector<Segment> bigger(col.ring.size() * 2);
    const int64_t mask = static_cast<int64_t>(col.ring.size()) - 1;
    for (int64_t j = col.head; j < col.tail; ++j)
      bigger[static_cast<std::size_t>(j - col.head)] = col.ring[static_cast<std::size_t>(j & mask)];
    col.tail -= col.head;
    col.head = 0;
    col.ring.swap(bigger);
  }
  Segment& seg = col.ring[static_cast<std::size_t>(col.tail & static_cast<int64_t>(col.ring.size() - 1))];
  seg.from = col.next_k;
  seg.to = to;
  seg.below = col.prev;
  seg.has_below = col.has_prev;
  seg.above = s;
  ++col.tail;
  col.next_k = to;
}

void PointWindows::take(Column& col, const Sample& s, bool& found) {
  if (!found) {
    kd_ = first_above(g_, s.xf, kd_, K_);
    found = true;
  }
  if (kd_ > col.next_k) push(col, kd_, s);
  // Of the samples at one depth, the first is the one that counts.
  if (!col.has_prev || col.prev.xf != s.xf) {
    col.prev = s;
    col.has_prev = true;
  }
}

void PointWindows::row(double xf, const double* v, const unsigned char* ok, int64_t row) {
  x_now_ = xf;
  bool found = false;
  for (std::size_t c = 0; c < col_.size(); ++c) {
    const std::size_t i = static_cast<std::size_t>(first_) + c;
    if (ok[i] == 1) take(col_[c], Sample{xf, v[i], row}, found);
  }
}

void PointWindows::group(double xf, const double* v, const unsigned char* has, const int64_t* rows) {
  x_now_ = xf;
  bool found = false;
  for (std::size_t c = 0; c < col_.size(); ++c)
    if (has[c]) take(col_[c], Sample{xf, v[c], rows[c]}, found);
}

Around PointWindows::around(int c, int64_t k) {
  Column& col = col_[static_cast<std::size_t>(c)];
  const int64_t mask = static_cast<int64_t>(col.ring.size()) - 1;
  while (col.head < col.tail && col.ring[static_cast<std::size_t>(col.head & mask)].to <= k) ++col.head;
  if (col.head < col.tail) {
    const Segment& seg = col.ring[static_cast<std::size_t>(col.head & mask)];
    if (seg.from <= k) return {seg.has_below ? &seg.below : nullptr, &seg.above};
  }
  // No sample reached row k yet: the last one lies below it.
  return {col.has_prev ? &col.prev : nullptr, nullptr};
}

void PointWindows::forget_before(int64_t k) {
  for (Column& col : col_) {
    const int64_t mask = static_cast<int64_t>(col.ring.size()) - 1;
    while (col.head < col.tail && col.ring[static_cast<std::size_t>(col.head & mask)].to <= k) ++col.head;
  }
}

const Sample* PointWindows::nearest_sample(int c, int64_t k) {
  const Around a = around(c, k);
  const bool lower_in = a.lower && reached(g_, a.lower->xf, lo_f(g_, k));
  const bool upper_in = a.upper && below(g_, a.upper->xf, hi_f(g_, k));
  if (!lower_in) return upper_in ? a.upper : nullptr;
  if (!upper_in) return a.lower;
  const double d = depth_f(g_, k);
  const double dl = d - a.lower->xf, du = a.upper->xf - d;
  if (dl != du) return dl < du ? a.lower : a.upper;
  // Equally near: the shallower, which lies below in the frame of
  // increasing depths and above in the negated frame.
  return g_.dec ? a.upper : a.lower;
}

double PointWindows::nearest(int c, int64_t k) {
  const Sample* s = nearest_sample(c, k);
  return s ? s->v : none;
}

bool PointWindows::ready(int64_t k) const {
  if (ended_ || x_now_ - depth_f(g_, k) > interval_) return true;
  for (const Column& col : col_)
    if (col.linear && col.next_k <= k) return false;
  return true;
}

double PointWindows::linear(int c, int64_t k) {
  const Around a = around(c, k);
  const double d = depth_f(g_, k);
  if (a.upper && a.upper->xf == d) return a.upper->v;
  if (!a.lower || !a.upper) return none;
  const Sample &lo = *a.lower, &hi = *a.upper;
  if (d - lo.xf > interval_ || hi.xf - d > interval_) return none;
  double r = lo.v + (d - lo.xf) * ((hi.v - lo.v) / (hi.xf - lo.xf));
  if (!std::isfinite(r)) {
    // The slope left the doubles (values near the largest): the weights
    // of the two values instead.
    const double t = (d - lo.xf) / (hi.xf - lo.xf);
    r = lo.v * (1 - t) + hi.v * t;
  }
  return r;
}

int64_t PointWindows::held() const {
  int64_t n = 0;
  for (const Column& col : col_) n += col.tail - col.head;
  return n;
}

}  // namespace lasmean::las
