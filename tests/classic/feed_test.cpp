// The numbers a regular file is scanned into ahead, chunk by chunk on
// worker threads, must be exactly those of one scan from the start. A FIFO
// is scanned in turn, so running the same bytes through both and comparing
// everything the run leaves tests the chunk boundaries.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "classic/averaging/number_feed.h"
#include "platform/cp866.h"
#include "platform/text_in.h"
#include "support/helpers.h"

namespace lasmean::classic {
namespace {

struct Outcome {
  int status;
  std::string console, out;
};

Outcome run_on(const std::string& bytes, bool fifo, const std::vector<std::string>& args) {
  test::TempDir dir;
  std::string in = dir.path(fifo ? "in.fifo" : "in.las");
  std::vector<std::string> a{in, dir.path("out.las")};
  a.insert(a.end(), args.begin(), args.end());
  test::Result r;
  if (fifo) {
    mkfifo(in.c_str(), 0600);
    test::FifoWriter writer(in, bytes);
    r = test::run_exe(a);
  } else {
    test::write_file(in, bytes);
    r = test::run_exe(a);
  }
  for (std::size_t p; (p = r.console.find(in)) != std::string::npos;) r.console.replace(p, in.size(), "IN");
  return {r.status, r.console, test::read_file(dir.path("out.las"))};
}

// "" when equal, else the neighbourhood of the first difference.
std::string first_difference(const std::string& a, const std::string& b) {
  if (a == b) return "";
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  std::size_t from = i > 40 ? i - 40 : 0;
  return "at byte " + std::to_string(i) + ": [" + a.substr(from, 80) + "] vs [" + b.substr(from, 80) + "]";
}

std::string header(const char* step) {
  return test::crlf(test::range_line("  STEP.M", step, " s")) +
         " DEPT.M : d\r\n  A. : a\r\n  B. : b\r\n~A\r\n";
}

struct Case {
  const char* what;
  std::string bytes;
};

// The same bytes from a regular file (scanned by the workers) and from a
// FIFO (scanned in turn) give the same status, console and output.
void expect_file_as_fifo(const Case& c, const std::vector<std::string>& args) {
  Outcome file = run_on(c.bytes, false, args);
  Outcome fifo = run_on(c.bytes, true, args);
  EXPECT_EQ(file.status, fifo.status) << c.what;
  EXPECT_EQ(first_difference(file.console, fifo.console), "") << c.what << ": console";
  EXPECT_EQ(first_difference(file.out, fifo.out), "") << c.what << ": output";
  EXPECT_GT(file.out.size(), 1000u) << c.what;
}

TEST(Feed, ChunkedScanEqualsOneScan) {
  std::mt19937 rng(3);
  // Rows with varying widths so that runs of every length meet the 64 KiB
  // chunk boundaries; odd separators; numbers written together.
  std::string rows;
  for (int i = 0; i < 40000; ++i) {
    rows += std::to_string(1000 + i / 10.0).substr(0, 7 + rng() % 3);
    rows += std::string(1 + rng() % 4, ' ');
    rows += std::to_string(static_cast<int>(rng() % 100000) - 50000) + "." + std::to_string(rng() % 10000);
    rows += rng() % 7 == 0 ? "-7.25" : " 3.5";  // "x-7.25" is two numbers, as "%f" reads it
    rows += rng() % 5 == 0 ? "\n" : "\r\n";
  }
  std::string long_run;  // one run of 60000 numbers: more than a chunk's block holds
  for (int i = 0; i < 60000; ++i) long_run += "-1";
  const Case cases[] = {
      {"clean rows", header("0.10") + rows},
      {"a bad token far in", header("0.10") + rows.substr(0, 300001) + " x " + rows.substr(300001)},
      {"a cut last row", header("0.10") + rows + "4000.5 1"},
      {"a Ctrl-Z in the middle", header("0.10") + rows.substr(0, 200000) + "\x1A" + rows.substr(200000)},
      {"one very long run",
       header("0.10") + rows.substr(0, 100000) + " " + long_run + " " + rows.substr(100000)},
      {"a read of zero bytes", header("0.10") + rows.substr(0, 65536 * 2 - 60) + std::string(100, '\0')},
  };
  for (const Case& c : cases) expect_file_as_fifo(c, {"1000", "5000", "2", "0.1", "0.1"});
}

TEST(Feed, LongBlankRunsAndTokensAcrossChunks) {
  // Runs of blanks, line ends and digits many chunks long are each gone
  // through once; the numbers, the lines named and the ends stay those of
  // one scan from the start.
  std::string rows;
  for (int i = 0; i < 3000; ++i) rows += std::to_string(1000 + i) + ".5 " + std::to_string(i % 97) + "\r\n";
  const std::string blank_lines(300000, '\n');
  const std::string digits(200000, '7');
  const Case cases[] = {
      {"blank lines, then rows", header("1.00") + rows.substr(0, 30000) + blank_lines + rows.substr(30000)},
      {"blank lines, then a bad token", header("1.00") + rows + blank_lines + "4000.5 x"},
      {"blank lines, then a cut row",
       header("1.00") + rows + blank_lines + std::string(70000, ' ') + "4000.5"},
      {"a long digit string as a value",
       header("1.00") + rows.substr(0, 30000) + "1500.5 " + digits + "\r\n" + rows.substr(30000)},
      {"a long digit string, then a bad token", header("1.00") + rows + "4000.5 " + digits + "y"},
  };
  for (const Case& c : cases) expect_file_as_fifo(c, {"1000", "5000", "1", "1", "1"});
}

// Everything the data pass can learn from a feed: each number (its bits),
// how the numbers ended, the lines of the last numbers (what the pass asks
// at the end, for a row cut short) and of the offending text.
std::string transcript(NumberFeed& f) {
  std::string t;
  float v;
  Scan r;
  while ((r = next_number(f, v)) == Scan::ok) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    t += std::to_string(bits) + " ";
  }
  t += r == Scan::end ? "end" : "bad";
  t += ", the last numbers on lines";
  for (int64_t i = std::max<int64_t>(0, feed_index(f) - line_ring); i < feed_index(f); ++i)
    t += " " + std::to_string(feed_line_of(f, i));
  if (f.cur->err) t += ", the read failed";
  if (r == Scan::bad)
    t += " at line " + std::to_string(feed_bad_line(f)) + ": " + std::string(f.cur->bad, f.cur->bad_n);
  return t;
}

// What staging the first rows found, when a feed staged them.
struct Staging {
  int need = 0;  // 0: the feed opened without staging
  bool wrapped = false;
  FirstRows rows;
};

// The feed of `bytes` from a regular file in chunks of `chunk` bytes, or,
// chunk 0, from a FIFO, scanned in turn; with `staging` and its `need`
// set, behind the first rows staged.
std::string fed(const std::string& bytes, int64_t chunk, bool cr_as_lf, Staging* staging = nullptr) {
  auto scan = [&](TextIn& in) -> std::string {
    if (cr_as_lf) read_cr_as_lf(in);
    NumberFeed f;
    if (staging && staging->need > 0) stage_first_rows(f, in, staging->need, staging->wrapped, staging->rows);
    open_feed(f, in, chunk > 0 ? 3 : 0, chunk > 0 ? chunk : NumberFeed::chunk, 1);
    // A feed whose staging met the end or a text has nothing left to scan;
    // two chunks or more are scanned by the workers, one in turn.
    const bool ahead = chunk > 0 && f.start.last == Scan::ok && !in.eof &&
                       static_cast<int64_t>(bytes.size()) - f.data_off > chunk;
    if (f.ahead != ahead) return "scanned the wrong way";
    return transcript(f);
  };
  if (chunk > 0) return scan(*test::text_in_of(bytes));
  test::TempDir dir;
  const std::string fifo = dir.path("in.fifo");
  if (mkfifo(fifo.c_str(), 0600) != 0) return "no FIFO";
  test::FifoWriter writer(fifo, bytes);
  TextIn in;  // closed before the writer is waited for: a feed that stopped early ends its writing
  open_text_in(in, open(fifo.c_str(), O_RDONLY));
  return scan(in);
}

// Chunks far smaller than a block, so that chunk ends fall everywhere: in
// numbers, in blank runs, in CR LF pairs, in runs that span many chunks.
TEST(Feed, TinyChunksGiveTheOneScan) {
  std::mt19937 rng(11);
  std::string rows;
  for (int i = 0; i < 2000; ++i) {
    rows += std::to_string(1000 + i / 10.0).substr(0, 6 + rng() % 3);
    rows += std::string(1 + rng() % 3, rng() % 2 ? ' ' : '\t');
    rows += std::to_string(static_cast<int>(rng() % 20000) - 10000) + "." + std::to_string(rng() % 1000);
    rows += rng() % 6 == 0 ? "-7.25" : " 3.5";  // "x-7.25" is two numbers
    rows += rng() % 4 == 0 ? "\n" : "\r\n";
  }
  std::string long_run;  // one run of more numbers than a chunk's block holds
  for (int i = 0; i < 25000; ++i) long_run += "-1";
  struct Row {
    const char* what;
    std::string bytes;
    bool cr_as_lf = false;
  };
  const Row cases[] = {
      {"rows", rows},
      {"blank lines many chunks long", rows.substr(0, 5000) + std::string(3000, '\n') + rows.substr(5000)},
      {"a digit string many chunks long",
       rows.substr(0, 5000) + " 1" + std::string(2000, '7') + " " + rows.substr(5000)},
      {"a bad token", rows.substr(0, 30001) + " x " + rows.substr(30001)},
      {"a cut last number", rows + "12e"},
      {"the last number without a line end", rows + "4000.5"},
      {"a Ctrl-Z in the middle", rows.substr(0, 20000) + "\x1A" + rows.substr(20000)},
      {"zero bytes", rows.substr(0, 10000) + std::string(50, '\0') + rows.substr(10000)},
      {"one run longer than a block", rows.substr(0, 3000) + " " + long_run + " " + rows.substr(3000)},
      {"lines ending in a lone CR",
       [&] {
         std::string s = rows;
         for (char& c : s)
           if (c == '\n') c = '\r';
         return s;
       }(),
       true},
      {"nothing", ""},
  };
  for (const Row& c : cases) {
    const std::string one_scan = fed(c.bytes, 0, c.cr_as_lf);
    EXPECT_GT(one_scan.size(), c.bytes.size() / 10) << c.what;  // the numbers are there
    for (int64_t chunk : {64, 97, 1000})
      EXPECT_EQ(first_difference(fed(c.bytes, chunk, c.cr_as_lf), one_scan), "")
          << c.what << ", chunks of " << chunk;
  }
}

// Random texts of the forms the chunk scan takes whole and of those it
// must leave to the general step (long digit strings, exponents, numbers
// written together, a sign alone, a text that stops the scan), between
// every kind of white space, in chunks of many sizes: the numbers, their
// lines and the stop are those of one scan in turn.
TEST(Feed, RandomTextsInChunksOfAnySizeGiveTheOneScan) {
  std::mt19937 rng(8);
  auto digits = [&](int n) {
    std::string d;
    for (int i = 0; i < n; ++i) d += static_cast<char>('0' + rng() % 10);
    return d;
  };
  auto token = [&]() -> std::string {
    switch (rng() % 16) {
      case 0:
        return digits(9 + rng() % 12) + "." + digits(rng() % 4);  // more than 8 digits before the point
      case 1:
        return digits(1 + rng() % 3) + "." + digits(9 + rng() % 10);  // more after it
      case 2:
        return digits(1 + rng() % 2) + "e" + (rng() % 2 ? "-" : "") + digits(1 + rng() % 2);
      case 3:
        return "-" + digits(1 + rng() % 4) + "." + digits(1 + rng() % 4) + "-" + digits(1 + rng() % 3);
      case 4:
        return rng() % 2 ? "." + digits(1 + rng() % 6) : digits(1 + rng() % 5) + ".";
      case 5:
        return "+" + digits(1 + rng() % 6);
      case 6:
        return digits(40 + rng() % 200);  // longer than the fast path's 16 bytes
      default:
        return (rng() % 3 == 0 ? "-" : "") + digits(1 + rng() % 7) + "." + digits(rng() % 9);
    }
  };
  const char* gaps[] = {" ", "  ", "\t", "\r\n", "\n", " \r\n", "\n\n\n", "\r"};
  for (int text = 0; text < 12; ++text) {
    std::string s;
    const int n = 2000 + static_cast<int>(rng() % 6000);
    for (int i = 0; i < n; ++i) {
      s += token();
      s += rng() % 50 == 0 ? std::string(1 + rng() % 300, rng() % 2 ? ' ' : '\n') : gaps[rng() % 8];
    }
    if (text % 3 == 2) s.insert(s.size() * (1 + rng() % 3) / 4, " 12x ");  // stops the scan there
    const std::string one_scan = fed(s, 0, false);
    EXPECT_GT(one_scan.size(), s.size() / 20) << "text " << text;
    for (int k = 0; k < 4; ++k) {
      const int64_t chunk = 40 + static_cast<int64_t>(rng() % 3000);
      EXPECT_EQ(first_difference(fed(s, chunk, false), one_scan), "")
          << "text " << text << ", chunks of " << chunk;
    }
  }
}

// The numbers a feed hands out behind the first rows it staged are those
// of one scan from the start, with the lines of the last ones and of an
// offending text, at any chunk size and in turn; and what the staging
// found of the first rows is what the bytes show.
TEST(Feed, StagedFirstRowsThenTheRestGiveTheOneScan) {
  std::string rest;
  for (int i = 3; i < 3000; ++i) rest += std::to_string(100 + i) + ".0 " + std::to_string(i % 89) + "\n";
  const std::string blanks(2700, ' '), gap(3000, '\n'), digits200(200, '9');
  struct Row {
    const char* what;
    std::string bytes;
    int need;
    bool wrapped;
    int count;  // numbers on the first line, -1 unknown
    bool cut;
    int staged;
    double d0, d1;  // the first two rows' depths, when staged > need (0: not looked at)
  };
  const Row cases[] = {
      {"plain rows", "100.0 1\n101.0 2\n102.0 3\n" + rest, 2, false, 2, false, 3, 100.0, 101.0},
      {"a first row padded past chunks", "100.0" + blanks + " 1 2\n100.1 2\n100.2 3\n" + rest, 2, false, 3,
       false, 3, 0, 0},
      {"blank lines between the first rows", "100.0 1\n" + gap + "100.25 2\n100.5 3\n" + rest, 2, false, 2,
       false, 3, 100.0, 100.25},
      {"blank lines, then a depth that decreases", "100.0 1\n" + gap + "99.9 2\n99.8 3\n" + rest, 2, false, 2,
       false, 3, 100.0, 99.9},
      {"blank lines before the first row", gap + "100.0 1 7\n100.1 2\n" + rest, 2, false, 3, false, 3, 0, 0},
      {"text on the first line, more numbers than a row before it", "100.0 1 2 x\n100.1 2\n", 2, false, 3,
       true, 3, 0, 0},
      {"text on the first line within a row", "100.0 1 x\n100.1 2 3\n", 3, false, 2, true, 2, 0, 0},
      {"text first", "x 100.0 1\n", 2, false, -1, false, 0, 0, 0},
      {"two points", "1.2.3 4\n5 6\n" + rest, 2, false, 3, false, 3, 0, 0},
      {"numbers written together", "45.1-2550 7\n46.1-2550 8\n" + rest, 3, false, 3, false, 4, 45.1, 46.1},
      {"a leading sign and point", "+.5 1\n1.5 2\n" + rest, 2, false, 2, false, 3, 0.5, 1.5},
      {"a 200-digit number", digits200 + " 1\n" + digits200 + "0 2\n" + rest, 2, false, 2, false, 3,
       1e200 - 1, 1e201 - 1},
      {"the end inside the first row", "100.0 1", 3, false, 2, false, 2, 0, 0},
      {"no number at all", "\n\n  \n", 2, false, -1, false, 0, 0, 0},
      {"a wrapped row", "100.0\n1 2\n101.0\n3 4\n" + rest, 3, true, 1, false, 4, 100.0, 101.0},
  };
  for (const Row& c : cases) {
    const std::string one_scan = fed(c.bytes, 0, false);
    for (int64_t chunk : {0, 64, 97, 1000}) {
      Staging s;
      s.need = c.need;
      s.wrapped = c.wrapped;
      EXPECT_EQ(first_difference(fed(c.bytes, chunk, false, &s), one_scan), "")
          << c.what << ", chunks of " << chunk;
      EXPECT_EQ(s.rows.count, c.count) << c.what;
      EXPECT_EQ(s.rows.cut, c.cut) << c.what;
      EXPECT_EQ(s.rows.staged, c.staged) << c.what;
      EXPECT_TRUE(s.rows.judged) << c.what;
      if (c.staged > c.need && c.d0 != 0) {
        EXPECT_EQ(s.rows.d0, c.d0) << c.what;
        EXPECT_EQ(s.rows.d1, c.d1) << c.what;
      }
    }
  }
  // A first line of more numbers than the starting block holds is counted
  // only (the rows are then refused, and the feed is never read).
  Staging s;
  s.need = 2;
  fed("1 2 3 4 5 6 7 8 9 10 11 12\n13 14\n", 1000, false, &s);
  EXPECT_EQ(s.rows.count, 12);
  EXPECT_EQ(s.rows.staged, line_ring);
}

// The first rows are read, not peeked at within one read block, so that
// what lies past a long gap is judged, from a file and from a pipe alike.
TEST(Feed, FirstRowsJudgedPastAReadBlock) {
  const std::string head =
      test::crlf(test::range_line("  STRT.M", "100.00", " s") + test::range_line("  STOP.M", "100.30", " s") +
                 test::range_line("  STEP.M", "0.10", " s")) +
      " DEPT.M : d\r\n  GR. : g\r\n~A\r\n";
  const std::string count(
      "\n В первой строке данных файла IN значений: 3, а должно быть 2 (глубина и число кривых 1)."_866);
  const std::string hint("\n Для таких файлов: lasmean --las "_866);
  const std::string gap(300000, '\n');
  struct Judged {
    const char* what;
    std::string data;
    std::string console;  // up to the hint line, when there is one
  };
  const Judged cases[] = {
      {"a padded first row", "100.0" + std::string(270000, ' ') + " 1 2\n100.1 2\n100.2 3\n", count},
      {"blank lines between the first rows", "100.0 1\n" + gap + "100.25 2\n100.5 3\n",
       std::string("\n Шаг глубины в строках данных файла IN (0.25) не равен шагу STEP (0.1)."_866)},
      {"blank lines, then a depth that decreases", "100.0 1\n" + gap + "99.9 2\n99.8 3\n",
       std::string("\n Глубина в файле IN убывает: строки данных должны идти по возрастанию глубины."_866)},
      {"blank lines before the first row", gap + "100.0 1 7\n100.1 2\n", count},
  };
  for (const Judged& c : cases) {
    for (bool fifo : {false, true}) {
      Outcome o = run_on(head + c.data, fifo, {"100", "100.3", "1", "0.1", "0.1"});
      EXPECT_EQ(o.status, 3) << c.what << (fifo ? ", FIFO" : ", file");
      EXPECT_EQ(o.console.substr(0, o.console.find(hint)), c.console)
          << c.what << (fifo ? ", FIFO" : ", file");
    }
  }
}

// A feed whose workers are scanning ahead, dropped without close_feed.
void drop_running_feed(const std::string& path) {
  TextIn in;
  open_text_in(in, open(path.c_str(), O_RDONLY));
  {
    NumberFeed f;
    open_feed(f, in, 3);
    if (!f.ahead || f.chunks.workers() == 0) std::exit(3);  // no workers: nothing tested
    float v;
    next_number(f, v);
  }
  std::exit(0);
}

// A pass left by an exception drops its feed: the workers are stopped and
// joined, and the process goes on to report, never through std::terminate.
TEST(Feed, DroppedWhileScanningAhead) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test::TempDir dir;
  std::string numbers;
  for (int i = 0; i < 300000; ++i) numbers += std::to_string(i) + " 1.5\n";
  test::write_file(dir.path("in.txt"), numbers);
  EXPECT_EXIT(drop_running_feed(dir.path("in.txt")), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace lasmean::classic
