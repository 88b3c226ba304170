// The data-section scanner: what "%f" read from the legacy stream, number
// by number, including numbers that straddle the block boundary.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "classic/averaging/float_scan.h"
#include "support/helpers.h"

namespace lasmean::classic {
namespace {

// A float as the transcripts show it: nine digits, and -0 apart from 0.
std::string shown(float f) {
  if (f == 0 && std::signbit(f)) return "-0 ";
  char b[64];
  std::snprintf(b, sizeof b, "%.9g ", f);
  return b;
}

// "1.5 2 | bad:,5 | end" style transcript of a whole scan.
std::string transcript(const std::string& bytes, std::size_t cap, int64_t* lines = nullptr) {
  test::TestTextIn in = test::text_in_of(bytes, cap);
  std::string t;
  for (;;) {
    float f;
    Scan r = scan_float(*in, f);
    if (r == Scan::end) {
      t += "end";
      break;
    }
    if (r == Scan::bad) {
      char text[41];
      offending_text(*in, text, sizeof text);
      t += std::string("bad:") + text + "@" + std::to_string(in->line);
      break;
    }
    t += shown(f);
  }
  if (lines) *lines = in->line;
  return t;
}

TEST(Scanner, NumbersAsPercentFReadsThem) {
  struct Case {
    std::string bytes;
    std::string expected;
  };
  std::string d400(400, '0');  // 1e399 in digits; "1" + string trips a false -Wrestrict in GCC 12
  d400[0] = '1';
  const Case cases[] = {
      {"1 2\r\n3", "1 2 3 end"},
      {"  99.5\t-12.25\v\f+7\r\n", "99.5 -12.25 7 end"},
      {"12.5-3.0", "12.5 -3 end"},  // two numbers written together
      {"12,5", "12 bad:,5@1"},
      {"1\n2\nabc def", "1 2 bad:abc@3"},
      {"NaN", "bad:NaN@1"},
      {"--1", "bad:--1@1"},
      {"1e", "1 bad:e@1"},
      {"1e5 1E+2 2.5e-1", "100000 100 0.25 end"},
      {".5 5. -.5", "0.5 5 -0.5 end"},
      {"1e39 -1e39", "inf -inf end"},
      {"-1e-50 1e-50", "-0 0 end"},
      {"1.40129846e-45", "1.40129846e-45 end"},  // the least subnormal
      {"3 4\x1A"
       "5 6",
       "3 4 end"},                            // Ctrl-Z in the middle ends the input
      {"7\r8", "7 8 end"},                    // CR-only line ends
      {std::string("1\0 2", 4), "1 bad:@1"},  // a zero byte is no number
      {d400 + " " + d400 + "e-399", "inf 1 end"},
      {"0." + std::string(400, '0') + "1e401", "1 end"},
      {std::string(50, 'x') + "1", "bad:" + std::string(40, 'x') + "@1"},
      {"", "end"},
      {"\r\n\r\n", "end"},
  };
  for (const Case& c : cases) {
    std::string big = transcript(c.bytes, 1 << 16);
    EXPECT_EQ(big, c.expected) << c.bytes;
    // Any block size gives the same numbers: boundaries fall inside numbers,
    // exponents, CR LF pairs.
    for (std::size_t cap : {64, 65, 66, 67, 71, 100, 129, 131, 200})
      EXPECT_EQ(transcript(c.bytes, cap), big) << "block " << cap << ": " << c.bytes;
  }
}

TEST(Scanner, CountsLines) {
  int64_t lines = 0;
  EXPECT_EQ(transcript("1\r\n2\n\n3\r4\n", 4096, &lines), "1 2 3 4 end");
  EXPECT_EQ(lines, 5);
}

// Random streams of numbers against strtof on each token, across block
// boundaries of every size.
TEST(Scanner, AgreesWithStrtofAcrossBoundaries) {
  std::mt19937_64 rng(99);
  std::string bytes;
  std::vector<std::string> tokens;
  for (int i = 0; i < 20000; ++i) {
    std::string t;
    if (rng() % 4 == 0) t += "+-"[rng() % 2];
    int nd = 1 + static_cast<int>(rng() % (rng() % 8 == 0 ? 60 : 12));
    int point = static_cast<int>(rng() % (nd + 1));
    for (int d = 0; d < nd; ++d) {
      if (d == point) t += '.';
      t += char('0' + rng() % 10);
    }
    if (rng() % 5 == 0) {
      t += 'e';
      t += std::to_string(static_cast<int>(rng() % 80) - 40);
    }
    tokens.push_back(t);
    bytes += t;
    bytes += (rng() % 3 == 0) ? "\r\n" : " ";
  }
  std::string expected;
  for (auto& t : tokens) expected += shown(std::strtof(t.c_str(), nullptr));
  expected += "end";
  for (std::size_t cap : {64, 67, 1000, 65536}) EXPECT_EQ(transcript(bytes, cap), expected) << cap;
}

}  // namespace
}  // namespace lasmean::classic
