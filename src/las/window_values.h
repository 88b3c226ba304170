// The values of the median and mode columns of a LAS run, held from the first value
// of the oldest open window on. Value j of a column is its j-th value in
// row order (its running count before the row, nulls left out). Windows
// close in order, the oldest first, so that when a window closes, the
// values held from the number it opened at on are exactly its values:
// memory is one window's values, never the file's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lasmean::las {

class ValueWindows {
 public:
  // `columns` value columns, numbered from 0. overlapping: each value lies
  // in several windows (the interval is longer than the step), so that a
  // sorted copy of what is held, kept as values come and go, pays. Beyond
  // budget_bytes a push fails. mode: per column, whether it is a mode
  // column (held as keys) rather than a median column (held as values);
  // empty for none.
  void set_up(int columns, bool overlapping, int64_t budget_bytes, const std::vector<char>& mode = {});
  // Value number `at` of column c. Values not pushed before it (rows that
  // lay in no window) are forgotten with all the older ones. False when
  // holding it would pass the budget.
  bool push(int c, int64_t at, double v);
  // A mode column whose keys are texts (a text curve's): their ties go by
  // their bytes, a text before the longer ones it begins.
  void set_text(int c) { col_[static_cast<std::size_t>(c)].text = true; }
  // The same for a mode column: the value's key (mode_keys.h) and the
  // value written when it is the mode.
  bool push_key(int c, int64_t at, std::string_view key, double v);
  bool push_key(int c, int64_t at, std::string_view key, uint64_t hash, double v);  // key_hash(key) given
  // Forgets the values numbered below `from`.
  void drop_before(int c, int64_t from);
  // The median of values [from, to) of column c, to being one past the
  // newest pushed (NaN when from == to); the values below from forgotten.
  // False when the copy it needs would pass the budget.
  bool median(int c, int64_t from, int64_t to, double& out);
  // The mode of values [from, to) of a mode column, as median: the value
  // of the key held most often, of tied keys the smallest (numbers: by the
  // decimal values of their keys); NaN when from == to. The chosen key in
  // *key when asked (valid until the next push or drop).
  double mode(int c, int64_t from, int64_t to, std::string_view* key = nullptr);
  // Values held now, over every column.
  int64_t held() const;
  int64_t bytes() const { return bytes_; }

  // A sorted copy is kept only while a column holds at most this many
  // values, so that no value costs more than moving these; it is built
  // again when a window finds at most mirror_rebuild held.
  static constexpr int64_t mirror_max = 4096;
  static constexpr int64_t mirror_rebuild = 1024;

 private:
  // A distinct key of a mode column, counted by the values held that have
  // it: since the values held are exactly the closing window's (see
  // above), its count is the window's.
  struct Key {
    std::string key;  // capacity kept when the entry is taken by another key
    uint64_t hash = 0;
    double value = 0;
    int64_t refs = 0;
    int32_t live_at = -1;  // its place in `live`
  };
  struct Column {
    std::vector<double> ring;    // value j at ring[j & (ring.size() - 1)]; size a power of two
    int64_t base = 0, top = 0;   // the oldest value held, one past the newest
    std::vector<double> sorted;  // the held values in order (when `mirrored`)
    bool mirrored = false;
    // A mode column's ring holds the values' key numbers (as doubles, exact
    // below 2^53), entries of `keys`; `index` finds a key's number by its
    // hash (open addressing, -1 empty); a key no value holds goes to `spare`.
    bool mode = false, text = false;
    std::vector<Key> keys;
    std::vector<int32_t> index, spare, live;
  };
  bool grow(Column& col);
  bool grow_index(Column& col);
  void release(Column& col, int32_t id);
  void forget_all(Column& col);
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
