// The row feed of the LAS run. On a regular file with one row per line,
// worker threads parse chunks of the file ahead, each chunk the lines that
// start in it, while the run averages and writes; anything else (wrapped
// files, pipes, FIFOs, terminals) is parsed in turn as the run asks. Either
// way the run sees the same rows, lines and errors in file order.
#pragma once

#include <cstdint>
#include <memory>

#include "las/rows.h"
#include "platform/chunk_scheduler.h"
#include "platform/text_in.h"

namespace lasmean::las {

struct RowFeed {
  RowFeed() = default;
  RowFeed(const RowFeed&) = delete;
  RowFeed& operator=(const RowFeed&) = delete;

  TextIn* in = nullptr;  // the stream the header reader left
  const Columns* cols = nullptr;
  const NullRule* rule = nullptr;
  bool wrapped = false;
  bool ahead = false;    // workers parse chunks
  int64_t data_off = 0;  // file offset of the data's first byte
  int64_t line = 0;      // input line of the current block's first line
  int64_t size = 0;      // input size when known, for the progress line

  std::unique_ptr<RowBlock> own;  // the block parsed in turn
  WrapState wrap;
  RowBlock* cur = nullptr;  // the block the run reads
  bool done = false;        // the block before was the last

  static constexpr int64_t chunk = 256 * 1024;  // bytes of a chunk
  // The workers and their blocks. Declared last, so that they stop (in its
  // destructor, also when the run is left by an exception: a process out
  // of memory ends with its status, not in std::terminate) before anything
  // they read goes.
  ChunkScheduler<RowBlock> chunks;
};

// The workers worth starting for the rows of the stream at the data's
// start: none but for a regular file's unwrapped rows of at least
// chunks_for_workers chunks, then one fewer than the chunks (the run's
// lease caps them).
int feed_workers_wanted(const TextIn& in, bool wrapped);

// Starts the feed on the stream at the data's start: on a regular file of
// at least `min_chunks` chunks with unwrapped rows, up to `workers` worker
// threads parse chunks of `chunk` bytes ahead, never more than the chunks
// after the first (0: the rows are parsed in turn).
void open_feed(RowFeed& f, TextIn& in, const Columns& c, const NullRule& rule, bool wrapped, int workers,
               int64_t chunk = RowFeed::chunk, int64_t min_chunks = chunks_for_workers);
// Stops the workers; the input is not read further. Safe to call again.
void close_feed(RowFeed& f);

// The next block of rows; nullptr after the last. f.line is then the input
// line of the block's first line; rows' lines are relative to it.
RowBlock* next_rows(RowFeed& f);

}  // namespace lasmean::las
