// The output header of a LAS 3.0 input: written as LAS 3.0 with every
// section in its place and the rows in the input's delimiter, or as LAS 2.0
// with the averaged group alone; the depth lines of ~W rewritten only where
// they describe the data averaged.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "las/header.h"
#include "las/las_helpers.h"
#include "las/writer.h"
#include "platform/text_in.h"
#include "support/helpers.h"

namespace lasmean::las {
namespace {

using test::lines_of;

struct Read {
  HeaderResult r;
  Header h;
};

Read read3(const std::string& text, const std::string& group = "") {
  Read x;
  test::TestTextIn in = test::text_in_of(text);
  in->ctrl_z_ends = false;
  HeaderWant want;
  want.has_group = !group.empty();
  want.group = group;
  x.r = read_header(*in, x.h, want);
  return x;
}

// The lines from the one that is `first` up to the one before the next
// title line.
std::vector<std::string> section(const std::vector<std::string>& lines, const std::string& first) {
  std::vector<std::string> out;
  bool in = false;
  for (const std::string& l : lines) {
    if (in && !l.empty() && l[0] == '~') break;
    if (l == first) in = true;
    if (in) out.push_back(l);
  }
  return out;
}

// The header of the standard's example in brief: the log group's
// definition and parameters first, a drilling group and ~OTHER between
// them and the log data, which are last.
const std::string spec =
    "~VERSION INFORMATION\n"
    " VERS.                          3.0 : CWLS LOG ASCII STANDARD -VERSION 3.0\n"
    " WRAP.                           NO : ONE LINE PER DEPTH STEP\n"
    " DLM .                        COMMA : DELIMITING CHARACTER BETWEEN DATA COLUMNS \n"
    "# Acceptable delimiting characters: SPACE (default), TAB, OR COMMA.\n"
    "~Well Information\n"
    " STRT .M              1670.0000                : First Index Value\n"
    " STOP .M               713.2500                : Last Index Value \n"
    " STEP .M              -0.1250                  : STEP \n"
    " NULL .               -999.25                  : NULL VALUE\n"
    " DATE .       13/12/1986                       : LOG DATE  {DD/MM/YYYY}\n"
    "~CURVE INFORMATION\n"
    "# Format of value in data section F=float, E=0.00E00 S=string\n"
    " DEPT .M                                       : DEPTH               {F} \n"
    " DT   .US/M           123 456 789              : SONIC TRANSIT TIME  {F} \n"
    " YME  .PA             123 456 789              : YOUNGS MODULES      {E0.00E+00}\n"
    " CDES .               123 456 789              : CORE DESCRIPTION    {S} \n"
    " NMR[1] .ms           123 456 789              : NMR Echo Array      {AI5;0ms} \n"
    "~PARAMETER INFORMATION\n"
    " RUNS.  2              : # of Runs for this well.\n"
    "~Drilling_Definition \n"
    "DEPT  .ft                : depth                              {F}\n"
    "ROP   .ft/hr             : rate of penetration                {F}\n"
    "~Drilling | Drilling_Definition\n"
    "322.02,24.0\n"
    "323.05,37.5\n"
    "\n"
    "~OTHER\n"
    "Note: The logging tools became stuck at 625 metres\n"
    "~ASCII | CURVE\n";

OutFormat format_for(const Header& h, std::vector<int> chosen, char sep) {
  OutFormat f;
  f.chosen = std::move(chosen);
  for (std::size_t i = 0; i < f.chosen.size(); ++i) f.source.push_back(static_cast<int>(i));
  f.null_text = h.null_text;
  f.eol = h.eol;
  f.decimals = 4;
  f.depth_decimals = 3;
  f.sep = sep;
  f.well_as_read = !well_describes_chosen(h);
  return f;
}

TEST(Las3Output, EverySectionInItsPlaceTheFormatsFixedTheRowsInTheDelimiter) {
  Read x = read3(spec);
  ASSERT_EQ(x.r.err, HeaderError::none) << x.r.detail;
  const Header& h = x.h;
  OutFormat f = format_for(h, {1, 2, 4}, ',');  // DT, YME, NMR[1]: CDES is text
  plan_columns(h, f, 1670, 1669.75);
  const std::string out = output_header(h, f, Lang::en, 1670, 1669.75, -0.125);
  const std::vector<std::string> in = lines_of(spec), got = lines_of(out);
  // ~V as read: WRAP says NO already, DLM stays.
  EXPECT_EQ(section(got, "~VERSION INFORMATION"), section(in, "~VERSION INFORMATION"));
  // ~W: the depth lines for the grid, the rest as read.
  EXPECT_EQ(section(got, "~Well Information"),
            (std::vector<std::string>{
                "~Well Information", " STRT .M               1670.000                : First Index Value",
                " STOP .M               1669.750                : Last Index Value ",
                " STEP .M               -0.125                  : STEP ",
                " NULL .               -999.25                  : NULL VALUE",
                " DATE .       13/12/1986                       : LOG DATE  {DD/MM/YYYY}"}));
  // The definition: the chosen curves, an integer or exponential format
  // made the fixed one the means are written in; the comment in place.
  EXPECT_EQ(section(got, "~CURVE INFORMATION"),
            (std::vector<std::string>{
                "~CURVE INFORMATION", "# Format of value in data section F=float, E=0.00E00 S=string",
                " DEPT .M                                       : DEPTH               {F} ",
                " DT   .US/M           123 456 789              : SONIC TRANSIT TIME  {F} ",
                " YME  .PA             123 456 789              : YOUNGS MODULES      {F}",
                " NMR[1] .ms           123 456 789              : NMR Echo Array      {AF;0ms} "}));
  // Every other section, the other group's rows among them, as read.
  for (const char* title :
       {"~PARAMETER INFORMATION", "~Drilling_Definition ", "~Drilling | Drilling_Definition", "~OTHER"})
    EXPECT_EQ(section(got, title), section(in, title)) << title;
  // The data title with its association as read, and nothing behind it.
  EXPECT_EQ(got.back(), "~ASCII | CURVE");
  // A row: the input's delimiter between right-aligned fields.
  std::vector<char> row(row_max(f));
  const double m[] = {123.45, 2.5e10, std::nan("")};
  char* e = format_row(row.data(), f, 1669.875, m);
  EXPECT_EQ(std::string(row.data(), e), "1669.875,   123.4500,25000000000.0000,    -999.25\n");
  f.sep = '\t';
  e = format_row(row.data(), f, 1669.875, m);
  EXPECT_EQ(std::string(row.data(), e), "1669.875\t   123.4500\t25000000000.0000\t    -999.25\n");
}

TEST(Las3Output, AsLas2TheAveragedGroupAlone) {
  Read x = read3(spec);
  ASSERT_EQ(x.r.err, HeaderError::none) << x.r.detail;
  const Header& h = x.h;
  OutFormat f = format_for(h, {1, 2}, ' ');
  f.las2 = true;
  plan_columns(h, f, 1670, 1669.75);
  const std::vector<std::string> got = lines_of(output_header(h, f, Lang::en, 1670, 1669.75, -0.125));
  // VERS 2.0, no DLM line; the comment of ~V stays.
  EXPECT_EQ(
      section(got, "~VERSION INFORMATION"),
      (std::vector<std::string>{"~VERSION INFORMATION",
                                " VERS.                          2.0 : CWLS LOG ASCII STANDARD -VERSION 3.0",
                                " WRAP.                           NO : ONE LINE PER DEPTH STEP",
                                "# Acceptable delimiting characters: SPACE (default), TAB, OR COMMA."}));
  // ~W rewritten, ~C, ~P and ~OTHER kept under their titles (2.0 ones
  // already); the drilling group is left out, and said so.
  EXPECT_EQ(section(got, "~Well Information")[3], " STEP .M               -0.125                  : STEP ");
  EXPECT_EQ(section(got, "~CURVE INFORMATION").size(), 5u);
  EXPECT_EQ(section(got, "~PARAMETER INFORMATION").size(), 2u);
  EXPECT_EQ(section(got, "~OTHER").size(), 2u);
  for (const std::string& l : got) EXPECT_EQ(l.find("Drilling"), std::string::npos) << l;
  EXPECT_EQ(left_out_sections(h), (std::vector<std::string>{"Drilling_Definition", "Drilling"}));
  // The data under "~A" with the names over their columns.
  EXPECT_EQ(got.back(), "~A  DEPT          DT         YME");
}

TEST(Las3Output, Las2TitlesForThe3Titles) {
  const std::string text =
      "~Version\n VERS. 3.0 : v\n DLM . SPACE : d\n"
      "~Well\n STRT.M 1 : s\n STOP.M 2 : s\n STEP.M 1 : s\n NULL. -999.25 : n\n"
      "~Log_Parameter\n BHT .DEGC 35.5 : t\n"
      "~Log_Definition\n DEPT.M : d\n GR.GAPI : g {I}\n"
      "~Log_Data | Log_Definition\n";
  Read x = read3(text);
  ASSERT_EQ(x.r.err, HeaderError::none) << x.r.detail;
  OutFormat f = format_for(x.h, {1}, ' ');
  f.las2 = true;
  plan_columns(x.h, f, 1, 2);
  const std::vector<std::string> got = lines_of(output_header(x.h, f, Lang::en, 1, 2, 1));
  EXPECT_EQ(got,
            (std::vector<std::string>{"~Version", " VERS. 2.0 : v", "~Well", " STRT.M 1.000 : s",
                                      " STOP.M 2.000 : s", " STEP.M 1.000 : s", " NULL. -999.25 : n",
                                      "~Parameter Information", " BHT .DEGC 35.5 : t", "~Curve Information",
                                      " DEPT.M : d", " GR.GAPI : g {F}", "~A DEPT          GR"}));
  // As LAS 3.0 the titles stay, and an association-less data title gets
  // the names.
  f.las2 = false;
  const std::vector<std::string> as3 = lines_of(output_header(x.h, f, Lang::en, 1, 2, 1));
  EXPECT_EQ(as3[8], "~Log_Parameter");
  EXPECT_EQ(as3.back(), "~Log_Data | Log_Definition");
}

// ~W describes the log data: with another group averaged beside them its
// depth lines stay as read (and its STEP is not the group's); in a file
// without log data it describes the group that is averaged.
TEST(Las3Output, WellLinesRewrittenOnlyForTheDataTheyDescribe) {
  Read drilling = read3(spec, "Drilling");
  ASSERT_EQ(drilling.r.err, HeaderError::none) << drilling.r.detail;
  EXPECT_FALSE(well_describes_chosen(drilling.h));
  OutFormat f = format_for(drilling.h, {1}, ',');
  plan_columns(drilling.h, f, 322, 323);
  const std::vector<std::string> got = lines_of(output_header(drilling.h, f, Lang::en, 322, 323, 1));
  EXPECT_EQ(section(got, "~Well Information"), section(lines_of(spec), "~Well Information"));
  EXPECT_EQ(section(got, "~Drilling_Definition ").size(), 3u);
  EXPECT_EQ(got.back(), "~Drilling | Drilling_Definition");
  // The curve section of the log group is the log group's, copied.
  EXPECT_EQ(section(got, "~CURVE INFORMATION"), section(lines_of(spec), "~CURVE INFORMATION"));

  Read log = read3(spec);
  EXPECT_TRUE(well_describes_chosen(log.h));

  const std::string no_log =
      "~Version\n VERS. 3.0 : v\n DLM . TAB : d\n"
      "~Well\n STRT.FT 0 : s\n STOP.FT 0 : s\n STEP.FT 0 : s\n"
      "~Drilling_Definition\n DEPT.FT : d\n ROP.FT/H : r\n"
      "~Drilling_Data | Drilling_Definition\n10\t1\n11\t2\n";
  Read alone = read3(no_log);
  ASSERT_EQ(alone.r.err, HeaderError::none) << alone.r.detail;
  EXPECT_TRUE(well_describes_chosen(alone.h));
  // As LAS 2.0 a file describes its one data set: ~W is rewritten then,
  // whichever group is averaged.
  OutFormat g = format_for(drilling.h, {1}, ' ');
  g.las2 = true;
  plan_columns(drilling.h, g, 322, 323);
  const std::vector<std::string> two = lines_of(output_header(drilling.h, g, Lang::en, 322, 323, 1));
  EXPECT_EQ(section(two, "~Well Information")[1],
            " STRT .M                322.000                : First Index Value");
  EXPECT_EQ(section(two, "~Drilling_Definition ").size(), 0u);
  EXPECT_EQ(section(two, "~Curve Information").size(), 3u);
}

TEST(Las3Output, FormatsMadeFixed) {
  struct Case {
    std::string line, want;
  };
  const Case cases[] = {
      {" YME .PA 1 : m {E0.00E+00}", " YME .PA 1 : m {F}"},
      {" N .ms : a {AI5;10ms}", " N .ms : a {AF;10ms}"},
      {" N .ms : a {ae;10ms}", " N .ms : a {aF;10ms}"},
      {" C .1 : c {I4} | Run[1]", " C .1 : c {F} | Run[1]"},
      {" D .M : d {F10.3}", " D .M : d {F10.3}"},
      {" S . : s {S}", " S . : s {S}"},
      {" T . : t {DD/MM/YYYY}", " T . : t {DD/MM/YYYY}"},
      {" X . : no format", " X . : no format"},
      {" X . : {E} in the description {F}", " X . : {E} in the description {F}"},  // the last braces count
  };
  for (const Case& c : cases) EXPECT_EQ(fixed_format_line(c.line, split_item(c.line)), c.want) << c.line;
}

TEST(Las3Output, UnnamedDataTitleStaysUnnamed) {
  const std::string text =
      "~Version\n VERS. 3.0 : v\n"
      "~Well\n STRT.M 1 : s\n STOP.M 2 : s\n STEP.M 1 : s\n NULL. -999.25 : n\n"
      "~Curve\n DEPTH.M : d\n GR.GAPI : g\n"
      "~   DEPTH     GR\n";
  Read x = read3(text);
  ASSERT_EQ(x.r.err, HeaderError::none) << x.r.detail;
  OutFormat f = format_for(x.h, {1}, ' ');
  plan_columns(x.h, f, 1, 2);
  EXPECT_EQ(lines_of(output_header(x.h, f, Lang::en, 1, 2, 1)).back(), "~  DEPTH          GR");
}

}  // namespace
}  // namespace lasmean::las
