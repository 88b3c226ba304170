// The LAS run's methods per curve: whole runs over small files whose
// results are worked out by hand in the cases (values exact in binary, so
// that each expectation is exact), the refusals of --method, the notes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "las/messages.h"
#include "las_helpers.h"

namespace lasmean::las {
namespace {

using test::las_file;
using test::LasResult;
using test::null_w;
using test::read_file;
using test::row_fields;
using test::rows_of;
using test::run_las;
using test::TempDir;
using test::write_file;

const std::string gr_rt = " GR.API     : gamma\n RT.OHMM    : resistivity\n";
const std::string three = gr_rt + " NPHI.V/V   : porosity\n";

struct MethodCase {
  const char* name;
  std::string curves;             // ~C lines after DEPT
  std::string rows;               // the data section
  std::vector<std::string> opts;  // options before IN OUT
  int status;
  std::vector<std::string> want;  // output rows (fields), or the message for a refusal (IN for the input)
  std::string err = "";           // standard error of a run that succeeds (OUT for the output)
};

LasResult run_case(const TempDir& dir, const MethodCase& c) {
  write_file(dir.path("in.las"), las_file(c.curves, null_w, c.rows));
  std::vector<std::string> args = c.opts;
  args.push_back(dir.path("in.las"));
  args.push_back(dir.path("out.las"));
  return run_las(dir, args);
}

// IN and OUT in a case's text, put in once each, from left to right: a
// folder name may hold "IN" itself.
std::string with_paths(const std::string& s, const TempDir& dir) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    if (s.compare(i, 3, "OUT") == 0) {
      out += dir.path("out.las");
      i += 3;
    } else if (s.compare(i, 2, "IN") == 0) {
      out += dir.path("in.las");
      i += 2;
    } else {
      out += s[i++];
    }
  }
  return out;
}

// Each case run in a folder of its own: a run that succeeds writes the
// rows and standard error it states, a refusal its message and no output.
template <std::size_t N>
void run_cases(const MethodCase (&cases)[N]) {
  for (const MethodCase& c : cases) {
    TempDir dir;
    LasResult r = run_case(dir, c);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    if (c.status == 0) {
      EXPECT_EQ(row_fields(r.out), c.want) << c.name << "\n" << r.out;
      EXPECT_EQ(r.err, with_paths(c.err, dir)) << c.name;
    } else {
      EXPECT_EQ(r.err, with_paths("lasmean: " + c.want[0] + "\n", dir)) << c.name;
      EXPECT_EQ(r.out, "") << c.name;
    }
  }
}

