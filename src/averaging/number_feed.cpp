// The scanner thread and the hand-over of blocks. The data pass owns the
// input stream again only after close_feed.
#include "averaging/number_feed.h"

#include <sys/stat.h>

namespace lasmean {

namespace {

// Scans up to `limit` numbers into b, recording where the scan stopped.
void scan_block(TextIn& in, FeedBlock& b, int limit) {
  b.n = 0;
  b.last = Scan::ok;
  while (b.n < limit) {
    Scan r = scan_float(in, b.v[b.n]);
    if (r != Scan::ok) [[unlikely]] {
      b.last = r;
      b.err = in.err;
      b.line = in.line;
      if (r == Scan::bad) offending_text(in, b.bad, sizeof b.bad);
      return;
    }
    b.lines[(b.base + b.n) & 7] = in.line;
    ++b.n;
  }
}

void scanner(NumberFeed& f) {
  int64_t base = 0;
  for (int i = 0;; i = (i + 1) % NumberFeed::nblocks) {
    {
      std::unique_lock<std::mutex> lock(f.mu);
      // Blocks are filled and given back in ring order, so block i is free
      // while fewer than all are out.
      f.cv.wait(lock, [&] { return f.stop || f.filled < NumberFeed::nblocks; });
      if (f.stop) return;
    }
    FeedBlock& b = f.blocks[i];
    b.base = base;
    scan_block(*f.in, b, FeedBlock::size);
    base += b.n;
    {
      std::lock_guard<std::mutex> lock(f.mu);
      ++f.filled;
    }
    f.cv.notify_all();
    if (b.last != Scan::ok) return;
  }
}

}  // namespace

void open_feed(NumberFeed& f, TextIn& in) {
  f.in = &in;
  struct stat st{};
  f.ahead = ::fstat(in.fd, &st) == 0 && S_ISREG(st.st_mode);
  f.filled = f.head = 0;
  f.stop = false;
  // An empty block to start from: the first next_number asks for more.
  f.cur = &f.start;
  f.start.n = 0;
  f.start.base = 0;
  f.start.last = Scan::ok;
  f.p = f.end = f.start.v;
  if (f.ahead) f.scanner = std::thread(scanner, std::ref(f));
}

void close_feed(NumberFeed& f) {
  if (!f.scanner.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(f.mu);
    f.stop = true;
  }
  f.cv.notify_all();
  f.scanner.join();
}

Scan next_block(NumberFeed& f, float& out) {
  FeedBlock* b = f.cur;
  if (b->last != Scan::ok) return b->last;  // the end, or the offending text: they stay
  for (int i = 0; i < 8; ++i) f.tail[i] = b->lines[i];
  int64_t base = b->base + b->n;
  if (f.ahead) {
    std::unique_lock<std::mutex> lock(f.mu);
    // The block just read goes back to the scanner; the pass then holds
    // none, so any block still out is one to take.
    if (b != &f.start) --f.filled;
    f.cv.notify_all();
    f.cv.wait(lock, [&] { return f.filled > 0; });
    b = &f.blocks[f.head];
    f.head = (f.head + 1) % NumberFeed::nblocks;
  } else {
    // One number at a time, in this thread.
    b = &f.blocks[0];
    b->base = base;
    scan_block(*f.in, *b, 1);
  }
  f.cur = b;
  f.p = b->v;
  f.end = b->v + b->n;
  if (f.p < f.end) {
    out = *f.p++;
    return Scan::ok;
  }
  return b->last;
}

int64_t feed_line_of(const NumberFeed& f, int64_t index) {
  return index >= f.cur->base ? f.cur->lines[index & 7] : f.tail[index & 7];
}

}  // namespace lasmean
