#include "platform/las_line.h"

#include "platform/chars.h"

namespace lasmean {

Item split_item(std::string_view s) {
  constexpr std::size_t npos = Item::npos;
  Item it;
  std::size_t dot = s.find('.');
  if (dot == npos) return it;
  it.ok = true;
  std::size_t b = 0;
  while (b < dot && is_blank(s[b])) ++b;
  std::size_t e = dot;
  while (e > b && is_blank(s[e - 1])) --e;
  it.mnem_b = b;
  it.mnem_e = e;
  it.dot = dot;
  std::size_t u = dot + 1;
  while (u < s.size() && !is_blank(s[u]) && s[u] != ':') ++u;
  it.unit_e = u;
  std::size_t colon = npos, first = s.find(':', u);
  for (std::size_t c = first; c != npos; c = s.find(':', c + 1)) {
    if (c + 1 == s.size() || is_blank(s[c + 1])) {
      colon = c;
      break;
    }
  }
  if (colon == npos) colon = first;
  it.colon = colon;
  std::size_t ve = colon == npos ? s.size() : colon;
  std::size_t vb = u;
  while (vb < ve && is_blank(s[vb])) ++vb;
  while (ve > vb && is_blank(s[ve - 1])) --ve;
  it.value_b = vb;
  it.value_e = ve;
  return it;
}

namespace {

std::size_t indent(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && is_blank(s[i])) ++i;
  return i;
}

}  // namespace

char section_letter(std::string_view s) {
  std::size_t i = indent(s);
  if (i == s.size() || s[i] != '~') return 0;
  return i + 1 < s.size() ? s[i + 1] : '~';
}

bool comment_line(std::string_view s) {
  std::size_t i = indent(s);
  return i == s.size() || s[i] == '#';
}

}  // namespace lasmean
