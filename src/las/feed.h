// The row feed of the LAS run. On a regular file with one row per line,
// worker threads parse chunks of the file ahead, each chunk the lines that
// start in it, while the run averages and writes; anything else (wrapped
// files, pipes, FIFOs, terminals) is parsed in turn as the run asks. Either
// way the run sees the same rows, lines and errors in file order.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "las/rows.h"
#include "platform/text_in.h"

namespace lasmean::las {

struct RowFeed {
  RowFeed() = default;
  RowFeed(const RowFeed&) = delete;
  RowFeed& operator=(const RowFeed&) = delete;
  // Stops and joins the workers, so that a run left by an exception (a
  // process out of memory) ends with its status, not in std::terminate.
  ~RowFeed();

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

  static constexpr int64_t chunk = 64 * 1024;
  int workers = 0;
  int slots = 0;
  std::vector<std::unique_ptr<RowBlock>> slot;
  std::vector<int64_t> slot_chunk;  // the chunk a slot holds, -1 when free
  std::vector<char> slot_done;
  int64_t take = 0;                // the next chunk the run takes
  int64_t last_chunk = INT64_MAX;  // no chunk behind it is needed
  bool stop_all = false;
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::thread> threads;
  std::vector<std::unique_ptr<TextIn>> worker_in;  // each worker's stream, made before it starts
};

// Starts the feed on the stream at the data's start: on a regular file
// with unwrapped rows, worker threads parse ahead.
void open_feed(RowFeed& f, TextIn& in, const Columns& c, const NullRule& rule, bool wrapped);
// Stops the workers; the input is not read further. Safe to call again.
void close_feed(RowFeed& f);

// The next block of rows; nullptr after the last. f.line is then the input
// line of the block's first line; rows' lines are relative to it.
RowBlock* next_rows(RowFeed& f);

}  // namespace lasmean::las
