// The ordered output pipeline with a toy batch: numbers made into text by
// any thread, written in order into a memfd. Whatever the formatters, the
// batches and the formatting delays, the file holds every batch in the
// order made; a write that fails stops the writing there; one batch starts
// no thread; a pipeline dropped with batches in flight joins its threads.
#include "platform/out_pipeline.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "support/helpers.h"

namespace lasmean {
namespace {

struct Toy {
  struct Ctx {
    int fd = -1;
    int64_t fail_at = -1;  // the batch whose write fails (-1: none)
    int64_t written = 0;   // batches written
    int calls = 0;         // write calls
    int most_run = 0;      // the most batches one call had
  };
  int64_t index = -1;  // which batch, as made
  int values = 0;
  int delay_us = 0;  // formatting time
  std::string text;

  void format(const Ctx&) {
    text.clear();
    for (int i = 0; i < values; ++i) text += std::to_string(index * 1000 + i) + (i + 1 < values ? " " : "\n");
    if (delay_us > 0) std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
  }
  static bool write_run(Ctx& c, Toy* const* run, int n) {
    ++c.calls;
    c.most_run = std::max(c.most_run, n);
    for (int i = 0; i < n; ++i) {
      if (run[i]->index != c.written) return false;  // out of order: fails the test below
      if (run[i]->index == c.fail_at) return false;
      if (::write(c.fd, run[i]->text.data(), run[i]->text.size()) !=
          static_cast<ssize_t>(run[i]->text.size()))
        return false;
      ++c.written;
    }
    return true;
  }
};

// The text a run of `batches` batches must leave, made here independently.
std::string expected(int64_t batches, int64_t upto) {
  std::string s;
  for (int64_t b = 0; b < std::min(batches, upto); ++b) {
    const int values = 1 + static_cast<int>(b % 7);
    for (int i = 0; i < values; ++i) s += std::to_string(b * 1000 + i) + (i + 1 < values ? " " : "\n");
  }
  return s;
}

struct Outcome {
  bool drained = false;
  std::string file;
  int threads = 0;
  Toy::Ctx ctx;
};

Outcome run(int formatters, int64_t batches, int64_t fail_at, unsigned seed) {
  Outcome o;
  o.ctx.fd = memfd_create("pipeline", 0);
  EXPECT_GE(o.ctx.fd, 0);
  o.ctx.fail_at = fail_at;
  std::mt19937 rng(seed);
  {
    OutPipeline<Toy> p;
    OutPipeline<Toy>::Setup s;
    s.formatters = formatters;
    p.start(s, o.ctx, [] { return std::make_unique<Toy>(); });
    for (int64_t b = 0; b < batches; ++b) {
      Toy* t = p.fill();
      EXPECT_NE(t, nullptr);
      t->index = b;
      t->values = 1 + static_cast<int>(b % 7);
      t->delay_us = rng() % 8 == 0 ? static_cast<int>(rng() % 300) : 0;
      p.submit();
    }
    o.drained = p.drain();
    o.threads = p.threads();
  }
  o.file = test::drain(o.ctx.fd);
  return o;
}

TEST(OutPipeline, BatchesWrittenInTheOrderMade) {
  for (int formatters : {0, 1, 4, 16}) {
    for (int64_t batches : {1, 2, 5, 100, 10000}) {
      const Outcome o = run(formatters, batches, -1, static_cast<unsigned>(formatters * 7919 + batches));
      const std::string what =
          std::to_string(formatters) + " formatters, " + std::to_string(batches) + " batches";
      EXPECT_TRUE(o.drained) << what;
      EXPECT_EQ(o.ctx.written, batches) << what;
      EXPECT_TRUE(o.file == expected(batches, batches)) << what;
      EXPECT_LE(o.ctx.most_run, 8) << what;
      // No thread for one batch, nor without formatters; the threads asked
      // for once there are more.
      EXPECT_EQ(o.threads, batches > 1 ? formatters : 0) << what;
    }
  }
}

// A write that fails at batch k: nothing from k on is written, drain()
// says so, and fill() went on giving batches to the end.
TEST(OutPipeline, AFailedWriteStopsTheWriting) {
  for (int formatters : {0, 1, 4, 16}) {
    for (int64_t k : {0, 1, 37, 999}) {
      const Outcome o = run(formatters, 1000, k, static_cast<unsigned>(k));
      const std::string what = std::to_string(formatters) + " formatters, failing at " + std::to_string(k);
      EXPECT_FALSE(o.drained) << what;
      EXPECT_EQ(o.ctx.written, k) << what;
      EXPECT_TRUE(o.file == expected(1000, k)) << what;
    }
  }
}

// Dropped with batches submitted and formatting: the threads are joined,
// no abort, no hang.
void drop_in_flight() {
  Toy::Ctx ctx;
  ctx.fd = memfd_create("pipeline", 0);
  {
    OutPipeline<Toy> p;
    OutPipeline<Toy>::Setup s;
    s.formatters = 4;
    p.start(s, ctx, [] { return std::make_unique<Toy>(); });
    for (int64_t b = 0; b < 8; ++b) {
      Toy* t = p.fill();
      t->index = b;
      t->values = 3;
      t->delay_us = 20000;
      p.submit();
    }
    if (p.threads() == 0) std::exit(3);  // no threads: nothing tested
  }
  std::exit(0);
}

TEST(OutPipeline, DroppedWithBatchesInFlight) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(drop_in_flight(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace lasmean
