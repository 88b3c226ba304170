// libFuzzer target: the LAS row reader on any data section, read from a
// memory file the three ways the LAS run reads one, which must agree:
//   forward, in turn, block by block (read_rows, or read_rows_wrapped for a
//   wrapped file), as a pipe's data are read;
//   in chunks, the way the worker threads read a regular file
//   (read_chunk_rows on chunks of a few bytes, so that chunk ends fall
//   inside lines, values and CR LF pairs): the same rows, values and line
//   numbers, and the same refusal at the same line;
//   forward again with plain lines read by the general reader alone
//   (Columns::plain_lines off): the one-pass reader of plain lines
//   (fast_rows.h) must give the rows, values and refusals of parse_line;
//   backwards from the end (read_tail), which gives the run its last depth
//   before the rows are read: where the rows read without fault to the
//   data's end, it must find the last row's depth, or the run would say
//   that the input changed while it was read; where a section title ended
//   them and nothing but blank and comment lines follows it, it must find
//   that title.
// The first five bytes choose the reading: the number of columns (1 to 8)
// and the delimiter rule (LAS 1.2/2.0, or LAS 3.0 SPACE, COMMA or TAB),
// which of the curve columns are read, wrapped or not (LAS 1.2/2.0 only),
// the streams' block
// size, the chunk size (1 to 256 bytes; an input of more than 64 KiB gets
// 256 chunks at the most) and the rows of a forward block. The rest is the
// data section.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "las/rows.h"
#include "platform/fd_io.h"
#include "platform/text_in.h"

