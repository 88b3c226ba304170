// Chunked parsing ahead, after the number feed of the classic run: chunk j
// covers the bytes [data_off + j C, data_off + (j + 1) C), and a line
// belongs to the chunk in which it starts. Each worker reads through a
// descriptor of its own, a new open of the same file.
#include "las/feed.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "platform/fd_io.h"
#include "platform/text_in.h"

namespace lasmean::las {

namespace {

int chunk_rows(int ncols) {
  return static_cast<int>(RowFeed::chunk / (2 * ncols)) + 4;
}

void worker(RowFeed& f, int w) {
  TextIn& in = *f.worker_in[static_cast<std::size_t>(w)];
  for (int64_t j = w;; j += f.workers) {
    std::size_t s = static_cast<std::size_t>(j % f.slots);
    {
      std::unique_lock<std::mutex> lock(f.mu);
      f.cv.wait(lock, [&] { return f.stop_all || j > f.last_chunk || f.slot_chunk[s] < 0; });
      if (f.stop_all || j > f.last_chunk) break;
      f.slot_chunk[s] = j;
      f.slot_done[s] = 0;
    }
    RowBlock& b = *f.slot[s];
    int64_t from = f.data_off + j * RowFeed::chunk;
    if (seek_text_in(in, from)) {
      read_chunk_rows(in, in.fd, from, from + RowFeed::chunk, j == 0, *f.cols, b);
    } else {
      // A chunk read from the wrong place would give rows silently wrong.
      b.reset();
      b.fail(RowErr::read);
    }
    b.read_errno = b.err == RowErr::read ? in.err : 0;
    mark_nulls(b, *f.rule);
    {
      std::lock_guard<std::mutex> lock(f.mu);
      f.slot_done[s] = 1;
      if (b.last && j < f.last_chunk) f.last_chunk = j;
    }
    f.cv.notify_all();
  }
}

}  // namespace

void open_feed(RowFeed& f, TextIn& in, const Columns& c, const NullRule& rule, bool wrapped) {
  f.in = &in;
  f.rule = &rule;
  f.cols = &c;
  f.wrapped = wrapped;
  f.line = in.line;
  f.data_off = text_in_offset(in);
  f.done = false;
  f.cur = nullptr;
  struct stat st {};
  bool regular = ::fstat(in.fd, &st) == 0 && S_ISREG(st.st_mode);
  if (regular) f.size = std::min<int64_t>(st.st_size, in.limit);  // padding at its end is no data
  f.ahead = regular && !wrapped && !in.eof;
  if (f.ahead) {
    unsigned hw = std::thread::hardware_concurrency();
    f.workers = static_cast<int>(std::clamp(hw > 1 ? hw - 1 : 1u, 1u, 4u));
    std::vector<int> fds;
    for (int w = 0; w < f.workers; ++w) {
      int fd = reopen_for_reading(in.fd);
      if (fd < 0) break;
      fds.push_back(fd);
    }
    if (fds.empty()) {
      f.ahead = false;
    } else {
      f.workers = static_cast<int>(fds.size());
      f.slots = 2 * f.workers;
      for (int s = 0; s < f.slots; ++s) f.slot.push_back(std::make_unique<RowBlock>(c, chunk_rows(c.ncols)));
      f.slot_chunk.assign(static_cast<std::size_t>(f.slots), -1);
      f.slot_done.assign(static_cast<std::size_t>(f.slots), 0);
      for (int w = 0; w < f.workers; ++w) {
        f.worker_in.push_back(std::make_unique<TextIn>());
        open_text_in(*f.worker_in.back(), fds[static_cast<std::size_t>(w)], 256 * 1024);
        f.worker_in.back()->ctrl_z_ends = false;
        f.worker_in.back()->limit = in.limit;
      }
      int started = 0;
      try {
        for (; started < f.workers; ++started) f.threads.emplace_back(worker, std::ref(f), started);
        return;
      } catch (const std::system_error&) {
        // No threads to be had (a low ulimit -v): parse in turn.
        close_feed(f);
        f.stop_all = false;
        f.ahead = false;
        f.slot.clear();
      }
    }
  }
  f.own = std::make_unique<RowBlock>(c, wrapped ? wrapped_block_rows(c.ncols) : 4096);
}

RowFeed::~RowFeed() {
  close_feed(*this);
}

void close_feed(RowFeed& f) {
  {
    std::lock_guard<std::mutex> lock(f.mu);
    f.stop_all = true;
  }
  f.cv.notify_all();
  for (auto& t : f.threads) t.join();
  f.threads.clear();
  for (auto& in : f.worker_in) close_text_in(*in);
  f.worker_in.clear();
}

RowBlock* next_rows(RowFeed& f) {
  if (f.cur) f.line += f.cur->lines;
  if (f.done) return f.cur = nullptr;
  if (!f.ahead) {
    RowBlock& b = *f.own;
    if (f.wrapped) {
      f.wrap.base = f.line;
      read_rows_wrapped(*f.in, *f.cols, f.wrap, b);
    } else {
      read_rows(*f.in, *f.cols, b);
    }
    b.read_errno = b.err == RowErr::read ? f.in->err : 0;
    mark_nulls(b, *f.rule);
    f.done = b.last;
    return f.cur = &b;
  }
  std::unique_lock<std::mutex> lock(f.mu);
  if (f.cur) {
    for (int s = 0; s < f.slots; ++s)
      if (f.slot[static_cast<std::size_t>(s)].get() == f.cur) f.slot_chunk[static_cast<std::size_t>(s)] = -1;
    f.cv.notify_all();
  }
  std::size_t s = static_cast<std::size_t>(f.take % f.slots);
  f.cv.wait(lock, [&] { return f.slot_chunk[s] == f.take && f.slot_done[s]; });
  ++f.take;
  RowBlock* b = f.slot[s].get();
  f.done = b->last;
  return f.cur = b;
}

}  // namespace lasmean::las
