// The input and output files that cannot be used, in one table run against
// both runs of the built executable: each scenario gives the classic run's
// status and standard-output bytes (code page 866, as a pipe or a file
// gets them) and the LAS run's status and standard-error bytes. Every run
// takes place in a scratch folder on relative names, so that the messages
// are the same bytes wherever the test runs, and none of them may leave an
// output file, a file beside it, or an input changed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/cp866.h"
#include "support/helpers.h"

namespace lasmean {
namespace {

struct Outcome {
  int status;
  std::string text;  // the classic run's standard output, the LAS run's standard error
};

struct Scenario {
  const char* name;
  // Makes the files the scenario needs in `dir` (in.las is there already,
  // a good input) and gives IN and OUT as the command line names them.
  std::function<std::pair<std::string, std::string>(const test::TempDir& dir)> set_up;
  Outcome classic, las;
};

const std::string open_error("Ошибка открытия файла,"_866);
const std::string same_file("Входной и выходной файлы совпадают,"_866);
const std::string write_error("Ошибка записи файла,"_866);

TEST(FileScenarios, BothRunsRefuseFilesTheyCannotUse) {
  const std::string input = test::fixture("real/base.las");
  auto names = [](const char* in, const char* out) {
    return [in, out](const test::TempDir&) { return std::make_pair(std::string(in), std::string(out)); };
  };
  auto folder = [](const char* in, const char* out) {
    return [in, out](const test::TempDir& dir) {
      EXPECT_EQ(mkdir(dir.path("folder").c_str(), 0755), 0);
      return std::make_pair(std::string(in), std::string(out));
    };
  };
  const Scenario scenarios[] = {
      {"missing input",
       names("missing.las", "out.las"),
       {1, open_error + "missing.las\n"},
       {1, "lasmean: missing.las: cannot open the input file: No such file or directory\n"}},
      {"input is a directory",
       folder("folder", "out.las"),
       {1, open_error + "folder\n"},
       {1, "lasmean: folder: cannot open the input file: Is a directory\n"}},
      {"the same file by the same name",
       names("in.las", "in.las"),
       {2, same_file + "in.las\n"},
       {2, "lasmean: in.las: the output file is the input file itself\n"}},
      {"the same file by another spelling",
       names("in.las", "./in.las"),
       {2, same_file + "./in.las\n"},
       {2, "lasmean: ./in.las: the output file is the input file itself\n"}},
      {"the same file through a hard link",
       [](const test::TempDir& dir) {
         EXPECT_EQ(link(dir.path("in.las").c_str(), dir.path("hard.las").c_str()), 0);
         return std::make_pair(std::string("in.las"), std::string("hard.las"));
       },
       {2, same_file + "hard.las\n"},
       {2, "lasmean: hard.las: the output file is the input file itself\n"}},
      {"the same file through a symbolic link",
       [](const test::TempDir& dir) {
         EXPECT_EQ(symlink("in.las", dir.path("link.las").c_str()), 0);
         return std::make_pair(std::string("in.las"), std::string("link.las"));
       },
       {2, same_file + "link.las\n"},
       {2, "lasmean: link.las: the output file is the input file itself\n"}},
      {"output in a missing folder",
       names("in.las", "no/such/out.las"),
       {2, open_error + "no/such/out.las\n"},
       {2, "lasmean: no/such/out.las: cannot open the output file: No such file or directory\n"}},
      // A parent that is a regular file refuses even root, whom a read-only
      // folder does not stop.
      {"output under a regular file",
       names("in.las", "in.las/out.las"),
       {2, open_error + "in.las/out.las\n"},
       {2, "lasmean: in.las/out.las: cannot open the output file: Not a directory\n"}},
      {"output is a directory",
       folder("in.las", "folder"),
       {2, open_error + "folder\n"},
       {2, "lasmean: folder: cannot open the output file: Is a directory\n"}},
      // The classic run counts its four rows before the write fails.
      {"a full disk",
       names("in.las", "/dev/full"),
       {5, "1\r2\r3\r4\r" + write_error + "/dev/full\n"},
       {5, "lasmean: /dev/full: cannot write the output file: No space left on device\n"}},
  };
  for (const Scenario& s : scenarios) {
    for (bool las : {false, true}) {
      const std::string what = std::string(s.name) + (las ? ", LAS run" : ", classic run");
      test::TempDir dir;
      test::write_file(dir.path("in.las"), input);
      const auto [in, out] = s.set_up(dir);
      const std::vector<std::string> before = test::names_in(dir.path(""));
      std::vector<std::string> args{in, out};
      if (las)
        args.insert(args.begin(), "--las");
      else
        args.insert(args.end(), {"100", "101", "1", "0.25", "0.25"});
      test::Result r = test::run_exe(args, "", dir.path(""));
      const Outcome& want = las ? s.las : s.classic;
      EXPECT_EQ(r.status, want.status) << what;
      EXPECT_EQ(las ? r.errors : r.console, want.text) << what;
      EXPECT_EQ(las ? r.console : r.errors, "") << what;
      EXPECT_EQ(test::names_in(dir.path("")), before) << what << ": a file left or gone";
      EXPECT_EQ(test::read_file(dir.path("in.las")), input) << what << ": the input changed";
    }
  }
}

}  // namespace
}  // namespace lasmean
