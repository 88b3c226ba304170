// Composite logs (IN1 IN2 ... OUT): whole runs over small files whose
// spliced rows are worked out by hand in the cases (step 1, so that window
// d holds the rows of [d - 0.5, d + 0.5)), the refusals, the splice note.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "las_helpers.h"

namespace lasmean::las {
namespace {

using test::las_file;
using test::LasResult;
using test::read_file;
using test::row_fields;
using test::run_las;
using test::TempDir;
using test::write_file;

const std::string gr = " GR.API     : gamma\n";
const std::string gr_rt = " GR.API     : gamma\n RT.OHMM    : resistivity\n";
const std::string null_w = " NULL.   -999.25 : null\n STEP.M  1 : step\n";
const std::string null_w_dec = " NULL.   -999.25 : null\n STEP.M  -1 : step\n";

// The same file with its depth in feet.
std::string in_feet(std::string s) {
  s.replace(s.find("DEPT.M"), 6, "DEPT.F");
  s.replace(s.find("STEP.M"), 6, "STEP.F");
  return s;
}

// {A}, {B}, {C} and {OUT} in a case's text: the files' paths.
std::string with_paths(std::string s, const TempDir& dir) {
  for (const char* n : {"A", "B", "C", "OUT"}) {
    const std::string key = std::string("{") + n + "}";
    const std::string file = std::string(n) == "OUT" ? "out.las" : std::string(n) + ".las";
    for (std::size_t at; (at = s.find(key)) != std::string::npos;) s.replace(at, key.size(), dir.path(file));
  }
  return s;
}

struct CompositeCase {
  const char* name;
  std::vector<std::string> inputs;  // a.las, b.las, c.las in this order
  std::vector<std::string> opts;
  int status;
  std::vector<std::string> want;  // output rows (fields), empty for a refusal
  std::string err;                // standard error, whole
};

LasResult run_case(const TempDir& dir, const CompositeCase& c) {
  std::vector<std::string> args = c.opts;
  const char* names[] = {"A.las", "B.las", "C.las"};
  for (std::size_t i = 0; i < c.inputs.size(); ++i) {
    write_file(dir.path(names[i]), c.inputs[i]);
    args.push_back(dir.path(names[i]));
  }
  args.push_back(dir.path("out.las"));
  ::unlink(dir.path("out.las").c_str());
  return run_las(dir, args);
}

TEST(Composite, WholeRuns) {
  const std::vector<std::string> step = {"--las"};
  const CompositeCase cases[] = {
      // A gives rows 0-2 even where B differs; B only what A does not cover.
      {"overlap",
       {las_file(gr, null_w, "0 10\n1 11\n2 12\n"), las_file(gr, null_w, "1 21\n2 22\n3 23\n4 24\n")},
       step,
       0,
       {"0.00 10.0000", "1.00 11.0000", "2.00 12.0000", "3.00 23.0000", "4.00 24.0000"},
       "lasmean: {OUT}: GR comes from {A} 0.00..2.00; {B} 3.00..4.00\n"},
      // A's NULL at 1 is B's; rows 3 and 4 lie in the gap of both.
      {"a null filled, a gap left",
       {las_file(gr, null_w, "0 1\n1 -999.25\n2 3\n"), las_file(gr, null_w, "1 5\n5 6\n")},
       step,
       0,
       {"0.00 1.0000", "1.00 5.0000", "2.00 3.0000", "3.00 -999.25", "4.00 -999.25", "5.00 6.0000"},
       "lasmean: {OUT}: GR comes from {A} 0.00..0.00, 2.00..2.00; {B} 1.00..1.00, 5.00..5.00\n"},
      // gr is GR; RT, which A lacks, is listed after A's curves, its
      // values B's alone.
      {"union, names without regard to case",
       {las_file(gr, null_w, "0 1\n1 2\n"),
        las_file(" gr.API : g\n RT.OHMM : r\n", null_w, "1 7 70\n2 8 80\n")},
       step,
       0,
       {"0.00 1.0000 -999.25", "1.00 2.0000 70.0000", "2.00 8.0000 80.0000"},
       "lasmean: {OUT}: GR comes from {A} 0.00..1.00; {B} 2.00..2.00\n"
       "lasmean: {OUT}: RT comes from {B} 1.00..2.00\n"},
      // B's depths in feet: 10 ft = 3.048 m, 16.5 ft = 5.0292 m.
      {"feet into metres",
       {las_file(gr, null_w, "0 1\n1 2\n"), in_feet(las_file(gr, null_w, "10 7\n16.5 8\n"))},
       step,
       0,
       {"0.00 1.0000", "1.00 2.0000", "2.00 -999.25", "3.00 7.0000", "4.00 -999.25", "5.00 8.0000"},
       "lasmean: {OUT}: GR comes from {A} 0.00..1.00; {B} 3.00..3.00, 5.00..5.00\n"},
      // B's rows run down: read in its own direction, the same windows.
      {"a later input decreasing",
       {las_file(gr, null_w, "0 10\n1 11\n2 12\n"), las_file(gr, null_w_dec, "4 24\n3 23\n2 22\n1 21\n")},
       step,
       0,
       {"0.00 10.0000", "1.00 11.0000", "2.00 12.0000", "3.00 23.0000", "4.00 24.0000"},
       "lasmean: {OUT}: GR comes from {A} 0.00..2.00; {B} 3.00..4.00\n"},
      // The grid runs the first input's way, from the deepest row of all.
      {"the first input decreasing",
       {las_file(gr, null_w_dec, "2 12\n1 11\n0 10\n"), las_file(gr, null_w, "1 21\n2 22\n3 23\n4 24\n")},
       step,
       0,
       {"4.00 24.0000", "3.00 23.0000", "2.00 12.0000", "1.00 11.0000", "0.00 10.0000"},
       "lasmean: {OUT}: GR comes from {A} 2.00..0.00; {B} 4.00..3.00\n"},
      // C fills what neither A nor B covers; B before C where both do.
      {"three inputs",
       {las_file(gr, null_w, "0 1\n1 2\n"), las_file(gr, null_w, "1 5\n2 6\n3 7\n"),
        las_file(gr, null_w, "0 9\n2 9\n3 9\n4 9\n5 9\n")},
       step,
       0,
       {"0.00 1.0000", "1.00 2.0000", "2.00 6.0000", "3.00 7.0000", "4.00 9.0000", "5.00 9.0000"},
       "lasmean: {OUT}: GR comes from {A} 0.00..1.00; {B} 2.00..3.00; {C} 4.00..5.00\n"},
      // --curves and --method name the union's curves; methods apply in
      // each input's windows before the splice.
      {"--curves and --method over the union",
       {las_file(gr, null_w, "0 1\n0.2 3\n1 2\n"),
        las_file(" GR.API : g\n RT.OHMM : r\n", null_w, "1 7 70\n1.2 7 90\n2 8 80\n")},
       {"--curves", "RT,GR", "--method", "rt=max", "--method", "GR=min"},
       0,
       {"0.00 -999.25 1.0000", "1.00 90.0000 2.0000", "2.00 80.0000 8.0000"},
       "lasmean: {OUT}: RT comes from {B} 1.00..2.00\n"
       "lasmean: {OUT}: GR comes from {A} 0.00..1.00; {B} 2.00..2.00\n"},
      {"a curve's unit differs",
       {las_file(gr, null_w, "0 1\n"), las_file(" GR.GAPI : g\n", null_w, "1 2\n")},
       step,
       3,
       {},
       "lasmean: {B}: curve GR is in GAPI here and in API in {A}: a composite log takes one unit per "
       "curve\n"},
      {"a depth unit that cannot be converted",
       {las_file(gr, null_w, "0 1\n"),
        [] {
          std::string s = las_file(gr, null_w, "1 2\n");
          s.replace(s.find("DEPT.M"), 6, "DEPT.S");
          s.replace(s.find("STEP.M"), 6, "STEP.S");
          return s;
        }()},
       step,
       3,
       {},
       "lasmean: {B}: the depth unit S differs from M in {A} and is none of M, F, FT and FEET, so it cannot "
       "be "
       "converted\n"},
      // The grid spans every input: the first one's step is needed first.
      {"STEP 0 in the first input, no --step",
       {las_file(gr, " NULL. -999.25 : null\n STEP.M 0 : step\n", "0 1\n1 2\n"),
        las_file(gr, null_w, "1 2\n")},
       step,
       3,
       {},
       "lasmean: {A}:6: the header's STEP is 0 or missing; give the output step with --step\n"},
      {"STEP 0 in the first input, --step given",
       {las_file(gr, " NULL. -999.25 : null\n STEP.M 0 : step\n", "0 1\n1 2\n"),
        las_file(gr, null_w, "2 3\n")},
       {"--step", "1"},
       0,
       {"0.00 1.0000", "1.00 2.0000", "2.00 3.0000"},
       "lasmean: {OUT}: GR comes from {A} 0.00..1.00; {B} 2.00..2.00\n"},
      {"a curve no input gives a value for",
       {las_file(gr_rt, null_w, "0 1 -999.25\n"), las_file(gr_rt, null_w, "1 2 -999.25\n")},
       step,
       0,
       {"0.00 1.0000 -999.25", "1.00 2.0000 -999.25"},
       "lasmean: {OUT}: GR comes from {A} 0.00..0.00; {B} 1.00..1.00\n"
       "lasmean: {OUT}: RT comes from no input: every row is NULL\n"},
      // As the run of one file: a text curve the first rows show is left
      // out, with its note, and the splice names the curves written.
      {"a text curve left out",
       {las_file(" GR.API : g\n LITH. : rock\n", null_w, "0 1 sand\n1 2 shale\n"),
        las_file(gr, null_w, "2 3\n")},
       step,
       0,
       {"0.00 1.0000", "1.00 2.0000", "2.00 3.0000"},
       "lasmean: {A}: note: curve LITH holds text (sand at line 12) and is not averaged; --curves chooses "
       "the "
       "curves\n"
       "lasmean: {OUT}: GR comes from {A} 0.00..1.00; {B} 2.00..2.00\n"},
      // Numbers in the first input, text in the second: the second's
      // column is read (as zeros) but left out, so the splice may not
      // fill the first's gap from it.
      {"a curve that is text in a later input",
       {las_file(" GR.API : g\n LITH. : rock\n", null_w, "0 1 7\n1 2 8\n"),
        las_file(" GR.API : g\n LITH. : rock\n", null_w, "2 3 sand\n3 4 shale\n")},
       step,
       0,
       {"0.00 1.0000 7.0000", "1.00 2.0000 8.0000", "2.00 3.0000 -999.25", "3.00 4.0000 -999.25"},
       "lasmean: {B}: note: curve LITH holds text (sand at line 12) and is not averaged; --curves chooses "
       "the curves\n"
       "lasmean: {OUT}: GR comes from {A} 0.00..1.00; {B} 2.00..3.00\n"
       "lasmean: {OUT}: LITH comes from {A} 0.00..1.00\n"},
      {"a curve of no input named",
       {las_file(gr, null_w, "0 1\n"), las_file(" RT.OHMM : r\n", null_w, "1 2\n")},
       {"--curves", "NPHI"},
       3,
       {},
       "lasmean: {A}: no curve NPHI in the file; its curves are: GR, RT\n"},
  };
  for (const CompositeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    LasResult r = run_case(dir, c);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, with_paths(c.err, dir));
    if (c.status == 0)
      EXPECT_EQ(row_fields(r.out), c.want);
    else
      EXPECT_EQ(r.out, "");
  }
}

// The output's header is the first input's, its ~C the union's: each line
// as the input the curve first appears in wrote it. CSV takes the same
// columns.
TEST(Composite, HeaderAndCsv) {
  TempDir dir;
  write_file(dir.path("A.las"), las_file(gr, null_w + " WELL. FIRST : well\n", "0 1\n1 2\n"));
  write_file(dir.path("B.las"), las_file(" RT.OHMM    : from B\n GR.API : g\n",
                                         null_w + " WELL. SECOND : well\n", "1 7 8\n2 5 6\n"));
  LasResult r = run_las(dir, {"--las", dir.path("A.las"), dir.path("B.las"), dir.path("out.las")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(" WELL. FIRST : well\n"), std::string::npos);
  EXPECT_EQ(r.out.find("SECOND"), std::string::npos);
  const std::size_t c = r.out.find("~Curve");
  ASSERT_NE(c, std::string::npos);
  EXPECT_EQ(r.out.substr(c, r.out.find("~A") - c),
            "~Curve information\n DEPT.M      : depth\n GR.API     : gamma\n RT.OHMM    : from B\n");
  EXPECT_EQ(row_fields(r.out),
            (std::vector<std::string>{"0.00 1.0000 -999.25", "1.00 2.0000 7.0000", "2.00 6.0000 5.0000"}));
  const std::string csv = dir.path("out.csv");
  r = run_las(dir, {"--format", "csv", dir.path("A.las"), dir.path("B.las"), csv});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(csv), "DEPT.M,GR.API,RT.OHMM\n0.00,1.0000,\n1.00,2.0000,7.0000\n2.00,6.0000,5.0000\n");
}

// Inputs that cannot be read before their rows (a FIFO), and an output that
// is one of the inputs, are refused before anything is written.
TEST(Composite, InputsRefused) {
  TempDir dir;
  write_file(dir.path("A.las"), las_file(gr, null_w, "0 1\n"));
  write_file(dir.path("B.las"), las_file(gr, null_w, "1 2\n"));
  ASSERT_EQ(::mkfifo(dir.path("C.las").c_str(), 0600), 0);
  LasResult r = run_las(dir, {"--las", dir.path("A.las"), dir.path("C.las"), dir.path("out.las")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "lasmean: " + dir.path("C.las") +
                ": a composite log reads each input's first and last rows before its data, so each input "
                "must be a regular file\n");
  const std::string b_before = read_file(dir.path("B.las"));
  r = run_las(dir, {"--las", dir.path("A.las"), dir.path("B.las"), dir.path("B.las")});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "lasmean: " + dir.path("B.las") + ": the output file is the input file itself\n");
  EXPECT_EQ(read_file(dir.path("B.las")), b_before);
  r = run_las(dir, {"--las", dir.path("A.las")});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "lasmean: give the input and the output file: lasmean [OPTIONS] IN [IN...] OUT\n");
}

