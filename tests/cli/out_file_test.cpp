// The output writer as the built program uses it, for both ways to run:
// symbolic links, the new file's permissions while it is written and after,
// signals (ignored ones, every fatal one, SIGKILL's leftovers), outputs that
// are open descriptors, and outputs that cannot be replaced by a rename.
// Whatever happens, the file the output names either keeps what it held or
// holds one whole output, and no new file is left beside it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cp866.h"
#include "support/helpers.h"

namespace lasmean {
namespace {

using test::Child;
using test::Ended;
using test::q;

// A LAS 2.0 file with one curve, a row every 0.1 m from 100 m, `n` rows;
// the row `bad` (when >= 0) holds a value that is no number.
std::string las_file(int n, int bad = -1) {
  std::string s =
      "~V\r\n VERS.   2.0 : v\r\n WRAP.   NO : w\r\n~W\r\n STRT.M  100.0 : s\r\n STOP.M  9999.0 : e\r\n"
      " STEP.M  0.1 : d\r\n NULL.   -999.25 : n\r\n~C\r\n DEPT.M   : depth\r\n GR.API   : gamma\r\n~A\r\n";
  char b[64];
  for (int i = 0; i < n; ++i) {
    if (i == bad)
      std::snprintf(b, sizeof b, "%.1f x%d\r\n", 100 + i * 0.1, i);
    else
      std::snprintf(b, sizeof b, "%.1f %d\r\n", 100 + i * 0.1, i);
    s += b;
  }
  return s;
}

// The two ways to run, as shell words after the program's name.
struct Way {
  const char* what;
  bool las;
  std::string args(const std::string& in, const std::string& out) const {
    return las ? "--step 0.2 " + q(in) + " " + q(out) : q(in) + " " + q(out) + " 100 1000 1 1 0.2";
  }
  // `via`: a command the program runs under (setpriv, to be another user).
  std::string run(const std::string& in, const std::string& out, const std::string& via = "") const {
    return "exec " + via + "\"$LASMEAN\" " + args(in, out);
  }
};
const Way classic{"classic run", false};
const Way las_run{"LAS run", true};
const Way both[] = {classic, las_run};

// What a run of `way` writes to a new file of its own: the reference the
// other outputs are compared with.
std::string reference(const Way& way, const std::string& input) {
  test::TempDir dir;
  test::write_file(dir.path("in.las"), input);
  Ended e = test::sh(way.run(dir.path("in.las"), dir.path("out.las")) + " >/dev/null 2>&1");
  EXPECT_EQ(e.status, 0) << way.what << ": the reference run";
  return test::read_file(dir.path("out.las"));
}

// The name of the new file a run is writing in `dir`, once there is one
// ("" after five seconds).
std::string wait_for_part(const std::string& dir) {
  for (int i = 0; i < 1000; ++i) {
    for (const std::string& n : test::names_in(dir))
      if (n.size() > 5 && n.substr(n.size() - 5) == ".part") return n;
    usleep(5000);
  }
  return "";
}

bool is_link_to(const std::string& link, const std::string& to) {
  char b[4096];
  ssize_t n = readlink(link.c_str(), b, sizeof b);
  return n >= 0 && std::string(b, static_cast<std::size_t>(n)) == to;
}

std::string pid_text(pid_t pid) {
  return std::to_string(static_cast<long long>(pid));
}

// A run of `way` from the FIFO `dir`/in.fifo, which gets `input` and is
// then held open: the run has its output open and waits for more. `before`:
// shell commands before the run; `beside`: the folder of the file the
// output replaces, when not `dir`.
struct Waiting {
  Child c;
  test::Feeder feed;
  std::string part;  // the new file's name in that folder
};
Waiting start_waiting(const Way& way, const std::string& dir, const std::string& out,
                      const std::string& input, const std::string& before = "",
                      const std::string& beside = "") {
  const std::string fifo = dir + "/in.fifo";
  mkfifo(fifo.c_str(), 0600);
  Waiting w;
  w.feed = test::feed_fifo(fifo, input);
  w.c = test::start(before + way.run(fifo, out) + " 2>&1");
  w.part = wait_for_part(beside.empty() ? dir : beside);
  usleep(50000);  // the rows sent are read
  return w;
}

TEST(OutFile, RunsThroughALinkReplaceItsTargetOnlyWhenTheyEnd) {
  // Links of every shape to a file whose content matters: absolute,
  // relative, from another folder, a chain of two.
  struct Shape {
    const char* what;
    const char* link;   // in the folder link/
    const char* to;     // what it says (the folder is dir)
    const char* other;  // a second link it goes through, or nullptr
  };
  const Shape shapes[] = {
      {"absolute", "out.las", "DIR/data/precious.las", nullptr},
      {"relative", "out.las", "../data/precious.las", nullptr},
      {"chain", "out.las", "hop.las", "../data/precious.las"},
  };
  const std::string input = las_file(300);
  for (const Shape& s : shapes) {
    for (const Way& way : both) {
      SCOPED_TRACE(std::string(s.what) + ", " + way.what);
      test::TempDir dir;
      mkdir(dir.path("data").c_str(), 0755);
      mkdir(dir.path("link").c_str(), 0755);
      const std::string target = dir.path("data/precious.las"), link = dir.path("link/out.las");
      auto to = [&](const char* t) {
        std::string v = t;
        if (v.rfind("DIR/", 0) == 0) v = dir.path(v.substr(4));
        return v;
      };
      symlink(to(s.to).c_str(), dir.path(std::string("link/") + s.link).c_str());
      if (s.other) {
        unlink(link.c_str());
        symlink("hop.las", link.c_str());
        symlink(s.other, dir.path("link/hop.las").c_str());
      }
      test::write_file(target, "precious\r\n");
      test::write_file(dir.path("in.las"), input);
      const std::vector<std::string> data_before = test::names_in(dir.path("data"));

      // Killed midway: the target is as it was.
      Waiting w = start_waiting(way, dir.path(""), link, las_file(100), "", dir.path("data"));
      EXPECT_NE(w.part, "");  // beside the target, not beside the link
      kill(w.c.pid, SIGTERM);
      EXPECT_EQ(test::finish(w.c, 10).status, 128 + SIGTERM);
      test::end_feed(w.feed);
      EXPECT_EQ(test::read_file(target), "precious\r\n");
      EXPECT_EQ(test::names_in(dir.path("data")), data_before);

      if (way.las) {
        // Refused at a bad value: the target is as it was.
        test::write_file(dir.path("bad.las"), las_file(300, 250));
        Ended bad = test::sh(way.run(dir.path("bad.las"), link) + " 2>&1");
        EXPECT_EQ(bad.status, 4) << bad.console;
        EXPECT_EQ(test::read_file(target), "precious\r\n");
        EXPECT_EQ(test::names_in(dir.path("data")), data_before);
      }

      // A whole run replaces the target, and the link stays as it was.
      Ended ok = test::sh(way.run(dir.path("in.las"), link) + " >/dev/null 2>&1");
      EXPECT_EQ(ok.status, 0);
      EXPECT_TRUE(test::read_file(target) == reference(way, input));
      EXPECT_TRUE(s.other ? is_link_to(link, "hop.las") : is_link_to(link, to(s.to)));
      EXPECT_EQ(test::names_in(dir.path("data")), data_before);
    }
  }
  // A dangling link makes the file it points to.
  test::TempDir dir;
  test::write_file(dir.path("in.las"), input);
  symlink("made.las", dir.path("out.las").c_str());
  EXPECT_EQ(test::sh(las_run.run(dir.path("in.las"), dir.path("out.las"))).status, 0);
  EXPECT_TRUE(is_link_to(dir.path("out.las"), "made.las"));
  EXPECT_TRUE(test::read_file(dir.path("made.las")) == reference(las_run, input));
}

TEST(OutFile, TwoRunsThroughOneLinkLeaveOneWhole) {
  // A long run and a short one write through the same link at once; the
  // long one ends first.
  for (const Way& way : both) {
    SCOPED_TRACE(way.what);
    test::TempDir dir;
    const std::string link = dir.path("out.las"), target = dir.path("target.las");
    symlink("target.las", link.c_str());
    test::write_file(target, "old\r\n");
    const std::string long_in = las_file(3000), short_in = las_file(1000);
    const std::string want_short = reference(way, short_in);
    ASSERT_NE(want_short, reference(way, long_in));
    mkfifo(dir.path("a.fifo").c_str(), 0600);
    mkfifo(dir.path("b.fifo").c_str(), 0600);
    test::Feeder fa = test::feed_fifo(dir.path("a.fifo"), long_in);
    test::Feeder fb = test::feed_fifo(dir.path("b.fifo"), short_in);
    Child b = test::start(way.run(dir.path("b.fifo"), link) + " 2>&1");
    usleep(100000);
    Child a = test::start(way.run(dir.path("a.fifo"), link) + " 2>&1");
    usleep(100000);
    test::end_feed(fa);
    EXPECT_EQ(test::finish(a).status, 0);
    test::end_feed(fb);
    EXPECT_EQ(test::finish(b).status, 0);
    EXPECT_TRUE(test::read_file(target) == want_short) << test::read_file(target).size() << " bytes";
    EXPECT_TRUE(is_link_to(link, "target.las"));
  }
}

// getfacl's entries of a file, or "" where the tool is missing.
std::string acl_of(const std::string& path) {
  Ended e = test::sh("getfacl -c -p " + q(path) + " 2>/dev/null");
  return e.status == 0 ? e.console : "";
}

TEST(OutFile, NewFileIsPrivateUntilItIsComplete) {
  for (const Way& way : both) {
    SCOPED_TRACE(way.what);
    test::TempDir dir;
    const std::string out = dir.path("out.las");
    test::write_file(out, "old\r\n");
    chmod(out.c_str(), 0640);
    Waiting w = start_waiting(way, dir.path(""), out, las_file(100));
    ASSERT_NE(w.part, "");
    struct stat st {};
    ASSERT_EQ(stat(dir.path(w.part).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "readable by others while it is written";
    // Hidden, beside the output, named after it and after its writer.
    EXPECT_EQ(w.part.rfind(".out.las." + pid_text(w.c.pid) + ".", 0), 0u) << w.part;
    test::end_feed(w.feed);
    EXPECT_EQ(test::finish(w.c).status, 0);
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_NE(test::read_file(out), "old\r\n");
  }
}

TEST(OutFile, OldFilesAclIsKeptAndTheFoldersDefaultAclApplies) {
  test::TempDir dir;
  const std::string in = dir.path("in.las"), out = dir.path("out.las");
  test::write_file(in, las_file(100));
  test::write_file(out, "old\r\n");
  chmod(out.c_str(), 0600);
  if (test::sh("command -v setfacl && command -v getfacl").status != 0)
    GTEST_SKIP() << "setfacl and getfacl (Debian's acl package) are missing";
  if (test::sh("setfacl -m u:daemon:rw " + q(out)).status != 0)
    GTEST_SKIP() << "the file system of " << dir.path("") << " takes no ACL";
  const std::string acl = acl_of(out);
  ASSERT_NE(acl.find("user:daemon:rw-"), std::string::npos) << acl;
  for (const Way& way : both) {
    SCOPED_TRACE(way.what);
    EXPECT_EQ(test::sh(way.run(in, out) + " >/dev/null 2>&1").status, 0);
    EXPECT_EQ(acl_of(out), acl);  // the named user kept, the group not widened
    EXPECT_NE(test::read_file(out), "old\r\n");
  }
  // A new output in a folder with a default ACL gets what any new file
  // made there with 0666 gets.
  mkdir(dir.path("shared").c_str(), 0755);
  ASSERT_EQ(test::sh("setfacl -d -m u:daemon:rw,g::r,o::- " + q(dir.path("shared"))).status, 0);
  int fd = open(dir.path("shared/ref").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  ASSERT_GE(fd, 0);
  close(fd);
  for (const Way& way : both) {
    SCOPED_TRACE(way.what);
    const std::string made = dir.path(std::string("shared/") + (way.las ? "las.las" : "classic.las"));
    EXPECT_EQ(test::sh(way.run(in, made) + " >/dev/null 2>&1").status, 0);
    struct stat a {
    }, b{};
    ASSERT_EQ(stat(made.c_str(), &a), 0);
    ASSERT_EQ(stat(dir.path("shared/ref").c_str(), &b), 0);
    EXPECT_EQ(a.st_mode & 07777, b.st_mode & 07777);
    EXPECT_EQ(acl_of(made), acl_of(dir.path("shared/ref")));
  }
}

TEST(OutFile, SignalIgnoredAtTheStartStaysIgnored) {
  // Under nohup (SIGHUP ignored), or as a background job of a shell without
  // job control (SIGINT ignored), such a signal must not cost the output.
  const std::string input = las_file(200);
  for (const Way& way : both) {
    const std::string want = reference(way, input);
    for (int sig : {SIGHUP, SIGINT}) {
      SCOPED_TRACE(std::string(way.what) + ", signal " + std::to_string(sig));
      test::TempDir dir;
      const std::string out = dir.path("out.las");
      const std::string trap = std::string("trap '' ") + (sig == SIGHUP ? "HUP" : "INT") + "; ";
      Waiting w = start_waiting(way, dir.path(""), out, input.substr(0, input.size() / 2), trap);
      ASSERT_NE(w.part, "");
      kill(w.c.pid, sig);
      usleep(50000);
      // The rest of the input, then its end.
      int fd = open(dir.path("in.fifo").c_str(), O_WRONLY);
      const std::string rest = input.substr(input.size() / 2);
      EXPECT_EQ(write(fd, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
      close(fd);
      test::end_feed(w.feed);
      Ended e = test::finish(w.c);
      EXPECT_EQ(e.status, 0) << e.console;
      EXPECT_TRUE(test::read_file(out) == want);
      EXPECT_EQ(test::names_in(dir.path("")), (std::vector<std::string>{"in.fifo", "out.las"}));
    }
  }
}

TEST(OutFile, EveryFatalSignalRemovesTheNewFile) {
  std::vector<int> fatal = {SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF,     SIGQUIT,
                            SIGILL,  SIGABRT, SIGTRAP, SIGSYS,  SIGTERM,   SIGRTMIN + 3};
#if !defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer keeps these for its own reports.
  fatal.insert(fatal.end(), {SIGSEGV, SIGBUS, SIGFPE});
#endif
  for (const Way& way : both) {
    for (int sig : fatal) {
      SCOPED_TRACE(std::string(way.what) + ", signal " + std::to_string(sig));
      test::TempDir dir;
      const std::string out = dir.path("out.las");
      test::write_file(out, "the previous output\r\n");
      // No core files: some of these signals leave one.
      Waiting w = start_waiting(way, dir.path(""), out, las_file(100), "ulimit -c 0; ");
      ASSERT_NE(w.part, "");
      kill(w.c.pid, sig);
      EXPECT_EQ(test::finish(w.c, 10).status, 128 + sig);
      test::end_feed(w.feed);
      EXPECT_EQ(test::read_file(out), "the previous output\r\n");
      EXPECT_EQ(test::names_in(dir.path("")), (std::vector<std::string>{"in.fifo", "out.las"}));
    }
  }
}

TEST(OutFile, BrokenPipeAndFileSizeSignalsDoNotEndTheRun) {
  // Both are ignored on purpose: a console pipe that goes away, or a
  // file-size limit, is a write error the run reports with its status. Sent
  // by another process, they change nothing.
  const std::string input = las_file(200);
  for (const Way& way : both) {
    const std::string want = reference(way, input);
    for (int sig : {SIGPIPE, SIGXFSZ}) {
      SCOPED_TRACE(std::string(way.what) + ", signal " + std::to_string(sig));
      test::TempDir dir;
      const std::string out = dir.path("out.las");
      Waiting w = start_waiting(way, dir.path(""), out, input);
      ASSERT_NE(w.part, "");
      kill(w.c.pid, sig);
      usleep(50000);
      test::end_feed(w.feed);
      EXPECT_EQ(test::finish(w.c).status, 0);
      EXPECT_TRUE(test::read_file(out) == want);
    }
  }
}

TEST(OutFile, NewFileLeftBySigkillIsRemovedByTheNextRun) {
  const std::string input = las_file(100);
  for (const Way& way : both) {
    SCOPED_TRACE(way.what);
    test::TempDir dir;
    const std::string out = dir.path("out.las");
    Waiting w = start_waiting(way, dir.path(""), out, input);
    ASSERT_NE(w.part, "");
    kill(w.c.pid, SIGKILL);
    test::finish(w.c);
    test::end_feed(w.feed);
    ASSERT_TRUE(test::file_exists(dir.path(w.part))) << "SIGKILL cannot be caught";
    test::write_file(dir.path("in.las"), input);
    EXPECT_EQ(test::sh(way.run(dir.path("in.las"), out)).status, 0);
    EXPECT_EQ(test::names_in(dir.path("")), (std::vector<std::string>{"in.fifo", "in.las", "out.las"}));
    EXPECT_TRUE(test::read_file(out) == reference(way, input));
  }

  // Only a gone writer's file of this same output goes: a live process's
  // stays, and so do another output's, one of a name of another shape, and
  // one that a process holds a lock on (a writer whose pid is not ours to
  // see).
  test::TempDir dir;
  test::write_file(dir.path("in.las"), input);
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  pid_t live = fork();
  if (live == 0) {
    pause();
    _exit(0);
  }
  const std::string tag = ".0123456789abcdef.part";
  const std::string stale = ".out.las." + pid_text(gone) + tag;
  const std::vector<std::string> kept = {
      ".out.las." + pid_text(live) + tag,
      ".other.las." + pid_text(gone) + tag,
      ".out.las." + pid_text(gone) + ".0123.part",
      ".out.las.0123456789abcdef.part",
      ".out.las." + pid_text(gone) + ".fedcba9876543210.part",  // locked below
  };
  test::write_file(dir.path(stale), "stale");
  for (const std::string& n : kept) test::write_file(dir.path(n), "keep");
  int held = open(dir.path(kept.back()).c_str(), O_RDWR);
  struct flock lk {};
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(held, F_OFD_SETLK, &lk), 0);
  EXPECT_EQ(test::sh(las_run.run(dir.path("in.las"), dir.path("out.las"))).status, 0);
  close(held);
  kill(live, SIGKILL);
  waitpid(live, nullptr, 0);
  EXPECT_FALSE(test::file_exists(dir.path(stale)));
  for (const std::string& n : kept) EXPECT_TRUE(test::file_exists(dir.path(n))) << n;
}

TEST(OutFile, DescriptorOutputIsWrittenAsItStands) {
  // A log opened for appending, named through /proc's links to the open
  // descriptor (directly or by a link of ours): the log keeps what it held.
  const std::string input = las_file(100);
  struct Case {
    const char* out;       // as given; LINK: a link in the folder to /dev/stdout
    const char* redirect;  // the shell's
    bool console_in_log;   // the classic run's console is standard output
  };
  const Case cases[] = {
      {"/dev/stdout", ">> LOG", true},
      {"/dev/fd/3", "3>> LOG >/dev/null", false},
      {"/proc/self/fd/3", "3>> LOG >/dev/null", false},
      {"LINK", ">> LOG", true},
  };
  for (const Way& way : both) {
    const std::string want = reference(way, input);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(way.what) + ", " + c.out);
      test::TempDir dir;
      const std::string log = dir.path("log");
      test::write_file(dir.path("in.las"), input);
      test::write_file(log, "earlier lines\n");
      symlink("/dev/stdout", dir.path("link").c_str());
      std::string out = std::string(c.out) == "LINK" ? dir.path("link") : c.out;
      std::string redirect = c.redirect;
      redirect.replace(redirect.find("LOG"), 3, q(log));
      Ended e = test::sh(way.run(dir.path("in.las"), out) + " " + redirect + " 2>/dev/null");
      EXPECT_EQ(e.status, 0);
      const std::string got = test::read_file(log);
      ASSERT_EQ(got.substr(0, 14), "earlier lines\n");
      if (way.las || !c.console_in_log) {
        EXPECT_TRUE(got.substr(14) == want) << got.size() << " bytes";
      } else {
        // The console's text and the output share the log.
        Ended alone = test::sh(way.run(dir.path("in.las"), dir.path("alone.las")));
        EXPECT_EQ(got.size(), 14 + want.size() + alone.console.size());
      }
      for (const std::string& n : test::names_in(dir.path("")))
        EXPECT_EQ(n.find(".part"), std::string::npos) << n;
    }
  }
}

// The second user of the tests that need one, and why there is none.
const std::string as_nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
std::string no_second_user() {
  if (geteuid() != 0) return "the tests do not run as root, so they cannot run as a second user";
  if (test::sh("command -v setpriv >/dev/null").status != 0) return "setpriv (util-linux) is missing";
  if (test::sh("exec " + as_nobody + "\"$LASMEAN\" --version >/dev/null").status != 0)
    return "the user nobody cannot run " LASMEAN_EXE;
  return "";
}

// A run of `way` from a FIFO that gets a whole header and some rows and is
// then held open: a run that does not end by itself within ten seconds is
// killed (status -1), so a status shows that the run ended at once.
Ended run_held(const Way& way, const std::string& dir, const std::string& out, const std::string& via) {
  const std::string fifo = dir + "/held.fifo";
  unlink(fifo.c_str());
  mkfifo(fifo.c_str(), 0666);
  chmod(fifo.c_str(), 0666);
  test::Feeder feed = test::feed_fifo(fifo, las_file(100));
  Ended e = test::finish(test::start(way.run(fifo, out, via) + " 2>&1"), 10);
  test::end_feed(feed);
  unlink(fifo.c_str());
  return e;
}

// The refusal of an output that cannot be replaced, as each run says it.
std::string refusal(const Way& way, const std::string& out, const std::string& why) {
  if (way.las)
    return "lasmean: " + out + ": cannot replace the output file, which is left as it was: " + why + "\n";
  return std::string("Ошибка открытия файла,"_866) + out + "\n";
}

TEST(OutFile, OutputWhoseFolderTakesNoNewFileIsRefusedAtOnce) {
  const std::string why = no_second_user();
  if (!why.empty()) GTEST_SKIP() << why;
  // A folder the second user can write files in but make none.
  test::TempDir dir;
  chmod(dir.path("").c_str(), 0755);
  mkdir(dir.path("locked").c_str(), 0755);
  const std::string out = dir.path("locked/out.las"), link = dir.path("link.las");
  symlink(out.c_str(), link.c_str());
  test::write_file(dir.path("in.las"), las_file(100));
  chmod(dir.path("in.las").c_str(), 0644);
  for (const Way& way : both) {
    SCOPED_TRACE(way.what);
    for (const std::string& name : {out, link}) {
      test::write_file(out, "precious\r\n");
      chmod(out.c_str(), 0666);
      Ended e = run_held(way, dir.path(""), name, as_nobody);
      EXPECT_EQ(e.status, 2) << e.console;
      EXPECT_EQ(e.console, refusal(way, name,
                                   "no new file can be made in its folder to take its place (" +
                                       std::string(strerror(EACCES)) + ")"));
      EXPECT_EQ(test::read_file(out), "precious\r\n");
    }
    // Nothing to lose in an empty file: it is written directly.
    test::write_file(out, "");
    EXPECT_EQ(test::sh(way.run(dir.path("in.las"), link, as_nobody)).status, 0);
    EXPECT_TRUE(test::read_file(out) == reference(way, las_file(100)));
    EXPECT_EQ(test::names_in(dir.path("locked")), std::vector<std::string>{"out.las"});
  }
  // A refused LAS run leaves it empty, as it was, though rows were written
  // before the bad value.
  test::write_file(out, "");
  test::write_file(dir.path("bad.las"), las_file(60000, 59000));
  chmod(dir.path("bad.las").c_str(), 0644);
  EXPECT_EQ(test::sh(las_run.run(dir.path("bad.las"), out, as_nobody) + " 2>/dev/null").status, 4);
  EXPECT_TRUE(test::read_file(out).empty()) << test::read_file(out).size() << " bytes left";
  // Outputs that are no regular file need no new file.
  symlink("/dev/null", dir.path("locked/null").c_str());
  EXPECT_EQ(test::sh(las_run.run(dir.path("in.las"), dir.path("locked/null"), as_nobody)).status, 0);
}

TEST(OutFile, OutputInAnotherUsersStickyFolderIsRefusedAtOnce) {
  // The second user may write the file, and make files in the folder, but
  // not rename over a file that neither it nor the folder belongs to.
  const std::string why = no_second_user();
  if (!why.empty()) GTEST_SKIP() << why;
  test::TempDir dir;
  chmod(dir.path("").c_str(), 0755);
  mkdir(dir.path("sticky").c_str(), 01777);
  chmod(dir.path("sticky").c_str(), 01777);
  const std::string out = dir.path("sticky/out.las");
  test::write_file(dir.path("in.las"), las_file(100));
  chmod(dir.path("in.las").c_str(), 0644);
  for (const Way& way : both) {
    SCOPED_TRACE(way.what);
    test::write_file(out, "precious\r\n");
    chmod(out.c_str(), 0666);
    Ended e = run_held(way, dir.path(""), out, as_nobody);
    EXPECT_EQ(e.status, 2) << e.console;
    EXPECT_EQ(e.console,
              refusal(way, out, "its folder is sticky, and neither the file nor the folder is yours"));
    EXPECT_EQ(test::read_file(out), "precious\r\n");
    EXPECT_EQ(test::names_in(dir.path("sticky")), std::vector<std::string>{"out.las"});
    test::write_file(out, "");
    EXPECT_EQ(test::sh(way.run(dir.path("in.las"), out, as_nobody)).status, 0);
    EXPECT_TRUE(test::read_file(out) == reference(way, las_file(100)));
    EXPECT_EQ(test::names_in(dir.path("sticky")), std::vector<std::string>{"out.las"});
  }
}

TEST(OutFile, BindMountedOutputIsRefusedAtOnce) {
  // In a mount namespace of its own, so that the mount goes with the run.
  test::TempDir dir;
  const std::string src = dir.path("src.las"), out = dir.path("out.las");
  test::write_file(src, "");
  test::write_file(out, "");
  const std::string ns = "unshare -m --propagation private sh -c 'mount --bind \"$0\" \"$1\" && shift && ";
  const std::string mount = ns + "exec \"$@\"' " + q(src) + " " + q(out) + " ";
  if (test::sh(mount + "true").status != 0)
    GTEST_SKIP() << "no mount namespace with a bind mount can be made here";
  test::write_file(dir.path("in.las"), las_file(100));
  for (const Way& way : both) {
    SCOPED_TRACE(way.what);
    test::write_file(src, "precious\r\n");
    Ended e = run_held(way, dir.path(""), out, mount);
    EXPECT_EQ(e.status, 2) << e.console;
    EXPECT_EQ(e.console, refusal(way, out, "it is a mount point, and no file can be renamed over one"));
    EXPECT_EQ(test::read_file(src), "precious\r\n");
    test::write_file(src, "");
    EXPECT_EQ(test::sh(way.run(dir.path("in.las"), out, mount)).status, 0);
    EXPECT_TRUE(test::read_file(src) == reference(way, las_file(100)));
  }
}

}  // namespace
}  // namespace lasmean
