// The held values of the median columns: the median of a window by
// selection and by the sorted copy, each against a sort of the window made
// here, over random windows that slide as the run's do; the budget.
#include "las/window_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "las/mode_keys.h"

namespace lasmean::las {
namespace {

uint64_t bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// The median of a window as the test works it out: a full sort (with -0
// before +0), then the middle one or the two middle ones halved.
double sorted_median(std::vector<double> v) {
  std::sort(v.begin(), v.end(),
            [](double a, double b) { return a < b || (a == b && std::signbit(a) && !std::signbit(b)); });
  const std::size_t n = v.size();
  if (n % 2) return v[n / 2];
  double m = (v[n / 2 - 1] + v[n / 2]) / 2;
  return std::isfinite(m) ? m : v[n / 2 - 1] / 2 + v[n / 2] / 2;
}

// Windows of `len` values every `step` values (so each value is in about
// len / step of them), as a run pushes and asks: value j pushed, then the
// windows that end at j + 1 asked, in order.
void slide(bool overlapping, int64_t len, int64_t step, std::mt19937_64& rng, int64_t values) {
  std::uniform_int_distribution<int> pick(-20, 20);
  std::vector<double> all;
  ValueWindows vw;
  vw.set_up(1, overlapping, int64_t(1) << 30);
  int64_t next_end = len;  // window w holds [w * step, w * step + len)
  for (int64_t j = 0; j < values; ++j) {
    // Repeats, both zeros, and halves: ties are common in logs.
    int p = pick(rng);
    double v = p == 0 ? (rng() & 1 ? -0.0 : 0.0) : p / 2.0;
    all.push_back(v);
    ASSERT_TRUE(vw.push(0, j, v));
    while (next_end == j + 1) {
      int64_t from = next_end - len;
      double got;
      ASSERT_TRUE(vw.median(0, from, j + 1, got));
      double want = sorted_median(std::vector<double>(all.begin() + from, all.begin() + j + 1));
      ASSERT_EQ(bits(got), bits(want)) << "window [" << from << ", " << j + 1 << ") of len " << len
                                       << " step " << step << (overlapping ? " mirrored" : " selected");
      next_end += step;
    }
  }
  EXPECT_GT(next_end, len);  // at least one window was asked
}

TEST(ValueWindows, MedianBySelectionAndByTheSortedCopy) {
  std::mt19937_64 rng(20);
  const int64_t lens[] = {1, 2, 3, 16, 17, 100, 1023, 1024, 1025, 4096, 4097, 5000};
  for (int64_t len : lens)
    for (int64_t overlap : {1, 2, 3, 8}) {
      int64_t step = std::max<int64_t>(1, len / overlap);
      for (bool mirrored : {false, true}) slide(mirrored, len, step, rng, len * 3 + 7);
    }
}

// The sorted copy is let go past its size, so the big windows go by
// selection, and taken up again once a window holds few values.
TEST(ValueWindows, SortedCopyLetGoAndTakenUpAgain) {
  ValueWindows vw;
  vw.set_up(1, true, int64_t(1) << 30);
  std::vector<double> all;
  int64_t j = 0;
  auto push = [&](int64_t n) {
    for (int64_t i = 0; i < n; ++i, ++j) {
      all.push_back(static_cast<double>((j * 7919) % 1009));
      ASSERT_TRUE(vw.push(0, j, all.back()));
    }
  };
  auto check = [&](int64_t from) {
    double got;
    ASSERT_TRUE(vw.median(0, from, j, got));
    EXPECT_EQ(bits(got), bits(sorted_median(std::vector<double>(all.begin() + from, all.end()))));
  };
  push(10);
  check(0);  // the copy is made
  push(ValueWindows::mirror_max + 10);
  check(5);  // let go on the way: a selection
  check(j - 20);
  push(30);
  check(j - 40);  // few held: made again, then kept
  push(3);
  check(j - 41);
  EXPECT_EQ(vw.held(), 41);
}

// Values that lay in no window are forgotten with the older ones; an empty
// window is NaN.
TEST(ValueWindows, GapsAndEmptyWindows) {
  ValueWindows vw;
  vw.set_up(2, false, int64_t(1) << 30);
  for (int64_t j = 0; j < 5; ++j) ASSERT_TRUE(vw.push(0, j, static_cast<double>(j)));
  ASSERT_TRUE(vw.push(0, 9, 100.0));  // values 5 to 8 were in no window
  ASSERT_TRUE(vw.push(0, 10, 200.0));
  double m;
  ASSERT_TRUE(vw.median(0, 9, 11, m));
  EXPECT_EQ(m, 150.0);
  EXPECT_EQ(vw.held(), 2);
  ASSERT_TRUE(vw.median(1, 3, 3, m));
  EXPECT_TRUE(std::isnan(m));
}

// Past the budget a push fails; what was held stays right.
TEST(ValueWindows, Budget) {
  ValueWindows vw;
  const int64_t budget = 64 * 1024 + 4096;  // a ring of 8192 doubles, and room for 512 more
  vw.set_up(1, false, budget);
  int64_t j = 0;
  while (vw.push(0, j, static_cast<double>(j % 3))) ++j;
  EXPECT_GE(j, 2048);
  EXPECT_EQ(j, 8192);
  EXPECT_LE(vw.bytes(), budget);
  double m;
  // A selection of all of them needs as many again.
  EXPECT_FALSE(vw.median(0, 0, j, m));
  vw.drop_before(0, j - 100);
  ASSERT_TRUE(vw.median(0, j - 100, j, m));
  std::vector<double> last;
  for (int64_t i = j - 100; i < j; ++i) last.push_back(static_cast<double>(i % 3));
  EXPECT_EQ(m, sorted_median(last));
}

TEST(ModeKeys, CanonicalKeys) {
  const struct {
    const char* token;
    const char* key;
  } cases[] = {
      {"2", "2e0"},
      {"2.0", "2e0"},
      {"+2.00", "2e0"},
      {"02", "2e0"},
      {"2e0", "2e0"},
      {"20", "2e1"},
      {"2e1", "2e1"},
      {"200.", "2e2"},
      {".5", "5e-1"},
      {"0.50", "5e-1"},
      {"5E-1", "5e-1"},
      {"-0", "0"},
      {"0.000", "0"},
      {"-0.0e5", "0"},
      {"0", "0"},
      {"-2.50", "-25e-1"},
      {"0.1", "1e-1"},
      {"0.10000000000000001", "10000000000000001e-17"},
      {"1e999999999", "1e999999999"},
      {"1e99999999999", "1e1000000000"},
      {"1.5e-99999999999", "15e-1000000000"},
      {"1234.5678", "12345678e-4"},
      {"abc", "abc"},
      {"1e", "1e"},
  };
  std::string key;
  for (const auto& c : cases) {
    canonical_key(c.token, key);
    EXPECT_EQ(key, c.key) << c.token;
  }
}

// The keys' order is that of the decimal numbers they stand for.
TEST(ModeKeys, OrderOfKeys) {
  const char* ascending[] = {"-1e3", "-25e-1", "-2e0", "-1e-9", "0", "1e-9", "1e-1", "10000000000000001e-17",
                             "2e0",  "25e-1",  "3e0",  "1e3"};
  const int n = static_cast<int>(std::size(ascending));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const int c = compare_keys(ascending[i], ascending[j]);
      EXPECT_EQ(c < 0, i < j) << ascending[i] << " " << ascending[j];
      EXPECT_EQ(c == 0, i == j) << ascending[i] << " " << ascending[j];
    }
}

// The mode over sliding windows against a count of each window's keys made
// here; keys leave the table as their last value is dropped and new ones
// take their entries. The ring holds the windows' values only.
TEST(ValueWindows, ModeOverSlidingWindows) {
  std::mt19937_64 rng(7);
  for (int64_t len : {1, 2, 5, 64, 1000})
    for (int64_t step : {int64_t(1), std::max<int64_t>(1, len / 3), len}) {
      ValueWindows vw;
      vw.set_up(1, step < len, int64_t(1) << 30, {1});
      std::vector<int> all;
      std::string key;
      int64_t next_end = len;
      for (int64_t j = 0; j < len * 4 + 3; ++j) {
        // a drifting set of values, so that keys come and go
        const int q = static_cast<int>(j / 50) + static_cast<int>(rng() % 6);
        all.push_back(q);
        canonical_key(std::to_string(q) + ".0", key);
        ASSERT_TRUE(vw.push_key(0, j, key, q));
        while (next_end == j + 1) {
          const int64_t from = next_end - len;
          std::map<int, int> count;
          for (int64_t i = from; i <= j; ++i) ++count[all[static_cast<std::size_t>(i)]];
          int best = count.begin()->first;
          for (auto [v, n] : count)
            if (n > count[best]) best = v;
          ASSERT_EQ(vw.mode(0, from, j + 1), best) << "window [" << from << ", " << j + 1 << ")";
          EXPECT_EQ(vw.held(), j + 1 - from);
          next_end += step;
        }
      }
    }
}

// Two keys of one double: the tie goes by their decimal values; a window
// with nothing held is NaN; values in no window are forgotten.
TEST(ValueWindows, ModeTiesAndGaps) {
  ValueWindows vw;
  vw.set_up(1, false, int64_t(1) << 30, {1});
  std::string a, b;
  canonical_key("0.10000000000000001", a);
  canonical_key("0.1", b);
  ASSERT_TRUE(vw.push_key(0, 0, a, 0.1));
  ASSERT_TRUE(vw.push_key(0, 1, b, 0.1));
  ASSERT_TRUE(vw.push_key(0, 2, a, 0.1));
  ASSERT_TRUE(vw.push_key(0, 3, a, 0.1));
  ASSERT_TRUE(vw.push_key(0, 4, b, 0.1));
  std::string_view key;
  EXPECT_EQ(vw.mode(0, 0, 5, &key), 0.1);
  EXPECT_EQ(key, a);  // three of a against two of b
  EXPECT_EQ(vw.mode(0, 1, 5, &key), 0.1);
  EXPECT_EQ(key, b);  // two each: 0.1 is below 0.10000000000000001
  ASSERT_TRUE(vw.push_key(0, 5, b, 0.1));
  ASSERT_TRUE(vw.push_key(0, 6, b, 0.1));
  EXPECT_TRUE(std::isnan(vw.mode(0, 7, 7)));
  ASSERT_TRUE(vw.push_key(0, 9, a, 7.0));  // 7 and 8 lay in no window
  EXPECT_EQ(vw.mode(0, 9, 10), 7.0);       // the key is new again, with the value it came with
  EXPECT_EQ(vw.held(), 1);
}

// The keys' table and ring are charged to the budget: past it a push fails.
TEST(ValueWindows, ModeBudget) {
  ValueWindows vw;
  vw.set_up(1, false, 64 * 1024, {1});
  std::string key;
  int64_t j = 0;
  for (;; ++j) {
    canonical_key(std::to_string(j), key);
    if (!vw.push_key(0, j, key, static_cast<double>(j))) break;
  }
  EXPECT_GT(j, 100);
  EXPECT_LE(vw.bytes(), 64 * 1024);
}

}  // namespace
}  // namespace lasmean::las
