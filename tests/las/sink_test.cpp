// The end of a LAS run's output, when the file system changed under it
// while it ran: each failure names the output, with the system's reason,
// and OUT's name is left holding what it held.
#include "las/sink.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "las/setup.h"
#include "support/helpers.h"

namespace lasmean::las {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

// The sink opened on OUT (holding `old`, when given) for a plan whose input
// is IN, "rows" written to it; messages kept.
struct Opened {
  TempDir dir;
  Plan plan;
  Sink sink;
  Diag d;
  std::string kept;
  explicit Opened(const char* old = nullptr) {
    write_file(dir.path("in.las"), "input");
    if (old) write_file(dir.path("out.las"), old);
    plan.opt.in = dir.path("in.las");
    plan.opt.out = dir.path("out.las");
    EXPECT_EQ(::stat(plan.opt.in.c_str(), &plan.in_stat), 0);
    d.capture = &kept;
    d.in_name = plan.opt.in;
    d.out_name = plan.opt.out;
    EXPECT_EQ(open_sink(sink, plan, d), st_ok);
    put_text(sink.out, "rows");
  }
};

TEST(LasSink, OutputThatCameToBeTheInputIsNotReplaced) {
  Opened o;
  // Meanwhile OUT has become a second name of the input.
  ASSERT_EQ(::link(o.plan.opt.in.c_str(), o.plan.opt.out.c_str()), 0);
  EXPECT_EQ(finish_sink(o.sink, o.d, st_ok), st_no_output);
  EXPECT_EQ(o.kept, o.plan.opt.out + ": the output file is the input file itself\n");
  EXPECT_EQ(read_file(o.plan.opt.in), "input");
  EXPECT_EQ(test::names_in(o.dir.path("")), (std::vector<std::string>{"in.las", "out.las"}));
}

TEST(LasSink, RenameThatFailsNamesTheOutputAndItsReason) {
  Opened o;
  // Meanwhile OUT has become a folder: the new file cannot be renamed over it.
  ASSERT_EQ(::mkdir(o.plan.opt.out.c_str(), 0700), 0);
  EXPECT_EQ(finish_sink(o.sink, o.d, st_ok), st_write_fail);
  EXPECT_EQ(o.kept, o.plan.opt.out + ": cannot write the output file: Is a directory\n");
  EXPECT_EQ(test::names_in(o.dir.path("")), (std::vector<std::string>{"in.las", "out.las"}));
}

// A run refused before its end discards what it wrote, and says nothing
// of the output: its refusal was said already.
TEST(LasSink, RefusedRunLeavesTheOutputAsItWas) {
  Opened o("old");
  EXPECT_EQ(finish_sink(o.sink, o.d, st_bad_input), st_bad_input);
  EXPECT_EQ(o.kept, "");
  EXPECT_EQ(read_file(o.plan.opt.out), "old");
  EXPECT_EQ(test::names_in(o.dir.path("")), (std::vector<std::string>{"in.las", "out.las"}));
}

// The built program on IN and OUT in `dir`, with a file size limit of
// `limit` bytes and LASMEAN_THREADS=`threads`; its status and standard error.
std::pair<int, std::string> run_limited(const TempDir& dir, rlim_t limit, const char* threads) {
  const std::string in = dir.path("in.las"), out = dir.path("out.las");
  int err[2];  // a pipe, as the limit applies to every file written
  if (pipe(err) != 0) return {-1, "no pipe"};
  pid_t pid = fork();
  if (pid == 0) {
    const rlimit r{limit, limit};
    if (dup2(err[1], 2) < 0 || setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(126);
    ::close(err[0]);
    ::close(err[1]);
    setenv("LASMEAN_THREADS", threads, 1);
    const char* argv[] = {LASMEAN_EXE, "--interval", "0.1",       "--step",
                          "0.1",       in.c_str(),   out.c_str(), nullptr};
    execv(argv[0], const_cast<char* const*>(argv));
    _exit(127);
  }
  ::close(err[1]);
  std::string text;
  char b[4096];
  for (ssize_t n; (n = ::read(err[0], b, sizeof b)) > 0;) text.append(b, static_cast<std::size_t>(n));
  ::close(err[0]);
  int ws = 0;
  waitpid(pid, &ws, 0);
  return {WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws), text};
}

// An output of several megabytes (its rows formatted by threads, or in
// turn) that meets a file size limit at any byte, the header's included:
// the run fails with the write's reason and leaves no output and no file
// of its own; at a limit of the output's size it succeeds with the bytes
// of a run without a limit.
TEST(LasSink, WriteFailureAtAnyByteLeavesNoOutput) {
  TempDir dir;
  std::string in =
      "~V\n VERS. 2.0 :\n WRAP. NO :\n~W\n STEP.M 0.1 :\n NULL. -999.25 :\n"
      "~C\n DEPT.M :\n GR.API :\n RT.OHMM :\n NP.V/V :\n~A\n";
  for (int k = 0; k < 60000; ++k)
    in += std::to_string(k / 10) + "." + std::to_string(k % 10) + " " + std::to_string(k % 97) + ".25 " +
          std::to_string(k % 13) + " 0.5\n";
  write_file(dir.path("in.las"), in);
  const auto [st, err] = run_limited(dir, RLIM_INFINITY, "1");
  ASSERT_EQ(st, 0) << err;
  const std::string full = read_file(dir.path("out.las"));
  ASSERT_GT(full.size(), std::size_t{2} << 20);
  ::unlink(dir.path("out.las").c_str());
  const std::string efbig = dir.path("out.las") + ": cannot write the output file: File too large\n";
  const rlim_t n = full.size();
  for (const char* threads : {"1", "2", "15"}) {
    for (rlim_t limit : {rlim_t{0}, rlim_t{1}, rlim_t{4096}, rlim_t{262143}, rlim_t{262144}, rlim_t{262145},
                         rlim_t{(1 << 20) + 17}, n / 2, n - 1}) {
      const auto [s, e] = run_limited(dir, limit, threads);
      EXPECT_EQ(s, 5) << threads << " threads, limit " << limit;
      EXPECT_EQ(e, "lasmean: " + efbig) << threads << " threads, limit " << limit;
      EXPECT_EQ(test::names_in(dir.path("")), std::vector<std::string>{"in.las"})
          << threads << " threads, limit " << limit;
    }
    const auto [s, e] = run_limited(dir, n, threads);
    EXPECT_EQ(s, 0) << threads << " threads: " << e;
    EXPECT_TRUE(read_file(dir.path("out.las")) == full) << threads << " threads";
    ::unlink(dir.path("out.las").c_str());
  }
}

}  // namespace
}  // namespace lasmean::las
