// The classic run's table of texts, in both languages.
#include "classic/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/console_lang.h"
#include "platform/messages.h"
#include "support/helpers.h"

namespace lasmean::classic {
namespace {

using test::iconv_cp866;

// The line breaks and the indent a text begins its line with; none for a
// piece that goes on within a line (", line ").
std::string leading_blanks(std::string_view s) {
  return s.empty() || s[0] != '\n' ? "" : std::string(s.substr(0, s.find_first_not_of("\n ")));
}

TEST(Messages, EveryTextInBothLanguages) {
  for (int i = 0; i < msg_count; ++i) {
    const Message t = msg_text(static_cast<MsgId>(i));
    std::string what = "message " + std::to_string(i) + ": " + std::string(t.ru.utf8);
    ASSERT_FALSE(t.ru.utf8.empty()) << what;
    ASSERT_FALSE(t.en.empty()) << what;
    EXPECT_EQ(std::string(t.ru.cp866), iconv_cp866(std::string(t.ru.utf8))) << what;
    // The diagnostic pause's line alone is the same in both.
    if (i != msg_pause) {
      EXPECT_NE(t.ru.utf8, t.en) << what;
    }
    // English for any terminal: printable ASCII, laid out with the same
    // leading line breaks and indent; a text without arguments in lines no
    // longer than the Russian ones' 80 columns.
    const bool fixed = t.en.find('{') == std::string_view::npos;
    std::size_t col = 0;
    for (char c : t.en) {
      col = c == '\n' ? 0 : col + 1;
      EXPECT_TRUE(c == '\n' || (c >= ' ' && c <= '~')) << what;
      if (fixed) {
        EXPECT_LE(col, 79u) << what;
      }
    }
    EXPECT_EQ(leading_blanks(t.en), leading_blanks(t.ru.utf8)) << what;
    EXPECT_EQ(t.en.back() == '\n', t.ru.utf8.back() == '\n') << what;
  }
}

TEST(Messages, TextForTheConsoleLanguage) {
  const Message t = msg_text(msg_open_error);
  EXPECT_EQ(text_for(t, Lang::ru_cp866),
            "\x8e\xe8\xa8\xa1\xaa\xa0 \xae\xe2\xaa\xe0\xeb\xe2\xa8\xef \xe4\xa0\xa9\xab\xa0,{1}\n");
  EXPECT_EQ(text_for(t, Lang::ru_utf8), "Ошибка открытия файла,{1}\n");
  EXPECT_EQ(text_for(t, Lang::en), "Cannot open the file {1}\n");
}

}  // namespace
}  // namespace lasmean::classic
