// Golden runs of the built executable, one folder a run, for both runs:
// tests/data/golden/ holds the classic runs, tests/data/golden_las/ the LAS
// runs. A folder holds
//   input    the input fixture's path under tests/data/
//   args     the arguments, one a line: behind the two file names in the
//            classic run, before them in the LAS run
//   status   the exit status
//   console  the standard output's bytes (the classic run's messages)
//   stderr   the standard error's bytes (the LAS run's messages)
//   out.las  the output file's bytes; a folder without it expects no
//            output file to be left
// A classic folder must hold console, a LAS folder stderr; the other stream
// must stay empty unless the folder holds its file too. Each run takes
// place in a scratch folder on the names in.las and out.las, so that the
// messages that name a file are the same bytes wherever the test runs.
//
// With LASMEAN_REGENERATE_GOLDEN=1 in the environment the test writes what
// the program gives into those files instead and is skipped, so that a
// change of output is reviewed with git diff.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/helpers.h"

namespace lasmean {
namespace {

namespace fs = std::filesystem;

struct Golden {
  fs::path dir;
  bool las;  // the LAS run: its arguments go before the file names
};

void PrintTo(const Golden& g, std::ostream* os) {
  *os << g.dir.string();
}

std::vector<Golden> golden_cases(const char* root, bool las) {
  std::vector<Golden> cases;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(fs::path(LASMEAN_TEST_DATA) / root, ec))
    if (e.is_directory()) cases.push_back({e.path(), las});
  std::sort(cases.begin(), cases.end(), [](const Golden& a, const Golden& b) { return a.dir < b.dir; });
  return cases;
}

std::vector<std::string> lines_of(const fs::path& file) {
  std::vector<std::string> v;
  std::istringstream in(test::read_file(file.string()));
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

bool regenerating() {
  const char* regen = std::getenv("LASMEAN_REGENERATE_GOLDEN");
  return regen && std::string(regen) == "1";
}

class GoldenRun : public ::testing::TestWithParam<Golden> {};

TEST_P(GoldenRun, GivesTheBytesOfItsFolder) {
  const fs::path& c = GetParam().dir;
  const bool las = GetParam().las;
  const std::vector<std::string> input = lines_of(c / "input");
  ASSERT_EQ(input.size(), 1u);
  const std::string in_bytes = test::fixture(input[0]);
  std::vector<std::string> args = lines_of(c / "args");
  const std::vector<std::string> names{"in.las", "out.las"};
  args.insert(las ? args.end() : args.begin(), names.begin(), names.end());

  test::TempDir dir;
  test::write_file(dir.path("in.las"), in_bytes);
  test::Result r = test::run_exe(args, "", dir.path(""));
  const bool out_left = test::file_exists(dir.path("out.las"));
  const std::string out = out_left ? test::read_file(dir.path("out.las")) : "";
  // The stream a run writes its messages to, and the other one.
  struct Stream {
    const char* file;
    const std::string& bytes;
    bool pinned;
  };
  const Stream streams[] = {{"console", r.console, !las}, {"stderr", r.errors, las}};

  if (regenerating()) {
    test::write_file((c / "status").string(), std::to_string(r.status) + "\n");
    for (const Stream& s : streams)
      if (s.pinned || !s.bytes.empty() || fs::exists(c / s.file))
        test::write_file((c / s.file).string(), s.bytes);
    if (out_left)
      test::write_file((c / "out.las").string(), out);
    else
      fs::remove(c / "out.las");
    GTEST_SKIP() << "golden files regenerated in " << c << "; review them with git diff";
  }
  EXPECT_EQ(std::to_string(r.status) + "\n", test::read_file((c / "status").string()));
  for (const Stream& s : streams) {
    if (s.pinned) {
      ASSERT_TRUE(fs::exists(c / s.file)) << c / s.file;
    }
    EXPECT_EQ(s.bytes, fs::exists(c / s.file) ? test::read_file((c / s.file).string()) : "") << s.file;
  }
  ASSERT_EQ(out_left, fs::exists(c / "out.las")) << "an output file left";
  if (out_left) {
    EXPECT_EQ(out, test::read_file((c / "out.las").string()));
  }
  EXPECT_EQ(test::read_file(dir.path("in.las")), in_bytes) << "the input changed";
}

std::string folder_name(const ::testing::TestParamInfo<Golden>& p) {
  return p.param.dir.filename().string();
}

INSTANTIATE_TEST_SUITE_P(Classic, GoldenRun, ::testing::ValuesIn(golden_cases("golden", false)), folder_name);
INSTANTIATE_TEST_SUITE_P(Las, GoldenRun, ::testing::ValuesIn(golden_cases("golden_las", true)), folder_name);

// A root that went missing or empty would leave its runs untested without
// a word: each must hold cases.
TEST(Golden, BothRootsHoldRuns) {
  EXPECT_FALSE(golden_cases("golden", false).empty());
  EXPECT_FALSE(golden_cases("golden_las", true).empty());
}

}  // namespace
}  // namespace lasmean
