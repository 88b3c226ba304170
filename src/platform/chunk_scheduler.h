// Chunks of a regular file scanned ahead by worker threads and handed to
// one consumer in file order. Chunk j covers [data_off + j * chunk,
// data_off + (j + 1) * chunk); the workers claim chunks in order, each the
// next unclaimed one, and scan it into slot j % S; the consumer takes them
// in turn, and scans one itself rather than sleep. Each
// worker reads through a stream of its own, on a new descriptor of the
// same file (reopen_for_reading), limited to its chunk: past the chunk's
// end it reads only what the scan asks for to finish the item that
// crosses it (limit_reads). What a chunk's scan makes, its product P, is
// the caller's: the numbers of the classic run, the rows of the LAS run.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "platform/text_in.h"

namespace lasmean {

// Data of fewer chunks than this are read in turn: starting workers would
// cost more than they save.
constexpr int64_t chunks_for_workers = 4;

struct ChunkSetup {
  int fd = -1;                              // a regular file, open for reading
  int64_t data_off = 0;                     // file offset of chunk 0
  int64_t size_hint = -1;                   // the data's bytes from data_off, when known: sizes the workers
  int64_t chunk = 0;                        // bytes of a chunk
  std::size_t stream_cap = 0;               // each worker's stream block
  int workers = 0;                          // the most workers (the run's lease); 0: none, no start
  int64_t min_chunks = chunks_for_workers;  // data of fewer chunks get no worker (with size_hint)
  int slots = 0;                            // slots a chunk goes through; 0: workers + 3
  // Wait for a slot by spinning a little before sleeping: only where every
  // thread of the run has a core of its own, else the spinner takes the
  // core the thread it waits for needs.
  bool spin = false;
  // The consumer, instead of sleeping for a chunk not scanned yet, scans the
  // next unclaimed one itself (with a stream of its own).
  bool consumer_helps = true;
};

// The scheduler without its product: the threads, their streams, and the
// slots a chunk goes through. Slot s holds chunks s, s + S, s + 2S, ...
// (S slots): chunk j = g S + s is its generation g, and the slot's word
// `seq` says where it is: 2g, free for chunk j; 2g + 1, chunk j scanned.
// Each slot has one producer at a time (the thread that claimed chunk j,
// claimed once, in order, from an atomic counter) and one consumer, so
// no lock: the producer waits for 2g, scans, and stores 2g + 1; the
// consumer waits for 2g + 1, and when it is done with the chunk stores
// 2g + 2, which frees the slot for chunk j + S. The chunk the consumer
// waits for was claimed before any later one and its slot is free (the
// consumer released chunk j - S before asking for j), so nothing can wait
// in a circle, whatever the workers, the slots and the order they run in.
// A wait is a futex on the word itself (std::atomic<uint32_t>::wait), and
// a store wakes every waiter of that word (two may wait on one: the
// consumer for 2g + 1, and the worker of chunk j + S for 2g + 2), so a
// wake-up reaches only the threads of one slot.
class ChunkWorkers {
 public:
  // Scans chunk j, [from, to), into slot `slot`, from `in`, which is
  // positioned at `from` (after a failed seek: at its end, err set) and
  // limited to `to`. True: no chunk behind j is needed (the data ended, a
  // refusal, an error). It must not throw.
  using SlotScan = std::function<bool(TextIn& in, int64_t j, int64_t from, int64_t to, int slot)>;

  ChunkWorkers() = default;
  ChunkWorkers(const ChunkWorkers&) = delete;
  ChunkWorkers& operator=(const ChunkWorkers&) = delete;
  ~ChunkWorkers() { stop(); }