namespace {

using lasmean::fuzz::check;
using namespace lasmean::las;

// All a reading gives: each row's values (the depth, then the read
// columns), its line, and the fault that ended the rows.
struct Reading {
  std::vector<double> v;
  std::vector<int64_t> line;
  RowErr err = RowErr::none;
  int64_t err_line = 0;
  int found = 0;
  std::string bad;
  int64_t section_at = -1;  // where a title ended the rows
};

// Takes the rows of block b, whose first line is the data's line `base`
// (the first data line is 1).
void take(Reading& r, const RowBlock& b, int64_t base) {
  r.v.insert(r.v.end(), b.v.get(),
             b.v.get() + static_cast<std::size_t>(b.n) * static_cast<std::size_t>(b.width));
  for (int i = 0; i < b.n; ++i) r.line.push_back(base + b.line[i]);
  if (b.err != RowErr::none) {
    r.err = b.err;
    r.err_line = base + b.err_line;
    r.found = b.err == RowErr::count || b.err == RowErr::incomplete ? b.found : 0;
    r.bad = b.err == RowErr::value || b.err == RowErr::bad_depth
                ? std::string(b.bad, static_cast<std::size_t>(b.bad_n))
                : "";
  }
  if (b.section_at >= 0) r.section_at = b.section_at;
}

bool same(const Reading& a, const Reading& b) {
  return a.v.size() == b.v.size() &&
         (a.v.empty() || std::memcmp(a.v.data(), b.v.data(), a.v.size() * sizeof(double)) == 0) &&
         a.line == b.line && a.err == b.err && a.err_line == b.err_line && a.found == b.found &&
         a.bad == b.bad && a.section_at == b.section_at;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t head = 5;
  if (size < head) return 0;
  Columns c;
  c.ncols = 1 + data[0] % 8;
  c.slot.assign(static_cast<std::size_t>(c.ncols), -1);
  c.slot[0] = 0;
  c.width = 1;
  for (int k = 1; k < c.ncols; ++k)
    if (data[1] >> (k - 1) & 1) c.slot[static_cast<std::size_t>(k)] = c.width++;
  c.dlm = static_cast<Dlm>(data[0] >> 3 & 3);
  const bool wrapped = (data[2] & 1) && c.dlm == Dlm::las2;
  const std::size_t cap = (data[2] >> 1) == 127 ? lasmean::text_in_block : 64 + (data[2] >> 1) * 16u;
  // Chunks of 1 to 256 bytes, and no more than 256 of them, whatever the
  // input's size, so that a large input stays quick.
  const int64_t chunk = std::max<int64_t>(1 + data[3], static_cast<int64_t>(size - head) / 256 + 1);
  const int block_rows = 1 + data[4];
  const int fd = lasmean::fuzz::memory_file({reinterpret_cast<const char*>(data) + head, size - head});

  // Forward, as the run reads a pipe: the stream the header reader left,
  // its end at the padding.
  lasmean::TextIn in;
  lasmean::open_text_in(in, fd, cap);
  in.ctrl_z_ends = false;
  const int64_t data_end = end_data_at_padding(in);
  check(data_end >= 0, "a memory file is a regular file");
  Reading forward;
  {
    RowBlock b(c, wrapped ? wrapped_block_rows(c.ncols) : block_rows);
    WrapState ws;
    for (int64_t base = 1;; base += b.lines) {
      if (wrapped) {
        ws.base = base;
        read_rows_wrapped(in, c, ws, b);
      } else {
        read_rows(in, c, b);
      }
      take(forward, b, base);
      if (b.last) break;
    }
  }

  // The same, every line by parse_line.
  if (!wrapped) {
    Reading general;
    lasmean::TextIn gi;
    lasmean::open_text_in(gi, lasmean::reopen_for_reading(fd), cap);
    check(gi.fd >= 0, "the file reopens for the general reading");
    gi.ctrl_z_ends = false;
    gi.limit = in.limit;
    check(lasmean::seek_text_in(gi, 0), "the general reading starts at the data");
    Columns g = c;
    g.plain_lines = false;
    RowBlock b(g, block_rows);
    for (int64_t base = 1;; base += b.lines) {
      read_rows(gi, g, b);
      take(general, b, base);
      if (b.last) break;
    }
    lasmean::close_text_in(gi);
    check(same(forward, general), "plain lines read in one pass give parse_line's rows");
  }

  // In chunks, as the worker threads read a regular file: each through a
  // stream of its own, which ends where the data end, its reads stopping
  // short of the chunk's end and going past it only in small steps, for
  // the line that crosses it.
  if (!wrapped) {
    Reading chunked;
    lasmean::TextIn ci;
    lasmean::open_text_in(ci, lasmean::reopen_for_reading(fd), cap);
    check(ci.fd >= 0, "the file reopens for a chunk's stream");
    ci.ctrl_z_ends = false;
    ci.limit = in.limit;
    RowBlock b(c, static_cast<int>(chunk / (2 * c.ncols)) + 4);  // as the feed sizes a chunk's block
    int64_t base = 1;
    for (int64_t j = 0;; ++j) {
      check(j <= data_end / chunk + 2, "the chunks end with the data");
      check(lasmean::seek_text_in(ci, j * chunk), "a chunk's stream seeks");
      lasmean::limit_reads(ci, (j + 1) * chunk);
      read_chunk_rows(ci, ci.fd, j * chunk, (j + 1) * chunk, j == 0, c, b);
      take(chunked, b, base);
      base += b.lines;
      if (b.last) break;
    }
    lasmean::close_text_in(ci);
    check(same(forward, chunked), "the rows read in chunks are the rows read in turn");
  }

  // Backwards, for the end of the grid.
  const TailRead tail = read_tail(fd, 0, data_end, c, wrapped);
  if (forward.err == RowErr::none && forward.section_at < 0 && !forward.line.empty()) {
    check(tail.kind == Tail::row, "the tail gives a depth where the rows read without fault");
    check(tail.depth == forward.v[forward.v.size() - static_cast<std::size_t>(c.width)],
          "the tail's depth is the last row's");
  }
  if (forward.err == RowErr::none && forward.section_at >= 0) {
    // Only blank and comment lines behind the title (by the rule's blanks):
    // the tail finds it.
    std::string_view rest(reinterpret_cast<const char*>(data) + head + forward.section_at,
                          static_cast<std::size_t>(data_end - forward.section_at));
    rest.remove_prefix(std::min(rest.size(), rest.find_first_of("\r\n")));
    bool only_blank = true;
    for (std::size_t i = 0; i < rest.size() && only_blank;) {
      std::size_t e = std::min(rest.size(), rest.find_first_of("\r\n", i));
      std::string_view line = rest.substr(i, e - i);
      // A tab is a blank but under TAB, where it parts items.
      std::size_t k = line.find_first_not_of(c.dlm == Dlm::tab ? " " : " \t");
      only_blank = k == std::string_view::npos || line[k] == '#';
      i = e + 1;
    }
    if (only_blank) check(tail.kind == Tail::section, "the tail finds the title that ends the rows");
  }
  lasmean::close_text_in(in);
  return 0;
}
