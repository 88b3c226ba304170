// LASMEAN_THREADS set to no number of threads: both runs say so in a note
// on standard error, take the cores of the affinity, and are otherwise the
// run without it, byte for byte (console, output file, status).
#include <gtest/gtest.h>
#include <sched.h>

#include <string>

#include "support/helpers.h"

namespace lasmean {
namespace {

struct Seen {
  int status = -1;
  std::string console, errors, output;
};

// The run of `args` (IN and OUT standing for the files) in a fresh folder
// on a copy of tests/data/averaging.las, with `env` before the command.
Seen run_with(const std::string& env, const std::string& args) {
  test::TempDir dir;
  test::write_file(dir.path("in.las"), test::fixture("averaging.las"));
  test::Ended e = test::sh("cd " + test::q(dir.path("")) + " && " + env + " \"$LASMEAN\" " + args +
                           " 2>err.txt; echo \"status $?\"");
  Seen s;
  s.console = e.console;
  s.errors = test::read_file(dir.path("err.txt"));
  if (test::file_exists(dir.path("out.las"))) s.output = test::read_file(dir.path("out.las"));
  return s;
}

int cpus_here() {
  cpu_set_t all;
  EXPECT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  return CPU_COUNT(&all);
}

TEST(ThreadsVariable, NoNumberIsANoteAndChangesNothingElse) {
  const std::string n = std::to_string(cpus_here());
  struct Case {
    const char* what;
    const char* args;
    std::string note;  // what standard error holds before the run's own messages
  } const cases[] = {
      // Off a terminal the classic run's notes are code page 866.
      {"classic", "in.las out.las 100 110 1 1 0.2",
       test::iconv_cp866("\n Значение LASMEAN_THREADS=\"4x\" не является числом потоков от 0 до 256; взято " +
                         n + ", по числу ядер, доступных процессу.")},
      {"LAS", "--interval 1 --step 0.2 in.las out.las",
       "lasmean: note: LASMEAN_THREADS=\"4x\" is no number of threads from 0 to 256; " + n +
           ", the cores the process may run on, are used\n"},
  };
  for (const Case& c : cases) {
    const Seen plain = run_with("unset LASMEAN_THREADS;", c.args);
    const Seen bad = run_with("LASMEAN_THREADS=4x", c.args);
    const Seen good = run_with("LASMEAN_THREADS=' 3 '", c.args);
    EXPECT_NE(plain.output, "") << c.what;
    EXPECT_EQ(bad.console, plain.console) << c.what;
    EXPECT_EQ(bad.output, plain.output) << c.what;
    EXPECT_EQ(bad.errors, c.note + plain.errors) << c.what;
    // A number is taken without a word.
    EXPECT_EQ(good.console, plain.console) << c.what;
    EXPECT_EQ(good.output, plain.output) << c.what;
    EXPECT_EQ(good.errors, plain.errors) << c.what;
  }
}

}  // namespace
}  // namespace lasmean
