// The two character classes every reader of the program shares, as the C
// library's isspace and isdigit know them in the C locale.
#pragma once

namespace lasmean {

constexpr bool is_space(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
constexpr bool is_digit(unsigned char c) {
  return c >= '0' && c <= '9';
}

}  // namespace lasmean
