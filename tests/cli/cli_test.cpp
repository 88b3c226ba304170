// The built executable, as a user runs it: arguments, prompts, exit
// statuses, the exact console bytes, and the files it leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/cp866.h"
#include "support/helpers.h"

namespace lasmean {
namespace {

using test::fixture;
using test::run_exe;

const std::string missing("\n Задайте правильно параметры командной строки."_866);
const std::string open_err("Ошибка открытия файла,"_866);

std::string usage() {
  return std::string(
      "\n        Программа осреднения кривых ГТИ LAS-формата.  "
      "\n   Параметры программы:"
      "\n Имена входного, выходного файлов, начальная, конечная глубина,"
      "\nчисло кривых, интервал осреднения, шаг пересчета задаются в командной строке"
      "\nпервым, вторым, третьим, четвертым, пятым, шестым и седьмым соответственно."
      "\n Если интервал осреднения равен 0, то осреднения не происходит."_866);
}

TEST(Cli, ArgumentsAndRefusals) {
  struct Case {
    std::vector<std::string> args;  // IN and OUT stand for the two paths
    int status;
    std::string console;
    bool out_created;
  };
  const std::string range("\n Значение параметра вне допустимого диапазона: "_866);
  const std::string curves("\n Число кривых должно быть от 1 до 5."_866);
  const Case cases[] = {
      {{"?"}, 0, usage(), false},
      {{"?x", "IN", "OUT", "1", "2", "3"}, 0, usage(), false},
      {{"/?"}, 0, missing, false},
      {{"IN"}, 0, missing, false},
      {{"IN", "OUT"}, 0, missing, false},
      {{"IN", "OUT", "100"}, 0, missing, false},
      {{"IN", "OUT", "100", "110"}, 0, missing, false},
      {{"IN", "OUT", "100", "110", "0"}, 3, curves, false},
      {{"IN", "OUT", "100", "110", "6"}, 3, curves, false},
      {{"IN", "OUT", "100", "110", "1e10"}, 3, curves, false},
      {{"IN", "OUT", "100", "1e39", "1"}, 3, range + "1e39", false},
      {{"IN", "OUT", "-1e400", "110", "1"}, 3, range + "-1e400", false},
      {{"IN", "OUT", "100", "110", "1", "1", "-1e39"}, 3, range + "-1e39", false},
      // The first refusal in argument order wins.
      {{"IN", "OUT", "100", "1e39", "9", "1e39"}, 3, range + "1e39", false},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    test::write_file(dir.path("in.las"), fixture("averaging.las"));
    std::vector<std::string> args;
    for (auto& a : c.args)
      args.push_back(a == "IN" ? dir.path("in.las") : a == "OUT" ? dir.path("out.las") : a);
    test::Result r = run_exe(args);
    std::string what = c.args.empty() ? "" : c.args[0] + " ... (" + std::to_string(c.args.size()) + " args)";
    EXPECT_EQ(r.status, c.status) << what;
    EXPECT_EQ(r.console, c.console) << what;
    EXPECT_EQ(test::file_exists(dir.path("out.las")), c.out_created) << what;
  }
}

TEST(Cli, HelpAndVersion) {
  test::Result help = run_exe({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.console.rfind("Usage: lasmean IN OUT START END CURVES [INTERVAL [STEP]]\n", 0), 0u)
      << help.console;
  // One example of each way to run, and every option of the LAS run.
  for (const char* part : {"\n  Example: lasmean in.las out.las 1002 1040 3 1 0.2\n",
                           "\n  Example: lasmean --step 0.5 --curves GR,RHOB in.las out.las\n",
                           "--las",
                           "--step D",
                           "--interval I",
                           "--start S",
                           "--end E",
                           "--curves LIST",
                           "--null V",
                           "--keep-nulls",
                           "--decimals N",
                           "lasmean [OPTIONS] --out-dir DIR IN...\n",
                           "lasmean [OPTIONS] IN1 IN2 ... OUT   (a composite log)\n",
                           "\n  Example: lasmean --step 0.5 run1.las run2.las log.las\n",
                           "--out-dir DIR",
                           "--recursive",
                           "--jobs N",
                           "--manifest FILE",
                           "--skip-done",
                           "--parents",
                           "--method M",
                           "--method C=M",
                           "\n  Example: find survey -name '*.las' | lasmean --las --out-dir avg -\n"}) {
    EXPECT_NE(help.console.find(part), std::string::npos) << part;
  }
  EXPECT_NE(help.console.find("\n  --depth-unit U  m or ft"), std::string::npos);
  // Plain English text for any terminal: printable ASCII lines of at most
  // 79 characters, the last one ended.
  std::size_t col = 0;
  for (char c : help.console) {
    if (c == '\n') {
      col = 0;
      continue;
    }
    EXPECT_TRUE(c >= ' ' && c <= '~') << "byte " << int(static_cast<unsigned char>(c));
    EXPECT_LE(++col, 79u);
  }
  EXPECT_EQ(help.console.back(), '\n');

  test::Result version = run_exe({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.console, "lasmean " LASMEAN_VERSION "\n");

  // Anything else keeps the classic meaning: too few arguments.
  for (const char* arg : {"-h", "help", "-V"}) {
    test::Result r = run_exe({arg});
    EXPECT_EQ(r.status, 0) << arg;
    EXPECT_EQ(r.console, missing) << arg;
  }
}

TEST(Cli, OptionalArgumentsDefault) {
  // Five arguments: the interval becomes the input step (0.1), so each row
  // is its own window, written at the running window start; the output
  // step stays 0.2, which allows no step rows (mash = 0.1 / 0.2 + 1 = 1) and
  // ends the run past 100.35 + 0.2.
  test::TempDir dir;
  test::write_file(dir.path("in.las"), fixture("averaging.las"));
  test::Result r = run_exe({dir.path("in.las"), dir.path("out.las"), "100", "100.35", "1"});
  EXPECT_EQ(r.status, 0);
  std::string out = test::read_file(dir.path("out.las"));
  EXPECT_NE(out.find("  STEP.M                           0.20: Step\r\n"), std::string::npos);
  EXPECT_EQ(out.substr(out.find("~A DEPTH.M         W\r\n") + 22),
            "    100.00    10.0000\r\n    100.10    11.0000\r\n    100.20    12.0000\r\n"
            "    100.30    13.0000\r\n    100.40    14.0000\r\n    100.50    15.0000\r\n");
}

TEST(Cli, EndDepthThatIsNoNumberIsZero) {
  test::TempDir dir;
  test::write_file(dir.path("in.las"), fixture("averaging.las"));
  test::Result r = run_exe({dir.path("in.las"), dir.path("out.las"), "100", "abc", "1", "1", "0.2"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console, "");  // the first row, at 99, lies beyond 0 + 0.2
  std::string out = test::read_file(dir.path("out.las"));
  EXPECT_NE(out.find("  STOP.M                           0.00: Stop"), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 22), "~A DEPTH.M         W\r\n");
}

// The files no run can use, for both runs: file_scenarios_test.cpp.
TEST(Cli, Files) {
  test::TempDir dir;
  const std::string in = dir.path("in.las"), out = dir.path("out.las");
  const std::string args5[] = {"100", "110", "1", "1", "0.2"};
  auto with = [&](const std::string& i, const std::string& o) {
    std::vector<std::string> a{i, o};
    a.insert(a.end(), std::begin(args5), std::end(args5));
    return a;
  };
  test::write_file(in, fixture("averaging.las"));

  // Names of any length are used whole.
  const std::string long_name = dir.path(std::string(200, 'n') + ".las");
  test::Result long_in = run_exe(with(long_name, out));
  EXPECT_EQ(long_in.status, 1);
  EXPECT_EQ(long_in.console, open_err + long_name + "\n");
  EXPECT_FALSE(test::file_exists(out));

  // A step far below the depth's precision would make each window 2^31
  // rows of one depth: it is refused before any row is written.
  test::Result tiny = run_exe({in, "/dev/full", "100", "110", "1", "1", "1e-30"});
  EXPECT_EQ(tiny.status, 3);
}

TEST(Cli, PromptMode) {
  const std::string p1("Файл с кривыми LAS-формата-"_866);
  const std::string p2("Файл с осредненной кривой LAS формата- "_866);
  test::Result empty = run_exe({}, "\n\n");
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.console, p1 + p2 + open_err + "\n");
  test::Result none = run_exe({});  // standard input ends at once: empty replies
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.console, p1 + p2 + open_err + "\n");

  // Named files and the initial parameters: start and end 0, three curves,
  // the interval of the input step, output step 0.2. The first row lies at
  // the end depth, so the end-depth rule makes the interval 0 and every
  // later window is written at depth 0, up to the bound 0 + 0.2.
  test::TempDir dir;
  std::string rows;
  for (int i = 0; i < 6; ++i) rows += "0." + std::to_string(i) + " 1 2 3\r\n";
  std::string in =
      test::crlf(
          "~W\n  STRT.M                           0.00: s\n  STEP.M                           0.10: s\n"
          " DEPT.M : d\n  A. : a\n  B. : b\n  C. : c\n~A\n") +
      rows;
  test::write_file(dir.path("in.las"), in);
  test::Result r = run_exe({}, dir.path("in.las") + "\r\n" + dir.path("out.las") + "\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console, p1 + p2 + "1\r2\r3\r");
  std::string out = test::read_file(dir.path("out.las"));
  EXPECT_EQ(out.substr(out.find("~A DEPTH")),
            "~A DEPTH.M         W        P        N\r\n"
            "      0.00     1.0000     2.0000     3.0000\r\n"
            "      0.00     1.0000     2.0000     3.0000\r\n"
            "      0.00     1.0000     2.0000     3.0000\r\n");
}

// Which run an argument list selects, as main chooses: options (arguments
// that begin with "--", but --help and --version) select the LAS run, whose
// messages go to standard error; --help or --version alone is the help;
// anything else is the classic run, whose messages go to standard output.
TEST(LasOptions, Selection) {
  test::TempDir dir;
  const std::string in = dir.path("in"), out = dir.path("out");  // neither exists
  enum Chosen { las, help, classic };
  struct Case {
    std::vector<std::string> args;
    Chosen chosen;
  };
  const Case cases[] = {
      {{"--las", in, out}, las},  {{in, out, "--step=1"}, las},
      {{"--help", "--las"}, las}, {{"--help"}, help},
      {{"--version"}, help},      {{in, out, "100", "200", "5", "1", "-0.2"}, classic},  // the classic form
      {{"--help", in}, classic},  // not alone: no option either
  };
  for (const Case& c : cases) {
    test::Result r = run_exe(c.args);
    std::string what = c.args[0] + " ... (" + std::to_string(c.args.size()) + " args)";
    switch (c.chosen) {
      case las:
        EXPECT_NE(r.status, 0) << what;
        EXPECT_EQ(r.console, "") << what;
        EXPECT_EQ(r.errors.rfind("lasmean: ", 0), 0u) << what << ": " << r.errors;
        break;
      case help:
        EXPECT_EQ(r.status, 0) << what;
        EXPECT_EQ(r.console.rfind(c.args[0] == "--help" ? "Usage: lasmean " : "lasmean ", 0), 0u) << what;
        EXPECT_EQ(r.errors, "") << what;
        break;
      case classic:
        EXPECT_EQ(r.errors, "") << what;
        EXPECT_EQ(r.console, c.args.size() == 2 ? missing : open_err + in + "\n") << what;
        EXPECT_EQ(r.status, c.args.size() == 2 ? 0 : 1) << what;
        break;
    }
  }
}

}  // namespace
}  // namespace lasmean
