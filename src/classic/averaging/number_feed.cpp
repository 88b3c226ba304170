// Chunked scanning ahead. Chunk j covers the file bytes [data_off + j C,
// data_off + (j + 1) C). A run of non-blank characters belongs to the chunk
// in which it starts, and its owner scans the whole run, reading past the
// chunk's end as far as it goes. Everything else a chunk's worker does
// stays within the chunk: the rest of a run from the chunk before is
// skipped only up to the chunk's end, and so are blanks, so that a long
// run of either is gone through once, not once per chunk it covers. The
// workers are the chunk scheduler's (platform/chunk_scheduler.h); each
// counts the line feeds of its chunk, and the pass adds them up as it takes
// the chunks in order.
#include "classic/averaging/number_feed.h"

#include <sys/stat.h>

#include <algorithm>
#include <cassert>
#include <memory>

#include "platform/threads.h"

namespace lasmean::classic {

// The first row and the next row's depth fit the starting block.
static_assert(line_ring >= 2 + max_curves, "the staged numbers must fit the starting block");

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
    b.err = in.err != 0;
    b.stop = in.line;
    if (r == Scan::bad) set_bad(in, b);
    return;
  }
  b.line_at[0] = in.line;
  b.n = 1;
}

#if defined(__SSE2__)
// Plain decimals taken by the 16-byte fast path into the block, behind
// those it holds, while they start before `lim` and the block has room;
// the first token it declines is left where it starts.
inline void take_plain(TextIn& in, const char* lim, FeedBlock& b) {
  int n = b.n;
  while (in.p < lim && n < b.cap) {
    int lf;
    const int e = scan_plain16(in.p, b.v[n], &lf);
    if (e < 0) break;
    in.p += e;
    in.line += lf;
    b.line_at[n & (line_ring - 1)] = in.line;
    ++n;
  }
  b.n = n;
}
#endif

// Numbers in turn, as many as the stream's block already holds for the
// 16-byte fast path, which is scan_float's own first step, taken from
// here without a call per number; when it takes none, one number as
// scan_float takes it, reading if it must. So the stream reads nothing that
// a scan number by number would not have read, and waits for no input it
// would not have waited for; an error or the end is met only after the
// numbers before it are handed out, as there.
void scan_buffered(TextIn& in, FeedBlock& b) {
#if defined(__SSE2__)
  b.n = 0;
  b.last = Scan::ok;
  const char* lim = in.end - scan_lookahead;
  take_plain(in, lim, b);
  if (b.n > 0) return;
#endif
  scan_one(in, b);
}

// The common case of a chunk's runs, each one plain decimal between white
// space, taken straight from the 16-byte fast path, without the general
// step's skip before every number and its look behind it. `in` stands at
// white space or at a run's start (never inside a run). Taken only while
// the token starts before `to`, so that every run still belongs to the chunk
// it starts in, and only while the block has room and the stream holds the
// fast path's lookahead. A token the fast path declines (no white space
// behind it within 16 bytes, more than 8 digits a side, too near a halfway
// point, any other form) is left where it starts, for the general step,
// which reads its run from there: the same numbers, lines and ends as that
// step alone gives.
void scan_plain_runs(TextIn& in, int64_t to, FeedBlock& b) {
#if defined(__SSE2__)
  for (;;) {
    const int64_t room = to - text_in_offset(in) - 16;  // a token starting before p + 16 starts before `to`
    if (room <= 0) return;
    const char* lim = in.end - scan_lookahead;
    if (room < lim - in.p) lim = in.p + room;
    take_plain(in, lim, b);
    if (in.p < lim || b.n == b.cap) return;  // declined, or the block is full
    if (to - text_in_offset(in) <= 16 || in.eof || !fill(in)) return;
  }
#else
  (void)in;
  (void)to;
  (void)b;
#endif
}

// The runs that start in chunk j, [from, to), read from `in`, positioned at
// `from`. True when no chunk behind it is needed.
bool scan_chunk(TextIn& in, int64_t j, int64_t from, int64_t to, FeedBlock& b) {
  b.n = 0;
  b.last = Scan::ok;
  b.err = false;
  b.resume = -1;
  b.lines = 0;
  in.line = 1;  // lines from the chunk's start
  auto finish = [&](Scan last) {
    b.last = last;
    b.err = in.err != 0;  // a failed seek ends the chunk here too, at once
    b.lines = in.line - 1;
    if (last == Scan::bad) set_bad(in, b);
    return last != Scan::ok || b.resume >= 0;
  };
  if (j > 0 && !space_before(in, from)) {
    // The rest of a run that started in the chunk before is that chunk's:
    // skipped here, but not past this chunk's end.
    Skipped k = skip_kind_to(in, false, to);
    if (k == Skipped::at_limit) return finish(Scan::ok);  // the whole chunk is that run
    if (k == Skipped::at_end) return finish(Scan::end);
  }
  for (;;) {
    scan_plain_runs(in, to, b);
    Skipped k = skip_kind_to(in, true, to);
    if (k == Skipped::at_end) return finish(Scan::end);
    if (k == Skipped::at_limit) return finish(Scan::ok);  // the next run is the next chunk's
    if (in.cancel && in.cancel->load(std::memory_order_relaxed))
      return finish(Scan::end);  // no longer wanted
    for (;;) {                   // the numbers of one run
      if (b.n == b.cap) {
        b.resume = text_in_offset(in);
        b.resume_line = in.line;
        return finish(Scan::ok);
      }
      Scan r = scan_float(in, b.v[b.n]);
      if (r != Scan::ok) {
        b.stop = in.line;
        return finish(r);
      }
      b.line_at[b.n & (line_ring - 1)] = in.line;
      ++b.n;
      int c = peek_byte(in);
      if (c < 0 || is_space(static_cast<unsigned char>(c))) break;
    }
  }
}

