// The methods a LAS run averages a curve's window by, and the read columns
// grouped by what their windows keep. Every kind has its range of read
// columns, in the order of WindowKind, so that each loop of the windows runs over
// one contiguous range and a run of means alone runs the loops it always
// ran.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace lasmean::las {

enum class Method : uint8_t { mean, rms, geometric, harmonic, min, max, median, nearest, linear, mode };
constexpr int n_methods = 10;

// What a window keeps for a column: a sum (the mean's own range first), the
// least or the greatest value so far, nothing but the column's values,
// which are held beside the ring (window_values.h), or nothing at all: the
// rows that hold a value nearest each output depth are tracked beside the
// ring (point_windows.h).
enum class WindowKind : uint8_t { mean, sum, min, max, values, point };

constexpr WindowKind kind_of(Method m) {
  switch (m) {
    case Method::mean:
      return WindowKind::mean;
    case Method::rms:
    case Method::geometric:
    case Method::harmonic:
      return WindowKind::sum;
    case Method::min:
      return WindowKind::min;
    case Method::max:
      return WindowKind::max;
    case Method::median:
    case Method::mode:
      return WindowKind::values;
    case Method::nearest:
    case Method::linear:
      return WindowKind::point;
  }
  return WindowKind::mean;
}

// Whether a method's result may be a text: a text curve's mode, or its
// nearest row's text, written as it stands. No other method takes a text
// curve.
constexpr bool carries_text(Method m) {
  return m == Method::mode || m == Method::nearest;
}

// The method of a name, in any case ("Median" is median); false for none.
bool method_named(std::string_view name, Method& m);
// Its name, as messages and notes give it.
std::string_view method_name(Method m);

// What the feed's workers store in place of a good value of a column, so
// that the windows only add: y * y for rms, ln y for geometric, 1 / y for
// harmonic (NaN for y <= 0 in both: that window has no such mean).
enum class Transform : uint8_t { none, square, log_positive, reciprocal_positive };
constexpr Transform transform_of(Method m) {
  return m == Method::rms         ? Transform::square
         : m == Method::geometric ? Transform::log_positive
         : m == Method::harmonic  ? Transform::reciprocal_positive
                                  : Transform::none;
}

// The read columns by kind: [0, n_mean) means, [n_mean, n_sum) the other
// sums, [n_sum, n_min) least values, [n_min, n_max) greatest values,
// [n_max, n_values) the columns whose windows need their values,
// [n_values, r) the columns that take the rows nearest the output depth.
struct ColumnKinds {
  int n_mean = 0, n_sum = 0, n_min = 0, n_max = 0, n_values = 0;  // ends of the ranges
  int r = 0;                                                      // R, the read columns
  std::vector<Method> method;                                     // per read column
  // Per read column, the cell of the row record that keeps its value as
  // written (a mode column's, whose key is the text: mode_keys.h); -1 for
  // none. Empty when no column keeps its text.
  std::vector<int> cell;
  bool plain() const { return n_mean == r; }  // means only: every path as it was before other methods
};

// The result of a window of the sum kinds other than the mean: s its sum
// of transformed values, n > 0 its values, `scaled` when s is held scaled
// down by 2^-64 (the windows' form for values near the largest double).
// NaN where a value was 0 or less (geometric, harmonic); may be infinite.
double finish_sum(Method m, double s, int64_t n, bool scaled);

}  // namespace lasmean::las
