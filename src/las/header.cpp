// The header reader of the LAS run.
#include "las/header.h"

#include <cctype>

#include "las/options.h"
#include "platform/text_in.h"

namespace lasmean::las {

namespace {

bool blank(char c) {
  return c == ' ' || c == '\t';
}

bool same_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string_view value_of(const HeaderLine& l) {
  return std::string_view(l.text).substr(l.item.value_b, l.item.value_e - l.item.value_b);
}

std::string_view mnem_of(const HeaderLine& l) {
  return std::string_view(l.text).substr(l.item.mnem_b, l.item.mnem_e - l.item.mnem_b);
}

}  // namespace

Item parse_item(std::string_view s) {
  Item it;
  std::size_t dot = s.find('.');
  if (dot == npos) return it;
  it.ok = true;
  std::size_t b = 0;
  while (b < dot && blank(s[b])) ++b;
  std::size_t e = dot;
  while (e > b && blank(s[e - 1])) --e;
  it.mnem_b = b;
  it.mnem_e = e;
  it.dot = dot;
  std::size_t u = dot + 1;
  while (u < s.size() && !blank(s[u]) && s[u] != ':') ++u;
  it.unit_e = u;
  // The value ends at the first colon followed by a blank or the line's
  // end, so that times ("13:45:00 : logged at") keep their colons; failing
  // that, at the first colon.
  std::size_t colon = npos, first = s.find(':', u);
  for (std::size_t c = first; c != npos; c = s.find(':', c + 1)) {
    if (c + 1 == s.size() || blank(s[c + 1])) {
      colon = c;
      break;
    }
  }
  if (colon == npos) colon = first;
  it.colon = colon;
  std::size_t ve = colon == npos ? s.size() : colon;
  std::size_t vb = u;
  while (vb < ve && blank(s[vb])) ++vb;
  while (ve > vb && blank(s[ve - 1])) --ve;
  it.value_b = vb;
  it.value_e = ve;
  return it;
}

bool read_raw_line(TextIn& in, std::string& line, std::string_view& eol) {
  line.clear();
  eol = {};
  for (;;) {
    if (in.p == in.end && !fill(in)) return !line.empty();
    char* s = in.p;
    while (s < in.end && *s != '\n' && *s != '\r') ++s;
    line.append(in.p, s);
    in.p = s;
    if (s == in.end) continue;
    if (*s == '\n') {
      ++in.p;
      eol = "\n";
    } else {
      ++in.p;
      if (in.p == in.end) fill(in);
      if (in.p < in.end && *in.p == '\n') {
        ++in.p;
        eol = "\r\n";
      } else {
        eol = "\r";
      }
    }
    ++in.line;
    return true;
  }
}

HeaderResult read_header(TextIn& in, Header& h) {
  HeaderResult r;
  std::string text;
  std::string_view eol;
  char sect = 0;
  bool first = true;
  for (;;) {
    int64_t no = in.line;
    if (!read_raw_line(in, text, eol)) {
      if (in.err) {
        r.err = HeaderError::read;
        r.line = no;
        return r;
      }
      r.err = HeaderError::no_data_section;
      r.line = no > 1 ? no - 1 : 1;
      break;
    }
    if (first) {
      // UTF-16, with its byte-order mark or without (a zero byte beside
      // each ASCII character).
      if (text.size() >= 2 && ((text[0] == '\xFF' && text[1] == '\xFE') ||
                               (text[0] == '\xFE' && text[1] == '\xFF') || text[0] == 0 || text[1] == 0)) {
        r.err = HeaderError::utf16;
        r.line = 1;
        return r;
      }
      if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
      h.eol = eol == "\r\n" ? "\r\n" : "\n";
      first = false;
    }
    HeaderLine l;
    l.line = no;
    std::size_t b = 0;
    while (b < text.size() && blank(text[b])) ++b;
    if (b < text.size() && text[b] == '~') {
      sect = b + 1 < text.size() ? static_cast<char>(std::tolower(static_cast<unsigned char>(text[b + 1])))
                                 : '~';
      if (sect == 'a') {
        h.a_line = no;
        break;
      }
      l.section = true;
      if (sect == 'c' && h.first_c < 0) h.first_c = static_cast<int>(h.lines.size());
    } else if (b == text.size() || text[b] == '#') {
      l.comment = true;
    } else {
      l.item = parse_item(text);
    }
    l.sect = sect;
    l.text = std::move(text);
    text = std::string();
    h.lines.push_back(std::move(l));
  }

  for (std::size_t i = 0; i < h.lines.size(); ++i) {
    const HeaderLine& l = h.lines[i];
    if (l.section || l.comment || !l.item.ok) continue;
    std::string_view m = mnem_of(l);
    int idx = static_cast<int>(i);
    if (l.sect == 'w') h.last_w_item = idx;
    if (l.sect == 'v' || l.sect == 'w') {
      if (same_nocase(m, "VERS") && l.sect == 'v') {
        double v;
        if (parse_number(value_of(l), v) && v >= 3) {
          r = HeaderResult{};
          r.err = HeaderError::las3;
          r.line = l.line;
          r.detail = value_of(l);
          return r;
        }
      } else if (same_nocase(m, "WRAP") && h.wrap_line < 0) {
        h.wrap_line = idx;
        h.wrap = same_nocase(value_of(l), "YES");
      } else if (same_nocase(m, "STRT") && h.strt < 0) {
        h.strt = idx;
      } else if (same_nocase(m, "STOP") && h.stop < 0) {
        h.stop = idx;
      } else if (same_nocase(m, "STEP") && h.step < 0) {
        h.step = idx;
        h.has_step = parse_number(value_of(l), h.step_value);
      } else if (same_nocase(m, "NULL") && h.null_ < 0) {
        h.null_ = idx;
        h.null_text = value_of(l);
        h.has_null = parse_number(value_of(l), h.null_value);
      }
    } else if (l.sect == 'c') {
      Curve c;
      c.mnem = mnem_of(l);
      if (c.mnem.empty()) c.mnem = "UNKNOWN";
      c.line = i;
      int seen = 1;
      std::string base = c.mnem;
      for (const Curve& o : h.curves) {
        std::string_view om = o.mnem;
        if (same_nocase(om, c.mnem)) {
          if (seen == 1) base = o.mnem;
          ++seen;
        }
      }
      c.name = seen == 1 ? c.mnem : base + ":" + std::to_string(seen);
      h.curves.push_back(std::move(c));
    }
  }
  if (h.null_ < 0) h.has_null = true;  // -999.25, the LAS default
  if (r.err != HeaderError::none) return r;
  if (h.curves.empty()) {
    r.err = HeaderError::no_curves;
    r.line = h.a_line;
    return r;
  }
  return r;
}

}  // namespace lasmean::las
