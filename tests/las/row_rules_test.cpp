// The rows' line syntax, and the readings that must agree on it: the depth
// of the last row that the forward reading reaches (in turn, and by the
// worker threads on a regular file) and the one read from the file's end
// before the rows are read. Where they differed, the run would end by
// telling the user that the input changed while it was read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "las/feed.h"
#include "las/row_syntax.h"
#include "las/rows.h"
#include "platform/text_in.h"
#include "support/helpers.h"

namespace lasmean::las {
namespace {

using test::TempDir;
using test::write_file;

std::string shown(const std::string& s) {
  std::string r;
  for (char c : s.substr(0, 70)) {
    if (c == '\n')
      r += "\\n";
    else if (c == '\r')
      r += "\\r";
    else if (c == '\t')
      r += "\\t";
    else if (c == 0)
      r += "\\0";
    else
      r += c;
  }
  return r;
}

// The values of one line by the syntax, each as its bytes. The line is
// held as a reader holds it: its line end behind it.
std::vector<std::string> values_of(const std::string& line) {
  std::string held = line + "\n";
  std::vector<std::string> vals;
  for_each_value<Las2Dlm>(held.data(), held.data() + line.size(), [&](const char* t, const char* s) {
    vals.emplace_back(t, s);
    return true;
  });
  if (row_values<Las2Dlm>(held.data(), held.data() + line.size()) == 0) vals = {"(none)"};
  return vals;
}

// The values the forward reader counts in one line: the count it refuses
// the line with when a row must have more values than any line here holds.
int forward_count(const TempDir& dir, const std::string& line) {
  write_file(dir.path("line.las"), line + "\n");
  TextIn in;
  open_text_in(in, ::open(dir.path("line.las").c_str(), O_RDONLY));
  in.ctrl_z_ends = false;
  Columns c;
  c.ncols = 99;
  c.slot.assign(99, -1);
  RowBlock b(c, 16);
  read_rows(in, c, b);
  close_text_in(in);
  return b.err == RowErr::count ? b.found : 0;
}

// What a value is: the runs of bytes between blanks, tabs and commas; no
// value in a comment or a blank line; a zero byte a byte of a value, or a
// value of its own.
TEST(RowSyntax, ValuesOfALine) {
  using V = std::vector<std::string>;
  const std::pair<std::string, V> cases[] = {
      {"1 2 3", {"1", "2", "3"}},
      {"  1\t\t2 ,, 3  ", {"1", "2", "3"}},
      {",1,2,", {"1", "2"}},
      {"1.5e-3,-999.25", {"1.5e-3", "-999.25"}},
      {"", {"(none)"}},
      {" \t ", {"(none)"}},
      {",, ,", {"(none)"}},
      {"# note 1 2", {"(none)"}},
      {" \t# note", {"(none)"}},
      {",# note", {"#", "note"}},  // a comma before it: no comment
      {"1 #2", {"1", "#2"}},
      {"1 2#3", {"1", "2#3"}},
      {std::string("1 2\0003 4", 7), {"1", std::string("2\0003", 3), "4"}},
      {std::string("1 \000 4", 5), {"1", std::string(1, '\0'), "4"}},
      {std::string("\000# 4", 4), {std::string("\000#", 2), "4"}},
      {"1 \x1a 2\f", {"1", "\x1a", "2\f"}},
  };
  TempDir dir;
  for (const auto& [line, want] : cases) {
    EXPECT_EQ(values_of(line), want) << shown(line);
    // The forward reader's own pass over the line counts the same values.
    EXPECT_EQ(forward_count(dir, line), want == V{"(none)"} ? 0 : static_cast<int>(want.size()))
        << shown(line);
  }
}

// The last depth of the rows of `path` (data from `off`) read forward as
// the run reads them, the data's end found from the file's end first:
// nothing when the reading ends in an error or finds no row.
std::optional<double> forward_last(const std::string& path, int64_t off, int ncols, bool wrapped, bool feed,
                                   int64_t& data_end) {
  int fd = ::open(path.c_str(), O_RDONLY);
  ::lseek(fd, off, SEEK_SET);
  TextIn in;
  open_text_in(in, fd, text_in_block, off);
  in.ctrl_z_ends = false;
  data_end = end_data_at_padding(in);
  Columns c;  // the depth read, the other columns passed over
  c.ncols = ncols;
  c.slot.assign(static_cast<std::size_t>(ncols), -1);
  c.slot[0] = 0;
  c.width = 1;
  std::optional<double> last;
  bool failed = false;
  if (feed) {
    NullRule rule;
    RowFeed f;
    // Chunks small enough that every file but the smallest has several: a
    // regular file's rows are read by the workers from two chunks on.
    constexpr int64_t chunk = 256;
    open_feed(f, in, c, rule, wrapped, 3, chunk, 1);
    const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path)) - off;
    EXPECT_EQ(f.ahead, !wrapped && bytes > chunk) << path;
    while (RowBlock* b = next_rows(f)) {
      if (b->n > 0) last = b->v[static_cast<std::size_t>(b->n - 1) * static_cast<std::size_t>(b->width)];
      failed |= b->err != RowErr::none;
    }
    close_feed(f);
  } else {
    RowBlock b(c, wrapped ? wrapped_block_rows(ncols) : 4096);
    WrapState ws;
    do {
      if (wrapped)
        read_rows_wrapped(in, c, ws, b);
      else
        read_rows(in, c, b);
      if (b.n > 0) last = b.v[static_cast<std::size_t>(b.n - 1) * static_cast<std::size_t>(b.width)];
    } while (!b.last);
    failed = b.err != RowErr::none;
  }
  close_text_in(in);
  if (failed) return std::nullopt;
  return last;
}

