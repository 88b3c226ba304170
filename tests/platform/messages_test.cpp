// The message mechanism both runs share: a text's placeholders filled with
// its arguments, the text in a language, and the checks a table must pass
// to compile.
#include "platform/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/helpers.h"

namespace lasmean {
namespace {

TEST(Render, PlaceholdersTakeTheirArguments) {
  struct Case {
    std::string_view text;
    std::vector<std::string_view> args;
    std::string want;
  };
  const Case cases[] = {
      {"no argument", {}, "no argument"},
      {"", {"a"}, ""},
      {"{1}", {"a"}, "a"},
      {"{1} at the start", {"a"}, "a at the start"},
      {"at the end {1}", {"a"}, "at the end a"},
      {"{1}{2}", {"a", "b"}, "ab"},
      {"{2} before {1}", {"a", "b"}, "b before a"},
      {"{2}, {1}, {2} again", {"a", "b"}, "b, a, b again"},
      {"{9}", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}, "9"},
      // An argument the call does not give leaves nothing; one more than
      // the text names is not shown.
      {"[{3}]", {"a", "b"}, "[]"},
      {"{1}", {"a", "b"}, "a"},
      {"empty [{1}]", {""}, "empty []"},
      // What is no placeholder stays as it is.
      {"{0} {x} {10} {1", {"a"}, "{0} {x} {10} {1"},
      {"{", {"a"}, "{"},
      {"a}", {"a"}, "a}"},
      // An argument is never read again for placeholders.
      {"file {1}: {2}", {"{2}.las", "{1}"}, "file {2}.las: {1}"},
      {"{1}", {std::string_view("a\0b", 3)}, std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    // The initializer list of each call is built from the case's vector.
    std::string got;
    switch (c.args.size()) {
      case 0:
        got = render(c.text, {});
        break;
      case 1:
        got = render(c.text, {c.args[0]});
        break;
      case 2:
        got = render(c.text, {c.args[0], c.args[1]});
        break;
      default:
        ASSERT_EQ(c.args.size(), 9u);
        got = render(c.text, {c.args[0], c.args[1], c.args[2], c.args[3], c.args[4], c.args[5], c.args[6],
                              c.args[7], c.args[8]});
    }
    EXPECT_EQ(got, c.want) << c.text;
  }
}

// The pieces handed on are the text's own bytes and the arguments' own
// bytes: nothing is copied on the way, so that the classic console takes
// them straight into its buffer.
TEST(Render, PiecesAreTheTextsAndTheArgumentsOwnBytes) {
  constexpr std::string_view text = "In {1}, line {2}.";
  const std::string name = "in.las", line = "19";
  std::vector<std::string_view> pieces;
  render([&](std::string_view p) { pieces.push_back(p); }, text, {name, line});
  ASSERT_EQ(pieces.size(), 5u);
  EXPECT_EQ(pieces[0].data(), text.data());
  EXPECT_EQ(pieces[0], "In ");
  EXPECT_EQ(pieces[1].data(), name.data());
  EXPECT_EQ(pieces[2], ", line ");
  EXPECT_EQ(pieces[2].data(), text.data() + 6);
  EXPECT_EQ(pieces[3].data(), line.data());
  EXPECT_EQ(pieces[4], ".");
}

TEST(Render, TextInEachLanguage) {
  constexpr Message m{"Cannot open {1}", "Не открыть {1}"_ru};
  EXPECT_EQ(text_for(m, Lang::en), "Cannot open {1}");
  EXPECT_EQ(text_for(m, Lang::ru_utf8), "Не открыть {1}");
  EXPECT_EQ(std::string(text_for(m, Lang::ru_cp866)), test::iconv_cp866("Не открыть {1}"));
  // An argument goes into the code page 866 text as the bytes it is.
  EXPECT_EQ(render(text_for(m, Lang::ru_cp866), {"ф.las"}), test::iconv_cp866("Не открыть ") + "ф.las");
}

enum class Id { a, b, count };

// well_formed is what each run's table is checked with at compile time
// (a static_assert beside the table); here on tables with one fault each.
TEST(Render, WellFormedTables) {
  constexpr Entry<Id> good[] = {{Id::a, {"a {1} {2}", "а {2} {1}"_ru}}, {Id::b, {"b", "б"_ru}}};
  static_assert(well_formed(good, Id::count));
  constexpr Entry<Id> swapped[] = {{Id::b, {"b", "б"_ru}}, {Id::a, {"a", "а"_ru}}};
  constexpr Entry<Id> short_table[] = {{Id::a, {"a", "а"_ru}}};
  constexpr Entry<Id> differ[] = {{Id::a, {"a {1}", "а {2}"_ru}}, {Id::b, {"b", "б"_ru}}};
  constexpr Entry<Id> russian_lacks[] = {{Id::a, {"a {1}", "а"_ru}}, {Id::b, {"b", "б"_ru}}};
  constexpr Entry<Id> gap[] = {{Id::a, {"a {2}", "а {2}"_ru}}, {Id::b, {"b", "б"_ru}}};
  constexpr Entry<Id> brace[] = {{Id::a, {"a {x}", "а {x}"_ru}}, {Id::b, {"b", "б"_ru}}};
  constexpr Entry<Id> no_english[] = {{Id::a, {"", "а"_ru}}, {Id::b, {"b", "б"_ru}}};
  EXPECT_FALSE(well_formed(swapped, Id::count));
  EXPECT_FALSE(well_formed(short_table, Id::count));
  EXPECT_FALSE(well_formed(differ, Id::count));
  EXPECT_FALSE(well_formed(russian_lacks, Id::count));
  EXPECT_FALSE(well_formed(gap, Id::count));
  EXPECT_FALSE(well_formed(brace, Id::count));
  EXPECT_FALSE(well_formed(no_english, Id::count));
}

}  // namespace
}  // namespace lasmean
