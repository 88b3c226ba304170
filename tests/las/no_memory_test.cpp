// The LAS run when memory runs out, at whichever allocation that happens:
// this test program replaces the global operator new so that, from the
// n-th allocation of a run on, every allocation fails, the way a process
// at its address-space limit sees it. For every n the run must end with
// the out-of-memory status and its one message, leaving no file behind,
// or, once n is past the run's last allocation, as it ends with memory to
// spare. A handler that needed memory to say so would end the process in
// std::terminate instead.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "las/las_run.h"
#include "support/helpers.h"

namespace {

std::atomic<bool> failing{false};  // allocations are counted, and fail once `left` runs out
std::atomic<long> left{0};

void* allocate(std::size_t n) {
  if (failing.load(std::memory_order_relaxed) && left.fetch_sub(1, std::memory_order_relaxed) <= 0)
    throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) {
  return allocate(n);
}
void* operator new[](std::size_t n) {
  return allocate(n);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace lasmean::las {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

struct Outcome {
  int status;
  std::string err;                 // standard error
  std::string out;                 // the output file; empty when none was left
  std::vector<std::string> names;  // the folder's files after the run
};

// The run on `in` (a name, or a pipe's contents to read from /dev/fd/N)
// with allocation `fail_at` and all after it failing (-1: none fails).
Outcome run_failing(const TempDir& dir, const std::vector<std::string>& options, const std::string& in,
                    const std::string* piped, long fail_at) {
  int p[2] = {-1, -1};
  std::string in_name = in;
  if (piped) {
    EXPECT_EQ(::pipe(p), 0);
    EXPECT_EQ(::write(p[1], piped->data(), piped->size()), static_cast<ssize_t>(piped->size()));
    ::close(p[1]);
    in_name = "/dev/fd/" + std::to_string(p[0]);
  }
  std::vector<std::string> args{"lasmean"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(in_name);
  args.push_back(dir.path("out.las"));
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  const std::string errf = dir.path("stderr");
  int fd = ::open(errf.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  Outcome o;
  left = fail_at;
  failing = fail_at >= 0;
  o.status = run(static_cast<int>(argv.size()), argv.data(), fd, Lang::en);
  failing = false;
  ::close(fd);
  if (p[0] >= 0) ::close(p[0]);
  o.err = read_file(errf);
  if (test::file_exists(dir.path("out.las"))) {
    o.out = read_file(dir.path("out.las"));
    std::filesystem::remove(dir.path("out.las"));
  }
  for (const auto& e : std::filesystem::directory_iterator(dir.path("")))
    o.names.push_back(e.path().filename());
  std::sort(o.names.begin(), o.names.end());
  return o;
}

TEST(LasNoMemory, EveryAllocationThatFailsEndsWithTheStatusAndItsMessage) {
  TempDir dir;
  std::string rows;
  // RT holds -9999 in every tenth row: a note, made before the output is
  // put in place and written after it.
  for (int i = 0; i < 3000; ++i)
    rows += std::to_string(i) + ".0 " + std::to_string(i % 7) + (i % 10 ? " 2.5\n" : " -9999\n");
  const std::string good =
      "~V\n VERS. 2.0 :\n WRAP. NO :\n~W\n STRT.M 0 :\n STOP.M 2999 :\n STEP.M 1 :\n"
      " NULL. -999.25 :\n~C\n DEPT.M :\n GR.GAPI :\n RT.OHMM :\n~A\n" +
      rows;
  const std::string bad = good + "3000.0 x 1\n";
  write_file(dir.path("in.las"), good);
  write_file(dir.path("bad.las"), bad);
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::string in;
    const std::string* piped;
  };
  const Case cases[] = {
      {"a regular file: rows parsed and formatted by threads", {"--step", "2"}, dir.path("in.las"), nullptr},
      {"a pipe: the rows wait in a temporary file", {"--step", "2"}, "", &good},
      {"a refused run: its message is made too", {"--step", "2"}, dir.path("bad.las"), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome free_run = run_failing(dir, c.options, c.in, c.piped, -1);
    ASSERT_TRUE(free_run.status == 0 || free_run.status == 4) << free_run.err;
    long n = 0;
    for (;; ++n) {
      Outcome o = run_failing(dir, c.options, c.in, c.piped, n);
      if (o.status != 6) {
        // Past the run's last allocation: the run as it ends with memory.
        EXPECT_EQ(o.status, free_run.status) << n;
        EXPECT_EQ(o.err, free_run.err) << n;
        EXPECT_EQ(o.out, free_run.out) << n;
        break;
      }
      // OUT was left as it was (there was none), and nothing beside it.
      const bool as_it_should = o.err == "lasmean: not enough memory for the run\n" && o.out.empty() &&
                                o.names == std::vector<std::string>{"bad.las", "in.las", "stderr"};
      EXPECT_TRUE(as_it_should) << "allocation " << n << " failing: " << o.err << "output of " << o.out.size()
                                << " bytes, " << o.names.size() << " files";
      if (!as_it_should) break;
    }
    EXPECT_GT(n, 20);  // the run allocates: the failures met every part of it
  }
}

}  // namespace
}  // namespace lasmean::las
