// The chunk scheduler with a product of its own: each chunk's index and the
// bytes its scan read. Products come in file order, complete, for any chunk
// size and number of workers; a final chunk ends them; a consumer that
// throws while the workers run leaves by its exception; a file that cannot
// be read again is no start; the workers are as many as the cores allow.
#include "platform/chunk_scheduler.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/threads.h"
#include "support/helpers.h"

namespace lasmean {
namespace {

struct Piece {
  int64_t j = -1;
  bool at_from = false;  // the stream was positioned at the chunk's start
  std::string bytes;     // [from, to) as the stream gave them
  int64_t read_to = 0;   // the stream's block end once the scan was done
  int64_t to = 0;
};

// Reads [from, to) of the chunk, then, as a scan finishing an item that
// crosses the chunk's end would, asks for a few bytes more.
bool read_piece(TextIn& in, int64_t j, int64_t from, int64_t to, Piece& p, int64_t size) {
  p.j = j;
  p.at_from = text_in_offset(in) == from;
  p.to = to;
  p.bytes.clear();
  while (text_in_offset(in) < to) {
    if (in.p == in.end && !fill(in)) break;
    int64_t n = std::min<int64_t>(in.end - in.p, to - text_in_offset(in));
    p.bytes.append(in.p, static_cast<std::size_t>(n));
    in.p += n;
  }
  fill(in);  // the bytes behind the chunk's end, as far as the stream reads them
  p.read_to = in.base + (in.end - in.store.get());
  return to >= size;  // the data end in this chunk
}

std::string file_of(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return s;
}

TEST(ChunkScheduler, ProductsInOrderAndComplete) {
  test::TempDir dir;
  const std::string data = file_of(300000);
  const int64_t off = 17;  // the data begin behind a header
  test::write_file(dir.path("f"), std::string(off, '#') + data);
  int fd = open(dir.path("f").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const int64_t size = off + static_cast<int64_t>(data.size());
  for (int64_t chunk : {64, 100, 4096, 65536}) {
    for (int workers = 1; workers <= 4; ++workers) {
      ChunkScheduler<Piece> s;
      ChunkSetup setup;
      setup.fd = fd;
      setup.data_off = off;
      setup.chunk = chunk;
      setup.stream_cap = 4096;
      setup.workers = workers;
      ASSERT_TRUE(s.start(
          setup, [] { return std::make_unique<Piece>(); },
          [&](TextIn& in, int64_t j, int64_t from, int64_t to, Piece& p) {
            return read_piece(in, j, from, to, p, size);
          }));
      EXPECT_LE(s.workers(), workers);
      std::string got;
      int64_t j = 0;
      for (Piece* p; (p = s.next()) != nullptr; ++j) {
        ASSERT_EQ(p->j, j) << chunk << ", " << workers;
        EXPECT_TRUE(p->at_from) << chunk << ", chunk " << j;
        got += p->bytes;
        // Past its end a chunk's stream reads one small step, not a block.
        EXPECT_LE(p->read_to, std::min<int64_t>(p->to + static_cast<int64_t>(text_in_tail_step), size))
            << chunk << ", chunk " << j;
        EXPECT_GE(p->read_to, std::min(p->to, size));
      }
      EXPECT_EQ(j, (static_cast<int64_t>(data.size()) + chunk - 1) / chunk) << chunk << ", " << workers;
      EXPECT_TRUE(got == data) << chunk << ", " << workers;
      EXPECT_EQ(s.next(), nullptr);  // and stays at the end
    }
  }
  close(fd);
}

// A toy product: the chunk's index and a sum of its bytes, made while the
// scans and the consumer take random times, for every shape of the
// hand-off: workers, slots, spinning and the consumer's helping. The
// products come in file order and match the bytes.
TEST(ChunkScheduler, HandOffInOrderForEveryShape) {
  struct Sum {
    int64_t j = -1;
    uint64_t sum = 0;
  };
  constexpr int64_t chunk = 64, chunks = 1000;
  test::TempDir dir;
  const std::string data = file_of(chunk * chunks);
  test::write_file(dir.path("f"), data);
  int fd = open(dir.path("f").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::vector<uint64_t> want(chunks);
  for (int64_t j = 0; j < chunks; ++j)
    for (int64_t i = 0; i < chunk; ++i)
      want[static_cast<std::size_t>(j)] +=
          static_cast<unsigned char>(data[static_cast<std::size_t>(j * chunk + i)]) *
          static_cast<uint64_t>(i + 1);
  for (int workers : {1, 2, 3, 8, 16}) {
    for (int slots : {workers + 1, workers + 3, 2 * workers}) {
      for (int shape = 0; shape < 4; ++shape) {
        const bool spin = shape & 1, helps = shape & 2;
        const std::string what = std::to_string(workers) + " workers, " + std::to_string(slots) + " slots" +
                                 (spin ? ", spinning" : "") + (helps ? ", helping" : "");
        ChunkScheduler<Sum> s;
        ChunkSetup setup;
        setup.fd = fd;
        setup.chunk = chunk;
        setup.stream_cap = 256;
        setup.size_hint = chunk * chunks;
        setup.workers = workers;
        setup.slots = slots;
        setup.spin = spin;
        setup.consumer_helps = helps;
        ASSERT_TRUE(s.start(
            setup, [] { return std::make_unique<Sum>(); },
            [&](TextIn& in, int64_t j, int64_t from, int64_t to, Sum& p) {
              p.j = j;
              p.sum = 0;
              for (int64_t at = from; at < to; ++at) {
                if (in.p == in.end && !fill(in)) break;
                p.sum += static_cast<unsigned char>(*in.p++) * static_cast<uint64_t>(at - from + 1);
              }
              if (j % 97 == 3) std::this_thread::sleep_for(std::chrono::microseconds(200));
              return j == chunks - 1;
            }))
            << what;
        EXPECT_EQ(s.slots(), slots) << what;
        int64_t j = 0;
        for (Sum* p; (p = s.next()) != nullptr; ++j) {
          ASSERT_EQ(p->j, j) << what;
          ASSERT_EQ(p->sum, want[static_cast<std::size_t>(j)]) << what << ", chunk " << j;
          if (j % 89 == 5) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        EXPECT_EQ(j, chunks) << what;
        EXPECT_EQ(s.next(), nullptr) << what;
      }
    }
  }
  close(fd);
}

TEST(ChunkScheduler, AFinalChunkEndsTheProducts) {
  test::TempDir dir;
  test::write_file(dir.path("f"), file_of(64 * 1000));
  int fd = open(dir.path("f").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // Sixteen workers and seventeen slots: most claim chunks behind the final
  // one and wait for their slots, which only stop() wakes them from (without
  // its stop value the test hangs and ctest's time limit fails it).
  for (int workers : {4, 16}) {
    std::atomic<int> scanned{0};
    ChunkScheduler<Piece> s;
    ChunkSetup setup;
    setup.fd = fd;
    setup.chunk = 64;
    setup.stream_cap = 256;
    setup.workers = workers;
    setup.slots = workers + 1;
    ASSERT_TRUE(s.start(
        setup, [] { return std::make_unique<Piece>(); },
        [&](TextIn& in, int64_t j, int64_t from, int64_t to, Piece& p) {
          ++scanned;
          read_piece(in, j, from, to, p, INT64_MAX);
          // A refusal in chunk 5, found late, when the others have claimed
          // chunks whose slots only chunks behind it would free.
          if (j == 5) std::this_thread::sleep_for(std::chrono::milliseconds(50));
          return j == 5;
        }));
    for (int64_t j = 0; j <= 5; ++j) {
      Piece* p = s.next();
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->j, j);
    }
    EXPECT_EQ(s.next(), nullptr);
    ASSERT_GT(s.workers(), 0);
    s.stop();
    // The workers were at most one round of slots ahead of the chunks taken,
    // never through the file.
    EXPECT_LE(scanned.load(), 6 + s.slots());
  }
  close(fd);
}

// A consumer that throws while the workers scan ahead: the exception
// reaches the caller and the process goes on.
void throw_while_running(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  try {
    ChunkScheduler<Piece> s;
    ChunkSetup setup;
    setup.fd = fd;
    setup.chunk = 4096;
    setup.stream_cap = 4096;
    setup.workers = 3;
    if (!s.start(
            setup, [] { return std::make_unique<Piece>(); },
            [](TextIn& in, int64_t j, int64_t from, int64_t to, Piece& p) {
              return read_piece(in, j, from, to, p, INT64_MAX);
            }) ||
        s.workers() == 0)
      std::exit(3);  // no workers: nothing tested
    for (int i = 0; i < 3; ++i) s.next();
    throw std::runtime_error("the consumer's own failure");
  } catch (const std::runtime_error&) {
    std::exit(0);
  }
  std::exit(4);
}

TEST(ChunkScheduler, ConsumerThrowsWhileWorkersRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test::TempDir dir;
  test::write_file(dir.path("f"), file_of(4 << 20));
  EXPECT_EXIT(throw_while_running(dir.path("f")), ::testing::ExitedWithCode(0), "");
}

TEST(ChunkScheduler, NoStartWithoutASecondDescriptor) {
  int fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  close(fd);  // a number that names no open file: /proc/self/fd has no entry for it
  ChunkScheduler<Piece> s;
  ChunkSetup setup;
  setup.fd = fd;
  setup.chunk = 64;
  setup.stream_cap = 64;
  setup.workers = 2;
  bool scanned = false;
  EXPECT_FALSE(s.start(
      setup, [] { return std::make_unique<Piece>(); },
      [&](TextIn&, int64_t, int64_t, int64_t, Piece&) { return scanned = true; }));
  EXPECT_EQ(s.workers(), 0);
  EXPECT_EQ(s.next(), nullptr);
  EXPECT_FALSE(scanned);
}

// The workers a start makes: the lease's count, never more than the chunks
// after the first, and none for data of fewer than min_chunks chunks, nor
// for a lease of none (the run then reads in turn and starts no thread).
TEST(ChunkScheduler, WorkersSizedByTheLeaseAndTheData) {
  test::TempDir dir;
  test::write_file(dir.path("f"), file_of(64 * 40));
  int fd = open(dir.path("f").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  struct Case {
    int64_t size_hint;
    int workers;
    int64_t min_chunks;
    int started;  // 0: start refused
  } const cases[] = {
      {-1, 3, 16, 3},       // no size known: the lease's count
      {64 * 40, 3, 16, 3},  // 40 chunks
      {64 * 40, 0, 16, 0},  // a lease of none
      {64 * 15, 3, 16, 0},  // 15 chunks: too few
      {64 * 16, 3, 16, 3},  // 16
      {64 * 2, 8, 1, 1},    // two chunks: one worker, the consumer's chunk aside
      {64, 8, 1, 0},        // one chunk: nothing to hand over
      {64 * 40, 50, 16, 39},
  };
  for (const Case& c : cases) {
    const int before = test::thread_count();
    ChunkScheduler<Piece> s;
    ChunkSetup setup;
    setup.fd = fd;
    setup.chunk = 64;
    setup.stream_cap = 256;
    setup.size_hint = c.size_hint;
    setup.workers = c.workers;
    setup.min_chunks = c.min_chunks;
    const bool started = s.start(
        setup, [] { return std::make_unique<Piece>(); },
        [&](TextIn& in, int64_t j, int64_t from, int64_t to, Piece& p) {
          read_piece(in, j, from, to, p, 64 * 40);
          return false;  // never final: the workers wait for slots, alive, until stop()
        });
    EXPECT_EQ(started, c.started > 0) << c.size_hint << ", " << c.workers;
    EXPECT_EQ(s.workers(), c.started) << c.size_hint << ", " << c.workers;
    EXPECT_EQ(test::thread_count(), before + c.started) << c.size_hint << ", " << c.workers;
    s.stop();
    EXPECT_EQ(test::thread_count_settled(before), before);
  }
  close(fd);
}

}  // namespace
}  // namespace lasmean