// More than eight ranges from one input end in a count; the note in
// Russian too.
TEST(Composite, SpliceNoteRanges) {
  TempDir dir;
  std::string a, b;
  for (int k = 0; k < 24; ++k) {
    const std::string d = std::to_string(k);
    a += d + (k % 2 == 0 ? " 1\n" : " -999.25\n");
    b += d + " 2\n";
  }
  write_file(dir.path("A.las"), las_file(gr, null_w, a));
  write_file(dir.path("B.las"), las_file(gr, null_w, b));
  const std::vector<std::string> args = {"--las", dir.path("A.las"), dir.path("B.las"), dir.path("out.las")};
  LasResult r = run_las(dir, args);
  ASSERT_EQ(r.status, 0);
  std::string a_ranges, b_ranges;
  auto range = [](int k) {
    std::string d = std::to_string(k) + ".00";
    return d + ".." + d;
  };
  for (int k = 0; k < 16; k += 2) {
    a_ranges += std::string(k ? ", " : " ") + range(k);
    b_ranges += std::string(k ? ", " : " ") + range(k + 1);
  }
  EXPECT_EQ(r.err, "lasmean: " + dir.path("out.las") + ": GR comes from " + dir.path("A.las") + a_ranges +
                       " and 4 more ranges; " + dir.path("B.las") + b_ranges + " and 4 more ranges\n");
  r = run_las(dir, args, Lang::ru_utf8);
  ASSERT_EQ(r.status, 0);
  const std::string ru = "lasmean: " + dir.path("out.las") + ": GR взята из " + dir.path("A.las") + a_ranges +
                         " и ещё диапазонов: 4; " + dir.path("B.las") + b_ranges + " и ещё диапазонов: 4\n";
  EXPECT_EQ(r.err, ru);
}

}  // namespace
}  // namespace lasmean::las