TEST(LasMethods, WholeRuns) {
  std::string eleven;
  for (int i = 1; i <= 11; ++i) eleven += " C" + std::to_string(i) + ".U : curve\n";
  const std::string one_window = "--step=1";  // windows [d - 0.5, d + 0.5)
  const MethodCase cases[] = {
      // GR 1 2 8 (and a null): the middle value; RT 1 2 4 8: (2 + 4) / 2.
      {"median odd and even",
       gr_rt,
       "0 1 1\n0.1 2 2\n0.2 8 4\n0.3 -999.25 8\n",
       {one_window, "--method=median"},
       0,
       {"0.00 2.0000 3.0000"}},
      // A null must not count as 0: 5, null, 7 gives 5 and 7.
      {"min with a null",
       gr_rt,
       "0 5 -1\n0.1 -999.25 -999.25\n0.2 7 -3\n",
       {one_window, "--method=MIN"},
       0,
       {"0.00 5.0000 -3.0000"}},
      {"max with a null",
       gr_rt,
       "0 5 -1\n0.1 -999.25 -999.25\n0.2 7 -3\n",
       {one_window, "--method", "Max"},
       0,
       {"0.00 7.0000 -1.0000"}},
      // Of -0 and 0, the one met first, for min and max alike.
      {"min of -0 and 0",
       gr_rt,
       "0 -0 0\n0.1 0 -0\n",
       {one_window, "--method=min"},
       0,
       {"0.00 -0.0000 0.0000"}},
      {"max of -0 and 0",
       gr_rt,
       "0 -0 0\n0.1 0 -0\n",
       {one_window, "--method=max"},
       0,
       {"0.00 -0.0000 0.0000"}},
      // exp((ln 1 + ln 4) / 2) = 2; 2 / (1 + 0.25) = 1.6; sqrt((9 + 16) / 2) = 3.5355.
      {"geometric", gr_rt, "0 1 1\n0.1 4 4\n", {one_window, "--method=geometric"}, 0, {"0.00 2.0000 2.0000"}},
      {"harmonic", gr_rt, "0 1 1\n0.1 4 4\n", {one_window, "--method=harmonic"}, 0, {"0.00 1.6000 1.6000"}},
      {"rms", gr_rt, "0 3 3\n0.1 4 -4\n", {one_window, "--method=rms"}, 0, {"0.00 3.5355 3.5355"}},
      // A window holding 0 or -1 has no geometric mean; the mean of RT
      // beside it is the plain mean. Two windows of three are NULL.
      {"geometric of 0 and -1",
       gr_rt,
       "0 1 2\n0.1 0 4\n1 4 6\n2 -1 8\n2.1 4 10\n",
       {one_window, "--method=GR=geometric"},
       0,
       {"0.00 -999.25 3.0000", "1.00 4.0000 6.0000", "2.00 -999.25 9.0000"},
       "lasmean: OUT: note: GR: 2 windows hold a value of 0 or less, which the geometric mean cannot take; "
       "they "
       "are written as NULL\n"},
      // -0 is no value above 0 either: ln(-0) would be -inf.
      {"harmonic of -0",
       gr_rt,
       "0 -0 2\n0.1 4 4\n",
       {one_window, "--method=GR=harmonic"},
       0,
       {"0.00 -999.25 3.0000"},
       "lasmean: OUT: note: GR: 1 windows hold a value of 0 or less, which the harmonic mean cannot take; "
       "they "
       "are written as NULL\n"},
      // Windows with no value are NULL whatever the method; the window at 1
      // holds nulls only, the one at 2 no row.
      {"empty windows",
       three,
       "0 1 2 4\n1 -999.25 -999.25 -999.25\n3 4 8 16\n",
       {one_window, "--method=GR=median", "--method=RT=min", "--method=NPHI=rms"},
       0,
       {"0.00 1.0000 2.0000 4.0000", "1.00 -999.25 -999.25 -999.25", "2.00 -999.25 -999.25 -999.25",
        "3.00 4.0000 8.0000 16.0000"}},
      // Overlapping windows (I = 3 D): each value in three windows, so that
      // the held values come and go across them.
      //   d=0 {1 8} 4.5; d=0.5 {1 8 2} 2; d=1 {8 2 4} 4; d=1.5 {2 4 16} 4;
      //   d=2 {4 16 0.5} 4; d=2.5 {16 0.5} 8.25.
      {"median of overlapping windows",
       " GR.API     : gamma\n",
       "0 1\n0.5 8\n1 2\n1.5 4\n2 16\n2.5 0.5\n",
       {"--step=0.5", "--interval=1.5", "--method=median"},
       0,
       {"0.00 4.5000", "0.50 2.0000", "1.00 4.0000", "1.50 4.0000", "2.00 4.0000", "2.50 8.2500"}},
      {"min and max of overlapping windows",
       gr_rt,
       "0 1 1\n0.5 8 8\n1 2 2\n1.5 4 4\n2 16 16\n2.5 0.5 0.5\n",
       {"--step=0.5", "--interval=1.5", "--method=min", "--method=RT=max"},
       0,
       {"0.00 1.0000 8.0000", "0.50 1.0000 8.0000", "1.00 2.0000 8.0000", "1.50 2.0000 16.0000",
        "2.00 0.5000 16.0000", "2.50 0.5000 16.0000"}},
      // I < D: the rows at 0.5 and 1.5 lie in no window and count nowhere.
      {"rows between windows",
       gr_rt,
       "0 1 1\n0.5 100 100\n1 3 3\n1.5 100 100\n2 5 5\n",
       {"--step=1", "--interval=0.5", "--method=median", "--method=RT=max"},
       0,
       {"0.00 1.0000 1.0000", "1.00 3.0000 3.0000", "2.00 5.0000 5.0000"}},
      // Rows at the first depth come before the direction is known; window
      // 0 = [-0.5, 0.5) holds them, window 0.5 = [0, 1) them and 0.5's row.
      {"the first depth's rows",
       gr_rt,
       "0 4 4\n0 1 1\n0 9 9\n0.5 2 2\n",
       {"--step=0.5", "--interval=1", "--method=median", "--method=RT=min"},
       0,
       {"0.00 4.0000 1.0000", "0.50 3.0000 1.0000"}},
      {"the first depth's rows, max",
       gr_rt,
       "0 4 4\n0 1 1\n0 9 9\n0.5 2 2\n",
       {"--step=0.5", "--interval=1", "--method=max", "--method=RT=rms"},
       0,
       // RT: sqrt((16 + 1 + 81) / 3) = 5.7155; sqrt((16 + 1 + 81 + 4) / 4) = 5.0498.
       {"0.00 9.0000 5.7155", "0.50 9.0000 5.0498"}},
      // Decreasing depths: the windows hold the same rows as increasing ones.
      {"decreasing",
       gr_rt,
       "1 8 8\n0.9 1 1\n0.1 2 2\n0 4 4\n",
       {"--step=1", "--method=median", "--method=RT=harmonic"},
       0,
       // d=1 [0.5, 1.5): {8 1}; d=0: {2 4}; RT: 2 / (1/8 + 1) = 1.7778, 2 / 0.75.
       {"1.00 4.5000 1.7778", "0.00 3.0000 2.6667"}},
      // Each curve its own method, the last --method for a curve counting,
      // the columns written in the order asked whatever their kinds.
      {"mixed",
       three,
       "0 1 1 1\n0.1 2 4 2\n0.2 8 16 4\n",
       {one_window, "--method=median", "--method=GR=max", "--method=GR=mean", "--method=RT=geometric"},
       0,
       // GR mean 11/3; RT exp((0 + ln 4 + ln 16) / 3) = 4 (to the written decimals); NPHI median 2.
       {"0.00 3.6667 4.0000 2.0000"}},
      {"a curve named twice",
       three,
       "0 1 1 1\n0.1 2 4 2\n0.2 8 16 4\n",
       {one_window, "--curves=NPHI,GR,NPHI", "--method=NPHI=max"},
       0,
       {"0.00 4.0000 3.6667 4.0000"}},
      // The scaled sums: 1e300 squared is no double, so rms is NULL and
      // counted; the mean beside it keeps its value.
      {"rms beyond the doubles",
       gr_rt,
       "0 1e300 2\n0.1 1e300 4\n",
       {one_window, "--method=GR=rms"},
       0,
       {"0.00 -999.25 3.0000"},
       "lasmean: OUT: note: 1 means lie beyond the range of numbers and were written as NULL\n"},
      // Reciprocals of 1e-300 pass 2^960, so every sum is held scaled: the
      // other columns' results are as they would be unscaled.
      {"harmonic that scales the sums",
       three,
       "0 1e-300 1 2\n0.1 1e-300 4 4\n",
       {one_window, "--method=harmonic", "--method=NPHI=mean"},
       0,
       {"0.00 0.0000 1.6000 3.0000"}},
      // mode: the most frequent value, of tied ones the smallest (3 3 2 2 1:
      // 2, although 3 came first); 2, 2.0 and +2.00 are one value.
      {"mode ties and one value written three ways",
       gr_rt,
       "0 3 2\n0.1 3 2.0\n0.2 2 +2.00\n0.3 2 3\n0.4 1 3\n",
       {one_window, "--method=mode"},
       0,
       {"0.00 2.0000 2.0000"}},
      // 2.50, 2.5 and +2.5 are one value (3 of them against 2.25's 2);
      // 0.1 and 0.10000000000000001 are one double but two decimals, so
      // 0.3 (twice) is the mode, not 0.1.
      {"mode of normalised decimals",
       gr_rt,
       "0 0.1 2.50\n0.1 0.10000000000000001 2.25\n0.2 0.3 2.5\n0.3 0.30 +2.5\n0.4 -999.25 2.25\n",
       {one_window, "--method=mode"},
       0,
       {"0.00 0.3000 2.5000"}},
      // -0, 0 and 0.000 are one value, written 0; .5, 0.50 and 5E-1 too.
      {"mode of zeros and exponents",
       gr_rt,
       "0 -0 .5\n0.1 0.000 0.50\n0.2 -1 5E-1\n0.3 -1 0.25\n0.4 0 0.25\n",
       {one_window, "--method=mode"},
       0,
       {"0.00 0.0000 0.5000"}},
      // Windows of nulls only, or of no row, are NULL.
      {"mode of empty windows",
       gr_rt,
       "0 1 2\n1 -999.25 -999.25\n3 4 8\n3.1 4 -999.25\n",
       {one_window, "--method=mode"},
       0,
       {"0.00 1.0000 2.0000", "1.00 -999.25 -999.25", "2.00 -999.25 -999.25", "3.00 4.0000 8.0000"}},
      // I = 3 D: each value in three windows, so that keys leave (1 at
      // d=1.5) and come back (at d=2).
      //   d=0 {1 1} 1; d=0.5 {1 1 2} 1; d=1 {1 2 2} 2; d=1.5 {2 2 2} 2;
      //   d=2 {2 2 1} 2; d=2.5 {2 1} 1 (the tie).
      {"mode of overlapping windows",
       " GR.API     : gamma\n",
       "0 1\n0.5 1.0\n1 2\n1.5 2.00\n2 2\n2.5 1\n",
       {"--step=0.5", "--interval=1.5", "--method=mode"},
       0,
       {"0.00 1.0000", "0.50 1.0000", "1.00 2.0000", "1.50 2.0000", "2.00 2.0000", "2.50 1.0000"}},
      // The first depth's rows: window 0 = [-0.5, 0.5) {4 4 9}; window 0.5 =
      // [0, 1) {4 4 9 9 9}.
      {"mode of the first depth's rows",
       " GR.API     : gamma\n",
       "0 4\n0 4\n0 9\n0.5 9\n0.5 9\n",
       {"--step=0.5", "--interval=1", "--method=mode"},
       0,
       {"0.00 4.0000", "0.50 9.0000"}},
      {"mode beside other methods, decreasing",
       three,
       "1 8 8 1\n0.9 1 1 1\n0.8 1 2 2\n0.1 2 2 2\n0 4 4 2\n",
       {"--step=1", "--method=GR=mode", "--method=RT=median"},
       // d=1 [0.5, 1.5): GR {8 1 1} 1, RT {8 1 2} 2, NPHI mean 4/3; d=0: GR
       // {2 4} 2, RT 3, NPHI 2.
       0,
       {"1.00 1.0000 2.0000 1.3333", "0.00 2.0000 3.0000 2.0000"}},
      // nearest (GR) and linear (RT), each row worked out from the
      // window [d - I/2, d + I/2) and the rows around d.
      //   d=0.25 [-0.25, 0.75): nearest 0 (the only row); linear 0 + 0.25 * 4 = 1.
      //   d=0.5 [0, 1): row 1 lies outside, though as near as row 0; linear 2.
      {"nearest and linear at and between rows",
       gr_rt,
       "0 0 0\n1 4 4\n",
       {"--step=0.25", "--interval=1", "--method=nearest", "--method=RT=linear"},
       0,
       {"0.00 0.0000 0.0000", "0.25 0.0000 1.0000", "0.50 0.0000 2.0000", "0.75 4.0000 3.0000",
        "1.00 4.0000 4.0000"}},
      // The same rows upwards: the same windows, the same values.
      {"nearest and linear, decreasing",
       gr_rt,
       "1 4 4\n0 0 0\n",
       {"--step=0.25", "--interval=1", "--method=nearest", "--method=RT=linear"},
       0,
       {"1.00 4.0000 4.0000", "0.75 4.0000 3.0000", "0.50 0.0000 2.0000", "0.25 0.0000 1.0000",
        "0.00 0.0000 0.0000"}},
      // Rows 0.25 above and below d = 1: nearest takes the shallower (0.75);
      // linear 2 + 0.25 * (6 / 0.5) = 5.
      {"nearest tie",
       gr_rt,
       "0.75 2 2\n1.25 8 8\n",
       {"--start=1", "--step=1", "--method=nearest", "--method=RT=linear"},
       0,
       {"1.00 2.0000 5.0000"}},
      // Decreasing, the shallower row is the later one; linear from 8 at
      // 1.25 down to 2 at 0.75 is 5 at 1 again.
      {"nearest tie, decreasing",
       gr_rt,
       "1.25 8 8\n0.75 2 2\n",
       {"--start=1", "--step=1", "--method=nearest", "--method=RT=linear"},
       0,
       {"1.00 2.0000 5.0000"}},
      // Of the rows at 0.5 the first counts, for both: nearest 2; linear
      // 2 + 0.5 * (3 - 2) / 1 = 2.5 (the last row at 0.5 would give 4.5).
      {"rows at one depth",
       gr_rt,
       "0 1 1\n0.5 2 2\n0.5 6 6\n1.5 3 3\n",
       {"--start=1", "--step=1", "--method=nearest", "--method=RT=linear"},
       0,
       {"1.00 2.0000 2.5000"}},
      // The first depth's rows, before the direction is known: the first
      // value there (the null left out) counts for both. Window 0.5 holds
      // no row: nearest NULL, linear 5 + 0.5 * 4 = 7 across it.
      {"the first depth's rows, nearest and linear",
       gr_rt,
       "0 -999.25 -999.25\n0 5 5\n0 7 7\n1 9 9\n",
       {"--step=0.5", "--method=nearest", "--method=RT=linear"},
       0,
       {"0.00 5.0000 5.0000", "0.50 -999.25 7.0000", "1.00 9.0000 9.0000"}},
      // A window of nulls only: no nearest; linear 0 + 1 * 4 / 2 = 2
      // between the rows 1 away.
      {"an all-null window",
       gr_rt,
       "0 0 0\n1 -999.25 -999.25\n2 4 4\n",
       {"--step=1", "--method=nearest", "--method=RT=linear"},
       0,
       {"0.00 0.0000 0.0000", "1.00 -999.25 2.0000", "2.00 4.0000 4.0000"}},
      // The row nearest 0.5 holds a null: nearest takes 0.625's 4; linear
      // the next rows holding one, 0 + 0.5 * 4 / 0.625 = 3.2.
      {"a null nearest",
       gr_rt,
       "0 0 0\n0.5 -999.25 -999.25\n0.625 4 4\n1 8 8\n",
       {"--step=0.5", "--method=RT=nearest", "--method=GR=linear"},
       0,
       {"0.00 0.0000 0.0000", "0.50 3.2000 4.0000", "1.00 8.0000 8.0000"}},
      // I = 1. At 0.75 the rows 0 and 1.5 (a gap of 1.5 I) lie 0.75 away:
      // 0 + 0.75 * 3 / 1.5 = 1.5. At 3.25 the rows 1.5 and 4 (2.5 I) lie
      // 1.75 and 0.75 away: NULL. No window holds a row (D = 2.5).
      {"linear across gaps",
       gr_rt,
       "0 0 0\n1.5 3 3\n4 8 8\n",
       {"--start=0.75", "--step=2.5", "--interval=1", "--method=linear", "--method=RT=nearest"},
       0,
       {"0.75 1.5000 -999.25", "3.25 -999.25 -999.25"}},
      // Before the first row and past the last one side is missing: NULL,
      // though the row on the other side lies one interval away.
      {"linear beyond the rows",
       gr_rt,
       "0 0 0\n1 4 4\n",
       {"--start=-1", "--end=2", "--step=1", "--method=linear", "--method=RT=nearest"},
       0,
       {"-1.00 -999.25 -999.25", "0.00 0.0000 0.0000", "1.00 4.0000 4.0000", "2.00 -999.25 -999.25"}},
      // I = 3 D: linear reaches 2 below and above; nearest takes the
      // nearer row of the wide window, 0 at d=1 ([-0.5, 2.5)), 3 at d=2.
      {"nearest and linear, overlapping windows",
       gr_rt,
       "0 0 0\n3 6 6\n",
       {"--step=1", "--interval=3", "--method=linear", "--method=RT=nearest"},
       0,
       {"0.00 0.0000 0.0000", "1.00 2.0000 0.0000", "2.00 4.0000 6.0000", "3.00 6.0000 6.0000"}},
      // The slope 2e308 / 1 is no double: the values weighed instead,
      // 1e308 * 0.5 + -1e308 * 0.5 = 0.
      {"linear between the largest doubles",
       " GR.API     : gamma\n",
       "0 1e308\n1 -1e308\n",
       {"--start=0.5", "--end=0.5", "--step=1", "--method=linear"},
       0,
       {"0.50 0.0000"}},
      // A text curve takes nearest (the nearest row's text), and given
      // linear by name it is refused.
      {"a text curve given nearest",
       " GR.API     : gamma\n LITH.      : lithology\n",
       "0 1 SAND\n0.1 2 SHALE\n",
       {"--step=1", "--method=nearest"},
       0,
       {"0.00 1.0000 SAND"}},
      {"a text curve named, given linear",
       " GR.API     : gamma\n LITH.      : lithology\n",
       "0 1 SAND\n0.1 2 SHALE\n",
       {"--step=1", "--curves=GR,LITH", "--method=LITH=linear"},
       3,
       {"IN:12: curve LITH holds text (SAND): only mode and nearest carry text, not linear"}},
      // The ring of 2^20 windows (I / D = 10^6) over 11 curves: 16 bytes a
      // curve and window fit (176 MB), the 24 of a run with a linear curve,
      // whose finished rows may wait, do not: 2^20 * 24 * 11 bytes = 264 MB.
      {"the budget of held rows",
       eleven,
       "0 1 1 1 1 1 1 1 1 1 1 1\n",
       {"--step=1", "--interval=1000000", "--method=C1=linear"},
       3,
       {"IN: windows of interval 1e+06 every 1 over 11 curves need 264 MB, more than 256 MB: take a longer "
        "step, a shorter interval or fewer curves"}},
      {"unknown method",
       gr_rt,
       "0 1 1\n",
       {"--method=foo"},
       3,
       {"unknown method foo: the methods are mean, median, min, max, geometric, harmonic, rms, nearest, "
        "linear, mode"}},
      {"the depth",
       gr_rt,
       "0 1 1\n",
       {"--method=DEPT=median"},
       3,
       {"IN: DEPT is the depth, not a curve to average"}},
      {"no such curve",
       gr_rt,
       "0 1 1\n",
       {"--method=XX=median"},
       3,
       {"IN: no curve XX in the file; its curves are: GR, RT"}},
      {"a curve not written",
       gr_rt,
       "0 1 1\n",
       {"--curves=GR", "--method=RT=median"},
       3,
       {"IN: --method names RT, which is not among the curves written"}},
      {"no method name",
       gr_rt,
       "0 1 1\n",
       {"--method=GR="},
       3,
       {"unknown method \"\": the methods are mean, median, min, max, geometric, harmonic, rms, nearest, "
        "linear, mode"}},
      {"no curve name", gr_rt, "0 1 1\n", {"--method==median"}, 3, {"option --method needs a value"}},
      {"nothing", gr_rt, "0 1 1\n", {"--method="}, 3, {"option --method needs a value"}},
  };
  run_cases(cases);
}

