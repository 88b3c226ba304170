// The held values of the median columns, and their medians.
#include "las/window_values.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lasmean::las {

namespace {

double middle_pair(double a, double b) {
  double m = (a + b) / 2;
  return std::isfinite(m) ? m : a / 2 + b / 2;
}

}  // namespace

double median_of(double* v, int64_t n) {
  if (n <= 16) {
    std::sort(v, v + n, value_less);
  } else {
    std::nth_element(v, v + n / 2, v + n, value_less);
    if (n % 2 == 0) *(v + n / 2 - 1) = *std::max_element(v, v + n / 2, value_less);
  }
  return n % 2 ? v[n / 2] : middle_pair(v[n / 2 - 1], v[n / 2]);
}

void ValueWindows::set_up(int columns, bool overlapping, int64_t budget_bytes) {
  col_.assign(static_cast<std::size_t>(columns), Column{});
  overlapping_ = overlapping;
  budget_ = budget_bytes;
  bytes_ = 0;
}

bool ValueWindows::charge(std::size_t old_cap, std::size_t new_cap) {
  int64_t more = static_cast<int64_t>((new_cap - old_cap) * sizeof(double));
  if (bytes_ + more > budget_) return false;
  bytes_ += more;
  return true;
}

// Room for n values in v, charged before it is taken (twice what it had
// where that is more, so that growing one at a time stays amortised).
bool ValueWindows::room(std::vector<double>& v, int64_t n) {
  const std::size_t want = static_cast<std::size_t>(n);
  if (want <= v.capacity()) return true;
  const std::size_t cap = std::max(want, v.capacity() * 2);
  if (!charge(v.capacity(), cap)) return false;
  v.reserve(cap);
  return true;
}

// Twice the room, the held values moved to their places in it.
bool ValueWindows::grow(Column& col) {
  std::size_t cap = col.ring.empty() ? 64 : col.ring.size() * 2;
  if (!charge(col.ring.size(), cap)) return false;
  std::vector<double> ring(cap);
  for (int64_t j = col.base; j < col.top; ++j)
    ring[static_cast<std::size_t>(j) & (cap - 1)] =
        col.ring[static_cast<std::size_t>(j) & (col.ring.size() - 1)];
  col.ring.swap(ring);
  return true;
}

bool ValueWindows::push(int c, int64_t at, double v) {
  Column& col = col_[static_cast<std::size_t>(c)];
  if (at != col.top) {  // the values between were in no window
    col.base = col.top = at;
    col.sorted.clear();
  }
  if (static_cast<std::size_t>(col.top - col.base) == col.ring.size())
    if (!grow(col)) return false;
  col.ring[static_cast<std::size_t>(col.top) & (col.ring.size() - 1)] = v;
  ++col.top;
  if (col.mirrored) {
    if (static_cast<int64_t>(col.sorted.size()) < mirror_max) {
      if (!room(col.sorted, static_cast<int64_t>(col.sorted.size()) + 1)) return false;
      col.sorted.insert(std::upper_bound(col.sorted.begin(), col.sorted.end(), v, value_less), v);
    } else {  // too many to keep in order: selections until it holds few again
      col.mirrored = false;
      col.sorted.clear();
    }
  }
  return true;
}

void ValueWindows::drop_before(int c, int64_t from) {
  Column& col = col_[static_cast<std::size_t>(c)];
  if (from >= col.top) {
    col.base = col.top = from;
    col.sorted.clear();
    return;
  }
  for (; col.base < from; ++col.base) {
    if (col.mirrored) {
      double v = col.ring[static_cast<std::size_t>(col.base) & (col.ring.size() - 1)];
      col.sorted.erase(std::lower_bound(col.sorted.begin(), col.sorted.end(), v, value_less));
    }
  }
}

bool ValueWindows::median(int c, int64_t from, int64_t to, double& out) {
  drop_before(c, from);
  Column& col = col_[static_cast<std::size_t>(c)];
  // A column's count moves by one for each value pushed, so that `to` is
  // the newest; a count that moved otherwise (a text curve's, never
  // written) asks only for what is held.
  from = std::max(from, col.base);
  to = std::min(to, col.top);
  const int64_t n = to - from;
  if (n <= 0) {
    out = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  if (overlapping_ && !col.mirrored && n <= mirror_rebuild) {
    if (!room(col.sorted, n)) return false;
    col.sorted.clear();
    for (int64_t j = col.base; j < col.top; ++j)
      col.sorted.push_back(col.ring[static_cast<std::size_t>(j) & (col.ring.size() - 1)]);
    std::sort(col.sorted.begin(), col.sorted.end(), value_less);
    col.mirrored = true;
  }
  if (col.mirrored) {
    const double* s = col.sorted.data();
    out = n % 2 ? s[n / 2] : middle_pair(s[n / 2 - 1], s[n / 2]);
    return true;
  }
  if (!room(scratch_, n)) return false;
  scratch_.resize(static_cast<std::size_t>(n));
  const std::size_t mask = col.ring.size() - 1;
  for (int64_t j = 0; j < n; ++j)
    scratch_[static_cast<std::size_t>(j)] = col.ring[static_cast<std::size_t>(from + j) & mask];
  out = median_of(scratch_.data(), n);
  return true;
}

int64_t ValueWindows::held() const {
  int64_t n = 0;
  for (const Column& col : col_) n += col.top - col.base;
  return n;
}

}  // namespace lasmean::las
