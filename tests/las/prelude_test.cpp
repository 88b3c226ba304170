// What the LAS run learns from the first rows before it writes: the output
// step of a header whose STEP is 0 or missing, and the curves that hold
// text; and the notes of the values it leaves out as nulls. Expected steps
// and means are worked out here from the rows as written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "las_helpers.h"
#include "support/helpers.h"

namespace lasmean::test {
namespace {

// The row text "%.*f" of v.
std::string fx(double v, int d) {
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", d, v);
  return b;
}

// The fields of an output row.
std::vector<std::string> fields(const std::string& row) {
  std::vector<std::string> f;
  std::size_t i = 0;
  while ((i = row.find_first_not_of(' ', i)) != std::string::npos) {
    std::size_t e = row.find(' ', i);
    f.push_back(row.substr(i, e == std::string::npos ? std::string::npos : e - i));
    i = e;
  }
  return f;
}

std::string in_name(const TempDir& dir) {
  return dir.path("in.las");
}

// The first data row's line in a file of las_file() with `well` and `curves`.
int first_row_line(const std::string& well, const std::string& curves) {
  auto lines = [](const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); };
  return 8 + lines(well) + lines(curves);
}

const std::string three = " GR.API : gamma\n RHOB.G/C3 : density\n LITH. : lithology\n";

// DEPT GR RHOB LITH: GR null on its first three rows and text ("12a") on
// the fourth, RHOB numbers, LITH words.
std::string text_curves(int n, int rhob_text_at = -1, const std::string& well = null_w) {
  std::string rows;
  for (int i = 0; i < n; ++i) {
    std::string gr = i < 3 ? "-999.25" : i == 3 ? "12a" : fx(40 + i, 1);
    std::string rhob = i == rhob_text_at ? "x" : fx(2.0 + 0.01 * i, 2);
    rows += fx(100 + 0.5 * i, 1) + " " + gr + " " + rhob + " " + (i % 2 ? "SHALE" : "SAND") + "\n";
  }
  return las_file(three, well, rows);
}

TEST(Prelude, TextCurvesLeftOutOrRefused) {
  TempDir dir;
  const int first = first_row_line(null_w, three);
  // By default: GR (text at its first value that is not null) and LITH
  // are left out, each with its note; RHOB is averaged.
  LasResult r = run_file(dir, text_curves(20));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "lasmean: " + in_name(dir) + ": note: curve GR holds text (12a at line " +
                       std::to_string(first + 3) +
                       ") and is not averaged; --curves chooses the curves, --method GR=mode carries it\n" +
                       "lasmean: " + in_name(dir) + ": note: curve LITH holds text (SAND at line " +
                       std::to_string(first) +
                       ") and is not averaged; --curves chooses the curves, --method LITH=mode carries it\n");
  std::vector<std::string> rows = rows_of(r.out);
  ASSERT_EQ(rows.size(), 20u);
  for (int i = 0; i < 20; ++i) {
    // One row in each window: its mean is its value.
    EXPECT_EQ(fields(rows[static_cast<std::size_t>(i)]),
              (std::vector<std::string>{fx(100 + 0.5 * i, 2), fx(2.0 + 0.01 * i, 4)}))
        << i;
  }
  EXPECT_NE(r.out.find("DEPT"), std::string::npos);
  EXPECT_EQ(r.out.find(" LITH"), std::string::npos);
  EXPECT_EQ(r.out.find(" GR"), std::string::npos);
  // With STEP 0, and the rows held all at one depth: the step's note comes
  // first, though the step is known only after the text curves.
  std::string one_depth;
  for (int i = 0; i < 1001; ++i) one_depth += "100.0 -999.25 2.5 SAND\n";
  one_depth += "102.0 -999.25 3.5 SHALE\n";
  r = run_file(dir, las_file(three, " NULL. -999.25 : null\n STEP.M 0 : none\n", one_depth));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "lasmean: " + in_name(dir) +
                ":6: note: the header's STEP is 0 or missing and the first 1001 rows lie at one depth; " +
                "the output step is 2, the spacing of rows 1001 and 1002; --step chooses another\n" +
                "lasmean: " + in_name(dir) + ": note: curve LITH holds text (SAND at line " +
                std::to_string(first) +
                ") and is not averaged; --curves chooses the curves, --method LITH=mode carries it\n");
  EXPECT_EQ(rows_of(r.out),
            (std::vector<std::string>{" 100.00     -999.25      2.5000", " 102.00     -999.25      3.5000"}));
  // Named, a text curve is refused at its first text.
  r = run_file(dir, text_curves(20), {"--curves", "RHOB,LITH"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "lasmean: " + in_name(dir) + ":" + std::to_string(first) +
                       ": curve LITH holds text, not numbers (SAND); it cannot be averaged\n");
  EXPECT_EQ(r.out, "");
  // Text in a curve its first rows told numeric: no number, at its line,
  // however far in it stands (beyond the rows held).
  for (bool fifo : {false, true}) {
    r = fifo ? run_fifo(dir, text_curves(1600, 1500), {"--curves", "RHOB"})
             : run_file(dir, text_curves(1600, 1500), {"--curves", "RHOB"});
    EXPECT_EQ(r.status, 4) << fifo;
    EXPECT_EQ(r.err, "lasmean: " + in_name(dir) + ":" + std::to_string(first + 1500) + ": not a number: x\n")
        << fifo;
  }
}

