// The cores a run's budget holds (LASMEAN_THREADS, else the affinity
// mask), and the split of a run's helpers between scanning and formatting.
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/threads.h"

namespace lasmean {
namespace {

struct CoresSeen {
  int cores = -1;
  std::string bad;
};

// run_cores in a child whose LASMEAN_THREADS is `value` (unset when null)
// and whose affinity is the first `cpus` of this process's CPUs (all when
// 0): the environment and the mask of the test are left alone.
CoresSeen run_cores_in_child(const char* value, int cpus) {
  int p[2];
  EXPECT_EQ(pipe(p), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    if (value)
      setenv("LASMEAN_THREADS", value, 1);
    else
      unsetenv("LASMEAN_THREADS");
    if (cpus > 0) {
      cpu_set_t all, some;
      CPU_ZERO(&some);
      if (sched_getaffinity(0, sizeof all, &all) != 0) _exit(2);
      for (int c = 0, n = 0; c < CPU_SETSIZE && n < cpus; ++c)
        if (CPU_ISSET(c, &all)) {
          CPU_SET(c, &some);
          ++n;
        }
      if (sched_setaffinity(0, sizeof some, &some) != 0) _exit(2);
    }
    std::string bad;
    const std::string out = std::to_string(run_cores(&bad)) + "\n" + bad;
    if (write(p[1], out.data(), out.size()) != static_cast<ssize_t>(out.size())) _exit(3);
    _exit(0);
  }
  close(p[1]);
  std::string got;
  char buf[512];
  for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  close(p[0]);
  int ws = 0;
  waitpid(pid, &ws, 0);
  EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
  CoresSeen s;
  const std::size_t nl = got.find('\n');
  if (nl == std::string::npos) return s;
  s.cores = std::stoi(std::string(got, 0, nl));
  s.bad.assign(got.begin() + static_cast<std::ptrdiff_t>(nl) + 1, got.end());
  return s;
}

int cpus_here() {
  cpu_set_t all;
  EXPECT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  return CPU_COUNT(&all);
}

// A whole decimal number from 0 to 256, blanks around it allowed, is the
// count (0 and 1 both the run's own thread); anything else is named back
// as bad text and the affinity's cores are taken.
TEST(RunCores, TheVariableOrTheAffinity) {
  const int here = cpus_here();
  struct Case {
    const char* value;
    int cores;  // -1: the cores of the affinity
    bool bad;
  } const cases[] = {
      {nullptr, -1, false},      {"0", 1, false},    {"1", 1, false},     {" 8 ", 8, false},
      {"256", 256, false},       {"0007", 7, false}, {"\t2\n", 2, false}, {"257", -1, true},
      {"-1", -1, true},          {"+3", -1, true},   {"x", -1, true},     {"", -1, true},
      {"  ", -1, true},          {"4x", -1, true},   {"4 4", -1, true},   {"2.0", -1, true},
      {"99999999999", -1, true},
  };
  for (const Case& c : cases) {
    std::string shown = "unset";
    if (c.value) shown.assign(1, '"').append(c.value).push_back('"');
    const CoresSeen s = run_cores_in_child(c.value, 0);
    EXPECT_EQ(s.cores, c.cores < 0 ? here : c.cores) << shown;
    EXPECT_EQ(s.bad, c.bad ? std::string(c.value) : std::string()) << shown;
  }
}

// Without the variable, the cores are the affinity mask's (taskset), not
// the machine's.
TEST(RunCores, FollowTheAffinityMask) {
  const int here = cpus_here();
  for (int n : {1, 2, 3}) {
    if (n > here) continue;
    EXPECT_EQ(run_cores_in_child(nullptr, n).cores, n) << n << " CPUs";
    EXPECT_EQ(run_cores_in_child("x", n).cores, n) << n << " CPUs, a bad variable";
    EXPECT_EQ(run_cores_in_child("12", n).cores, 12) << n << " CPUs: the variable is taken as it is";
  }
}

// The scan's share 1 / (1 + 1.2 rho), rounded; every helper goes to one
// side or the other, and from two helpers on each side has one.
TEST(SplitHelpers, SharesByTheOutputsShape) {
  struct Case {
    int helpers;
    double rho;
    int scan;
  } const cases[] = {
      {0, 0.5, 0},        {0, 5, 0},   {-3, 1, 0},     {1, 0.01, 1},  {1, 5, 1},
      {2, 0.01, 1},       {2, 5, 1},   {14, 0.5, 9},  // averaging, interval 1, step 0.2 on rows 0.1 apart
      {14, 1, 6},                                     // every row written
      {14, 0.01, 14 - 1}, {14, 5, 2},  {31, 0.01, 30}, {31, 0.5, 19}, {31, 1, 14},
      {31, 5, 4},         {14, -1, 6},  // no shape known: as one row out per row in
  };
  for (const Case& c : cases) {
    const Split s = split_helpers(c.helpers, c.rho);
    EXPECT_EQ(s.scan, c.scan) << c.helpers << " helpers, rho " << c.rho;
    EXPECT_EQ(s.scan + s.format, std::max(c.helpers, 0)) << c.helpers << " helpers, rho " << c.rho;
    if (c.helpers >= 2) {
      EXPECT_GE(s.format, 1) << c.helpers << " helpers, rho " << c.rho;
    }
  }
}

}  // namespace
}  // namespace lasmean
