// How many helper threads a part of the run may start: one rule for all of
// them, from the cores this process may run on.
#pragma once

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <string>
#include <thread>

namespace lasmean {

// The cores the process may run on: its affinity mask (taskset, a
// container's cpuset), which may be fewer than the machine has; the
// machine's count where the mask cannot be read. The kernel takes only a
// set as large as its own mask, so on a machine of more than 1024 CPUs the
// set is grown until it fits.
inline int usable_cores() {
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 22); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (!set) break;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set);
    const int got = sched_getaffinity(0, size, set);
    const int err = errno;
    const int n = got == 0 ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (n > 0) return n;
    if (got == 0 || err != EINVAL) break;
  }
  unsigned hw = std::thread::hardware_concurrency();
  return hw > 0 ? static_cast<int>(hw) : 1;
}

// Helper threads beside the one that runs the pass: a core is left to it,
// and at least one helper runs, at most `most`.
inline int helper_threads(int most) {
  return std::clamp(usable_cores() - 1, 1, std::max(most, 1));
}

class ThreadLease;

// The threads a process may keep busy at once, shared by everything that
// starts threads in it: a batch's jobs and each file's helpers come out of
// one count, so that jobs times helpers never oversubscribes the cores. A
// lease never waits: it gets what is free at that moment, perhaps nothing,
// and the part that asked then does its work in the thread it has.
class ThreadBudget {
 public:
  explicit ThreadBudget(int threads) : free_(threads) {}
  ThreadBudget(const ThreadBudget&) = delete;
  ThreadBudget& operator=(const ThreadBudget&) = delete;

  // min(want, what is free) threads, none when want <= 0 or nothing is
  // free. Safe from any thread.
  ThreadLease lease(int want);
  // The threads free at this moment (others may take them at once).
  int free() const { return free_.load(std::memory_order_relaxed); }

 private:
  friend class ThreadLease;
  std::atomic<int> free_;
};

// Threads taken from a budget, given back when the lease ends (or at
// release()). Move-only; an empty lease holds none. The budget must outlive
// its leases.
class ThreadLease {
 public:
  ThreadLease() = default;
  ThreadLease(ThreadLease&& o) noexcept : budget_(o.budget_), count_(o.count_) {
    o.budget_ = nullptr;
    o.count_ = 0;
  }
  ThreadLease& operator=(ThreadLease&& o) noexcept {
    if (this != &o) {
      release();
      budget_ = o.budget_;
      count_ = o.count_;
      o.budget_ = nullptr;
      o.count_ = 0;
    }
    return *this;
  }
  ThreadLease(const ThreadLease&) = delete;
  ThreadLease& operator=(const ThreadLease&) = delete;
  ~ThreadLease() { release(); }

  int count() const { return count_; }
  // Gives the threads back now; the lease is empty after.
  void release() {
    if (budget_ && count_ > 0) budget_->free_.fetch_add(count_, std::memory_order_relaxed);
    budget_ = nullptr;
    count_ = 0;
  }

 private:
  friend class ThreadBudget;
  ThreadLease(ThreadBudget* b, int n) : budget_(b), count_(n) {}
  ThreadBudget* budget_ = nullptr;
  int count_ = 0;
};

inline ThreadLease ThreadBudget::lease(int want) {
  int cur = free_.load(std::memory_order_relaxed);
  for (;;) {
    const int take = std::min(want, std::max(cur, 0));
    if (take <= 0) return {};
    if (free_.compare_exchange_weak(cur, cur - take, std::memory_order_relaxed)) return {this, take};
  }
}

// How many cores a run's budget holds, how a run's helpers are split
// between scanning the input and formatting the output, and the threads'
// names.

// The cores a run may keep busy: LASMEAN_THREADS when it is a whole decimal
// number from 0 to 256 (blanks around it allowed; 0 and 1 both mean the
// run's own thread alone), else usable_cores(). The one reader of that
// variable. *bad_text gets the variable's text when it is set but is no
// such number (the run says so in a note), else is left empty.
int run_cores(std::string* bad_text);

// Names the calling thread (at most 15 bytes are kept), as perf and /proc
// show it; best effort.
void name_thread(const char* name);

// The most threads that scan one input, and the most that format one
// output: beyond them the run's own thread or the writes are the limit,
// and memory grows with each.
constexpr int scan_threads_most = 16;
constexpr int format_threads_most = 16;

// Of `helpers` threads, how many scan the input and how many format the
// output. rho: output rows per input row. From what the two cost, about 66
// ns of scanning per input row of five curves against 80 ns of formatting
// per output row, the scan's share is 1 / (1 + 1.2 rho); from two helpers
// on each side has at least one. scan + format == helpers (none below 0).
struct Split {
  int scan;
  int format;
};
Split split_helpers(int helpers, double rho);

}  // namespace lasmean