// Two middle values whose sum is no double: each halved first.
TEST(LasMethods, MedianOfTheLargestValues) {
  TempDir dir;
  write_file(dir.path("in.las"), las_file(test::gr, null_w, "0 1e308\n0.1 1.5e308\n0.2 -1e308\n0.3 1e308\n"));
  LasResult r = run_las(dir, {"--step=1", "--method=median", dir.path("in.las"), dir.path("out.las")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> rows = row_fields(r.out);
  ASSERT_EQ(rows.size(), 1u);
  // {-1e308, 1e308, 1e308, 1.5e308}: the middle two are 1e308 and 1e308.
  EXPECT_EQ(std::strtod(rows[0].substr(rows[0].find(' ') + 1).c_str(), nullptr), 1e308) << rows[0];
  write_file(dir.path("in.las"), las_file(test::gr, null_w, "0 1e308\n0.1 1.5e308\n"));
  r = run_las(dir, {"--step=1", "--method=median", dir.path("in.las"), dir.path("out.las")});
  ASSERT_EQ(r.status, 0) << r.err;
  rows = row_fields(r.out);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(std::strtod(rows[0].substr(rows[0].find(' ') + 1).c_str(), nullptr), 1e308 / 2 + 1.5e308 / 2);
  EXPECT_EQ(r.err, "");
}

// --method mean is the run without it, byte for byte, whatever the grid.
TEST(LasMethods, MeanIsTheDefault) {
  TempDir dir;
  std::string rows;
  for (int i = 0; i < 300; ++i)
    rows += std::to_string(i * 0.25) + " " + std::to_string((i * 37) % 101 - 50) + " " +
            (i % 7 == 0 ? "-999.25" : std::to_string(i % 13)) + "\n";
  write_file(dir.path("in.las"), las_file(gr_rt, null_w, rows));
  for (std::vector<std::string> grid : {std::vector<std::string>{}, {"--step=1", "--interval=3"}}) {
    std::vector<std::string> a = grid, b = grid;
    a.insert(a.end(), {dir.path("in.las"), dir.path("a.las")});
    b.insert(b.end(), {"--method=mean", "--method=GR=mean", dir.path("in.las"), dir.path("b.las")});
    ASSERT_EQ(run_las(dir, a).status, 0);
    ASSERT_EQ(run_las(dir, b).status, 0);
    EXPECT_EQ(read_file(dir.path("a.las")), read_file(dir.path("b.las")));
  }
}

// From a pipe the rows wait in the temporary file until the end is known:
// every method's rows come out as from the file.
TEST(LasMethods, PipeGivesTheFileBytes) {
  TempDir dir;
  std::string rows;
  for (int i = 0; i < 400; ++i)
    rows += std::to_string(i * 0.25) + " " + std::to_string((i * 37) % 101 - 50) + " " +
            (i % 7 == 0 ? "-999.25" : std::to_string(i % 13)) + " " + std::to_string(1 + i % 5) + "\n";
  const std::string text = las_file(three, null_w, rows);
  for (const std::vector<std::string>& opts :
       {std::vector<std::string>{"--step=1", "--interval=2.5", "--method=median", "--method=RT=min",
                                 "--method=NPHI=geometric"},
        {"--step=1", "--interval=2.5", "--method=linear", "--method=RT=nearest"},
        {"--step=1", "--interval=2.5", "--method=mode", "--method=NPHI=median"}}) {
    LasResult f = test::run_file(dir, text, opts);
    LasResult p = test::run_fifo(dir, text, opts);
    ASSERT_EQ(f.status, 0) << f.err;
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(f.out, p.out);
    EXPECT_EQ(row_fields(f.out).size(), 100u);
  }
}

// nearest and linear through the run's other ways in and out: a STEP of 0
// (the step from the rows, 0.5), a pipe, CSV, feet, LAS 3.0 with commas.
// GR nearest: each window [d - 0.25, d + 0.25) holds its own row. RT
// linear: at 0.5 (a null) 0 + 0.5 * 4 / 1 = 2.
TEST(LasMethods, NearestAndLinearInEveryForm) {
  TempDir dir;
  const std::string text = las_file(gr_rt, " NULL.   -999.25 : null\n STEP.M  0 : step\n",
                                    "0 0 0\n0.5 2 -999.25\n1 4 4\n1.5 7 7\n2 10 10\n");
  const std::vector<std::string> methods = {"--method=nearest", "--method=RT=linear"};
  const std::vector<std::string> want = {"0.00 0.0000 0.0000", "0.50 2.0000 2.0000", "1.00 4.0000 4.0000",
                                         "1.50 7.0000 7.0000", "2.00 10.0000 10.0000"};
  LasResult f = test::run_file(dir, text, methods);
  ASSERT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(row_fields(f.out), want);
  LasResult p = test::run_fifo(dir, text, methods);
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.out, f.out);
  std::vector<std::string> csv = methods;
  csv.push_back("--format=csv");
  LasResult c = test::run_file(dir, text, csv);
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(c.out,
            "DEPT.M,GR.API,RT.OHMM\n0.00,0.0000,0.0000\n0.50,2.0000,2.0000\n1.00,4.0000,4.0000\n"
            "1.50,7.0000,7.0000\n2.00,10.0000,10.0000\n");
  // In feet the rows lie at 0, 1.6404, 3.2808, 4.9213, 6.5617; I = 1 ft.
  //   1 ft: GR between 0 and 1.6404: 2 / 1.6404 = 1.2192; RT's next row
  //   above is 3.2808, 2.28 ft away: NULL. 2 ft: 3.2808 lies 1.28 away.
  //   4 ft: (4 - 3.2808) * 3 / 1.6404 + 4 = 5.3152.
  std::vector<std::string> feet = {"--method=linear", "--depth-unit=ft", "--step=1"};
  LasResult ft = test::run_file(dir, text, feet);
  ASSERT_EQ(ft.status, 0) << ft.err;
  EXPECT_EQ(row_fields(ft.out),
            (std::vector<std::string>{"0.00 0.0000 0.0000", "1.00 1.2192 -999.25", "2.00 -999.25 -999.25",
                                      "3.00 -999.25 -999.25", "4.00 5.3152 5.3152", "5.00 -999.25 -999.25",
                                      "6.00 -999.25 -999.25"}));
  const std::string las3 =
      "~Version\n VERS. 3.0 :\n WRAP. NO :\n DLM. COMMA :\n~Well\n STRT.M 0 :\n STOP.M 2 :\n STEP.M 1 :\n"
      " NULL. -999.25 :\n~Log_Definition\n DEPT.M :\n GR.API :\n~Log_Data | "
      "Log_Definition\n0,0\n1,-999.25\n2,4\n";
  LasResult l3 = test::run_file(dir, las3, {"--method=linear", "--format=las2"});
  ASSERT_EQ(l3.status, 0) << l3.err;
  EXPECT_EQ(row_fields(l3.out), (std::vector<std::string>{"0.00 0.0000", "1.00 2.0000", "2.00 4.0000"}));
}

// mode over a file read in chunks by the workers, and from a pipe: each
// value written in one of three ways, each window's mode worked out here
// from the values' numbers (quarters, so that equal numbers are equal
// decimals).
TEST(LasMethods, ModeOverManyBlocks) {
  TempDir dir;
  std::string rows;
  std::vector<std::vector<int>> windows;  // per output depth k: the quarters of its GR values
  const int n = 60000;                    // about 1.6 MB: many chunks
  for (int i = 0; i < n; ++i) {
    const int q = ((i * 7919) % 23) % ((i / 10) % 5 + 2);  // repeats, with ties now and then
    const double v = q / 4.0;
    char text[32];
    switch (i % 3) {
      case 0:
        std::snprintf(text, sizeof text, "%.2f", v);
        break;
      case 1:
        std::snprintf(text, sizeof text, "+%.4f", v);
        break;
      default:
        std::snprintf(text, sizeof text, "%.6e", v);
        break;
    }
    // 10 rows per unit of depth, depth i / 10 in window round(i / 10).
    rows += std::to_string(i / 10) + "." + std::to_string(i % 10) + " " + text + " 1\n";
    const std::size_t k = static_cast<std::size_t>((i + 5) / 10);
    if (windows.size() <= k) windows.resize(k + 1);
    windows[k].push_back(q);
  }
  // The grid ends at the last row's depth, 5999.9: its last window is 5999's.
  windows.pop_back();
  std::vector<std::string> want;
  for (std::size_t k = 0; k < windows.size(); ++k) {
    int count[8] = {}, best = 0;
    for (int q : windows[k]) ++count[q];
    for (int q = 1; q < 8; ++q)
      if (count[q] > count[best]) best = q;
    char line[64];
    std::snprintf(line, sizeof line, "%zu.00 %.4f 1.0000", k, best / 4.0);
    want.push_back(line);
  }
  const std::string text = las_file(gr_rt, null_w, rows);
  const std::vector<std::string> opts = {"--step=1", "--method=GR=mode"};
  LasResult f = test::run_file(dir, text, opts);
  ASSERT_EQ(f.status, 0) << f.err;
  std::vector<std::string> got = row_fields(f.out);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) ASSERT_EQ(got[k], want[k]) << "row " << k;
  LasResult p = test::run_fifo(dir, text, opts);
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.out, f.out);
}

