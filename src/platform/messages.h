// A console text in both languages: the Russian as the legacy tool wrote
// it, kept readable in UTF-8 in the source and turned into code page 866
// at compile time, and the project's own English translation beside it.
#pragma once

#include <string>
#include <string_view>

#include "platform/console_lang.h"
#include "platform/cp866.h"

namespace lasmean {

struct RuText {
  std::string_view utf8;
  std::string_view cp866;
};

// "Ошибка"_ru: the UTF-8 text and its CP866 bytes, both fixed at compile time.
template <Utf8Text T>
constexpr RuText operator""_ru() {
  return {std::string_view(T.s, sizeof T.s - 1), {Cp866<T>::bytes.data(), Cp866<T>::size}};
}

struct ConText {
  RuText ru;
  std::string_view en;
};

constexpr std::string_view text_in(const ConText& t, Lang lang) {
  switch (lang) {
    case Lang::ru_utf8:
      return t.ru.utf8;
    case Lang::en:
      return t.en;
    case Lang::ru_cp866:
      break;
  }
  return t.ru.cp866;
}

// UTF-8 text made into code page 866 at run time, for texts put together
// while the program runs: a character code page 866 lacks, or a byte that is
// no UTF-8, becomes "?".
std::string cp866_from_utf8(std::string_view utf8);

}  // namespace lasmean