// The step the rows give when the header's is 0 or missing: the lower
// median of the spacings of the first 1000 rows, rounded to the decimals
// the depths are written with.
double median_spacing(const std::vector<std::string>& depths, int decimals) {
  std::vector<double> gaps;
  for (std::size_t i = 1; i < depths.size() && i < 1000; ++i) {
    double a = std::stod(depths[i - 1]), b = std::stod(depths[i]);
    if (a != b) gaps.push_back(std::fabs(b - a));
  }
  std::sort(gaps.begin(), gaps.end());
  return std::stod(fx(gaps[(gaps.size() - 1) / 2], decimals));
}

std::string step_note(const TempDir& dir, int line, const std::string& step, int rows) {
  return "lasmean: " + in_name(dir) + ":" + std::to_string(line) +
         ": note: the header's STEP is 0 or missing; " + "the output step is " + step +
         ", the median spacing of the first " + std::to_string(rows) + " rows; --step chooses another\n";
}

TEST(Prelude, StepFromTheRows) {
  TempDir dir;
  const std::string step0 = " NULL. -999.25 : null\n STEP.M 0 : irregular\n";
  const int step_line = 6;  // the STEP line of step0
  struct Case {
    const char* name;
    std::vector<std::string> depths;
    std::string step;  // as the note names it
    int held;          // the rows it names
  };
  std::vector<Case> cases;
  {
    // Depths written from float32 values: their spacings wobble in the
    // fifth decimal and below, and the written text has four.
    Case c{"wobble", {}, "", 1000};
    for (int i = 0; i < 2000; ++i) c.depths.push_back(fx(static_cast<float>(1000 + 0.1524 * i), 4));
    c.step = fx(median_spacing(c.depths, 4), 4);
    cases.push_back(c);
  }
  {
    // The spacing changes after row 1000: the first 1000 decide.
    Case c{"changes late", {}, "", 1000};
    for (int i = 0; i < 1500; ++i) c.depths.push_back(fx(i < 1000 ? 0.5 * i : 499.5 + 0.25 * (i - 999), 2));
    c.step = "0.5";
    cases.push_back(c);
  }
  {
    // A few rows, spacings 1, 1, 3, 1.5: the lower median of four is the second.
    Case c{"few rows", {"10", "11", "12", "15", "16.5"}, "1", 5};
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    std::string rows;
    for (std::size_t i = 0; i < c.depths.size(); ++i)
      rows += c.depths[i] + " " + std::to_string(i % 7) + "\n";
    LasResult r = run_file(dir, las_file(gr, step0, rows));
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.err, step_note(dir, step_line, c.step, c.held)) << c.name;
    // The grid runs on that step from the first depth.
    std::vector<std::string> out = rows_of(r.out);
    ASSERT_GE(out.size(), 2u) << c.name;
    EXPECT_NEAR(std::stod(fields(out[1])[0]) - std::stod(fields(out[0])[0]), std::stod(c.step), 1e-9)
        << c.name;
    EXPECT_NE(r.out.find(" STEP.M "), std::string::npos) << c.name;
  }
  // 1200 rows at one depth, then rows 0.5 apart: the spacing of the first
  // two depths, named by its rows.
  std::string rows;
  for (int i = 0; i < 1200; ++i) rows += "7.25 " + std::to_string(i % 5) + "\n";
  for (int i = 1; i < 10; ++i) rows += fx(7.25 + 0.5 * i, 2) + " 1\n";
  LasResult r = run_file(dir, las_file(gr, step0, rows));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "lasmean: " + in_name(dir) +
                       ":6: note: the header's STEP is 0 or missing and the first 1200 " +
                       "rows lie at one depth; the output step is 0.5, the spacing of rows 1200 and 1201; " +
                       "--step chooses another\n");
  std::vector<std::string> out = rows_of(r.out);
  ASSERT_EQ(out.size(), 10u);
  // The first window holds the 1200 rows at 7.25: the mean of 0..4 repeated.
  EXPECT_EQ(fields(out[0]), (std::vector<std::string>{"7.25", fx(2.0, 4)}));
  // One depth in the whole file: no step to take.
  r = run_file(dir, las_file(gr, step0, "5 1\n5 2\n"));
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "lasmean: " + in_name(dir) +
                       ":6: the header's STEP is 0 or missing; give the output step with --step\n");
  // --step decides, without a note.
  r = run_file(dir, las_file(gr, step0, "5 1\n6 2\n"), {"--step", "0.5"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

// Samples whose STEP is 0: the note names the step worked out from their rows.
TEST(Prelude, StepOfSamples) {
  const std::string samples = LASMEAN_SAMPLES;
  struct stat st {};
  if (::stat(samples.c_str(), &st) != 0) GTEST_SKIP() << "no " << samples;
  struct Case {
    const char* file;
    std::string note;  // "" when refused
    int status;
  };
  const Case cases[] = {
      {"tests_examples_barebones.las", "the output step is 1, the median spacing of the first 2 rows", 0},
      {"tests_examples_lasio_issue_271.las",
       "the output step is 187.55, the median spacing of the first 5 rows", 0},
      {"tests_examples_single_step_20.las", "", 3},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = samples + "/" + c.file;
    if (::stat(path.c_str(), &st) != 0) GTEST_SKIP() << "no " << path;
    LasResult r = run_las(dir, {path, dir.path("out.las")});
    EXPECT_EQ(r.status, c.status) << c.file << ": " << r.err;
    if (c.status == 0) {
      EXPECT_NE(r.err.find(c.note), std::string::npos) << c.file << ": " << r.err;
    } else {
      EXPECT_NE(r.err.find("give the output step with --step"), std::string::npos) << c.file << ": " << r.err;
    }
  }
}

// A stray last line: the rows' own refusal of it, whether the input is a
// file (whose end is read first), a FIFO or a pipe.
TEST(Prelude, StrayLastLine) {
  TempDir dir;
  const std::string sample = read_file(std::string(LASMEAN_TEST_DATA) + "/../../examples/sample.las");
  const std::string head = sample.substr(0, sample.find('\n', sample.find("~A")) + 1);
  const std::string rows = "3345.0 1 2 3\n3345.5 2 3 4\n3346.0 3 4 5\n";
  const struct {
    std::string last;
    std::string message;
  } cases[] = {
      {"59\n", ":21: 1 values in the row, 4 expected"},
      {"59 1 2 3\n", ":21: depth 59 turns back against the direction of the rows before it"},
  };
  for (const auto& c : cases) {
    const std::string text = head + rows + c.last;
    const std::string want = "lasmean: " + in_name(dir) + c.message + "\n";
    LasResult f = run_file(dir, text);
    EXPECT_EQ(f.status, 4) << c.last;
    EXPECT_EQ(f.err, want) << c.last;
    LasResult ff = run_fifo(dir, text);
    EXPECT_EQ(ff.status, 4) << c.last;
    EXPECT_EQ(ff.err, want) << c.last;
    write_file(dir.path("pipe.las"), text);
    Ended p = sh("cat " + q(dir.path("pipe.las")) + " | \"$LASMEAN\" --las /dev/stdin " +
                 q(dir.path("out.las")) + " 2>&1");
    EXPECT_EQ(p.status, 4) << c.last;
    EXPECT_EQ(p.console, "lasmean: /dev/stdin" + c.message + "\n") << c.last;
  }
}

// Nulls the data hold beside numbers: text null markers, each curve's
// count noted; the LAS default NULL, when the header has no NULL line.
TEST(Prelude, NullNotes) {
  TempDir dir;
  const std::string step = " STEP.M 0.5 : step\n";
  LasResult r = run_file(dir, las_file(gr_rt, null_w, "0 1 -1.#IND0000\n0.5 N/A 2\n1 ERR -\n1.5 4 5\n"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "lasmean: " + in_name(dir) +
                ": note: curve GR holds 2 text null values such as N/A; they were left out as nulls "
                "(--no-text-nulls refuses them)\n" +
                "lasmean: " + in_name(dir) +
                ": note: curve RT holds 2 text null values such as -1.#IND0000; they were left out as nulls "
                "(--no-text-nulls refuses them)\n");
  EXPECT_EQ(rows_of(r.out),
            (std::vector<std::string>{"   0.00      1.0000     -999.25", "   0.50     -999.25      2.0000",
                                      "   1.00     -999.25     -999.25", "   1.50      4.0000      5.0000"}));
  r = run_file(dir, las_file(gr_rt, null_w, "0 1 -1.#IND0000\n0.5 N/A 2\n"), {"--no-text-nulls"});
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err, "lasmean: " + in_name(dir) + ":12: not a number: -1.#IND0000\n");
  // No NULL line: -999.25 is taken, and how often the curves hold it is told.
  r = run_file(dir, las_file(gr_rt, step, "0 -999.25 1\n0.5 2 -999.25\n1 -999.25 3\n"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "lasmean: " + in_name(dir) +
                ": note: the header has no NULL line; -999.25, the LAS default, was taken, and the curves "
                "held it 3 times\n");
  r = run_file(dir, las_file(gr_rt, step, "0 1 1\n0.5 2 2\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // With a NULL line, no such note.
  r = run_file(dir, las_file(gr_rt, null_w, "0 -999.25 1\n0.5 2 -999.25\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace lasmean::test
