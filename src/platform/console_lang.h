// Which language and character set the system's console texts take. Off a
// terminal they are always the legacy tool's bytes, whatever the locale:
// scripts and stored logs read them. On a terminal the locale decides, so
// that a person gets text the terminal can show.
#pragma once

#include <string>

namespace lasmean {

enum class Lang : unsigned char {
  ru_cp866,  // the Russian texts in code page 866: the legacy bytes
  ru_utf8,   // the same Russian texts in UTF-8
  en,        // the project's English translations (ASCII)
};

// What the environment's locale says, as the C library resolves it.
struct LocaleFacts {
  std::string codeset;   // character set of the LC_CTYPE locale, as nl_langinfo(CODESET) names it
  std::string messages;  // name of the LC_MESSAGES locale: "ru_RU.UTF-8", "C", ...
  std::string language;  // $LANGUAGE, the GNU list of preferred languages ("ru:en")
};

// Reads the locale of the environment (LC_ALL, LC_CTYPE, LC_MESSAGES,
// LANG, LANGUAGE) without switching the process's own locale. A locale
// the system does not have counts as "C", as setlocale leaves it.
LocaleFacts read_locale();

// The language for a terminal: Russian in UTF-8 for a UTF-8 character set
// and Russian messages, the legacy bytes for a code page 866 character set,
// English otherwise (the C locale included).
Lang terminal_lang(const LocaleFacts& facts);

// The language of texts written to `fd`: terminal_lang of the environment's
// locale when `fd` is a terminal, `off_terminal` otherwise.
Lang lang_for_fd(int fd, Lang off_terminal);

}  // namespace lasmean
