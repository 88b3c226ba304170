// Messages in both languages, the one mechanism of both runs. The Russian
// is kept readable in UTF-8 in the source and turned into code page 866 at
// compile time ("Ошибка"_ru); the project's English stands beside it. "{1}" to
// "{9}" in a text stand for its arguments, which go in as the bytes they are
// (a file name stays as the user typed it, in every language) and are never
// read again for placeholders.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/console_lang.h"
#include "platform/cp866.h"

namespace lasmean {

struct RuText {
  std::string_view utf8;
  std::string_view cp866;
};

// "Ошибка"_ru: the UTF-8 text and its CP866 bytes, both fixed at compile
// time; a character code page 866 lacks does not compile.
template <Utf8Text T>
constexpr RuText operator""_ru() {
  return {std::string_view(T.s, sizeof T.s - 1), {Cp866<T>::bytes.data(), Cp866<T>::size}};
}

struct Message {
  std::string_view en;
  RuText ru;
};

constexpr std::string_view text_for(const Message& m, Lang lang) {
  switch (lang) {
    case Lang::ru_utf8:
      return m.ru.utf8;
    case Lang::en:
      return m.en;
    case Lang::ru_cp866:
      break;
  }
  return m.ru.cp866;
}

// One entry of a run's message table: {id, {English, Russian}}.
template <class Id>
struct Entry {
  Id id;
  Message text;
};

// The index of the argument whose placeholder begins at text[i] ("{1}" is
// 0), or -1 where none does.
constexpr int placeholder_at(std::string_view text, std::size_t i) {
  if (i + 2 >= text.size() || text[i] != '{' || text[i + 2] != '}') return -1;
  return text[i + 1] >= '1' && text[i + 1] <= '9' ? text[i + 1] - '1' : -1;
}

// Calls put(piece) for each run of the text between placeholders and for
// each placeholder's argument, in order; a placeholder without an argument
// gives nothing. Nothing is copied or allocated.
template <class Put>
constexpr void render(Put put, std::string_view text, std::initializer_list<std::string_view> args) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int k = placeholder_at(text, i);
    if (k < 0) continue;
    if (i > from) put(text.substr(from, i - from));
    if (static_cast<std::size_t>(k) < args.size()) put(args.begin()[k]);
    i += 2;
    from = i + 1;
  }
  if (from < text.size()) put(text.substr(from));
}

// The text with its arguments put in.
std::string render(std::string_view text, std::initializer_list<std::string_view> args);

// The placeholders a text names, one bit each ("{1}" is bit 0); ~0u for a
// brace that belongs to no placeholder.
constexpr unsigned placeholders_of(std::string_view text) {
  unsigned set = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '{' && text[i] != '}') continue;
    const int k = placeholder_at(text, i);
    if (k < 0) return ~0u;
    set |= 1u << k;
    i += 2;
  }
  return set;
}

// A table the runs can rely on: `count` entries, each in the place of its
// id, with both languages, and the English and both forms of the Russian
// naming the same placeholders, numbered from {1} without a gap.
template <class Id, std::size_t N>
constexpr bool well_formed(const Entry<Id> (&table)[N], Id count) {
  if (N != static_cast<std::size_t>(count)) return false;
  for (std::size_t i = 0; i < N; ++i) {
    const Message& m = table[i].text;
    if (static_cast<std::size_t>(table[i].id) != i || m.en.empty() || m.ru.utf8.empty()) return false;
    const unsigned names = placeholders_of(m.en);
    if (names == ~0u || (names & (names + 1)) != 0) return false;
    if (placeholders_of(m.ru.utf8) != names || placeholders_of(m.ru.cp866) != names) return false;
  }
  return true;
}

}  // namespace lasmean
