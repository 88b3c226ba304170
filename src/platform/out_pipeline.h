// An ordered output pipeline: batches made in order by one producer (the
// run's own thread), formatted by helper threads in any order, and written
// in the order they were made by whichever thread holds the writer's turn.
// With no helper thread a batch is formatted and written in submit().
//
// B, the batch, has
//   using Ctx = ...;                               the writer's state
//   void format(const Ctx&);                       touches only the batch
//   static bool write_run(Ctx&, B* const* run, int n); n consecutive formatted
//                                                  batches, called with the
//                                                  turn held; false: a write
//                                                  failed (Ctx records why)
// Batch n goes through slot n mod R (R batches), whose 32-bit word is 3g
// while the slot is free for its generation g (n = g R + slot), 3g + 1
// once submitted and 3g + 2 once formatted; writing it frees it (3g + 3).
// The writer's state is touched only under the turn, an atomic flag whose
// acquire and release hand it from thread to thread; no thread waits for
// the turn: one that finds it taken leaves its batch to the holder, which
// looks once more after it lets go.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/threads.h"

namespace lasmean {

template <class B>
class OutPipeline {
 public:
  using Ctx = typename B::Ctx;
  struct Setup {
    int formatters = 0;  // helper threads (the run's format lease); 0: formatted in submit()
    int batches = 0;     // 0: formatters + 4
    int lazy_after = 1;  // the threads start at the submit after this many: one batch starts none
    int run_most = 8;    // the most batches one write call is given
  };

  OutPipeline() = default;
  OutPipeline(const OutPipeline&) = delete;
  OutPipeline& operator=(const OutPipeline&) = delete;
  // Stops and joins the threads; batches not written are dropped (the run
  // has failed, or is left by an exception). The Ctx must outlive it.
  ~OutPipeline() { stop(); }

  // Makes the batches (make() each); no thread starts yet. May throw
  // std::bad_alloc.
  void start(const Setup& s, Ctx& ctx, const std::function<std::unique_ptr<B>()>& make) {
    stop();
    setup_ = s;
    ctx_ = &ctx;
    const int r = s.batches > 0 ? s.batches : s.formatters + 4;
    batch_.clear();
    for (int i = 0; i < r; ++i) batch_.push_back(make());
    slot_ = std::make_unique<Slot[]>(static_cast<std::size_t>(r));
    r_ = r;
    submitted_ = 0;
    next_write_ = 0;
    ready_.store(0, std::memory_order_relaxed);  // tokens of batches a failed run left unclaimed
    next_format_.store(0, std::memory_order_relaxed);
    written_.store(0, std::memory_order_relaxed);
    failed_.store(false, std::memory_order_relaxed);
    stop_.store(false, std::memory_order_relaxed);
    turn_.store(false, std::memory_order_relaxed);
    in_turn_ = s.formatters <= 0;
  }

  // The next batch to fill, in order; waits (formatting meanwhile) while
  // every batch is in flight. After a failed write it still returns one.
  B* fill() {
    const int64_t n = submitted_;
    Slot& slot = slot_[static_cast<std::size_t>(n % r_)];
    const uint32_t want = 3 * static_cast<uint32_t>(n / r_);
    for (;;) {
      const uint32_t v = slot.seq.load(std::memory_order_acquire);
      if (v == want) break;
      if (help()) continue;
      try_write();
      if (slot.seq.load(std::memory_order_acquire) == v) slot.seq.wait(v, std::memory_order_acquire);
    }
    return batch_[static_cast<std::size_t>(n % r_)].get();
  }

  // Hands the batch fill() gave over.
  void submit() {
    const int64_t n = submitted_;
    Slot& slot = slot_[static_cast<std::size_t>(n % r_)];
    slot.seq.store(3 * static_cast<uint32_t>(n / r_) + 1, std::memory_order_release);
    submitted_ = n + 1;
    give(1);
    if (!in_turn_ && threads_.empty() && submitted_ > setup_.lazy_after) start_threads();
    if (in_turn_) {
      while (help()) {
      }
    }
  }

  // Submits nothing more; returns once every submitted batch is written
  // (formatting and writing meanwhile). False once a write failed.
  bool drain() {
    for (;;) {
      const int64_t w = written_.load(std::memory_order_acquire);
      if (w == submitted_) return !failed();
      if (help()) continue;
      try_write();
      if (written_.load(std::memory_order_acquire) != w) continue;
      // Batch w is being formatted, or formatted while another thread
      // holds the turn: either way the thread that writes it frees its
      // slot and wakes this one.
      Slot& slot = slot_[static_cast<std::size_t>(w % r_)];
      const uint32_t v = slot.seq.load(std::memory_order_acquire);
      const uint32_t g3 = 3 * static_cast<uint32_t>(w / r_);
      if (v == g3 + 1 || v == g3 + 2) slot.seq.wait(v, std::memory_order_acquire);
    }
  }

  bool failed() const { return failed_.load(std::memory_order_relaxed); }
  int threads() const { return static_cast<int>(threads_.size()); }

 private:
  struct alignas(64) Slot {
    std::atomic<uint32_t> seq{0};
  };

