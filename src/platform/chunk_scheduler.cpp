// The workers of the chunk scheduler and the hand-over in file order.
#include "platform/chunk_scheduler.h"

#include <algorithm>
#include <exception>

#include "platform/fd_io.h"
#include "platform/threads.h"

namespace lasmean {

namespace {

// A few microseconds of pause instructions: a chunk about to be scanned is
// usually done within them, and a futex wait and wake cost more.
constexpr int spin_rounds = 512;

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

bool ChunkWorkers::start(const ChunkSetup& s, const std::function<void(int slots)>& make_slots, SlotScan scan,
                         const std::function<void(TextIn&)>& set_up_stream) {
  stop();
  setup_ = s;
  scan_ = std::move(scan);
  take_ = 0;
  holding_ = false;
  helps_ = false;
  next_chunk_.store(0, std::memory_order_relaxed);
  last_chunk_.store(INT64_MAX, std::memory_order_relaxed);
  stop_.store(false, std::memory_order_relaxed);
  int want = s.workers;
  if (s.size_hint >= 0) {
    // Never more workers than the chunks after the first, none for a few.
    const int64_t chunks = (s.size_hint + s.chunk - 1) / s.chunk;
    want = chunks < s.min_chunks ? 0 : static_cast<int>(std::min<int64_t>(want, chunks - 1));
  }
  if (want <= 0) return false;
  try {
    // The workers' streams, then the consumer's when it helps.
    const int streams = want + (s.consumer_helps ? 1 : 0);
    streams_.reserve(static_cast<std::size_t>(streams));
    for (int w = 0; w < streams; ++w) {
      int fd = reopen_for_reading(s.fd);
      if (fd < 0) break;
      streams_.emplace_back();  // reserved: cannot throw, so the descriptor cannot leak
      open_text_in(streams_.back(), fd, s.stream_cap);
      if (set_up_stream) set_up_stream(streams_.back());
      streams_.back().cancel = &stop_;
    }
    int workers = static_cast<int>(streams_.size());
    if (s.consumer_helps && workers == streams && workers > 1) {
      helps_ = true;
      --workers;
    }
    if (workers == 0) {
      stop();
      return false;
    }
    // Every worker may hold one, the consumer one it reads and one it scans.
    slots_ = s.slots > 0 ? s.slots : workers + 3;
    make_slots(slots_);
    slot_ = std::make_unique<Slot[]>(static_cast<std::size_t>(slots_));
    threads_.reserve(static_cast<std::size_t>(workers));
    for (int w = 0; w < workers; ++w) threads_.emplace_back([this, w] { work(w); });
    return true;
  } catch (const std::exception&) {  // std::bad_alloc, or std::system_error: no thread to be had
    // Threads that did start end at the stop value; with none the caller
    // reads in turn.
    const bool some = !threads_.empty();
    if (!some) {
      stop();
      return false;
    }
    return true;
  }
}

bool ChunkWorkers::wait_for(Slot& slot, uint32_t want) const {
  uint32_t v = slot.seq.load(std::memory_order_acquire);
  if (v != want && v != stopped && setup_.spin) {
    for (int i = 0; i < spin_rounds && v != want && v != stopped; ++i) {
      cpu_relax();
      v = slot.seq.load(std::memory_order_acquire);
    }
  }
  while (v != want && v != stopped) {
    slot.seq.wait(v, std::memory_order_acquire);
    v = slot.seq.load(std::memory_order_acquire);
  }
  return v == want;
}

void ChunkWorkers::scan_chunk(TextIn& in, int64_t j) {
  const int s = static_cast<int>(j % slots_);
  const auto g = static_cast<uint32_t>(j / slots_);
  const int64_t from = setup_.data_off + j * setup_.chunk, to = from + setup_.chunk;
  seek_text_in(in, from);  // a failed seek leaves the stream at its end, err set, for the scan to tell
  limit_reads(in, to);
  if (scan_(in, j, from, to, s)) {
    // The final chunk: the first one to say so, in file order, counts.
    int64_t last = last_chunk_.load(std::memory_order_relaxed);
    while (j < last && !last_chunk_.compare_exchange_weak(last, j, std::memory_order_release)) {
    }
  }
  // Published unless stop() has put its value in the slot meanwhile: that
  // value must stay, for a thread that waits on this slot for a later
  // chunk.
  uint32_t free_value = 2 * g;
  Slot& slot = slot_[static_cast<std::size_t>(s)];
  if (slot.seq.compare_exchange_strong(free_value, 2 * g + 1, std::memory_order_release))
    slot.seq.notify_all();
}

void ChunkWorkers::work(int w) {
  name_thread("lasmean-scan");
  TextIn& in = streams_[static_cast<std::size_t>(w)];
  for (;;) {
    if (stop_.load(std::memory_order_acquire)) break;
    const int64_t j = next_chunk_.fetch_add(1, std::memory_order_relaxed);
    if (j > last_chunk_.load(std::memory_order_acquire)) break;
    Slot& slot = slot_[static_cast<std::size_t>(j % slots_)];
    if (!wait_for(slot, 2 * static_cast<uint32_t>(j / slots_))) break;
    // A final chunk found while this one waited: nothing from here is needed.
    if (j > last_chunk_.load(std::memory_order_acquire)) break;
    scan_chunk(in, j);
  }
}

bool ChunkWorkers::help() {
  int64_t j = next_chunk_.load(std::memory_order_relaxed);
  // Chunk j's slot is free when chunk j - S has been released: every chunk
  // before take_ has been.
  if (j >= take_ + slots_ || j > last_chunk_.load(std::memory_order_acquire)) return false;
  if (!next_chunk_.compare_exchange_strong(j, j + 1, std::memory_order_relaxed)) return false;
  scan_chunk(streams_.back(), j);
  return true;
}

int ChunkWorkers::next() {
  if (!slot_ || (threads_.empty() && !helps_)) return -1;
  if (holding_) {
    const int64_t c = take_ - 1;
    Slot& slot = slot_[static_cast<std::size_t>(c % slots_)];
    uint32_t done = 2 * static_cast<uint32_t>(c / slots_) + 1;
    if (slot.seq.compare_exchange_strong(done, done + 1, std::memory_order_release)) slot.seq.notify_all();
    holding_ = false;
  }
  if (stop_.load(std::memory_order_acquire) || take_ > last_chunk_.load(std::memory_order_acquire)) return -1;
  const int s = static_cast<int>(take_ % slots_);
  Slot& slot = slot_[static_cast<std::size_t>(s)];
  const uint32_t want = 2 * static_cast<uint32_t>(take_ / slots_) + 1;
  for (;;) {
    uint32_t v = slot.seq.load(std::memory_order_acquire);
    if (v == want) break;
    if (v == stopped) return -1;
    if (helps_ && help()) continue;
    if (setup_.spin) {
      for (int i = 0; i < spin_rounds && v != want && v != stopped; ++i) {
        cpu_relax();
        v = slot.seq.load(std::memory_order_acquire);
      }
      if (v == want || v == stopped) continue;
    }
    slot.seq.wait(v, std::memory_order_acquire);
  }
  ++take_;
  holding_ = true;
  return s;
}

void ChunkWorkers::stop() {
  stop_.store(true, std::memory_order_release);
  if (slot_) {
    for (int s = 0; s < slots_; ++s) {
      slot_[static_cast<std::size_t>(s)].seq.store(stopped, std::memory_order_release);
      slot_[static_cast<std::size_t>(s)].seq.notify_all();
    }
  }
  for (std::thread& t : threads_) t.join();
  threads_.clear();
  streams_.clear();
  helps_ = false;
}

}  // namespace lasmean