// Wrapped rows: a row's values on several lines, each kept for the mode
// until the row is whole.
TEST(LasMethods, ModeOfWrappedRows) {
  TempDir dir;
  const std::string text =
      "~Version\n VERS. 2.0 :\n WRAP. YES :\n~Well\n STRT.M 0 :\n STOP.M 0.3 :\n STEP.M 0.1 :\n"
      " NULL. -999.25 :\n~Curve\n DEPT.M :\n GR.API :\n RT.OHMM :\n~A\n"
      "0\n 3 2.50\n0.1\n 3.0 2.25\n0.2\n 2 +2.5\n0.3\n 2 2.25\n";
  write_file(dir.path("in.las"), text);
  LasResult r = run_las(dir, {"--step=1", "--method=mode", dir.path("in.las"), dir.path("out.las")});
  ASSERT_EQ(r.status, 0) << r.err;
  // GR {3 3.0 2 2}: a tie, 2; RT {2.50 2.25 +2.5 2.25}: a tie, 2.25.
  EXPECT_EQ(row_fields(r.out), (std::vector<std::string>{"0.00 2.0000 2.2500"}));
}

// Text curves: mode chooses among the texts as they stand, ties by their
// bytes (a text before the longer ones it begins); no other method takes
// one. LITH's first text is on line 12, the first row.
TEST(LasMethods, TextCurvesUnderMode) {
  const std::string lith = " LITH.      : lithology\n GR.API     : gamma\n";
  // d=0 {SAND SAND SHALE}; d=1 {SHALE SAND}: a tie, SAND; d=2 {SANDY SAND}:
  // SAND; d=3 a null only; d=4: "2.50" twice, a text as written.
  const std::string rows =
      "0 SAND 1\n0.1 SAND 2\n0.2 SHALE 4\n1 SHALE 1\n1.1 SAND 1\n2 SANDY 1\n2.1 SAND 1\n3 -999.25 1\n"
      "4 2.50 1\n4.1 2.50 2\n4.2 2.5 2\n";
  const MethodCase cases[] = {
      {"mode of a text curve",
       lith,
       rows,
       {"--step=1", "--method=LITH=mode"},
       0,
       {"0.00 SAND 2.3333", "1.00 SAND 1.0000", "2.00 SAND 1.0000", "3.00 -999.25 1.0000",
        "4.00 2.50 1.6667"}},
      // Every curve's mode: LITH joins the curves written, with no note.
      {"every curve's mode",
       lith,
       rows,
       {"--step=1", "--method=mode"},
       0,
       {"0.00 SAND 1.0000", "1.00 SAND 1.0000", "2.00 SAND 1.0000", "3.00 -999.25 1.0000",
        "4.00 2.50 2.0000"}},
      {"named with its mode",
       lith,
       rows,
       {"--step=1", "--curves=GR,LITH", "--method=LITH=mode"},
       0,
       {"0.00 2.3333 SAND", "1.00 1.0000 SAND", "2.00 1.0000 SAND", "3.00 1.0000 -999.25",
        "4.00 1.6667 2.50"}},
      // Another method: left out with the note that names mode, refused
      // when given to the curve itself or when the curve is named.
      {"left out under the median",
       lith,
       rows,
       {"--step=1", "--method=median"},
       0,
       {"0.00 2.0000", "1.00 1.0000", "2.00 1.0000", "3.00 1.0000", "4.00 2.0000"},
       "lasmean: IN: note: curve LITH holds text (SAND at line 12) and is not averaged; --curves chooses the "
       "curves, --method LITH=mode carries it\n"},
      // nearest: the text of the row nearest the depth (at d=3 a null, and
      // no other row in its window); on equal distance the shallower.
      {"nearest of a text curve",
       lith,
       rows,
       {"--step=1", "--method=LITH=nearest"},
       0,
       {"0.00 SAND 2.3333", "1.00 SHALE 1.0000", "2.00 SANDY 1.0000", "3.00 -999.25 1.0000",
        "4.00 2.50 1.6667"}},
      {"nearest tie of a text curve",
       lith,
       "0.75 SAND 1\n1.25 SHALE 1\n",
       {"--start=1", "--step=1", "--method=LITH=nearest"},
       0,
       {"1.00 SAND 1.0000"}},
      {"nearest tie of a text curve, decreasing",
       lith,
       "1.25 SHALE 1\n0.75 SAND 1\n",
       {"--start=1", "--step=1", "--method=LITH=nearest"},
       0,
       {"1.00 SAND 1.0000"}},
      {"median given to it",
       lith,
       rows,
       {"--method=LITH=median"},
       3,
       {"IN:12: curve LITH holds text (SAND): only mode and nearest carry text, not median"}},
      {"mean given to it",
       lith,
       rows,
       {"--method=mode", "--method=LITH=mean"},
       3,
       {"IN:12: curve LITH holds text (SAND): only mode and nearest carry text, not mean"}},
      {"named with the mean",
       lith,
       rows,
       {"--curves=LITH"},
       3,
       {"IN:12: curve LITH holds text, not numbers (SAND); it cannot be averaged"}},
  };
  run_cases(cases);
}