// Takes over the numbers of block b; a chunk's lines become input lines.
void take(NumberFeed& f, FeedBlock* b, bool chunked) {
  if (chunked) {
    const int64_t shift = f.line_base - 1;
    for (int i = std::max(0, b->n - line_ring); i < b->n; ++i) b->line_at[i & (line_ring - 1)] += shift;
    b->stop += shift;
    b->resume_line += shift;
    f.line_base += b->lines;
  }
  b->base = f.next_base;
  f.next_base += b->n;
  for (int i = std::max(0, b->n - line_ring); i < b->n; ++i)
    f.ring[(b->base + i) & (line_ring - 1)] = b->line_at[i & (line_ring - 1)];
  f.cur = b;
  f.p = b->v;
  f.end = b->v + b->n;
}

}  // namespace

void stage_first_rows(NumberFeed& f, TextIn& in, int need, bool wrapped, FirstRows& r) {
  FeedBlock& b = f.start;
  b.n = 0;
  b.last = Scan::ok;
  b.err = false;
  r = FirstRows{};
  int index = 0;  // numbers read
  auto ended = [&](Scan last) {
    if (r.count < 0 && index > 0) {
      r.count = index;
      r.cut = last == Scan::bad;
    }
    b.last = last;
    b.err = in.err != 0;
    b.stop = in.line;
    if (last == Scan::bad) set_bad(in, b);
  };
  for (;;) {
    // White space, its line feeds counted as the scanner counts them; a CR
    // ends a line too.
    bool line_end = false;
    for (;;) {
      if (in.p == in.end && !fill(in)) break;
      const unsigned char c = static_cast<unsigned char>(*in.p);
      if (!is_space(c)) break;
      if (c == '\n') ++in.line;
      line_end |= c == '\n' || c == '\r';
      ++in.p;
    }
    if (line_end && index > 0 && r.count < 0) r.count = index;
    if (wrapped ? index > need : r.count >= 0 && (r.count != need || index > need)) break;
    while (in.end - in.p < scan_lookahead && !in.eof)
      if (!fill(in)) break;
    if (in.p == in.end) {
      ended(Scan::end);
      break;
    }
    // The depths at double precision, from the same bytes the scanner
    // reads, when they lie whole in the block (read on for a long one, as
    // far as the block holds, so that a pipe's small reads judge it as a
    // file's would).
    const bool depth = index == 0 || index == need;
    const char* s = in.p;
    std::size_t left = static_cast<std::size_t>(in.end - in.p);
    std::size_t n = match_decimal(s, in.end);
    while (depth && n > 0 && n + 3 >= left && !in.eof && fill(in)) {
      s = in.p;
      left = static_cast<std::size_t>(in.end - in.p);
      n = match_decimal(s, in.end);
    }
    const bool whole = n > 0 && (in.eof || n + 3 < left);
    double d = 0;
    if (depth && whole) d = decimal_to_double(s, s + n);
    float v;
    Scan sc = scan_float(in, v);
    if (sc != Scan::ok) {
      ended(sc);
      break;
    }
    if (depth) {
      if (!whole || in.p != s + n) r.judged = false;
      (index == 0 ? r.d0 : r.d1) = d;
    }
    if (b.n < b.cap) {
      b.v[b.n] = v;
      b.line_at[b.n & (line_ring - 1)] = in.line;
      ++b.n;
    }
    ++index;
  }
  r.staged = b.n;
}

void open_feed(NumberFeed& f, TextIn& in, int workers, int64_t chunk, int64_t min_chunks) {
  f.in = &in;
  f.next_base = 0;
  take(f, &f.start, false);  // the staged numbers, with their lines
  struct stat st {};
  f.ahead =
      f.start.last == Scan::ok && workers > 0 && !in.eof && ::fstat(in.fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!f.ahead) return;
  f.data_off = text_in_offset(in);
  f.line_base = in.line;
  ChunkSetup setup;
  setup.fd = in.fd;
  setup.data_off = f.data_off;
  setup.size_hint = st.st_size - f.data_off;
  setup.chunk = chunk;
  setup.stream_cap = 64 * 1024;
  setup.workers = workers;
  setup.min_chunks = min_chunks;
  setup.spin = workers < usable_cores();  // the workers and the pass each have a core
  // A chunk holds at most one number every two bytes, odd runs aside.
  const int cap = static_cast<int>(chunk / 2 + 4000);
  f.ahead = f.chunks.start(
      setup, [cap] { return std::make_unique<FeedBlock>(cap); }, scan_chunk,
      [&](TextIn& s) { s.cr_to_lf = in.cr_to_lf; });  // lines counted as the header's were
}

void close_feed(NumberFeed& f) {
  f.chunks.stop();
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
      b = f.chunks.next();  // the block just read goes back to the workers
      assert(b);            // the block before was no chunk's last: the next one comes
    } else {
      b = &f.own;
      scan_buffered(*f.in, *b);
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
