// The LAS header-line rules both runs share: items of lines as real files
// write them, section and comment lines.
#include "platform/las_line.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text_in.h"
#include "support/helpers.h"

namespace lasmean {
namespace {

TEST(LasLine, ItemsOfAwkwardLines) {
  struct Case {
    std::string line, mnem, unit, value;
  };
  const Case cases[] = {
      {" STRT.M        1670.000000:", "STRT", "M", "1670.000000"},
      {"STRT    .M              999.50                  :START DEPTH", "STRT", "M", "999.50"},
      {"\tSTEP.M\t0.125\t:\tstep", "STEP", "M", "0.125"},
      {"STEP .M   0.1 : step", "STEP", "M", "0.1"},
      // Times keep their colons: the value ends at a colon followed by a blank.
      {" TIME.   13:45:00 : time logged", "TIME", "", "13:45:00"},
      {" DATE.            LOG DATE:   25-DEC-1988", "DATE", "", "LOG DATE"},  // LAS 1.2 ~W order
      {" NULL.           -999.2500:", "NULL", "", "-999.2500"},
      // No colon followed by a blank: the first colon ends the value.
      {" STRT.S 13:45", "STRT", "S", "13"},
      // The unit ends at its first blank: "DEG C" reads as the unit DEG.
      {" TEMP.DEG C   50 : temperature", "TEMP", "DEG", "C   50"},
      {" .OHMM                   :  5  RXO RESISTIVITY", "", "OHMM", ""},
      {" DT  .US/M     \t\t     :  2  SONIC TRANSIT TIME", "DT", "US/M", ""},
      {" COMP.   ANY OIL COMPANY  ", "COMP", "", "ANY OIL COMPANY"},
      {" UWI .      UNIQUE WELL ID:   100091604920W300", "UWI", "", "UNIQUE WELL ID"},
      // The mnemonic is all before the first ".", blanks inside kept.
      {"STRT X.M  5 : s", "STRT X", "M", "5"},
  };
  for (const Case& c : cases) {
    Item it = split_item(c.line);
    ASSERT_TRUE(it.ok) << c.line;
    EXPECT_EQ(mnemonic_of(c.line, it), c.mnem) << c.line;
    EXPECT_EQ(c.line.substr(it.dot + 1, it.unit_e - it.dot - 1), c.unit) << c.line;
    EXPECT_EQ(value_of(c.line, it), c.value) << c.line;
  }
  EXPECT_FALSE(split_item("no dot here : at all").ok);
}

TEST(LasLine, SectionAndCommentLines) {
  struct Case {
    std::string line;
    char section;  // section_letter
    bool comment;
  };
  const Case cases[] = {
      {"~V", 'V', false},
      {"  \t~well information", 'w', false},  // the letter as written
      {"~", '~', false},
      {" ~ A", ' ', false},
      {std::string("~\0V", 3), 0, false},  // no letter: no section line
      {"x~A", 0, false},
      {"", 0, true},
      {" \t ", 0, true},
      {"  # MNEM.UNIT", 0, true},
      {" STRT.M 5 : # not a comment", 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(section_letter(c.line), c.section) << c.line;
    EXPECT_EQ(comment_line(c.line), c.comment) << c.line;
  }
}

}  // namespace
}  // namespace lasmean