// A text is written as it stands where a LAS row can hold it; in '"'
// quotes where it holds a blank or a comma or begins with a quote, in "'"
// quotes where it also holds a '"'; the run reads its own output back to
// the same texts. In CSV a text with a comma or a quote is quoted, its
// quotes doubled.
TEST(LasMethods, TextFieldsQuoted) {
  TempDir dir;
  const std::string curves = " LITH.      : lithology\n";
  const std::string text =
      las_file(curves, null_w, "0 \"LIME STONE\"\n1 'SAND, \"FINE\"'\n2 O\"NEIL\n3 \"'Q'\"\n");
  LasResult r = test::run_file(dir, text, {"--step=1", "--method=mode"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> want = {"   0.00 \"LIME STONE\"", "   1.00 'SAND, \"FINE\"'",
                                         "   2.00      O\"NEIL", "   3.00       \"'Q'\""};
  EXPECT_EQ(rows_of(r.out), want) << r.out;
  LasResult again = test::run_file(dir, r.out, {"--step=1", "--method=mode"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(rows_of(again.out), want);
  LasResult csv = test::run_file(dir, text, {"--step=1", "--method=mode", "--format=csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(read_file(dir.path("out.las")),
            "DEPT.M,LITH.\n0.00,LIME STONE\n1.00,\"SAND, \"\"FINE\"\"\"\n2.00,\"O\"\"NEIL\"\n3.00,'Q'\n");
}

// LAS 3.0 COMMA data: a text that holds the delimiter comes quoted, and
// goes out quoted in the output's own delimiter, which reads back. A text
// that holds both quotes and a blank cannot be written in a LAS row
// (status 4), but can in CSV.
TEST(LasMethods, TextInLas3CommaData) {
  TempDir dir;
  const std::string head =
      "~Version\n VERS. 3.0 : v\n WRAP. NO : w\n DLM . COMMA : d\n"
      "~Well\n STRT.M 0 : s\n STOP.M 1.1 : s\n STEP.M 0.1 : s\n NULL. -999.25 : n\n"
      "~Curve\n DEPT.M : d\n LITH. : l {S}\n GR.API : g {F}\n"
      "~A\n";
  const std::string text =
      head + "0.0,\"SAND, FINE\",1\n0.1,\"SAND, FINE\",2\n0.2,SHALE,3\n1.0,SHALE,4\n1.1,\"SAND, FINE\",6\n";
  LasResult r = test::run_file(dir, text, {"--step=1", "--method=LITH=mode"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(rows_of(r.out), (std::vector<std::string>{"   0.00,\"SAND, FINE\",     2.0000",
                                                      "   1.00,\"SAND, FINE\",     5.0000"}))
      << r.out;
  EXPECT_NE(r.out.find(" LITH. : l {S}\n"), std::string::npos) << r.out;
  LasResult again = test::run_file(dir, r.out, {"--step=1", "--method=LITH=mode"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(rows_of(again.out), rows_of(r.out));
  // Under the mean the curve is left out by its format, as before.
  LasResult mean = test::run_file(dir, text, {"--step=1"});
  ASSERT_EQ(mean.status, 0) << mean.err;
  EXPECT_EQ(rows_of(mean.out), (std::vector<std::string>{"   0.00,     2.0000", "   1.00,     5.0000"}));
  const std::string both = head + "0.0,A'B \"C,1\n";
  LasResult bad = test::run_file(dir, both, {"--step=1", "--method=LITH=mode"});
  EXPECT_EQ(bad.status, 4);
  EXPECT_EQ(bad.err, "lasmean: " + dir.path("in.las") +
                         ": the text A'B \"C holds both quote characters and a separator, and cannot be "
                         "written in a LAS row\n");
  EXPECT_EQ(bad.out, "");
  LasResult csv = test::run_file(dir, both, {"--step=1", "--method=LITH=mode", "--format=csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(read_file(dir.path("out.las")), "DEPT.M,LITH.,GR.API\n0.00,\"A'B \"\"C\",1.0000\n");
}

// Texts through the output pipeline's threads (a file whose rows pass its threshold) and
// through the spool (a pipe): each window's mode worked out here.
TEST(LasMethods, TextsThroughThePoolAndTheSpool) {
  TempDir dir;
  static const char* const words[] = {"SAND", "SHALE", "LIME STONE", "SAND, FINE", "DOLOMITE", "COAL"};
  std::string rows, csv_want = "DEPT.M,LITH.\n";
  const int n = 240000;  // 120000 output rows (over 1 MiB: the threads) of 2 rows each: a tie (the smaller
                         // text wins) or one text twice
  for (int i = 0; i < n / 2; ++i) {
    const std::string a = words[i % 6], b = words[(i / 6) % 6];
    for (const std::string* w : {&a, &b}) {
      rows += std::to_string(i) + (w == &a ? ".0 " : ".2 ");
      rows += w->find_first_of(" ,") == std::string::npos ? *w : "\"" + *w + "\"";
      rows += "\n";
    }
    const std::string best = std::min(a, b);
    csv_want +=
        std::to_string(i) + ".00," + (best.find(',') == std::string::npos ? best : "\"" + best + "\"") + "\n";
  }
  const std::string text = las_file(" LITH.      : lithology\n", null_w, rows);
  const std::vector<std::string> opts = {"--step=1", "--method=mode", "--format=csv"};
  LasResult f = test::run_file(dir, text, opts);
  ASSERT_EQ(f.status, 0) << f.err;
  EXPECT_TRUE(read_file(dir.path("out.las")) == csv_want);
  LasResult p = test::run_fifo(dir, text, opts);
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_TRUE(read_file(dir.path("out.las")) == csv_want);
  // And as LAS rows, from the file and from the pipe alike.
  LasResult lf = test::run_file(dir, text, {"--step=1", "--method=mode"});
  LasResult lp = test::run_fifo(dir, text, {"--step=1", "--method=mode"});
  ASSERT_EQ(lf.status, 0) << lf.err;
  ASSERT_EQ(lp.status, 0) << lp.err;
  EXPECT_TRUE(lf.out == lp.out);
  ASSERT_EQ(rows_of(lf.out).size(), static_cast<std::size_t>(n / 2));
  EXPECT_EQ(row_fields(lf.out)[0], "0.00 SAND");
  EXPECT_NE(rows_of(lf.out)[21].find(" \"SAND, FINE\""), std::string::npos) << rows_of(lf.out)[21];
}

// A text curve beside a linear one: the finished rows wait for their
// linear values with their texts, which come out as the mode alone gives
// them, from a file and from a pipe.
TEST(LasMethods, TextsWaitWithLinearRows) {
  TempDir dir;
  static const char* const words[] = {"SAND", "SHALE", "\"LIME STONE\"", "COAL"};
  std::string rows;
  for (int i = 0; i < 3000; ++i)
    rows += std::to_string(i / 10) + "." + std::to_string(i % 10) + " " + words[(i / 7) % 4] + " " +
            std::to_string(i % 17) + "\n";
  const std::string text = las_file(" LITH.      : lithology\n GR.API     : gamma\n", null_w, rows);
  const std::vector<std::string> grid = {"--step=0.5", "--interval=1", "--method=LITH=mode"};
  LasResult alone = test::run_file(dir, text, grid);
  ASSERT_EQ(alone.status, 0) << alone.err;
  std::vector<std::string> both = grid;
  both.push_back("--method=GR=linear");
  LasResult f = test::run_file(dir, text, both);
  LasResult p = test::run_fifo(dir, text, both);
  ASSERT_EQ(f.status, 0) << f.err;
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_TRUE(f.out == p.out);
  const std::vector<std::string> a = rows_of(alone.out), b = rows_of(f.out);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_EQ(a.size(), 600u);
  for (std::size_t k = 0; k < a.size(); ++k) {
    // The same depth and text; GR differs (linear, not the mean).
    auto text_of = [](const std::string& r) {
      return r.substr(0, r.find_last_not_of(' ', r.rfind(' ')) + 1);
    };
    ASSERT_EQ(text_of(a[k]), text_of(b[k])) << k;
  }
  EXPECT_NE(b[3].find("\"LIME STONE\""), std::string::npos) << b[3];
  // nearest beside linear: each output depth is a row's depth, whose text
  // it takes (row i at i / 10, its word (i / 7) % 4).
  const std::vector<std::string> near = {"--step=0.5", "--interval=1", "--method=LITH=nearest",
                                         "--method=GR=linear"};
  LasResult nf = test::run_file(dir, text, near);
  LasResult np = test::run_fifo(dir, text, near);
  ASSERT_EQ(nf.status, 0) << nf.err;
  ASSERT_EQ(np.status, 0) << np.err;
  EXPECT_TRUE(nf.out == np.out);
  const std::vector<std::string> n = rows_of(nf.out);
  ASSERT_EQ(n.size(), 600u);
  for (std::size_t k = 0; k < n.size(); ++k)
    ASSERT_NE(n[k].find(std::string(" ") + words[(k * 5 / 7) % 4] + " "), std::string::npos)
        << k << ": " << n[k];
}

// A method given to a curve moves its read column among the others; the
// output and the nulls of each curve stay where they were.
TEST(LasMethods, ColumnsKeepTheirPlaces) {
  TempDir dir;
  write_file(dir.path("in.las"), las_file(three, null_w, "0 1 -999.25 2\n0.5 3 5 -999.25\n1 -999.25 7 6\n"));
  LasResult r = run_las(dir, {"--step=0.5", "--method=GR=median", "--method=RT=max", "--curves=RT,NPHI,GR",
                              dir.path("in.las"), dir.path("out.las")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(row_fields(r.out),
            (std::vector<std::string>{"0.00 -999.25 2.0000 1.0000", "0.50 5.0000 -999.25 3.0000",
                                      "1.00 7.0000 6.0000 -999.25"}));
  EXPECT_NE(r.out.find(" RT.OHMM"), std::string::npos);
}

TEST(LasMethods, MessagesInRussian) {
  EXPECT_EQ(
      message(Lang::ru_utf8, Msg::nonpositive_note, {"GR", "2", "geometric"}),
      "замечание: GR: в 2 окнах есть значение 0 или меньше, которое среднее geometric не принимает; они "
      "записаны как NULL");
  EXPECT_EQ(
      message(Lang::ru_utf8, Msg::bad_method, {"foo"}),
      "неизвестный метод foo: методы mean, median, min, max, geometric, harmonic, rms, nearest, linear, "
      "mode");
  EXPECT_EQ(message(Lang::ru_utf8, Msg::method_not_written, {"RT"}),
            "--method называет кривую RT, которой нет среди выводимых кривых");
  EXPECT_EQ(
      message(Lang::en, Msg::values_budget, {"1500.5", "33554433", "1", "256"}),
      "the window at depth 1500.5 holds 33554433 values of 1 curves given median or mode, more than 256 "
      "MB can keep; a shorter --interval fits");
  EXPECT_EQ(
      message(Lang::ru_utf8, Msg::values_budget, {"1500.5", "33554433", "1", "256"}),
      "окно на глубине 1500.5 содержит 33554433 значений 1 кривых с методом median или mode, больше, чем "
      "помещается в 256 МБ; подойдёт меньший --interval");
}

}  // namespace
}  // namespace lasmean::las
