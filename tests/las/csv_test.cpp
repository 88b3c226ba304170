// --format csv: one line of NAME.UNIT column names, then the rows, through
// the same sink as the LAS output (the file, the spool of a pipe, the
// refusal before any row).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "las/las_helpers.h"
#include "support/helpers.h"

namespace lasmean::las {
namespace {

using test::LasResult;
using test::run_fifo;
using test::run_file;
using test::TempDir;

// A LAS 2.0 file with GR, CALI (no unit) and a curve whose name holds a
// comma, in the line ends `eol`.
std::string input(const std::string& rows, const std::string& eol = "\n") {
  std::string s =
      "~Version information\n VERS.   2.0 : v\n WRAP.    NO : w\n~Well information\n"
      " STRT.M 1.0 : s\n STOP.M 2.0 : s\n STEP.M 0.5 : s\n NULL. -999.25 : n\n"
      "~Curve information\n DEPT.M : d\n GR.GAPI : g\n CALI. : c\n A,B.OHMM : x\n~A DEPT GR CALI AB\n" +
      rows;
  std::string out;
  for (char c : s) {
    if (c == '\n')
      out += eol;
    else
      out += c;
  }
  return out;
}

const std::string rising = "1.0 10 -999.25 1\n1.5 20 5 2\n2.0 30 -999.25 3\n";
const std::string head = "DEPT.M,GR.GAPI,CALI.,\"A,B.OHMM\"\n";

TEST(Csv, HeaderAndRowsAsExpected) {
  struct Case {
    const char* what;
    std::string in;
    std::vector<std::string> opts;
    std::string want;
  };
  const Case cases[] = {
      // Each row its own window: the values as read, a null an empty field.
      {"rows as read",
       input(rising),
       {"--format", "csv"},
       head + "1.00,10.0000,,1.0000\n1.50,20.0000,5.0000,2.0000\n2.00,30.0000,,3.0000\n"},
      // Windows of two rows: (20 + 30) / 2, and CALI's one value.
      {"windows of two rows",
       input(rising),
       {"--format=csv", "--step", "1"},
       head + "1.00,10.0000,,1.0000\n2.00,25.0000,5.0000,2.5000\n"},
      {"no decimals",
       input(rising),
       {"--format", "csv", "--decimals", "0"},
       head + "1.00,10,,1\n1.50,20,5,2\n2.00,30,,3\n"},
      // The input's line ends never reach the CSV.
      {"CR LF input",
       input(rising, "\r\n"),
       {"--format", "csv"},
       head + "1.00,10.0000,,1.0000\n1.50,20.0000,5.0000,2.0000\n2.00,30.0000,,3.0000\n"},
      {"CR input",
       input(rising, "\r"),
       {"--format", "csv"},
       head + "1.00,10.0000,,1.0000\n1.50,20.0000,5.0000,2.0000\n2.00,30.0000,,3.0000\n"},
      {"decreasing depth",
       input("2.0 30 -999.25 3\n1.5 20 5 2\n1.0 10 -999.25 1\n"),
       {"--format", "csv"},
       head + "2.00,30.0000,,3.0000\n1.50,20.0000,5.0000,2.0000\n1.00,10.0000,,1.0000\n"},
      // The depth's name carries the unit it was converted to.
      {"depth in feet",
       input("0.3048 10 -999.25 1\n0.6096 20 5 2\n"),
       {"--format", "csv", "--depth-unit", "ft", "--start", "1", "--step", "1", "--decimals", "1"},
       "DEPT.F,GR.GAPI,CALI.,\"A,B.OHMM\"\n1.00,10.0,,1.0\n2.00,20.0,5.0,2.0\n"},
      // A LAS 3.0 input: its delimiter and the sections behind its data
      // stay out of the CSV.
      {"LAS 3.0 with sections behind the data",
       "~Version\nVERS. 3.0 : v\nWRAP. NO : w\nDLM. COMMA : d\n~Well\nSTRT.M 1.0 : s\nSTOP.M 1.5 : s\n"
       "STEP.M 0.5 : s\nNULL. -999.25 : n\n~Log_Definition\nDEPT.M : d\nGR.GAPI : g\n"
       "~Log_Data | Log_Definition\n1.0,10\n1.5,20\n~Core_Definition\nCDEP.M : d\n"
       "~Core_Data | Core_Definition\n1.2\n",
       {"--format", "csv"},
       "DEPT.M,GR.GAPI\n1.00,10.0000\n1.50,20.0000\n"},
      {"curves chosen and repeated",
       input(rising),
       {"--format", "csv", "--curves", "CALI,GR,CALI"},
       "DEPT.M,CALI.,GR.GAPI,CALI.\n1.00,,10.0000,\n1.50,5.0000,20.0000,5.0000\n2.00,,30.0000,\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    LasResult r = run_file(dir, c.in, c.opts);
    ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, c.want) << c.what;
    // A pipe's rows go through the spool: the same bytes.
    TempDir pipe_dir;
    LasResult p = run_fifo(pipe_dir, c.in, c.opts);
    ASSERT_EQ(p.status, 0) << c.what << ": " << p.err;
    EXPECT_EQ(p.out, r.out) << c.what << " through a pipe";
  }
}

// Past 1 MiB of text the rows are formatted by the output pipeline's
// threads: those of a regular file as they come, those of a pipe behind
// the spool: both CSV.
TEST(Csv, LargeOutputThroughThePipelineAndTheSpool) {
  std::string in =
      "~Version information\n VERS. 2.0 : v\n WRAP. NO : w\n~Well information\n"
      " STRT.M 0 : s\n STOP.M 1 : s\n STEP.M 0.01 : s\n NULL. -999.25 : n\n"
      "~Curve information\n DEPT.M : d\n GR.GAPI : g\n RHOB.G/C3 : r\n~A\n";
  std::string want = "DEPT.M,GR.GAPI,RHOB.G/C3\n";
  char b[96];
  for (int k = 0; k < 100000; ++k) {
    std::snprintf(b, sizeof b, "%d.%02d %d %s\n", k / 100, k % 100, k % 97,
                  k % 5 == 0 ? "-999.25" : std::to_string(k % 13).c_str());
    in += b;
    if (k % 5 == 0)
      std::snprintf(b, sizeof b, "%d.%02d,%d.0000,\n", k / 100, k % 100, k % 97);
    else
      std::snprintf(b, sizeof b, "%d.%02d,%d.0000,%d.0000\n", k / 100, k % 100, k % 97, k % 13);
    want += b;
  }
  ASSERT_GT(want.size(), std::size_t{1} << 20);
  TempDir dir;
  LasResult r = run_file(dir, in, {"--format", "csv", "--step", "0.01"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out == want) << "the file's CSV differs";
  LasResult p = run_fifo(dir, in, {"--format", "csv", "--step", "0.01"});
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_TRUE(p.out == want) << "the pipe's CSV differs";
}

TEST(Csv, RefusedBeforeAnyRow) {
  TempDir dir;
  LasResult r = run_file(dir, input(rising), {"--format", "csv", "--max-rows", "2"});
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out, "");
  LasResult p = run_fifo(dir, input(rising), {"--format", "csv", "--max-rows", "2"});
  EXPECT_NE(p.status, 0);
  EXPECT_EQ(p.out, "");
}

TEST(Csv, UnknownFormatNamesTheThree) {
  TempDir dir;
  LasResult r = run_file(dir, input(rising), {"--format", "tsv"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("value of --format must be las, las2 or csv: tsv"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace lasmean::las