  // Makes the streams, then the slots (make_slots(n)), then the threads.
  // False, with nothing left running, when no worker is wanted (a lease of
  // none, data of too few chunks) or can be had (no /proc, no descriptor,
  // no memory, no thread): the caller reads in turn.
  bool start(const ChunkSetup& s, const std::function<void(int slots)>& make_slots, SlotScan scan,
             const std::function<void(TextIn&)>& set_up_stream);
  // The slot of the next chunk in file order, once scanned; the slot
  // returned before goes back to the workers. -1 past the final chunk, or
  // once stopped.
  int next();
  // Every worker stops at its next block, even within a chunk, and is
  // joined; the streams are closed. Safe to call again. A worker that
  // claimed a chunk past the final one and waits for its slot is woken by
  // the slots' stop value, which no later store overwrites.
  void stop();
  int workers() const { return static_cast<int>(threads_.size()); }
  int slots() const { return slots_; }

 private:
  static constexpr uint32_t stopped = UINT32_MAX;
  struct alignas(64) Slot {
    std::atomic<uint32_t> seq{0};
  };

  void work(int w);
  // Scans chunk j (claimed) through `in` and publishes it.
  void scan_chunk(TextIn& in, int64_t j);
  // Waits until the slot's word is `want` or the stop value; false: stopped.
  bool wait_for(Slot& slot, uint32_t want) const;
  // The consumer scans the next unclaimed chunk when its slot is free
  // without waiting. False when there is none such.
  bool help();

  ChunkSetup setup_;
  SlotScan scan_;
  // Worker w's stream is streams_[w], the consumer's the last; all made
  // before any thread starts.
  std::vector<TextIn> streams_;
  bool helps_ = false;  // the consumer has a stream of its own and scans while it would wait
  int slots_ = 0;
  std::unique_ptr<Slot[]> slot_;
  std::atomic<int64_t> next_chunk_{0};          // the next chunk a thread claims
  std::atomic<int64_t> last_chunk_{INT64_MAX};  // no chunk behind it is needed
  std::atomic<bool> stop_{false};               // the streams' cancel flag too
  int64_t take_ = 0;                            // the chunk the consumer takes next
  bool holding_ = false;                        // it holds chunk take_ - 1
  // Last, so that it goes first: were a thread still running here, the end
  // would be std::terminate at once, not a wait on what it uses.
  std::vector<std::thread> threads_;
};

template <class P>
class ChunkScheduler {
 public:
  // Scans chunk j, [from, to), from `in` into the product (see SlotScan).
  using Scan = std::function<bool(TextIn& in, int64_t j, int64_t from, int64_t to, P& product)>;

  ChunkScheduler() = default;
  ChunkScheduler(const ChunkScheduler&) = delete;
  ChunkScheduler& operator=(const ChunkScheduler&) = delete;
  // Every worker joined and every stream closed before the products go: a
  // consumer left by an exception reaches its handler, not std::terminate.
  ~ChunkScheduler() { stop(); }

  // Starts the workers, with a product made by `make` for each slot, each
  // stream set up by `set_up_stream` (may be empty). False when no worker
  // can be had: nothing runs.
  bool start(const ChunkSetup& s, const std::function<std::unique_ptr<P>()>& make, Scan scan,
             const std::function<void(TextIn&)>& set_up_stream = {}) {
    stop();
    products_.clear();
    bool ok = core_.start(
        s,
        [&](int n) {
          for (int i = 0; i < n; ++i) products_.push_back(make());
        },
        [this, scan = std::move(scan)](TextIn& in, int64_t j, int64_t from, int64_t to, int slot) {
          return scan(in, j, from, to, *products_[static_cast<std::size_t>(slot)]);
        },
        set_up_stream);
    if (!ok) products_.clear();
    return ok;
  }
  // The next chunk's product in file order; the product returned before
  // goes back to the workers. nullptr past the final chunk, or once stopped.
  P* next() {
    int slot = core_.next();
    return slot < 0 ? nullptr : products_[static_cast<std::size_t>(slot)].get();
  }
  void stop() { core_.stop(); }
  int workers() const { return core_.workers(); }
  int slots() const { return core_.slots(); }

 private:
  ChunkWorkers core_;
  std::vector<std::unique_ptr<P>> products_;  // slot s's is products_[s]
};

}  // namespace lasmean