  void start_threads() {
    try {
      threads_.reserve(static_cast<std::size_t>(setup_.formatters));
      for (int i = 0; i < setup_.formatters; ++i) threads_.emplace_back([this] { work(); });
    } catch (const std::exception&) {  // std::system_error, std::bad_alloc: fewer threads, or none
    }
    // With none, the batches waiting are formatted by the producer, and so
    // is every later one.
    if (threads_.empty()) in_turn_ = true;
  }

  void work() {
    name_thread("lasmean-fmt");
    for (;;) {
      take();
      if (stop_.load(std::memory_order_acquire)) break;
      format_claimed();
    }
  }

  bool try_take() {
    uint32_t v = ready_.load(std::memory_order_relaxed);
    while (v > 0)
      if (ready_.compare_exchange_weak(v, v - 1, std::memory_order_acquire, std::memory_order_relaxed))
        return true;
    return false;
  }
  void take() {
    while (!try_take()) ready_.wait(0, std::memory_order_relaxed);
  }
  void give(uint32_t n) {
    ready_.fetch_add(n, std::memory_order_release);
    ready_.notify_all();  // a sleeper that finds the token taken sleeps again
  }

  // The producer formats a submitted batch no one has claimed. False when
  // there is none.
  bool help() {
    if (!try_take()) return false;
    format_claimed();
    return true;
  }

  // Claims the next submitted batch (a token of ready_ taken, or in turn),
  // formats it and tries the turn.
  void format_claimed() {
    const int64_t m = next_format_.fetch_add(1, std::memory_order_relaxed);
    Slot& slot = slot_[static_cast<std::size_t>(m % r_)];
    // The batch's contents become this thread's by an acquire of the word
    // its submit stored with release. The token taken says the store is
    // there, so the loop ends at once.
    const uint32_t submitted = 3 * static_cast<uint32_t>(m / r_) + 1;
    while (slot.seq.load(std::memory_order_acquire) != submitted) {
    }
    if (!failed()) batch_[static_cast<std::size_t>(m % r_)]->format(*ctx_);
    // Sequentially consistent, as the turn's exchange and its release and
    // the holder's last look: either this thread gets the turn, or the
    // holder sees this batch formatted after letting go.
    slot.seq.store(3 * static_cast<uint32_t>(m / r_) + 2, std::memory_order_seq_cst);
    try_write();
  }

  // Writes the formatted batches in order while they come, if the turn is
  // free; looks once more after letting it go, for a batch formatted by a
  // thread that found it taken.
  void try_write() {
    while (!turn_.exchange(true, std::memory_order_seq_cst)) {
      for (;;) {
        B* run[64];
        const int most = std::min(std::max(setup_.run_most, 1), 64);
        int k = 0;
        while (k < most && formatted(next_write_ + k))
          run[k] = batch_[static_cast<std::size_t>((next_write_ + k) % r_)].get(), ++k;
        if (k == 0) break;
        if (!failed() && !B::write_run(*ctx_, run, k)) failed_.store(true, std::memory_order_relaxed);
        // Counted written before the slots are freed: drain() returns on
        // the count, and a slot freed first would leave it waiting on a
        // word that no one changes again.
        const int64_t from = next_write_;
        next_write_ += k;
        written_.store(next_write_, std::memory_order_release);
        for (int64_t n = from; n < next_write_; ++n) {
          Slot& slot = slot_[static_cast<std::size_t>(n % r_)];
          slot.seq.store(3 * static_cast<uint32_t>(n / r_ + 1), std::memory_order_release);
          slot.seq.notify_all();
        }
      }
      const int64_t next = next_write_;
      turn_.store(false, std::memory_order_seq_cst);
      if (!formatted(next, std::memory_order_seq_cst)) break;
    }
  }

  // Batch n (not yet written) is formatted.
  bool formatted(int64_t n, std::memory_order order = std::memory_order_acquire) const {
    const Slot& slot = slot_[static_cast<std::size_t>(n % r_)];
    return slot.seq.load(order) == 3 * static_cast<uint32_t>(n / r_) + 2;
  }

  void stop() {
    stop_.store(true, std::memory_order_release);
    give(static_cast<uint32_t>(threads_.size()));
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

  Setup setup_;
  Ctx* ctx_ = nullptr;
  std::vector<std::unique_ptr<B>> batch_;
  std::unique_ptr<Slot[]> slot_;
  int r_ = 0;
  int64_t submitted_ = 0;  // the producer's: batches submitted
  bool in_turn_ = true;    // the producer's: no helper thread formats
  // A token per submitted batch no one has claimed. A count waited on as a
  // futex, not std::counting_semaphore: libstdc++ 12's semaphore can miss
  // a wake-up and leave a thread asleep with tokens there (seen as a join
  // that never returned, under ThreadSanitizer's timing).
  std::atomic<uint32_t> ready_{0};
  std::atomic<int64_t> next_format_{0};  // the next submitted batch to claim
  int64_t next_write_ = 0;               // under the turn: the next batch to write
  std::atomic<int64_t> written_{0};      // batches written (freed), for drain()
  std::atomic<bool> turn_{false};
  std::atomic<bool> failed_{false};
  std::atomic<bool> stop_{false};
  // Last, so that it goes first.
  std::vector<std::thread> threads_;
};

}  // namespace lasmean
