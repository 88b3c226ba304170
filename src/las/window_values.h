// The values of the median columns of a LAS run, held from the first value
// of the oldest open window on. Value j of a column is its j-th value in
// row order (its running count before the row, nulls left out). Windows
// close in order, the oldest first, so that when a window closes, the
// values held from the number it opened at on are exactly its values:
// memory is one window's values, never the file's.
#pragma once

#include <cstdint>
#include <vector>

namespace lasmean::las {

class ValueWindows {
 public:
  // `columns` value columns, numbered from 0. overlapping: each value lies
  // in several windows (the interval is longer than the step), so that a
  // sorted copy of what is held, kept as values come and go, pays. Beyond
  // budget_bytes a push fails.
  void set_up(int columns, bool overlapping, int64_t budget_bytes);
  // Value number `at` of column c. Values not pushed before it (rows that
  // lay in no window) are forgotten with all the older ones. False when
  // holding it would pass the budget.
  bool push(int c, int64_t at, double v);
  // Forgets the values numbered below `from`.
  void drop_before(int c, int64_t from);
  // The median of values [from, to) of column c, to being one past the
  // newest pushed (NaN when from == to); the values below from forgotten.
  // False when the copy it needs would pass the budget.
  bool median(int c, int64_t from, int64_t to, double& out);
  // Values held now, over every column.
  int64_t held() const;
  int64_t bytes() const { return bytes_; }

  // A sorted copy is kept only while a column holds at most this many
  // values, so that no value costs more than moving these; it is built
  // again when a window finds at most mirror_rebuild held.
  static constexpr int64_t mirror_max = 4096;
  static constexpr int64_t mirror_rebuild = 1024;

 private:
  struct Column {
    std::vector<double> ring;    // value j at ring[j & (ring.size() - 1)]; size a power of two
    int64_t base = 0, top = 0;   // the oldest value held, one past the newest
    std::vector<double> sorted;  // the held values in order (when `mirrored`)
    bool mirrored = false;
  };
  bool grow(Column& col);
  bool charge(std::size_t old_cap, std::size_t new_cap);
  bool room(std::vector<double>& v, int64_t n);
  std::vector<Column> col_;
  std::vector<double> scratch_;  // a window's values, for a selection
  bool overlapping_ = false;
  int64_t budget_ = 0, bytes_ = 0;
};

// The order the median goes by: numbers, and -0 before +0, so that the
// middle value is one value, however the window's values were arranged.
inline bool value_less(double a, double b) {
  return a < b || (a == b && __builtin_signbit(a) > __builtin_signbit(b));
}

// The median of n > 0 values at v, which it reorders: the middle one, or
// for even n the mean of the two middle ones (each halved first where their
// sum would not be finite).
double median_of(double* v, int64_t n);

}  // namespace lasmean::las
