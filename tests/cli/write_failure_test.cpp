// The bytes a classic run leaves when its output cannot be written to the
// end: the file holds what the writes put there before the first failed
// one, and the console counts the accepted rows up to the window whose rows
// met the failure, then says the file could not be written. Both follow
// from the output's buffer of 256 KiB, flushed whole when a row lacks room,
// which this test replays on the bytes of a run without a limit; the limit
// on the file's size (prlimit) makes the write fail at a chosen byte. Runs
// in turn and with every core, where other threads format and write.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/cp866.h"
#include "support/helpers.h"

namespace lasmean {
namespace {

constexpr int rows_in = 90000;  // 5.1 MB in, 3 MB out: a dozen flushes
constexpr int nwin = 8;         // interval 1 over the input step of 0.125; four rows out each
constexpr std::size_t buffer = 256 * 1024;
constexpr std::size_t row_room = 330 + 2;  // besides the value fields: the widest depth field, CR LF

std::string input() {
  std::string s =
      "~Version information\n"
      " VERS.                              2.0: LAS version 2.0\n"
      " WRAP.                               NO: One line per depth step\n"
      "~Well information\n"
      "  STRT.M                        1000.00: Start depth\n"
      "  STOP.M                      12249.875: Stop depth\n"
      "  STEP.M                          0.125: Step\n"
      "  NULL.                         -999.25: Null value\n"
      "  WELL.                        FAILURES: Well\n"
      "~Curve information\n"
      " DEPT.M                                : Depth\n"
      "  AA.U                                 : A\n"
      "  BB.U                                 : B\n"
      "  CC.U                                 : C\n"
      "  DD.U                                 : D\n"
      "  EE.U                                 : E\n"
      "~A  DEPT      AA      BB      CC      DD      EE\n";
  std::mt19937 gen(22);
  std::uniform_int_distribution<int> v(0, 999999);
  char line[128];
  for (int i = 0; i < rows_in; ++i) {
    std::snprintf(line, sizeof line, "%10.3f %8.4f %8.4f %8.4f %8.4f %8.4f\n", 1000 + i / 8.0, v(gen) / 1e4,
                  v(gen) / 1e4, v(gen) / 1e4, v(gen) / 1e4, v(gen) / 1e4);
    s += line;
  }
  return test::crlf(s);
}

// Where two texts part, for a message much shorter than the texts.
std::string first_difference(const std::string& got, const std::string& want) {
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  if (i == got.size() && i == want.size()) return "";
  auto around = [i](const std::string& s) { return s.substr(i < 40 ? 0 : i - 40, 80); };
  return "at byte " + std::to_string(i) + " of " + std::to_string(got.size()) + " (expected " +
         std::to_string(want.size()) + "): got ..." + around(got) + "..., expected ..." + around(want) +
         "...";
}

std::string counts(int64_t upto) {
  std::string s;
  for (int64_t k = 1; k <= upto; ++k) s += std::to_string(k) + "\r";
  return s;
}

TEST(WriteFailure, FileAndConsoleStopWhereTheFailedWriteStopsThem) {
  test::TempDir dir;
  test::write_file(dir.path("in.las"), input());
  const std::string args = " in.las out.las 1000 12300 5 1 0.25";
  const std::string cd = "cd " + test::q(dir.path("")) + " && ";
  test::Ended whole = test::sh(cd + "exec \"$LASMEAN\"" + args, -1, 60);
  ASSERT_EQ(whole.status, 0);
  const std::string full = test::read_file(dir.path("out.las"));

  // The output's rows after its header (through the line of ~A), and the
  // windows they come from: a window's rows share its value fields, and
  // random data give each window other ones.
  const std::size_t a = full.find("\r\n~A");
  ASSERT_NE(a, std::string::npos);
  const std::size_t header = full.find("\r\n", a + 2) + 2;
  struct Row {
    std::size_t len, vlen;
    int window;
  };
  std::vector<Row> rows;
  std::string last_vals;
  int windows = 0;
  for (std::size_t p = header; p < full.size();) {
    const std::size_t e = full.find("\r\n", p) + 2;
    ASSERT_GE(e - p, 12u);
    const std::string vals = full.substr(p + 10, e - p - 12);
    if (rows.empty() || vals != last_vals) ++windows;
    last_vals = vals;
    rows.push_back({e - p, vals.size(), windows - 1});
    p = e;
  }
  ASSERT_EQ(windows, rows_in / nwin);
  ASSERT_GT(full.size(), 8 * buffer);
  // Every input row is accepted; the runs of the full output count them all.
  ASSERT_EQ(first_difference(whole.console, counts(rows_in)), "");

  // The window whose rows hold the failing flush, for a file limited to
  // `limit` bytes; -1 when it is the last flush, at the file's close.
  auto failing_window = [&](std::size_t limit) {
    std::size_t written = 0, held = header;
    for (const Row& r : rows) {
      if (buffer - held < row_room + r.vlen) {
        if (written + held > limit) return r.window;
        written += held;
        held = 0;
      }
      held += r.len;
    }
    EXPECT_GT(written + held, limit);
    return -1;
  };

  const std::string write_error = std::string("Ошибка записи файла,"_866) + "out.las\n";
  for (std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{4096}, buffer - 1, buffer, buffer + 1,
                            3 * buffer - 17, 3 * buffer + 17, full.size() - 1}) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's runtime writes a file of its own before main, and a
    // limit of 0 ends the process there.
    if (limit == 0) continue;
#endif
    const int w = failing_window(limit);
    // A window's last row is counted after its rows are written.
    const int64_t counted = w < 0 ? rows_in : int64_t{w + 1} * nwin - 1;
    for (const char* threads : {"0", "15"}) {
      SCOPED_TRACE("limit " + std::to_string(limit) + ", LASMEAN_THREADS=" + threads);
      std::remove(dir.path("out.las").c_str());
      test::Ended r = test::sh(cd + "LASMEAN_THREADS=" + threads +
                                   " exec prlimit --fsize=" + std::to_string(limit) + " \"$LASMEAN\"" + args,
                               -1, 60);
      EXPECT_EQ(r.status, 5);
      EXPECT_EQ(first_difference(r.console, counts(counted) + write_error), "");
      const std::string left = test::read_file(dir.path("out.las"));
      EXPECT_EQ(first_difference(left, full.substr(0, limit)), "");
    }
  }
}

}  // namespace
}  // namespace lasmean
