// The console's language: the choice a locale makes for a terminal, and the
// locale read from the environment.
#include "platform/console_lang.h"

#include <gtest/gtest.h>

#include <string>

#include "support/helpers.h"

namespace lasmean {
namespace {

TEST(ConsoleLang, TerminalLanguage) {
  struct Case {
    const char* codeset;
    const char* messages;
    const char* language;
    Lang lang;
  };
  const Case cases[] = {
      {"UTF-8", "ru_RU.UTF-8", "", Lang::ru_utf8},
      {"utf8", "ru_RU.utf8", "", Lang::ru_utf8},
      {"UTF-8", "ru_UA.UTF-8@latin", "", Lang::ru_utf8},
      {"UTF-8", "C.UTF-8", "", Lang::en},
      {"UTF-8", "C.UTF-8", "ru", Lang::en},  // LANGUAGE is ignored under the C locale
      {"UTF-8", "POSIX", "ru", Lang::en},
      {"ANSI_X3.4-1968", "C", "", Lang::en},
      {"ANSI_X3.4-1968", "C", "ru", Lang::en},
      {"UTF-8", "en_US.UTF-8", "", Lang::en},
      {"UTF-8", "de_DE.UTF-8", "", Lang::en},
      {"UTF-8", "en_US.UTF-8", "ru:en", Lang::ru_utf8},
      {"UTF-8", "ru_RU.UTF-8", "en_GB:ru", Lang::en},
      {"UTF-8", "ru_RU.UTF-8", "de:fr", Lang::ru_utf8},  // no texts of ours: the locale's language
      {"UTF-8", "de_DE.UTF-8", "de:ru_RU", Lang::ru_utf8},
      {"UTF-8", "ru_RU.UTF-8", ":", Lang::ru_utf8},
      {"IBM866", "ru_RU.CP866", "", Lang::ru_cp866},
      {"IBM866", "ru_RU.CP866", "en", Lang::ru_cp866},  // the code page decides: the legacy bytes
      {"cp866", "ru_RU.cp866", "", Lang::ru_cp866},
      {"KOI8-R", "ru_RU.KOI8-R", "", Lang::en},  // Russian, but no texts in that code page
      {"CP1251", "ru_RU.CP1251", "", Lang::en},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terminal_lang({c.codeset, c.messages, c.language}), c.lang)
        << c.codeset << " " << c.messages << " LANGUAGE=" << c.language;
  }
}

using Env = test::LocaleEnv;

void expect_facts(const LocaleFacts& f, const char* codeset, const char* messages, const char* language,
                  const char* what) {
  EXPECT_EQ(f.codeset, codeset) << what;
  EXPECT_EQ(f.messages, messages) << what;
  EXPECT_EQ(f.language, language) << what;
}

TEST(ConsoleLang, ReadLocale) {
  {
    Env env({});
    expect_facts(read_locale(), "ANSI_X3.4-1968", "C", "", "nothing set");
  }
  {
    Env env({{"LANG", "C.UTF-8"}, {"LANGUAGE", "ru"}});
    expect_facts(read_locale(), "UTF-8", "C.UTF-8", "ru", "LANG=C.UTF-8");
  }
  {
    Env env({{"LANG", "C.UTF-8"}, {"LC_ALL", ""}});  // empty counts as unset
    expect_facts(read_locale(), "UTF-8", "C.UTF-8", "", "LC_ALL empty");
  }
  {
    // A locale the system lacks leaves the C locale, as setlocale does.
    Env env({{"LANG", "xx_XX.UTF-8"}});
    expect_facts(read_locale(), "ANSI_X3.4-1968", "C", "", "unknown locale");
  }
}

}  // namespace
}  // namespace lasmean

// glibc's newlocale keeps the search path LOCPATH gives it for good; the
// leak checker of sanitizer builds is told so. (Unused in other builds.)
extern "C" const char* __lsan_default_suppressions() {
  return "leak:__argz_add_sep\n";
}

namespace lasmean {
namespace {

TEST(ConsoleLang, ReadRussianLocales) {
  if (!test::russian_locales_built()) {
    GTEST_SKIP()
        << "the ru_RU locales could not be compiled (Debian's locales package: bash scripts/deps.sh)";
  }
  const char* dir = LASMEAN_TEST_LOCALES;
  {
    Env env({{"LOCPATH", dir}, {"LANG", "ru_RU.UTF-8"}});
    expect_facts(read_locale(), "UTF-8", "ru_RU.UTF-8", "", "LANG=ru_RU.UTF-8");
    EXPECT_EQ(terminal_lang(read_locale()), Lang::ru_utf8);
  }
  {
    Env env({{"LOCPATH", dir}, {"LANG", "ru_RU.UTF-8"}, {"LC_ALL", "C"}});
    expect_facts(read_locale(), "ANSI_X3.4-1968", "C", "", "LC_ALL=C over LANG");
  }
  {
    Env env({{"LOCPATH", dir}, {"LANG", "C.UTF-8"}, {"LC_MESSAGES", "ru_RU.UTF-8"}});
    expect_facts(read_locale(), "UTF-8", "ru_RU.UTF-8", "", "LC_MESSAGES=ru_RU.UTF-8");
    EXPECT_EQ(terminal_lang(read_locale()), Lang::ru_utf8);
  }
  {
    Env env({{"LOCPATH", dir}, {"LANG", "ru_RU.UTF-8"}, {"LC_MESSAGES", "C"}});
    EXPECT_EQ(terminal_lang(read_locale()), Lang::en);
  }
  {
    Env env({{"LOCPATH", dir}, {"LC_ALL", "ru_RU.CP866"}});
    expect_facts(read_locale(), "IBM866", "ru_RU.CP866", "", "LC_ALL=ru_RU.CP866");
    EXPECT_EQ(terminal_lang(read_locale()), Lang::ru_cp866);
  }
}

}  // namespace
}  // namespace lasmean
