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
#include <random>
#include <vector>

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

}  // namespace
}  // namespace lasmean::las
