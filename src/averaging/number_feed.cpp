// Chunked scanning ahead. Chunk j covers the file bytes [data_off + j C,
// data_off + (j + 1) C). A run of non-blank characters belongs to the chunk
// in which it starts, and its owner scans the whole run, reading past the
// chunk's end as far as it goes; the next chunk's worker skips the run's
// rest. Each worker reads through a descriptor of its own (a new open of
// the same file, so with an offset of its own). Line numbers are needed
// only for messages; they are counted from the data's start when asked.
#include "averaging/number_feed.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lasmean {

namespace {

// Line feeds in the file between two offsets.
int64_t count_lf(int fd, int64_t from, int64_t to) {
  char b[65536];
  int64_t n = 0;
  while (from < to) {
    ssize_t r = ::pread(fd, b, static_cast<std::size_t>(std::min<int64_t>(to - from, sizeof b)), from);
    if (r <= 0) break;
    for (ssize_t i = 0; i < r; ++i) n += b[i] == '\n';
    from += r;
  }
  return n;
}

int64_t line_at(const NumberFeed& f, int64_t off) {
  return f.data_line + count_lf(f.in->fd, f.data_off, off);
}

int reopen(int fd) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  return ::open(path, O_RDONLY | O_CLOEXEC);
}

// One number in turn from the stream, with its line.
void scan_one(TextIn& in, FeedBlock& b) {
  b.n = 0;
  b.last = Scan::ok;
  b.by_line = true;
  Scan r = scan_float(in, b.v[0]);
  if (r != Scan::ok) {
    b.last = r;
    b.err = in.err;
    b.stop = in.line;
    if (r == Scan::bad) offending_text(in, b.bad, sizeof b.bad);
    return;
  }
  b.at[0] = in.line;
  b.n = 1;
}

// The runs that start in chunk j.
void scan_chunk(NumberFeed& f, TextIn& in, int fd, int64_t j, FeedBlock& b) {
  const int64_t from = f.data_off + j * NumberFeed::chunk, to = from + NumberFeed::chunk;
  b.n = 0;
  b.last = Scan::ok;
  b.err = false;
  b.resume = -1;
  b.by_line = false;
  ::lseek(fd, from, SEEK_SET);
  in.p = in.end = in.store.get();
  *in.end = 0;
  in.eof = in.err = false;
  in.base = from;
  if (j > 0) {
    // The rest of a run that started in the chunk before is that chunk's.
    char c = ' ';
    if (::pread(fd, &c, 1, from - 1) == 1 && !is_space(static_cast<unsigned char>(c))) {
      for (;;) {
        if (in.p == in.end && !fill(in)) break;
        if (is_space(static_cast<unsigned char>(*in.p))) break;
        ++in.p;
      }
    }
  }
  for (;;) {
    if (!skip_space(in)) {
      b.last = Scan::end;
      b.err = in.err;
      return;
    }
    if (text_in_offset(in) >= to) return;  // the next run is the next chunk's
    for (;;) {  // the numbers of one run
      if (b.n == b.cap) {
        b.resume = text_in_offset(in);
        return;
      }
      Scan r = scan_float(in, b.v[b.n]);
      if (r != Scan::ok) {
        b.last = r;
        b.err = in.err;
        b.stop = text_in_offset(in);
        if (r == Scan::bad) offending_text(in, b.bad, sizeof b.bad);
        return;
      }
      b.at[b.n & 7] = text_in_offset(in);
      ++b.n;
      if (in.p == in.end) fill(in);
      if (in.p == in.end || is_space(static_cast<unsigned char>(*in.p))) break;
    }
  }
}

void worker(NumberFeed& f, int w, int fd) {
  TextIn in;
  open_text_in(in, fd, 32 * 1024);
  for (int64_t j = w;; j += f.workers) {
    int s = static_cast<int>(j % f.slots);
    {
      std::unique_lock<std::mutex> lock(f.mu);
      f.cv.wait(lock, [&] { return f.stop_all || j > f.last_chunk || f.slot_chunk[s] < 0; });
      if (f.stop_all || j > f.last_chunk) break;
      f.slot_chunk[s] = j;
      f.slot_done[s] = false;
    }
    FeedBlock& b = *f.slot[s];
    scan_chunk(f, in, fd, j, b);
    bool final = b.last != Scan::ok || b.resume >= 0;
    {
      std::lock_guard<std::mutex> lock(f.mu);
      f.slot_done[s] = true;
      if (final && j < f.last_chunk) f.last_chunk = j;
    }
    f.cv.notify_all();
  }
  close_text_in(in);
}

