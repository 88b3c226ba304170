// Output rows formatted on worker threads: the run hands over the means of
// consecutive output rows in batches; each batch is formatted by whichever
// worker takes it and written to the file in the order of the batches.
// Formatting the rows of overlapping windows is most of the run's own work.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "las/grid.h"
#include "las/rows.h"
#include "las/writer.h"

namespace lasmean::las {

// A batch goes round: free, filling (the run adds rows), queued (handed
// over), formatting (a worker formats it, waits for its turn, writes it),
// free again.
enum class BatchState : unsigned char { free, filling, queued, formatting };

struct OutBatch {
  std::vector<double> means;  // rows * R
  int rows = 0;               // rows held
  int64_t k0 = 0;             // output depth index of the first
  int64_t seq = -1;           // its place in the file
  BatchState state = BatchState::free;
  std::vector<char> text;    // the rows formatted
  std::size_t text_len = 0;  // bytes of text they took
  // The rows' text results (a run with text columns): row i's cells
  // [i * R, (i + 1) * R), their bytes in cell_text.
  std::vector<TextRef> cells;
  std::vector<char> cell_text;
};

struct OutPool {
  OutPool() = default;
  OutPool(const OutPool&) = delete;
  OutPool& operator=(const OutPool&) = delete;
  // A pool not closed (a run left by an exception) stops its workers
  // without writing what they still hold, and joins them: no thread may
  // outlive the record it formats from, nor reach std::terminate.
  ~OutPool();

  const OutFormat* fmt = nullptr;
  const Grid* grid = nullptr;
  int fd = -1;
  int width = 0;  // doubles per row (R)
  int rows = 0;   // rows per batch
  std::vector<OutBatch> batch;
  OutBatch* cur = nullptr;       // being filled by the run
  int64_t next_seq = 0;          // given to the next batch handed over
  int64_t next_write = 0;        // the batch whose text goes out next
  std::atomic<bool> err{false};  // a write failed: the run stops handing rows over
  int err_errno = 0;
  bool stop = false;  // the workers leave, whatever they wait for
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::thread> threads;
};

// The most workers a pool takes: beyond them the run's own work is the limit.
constexpr int pool_workers_most = 3;
// Output text below this is formatted in turn: starting workers would cost
// more than they save.
constexpr int64_t pool_text_min = int64_t(1) << 20;
// The bytes of a row of the planned widths (values wider than their column
// aside).
std::size_t planned_row_bytes(const OutFormat& fmt);

// Starts `workers` (1 or more) workers; rows then go to fd, behind what was
// written to it. Throws std::system_error when not one thread can be had.
void open_pool(OutPool& p, const OutFormat& fmt, const Grid& g, int fd, int width, int workers);
// Adds the means of output row k (rows come in order of k), and the texts
// of its text columns (cells, or nullptr: none); false once a write has
// failed.
bool pool_row(OutPool& p, int64_t k, const double* mean, const TextCell* cells = nullptr);
// Writes everything handed over and stops the workers; false when a write failed.
bool close_pool(OutPool& p);

}  // namespace lasmean::las
