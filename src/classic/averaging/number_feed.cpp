// Chunked scanning ahead. Chunk j covers the file bytes [data_off + j C,
// data_off + (j + 1) C). A run of non-blank characters belongs to the chunk
// in which it starts, and its owner scans the whole run, reading past the
// chunk's end as far as it goes. Everything else a chunk's worker does
// stays within the chunk: the rest of a run from the chunk before is
// skipped only up to the chunk's end, and so are blanks, so that a long
// run of either is gone through once, not once per chunk it covers. Each
// worker reads through a descriptor of its own (a new open of the same
// file, so with an offset of its own) and counts the line feeds of its
// chunk; the pass adds them up as it takes the chunks in order.
#include "classic/averaging/number_feed.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/fd_io.h"

namespace lasmean::classic {

namespace {

void set_bad(TextIn& in, FeedBlock& b) {
  b.bad_n = offending_text(in, b.bad, sizeof b.bad);
}

// One number in turn from the stream, with its line.
void scan_one(TextIn& in, FeedBlock& b) {
  b.n = 0;
  b.last = Scan::ok;
  Scan r = scan_float(in, b.v[0]);
  if (r != Scan::ok) {
    b.last = r;
    b.err = in.err;
    b.stop = in.line;
    if (r == Scan::bad) set_bad(in, b);
    return;
  }
  b.at[0] = in.line;
  b.n = 1;
}

// The runs that start in chunk j.
void scan_chunk(NumberFeed& f, TextIn& in, int64_t j, FeedBlock& b) {
  const int64_t from = f.data_off + j * NumberFeed::chunk, to = from + NumberFeed::chunk;
  b.n = 0;
  b.last = Scan::ok;
  b.err = false;
  b.resume = -1;
  b.lines = 0;
  in.line = 1;  // lines from the chunk's start
  if (!seek_text_in(in, from)) {
    b.last = Scan::end;
    b.err = true;
    return;
  }
  auto finish = [&](Scan last) {
    b.last = last;
    b.err = in.err;
    b.lines = in.line - 1;
  };
  if (j > 0 && !space_before(in, from)) {
    // The rest of a run that started in the chunk before is that chunk's:
    // skipped here, but not past this chunk's end.
    Skipped k = skip_kind_to(in, false, to);
    if (k == Skipped::at_limit) return finish(Scan::ok);  // the whole chunk is that run
    if (k == Skipped::at_end) return finish(Scan::end);
  }
  for (;;) {
    Skipped k = skip_kind_to(in, true, to);
    if (k == Skipped::at_end) return finish(Scan::end);
    if (k == Skipped::at_limit) return finish(Scan::ok);  // the next run is the next chunk's
    if (f.stop_all.load(std::memory_order_relaxed)) return finish(Scan::end);
    for (;;) {  // the numbers of one run
      if (b.n == b.cap) {
        b.resume = text_in_offset(in);
        b.resume_line = in.line;
        return finish(Scan::ok);
      }
      Scan r = scan_float(in, b.v[b.n]);
      if (r != Scan::ok) {
        b.stop = in.line;
        if (r == Scan::bad) set_bad(in, b);
        return finish(r);
      }
      b.at[b.n & (line_ring - 1)] = in.line;
      ++b.n;
      int c = peek_byte(in);
      if (c < 0 || is_space(static_cast<unsigned char>(c))) break;
    }
  }
}

void worker(NumberFeed& f, int w, int fd) {
  TextIn in;
  open_text_in(in, fd, 32 * 1024);
  in.cr_to_lf = f.in->cr_to_lf;  // lines counted as the header's were
  in.cancel = &f.stop_all;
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
    scan_chunk(f, in, j, b);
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

// Takes over the numbers of block b; a chunk's lines become input lines.
void take(NumberFeed& f, FeedBlock* b, bool chunked) {
  if (chunked) {
    const int64_t shift = f.line_base - 1;
    for (int i = std::max(0, b->n - line_ring); i < b->n; ++i) b->at[i & (line_ring - 1)] += shift;
    b->stop += shift;
    b->resume_line += shift;
    f.line_base += b->lines;
  }
  b->base = f.next_base;
  f.next_base += b->n;
  for (int i = std::max(0, b->n - line_ring); i < b->n; ++i)
    f.ring[(b->base + i) & (line_ring - 1)] = b->at[i & (line_ring - 1)];
  f.cur = b;
  f.p = b->v;
  f.end = b->v + b->n;
}

// Stops and joins the workers that run.
void stop_workers(NumberFeed& f) {
  {
    std::lock_guard<std::mutex> lock(f.mu);
    f.stop_all = true;
  }
  f.cv.notify_all();
  for (auto& t : f.threads) t.join();
  f.threads.clear();
}

// The workers, their descriptors and blocks. False when any of them cannot
// be had (no /proc, no memory, no thread): the file is then scanned in
// turn, as a pipe is.
bool start_workers(NumberFeed& f) {
  unsigned hw = std::thread::hardware_concurrency();
  int want = static_cast<int>(std::clamp(hw > 1 ? hw - 1 : 1u, 1u, 3u));
  std::vector<int> fds;
  try {
    for (int w = 0; w < want; ++w) {
      int fd = reopen_for_reading(f.in->fd);
      if (fd < 0) break;
      fds.push_back(fd);
    }
    if (fds.empty()) return false;
    f.workers = static_cast<int>(fds.size());
    f.slots = 2 * f.workers;
    for (int s = 0; s < f.slots; ++s) f.slot.push_back(std::make_unique<FeedBlock>(NumberFeed::block));
    f.slot_chunk.assign(static_cast<std::size_t>(f.slots), -1);
    f.slot_done.assign(static_cast<std::size_t>(f.slots), false);
    f.take = 0;
    f.last_chunk = INT64_MAX;  // before any worker starts: no lock needed yet
    f.stop_all = false;
    f.threads.reserve(fds.size());
    for (std::size_t w = 0; w < fds.size(); ++w) {
      f.threads.emplace_back(worker, std::ref(f), static_cast<int>(w), fds[w]);
      fds[w] = -1;  // the worker's now
    }
    return true;
  } catch (const std::exception&) {  // std::system_error or std::bad_alloc
    stop_workers(f);
    for (int fd : fds)
      if (fd >= 0) close_fd(fd);
    f.slot.clear();
    return false;
  }
}

}  // namespace

void open_feed(NumberFeed& f, TextIn& in) {
  f.in = &in;
  f.start.n = 0;
  f.start.last = Scan::ok;
  f.cur = &f.start;
  f.p = f.end = f.start.v;
  f.next_base = 0;
  struct stat st {};
  f.ahead = !in.eof && ::fstat(in.fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!f.ahead) return;
  f.data_off = text_in_offset(in);
  f.line_base = in.line;
  f.ahead = start_workers(f);
}

NumberFeed::~NumberFeed() {
  stop_workers(*this);
}

void close_feed(NumberFeed& f) {
  stop_workers(f);
}

Scan next_block(NumberFeed& f, float& out) {
  for (;;) {
    FeedBlock* b = f.cur;
    if (b->last != Scan::ok) return b->last;  // the end or the offending text: they stay
    if (f.ahead && b->resume >= 0) {
      // A block full of one odd run: scan on in turn from where it stopped,
      // through the pass's own stream.
      close_feed(f);
      f.ahead = false;
      f.in->line = b->resume_line;
      if (!seek_text_in(*f.in, b->resume)) {
        f.own.n = 0;
        f.own.last = Scan::end;
        f.own.err = true;
        take(f, &f.own, false);
        return Scan::end;
      }
    }
    bool chunked = f.ahead;
    if (f.ahead) {
      std::unique_lock<std::mutex> lock(f.mu);
      if (b != &f.start) {
        // The block just read goes back to the workers.
        for (int s = 0; s < f.slots; ++s)
          if (f.slot[static_cast<std::size_t>(s)].get() == b) f.slot_chunk[static_cast<std::size_t>(s)] = -1;
        f.cv.notify_all();
      }
      int s = static_cast<int>(f.take % f.slots);
      f.cv.wait(lock, [&] {
        return f.slot_chunk[static_cast<std::size_t>(s)] == f.take &&
               f.slot_done[static_cast<std::size_t>(s)];
      });
      ++f.take;
      b = f.slot[static_cast<std::size_t>(s)].get();
    } else {
      b = &f.own;
      scan_one(*f.in, *b);
    }
    take(f, b, chunked);
    if (f.p < f.end) {
      out = *f.p++;
      return Scan::ok;
    }
  }
}

int64_t feed_line_of(const NumberFeed& f, int64_t index) {
  return f.ring[index & (line_ring - 1)];
}

int64_t feed_bad_line(const NumberFeed& f) {
  return f.cur->stop;
}

}  // namespace lasmean::classic
