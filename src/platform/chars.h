// The character classes every reader of the program shares, as the C
// library's isspace and isdigit know them in the C locale, and the blanks
// and ASCII case of header lines and names. None of them depends on a
// locale: the process never sets one, and a LAS file's names are ASCII.
#pragma once

#include <cstddef>
#include <string_view>

namespace lasmean {

constexpr bool is_space(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
constexpr bool is_digit(unsigned char c) {
  return c >= '0' && c <= '9';
}

// A blank within a line: a space or a tab.
constexpr bool is_blank(char c) {
  return c == ' ' || c == '\t';
}
constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
// a and b the same but for the case of ASCII letters.
constexpr bool equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

}  // namespace lasmean
