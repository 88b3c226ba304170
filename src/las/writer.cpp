// Header rewriting and row formatting of the LAS run.
#include "las/writer.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/chars.h"
#include "platform/format_fixed.h"
#include "platform/text_out.h"

namespace lasmean::las {

int decimals_of(double v) {
  char b[64];
  auto r = std::to_chars(b, b + sizeof b, v);
  std::string_view s(b, static_cast<std::size_t>(r.ptr - b));
  int exp = 0;
  if (std::size_t e = s.find_first_of("eE"); e != std::string_view::npos) {
    std::from_chars(s.data() + e + 1 + (s[e + 1] == '+'), s.data() + s.size(), exp);
    s = s.substr(0, e);
  }
  int frac = 0;
  if (std::size_t p = s.find('.'); p != std::string_view::npos) frac = static_cast<int>(s.size() - p - 1);
  return std::max(0, frac - exp);
}

namespace {

std::string fixed(double v, int prec) {
  char b[fixed_field_max + 8];
  return std::string(b, format_fixed(b, v, prec, 0));
}

}  // namespace

std::string replace_unit(std::string_view line, Item& it, std::string_view unit) {
  const std::size_t old_n = it.unit_e - it.dot - 1;
  std::string out(line.substr(0, it.dot + 1));
  out += unit;
  std::string_view rest = line.substr(it.unit_e);
  if (unit.size() > old_n) {
    std::size_t blanks = 0;
    while (blanks < rest.size() && is_blank(rest[blanks])) ++blanks;
    rest.remove_prefix(std::min(unit.size() - old_n, blanks > 0 ? blanks - 1 : 0));
  } else {
    out.append(old_n - unit.size(), ' ');
  }
  out += rest;
  // Everything behind the unit moved by the same bytes.
  const std::size_t moved_from = it.unit_e, old_size = line.size();
  auto move = [&](std::size_t& at) {
    if (at != npos && at >= moved_from) at = at + out.size() - old_size;
  };
  move(it.value_b);
  move(it.value_e);
  move(it.colon);
  move(it.format_b);
  move(it.format_e);
  move(it.assoc_b);
  it.unit_e = it.dot + 1 + unit.size();
  return out;
}

std::string replace_value(std::string_view line, const Item& it, std::string_view value) {
  std::size_t colon = it.colon == npos ? line.size() : it.colon;
  std::size_t vb = it.value_b, ve = it.value_e;
  if (vb == ve) {
    // No value: the field between the unit and the colon, less a blank on each side.
    ve = colon > it.unit_e + 1 ? colon - 1 : it.unit_e;
    vb = ve;
  }
  // Room from one blank after the unit to the old value's end.
  std::size_t room = ve > it.unit_e ? ve - it.unit_e - 1 : 0;
  bool blanks_only = true;
  for (std::size_t i = it.unit_e; i < vb; ++i)
    if (!is_blank(line[i])) blanks_only = false;
  if (value.size() <= room && blanks_only && (ve == colon || is_blank(line[ve]) || ve == it.value_e)) {
    std::string out(line.substr(0, it.unit_e));
    out.append(ve - it.unit_e - value.size(), ' ');
    out += value;
    out += line.substr(ve);
    if (it.colon == npos && ve == line.size() && vb == ve) out += " :";
    return out;
  }
  std::string out(line.substr(0, it.unit_e));
  out += ' ';
  out += value;
  out += " :";
  if (it.colon != npos) out += line.substr(it.colon + 1);
  return out;
}

bool well_describes_chosen(const Header& h) {
  if (!h.las3 || h.chosen < 0) return true;
  const Group& g = h.groups[static_cast<std::size_t>(h.chosen)];
  bool log_before = false;  // a log section before the chosen data: the file has log data
  for (int i = 0; i < g.data; ++i) log_before |= h.sections[static_cast<std::size_t>(i)].log;
  if (!log_before) return true;
  if (!g.log) return false;
  for (int i = 0; i < h.chosen; ++i)
    if (h.groups[static_cast<std::size_t>(i)].log) return false;
  return true;
}

std::string fixed_format_line(std::string_view line, const Item& it) {
  if (it.format_b == npos) return std::string(line);
  std::size_t b = it.format_b, e = it.format_e;
  while (b < e && is_blank(line[b])) ++b;
  if (b < e && ascii_lower(line[b]) == 'a') ++b;
  if (b == e || (ascii_lower(line[b]) != 'i' && ascii_lower(line[b]) != 'e')) return std::string(line);
  std::size_t x = line.find(';', b);
  if (x == npos || x > e) x = e;
  std::string out(line.substr(0, b));
  out += 'F';
  out += line.substr(x);
  return out;
}

std::vector<std::string> left_out_sections(const Header& h) {
  std::vector<std::string> out;
  if (!h.las3) return out;
  for (const Section& s : h.sections) {
    if (s.letter == 'a') continue;  // the data averaged
    // Sections behind the data held with the header are no output's.
    if (s.letter == '*' || s.at >= h.text.size()) out.push_back(s.title.word);
  }
  return out;
}

void plan_columns(const Header& h, OutFormat& fmt, double first, double last) {
  fmt.names.clear();
  fmt.names.push_back(h.curves[0].name);
  for (int c : fmt.chosen)
    fmt.names.push_back(c >= 0 ? h.curves[static_cast<std::size_t>(c)].name
                               : fmt.other[static_cast<std::size_t>(-1 - c)].name);
  int a = static_cast<int>(fixed(first, fmt.depth_decimals).size());
  int b = static_cast<int>(fixed(last, fmt.depth_decimals).size());
  fmt.w0 = std::max({3 + static_cast<int>(fmt.names[0].size()), a, b});
  fmt.w.clear();
  for (std::size_t i = 1; i < fmt.names.size(); ++i)
    fmt.w.push_back(std::max(
        {static_cast<int>(fmt.names[i].size()), fmt.decimals + 7, static_cast<int>(fmt.null_text.size())}));
}

namespace {

bool word_is(std::string_view line, std::initializer_list<std::string_view> words) {
  const SectionTitle t = parse_title(line);
  std::string_view w = t.word;
  for (std::string_view x : words)
    if (equal_nocase(w, x)) return true;
  return false;
}

}  // namespace

std::string output_header(const Header& h, const OutFormat& fmt, Lang lang, double first, double last,
                          double step) {
  const std::string& eol = fmt.eol;
  std::string out;
  // The input's header once, in the output's line ends: grown only by the
  // lines added, so that a long header costs its size once more.
  out.reserve(h.text.size() +
              (eol.size() - 1) * static_cast<std::size_t>(std::count(h.text.begin(), h.text.end(), '\n')) +
              4096);
  std::string strt = fixed(first, fmt.depth_decimals), stop = fixed(last, fmt.depth_decimals),
              stp = fixed(step, fmt.depth_decimals);
  HeaderLine depth_line = line_at(h, h.curves[0].line);
  std::string unit(
      depth_line.text.substr(depth_line.item.dot + 1, depth_line.item.unit_e - depth_line.item.dot - 1));
  // Depths converted: the unit of the depth's ~C line and of STRT, STOP and
  // STEP becomes the new one, and no other line changes.
  const bool new_unit = !fmt.depth_unit.empty();
  std::string depth_text;
  if (new_unit) {
    unit = fmt.depth_unit;
    depth_text = replace_unit(depth_line.text, depth_line.item, unit);
    depth_line.text = depth_text;
  }
  auto put_depth_value = [&](const HeaderLine& w, const std::string& value) {
    if (!new_unit) return replace_value(w.text, w.item, value);
    Item it = w.item;
    std::string text = replace_unit(w.text, it, unit);
    return replace_value(text, it, value);
  };
  const bool las2 = fmt.las2 && h.las3;
  const bool well_as_read = fmt.well_as_read && !las2;  // a 2.0 file describes its one data set
  // Lines the ~W section lacks, put behind its last item.
  std::string missing;
  auto add_missing = [&](const char* mnem, const std::string& u, const std::string& v, const std::string& d) {
    missing += std::string(" ") + mnem + "." + u;
    int pad = 24 - static_cast<int>(u.size()) - static_cast<int>(v.size());
    missing.append(static_cast<std::size_t>(std::max(1, pad)), ' ');
    missing += v + " : " + d + eol;
  };
  if (!well_as_read) {
    if (!h.strt_at.found()) add_missing("STRT", unit, strt, "START DEPTH");
    if (!h.stop_at.found()) add_missing("STOP", unit, stop, "STOP DEPTH");
    if (!h.step_at.found()) add_missing("STEP", unit, stp, "STEP");
  }
  if (!h.null_at.found())
    add_missing("NULL", "", fmt.null_text, message(lang, Msg::null_line_description, {fmt.null_text}));
  HeaderLine l;
  std::size_t first_w = npos;  // the first ~W line
  for (LineWalk walk(h); first_w == npos && walk.next(l);)
    if (l.section && l.sect == 'w') first_w = l.at;
  const bool has_w = first_w != npos;
  const std::size_t insert_after = h.last_w_item != npos ? h.last_w_item : first_w;
  const std::size_t last_curve = h.curves.back().line;
  auto put = [&](std::string_view text) {
    out += text;
    out += eol;
  };
  // A LAS 3.0 curve line, its format made the fixed one the means are
  // written in.
  auto put_curve = [&](const HeaderLine& c) {
    if (h.las3)
      put(fixed_format_line(c.text, c.item));
    else
      put(c.text);
  };
  bool curves_written = false;
  for (LineWalk walk(h); walk.next(l);) {
    if (!has_w && !missing.empty() && l.at == h.first_c) {
      out += "~Well Information" + eol + missing;
      missing.clear();
    }
    // A LAS 2.0 output keeps ~V, ~W, ~Other and the chosen group's
    // definition and parameters, under 2.0 titles.
    if (las2 && l.sect == '*') continue;
    if (las2 && l.section && l.sect == 'c' && !word_is(l.text, {"C", "CURVE", "CURVES"})) {
      put("~Curve Information");
      continue;
    }
    if (las2 && l.section && l.sect == 'p' && !word_is(l.text, {"P", "PARAMETER", "PARAMETERS"})) {
      put("~Parameter Information");
      continue;
    }
    if (l.sect == 'c' && !l.section) {
      if (l.comment) {
        // Comments before the curve lines and after them keep their place;
        // those between them go with the lines they stood among.
        if (!curves_written || l.at > last_curve) put(l.text);
        continue;
      }
      if (!l.item.ok) continue;
      if (!curves_written) {
        put_curve(depth_line);
        for (int c : fmt.chosen) {
          if (c >= 0)
            put_curve(line_at(h, h.curves[static_cast<std::size_t>(c)].line));
          else
            put(fmt.other[static_cast<std::size_t>(-1 - c)].line);
        }
        curves_written = true;
      }
      continue;
    }
    if (las2 && l.at == h.dlm_at.at) continue;
    if (l.at == h.wrap_at.at)
      put(replace_value(l.text, l.item, "NO"));
    else if (las2 && l.at == h.vers_at.at)
      put(replace_value(l.text, l.item, "2.0"));
    else if (l.at == h.strt_at.at && !well_as_read)
      put(put_depth_value(l, strt));
    else if (l.at == h.stop_at.at && !well_as_read)
      put(put_depth_value(l, stop));
    else if (l.at == h.step_at.at && !well_as_read)
      put(put_depth_value(l, stp));
    else if (l.at == h.null_at.at && h.null_bad)
      put(replace_value(l.text, l.item, fmt.null_text));  // the value the run took, which reads back
    else
      put(l.text);
    if (l.at == insert_after && !missing.empty()) {
      out += missing;
      missing.clear();
    }
  }
  if (!missing.empty()) out += "~Well Information" + eol + missing;
  // The data title: a LAS 3.0 title with an association as it stands (the
  // names would be taken for it), else the title's word and the names
  // over their columns.
  if (h.las3 && !las2) {
    SectionTitle t = parse_title(h.data_title);
    if (!t.assoc.empty()) {
      put(h.data_title);
      return out;
    }
    std::string title = "~" + t.word;
    if (t.word.empty()) title += ' ';  // an unnamed title stays one
    out += title;
    out.append(static_cast<std::size_t>(std::max(
                   1, fmt.w0 - static_cast<int>(title.size()) - static_cast<int>(fmt.names[0].size()))),
               ' ');
  } else {
    out += "~A";
    out.append(static_cast<std::size_t>(fmt.w0 - 2 - static_cast<int>(fmt.names[0].size())), ' ');
  }
  out += fmt.names[0];
  for (std::size_t i = 1; i < fmt.names.size(); ++i) {
    out += ' ';
    out.append(static_cast<std::size_t>(fmt.w[i - 1] - static_cast<int>(fmt.names[i].size())), ' ');
    out += fmt.names[i];
  }
  out += eol;
  return out;
}

namespace {

// A CSV field as RFC 4180 wants it: quoted, quotes doubled, when it holds
// a comma, a quote, a line end or a blank at either end (which a reader
// would trim).
void put_csv_field(std::string& out, std::string_view f) {
  const bool quote =
      f.find_first_of(",\"\r\n") != std::string_view::npos ||
      (!f.empty() && (f.front() == ' ' || f.front() == '\t' || f.back() == ' ' || f.back() == '\t'));
  if (!quote) {
    out += f;
    return;
  }
  out += '"';
  for (char c : f) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

std::string csv_header(const Header& h, const OutFormat& fmt) {
  std::string out;
  for (std::size_t i = 0; i < fmt.names.size(); ++i) {
    const int c = i == 0 ? 0 : fmt.chosen[i - 1];
    std::string col = fmt.names[i];
    col += '.';
    if (i == 0 && !fmt.depth_unit.empty()) {
      col += fmt.depth_unit;
    } else if (c < 0) {
      col += fmt.other[static_cast<std::size_t>(-1 - c)].unit;
    } else {
      HeaderLine l = line_at(h, h.curves[static_cast<std::size_t>(c)].line);
      col += l.text.substr(l.item.dot + 1, l.item.unit_e - l.item.dot - 1);
    }
    if (i > 0) out += ',';
    put_csv_field(out, col);
  }
  out += '\n';
  return out;
}

std::size_t planned_row_bytes(const OutFormat& fmt) {
  std::size_t row = static_cast<std::size_t>(fmt.w0) + fmt.eol.size();
  for (int w : fmt.w) row += static_cast<std::size_t>(w) + 1;
  return row;
}

std::size_t row_max(const OutFormat& fmt) {
  // CSV: each number unpadded, the formatter's scratch its bound; a comma
  // before each value and the LF.
  if (fmt.kind == OutKind::csv) return (fmt.source.size() + 1) * (1 + std::size_t{fixed_field_max}) + 1;
  // A field is as wide as its column (a long curve name widens it) or its
  // digits, and the formatter may use fixed_field_max bytes as scratch.
  auto field = [](int w) { return std::max(static_cast<std::size_t>(w), std::size_t{fixed_field_max}); };
  std::size_t most = field(fmt.w0) + fmt.eol.size();
  for (std::size_t i = 0; i < fmt.source.size(); ++i) most += 1 + field(fmt.w[i]);
  return most;
}

std::size_t row_max(const OutFormat& fmt, const TextCell* cells) {
  std::size_t most = row_max(fmt);
  // A text: its bytes twice over (CSV doubles its quotes) and two quotes.
  for (int s : fmt.source)
    if (fmt.text[static_cast<std::size_t>(s)]) most += 2 * std::size_t{cells[s].n} + 2;
  return most;
}

TextField las_text_field(std::string_view t, char sep) {
  bool needs = !t.empty() && (t[0] == '"' || t[0] == '\'');
  bool dq = false, sq = false;
  for (char c : t) {
    needs |= c == ' ' || c == '\t' || c == ',' || c == sep;
    dq |= c == '"';
    sq |= c == '\'';
  }
  if (!needs) return TextField::bare;
  if (!dq) return TextField::double_quoted;
  return sq ? TextField::unwritable : TextField::single_quoted;
}

namespace {

char* put_text(char* p, const char* t, std::size_t n) {
  std::memcpy(p, t, n);
  return p + n;
}

// A LAS row's text field, right-aligned in width w (wider when longer).
char* las_text(char* p, const OutFormat& fmt, const TextCell& c, int w) {
  const std::string_view t(c.p, c.n);
  const TextField f = las_text_field(t, fmt.sep);
  const std::size_t n = t.size() + (f == TextField::bare ? 0 : 2);
  for (std::size_t k = n; k < static_cast<std::size_t>(std::max(w, 0)); ++k) *p++ = ' ';
  if (f == TextField::bare) return put_text(p, t.data(), t.size());
  // unwritable texts never come here: the windows refuse them
  const char q = f == TextField::single_quoted ? '\'' : '"';
  *p++ = q;
  p = put_text(p, t.data(), t.size());
  *p++ = q;
  return p;
}

char* csv_text(char* p, const TextCell& c) {
  const std::string_view t(c.p, c.n);
  const bool quote = t.find_first_of(",\"") != std::string_view::npos ||
                     (!t.empty() && (t.front() == ' ' || t.back() == ' '));
  if (!quote) return put_text(p, t.data(), t.size());
  *p++ = '"';
  for (char ch : t) {
    if (ch == '"') *p++ = '"';
    *p++ = ch;
  }
  *p++ = '"';
  return p;
}

}  // namespace

char* format_csv_row(char* p, const OutFormat& fmt, double depth, const double* mean, const TextCell* cells) {
  const std::size_t ncol = fmt.source.size();
  p = format_fixed(p, depth, fmt.depth_decimals, 0);
  for (std::size_t i = 0; i < ncol; ++i) {
    *p++ = ',';
    const int s = fmt.source[i];
    const double v = mean[s];
    if (cells && fmt.text[static_cast<std::size_t>(s)]) [[unlikely]] {
      if (v == v) p = csv_text(p, cells[s]);
    } else if (v == v) [[likely]] {
      p = format_fixed(p, v, fmt.decimals, 0);
    }
  }
  *p++ = '\n';
  return p;
}

char* format_las_row(char* p, const OutFormat& fmt, double depth, const double* mean, const TextCell* cells) {
  std::size_t ncol = fmt.source.size();
  p = format_fixed(p, depth, fmt.depth_decimals, fmt.w0);
  for (std::size_t i = 0; i < ncol; ++i) {
    *p++ = fmt.sep;
    int s = fmt.source[i];
    int w = fmt.w[i];
    if (mean[s] == mean[s]) [[likely]] {
      if (cells && fmt.text[static_cast<std::size_t>(s)]) [[unlikely]]
        p = las_text(p, fmt, cells[s], w);
      else
        p = format_fixed(p, mean[s], fmt.decimals, w);
    } else {
      int n = static_cast<int>(fmt.null_text.size());
      for (int k = n; k < w; ++k) *p++ = ' ';
      std::memcpy(p, fmt.null_text.data(), static_cast<std::size_t>(n));
      p += n;
    }
  }
  std::memcpy(p, fmt.eol.data(), fmt.eol.size());
  return p + fmt.eol.size();
}

}  // namespace lasmean::las
