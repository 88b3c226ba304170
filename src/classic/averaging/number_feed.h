// The stream of numbers the data pass reads. On a regular file it is
// scanned ahead by worker threads, each taking chunks of the file in turn,
// while the data pass averages and writes: scanning is the larger part of
// the work. Anything else (a pipe, a FIFO, a terminal) is scanned in turn
// as the pass asks, as far as what has been read already goes, so that the
// run never waits for input it would not have read. Either way the pass sees the same numbers, ends and
// offending texts as one scan from the start would give.
#pragma once

#include <cstdint>
#include <memory>

#include "classic/averaging/float_scan.h"
#include "classic/params.h"
#include "platform/chunk_scheduler.h"

namespace lasmean::classic {

// The lines of the last numbers read are kept in rings of this size, so
// that the end of the input inside a row can name the line of its depth:
// a ring must hold a whole row. A power of two, for the index mask.
constexpr int line_ring = 8;
static_assert(line_ring >= 1 + max_curves, "a row's numbers must fit the ring");
static_assert((line_ring & (line_ring - 1)) == 0, "the ring is indexed by a mask");

// Numbers of one chunk (or, scanned in turn, of what the stream's block
// holds). Lines are
// absolute input lines once the pass has taken the block; a worker counts
// them from its chunk's start, and the pass adds the lines of the chunks
// before, so that no message has to read the file again (it may have
// changed meanwhile).
struct FeedBlock {
  explicit FeedBlock(int capacity)
      : store(new float[capacity > 0 ? capacity : 1]), v(store.get()), cap(capacity) {}
  std::unique_ptr<float[]> store;
  float* v;
  int cap;  // more than a chunk's numbers but for odd runs
  int n = 0;
  Scan last = Scan::ok;             // what follows the n numbers: ok means more blocks
  bool err = false;                 // last == end came from a failed read
  int64_t resume = -1;              // a full block: the file offset to scan on from, in turn
  int64_t resume_line = 0;          // the line there
  int64_t base = 0;                 // index in the stream of v[0]
  int64_t lines = 0;                // line feeds in the chunk
  int64_t line_at[line_ring] = {};  // the line of number i, at i mod line_ring, for the last numbers
  int64_t stop = 0;                 // the line where the scan stopped: the offending text
  char bad[41] = {};                // the offending text when last == bad
  int bad_n = 0;                    // its length; it may hold zero bytes
};

struct NumberFeed {
  NumberFeed() = default;
  NumberFeed(const NumberFeed&) = delete;
  NumberFeed& operator=(const NumberFeed&) = delete;

  TextIn* in = nullptr;   // the stream as the header pass left it
  bool ahead = false;     // workers scan chunks of the file
  int64_t data_off = 0;   // file offset where the data begin
  int64_t line_base = 1;  // input line where the next chunk begins

  // The block being read and the place in it.
  FeedBlock* cur = nullptr;
  const float* p = nullptr;
  const float* end = nullptr;
  int64_t next_base = 0;         // stream index of the next block's first number
  int64_t ring[line_ring] = {};  // lines of the last numbers, by stream index mod line_ring
  FeedBlock start{line_ring};    // the first numbers, read before the feed opens (stage_first_rows)
  FeedBlock own{4096};           // the block scanned in turn

  static constexpr int64_t chunk = 256 * 1024;  // bytes of a chunk
  // The workers and their blocks. Declared last, so that they stop (in its
  // destructor, also when the pass is left by an exception) before anything
  // they read goes.
  ChunkScheduler<FeedBlock> chunks;
};

// What the first numbers of the data show of the rows, for the checks
// before the pass.
struct FirstRows {
  int count = -1;         // numbers on the first data line, up to its end or its first text; -1 unknown
  bool cut = false;       // the count stopped at a text on that line, not at its end
  int staged = 0;         // numbers held in the feed's starting block (at most 1 + need)
  double d0 = 0, d1 = 0;  // the depths of the first two rows (numbers 0 and need), at double precision
  bool judged = true;     // false: a number at 0 or need ran into the read block's end, or was read
                          // otherwise than as one decimal
};

// Reads the first numbers of the data in turn, counting lines as the feed
// does, until the first line's count and the second row's depth are known
// (a wrapped file: until number `need`), or a text, or the end. Read, not
// peeked at, so that a gap of any length (blanks, blank lines) is crossed
// on a pipe as on a file without being held. The numbers stay in
// f.start, and open_feed hands them out before anything else: the pass
// sees the numbers one scan gives. Numbers past the block's room are
// counted only, when the first line holds more than `need` (the checks
// then refuse the rows and the feed is not opened).
void stage_first_rows(NumberFeed& f, TextIn& in, int need, bool wrapped, FirstRows& r);

// Starts the feed on the stream at the data's start, behind the numbers
// stage_first_rows held (if it ran): those come first. On a regular file
// of at least `min_chunks` chunks, up to `workers` worker threads scan
// chunks of `chunk` bytes ahead, never more than the chunks after the
// first (0: the numbers are scanned in turn).
void open_feed(NumberFeed& f, TextIn& in, int workers, int64_t chunk = NumberFeed::chunk,
               int64_t min_chunks = chunks_for_workers);
// Stops the workers; the input is not read further.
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
inline int64_t feed_index(const NumberFeed& f) {
  return f.cur->base + (f.p - f.cur->v);
}
// Input line of a number among the last eight read (where it ends; a
// number does not span lines).
int64_t feed_line_of(const NumberFeed& f, int64_t index);
// Input line of the offending text, after next_number gave Scan::bad.
int64_t feed_bad_line(const NumberFeed& f);

}  // namespace lasmean::classic
