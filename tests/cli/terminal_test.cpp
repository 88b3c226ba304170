// The program on a terminal: the running count is shown a few times a
// second instead of once per row, and a signal during the diagnostic
// pause leaves the terminal's settings as they were and no unfinished
// output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/helpers.h"

namespace lasmean {
namespace {

struct Pty {
  int master = -1;
  int slave = -1;  // kept open by the test to read the settings
  pid_t child = -1;
  termios before{};  // the terminal's settings before the program could change them
};

// Starts the executable with a new pseudo-terminal as its standard input
// and output, under the C locale: on a terminal the program's texts follow
// the locale, and under C they are English.
Pty start_on_pty(const std::vector<std::string>& args) {
  Pty t;
  t.master = posix_openpt(O_RDWR | O_NOCTTY);
  grantpt(t.master);
  unlockpt(t.master);
  std::string name = ptsname(t.master);
  t.slave = open(name.c_str(), O_RDWR | O_NOCTTY);
  tcgetattr(t.slave, &t.before);
  t.child = fork();
  if (t.child == 0) {
    setsid();
    int s = open(name.c_str(), O_RDWR);  // becomes the controlling terminal
    dup2(s, 0);
    dup2(s, 1);
    setenv("LC_ALL", "C", 1);
    std::vector<const char*> argv{LASMEAN_EXE};
    for (auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    execv(argv[0], const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  return t;
}

int wait_status(pid_t pid) {
  int ws = 0;
  waitpid(pid, &ws, 0);
  return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
}

TEST(Terminal, CountIsThrottledAndEndsWithTheLastCount) {
  test::TempDir dir;
  std::string in =
      test::crlf(test::range_line("  STEP.M", "1.00", " x")) + " DEPT.M : d\r\n  GR. : g\r\n~A\r\n";
  for (int i = 0; i < 300000; ++i) in += std::to_string(i) + " 1\r\n";
  test::write_file(dir.path("in.las"), in);
  Pty t = start_on_pty({dir.path("in.las"), dir.path("out.las"), "0", "1e6", "1", "1", "1"});
  std::string shown = test::read_until(t.master, "300000\r");
  EXPECT_EQ(wait_status(t.child), 0);
  ASSERT_GE(shown.size(), 7u);
  EXPECT_EQ(shown.substr(shown.size() - 7), "300000\r");
  std::size_t counts = 0;
  for (char c : shown) counts += c == '\r';
  EXPECT_LT(counts, 1000u) << "every row's count reached the terminal";
  close(t.master);
  close(t.slave);
}

TEST(Terminal, SignalDuringThePauseRestoresTheSettings) {
  // Window start 540.6 and a row before it: the pause waits for a key on
  // the terminal, with echo and line buffering off.
  test::TempDir dir;
  test::write_file(dir.path("in.las"), test::crlf(test::range_line("  STEP.M", "0.10", " x")) +
                                           " DEPT.M : d\r\n  GR. : g\r\n~A\r\n540.1 1\r\n");
  // Any signal that ends the process, and the unfinished output goes too.
  for (int sig : {SIGINT, SIGTERM, SIGUSR1, SIGALRM}) {
    SCOPED_TRACE(sig);
    Pty t = start_on_pty({dir.path("in.las"), dir.path("out.las"), "540.6", "600", "1", "0.1", "0.1"});
    const termios& before = t.before;
    std::string shown = test::read_until(t.master, "h[k]=540.099976");
    ASSERT_NE(shown.find("!!!!! kstr=1,k=0 hint=540.600000 h[k]=540.099976"), std::string::npos) << shown;
    termios during{};
    for (int i = 0; i < 1000; ++i) {  // the raw mode follows the message; a loaded machine may take seconds
      tcgetattr(t.slave, &during);
      if (!(during.c_lflag & ICANON)) break;
      usleep(10000);
    }
    EXPECT_FALSE(during.c_lflag & (ICANON | ECHO));
    kill(t.child, sig);
    EXPECT_EQ(wait_status(t.child), 128 + sig);
    termios after{};
    ASSERT_EQ(tcgetattr(t.slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
    EXPECT_EQ(test::names_in(dir.path("")), std::vector<std::string>{"in.las"});
    close(t.master);
    close(t.slave);
  }
}

TEST(Terminal, KeyEndsThePause) {
  test::TempDir dir;
  test::write_file(dir.path("in.las"), test::crlf(test::range_line("  STEP.M", "0.50", " x")) +
                                           " DEPT.M : d\r\n  GR. : g\r\n~A\r\n540.1 1\r\n540.6 2\r\n");
  Pty t = start_on_pty({dir.path("in.las"), dir.path("out.las"), "540.6", "600", "1", "0.5", "0.5"});
  const termios& before = t.before;
  test::read_until(t.master, "h[k]=540.099976");
  usleep(100000);
  ASSERT_EQ(write(t.master, "k", 1), 1);
  std::string rest = test::read_until(t.master, "1\r");
  EXPECT_EQ(wait_status(t.child), 0);
  EXPECT_EQ(rest.find('k'), std::string::npos) << "the key was echoed";
  termios after{};
  tcgetattr(t.slave, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  close(t.master);
  close(t.slave);
}

TEST(Terminal, CutRowNamesItsLineAfterTheFileChanged) {
  // The file is emptied while the run waits at the pause, after its data
  // were scanned: the line named for the row cut short is the line where
  // that row began, not one counted again in the changed file.
  test::TempDir dir;
  const std::string in = dir.path("in.las");
  test::write_file(in, test::crlf(test::range_line("  STEP.M", "0.50", " x")) +
                           " DEPT.M : d\r\n  GR. : g\r\n~A\r\n" +
                           "540.1 1\r\n540.6 2\r\n541.1 3\r\n541.6\r\n");
  Pty t = start_on_pty({in, dir.path("out.las"), "540.6", "600", "1", "0.5", "0.5"});
  test::read_until(t.master, "h[k]=540.099976");
  usleep(100000);
  ASSERT_EQ(truncate(in.c_str(), 0), 0);
  ASSERT_EQ(write(t.master, "k", 1), 1);
  const std::string cut = "\n Incomplete data row at the end of the file " + in + ", line 8.";
  std::string rest = test::read_until(t.master, cut);
  EXPECT_EQ(wait_status(t.child), 4);
  EXPECT_NE(rest.find(cut), std::string::npos) << rest;
  close(t.master);
  close(t.slave);
}

}  // namespace
}  // namespace lasmean
