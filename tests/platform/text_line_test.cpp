// The line reader over the text-mode stream, with blocks small enough that
// boundaries fall inside lines and between the CR and LF of a pair.
#include "platform/text_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/text_in.h"
#include "support/helpers.h"

namespace lasmean {
namespace {

struct Read {
  std::string text;
  LineEnd end;
  bool operator==(const Read& o) const { return text == o.text && end == o.end; }
};

std::ostream& operator<<(std::ostream& os, const Read& r) {
  return os << '"' << r.text << "\"/" << static_cast<int>(r.end);
}

struct Lines {
  std::vector<Read> lines;
  int64_t line = 0;  // in.line at the end
};

Lines lines_of(const std::string& bytes, std::size_t cap) {
  test::TestTextIn in = test::text_in_of(bytes, cap);
  Lines r;
  std::string s;
  LineEnd e;
  while (read_text_line(*in, s, e)) {
    r.lines.push_back({s, e});
    s.clear();
  }
  r.line = in->line;
  return r;
}

TEST(TextLine, EveryLineEndAtEveryBlockBoundary) {
  struct Case {
    std::string bytes;
    std::vector<Read> lines;
  };
  using E = LineEnd;
  const std::string x100(100, 'x'), y63(63, 'y');
  const Case cases[] = {
      {"a\r\nb\n", {{"a", E::crlf}, {"b", E::lf}}},
      {"a\rb\r\r\n", {{"a", E::cr}, {"b", E::cr}, {"", E::crlf}}},
      {"\r", {{"", E::cr}}},
      {"\n\n", {{"", E::lf}, {"", E::lf}}},
      {"last", {{"last", E::none}}},
      {"", {}},
      {std::string("n\0l\r\n", 5), {{std::string("n\0l", 3), E::crlf}}},  // zero bytes are kept
      {x100 + "\r\n" + x100, {{x100, E::crlf}, {x100, E::none}}},         // longer than a block
      // The CR ends a 64-byte block and its LF opens the next.
      {y63 + "\r\nz", {{y63, E::crlf}, {"z", E::none}}},
      {y63 + "\rz", {{y63, E::cr}, {"z", E::none}}},
      // The stream's text mode still holds: Ctrl-Z ends the input.
      {"ab\x1A"
       "cd\n",
       {{"ab", E::none}}},
  };
  for (const Case& c : cases) {
    int64_t ends = 0;
    for (const Read& r : c.lines) ends += r.end != E::none;
    for (std::size_t cap : {64, 65, 79, 80, 81, 4096}) {
      Lines got = lines_of(c.bytes, cap);
      EXPECT_EQ(got.lines, c.lines) << c.bytes.size() << " bytes, block " << cap;
      EXPECT_EQ(got.line, 1 + ends) << c.bytes.size() << " bytes, block " << cap;
    }
  }
}

// A line is appended to what the string holds, so that a reader may keep a
// whole header in one buffer.
TEST(TextLine, AppendsToTheString) {
  test::TestTextIn in = test::text_in_of("b\nc\n");
  std::string s = "a|";
  LineEnd e;
  ASSERT_TRUE(read_text_line(*in, s, e));
  ASSERT_TRUE(read_text_line(*in, s, e));
  EXPECT_EQ(s, "a|bc");
}

// A line that runs past the caller's offset is given up there, however
// long it goes on; the lines before it are read whole.
TEST(TextLine, GivesUpALineThatRunsPastTheOffset) {
  const std::string first = "short line\n";
  for (std::size_t cap : {64, 4096}) {
    test::TestTextIn in = test::text_in_of(first + std::string(100000, 'x') + "\n", cap);
    std::string s;
    LineEnd e;
    ASSERT_TRUE(read_text_line(*in, s, e, 200));
    EXPECT_EQ(e, LineEnd::lf);
    s.clear();
    ASSERT_TRUE(read_text_line(*in, s, e, 200));
    EXPECT_EQ(e, LineEnd::cut) << cap;
    EXPECT_GT(text_in_offset(*in), 200) << cap;
    EXPECT_LE(text_in_offset(*in), static_cast<int64_t>(200 + cap)) << cap;
    EXPECT_EQ(s, std::string(static_cast<std::size_t>(text_in_offset(*in)) - first.size(), 'x')) << cap;
  }
}

// A failed read is no line and no end of input.
TEST(TextLine, ReadErrorIsNoLine) {
  test::TempDir dir;
  test::write_file(dir.path("in"), "a\n");
  TextIn in;
  open_text_in(in, ::open(dir.path("in").c_str(), O_WRONLY));  // every read fails
  std::string s;
  LineEnd e;
  EXPECT_FALSE(read_text_line(in, s, e));
  EXPECT_NE(in.err, 0);
  EXPECT_EQ(s, "");
}

}  // namespace
}  // namespace lasmean
