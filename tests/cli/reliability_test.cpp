// The executable under hostile conditions: names changed under it, limits
// on memory and file size, signals, closed descriptors, standard input
// that is the data or that never ends, and runs that share one output.
// Whatever happens, the input is never changed and the named output holds
// either what it held before or one run's complete output.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/cp866.h"
#include "support/helpers.h"

namespace lasmean {
namespace {

using Clock = std::chrono::steady_clock;
using test::Child;
using test::end_feed;
using test::Ended;
using test::feed_fifo;
using test::Feeder;
using test::finish;
using test::names_in;
using test::q;
using test::sh;
using test::start;

// One curve every 0.1 m from `from`, `n` rows, values counting up.
std::string las(double from, int n) {
  std::string s =
      test::crlf(test::range_line("  STRT.M", "0.00", " x") + test::range_line("  STOP.M", "9999.00", " x") +
                 test::range_line("  STEP.M", "0.10", " x") + " DEPT.M : d\n  GR. : g\n~A\n");
  char b[64];
  for (int i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%.1f %d\r\n", from + i * 0.1, i);
    s += b;
  }
  return s;
}

const std::string range_msg("\n Значение параметра вне допустимого диапазона: "_866);

TEST(Reliability, SymlinkSwappedOverTheOutputNeverEmptiesTheInput) {
  // Another process keeps renaming two links over the output name, one to
  // the input and one to another file, while runs write to that name.
  test::TempDir dir;
  const std::string in = dir.path("in.las"), out = dir.path("out.las");
  const std::string bytes = las(100, 200);
  test::write_file(in, bytes);
  test::write_file(dir.path("other.las"), "x");
  pid_t swapper = fork();
  if (swapper == 0) {
    for (;;) {
      symlink(in.c_str(), dir.path("a").c_str());
      rename(dir.path("a").c_str(), out.c_str());
      symlink(dir.path("other.las").c_str(), dir.path("b").c_str());
      rename(dir.path("b").c_str(), out.c_str());
    }
  }
  std::set<int> statuses;
  auto until = Clock::now() + std::chrono::seconds(4);
  int runs = 0;
  for (; runs < 300 && Clock::now() < until; ++runs) {
    test::Result r = test::run_exe({in, out, "100", "110", "1", "0.1", "0.1"});
    statuses.insert(r.status);
    if (test::read_file(in) != bytes) break;
  }
  kill(swapper, SIGKILL);
  waitpid(swapper, nullptr, 0);
  EXPECT_EQ(test::read_file(in), bytes) << "after " << runs << " runs";
  for (int st : statuses) EXPECT_TRUE(st == 0 || st == 2) << st;
}

TEST(Reliability, NoThreadIsScannedInTurn) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot run under a lowered address-space limit";
#else
  // Under a low address-space limit no worker thread can start; the run
  // scans in turn and writes what a normal run writes.
  test::TempDir dir;
  test::write_file(dir.path("in.las"), las(100, 3000));
  const std::string args = q(dir.path("in.las")) + " %s 100 390 1 1 0.2";
  char ref[4096], low[4096];
  std::snprintf(ref, sizeof ref, ("\"$LASMEAN\" " + args).c_str(), q(dir.path("ref.las")).c_str());
  std::snprintf(low, sizeof low, ("ulimit -v 30000; exec \"$LASMEAN\" " + args).c_str(),
                q(dir.path("low.las")).c_str());
  Ended r = sh(ref);
  ASSERT_EQ(r.status, 0);
  Ended l = sh(low);
  EXPECT_EQ(l.status, 0);
  EXPECT_EQ(l.console, r.console);
  EXPECT_EQ(test::read_file(dir.path("low.las")), test::read_file(dir.path("ref.las")));
#endif
}

// A LAS file of `curves` curves, each named with `name_len` characters, and
// `rows` rows 0.1 m apart whose values count up.
std::string wide_las(int curves, std::size_t name_len, int rows) {
  std::string s = "~V\n VERS. 2.0 :\n WRAP. NO :\n~W\n STEP.M 0.1 :\n NULL. -999.25 :\n~C\n DEPT.M :\n";
  for (int c = 0; c < curves; ++c) {
    std::string name = std::to_string(c);
    name.append(name_len > name.size() + 1 ? name_len - name.size() - 1 : 0, 'x');
    s += " C";
    s += name;
    s += ".U : c\n";
  }
  s += "~A\n";
  char b[64];
  for (int r = 0; r < rows; ++r) {
    std::snprintf(b, sizeof b, "%.1f", 1000 + r * 0.1);
    s += b;
    for (int c = 0; c < curves; ++c) {
      s += ' ';
      s += std::to_string((r + c) % 1000);
    }
    s += '\n';
  }
  return s;
}

TEST(Reliability, WideRowsWithoutThreads) {
  // No new thread for a user held to one process; for root, whom that
  // limit does not bind, thread stacks as large as the stack limit cannot
  // be mapped under the address-space limit, while the heap has room.
  // Either way the rows are parsed and formatted in turn, each far wider
  // than the output's buffer, and the output is what the run with threads
  // writes.
  const std::string limits = geteuid() != 0 ? "ulimit -u 1; " : "ulimit -s 4000000; ulimit -v 3000000; ";
#if defined(__SANITIZE_ADDRESS__)
  if (geteuid() == 0) GTEST_SKIP() << "AddressSanitizer cannot run under a lowered address-space limit";
#endif
  struct Case {
    const char* name;
    int curves;
    std::size_t name_len;
  };
  for (const Case& c : {Case{"long names", 140, 2000}, Case{"many curves", 33000, 6}}) {
    test::TempDir dir;
    test::write_file(dir.path("in.las"), wide_las(c.curves, c.name_len, 20));
    const std::string args = " --las " + q(dir.path("in.las")) + " ";
    Ended ref = sh("exec \"$LASMEAN\"" + args + q(dir.path("ref.las")) + " 2>&1", -1, 60);
    ASSERT_EQ(ref.status, 0) << c.name << ": " << ref.console;
    Ended low = sh(limits + "exec \"$LASMEAN\"" + args + q(dir.path("low.las")) + " 2>&1", -1, 60);
    EXPECT_EQ(low.status, 0) << c.name << ": " << low.console;
    EXPECT_EQ(low.console, "") << c.name;
    EXPECT_TRUE(test::read_file(dir.path("low.las")) == test::read_file(dir.path("ref.las"))) << c.name;
    EXPECT_EQ(names_in(dir.path("")), (std::vector<std::string>{"in.las", "low.las", "ref.las"})) << c.name;
  }
}

TEST(Reliability, OutOfMemoryInTheDataPassEndsWithItsStatus) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot run under a lowered address-space limit";
#else
  // The feed's threads are parsing ahead when the windows' 210 MB cannot
  // be had: the run ends with the out-of-memory status and its message,
  // and leaves no file behind.
  test::TempDir dir;
  test::write_file(dir.path("in.las"), wide_las(100, 4, 2000));
  Ended e = sh("ulimit -v 150000; exec \"$LASMEAN\" --interval 100 --step 0.001 " + q(dir.path("in.las")) +
               " " + q(dir.path("out.las")) + " 2>&1");
  EXPECT_EQ(e.status, 6);
  EXPECT_EQ(e.console, "lasmean: not enough memory for the run\n");
  EXPECT_EQ(names_in(dir.path("")), (std::vector<std::string>{"in.las"}));
#endif
}

