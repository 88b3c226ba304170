// The end of a LAS run's output, when the file system changed under it
// while it ran: each failure names the output, with the system's reason,
// and OUT's name is left holding what it held.
#include "las/sink.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace
}  // namespace lasmean::las
