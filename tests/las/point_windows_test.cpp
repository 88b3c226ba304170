// The tracker of the samples around each output depth (nearest, linear):
// against a scan of every sample in the test, on random rows taken as the
// windows take them; a jump over a million output rows; when linear is
// known; the shallower of two equally near samples in both frames.
#include "las/point_windows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace lasmean::las {
namespace {

constexpr double none = std::numeric_limits<double>::quiet_NaN();

// One point column (read column 0) of the given method.
PointWindows one(Method m, const Grid& g, int64_t K, double interval) {
  PointWindows pw;
  pw.set_up(0, {m});
  pw.start(g, K, interval);
  return pw;
}

void feed(PointWindows& pw, double xf, double v, bool has, int64_t row) {
  const unsigned char ok = has ? 1 : 0;
  pw.row(xf, &v, &ok, row);
}

bool same(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || a == b;
}

struct Row {
  double x, v;
  bool has;
};

// Nearest by its definition: of the rows in [lo, hi) holding a value, the
// least distance, then the smaller depth, then the first.
double scan_nearest(const std::vector<Row>& rows, double d, double lo, double hi) {
  int best = -1;
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    const Row& r = rows[static_cast<std::size_t>(i)];
    if (!r.has || r.x < lo || !(r.x < hi)) continue;
    if (best < 0) {
      best = i;
      continue;
    }
    const Row& b = rows[static_cast<std::size_t>(best)];
    const double dr = std::fabs(r.x - d), db = std::fabs(b.x - d);
    if (dr < db || (dr == db && r.x < b.x)) best = i;
  }
  return best < 0 ? none : rows[static_cast<std::size_t>(best)].v;
}

// Linear by its definition: the first row at or above d holding a value,
// the first of the rows at the greatest depth below d holding one.
double scan_linear(const std::vector<Row>& rows, double d, double interval) {
  const Row *a = nullptr, *b = nullptr;
  for (const Row& r : rows) {
    if (!r.has) continue;
    if (r.x < d && (!a || r.x > a->x)) a = &r;
    if (r.x >= d && !b) b = &r;
  }
  if (b && b->x == d) return b->v;
  if (!a || !b || d - a->x > interval || b->x - d > interval) return none;
  return a->v + (d - a->x) * ((b->v - a->v) / (b->x - a->x));
}

// Random rows (depths rising, many at one depth, nulls, long gaps), taken
// as the windows take them: the row first, then every window it closed
// answered for nearest, and every row whose linear value is known. Each
// answer against a scan of all the rows.
TEST(PointWindows, AgainstAScanOfEveryRow) {
  std::mt19937_64 rng(20);
  for (int trial = 0; trial < 300; ++trial) {
    const double step = 0.25 * static_cast<double>(1 + rng() % 4);
    const double interval = step * (0.5 + 0.25 * static_cast<double>(rng() % 12));
    std::vector<Row> rows;
    double x = -1 + 0.125 * static_cast<double>(rng() % 8);
    for (int i = 0, n = 1 + static_cast<int>(rng() % 60); i < n; ++i) {
      const unsigned gap = static_cast<unsigned>(rng() % 10);
      x += gap < 3   ? 0
           : gap < 8 ? 0.125 * static_cast<double>(rng() % 4)
                     : 0.125 * static_cast<double>(rng() % 40);
      rows.push_back({x, static_cast<double>(rng() % 16), rng() % 4 != 0});
    }
    const double start = rows[0].x;
    const Grid g = make_grid(false, start, rows.back().x, step, interval);
    const int64_t K = grid_rows(g);
    PointWindows near = one(Method::nearest, g, K, interval), lin = one(Method::linear, g, K, interval);
    int64_t k_near = 0, k_lin = 0;
    auto answer = [&](double x_now, bool ended) {
      for (; k_near < K && (ended || !(x_now < hi_f(g, k_near))); ++k_near) {
        const double want = scan_nearest(rows, depth_f(g, k_near), lo_f(g, k_near), hi_f(g, k_near));
        EXPECT_TRUE(same(near.nearest(0, k_near), want)) << "trial " << trial << " row " << k_near;
      }
      for (; k_lin < K && lin.ready(k_lin); ++k_lin) {
        const double want = scan_linear(rows, depth_f(g, k_lin), interval);
        EXPECT_TRUE(same(lin.linear(0, k_lin), want)) << "trial " << trial << " row " << k_lin;
      }
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
      feed(near, rows[i].x, rows[i].v, rows[i].has, static_cast<int64_t>(i) + 1);
      feed(lin, rows[i].x, rows[i].v, rows[i].has, static_cast<int64_t>(i) + 1);
      answer(rows[i].x, false);
      // What is held: at most a segment per output row not answered yet.
      EXPECT_LE(near.held(), K - k_near + 1);
      EXPECT_LE(lin.held(), K - k_lin + 1);
    }
    near.end();
    lin.end();
    answer(rows.back().x, true);
    EXPECT_EQ(k_near, K);
    EXPECT_EQ(k_lin, K);
  }
}