// Data sections of every kind the two readings meet, each with the depth of
// its last row as one reads it off the text, unwrapped and wrapped (no
// value: the rows are refused, and then the tail's reading does not
// matter). In each, the forward readings give that depth and the reading
// from the end gives it too.
TEST(RowRules, LastDepthForwardAndFromTheEndAgree) {
  const std::optional<double> refused;
  const std::string wide =
      "3" + std::string(70000, ' ') + " 4\n";  // wider than a block of the tail's reading
  std::string comments;  // behind the last row: a block of the tail's reading ends inside it
  for (int i = 0; i < 16383; ++i) comments += "# c\n";
  struct Case {
    std::string data;
    int ncols;
    std::optional<double> unwrapped, wrapped;
  };
  const Case cases[] = {
      {"1 2\n3 4\n", 2, 3, 3},
      {"1 2\n3 4", 2, 3, 3},  // no line end
      {"1,2\n3,4,\n", 2, 3, 3},
      {"1,2\n,3,,4\n", 2, 3, 3},  // a comma before the depth
      {"1\t2\n\t3\t4\t\n", 2, 3, 3},
      {"1 2\n3 4   \n   \n\t\n", 2, 3, 3},
      {"1 2\n3 4\n# end\n  # indented\n\t#tab 9 9\n", 2, 3, 3},
      {"1 2\n3 4\n,# note\n", 2, refused, refused},  // no comment: a row whose depth is "#"
      {"1 2\n3 4\n,,,\n , \n", 2, 3, 3},
      {"1 2\n3 4\n\n\n\n", 2, 3, 3},
      {"1 2\r3 4\r", 2, 3, 3},
      {"1 2\r\n3 4\r\n\r\n", 2, 3, 3},
      {"1 2\n\r3 4\n\r", 2, 3, 3},
      {"1 2\r\n3 4\r\n# end\r", 2, 3, 3},
      {std::string("1 2\n3 4\0x\n", 10), 2, 3, 3},  // a zero byte inside a value not read
      {std::string("1 2\n3 \0\n", 8), 2, 3, 3},     // a zero byte as a value
      {std::string("1 2\n3\0 4\n", 9), 2, refused, refused},
      {std::string("1 2\n3 4\n\0\n", 10), 2, refused, refused},
      {std::string("1 2\n3 4\n\0\0\0", 11), 2, 3, 3},  // padding at the end
      {std::string("1 2\n3 4\r\0\x1a\0", 11), 2, 3, 3},
      {"1 2\n3 4\x1a\x1a", 2, 3, 3},
      {"1 2\n3 4\x1a"
       "5\n",
       2, 3, 3},
      {"1 2\n-3.5e+2 4\n", 2, -350, -350},
      {"1 2\n" + std::string(5000, '0') + "3.5 4\n", 2, 3.5, 3.5},  // a depth of 5000 bytes
      {"1 2\n" + wide, 2, 3, 3},
      {"1 2\n3.25 4\n" + comments, 2, 3.25, 3.25},
      {"1 2\n3 4\n#" + std::string(100000, 'c') + "\n", 2, 3, 3},
      // Rows across lines: wrapped only.
      {"1\n 2\n3\n 4\n", 2, refused, 3},
      {"1\n# c\n\n 2 3\n 4\n", 2, refused, 3},
      {"10\n 1 2 3 4 5\n 6 7 8 9 10\n20\n 1 2 3 4 5\n# c\n 6 7 8 9 10\n", 11, refused, 20},
      {"1 2 3\n4\n", 2, refused, 3},
      {"1 2 3\n4 5\n", 2, refused, refused},  // a row short of a value at the end
      {"", 2, refused, refused},
      {"# only\n\n", 2, refused, refused},
  };
  TempDir dir;
  const std::string head = "~A\n";
  const int64_t off = static_cast<int64_t>(head.size());
  for (const Case& c : cases) {
    write_file(dir.path("t.las"), head + c.data);
    for (bool wrapped : {false, true}) {
      const std::optional<double>& want = wrapped ? c.wrapped : c.unwrapped;
      const std::string what = shown(c.data) + (wrapped ? " (wrapped)" : "");
      int64_t data_end = -1;
      EXPECT_EQ(forward_last(dir.path("t.las"), off, c.ncols, wrapped, false, data_end), want) << what;
      EXPECT_EQ(forward_last(dir.path("t.las"), off, c.ncols, wrapped, true, data_end), want) << what;
      if (!want) continue;
      int fd = ::open(dir.path("t.las").c_str(), O_RDONLY);
      double depth = -1;
      EXPECT_TRUE(last_row_depth(fd, off, data_end, c.ncols, wrapped, depth)) << what;
      EXPECT_EQ(depth, *want) << what;
      ::close(fd);
    }
  }
}

}  // namespace
}  // namespace lasmean::las
