// The one way a floating-point value becomes an integer: toward zero,
// saturating at the bounds of the target type, NaN giving 0. A plain cast of
// an out-of-range double is undefined behaviour in C++; header values and
// quotients of this program can be anything a file holds.
#pragma once

#include <cmath>
#include <limits>

namespace lasmean {

template <class I>
constexpr I trunc_sat(double x) {
  using L = std::numeric_limits<I>;
  if (std::isnan(x)) return 0;
  if (x <= static_cast<double>(L::min())) return L::min();
  // max() + 1 is a power of two and exact as a double; max() itself may not be.
  if (x >= static_cast<double>(L::max()) + 1.0) return L::max();
  return static_cast<I>(x);
}

// Adds without wrapping; used where the legacy arithmetic of a count could
// otherwise overflow a saturated value.
template <class I>
constexpr I add_sat(I a, I b) {
  using L = std::numeric_limits<I>;
  if (b > 0 && a > L::max() - b) return L::max();
  if (b < 0 && a < L::min() - b) return L::min();
  return static_cast<I>(a + b);
}

}  // namespace lasmean