// Two samples a million output rows apart hold two segments, not a
// million; the rows between read the two samples around them.
TEST(PointWindows, AJumpIsOneSegment) {
  const Grid g = make_grid(false, 0, 2e6, 1, 2e6);
  PointWindows pw = one(Method::linear, g, grid_rows(g), 2e6);
  feed(pw, 0, 0, true, 1);
  feed(pw, 1e6, 1e6, true, 2);
  EXPECT_EQ(pw.held(), 2);
  EXPECT_TRUE(pw.ready(999999));
  const Around a = pw.around(0, 250000);
  ASSERT_TRUE(a.lower && a.upper);
  EXPECT_EQ(a.lower->row, 1);
  EXPECT_EQ(a.upper->row, 2);
  EXPECT_EQ(pw.linear(0, 250000), 250000);
  EXPECT_EQ(pw.linear(0, 1000000), 1e6);
  EXPECT_EQ(pw.held(), 1);
  // Past the last sample nothing lies above, and nothing is held for it.
  EXPECT_FALSE(pw.ready(1000001));
  pw.end();
  EXPECT_TRUE(std::isnan(pw.linear(0, 1000001)));
  EXPECT_EQ(pw.held(), 0);
}

// Linear at d = 0.5 with I = 1 waits for a sample up to 1.5: a row at
// exactly 1.5 may still bring one; past it the value is known (NULL).
TEST(PointWindows, LinearIsKnownOnceTheRowsPassAnInterval) {
  const Grid g = make_grid(false, 0, 2, 0.5, 1);
  const int64_t K = grid_rows(g);
  for (bool value_at_the_edge : {false, true}) {
    PointWindows pw = one(Method::linear, g, K, 1);
    feed(pw, 0, 2, true, 1);
    feed(pw, 1.2, 0, false, 2);
    EXPECT_FALSE(pw.ready(1));
    feed(pw, 1.5, 0, false, 3);
    EXPECT_FALSE(pw.ready(1));  // 1.5 - 0.5 is the interval, not past it
    feed(pw, 1.5, 8, value_at_the_edge, 4);
    if (value_at_the_edge) {
      EXPECT_TRUE(pw.ready(1));
      EXPECT_EQ(pw.linear(0, 1), 4);  // 2 + 0.5 * 6 / 1.5
    } else {
      EXPECT_FALSE(pw.ready(1));
      feed(pw, 1.75, 0, false, 5);
      EXPECT_TRUE(pw.ready(1));
      EXPECT_TRUE(std::isnan(pw.linear(0, 1)));
    }
  }
}

// Samples 0.25 each side of depth 1: the shallower wins, whichever frame.
// Increasing: 0.75 is below in the frame. Decreasing: the frame is
// negated, 0.75 is -0.75, above -1.
TEST(PointWindows, NearestTieTakesTheShallower) {
  const Grid up = make_grid(false, 1, 1, 1, 1);
  PointWindows a = one(Method::nearest, up, 1, 1);
  feed(a, 0.75, 2, true, 1);
  feed(a, 1.25, 8, true, 2);
  const Sample* s = a.nearest_sample(0, 0);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->row, 1);
  EXPECT_EQ(a.nearest(0, 0), 2);
  const Grid down = make_grid(true, 1, 1, 1, 1);
  PointWindows b = one(Method::nearest, down, 1, 1);
  feed(b, -1.25, 8, true, 1);
  feed(b, -0.75, 2, true, 2);
  EXPECT_EQ(b.nearest(0, 0), 2);
}

// Of samples at one depth the first is the one below the next depth, and
// the first at the depth itself is the one above it.
TEST(PointWindows, TheFirstSampleAtADepth) {
  const Grid g = make_grid(false, 0, 1, 0.5, 0.5);
  PointWindows pw = one(Method::linear, g, grid_rows(g), 0.5);
  feed(pw, 0.5, 1, true, 1);
  feed(pw, 0.5, 2, true, 2);
  feed(pw, 1, 3, true, 3);
  feed(pw, 1, 4, true, 4);
  pw.end();
  EXPECT_TRUE(std::isnan(pw.linear(0, 0)));  // nothing below 0
  const Around at = pw.around(0, 1);
  ASSERT_TRUE(at.upper);
  EXPECT_EQ(at.upper->row, 1);
  EXPECT_EQ(pw.linear(0, 1), 1);
  const Around above = pw.around(0, 2);
  ASSERT_TRUE(above.lower && above.upper);
  EXPECT_EQ(above.lower->row, 1);
  EXPECT_EQ(above.upper->row, 3);
}

}  // namespace
}  // namespace lasmean::las
