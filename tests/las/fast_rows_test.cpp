// The one-pass reader of plain lines (fast_rows.h): a line of plain
// decimals gives the values strtod gives its tokens (correctly rounded, as
// the rows' own parser) and the next line's start; every other line is
// declined, for the general reader. The rows read with it and without it
// are compared on every input by the rows' fuzz target.
#include "las/fast_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace lasmean::las {
namespace {

enum class Rule { las2, space };

// plain_line on `line`, held as a block holds it: the zero sentinel behind
// it and padding after that. -1: declined; else the bytes taken.
template <class Dlm>
long read_plain(const std::string& line, const Columns& c, std::vector<double>& row) {
  std::string block = line + std::string(16, '\0');
  row.assign(static_cast<std::size_t>(c.width), 0);
  const char* n = plain_line<Dlm>(block.data(), c, row.data());
  return n ? n - block.data() : -1;
}

Columns columns(int ncols, std::vector<int> slot) {
  Columns c;
  c.ncols = ncols;
  c.slot = std::move(slot);
  c.width = 0;
  for (int s : c.slot) c.width += s >= 0;
  return c;
}

// The tokens of the line that a test expects read, by strtod.
std::vector<double> by_strtod(std::vector<const char*> tokens) {
  std::vector<double> v;
  for (const char* t : tokens) v.push_back(std::strtod(t, nullptr));
  return v;
}

TEST(PlainLine, TakesPlainDecimalsAndDeclinesEveryOtherLine) {
  struct Case {
    const char* name;
    Rule rule;
    std::string line;
    long taken;                   // -1: declined
    std::vector<const char*> at;  // the read values' tokens, when taken
  };
  const Case cases[] = {
      {"blanks, LF", Rule::las2, "1.5 2.25 -3\n4 5 6\n", 12, {"1.5", "2.25", "-3"}},
      {"blanks and tabs around, CR LF", Rule::las2, "  \t1.5\t2.25   -3 \r\n", 19, {"1.5", "2.25", "-3"}},
      {"commas part values under LAS 2.0", Rule::las2, "1.5,2.25, -3,\n", 14, {"1.5", "2.25", "-3"}},
      {"a comma is a value's byte under SPACE", Rule::space, "1.5,2.25 -3 4\n", -1, {}},
      {"SPACE: blanks and tabs", Rule::space, "1.5\t2.25 -3\n", 12, {"1.5", "2.25", "-3"}},
      {"points at either end, a plus sign", Rule::las2, ".5 5. +7\n", 9, {".5", "5.", "+7"}},
      {"15 significant digits",
       Rule::las2,
       "123456789012345 0.12345678901234 1\n",
       35,
       {"123456789012345", "0.12345678901234", "1"}},
      {"16 digits", Rule::las2, "1234567890123456 1 2\n", -1, {}},
      {"16 digits after a point", Rule::las2, "1.234567890123456 1 2\n", -1, {}},
      {"a run of 40 zeros", Rule::las2, std::string(40, '0') + " 1 2\n", -1, {}},
      {"a comment", Rule::las2, "# 1 2 3\n", -1, {}},
      {"a comment after blanks", Rule::las2, "   #1 2 3\n", -1, {}},
      {"a title", Rule::las2, "~Other\n", -1, {}},
      {"a blank line", Rule::las2, "   \r\n", -1, {}},
      {"an empty line", Rule::las2, "\n", -1, {}},
      {"an exponent", Rule::las2, "1e5 2 3\n", -1, {}},
      {"numbers that touch", Rule::las2, "1.5-2.5 3\n", -1, {}},
      {"a sign alone", Rule::las2, "- 2 3\n", -1, {}},
      {"a point alone", Rule::las2, ". 2 3\n", -1, {}},
      {"two points", Rule::las2, "1.2.3 2 3\n", -1, {}},
      {"a value short", Rule::las2, "1 2\n", -1, {}},
      {"a value over", Rule::las2, "1 2 3 4\n", -1, {}},
      {"no line end in the block", Rule::las2, "1 2 3", -1, {}},
      {"a CR at the block's end", Rule::las2, "1 2 3\r", -1, {}},
      {"a lone CR", Rule::las2, "1 2 3\r4 5 6\n", -1, {}},
      {"a quote", Rule::las2, "1 2 \"3\"\n", -1, {}},
      {"text", Rule::las2, "1 2 abc\n", -1, {}},
      {"a zero byte", Rule::las2, std::string("1 2\0 3\n", 7), -1, {}},
      {"a NUL-led value", Rule::las2, std::string("1 2 \0\n", 6), -1, {}},
  };
  const Columns all = columns(3, {0, 1, 2});
  for (const Case& c : cases) {
    std::vector<double> row;
    const long got =
        c.rule == Rule::las2 ? read_plain<Las2Dlm>(c.line, all, row) : read_plain<SpaceDlm>(c.line, all, row);
    EXPECT_EQ(got, c.taken) << c.name;
    if (got < 0 || c.taken < 0) continue;
    const std::vector<double> want = by_strtod(c.at);
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(row[i], want[i]) << c.name << ", value " << i;
  }
}

TEST(PlainLine, MinusZeroKeepsItsSign) {
  std::vector<double> row;
  ASSERT_EQ(read_plain<Las2Dlm>("-0 -0.000 0\n", columns(3, {0, 1, 2}), row), 12);
  EXPECT_TRUE(std::signbit(row[0]));
  EXPECT_TRUE(std::signbit(row[1]));
  EXPECT_FALSE(std::signbit(row[2]));
}

// Columns not read are only delimited: text in them is no reason to
// decline, a quote is (it may hold separators); the read ones go to their
// slots.
TEST(PlainLine, UnreadColumnsAreOnlyDelimited) {
  const Columns some = columns(4, {0, -1, 1, -1});
  std::vector<double> row;
  EXPECT_EQ(read_plain<Las2Dlm>("10.5 abc 2.25 x-1\n", some, row), 18);
  EXPECT_EQ(row, (std::vector<double>{10.5, 2.25}));
  EXPECT_EQ(read_plain<Las2Dlm>("10.5 \"a b\" 2.25 x\n", some, row), -1);
  EXPECT_EQ(read_plain<Las2Dlm>("10.5 abc 2.25x 1\n", some, row), -1);
  // Blank runs of every length up to past eight bytes, between and before.
  for (int n = 1; n <= 19; ++n) {
    const std::string b(static_cast<std::size_t>(n), ' ');
    const std::string line = b + "1" + b + "2" + b + "3" + b + "4" + b + "\n";
    EXPECT_EQ(read_plain<Las2Dlm>(line, some, row), static_cast<long>(line.size())) << n << " blanks";
    EXPECT_EQ(row, (std::vector<double>{1, 3})) << n << " blanks";
  }
}

}  // namespace
}  // namespace lasmean::las
