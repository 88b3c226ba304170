// The held values of the median and mode columns, and their medians and modes.
#include "las/window_values.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "las/mode_keys.h"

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

void ValueWindows::set_up(int columns, bool overlapping, int64_t budget_bytes,
                          const std::vector<char>& mode) {
  col_.assign(static_cast<std::size_t>(columns), Column{});
  for (std::size_t c = 0; c < mode.size() && c < col_.size(); ++c) col_[c].mode = mode[c] != 0;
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
    if (col.mode) forget_all(col);
    col.base = col.top = from;
    col.sorted.clear();
    return;
  }
  for (; col.base < from; ++col.base) {
    if (col.mode) {
      release(col,
              static_cast<int32_t>(col.ring[static_cast<std::size_t>(col.base) & (col.ring.size() - 1)]));
    } else if (col.mirrored) {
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

// The index of a mode column twice as large (or first made), every key
// that values hold put in again.
bool ValueWindows::grow_index(Column& col) {
  const std::size_t cap = col.index.empty() ? 64 : col.index.size() * 2;
  if (!charge(col.index.size() * sizeof(int32_t) / sizeof(double), cap * sizeof(int32_t) / sizeof(double)))
    return false;
  col.index.assign(cap, -1);
  for (int32_t id : col.live) {
    std::size_t s = static_cast<std::size_t>(col.keys[static_cast<std::size_t>(id)].hash) & (cap - 1);
    while (col.index[s] >= 0) s = (s + 1) & (cap - 1);
    col.index[s] = id;
  }
  return true;
}

// One value fewer holds key `id`; a key no value holds leaves the index
// (the probe run behind it closed up, as linear probing needs) and the
// live list, and its entry waits in `spare` for the next new key.
void ValueWindows::release(Column& col, int32_t id) {
  Key& k = col.keys[static_cast<std::size_t>(id)];
  if (--k.refs > 0) return;
  const std::size_t mask = col.index.size() - 1;
  std::size_t s = static_cast<std::size_t>(k.hash) & mask;
  while (col.index[s] != id) s = (s + 1) & mask;
  for (std::size_t j = (s + 1) & mask;; j = (j + 1) & mask) {
    const int32_t x = col.index[j];
    if (x < 0) break;
    const std::size_t home = static_cast<std::size_t>(col.keys[static_cast<std::size_t>(x)].hash) & mask;
    // x may move into the hole at s when its home lies cyclically at or before s.
    if (((j - home) & mask) >= ((j - s) & mask)) {
      col.index[s] = x;
      s = j;
    }
  }
  col.index[s] = -1;
  const int32_t last = col.live.back();
  col.live[static_cast<std::size_t>(k.live_at)] = last;
  col.keys[static_cast<std::size_t>(last)].live_at = k.live_at;
  col.live.pop_back();
  k.live_at = -1;
  col.spare.push_back(id);
}

void ValueWindows::forget_all(Column& col) {
  for (int32_t id : col.live) {
    col.keys[static_cast<std::size_t>(id)].refs = 0;
    col.keys[static_cast<std::size_t>(id)].live_at = -1;
    col.spare.push_back(id);
  }
  col.live.clear();
  std::fill(col.index.begin(), col.index.end(), -1);
}

bool ValueWindows::push_key(int c, int64_t at, std::string_view key, double v) {
  return push_key(c, at, key, key_hash(key), v);
}

bool ValueWindows::push_key(int c, int64_t at, std::string_view key, uint64_t h, double v) {
  Column& col = col_[static_cast<std::size_t>(c)];
  if (at != col.top) {  // the values between were in no window
    forget_all(col);
    col.base = col.top = at;
  }
  int32_t id = -1;
  if (!col.index.empty()) {
    const std::size_t mask = col.index.size() - 1;
    for (std::size_t s = static_cast<std::size_t>(h) & mask; col.index[s] >= 0; s = (s + 1) & mask) {
      const Key& k = col.keys[static_cast<std::size_t>(col.index[s])];
      if (k.hash == h && k.key == key) {
        id = col.index[s];
        break;
      }
    }
  }
  if (id < 0) {
    if ((col.live.size() + 1) * 2 > col.index.size())
      if (!grow_index(col)) return false;
    if (col.spare.empty()) {
      if (col.keys.size() == col.keys.capacity()) {
        const std::size_t cap = std::max<std::size_t>(16, col.keys.capacity() * 2);
        if (!charge(col.keys.capacity() * sizeof(Key) / sizeof(double), cap * sizeof(Key) / sizeof(double)))
          return false;
        col.keys.reserve(cap);
      }
      col.spare.push_back(static_cast<int32_t>(col.keys.size()));
      col.keys.emplace_back();
    }
    id = col.spare.back();
    col.spare.pop_back();
    Key& k = col.keys[static_cast<std::size_t>(id)];
    const std::size_t had = k.key.capacity();
    if (key.size() > had && !charge(0, (key.size() - had + sizeof(double) - 1) / sizeof(double)))
      return false;
    k.key.assign(key);
    k.hash = h;
    k.value = v == 0 ? 0.0 : v;  // -0 and 0 are one key, written as 0
    k.live_at = static_cast<int32_t>(col.live.size());
    col.live.push_back(id);
    const std::size_t mask = col.index.size() - 1;
    std::size_t s = static_cast<std::size_t>(h) & mask;
    while (col.index[s] >= 0) s = (s + 1) & mask;
    col.index[s] = id;
  }
  ++col.keys[static_cast<std::size_t>(id)].refs;
  if (static_cast<std::size_t>(col.top - col.base) == col.ring.size())
    if (!grow(col)) return false;
  col.ring[static_cast<std::size_t>(col.top) & (col.ring.size() - 1)] = static_cast<double>(id);
  ++col.top;
  return true;
}

double ValueWindows::mode(int c, int64_t from, int64_t to, std::string_view* key) {
  drop_before(c, from);
  const Column& col = col_[static_cast<std::size_t>(c)];
  if (std::min(to, col.top) - std::max(from, col.base) <= 0 || col.live.empty())
    return std::numeric_limits<double>::quiet_NaN();
  const Key* best = nullptr;
  for (int32_t id : col.live) {
    const Key& k = col.keys[static_cast<std::size_t>(id)];
    if (!best || k.refs > best->refs) {
      best = &k;
    } else if (k.refs == best->refs) {
      if (col.text ? k.key < best->key
                   : k.value < best->value || (k.value == best->value && compare_keys(k.key, best->key) < 0))
        best = &k;
    }
  }
  if (key) *key = best->key;
  return best->value;
}

int64_t ValueWindows::held() const {
  int64_t n = 0;
  for (const Column& col : col_) n += col.top - col.base;
  return n;
}

}  // namespace lasmean::las
