// The line rules of a LAS header that both runs read alike: an item line
// "MNEM.UNIT VALUE : DESCRIPTION" split into its parts, section and comment
// lines. What a run writes from the header (the depth lines, the curve
// lines, NULL) it reads by rules of its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lasmean {

// The parts of an item line, as offsets into it.
struct Item {
  static constexpr std::size_t npos = std::string_view::npos;
  bool ok = false;         // the line has the "." that makes it an item
  std::size_t mnem_b = 0;  // mnemonic: the text before the first ".", blanks trimmed
  std::size_t mnem_e = 0;
  std::size_t dot = 0;      // the first "."
  std::size_t unit_e = 0;   // the unit is (dot, unit_e): up to a blank or a colon
  std::size_t value_b = 0;  // value, blanks trimmed; empty when value_b == value_e
  std::size_t value_e = 0;
  std::size_t colon = npos;  // the colon that ends the value, npos when none
};

// Splits one header line (without its line end). The value ends at the
// first colon followed by a blank or the line's end, so that times
// ("13:45:00 : logged at") keep their colons; failing that, at the first
// colon; without a colon, at the line's end.
Item split_item(std::string_view line);

inline std::string_view mnemonic_of(std::string_view line, const Item& it) {
  return line.substr(it.mnem_b, it.mnem_e - it.mnem_b);
}
inline std::string_view value_of(std::string_view line, const Item& it) {
  return line.substr(it.value_b, it.value_e - it.value_b);
}

// The letter of a section line ("~" after any blanks) as it is written,
// '~' for a tilde that ends the line, 0 for any other line. A zero byte
// after the tilde makes no section either.
char section_letter(std::string_view line);

// A line that holds nothing for the reader: blank, or a "#" comment.
bool comment_line(std::string_view line);

}  // namespace lasmean
