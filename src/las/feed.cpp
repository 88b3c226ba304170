// Chunked parsing ahead: chunk j covers the bytes [data_off + j C,
// data_off + (j + 1) C), and a line belongs to the chunk in which it
// starts. The workers are the chunk scheduler's (platform/chunk_scheduler.h).
#include "las/feed.h"

#include <sys/stat.h>

#include <algorithm>
#include <cassert>

#include "platform/text_in.h"
#include "platform/threads.h"

namespace lasmean::las {

namespace {

int chunk_rows(int64_t chunk, int ncols) {
  return static_cast<int>(chunk / (2 * ncols)) + 4;
}

// The input's size when it is a regular file (padding at its end is no
// data), -1 for any other.
int64_t regular_size(const TextIn& in) {
  struct stat st {};
  if (in.src || ::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return std::min<int64_t>(st.st_size, in.limit);
}

}  // namespace

int feed_workers_wanted(const TextIn& in, bool wrapped) {
  const int64_t size = regular_size(in);
  if (size < 0 || wrapped || in.eof) return 0;
  const int64_t chunks = (size - text_in_offset(in) + RowFeed::chunk - 1) / RowFeed::chunk;
  if (chunks < chunks_for_workers) return 0;
  return static_cast<int>(std::min<int64_t>(INT32_MAX, chunks - 1));
}

void open_feed(RowFeed& f, TextIn& in, const Columns& c, const NullRule& rule, bool wrapped, int workers,
               int64_t chunk, int64_t min_chunks) {
  f.in = &in;
  f.rule = &rule;
  f.cols = &c;
  f.wrapped = wrapped;
  f.line = in.line;
  f.data_off = text_in_offset(in);
  f.done = false;
  f.cur = nullptr;
  const int64_t size = regular_size(in);
  if (size >= 0) f.size = size;
  f.ahead = size >= 0 && !wrapped && !in.eof && workers > 0;
  if (f.ahead) {
    ChunkSetup setup;
    setup.fd = in.fd;
    setup.data_off = f.data_off;
    setup.size_hint = f.size - f.data_off;
    setup.chunk = chunk;
    setup.workers = workers;
    setup.min_chunks = min_chunks;
    setup.spin = workers < usable_cores();  // the workers and the run each have a core
    setup.stream_cap = text_in_block;       // the longest line a worker takes is the longest the run takes
    const int rows = chunk_rows(chunk, c.ncols);
    // No threads to be had (a low ulimit -v): parse in turn.
    f.ahead = f.chunks.start(
        setup, [&] { return std::make_unique<RowBlock>(c, rows); },
        [&f](TextIn& w, int64_t j, int64_t from, int64_t to, RowBlock& b) {
          read_chunk_rows(w, w.fd, from, to, j == 0, *f.cols, b);
          b.read_errno = b.err == RowErr::read ? w.err : 0;
          mark_nulls(b, *f.rule);
          return b.last;
        },
        [&](TextIn& w) {
          w.ctrl_z_ends = false;
          w.limit = in.limit;  // where the data end, the padding behind them left out
        });
  }
  if (!f.ahead)
    f.own = std::make_unique<RowBlock>(c, wrapped ? wrapped_block_rows(c.ncols) : turn_block_rows(c.width));
}

void close_feed(RowFeed& f) {
  f.chunks.stop();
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
  RowBlock* b = f.chunks.next();  // the block read before goes back to the workers
  assert(b);                      // it was no chunk's last: the next one comes
  f.done = b->last;
  return f.cur = b;
}

}  // namespace lasmean::las