TEST(Reliability, FullTemporaryFolderIsNamed) {
  // A pipe's rows wait in a file of TMPDIR until the last depth is known;
  // the file size limit stops that file, not the output. The message names
  // the folder, and the output is left as it was.
  test::TempDir dir;
  test::write_file(dir.path("in.las"), wide_las(20, 4, 20000));
  test::write_file(dir.path("out.las"), "old");
  ASSERT_EQ(mkdir(dir.path("tmp").c_str(), 0700), 0);
  Ended e = sh("ulimit -f 100; cat " + q(dir.path("in.las")) + " | TMPDIR=" + q(dir.path("tmp")) +
               " \"$LASMEAN\" --las /dev/stdin " + q(dir.path("out.las")) + " 2>&1");
  EXPECT_EQ(e.status, 5);
  EXPECT_EQ(e.console,
            "lasmean: " + dir.path("tmp") +
                ": cannot keep the rows in a temporary file in this folder (TMPDIR): File too large\n");
  EXPECT_EQ(test::read_file(dir.path("out.las")), "old");
  EXPECT_EQ(names_in(dir.path("")), (std::vector<std::string>{"in.las", "out.las", "tmp"}));
}

TEST(Reliability, StepsAndDepthsThatCannotBeWrittenAreRefused) {
  struct Case {
    std::vector<std::string> args;  // start, end, curves, interval, step
    std::string text;               // the value the message names
  };
  const Case cases[] = {
      {{"100", "110", "1", "1", "1e-40"}, "1e-40"},
      {{"100", "110", "1", "1", "1e-30"}, "1e-30"},
      {{"100", "110", "1", "1", "1e-9"}, "1e-9"},  // 100 + 1e-9 is 100 in single precision
      {{"100", "110", "1", "1", "-0.2"}, "-0.2"},
      {{"100", "110", "1", "1", "-1e-40"}, "-1e-40"},
      {{"0.5", "0.6", "1", "1", "5e-7"}, "5e-7"},  // two million rows a window
      {{"1e40", "110", "1", "1", "0.2"}, "1e40"},
      {{"100", "3e9", "1", "1", "0.2"}, "3e9"},
      {{"-2147483649", "110", "1", "1", "0.2"}, "-2147483649"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    test::write_file(dir.path("in.las"), las(100, 200));
    std::vector<std::string> args{dir.path("in.las"), dir.path("out.las")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    test::Result r = test::run_exe(args);
    EXPECT_EQ(r.status, 3) << c.text;
    EXPECT_EQ(r.console, range_msg + c.text) << c.text;
    std::string out = test::read_file(dir.path("out.las"));
    EXPECT_EQ(out.find("\r\n    "), std::string::npos) << c.text << ": rows were written";
  }
  // The header's STEP stands in for a zero output step: its text is named.
  test::TempDir dir;
  std::string in = las(100, 20);
  in.replace(in.find("0.10: x"), 4, "1e-9");
  test::write_file(dir.path("in.las"), in);
  test::Result r = test::run_exe({dir.path("in.las"), dir.path("out.las"), "100", "110", "1", "1e-9", "0"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.console, range_msg + "1e-9");
  // Depth-field bounds themselves are fine.
  test::write_file(dir.path("in.las"), las(100, 20));
  EXPECT_EQ(
      test::run_exe({dir.path("in.las"), dir.path("out.las"), "-2147483648", "2147483500", "1", "1", "1000"})
          .status,
      0);
}

TEST(Reliability, FileSizeLimitEndsInTheWriteFailure) {
  test::TempDir dir;
  test::write_file(dir.path("in.las"), las(100, 3000));
  Ended e = sh("ulimit -f 8; exec \"$LASMEAN\" " + q(dir.path("in.las")) + " " + q(dir.path("out.las")) +
               " 100 390 1 1 0.02");
  EXPECT_EQ(e.status, 5);
  const std::string msg = std::string("Ошибка записи файла,"_866) + dir.path("out.las") + "\n";
  ASSERT_GE(e.console.size(), msg.size());
  EXPECT_EQ(e.console.substr(e.console.size() - msg.size()), msg);
}

// Rows before and after 540.6 with an interval of one input step: every
// row before it stops for the diagnostic pause. Far more data than the
// header pass reads ahead from a pipe, so that a key read from the data
// would take rows.
std::string pause_input() {
  return las(539.0, 60000);
}
const char* pause_args = " 540.6 7000 1 0.1 0.1";

TEST(Reliability, PauseDoesNotReadTheDataOnStandardInput) {
  test::TempDir dir;
  test::write_file(dir.path("in.las"), pause_input());
  Ended ref = sh("exec \"$LASMEAN\" " + q(dir.path("in.las")) + " " + q(dir.path("ref.las")) + pause_args);
  ASSERT_EQ(ref.status, 0);
  ASSERT_NE(ref.console.find("!!!!! kstr=1,k=0 hint=540.600000"), std::string::npos);
  Ended piped = sh("cat " + q(dir.path("in.las")) + " | \"$LASMEAN\" /dev/stdin " + q(dir.path("out.las")) +
                   pause_args);
  EXPECT_EQ(piped.status, 0);
  EXPECT_TRUE(piped.console == ref.console);
  EXPECT_TRUE(test::read_file(dir.path("out.las")) == test::read_file(dir.path("ref.las")));
}

TEST(Reliability, PauseWithoutTerminalDoesNotWait) {
  // Standard input is a pipe that stays open and is never written.
  test::TempDir dir;
  test::write_file(dir.path("in.las"), pause_input());
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  auto t0 = Clock::now();
  Child c =
      start("exec \"$LASMEAN\" " + q(dir.path("in.las")) + " " + q(dir.path("out.las")) + pause_args, p[0]);
  close(p[0]);
  Ended e = finish(c, 10);
  close(p[1]);
  EXPECT_EQ(e.status, 0);
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(5));
  EXPECT_NE(e.console.find("!!!!! kstr=1,k=0 hint=540.600000"), std::string::npos);
}

TEST(Reliability, ClosedStandardDescriptors) {
  // Enough rows that the console's counts are written during the run.
  test::TempDir dir;
  test::write_file(dir.path("in.las"), las(100, 30000));
  const std::string args = " 100 3000 1 1 0.2";
  ASSERT_EQ(sh("exec \"$LASMEAN\" " + q(dir.path("in.las")) + " " + q(dir.path("ref.las")) + args).status, 0);
  for (const char* closing : {"<&- >&-", "<&- >&- 2>&-", ">&-"}) {
    Ended e = sh("exec \"$LASMEAN\" " + q(dir.path("in.las")) + " " + q(dir.path("out.las")) + args + " " +
                 closing);
    EXPECT_EQ(e.status, 0) << closing;
    EXPECT_TRUE(test::read_file(dir.path("out.las")) == test::read_file(dir.path("ref.las"))) << closing;
    EXPECT_TRUE(test::read_file(dir.path("in.las")) == las(100, 30000)) << closing;
  }
}

// Waits until the run has opened its output: a new name in the folder, or
// the named output emptied.
void wait_for_output_opened(const std::string& dir, const std::vector<std::string>& before,
                            const std::string& out) {
  auto until = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < until) {
    struct stat st {};
    if (names_in(dir) != before || (stat(out.c_str(), &st) == 0 && st.st_size == 0)) return;
    usleep(5000);
  }
}

TEST(Reliability, KilledRunLeavesTheOutputAsItWas) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    test::TempDir dir;
    const std::string fifo = dir.path("in.fifo"), out = dir.path("out.las");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    test::write_file(out, "the previous output\r\n");
    chmod(out.c_str(), 0640);
    const std::vector<std::string> before = names_in(dir.path(""));
    Feeder writer = feed_fifo(fifo, las(100, 200));
    Child c = start("exec \"$LASMEAN\" " + q(fifo) + " " + q(out) + " 100 200 1 1 0.2");
    wait_for_output_opened(dir.path(""), before, out);
    usleep(50000);  // the rows sent are read and averaged
    kill(c.pid, sig);
    Ended e = finish(c, 10);
    end_feed(writer);
    EXPECT_EQ(e.status, 128 + sig);
    EXPECT_EQ(test::read_file(out), "the previous output\r\n") << sig;
    EXPECT_EQ(names_in(dir.path("")), before) << sig << ": a new file was left behind";
  }
}