// Takes over the numbers of block b.
void take(NumberFeed& f, FeedBlock* b) {
  b->base = f.next_base;
  f.next_base += b->n;
  for (int i = std::max(0, b->n - 8); i < b->n; ++i) {
    f.ring[(b->base + i) & 7] = b->at[i & 7];
    f.ring_by_line[(b->base + i) & 7] = b->by_line;
  }
  f.cur = b;
  f.p = b->v;
  f.end = b->v + b->n;
}

}  // namespace

void open_feed(NumberFeed& f, TextIn& in) {
  f.in = &in;
  f.start.n = 0;
  f.start.last = Scan::ok;
  f.cur = &f.start;
  f.p = f.end = f.start.v;
  f.next_base = 0;
  struct stat st{};
  f.ahead = !in.eof && ::fstat(in.fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!f.ahead) return;
  f.data_off = text_in_offset(in);
  f.data_line = in.line;
  unsigned hw = std::thread::hardware_concurrency();
  f.workers = static_cast<int>(std::clamp(hw > 1 ? hw - 1 : 1u, 1u, 3u));
  std::vector<int> fds;
  for (int w = 0; w < f.workers; ++w) {
    int fd = reopen(in.fd);
    if (fd < 0) break;
    fds.push_back(fd);
  }
  if (fds.empty()) {  // no /proc: scan in turn
    f.ahead = false;
    return;
  }
  f.workers = static_cast<int>(fds.size());
  f.slots = 2 * f.workers;
  for (int s = 0; s < f.slots; ++s) f.slot.push_back(std::make_unique<FeedBlock>(NumberFeed::block));
  f.slot_chunk.assign(static_cast<std::size_t>(f.slots), -1);
  f.slot_done.assign(static_cast<std::size_t>(f.slots), false);
  f.take = 0;
  f.last_chunk = INT64_MAX;
  f.stop_all = false;
  for (int w = 0; w < f.workers; ++w) f.threads.emplace_back(worker, std::ref(f), w, fds[static_cast<std::size_t>(w)]);
}

void close_feed(NumberFeed& f) {
  {
    std::lock_guard<std::mutex> lock(f.mu);
    f.stop_all = true;
  }
  f.cv.notify_all();
  for (auto& t : f.threads) t.join();
  f.threads.clear();
  if (f.resumed) {
    close_text_in(*f.resumed);
    f.resumed.reset();
  }
}

Scan next_block(NumberFeed& f, float& out) {
  for (;;) {
    FeedBlock* b = f.cur;
    if (b->last != Scan::ok) return b->last;  // the end or the offending text: they stay
    if (f.ahead && b->resume >= 0) {
      // A block full of one odd run: scan on in turn from where it stopped.
      close_feed(f);
      f.ahead = false;
      f.resumed = std::make_unique<TextIn>();
      open_text_in(*f.resumed, reopen(f.in->fd), text_in_block, b->resume);
      ::lseek(f.resumed->fd, b->resume, SEEK_SET);
      f.resumed->line = line_at(f, b->resume);
    }
    if (f.ahead) {
      std::unique_lock<std::mutex> lock(f.mu);
      if (b != &f.start) {
        // The block just read goes back to the workers.
        for (int s = 0; s < f.slots; ++s)
          if (f.slot[static_cast<std::size_t>(s)].get() == b) f.slot_chunk[static_cast<std::size_t>(s)] = -1;
        f.cv.notify_all();
      }
      int s = static_cast<int>(f.take % f.slots);
      f.cv.wait(lock, [&] { return f.slot_chunk[static_cast<std::size_t>(s)] == f.take && f.slot_done[static_cast<std::size_t>(s)]; });
      ++f.take;
      b = f.slot[static_cast<std::size_t>(s)].get();
    } else {
      b = &f.own;
      scan_one(f.resumed ? *f.resumed : *f.in, *b);
    }
    take(f, b);
    if (f.p < f.end) {
      out = *f.p++;
      return Scan::ok;
    }
  }
}

int64_t feed_line_of(const NumberFeed& f, int64_t index) {
  int64_t v = f.ring[index & 7];
  return f.ring_by_line[index & 7] ? v : line_at(f, v);
}

int64_t feed_bad_line(const NumberFeed& f) {
  return f.cur->by_line ? f.cur->stop : line_at(f, f.cur->stop);
}

}  // namespace lasmean
