// Locale detection for the console texts.
#include "platform/console_lang.h"

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <utility>

namespace lasmean {

namespace {

// The value of the first of these variables that is set and not empty, as
// POSIX resolves a locale category; "C" when none is.
std::string category_name(const char* category_var) {
  for (const char* var : {"LC_ALL", category_var, "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return v;
  }
  return "C";
}

// "ru_RU.UTF-8" -> "ru"; "C.UTF-8" -> "C".
std::string_view language_of(std::string_view locale) {
  return locale.substr(0, locale.find_first_of("_.@"));
}

// "UTF-8", "utf8" -> "UTF8"; "IBM866" stays: character-set names compared
// without regard to case, dashes and underscores.
std::string folded(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '-' || c == '_') continue;
    out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return out;
}

bool wants_russian(const LocaleFacts& f) {
  std::string_view lang = language_of(f.messages);
  // GNU gettext ignores LANGUAGE under the C locale, and so do we.
  if (lang == "C" || lang == "POSIX" || lang.empty()) return false;
  std::string_view list = f.language;
  while (!list.empty()) {
    std::string_view entry = list.substr(0, list.find(':'));
    list.remove_prefix(entry.size() < list.size() ? entry.size() + 1 : list.size());
    std::string_view l = language_of(entry);
    if (l == "ru") return true;
    if (l == "en") return false;
    // A language without texts of ours: the next one on the list.
  }
  return lang == "ru";
}

}  // namespace

LocaleFacts read_locale() {
  // setlocale(LC_ALL, "") would switch the whole process, the number
  // conversions of every other part included; newlocale reads the same
  // environment into a locale of its own.
  locale_t loc = ::newlocale(LC_CTYPE_MASK | LC_MESSAGES_MASK, "", static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return {"ANSI_X3.4-1968", "C", {}};
  std::string codeset = ::nl_langinfo_l(CODESET, loc);
  ::freelocale(loc);
  const char* language = std::getenv("LANGUAGE");
  return {std::move(codeset), category_name("LC_MESSAGES"), language ? language : ""};
}

Lang terminal_lang(const LocaleFacts& facts) {
  std::string cs = folded(facts.codeset);
  if (cs == "IBM866" || cs == "CP866" || cs == "866") return Lang::ru_cp866;
  if (cs == "UTF8" && wants_russian(facts)) return Lang::ru_utf8;
  return Lang::en;
}

Lang lang_for_fd(int fd, Lang off_terminal) {
  if (::isatty(fd) != 1) return off_terminal;
  return terminal_lang(read_locale());
}

}  // namespace lasmean
