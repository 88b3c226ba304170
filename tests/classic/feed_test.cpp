// The numbers a regular file is scanned into ahead, chunk by chunk on
// worker threads, must be exactly those of one scan from the start. A FIFO
// is scanned in turn, so running the same bytes through both and comparing
// everything the run leaves tests the chunk boundaries.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "classic/averaging/number_feed.h"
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

// A feed whose workers are scanning ahead, dropped without close_feed.
void drop_running_feed(const std::string& path) {
  TextIn in;
  open_text_in(in, open(path.c_str(), O_RDONLY));
  {
    NumberFeed f;
    open_feed(f, in);
    if (!f.ahead || f.threads.empty()) std::exit(3);  // no workers: nothing tested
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