TEST(Reliability, NewOutputKeepsTheOldPermissions) {
  test::TempDir dir;
  const std::string in = dir.path("in.las"), out = dir.path("out.las");
  test::write_file(in, las(100, 100));
  test::write_file(out, "old");
  chmod(out.c_str(), 0604);
  ASSERT_EQ(test::run_exe({in, out, "100", "105", "1", "1", "0.2"}).status, 0);
  struct stat st {};
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_NE(test::read_file(out), "old");
  // A new output gets what the umask leaves of 0666.
  mode_t mask = umask(027);
  test::Result r = test::run_exe({in, dir.path("new.las"), "100", "105", "1", "1", "0.2"});
  umask(mask);
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(stat(dir.path("new.las").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(names_in(dir.path("")), (std::vector<std::string>{"in.las", "new.las", "out.las"}));
  // Outputs that are no regular file are written directly.
  EXPECT_EQ(test::run_exe({in, "/dev/null", "100", "105", "1", "1", "0.2"}).status, 0);
}

TEST(Reliability, TwoRunsToOneOutputLeaveOneWhole) {
  // A long run and a short one write the same name at the same time; the
  // long one ends first. The short one reads its input to the end, which
  // the test holds back.
  test::TempDir dir;
  const std::string out = dir.path("out.las");
  const std::string input = las(100, 3000);
  test::write_file(dir.path("in.las"), input);
  const std::string long_args = " 100 390 1 1 0.2", short_args = " 100 500 1 1 0.5";
  ASSERT_EQ(
      sh("exec \"$LASMEAN\" " + q(dir.path("in.las")) + " " + q(dir.path("long.las")) + long_args).status, 0);
  ASSERT_EQ(
      sh("exec \"$LASMEAN\" " + q(dir.path("in.las")) + " " + q(dir.path("short.las")) + short_args).status,
      0);
  const std::string want_short = test::read_file(dir.path("short.las"));
  ASSERT_NE(want_short, test::read_file(dir.path("long.las")));

  ASSERT_EQ(mkfifo(dir.path("a.fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(dir.path("b.fifo").c_str(), 0600), 0);
  // Each input is held open behind its data until the test lets it end.
  Feeder wa = feed_fifo(dir.path("a.fifo"), input);
  Feeder wb = feed_fifo(dir.path("b.fifo"), input);
  Child b = start("exec \"$LASMEAN\" " + q(dir.path("b.fifo")) + " " + q(out) + short_args);
  usleep(100000);
  Child a = start("exec \"$LASMEAN\" " + q(dir.path("a.fifo")) + " " + q(out) + long_args);
  end_feed(wa);
  Ended ea = finish(a);
  end_feed(wb);
  Ended eb = finish(b);
  EXPECT_EQ(ea.status, 0);
  EXPECT_EQ(eb.status, 0);
  const std::string got = test::read_file(out);
  EXPECT_TRUE(got == want_short) << got.size() << " bytes, the short run's " << want_short.size();
}

}  // namespace
}  // namespace lasmean
