// The LAS run's row feed in chunks far smaller than a block, so that chunk
// ends fall everywhere (in values, in CR LF pairs, in comments, in lines
// many chunks long), against the same bytes read in turn from a FIFO: the
// same rows, lines, nulls, sentinel counts and end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>

#include "las/feed.h"
#include "las/rows.h"
#include "platform/text_in.h"
#include "support/helpers.h"

namespace lasmean::las {
namespace {

// Everything the run can learn from the feed: each row's line and values
// (their bits, nulls marked), the sentinels counted, and how the rows ended.
std::string transcript(RowFeed& f) {
  std::string t;
  int64_t sentinels = 0;
  const RowBlock* last = nullptr;
  int64_t last_line = 0;
  for (RowBlock* b; (b = next_rows(f)) != nullptr;) {
    for (int i = 0; i < b->n; ++i) {
      t += std::to_string(f.line + b->line[i]);
      t += ':';
      for (int k = 0; k < b->width; ++k) {
        uint64_t bits;
        std::memcpy(&bits, &b->v[static_cast<std::size_t>(i * b->width + k)], sizeof bits);
        t += ' ';
        t += k > 0 && !b->ok[static_cast<std::size_t>(i * (b->width - 1) + k - 1)] ? "null"
                                                                                   : std::to_string(bits);
      }
      t += '\n';
    }
    for (int64_t c : b->sentinel_count) sentinels += c;
    last = b;
    last_line = f.line;
  }
  t += "sentinels " + std::to_string(sentinels);
  if (!last) return t + ", no block";
  t += ", the end: error " + std::to_string(static_cast<int>(last->err));
  if (last->err != RowErr::none) {
    t += " at line " + std::to_string(last_line + last->err_line) + ", found " + std::to_string(last->found);
    t += ", value " + std::string(last->bad, static_cast<std::size_t>(last->bad_n));
    t += ", errno " + std::to_string(last->read_errno);
  }
  return t;
}

// The feed of `bytes` from a regular file in chunks of `chunk` bytes, or,
// chunk 0, from a FIFO, in turn.
std::string fed(const std::string& bytes, int64_t chunk) {
  Columns cols;
  cols.ncols = 4;
  cols.slot = {0, 1, -1, 2};  // the third column is not read
  cols.width = 3;
  NullRule rule;
  rule.nulls = {-999.25};
  rule.sentinel_on[0] = true;  // -999, counted
  auto read = [&](TextIn& in) -> std::string {
    in.ctrl_z_ends = false;  // as the run reads
    RowFeed f;
    open_feed(f, in, cols, rule, false, chunk > 0 ? 3 : 0, chunk > 0 ? chunk : RowFeed::chunk, 1);
    // Two chunks or more are read by the workers; one is read in turn.
    if (f.ahead != (chunk > 0 && static_cast<int64_t>(bytes.size()) - f.data_off > chunk))
      return "read the wrong way";
    return transcript(f);
  };
  if (chunk > 0) return read(*test::text_in_of(bytes));
  test::TempDir dir;
  const std::string fifo = dir.path("in.fifo");
  if (::mkfifo(fifo.c_str(), 0600) != 0) return "no FIFO";
  test::FifoWriter writer(fifo, bytes);
  TextIn in;  // closed before the writer is waited for: a feed that stopped early ends its writing
  open_text_in(in, ::open(fifo.c_str(), O_RDONLY));
  return read(in);
}

// `s` with its line ends, LF or CR LF, made lone CRs.
std::string lone_crs(const std::string& s) {
  std::string t;
  for (char c : s) {
    if (c != '\n') {
      t += c;
    } else if (t.empty() || t.back() != '\r') {
      t += '\r';
    }
  }
  return t;
}

TEST(RowFeed, TinyChunksGiveTheRowsReadInTurn) {
  std::mt19937 rng(5);
  const char* seps[] = {" ", "\t", ",", " , ", "  "};
  std::string rows;
  for (int i = 0; i < 3000; ++i) {
    rows += std::to_string(1000 + i * 0.25);
    for (int c = 0; c < 3; ++c) {
      rows += seps[rng() % 5];
      unsigned v = rng() % 100;
      if (v < 5) {
        rows += "-999.25";
      } else if (v < 8) {
        rows += "-999";
      } else {
        rows += std::to_string(static_cast<int>(rng() % 20000) - 10000);
        rows += ".5";
      }
    }
    if (rng() % 9 == 0) rows += "   ";  // blanks before the line end
    rows += rng() % 3 == 0 ? "\n" : "\r\n";
    if (rng() % 50 == 0) rows += "# a comment line, longer than some chunks are: 0123456789 0123456789\r\n";
    if (rng() % 60 == 0) rows += "\r\n";
  }
  const std::size_t mid = rows.find('\n', rows.size() / 2) + 1;
  struct Row {
    const char* what;
    std::string bytes;
  };
  const Row cases[] = {
      {"rows", rows},
      {"a row many chunks long",
       rows.substr(0, mid) + "1500.5" + std::string(700, ' ') + "1 2 3\n" + rows.substr(mid)},
      {"a row of too few values", rows.substr(0, mid) + "1500.5 1 2\n" + rows.substr(mid)},
      {"a value that is no number", rows.substr(0, mid) + "1500.5 1 2x 3\n" + rows.substr(mid)},
      {"a value not read is not parsed", rows.substr(0, mid) + "1500.5 1 zz 3\n" + rows.substr(mid)},
      {"the last row without a line end", rows + "2000.5 1 2 3"},
      {"lines ending in a lone CR", lone_crs(rows)},
      {"nothing", ""},
  };
  for (const Row& c : cases) {
    const std::string in_turn = fed(c.bytes, 0);
    EXPECT_GT(in_turn.size(), c.bytes.size() / 4) << c.what;  // the rows are there
    for (int64_t chunk : {64, 97, 1000}) {
      std::string chunked = fed(c.bytes, chunk);
      EXPECT_TRUE(chunked == in_turn)
          << c.what << ", chunks of " << chunk << ": "
          << chunked.substr(chunked.size() > 300 ? chunked.size() - 300 : 0)
          << "\nin turn: " << in_turn.substr(in_turn.size() > 300 ? in_turn.size() - 300 : 0);
    }
  }
}

}  // namespace
}  // namespace lasmean::las
