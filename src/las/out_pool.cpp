// The output pool of the LAS run.
#include "las/out_pool.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include "platform/fd_io.h"

namespace lasmean::las {

namespace {

// A batch whose rows hold texts: each row's cells made from the batch's
// copies, and its room from them.
void format_text_batch(OutPool& p, OutBatch& b, std::size_t len) {
  std::vector<TextCell> cells(static_cast<std::size_t>(p.width));
  for (int i = 0; i < b.rows; ++i) {
    const std::size_t r = static_cast<std::size_t>(i) * static_cast<std::size_t>(p.width);
    for (int c = 0; c < p.width; ++c) {
      const TextRef& t = b.cells[r + static_cast<std::size_t>(c)];
      cells[static_cast<std::size_t>(c)] = {b.cell_text.data() + t.off, t.len};
    }
    const std::size_t most = row_max(*p.fmt, cells.data());
    if (b.text.size() - len < most) b.text.resize(std::max(b.text.size() * 2, len + most));
    char* e = format_row(b.text.data() + len, *p.fmt, depth_at(*p.grid, b.k0 + i), b.means.data() + r,
                         cells.data());
    len = static_cast<std::size_t>(e - b.text.data());
  }
  b.text_len = len;
}

void format_batch(OutPool& p, OutBatch& b) {
  if (!p.fmt->text.empty()) [[unlikely]]
    return format_text_batch(p, b, 0);
  const std::size_t most = row_max(*p.fmt);
  std::size_t len = 0;
  for (int i = 0; i < b.rows; ++i) {
    if (b.text.size() - len < most) b.text.resize(std::max(b.text.size() * 2, len + most));
    char* e = format_row(b.text.data() + len, *p.fmt, depth_at(*p.grid, b.k0 + i),
                         b.means.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(p.width));
    len = static_cast<std::size_t>(e - b.text.data());
  }
  b.text_len = len;
}

void worker(OutPool& p) {
  std::unique_lock<std::mutex> lock(p.mu);
  for (;;) {
    // The batch handed over first among those waiting.
    OutBatch* b = nullptr;
    p.cv.wait(lock, [&] {
      b = nullptr;
      for (OutBatch& x : p.batch)
        if (x.state == BatchState::queued && (!b || x.seq < b->seq)) b = &x;
      return b || p.stop;
    });
    if (p.stop) return;  // dropped, or closed with everything written
    b->state = BatchState::formatting;
    lock.unlock();
    bool formatted = true;
    try {
      format_batch(p, *b);
    } catch (const std::bad_alloc&) {
      formatted = false;  // ends the run as a write failure
    }
    lock.lock();
    if (!formatted && !p.err) {
      p.err = true;
      p.err_errno = ENOMEM;
    }
    // The batches go out in the order they were handed over. A pool being
    // dropped (stop, before all is written) lets nobody wait for a turn.
    p.cv.wait(lock, [&] { return p.next_write == b->seq || p.stop; });
    if (p.next_write != b->seq) return;
    lock.unlock();
    bool ok = p.err || !formatted || write_all(p.fd, b->text.data(), b->text_len);
    const int e = errno;
    lock.lock();
    if (!ok && !p.err) {
      p.err = true;
      p.err_errno = e;
    }
    b->state = BatchState::free;
    b->rows = 0;
    ++p.next_write;
    p.cv.notify_all();
  }
}

void hand_over(OutPool& p) {
  std::unique_lock<std::mutex> lock(p.mu);
  if (p.cur && p.cur->rows > 0) {
    p.cur->seq = p.next_seq++;
    p.cur->state = BatchState::queued;
    p.cv.notify_all();
  } else if (p.cur) {
    p.cur->state = BatchState::free;
  }
  p.cur = nullptr;
}

}  // namespace

std::size_t planned_row_bytes(const OutFormat& fmt) {
  std::size_t row = static_cast<std::size_t>(fmt.w0) + fmt.eol.size();
  for (int w : fmt.w) row += static_cast<std::size_t>(w) + 1;
  return row;
}

void open_pool(OutPool& p, const OutFormat& fmt, const Grid& g, int fd, int width, int workers) {
  p.fmt = &fmt;
  p.grid = &g;
  p.fd = fd;
  p.width = width;
  // A pool closed may be opened again (a run that writes its output anew):
  // nothing of its last use is left.
  p.threads.clear();
  p.cur = nullptr;
  p.next_seq = p.next_write = 0;
  p.err = false;
  p.err_errno = 0;
  p.stop = false;
  for (OutBatch& b : p.batch) b = OutBatch{};
  p.batch.resize(static_cast<std::size_t>(2 * workers + 2));
  // Text room for rows of the planned widths; only values wider than their
  // column make a batch grow while it is formatted.
  const std::size_t row = planned_row_bytes(fmt);
  // A batch is sized by its bytes, so that wide rows (thousands of curves,
  // long names) make batches of fewer rows, not batches of more memory.
  constexpr std::size_t batch_means = 16384, batch_text = 256 * 1024;
  std::size_t by_means = batch_means / static_cast<std::size_t>(std::max(width, 1));
  p.rows = static_cast<int>(std::clamp<std::size_t>(std::min(by_means, batch_text / row), 1, 1024));
  for (OutBatch& b : p.batch) {
    b.means.resize(static_cast<std::size_t>(p.rows) * static_cast<std::size_t>(width));
    b.text.resize(static_cast<std::size_t>(p.rows) * row + row_max(fmt));
    if (!fmt.text.empty()) b.cells.resize(static_cast<std::size_t>(p.rows) * static_cast<std::size_t>(width));
  }
  try {
    for (int i = 0; i < workers; ++i) p.threads.emplace_back(worker, std::ref(p));
  } catch (const std::system_error&) {
    if (p.threads.empty()) throw;  // the run formats in turn instead
  }
}

bool pool_row(OutPool& p, int64_t k, const double* mean, const TextCell* cells) {
  if (p.err.load(std::memory_order_relaxed)) return false;
  if (!p.cur) {
    std::unique_lock<std::mutex> lock(p.mu);
    p.cv.wait(lock, [&] {
      for (OutBatch& b : p.batch)
        if (b.state == BatchState::free) {
          p.cur = &b;
          return true;
        }
      return false;
    });
    p.cur->state = BatchState::filling;
    p.cur->rows = 0;
    p.cur->k0 = k;
    p.cur->cell_text.clear();
  }
  OutBatch& b = *p.cur;
  if (p.width > 0)  // a file with no curve but the depth has rows of depths alone
    std::memcpy(b.means.data() + static_cast<std::size_t>(b.rows) * static_cast<std::size_t>(p.width), mean,
                sizeof(double) * static_cast<std::size_t>(p.width));
  if (!p.fmt->text.empty()) [[unlikely]] {
    // The texts copied into the batch: the windows' go with the next row.
    TextRef* to = b.cells.data() + static_cast<std::size_t>(b.rows) * static_cast<std::size_t>(p.width);
    for (int c = 0; c < p.width; ++c) {
      const bool has = cells && p.fmt->text[static_cast<std::size_t>(c)] && mean[c] == mean[c];
      to[c] = {static_cast<uint32_t>(b.cell_text.size()), has ? cells[c].n : 0};
      if (has) b.cell_text.insert(b.cell_text.end(), cells[c].p, cells[c].p + cells[c].n);
    }
  }
  if (++b.rows == p.rows) hand_over(p);
  return true;
}

OutPool::~OutPool() {
  if (threads.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mu);
    err = true;  // what is left is neither formatted nor written
    stop = true;
  }
  cv.notify_all();
  for (auto& t : threads) t.join();
}

bool close_pool(OutPool& p) {
  hand_over(p);
  {
    std::unique_lock<std::mutex> lock(p.mu);
    p.cv.wait(lock, [&] { return p.next_write == p.next_seq; });
    p.stop = true;
  }
  p.cv.notify_all();
  for (auto& t : p.threads) t.join();
  p.threads.clear();
  return !p.err;
}

}  // namespace lasmean::las
