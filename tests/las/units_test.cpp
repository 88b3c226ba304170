// --depth-unit: which unit the input's depths are in, the conversion of
// every depth, STEP and the input's last row into the unit asked for, the
// header's depth lines rewritten in it, and the refusals of units that
// cannot be converted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "las/depth_unit.h"
#include "las/header.h"
#include "las/las_helpers.h"
#include "las/options.h"
#include "las/writer.h"
#include "platform/text_in.h"
#include "support/helpers.h"

namespace lasmean::las {
namespace {

using test::LasResult;
using test::lines_of;
using test::rows_of;
using test::run_fifo;
using test::run_file;
using test::run_las;
using test::TempDir;

// A LAS 2.0 file with the depth line `dept` in ~C, `well` in ~W and GR.
std::string file_with(const std::string& dept, const std::string& well, const std::string& rows) {
  return "~Version information\n VERS.   2.0 : LAS version 2.0\n WRAP.    NO : one line per depth\n"
         "~Well information\n" +
         well +
         "~Parameter information\n EKB.M          12.5 : kelly bushing\n CSGL.  0 m - 135 m : casing\n" +
         "~Curve information\n" + dept + "\n GR.API     : gamma\n~A  DEPT GR\n" + rows;
}

const std::string metre_well =
    " STRT.M          1.0 : start\n STOP.M          2.0 : stop\n STEP.M          0.5 : step\n"
    " NULL.       -999.25 : null\n";
const std::string metre_rows = "1.0 10\n1.5 20\n2.0 30\n";

Header header_of(const std::string& text) {
  Header h;
  test::TestTextIn in = test::text_in_of(text);
  HeaderResult r = read_header(*in, h, HeaderWant{});
  EXPECT_EQ(r.err, HeaderError::none) << text;
  return h;
}

// The depth of an output row (its first field) and the rest of it.
double depth_of(const std::string& row) {
  return std::strtod(row.c_str(), nullptr);
}
std::string values_of(const std::string& row) {
  std::size_t b = row.find_first_not_of(' ');
  std::size_t e = row.find(' ', b);
  return row.substr(row.find_first_not_of(' ', e));
}
int decimals_in(const std::string& row) {
  std::string d = row.substr(row.find_first_not_of(' '));
  d = d.substr(0, d.find(' '));
  std::size_t p = d.find('.');
  return p == std::string::npos ? 0 : static_cast<int>(d.size() - p - 1);
}

// How far a written depth may lie from the exact one: half a unit of the
// decimals written, or, where those reach the double's own precision, the
// few roundings of start + k step and of the conversion.
double tolerance(const std::string& row, double exact) {
  return std::max(0.5 * std::pow(10.0, -decimals_in(row)), 8 * std::fabs(exact) * 0x1p-52);
}

TEST(DepthUnit, FoundInTheCurveLineElseOnTheWellLines) {
  struct Case {
    std::string dept, well;
    DepthUnit unit;
    std::string spelling;
    bool from_curve;
  };
  const std::string no_units = " STRT.  1.0 : start\n STOP.   2.0 : stop\n";
  const Case cases[] = {
      {" DEPT.M   : depth", metre_well, DepthUnit::metre, "M", true},
      {" DEPT.m   : depth", metre_well, DepthUnit::metre, "m", true},
      {" DEPT.F   : depth", metre_well, DepthUnit::foot, "F", true},  // ~C wins over ~W
      {" DEPT.FT  : depth", no_units, DepthUnit::foot, "FT", true},
      {" DEPT.ft  : depth", no_units, DepthUnit::foot, "ft", true},
      {" DEPT.FEET : depth", no_units, DepthUnit::foot, "FEET", true},
      {" DEPT.    : depth", metre_well, DepthUnit::metre, "M", false},
      {" DEPT.    : depth", " STRT.  1.0 : start\n STOP.F  2.0 : stop\n", DepthUnit::foot, "F", false},
      {" DEPT.KM  : depth", metre_well, DepthUnit::other, "KM", true},
      {" DEPT.метер : depth", metre_well, DepthUnit::other, "метер", true},
      {" DEPT.1IN : depth", no_units, DepthUnit::other, "1IN", true},
      {" DEPT.    : depth", no_units, DepthUnit::none, "", false},
  };
  for (const Case& c : cases) {
    Header h = header_of(file_with(c.dept, c.well, metre_rows));
    DepthUnitFacts f = depth_unit_of(h);
    EXPECT_EQ(f.unit, c.unit) << c.dept << " / " << c.well;
    EXPECT_EQ(f.spelling, c.spelling) << c.dept;
    EXPECT_EQ(f.from_curve, c.from_curve) << c.dept;
  }
}

TEST(DepthUnit, OptionInAnyCase) {
  struct Case {
    const char* arg;
    DepthUnit want;
  };
  for (Case c : {Case{"--depth-unit=m", DepthUnit::metre}, Case{"--depth-unit=M", DepthUnit::metre},
                 Case{"--depth-unit=ft", DepthUnit::foot}, Case{"--depth-unit=Ft", DepthUnit::foot}}) {
    Options o;
    std::string err;
    std::vector<const char*> a{"lasmean", c.arg, "in", "out"};
    ASSERT_TRUE(parse_options(static_cast<int>(a.size()), a.data(), Lang::en, o, err)) << err;
    EXPECT_TRUE(o.has_depth_unit);
    EXPECT_EQ(o.depth_unit, c.want) << c.arg;
  }
  Options o;
  std::string err;
  std::vector<const char*> a{"lasmean", "--las", "in", "out"};
  ASSERT_TRUE(parse_options(static_cast<int>(a.size()), a.data(), Lang::en, o, err)) << err;
  EXPECT_FALSE(o.has_depth_unit);
}

TEST(DepthUnit, SpellingInTheInputsStyle) {
  struct Case {
    DepthUnit to;
    const char* from;
    bool las3;
    const char* want;
  };
  const Case cases[] = {
      {DepthUnit::foot, "M", false, "F"},   {DepthUnit::foot, "m", false, "f"},
      {DepthUnit::foot, "M", true, "FT"},   {DepthUnit::foot, "m", true, "ft"},
      {DepthUnit::metre, "F", false, "M"},  {DepthUnit::metre, "FT", false, "M"},
      {DepthUnit::metre, "ft", false, "m"}, {DepthUnit::metre, "FEET", false, "M"},
      {DepthUnit::metre, "Ft", false, "M"},
  };
  for (const Case& c : cases) EXPECT_EQ(unit_spelling(c.to, c.from, c.las3), c.want) << c.from;
}

TEST(DepthUnit, ReplaceUnitKeepsTheColonsColumn) {
  struct Case {
    const char* line;
    const char* unit;
    const char* want;
  };
  const Case cases[] = {
      {" DEPT.M          : Depth", "F", " DEPT.F          : Depth"},
      {" DEPT.M          : Depth", "FT", " DEPT.FT         : Depth"},
      {" DEPT.FEET       : Depth", "M", " DEPT.M          : Depth"},
      {"STRT.M 1000 :", "FT", "STRT.FT 1000 :"},    // one blank is kept: the line grows
      {" DEPT.  : Depth", "M", " DEPT.M : Depth"},  // no unit before
  };
  for (const Case& c : cases) {
    Item it = split_item(c.line);
    std::string out = replace_unit(c.line, it, c.unit);
    EXPECT_EQ(out, c.want);
    // The offsets follow: the item read again from the new line.
    Item again = split_item(out);
    EXPECT_EQ(it.unit_e, again.unit_e) << c.line;
    EXPECT_EQ(it.value_b, again.value_b) << c.line;
    EXPECT_EQ(it.value_e, again.value_e) << c.line;
    EXPECT_EQ(it.colon, again.colon) << c.line;
  }
}

TEST(DepthUnitRun, MetresToFeetAndBack) {
  TempDir dir;
  const std::string in = file_with(" DEPT.M          : depth", metre_well, metre_rows);
  LasResult plain = run_file(dir, in, {"--las"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  LasResult ft = run_file(dir, in, {"--depth-unit", "ft"});
  ASSERT_EQ(ft.status, 0) << ft.err;
  EXPECT_EQ(ft.err, "");
  // The default grid is the rows' own: each input depth converted, the
  // values those of the plain run.
  const double in_depths[] = {1.0, 1.5, 2.0};
  std::vector<std::string> rows = rows_of(ft.out), plain_rows = rows_of(plain.out);
  ASSERT_EQ(rows.size(), 3u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_NEAR(depth_of(rows[i]), in_depths[i] / 0.3048, tolerance(rows[i], in_depths[i] / 0.3048))
        << rows[i];
    EXPECT_EQ(values_of(rows[i]), values_of(plain_rows[i])) << rows[i];
  }
  // Only the depth's ~C line and STRT, STOP, STEP change; ~P's depths stay.
  std::vector<std::string> a = lines_of(plain.out), b = lines_of(ft.out);
  ASSERT_EQ(a.size(), b.size());
  std::vector<std::string> changed;
  for (std::size_t i = 0; i < a.size() && a[i].rfind("~A", 0) != 0; ++i)
    if (a[i] != b[i]) changed.push_back(b[i].substr(0, 6));
  EXPECT_EQ(changed, (std::vector<std::string>{" STRT.", " STOP.", " STEP.", " DEPT."}));
  EXPECT_NE(ft.out.find(" DEPT.F          : depth\n"), std::string::npos) << ft.out;
  for (const char* mnem : {" STRT.F ", " STOP.F ", " STEP.F "})
    EXPECT_NE(ft.out.find(mnem), std::string::npos) << mnem << "\n" << ft.out;
  // The header's STOP is the last row's depth converted (read from the tail
  // before the rows), and equals the last row written.
  auto value_on = [&](const char* mnem) {
    for (const std::string& l : b)
      if (l.rfind(mnem, 0) == 0) return std::strtod(l.c_str() + split_item(l).value_b, nullptr);
    return -1.0;
  };
  EXPECT_EQ(value_on(" STOP."), depth_of(rows.back()));
  EXPECT_NEAR(value_on(" STEP."), 0.5 / 0.3048, 0.5 * std::pow(10.0, -decimals_in(rows[0])));
  // A pipe, whose end is found by the rows, writes the same bytes.
  LasResult piped = run_fifo(dir, in, {"--depth-unit", "ft"});
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, ft.out);

  // Back to metres with the grid in metres: the input's depths again.
  test::write_file(dir.path("ft.las"), ft.out);
  LasResult m = run_las(dir, {"--depth-unit=M", "--step=0.5", dir.path("ft.las"), dir.path("out.las")});
  ASSERT_EQ(m.status, 0) << m.err;
  std::vector<std::string> back = rows_of(m.out);
  ASSERT_EQ(back.size(), plain_rows.size());
  for (std::size_t i = 0; i < back.size(); ++i) {
    EXPECT_NEAR(depth_of(back[i]), in_depths[i], tolerance(back[i], in_depths[i])) << back[i];
    EXPECT_EQ(values_of(back[i]), values_of(plain_rows[i])) << back[i];
  }
  EXPECT_NE(m.out.find(" DEPT.M          : depth\n"), std::string::npos) << m.out;
}

TEST(DepthUnitRun, TheSameUnitChangesNothing) {
  TempDir dir;
  for (const char* dept : {" DEPT.M   : depth", " DEPT.    : depth"}) {
    const std::string in = file_with(dept, metre_well, metre_rows);
    LasResult plain = run_file(dir, in, {"--las"});
    LasResult same = run_file(dir, in, {"--depth-unit=m"});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out, plain.out) << dept;
  }
}

TEST(DepthUnitRun, FeetToMetres) {
  TempDir dir;
  const std::string well = " STRT.FT  10 : start\n STOP.FT  12 : stop\n STEP.FT  1 : step\n";
  const std::string in = file_with(" DEPT.FT  : depth", well, "10 1\n11 2\n12 3\n");
  LasResult r = run_file(dir, in, {"--depth-unit", "m"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> rows = rows_of(r.out);
  ASSERT_EQ(rows.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(depth_of(rows[static_cast<std::size_t>(i)]), (10 + i) * 0.3048, 0.5e-4) << rows[i];
    EXPECT_EQ(values_of(rows[static_cast<std::size_t>(i)]), std::to_string(i + 1) + ".0000");
  }
  EXPECT_NE(r.out.find(" DEPT.M   : depth\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" STEP.M "), std::string::npos) << r.out;
}

TEST(DepthUnitRun, WindowsAreLaidInTheNewUnit) {
  TempDir dir;
  const std::string in = file_with(" DEPT.M   : depth", metre_well, "0.5 20\n1.0 10\n");
  LasResult r = run_file(dir, in, {"--depth-unit=ft", "--start=0", "--end=4", "--step=0.5"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Each row falls in the window of feet [c - 0.25, c + 0.25) around the
  // grid depth c nearest to its depth in feet.
  std::vector<std::string> want;
  for (int k = 0; k <= 8; ++k) {
    const double c = 0.5 * k;
    std::string v = "-999.25";
    for (auto [m, gr] : {std::pair{0.5, "20.0000"}, std::pair{1.0, "10.0000"}}) {
      const double f = m / 0.3048;
      if (f >= c - 0.25 && f < c + 0.25) v = gr;
    }
    want.push_back(v);
  }
  std::vector<std::string> rows = rows_of(r.out), got;
  for (const std::string& row : rows) got.push_back(values_of(row));
  EXPECT_EQ(got, want);
}

TEST(DepthUnitRun, UnitsThatCannotBeConverted) {
  TempDir dir;
  struct Case {
    std::string dept, well;
    std::vector<std::string> opts;
    std::string message;  // behind "lasmean: "
  };
  const std::string no_units = " STRT.  1.0 : start\n STOP.   2.0 : stop\n";
  const std::string at = dir.path("in.las") + ": ";
  const Case cases[] = {
      {" DEPT.KM  : depth",
       metre_well,
       {"--depth-unit=ft"},
       at + "the depth unit KM is none of M, F, FT and FEET, so the depths cannot be converted to ft\n"},
      {" DEPT.метер : depth",
       metre_well,
       {"--depth-unit=ft"},
       at + "the depth unit метер is none of M, F, FT and FEET, so the depths cannot be converted to ft\n"},
      {" DEPT.    : depth",
       no_units,
       {"--depth-unit=m"},
       at +
           "the depth has no unit (neither in ~C nor on STRT, STOP, STEP), so the depths cannot be converted "
           "to m\n"},
      {" DEPT.M  : depth", metre_well, {"--depth-unit=yd"}, "value of --depth-unit must be m or ft: yd\n"},
      {" DEPT.M  : depth", metre_well, {"--depth-unit="}, "option --depth-unit needs a value\n"},
  };
  for (const Case& c : cases) {
    LasResult r = run_file(dir, file_with(c.dept, c.well, metre_rows), c.opts);
    EXPECT_EQ(r.status, 3) << c.dept;
    EXPECT_EQ(r.err, "lasmean: " + c.message);
    EXPECT_EQ(r.out, "") << c.dept;  // refused before OUT is opened
  }
}

}  // namespace
}  // namespace lasmean::las
