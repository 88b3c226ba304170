// The stream of numbers the data pass reads. On a regular file a second
// thread scans the numbers ahead, block by block, while the data pass
// averages and writes: scanning is the larger half of the work, and the two
// halves then overlap. Anything else (a pipe, a FIFO, a terminal) is
// scanned number by number as the pass asks, so that the run never waits
// for input it would not have read.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/number_scan.h"

namespace lasmean {

struct FeedBlock {
  static constexpr int size = 8192;
  float v[size];
  int n = 0;               // numbers in v
  Scan last = Scan::ok;    // what follows them: ok means another block
  bool err = false;        // last == end came from a failed read
  int64_t base = 0;        // index in the stream of v[0]
  int64_t line = 0;        // input line where the scan stopped (the offending text's)
  int64_t lines[8] = {};   // input line of number i, at i & 7, for the block's last numbers
  char bad[41] = {};       // the offending text when last == bad
};

struct NumberFeed {
  TextIn* in = nullptr;
  bool ahead = false;  // a scanner thread fills the blocks

  // The block being read and the place in it.
  FeedBlock* cur = nullptr;
  const float* p = nullptr;
  const float* end = nullptr;
  int64_t tail[8] = {};  // lines of the previous block's last numbers

  // Blocks handed between the threads, in ring order.
  static constexpr int nblocks = 3;
  FeedBlock blocks[nblocks];
  FeedBlock start;  // empty, the pass's block before the first
  int filled = 0;   // blocks published by the scanner and not yet given back
  int head = 0;    // next block the pass takes
  bool stop = false;
  std::mutex mu;
  std::condition_variable cv;
  std::thread scanner;
};

// Starts the feed on the stream as the header pass left it.
void open_feed(NumberFeed& f, TextIn& in);
// Stops the scanner thread, if any. The input is not read further.
void close_feed(NumberFeed& f);

Scan next_block(NumberFeed& f, float& out);

inline Scan next_number(NumberFeed& f, float& out) {
  if (f.p < f.end) [[likely]] {
    out = *f.p++;
    return Scan::ok;
  }
  return next_block(f, out);
}

// Index in the stream of the next number.
inline int64_t feed_index(const NumberFeed& f) { return f.cur->base + (f.p - f.cur->v); }
// Input line of a number among the last eight read.
int64_t feed_line_of(const NumberFeed& f, int64_t index);

}  // namespace lasmean
