// Header rewriting and row formatting of the LAS run.
#include "las/writer.h"

#include <algorithm>
#include <charconv>
#include <cstring>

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

bool blank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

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
    if (!blank(line[i])) blanks_only = false;
  if (value.size() <= room && blanks_only && (ve == colon || blank(line[ve]) || ve == it.value_e)) {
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

void plan_columns(const Header& h, Layout& lay, double first, double last) {
  lay.names.clear();
  lay.names.push_back(h.curves[0].name);
  for (int c : lay.chosen) lay.names.push_back(h.curves[static_cast<std::size_t>(c)].name);
  int a = static_cast<int>(fixed(first, lay.depth_decimals).size());
  int b = static_cast<int>(fixed(last, lay.depth_decimals).size());
  lay.w0 = std::max({3 + static_cast<int>(lay.names[0].size()), a, b});
  lay.w.clear();
  for (std::size_t i = 1; i < lay.names.size(); ++i)
    lay.w.push_back(std::max(
        {static_cast<int>(lay.names[i].size()), lay.decimals + 7, static_cast<int>(lay.null_text.size())}));
}

std::string output_header(const Header& h, const Layout& lay, Lang lang, double first, double last,
                          double step) {
  const std::string& eol = lay.eol;
  std::string out;
  std::string strt = fixed(first, lay.depth_decimals), stop = fixed(last, lay.depth_decimals),
              stp = fixed(step, lay.depth_decimals);
  const HeaderLine* depth_line = &h.lines[h.curves[0].line];
  std::string unit =
      depth_line->text.substr(depth_line->item.dot + 1, depth_line->item.unit_e - depth_line->item.dot - 1);
  // Lines the ~W section lacks, put behind its last item.
  std::string missing;
  auto add_missing = [&](const char* mnem, const std::string& u, const std::string& v, const std::string& d) {
    missing += std::string(" ") + mnem + "." + u;
    int pad = 24 - static_cast<int>(u.size()) - static_cast<int>(v.size());
    missing.append(static_cast<std::size_t>(std::max(1, pad)), ' ');
    missing += v + " : " + d + eol;
  };
  if (h.strt < 0) add_missing("STRT", unit, strt, "START DEPTH");
  if (h.stop < 0) add_missing("STOP", unit, stop, "STOP DEPTH");
  if (h.step < 0) add_missing("STEP", unit, stp, "STEP");
  if (h.null_ < 0)
    add_missing("NULL", "", lay.null_text, message(lang, Msg::null_line_description, {lay.null_text}));
  bool has_w = false;
  for (const HeaderLine& l : h.lines)
    if (l.section && l.sect == 'w') has_w = true;
  int insert_after = h.last_w_item;
  if (insert_after < 0) {
    for (std::size_t i = 0; i < h.lines.size(); ++i)
      if (h.lines[i].section && h.lines[i].sect == 'w') {
        insert_after = static_cast<int>(i);
        break;
      }
  }
  bool curves_written = false;
  for (std::size_t i = 0; i < h.lines.size(); ++i) {
    const HeaderLine& l = h.lines[i];
    int idx = static_cast<int>(i);
    if (!has_w && !missing.empty() && idx == h.first_c) {
      out += "~Well Information" + eol + missing;
      missing.clear();
    }
    if (l.sect == 'c' && !l.section) {
      if (l.comment) {
        // Comments before the curve lines and after them keep their place;
        // those between them go with the lines they stood among.
        if (!curves_written || i > h.curves.back().line) out += l.text + eol;
        continue;
      }
      if (!l.item.ok) continue;
      if (!curves_written) {
        out += depth_line->text + eol;
        for (int c : lay.chosen) out += h.lines[h.curves[static_cast<std::size_t>(c)].line].text + eol;
        curves_written = true;
      }
      continue;
    }
    if (idx == h.wrap_line)
      out += replace_value(l.text, l.item, "NO") + eol;
    else if (idx == h.strt)
      out += replace_value(l.text, l.item, strt) + eol;
    else if (idx == h.stop)
      out += replace_value(l.text, l.item, stop) + eol;
    else if (idx == h.step)
      out += replace_value(l.text, l.item, stp) + eol;
    else
      out += l.text + eol;
    if (idx == insert_after && !missing.empty()) {
      out += missing;
      missing.clear();
    }
  }
  if (!missing.empty()) out += "~Well Information" + eol + missing;
  out += "~A";
  out.append(static_cast<std::size_t>(lay.w0 - 2 - static_cast<int>(lay.names[0].size())), ' ');
  out += lay.names[0];
  for (std::size_t i = 1; i < lay.names.size(); ++i) {
    out += ' ';
    out.append(static_cast<std::size_t>(lay.w[i - 1] - static_cast<int>(lay.names[i].size())), ' ');
    out += lay.names[i];
  }
  out += eol;
  return out;
}

std::size_t row_max(const Layout& lay) {
  // A field is as wide as its column (a long curve name widens it) or its
  // digits, and the formatter may use fixed_field_max bytes as scratch.
  auto field = [](int w) { return std::max(static_cast<std::size_t>(w), std::size_t{fixed_field_max}); };
  std::size_t most = field(lay.w0) + lay.eol.size();
  for (std::size_t i = 0; i < lay.source.size(); ++i) most += 1 + field(lay.w[i]);
  return most;
}

char* format_row(char* p, const Layout& lay, double depth, const double* mean) {
  std::size_t ncol = lay.source.size();
  p = format_fixed(p, depth, lay.depth_decimals, lay.w0);
  for (std::size_t i = 0; i < ncol; ++i) {
    *p++ = ' ';
    int s = lay.source[i];
    int w = lay.w[i];
    if (mean[s] == mean[s]) [[likely]] {
      p = format_fixed(p, mean[s], lay.decimals, w);
    } else {
      int n = static_cast<int>(lay.null_text.size());
      for (int k = n; k < w; ++k) *p++ = ' ';
      std::memcpy(p, lay.null_text.data(), static_cast<std::size_t>(n));
      p += n;
    }
  }
  std::memcpy(p, lay.eol.data(), lay.eol.size());
  return p + lay.eol.size();
}

}  // namespace lasmean::las
