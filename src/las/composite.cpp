// The composite log: the inputs surveyed (their curves, units, depth
// ranges and directions), the union of their curves and the grid that
// spans them, then one run per input, the later ones into record files and
// the first through the merge into the output.
#include "las/composite.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "las/depth_unit.h"
#include "las/feed.h"
#include "las/grid.h"
#include "las/record_spool.h"
#include "las/setup.h"
#include "las/sink.h"
#include "las/windows.h"
#include "platform/chars.h"
#include "platform/format_fixed.h"
#include "platform/format_int.h"
#include "platform/text_in.h"

namespace lasmean::las {

namespace {

// A curve of an input, as its ~C line gives it.
struct CurveFacts {
  std::string name, unit, line;
};

// What the survey of one input found before any of the runs.
struct Source {
  std::string name;                // as given: messages and the splice note
  std::vector<CurveFacts> curves;  // after the depth; those its format says are text left out
  std::string depth_name;          // the depth's mnemonic
  DepthUnitFacts unit;             // the depth's unit as written
  bool has_depth_unit = false;     // its depths are converted (--depth-unit, or into the first input's unit)
  DepthUnit depth_unit = DepthUnit::metre;
  double first = 0, last = 0;  // its first and last rows' depths, converted
  bool dec = false;            // its rows run to smaller depths
  double step = 0;             // the first input's: its |STEP| converted, 0 when none
  int64_t step_line = 0;       // the line need_step names
};

// A written curve of the composite: its name and ~C line from the input it
// first appears in.
struct UnionCurve {
  CurveFacts facts;
  int from = 0;
};

// A curve of the union by name, as --curves names one: "GR:1" is the first
// GR too (a repeat's name is never that).
int find_union(const std::vector<UnionCurve>& u, std::string_view name) {
  for (std::size_t i = 0; i < u.size(); ++i)
    if (equal_nocase(u[i].facts.name, name)) return static_cast<int>(i);
  if (name.size() > 2 && name.substr(name.size() - 2) == ":1")
    return find_union(u, name.substr(0, name.size() - 2));
  return -1;
}

bool same_unit(const DepthUnitFacts& a, const DepthUnitFacts& b) {
  if (equal_nocase(a.spelling, b.spelling)) return true;
  return a.unit == b.unit && (a.unit == DepthUnit::metre || a.unit == DepthUnit::foot);
}

// The first and last rows' depths of a set-up input, through the run's own
// row feed (the rows' refusals are the run's): the first block's first
// row, and the tail's row when set-up read it, else the rows to their end.
Status read_range(Plan& p, TextIn& in, Diag& d, Source& s) {
  RowFeed f;
  open_feed(f, in, p.cols, p.rule, p.hdr.wrap, 0);
  bool got_first = false, got_last = p.end_from_tail;
  if (got_last) s.last = p.end;
  Status st = st_ok;
  while (RowBlock* b = next_rows(f)) {
    if (b->n > 0) {
      if (!got_first) s.first = b->v[0];
      got_first = true;
      if (!p.end_from_tail)
        s.last = b->v[static_cast<std::size_t>(b->n - 1) * static_cast<std::size_t>(b->width)];
    }
    if (b->err != RowErr::none) {
      st = refuse_rows(d, *b, f.line + b->err_line, p.cols.ncols);
      break;
    }
    if (got_first && got_last) break;
  }
  close_feed(f);
  if (st == st_ok && !got_first) return refuse(d, st_bad_input, About::input, p.hdr.a_line, Msg::no_rows);
  return st;
}

// One input surveyed: set up as a run of its own would be (but for the
// curves and the grid, which the composite settles), its depths in the
// output's unit.
Status survey(const Options& opt, std::size_t i, const std::vector<Source>& done, Source& s, Diag& d) {
  Options o = opt;
  o.in = s.name;
  o.also_in.clear();
  o.composite_part = true;  // its text curves stay out: the spools hold numbers
  o.has_curves = o.has_start = o.has_end = false;
  o.curves.clear();
  o.curve_methods.clear();
  for (int round = 0; round < 2; ++round) {
    Plan p;
    p.opt = o;
    TextIn in;
    Status st = set_up(p, in, d);
    if (st == st_ok && i > 0 && !opt.has_depth_unit && round == 0) {
      // Depths in another unit than the first input's are converted into
      // it; a unit that is neither metres nor feet cannot be.
      const Source& f = done[0];
      s.unit = depth_unit_of(p.hdr);
      if (!same_unit(s.unit, f.unit)) {
        const bool known = [](DepthUnit u) {
          return u == DepthUnit::metre || u == DepthUnit::foot;
        }(s.unit.unit);
        if (!known || !(f.unit.unit == DepthUnit::metre || f.unit.unit == DepthUnit::foot)) {
          close_text_in(in);
          return refuse(d, st_bad_setup, About::input, 0, Msg::depth_units_differ,
                        {shown(s.unit.spelling.empty() ? "\"\"" : s.unit.spelling),
                         shown(f.unit.spelling.empty() ? "\"\"" : f.unit.spelling), shown(f.name)});
        }
        close_text_in(in);
        o.has_depth_unit = s.has_depth_unit = true;
        o.depth_unit = s.depth_unit = f.unit.unit;
        continue;  // set up again, its depths converted
      }
    }
    if (st == st_ok) {
      if (i == 0) s.unit = depth_unit_of(p.hdr);
      s.has_depth_unit = o.has_depth_unit;
      s.depth_unit = o.depth_unit;
      const Header& h = p.hdr;
      s.depth_name = h.curves[0].name;
      for (std::size_t c = 1; c < h.curves.size(); ++c) {
        if (h.curves[c].kind == CurveKind::text) continue;
        HeaderLine l = line_at(h, h.curves[c].line);
        s.curves.push_back({h.curves[c].name,
                            std::string(l.text.substr(l.item.dot + 1, l.item.unit_e - l.item.dot - 1)),
                            std::string(l.text)});
      }
      s.step = p.have_step ? p.step : 0;
      s.step_line = p.step_line;
      if (i == 0 && !p.have_step && !opt.has_step)
        st = refuse(d, st_bad_setup, About::input, p.step_line, Msg::need_step);
    }
    if (st == st_ok) st = read_range(p, in, d, s);
    close_text_in(in);
    if (st != st_ok) return st;
    if (s.last != s.first)
      s.dec = s.last < s.first;
    else
      s.dec = i > 0 && done[0].dec;  // one depth: the first input's direction
    return st_ok;
  }
  return st_ok;
}

// A later input's part: its rows into its record file.
struct SpoolPart final : RunPart {
  const Grid* grid = nullptr;
  const std::vector<UnionCurve>* curves = nullptr;
  RecordSpool spool;
  std::vector<int> col_of;  // per union curve: the input's read column, -1 when it lacks it

  Status planned(Plan& p, Diag&) override {
    p.onto = grid;
    spool.width = p.read_n;
    col_of.assign(curves->size(), -1);
    for (int r = 0; r < p.read_n; ++r) {
      const std::string& n =
          p.hdr.curves[static_cast<std::size_t>(p.read_curve[static_cast<std::size_t>(r)])].name;
      const int u = find_union(*curves, n);
      if (u >= 0) col_of[static_cast<std::size_t>(u)] = r;
    }
    return st_ok;
  }
  RowOut& rows(Sink&) override { return spool; }
  bool own_output() const override { return false; }
  // A column its first rows showed to be text is still read, as zeros,
  // but its run writes it nowhere: nor may the merge take it.
  void done(const Plan& p, Diag&) override {
    for (int& c : col_of)
      if (c >= 0 && std::find(p.fmt.source.begin(), p.fmt.source.end(), c) == p.fmt.source.end()) c = -1;
  }
};

// Output rows from one input for one curve: the ranges of consecutive rows,
// the first few kept, the rest counted.
struct Ranges {
  static constexpr std::size_t kept = 8;
  int64_t lo = -1, hi = -1;  // the range still open
  std::vector<std::pair<int64_t, int64_t>> closed;
  int64_t more = 0;
  void finish() {
    if (lo < 0) return;
    if (closed.size() < kept)
      closed.emplace_back(lo, hi);
    else
      ++more;
    lo = hi = -1;
  }
  void take(int64_t k) {
    if (lo >= 0 && hi == k - 1) {
      hi = k;
      return;
    }
    finish();
    lo = hi = k;
  }
};

// The first input's part: its rows merged with the record files, then the
// output.
struct MergePart final : RunPart, RowOut {
  const Grid* grid = nullptr;
  const std::vector<UnionCurve>* curves = nullptr;
  const std::vector<int>* written = nullptr;  // per output column: its union curve
  const std::vector<Source>* sources = nullptr;
  std::vector<SpoolPart*> spools;
  Sink* sink = nullptr;
  int r1 = 0;                 // the first input's read columns
  std::vector<int> union_of;  // per value of a merged row: its union curve
  std::vector<double> merged, nan_row;
  std::vector<const double*> rec;  // per spooled input: its record of the row
  std::vector<Ranges> ranges;      // value v of a row, input i: [v * inputs + i]

  Status planned(Plan& p, Diag&) override {
    p.onto = grid;
    r1 = p.read_n;
    std::vector<int> read_of(curves->size(), -1);  // per union curve: the first input's read column
    union_of.assign(static_cast<std::size_t>(r1), -1);
    for (int r = 0; r < r1; ++r) {
      const std::string& n =
          p.hdr.curves[static_cast<std::size_t>(p.read_curve[static_cast<std::size_t>(r)])].name;
      const int u = find_union(*curves, n);
      read_of[static_cast<std::size_t>(u)] = r;
      union_of[static_cast<std::size_t>(r)] = u;
    }
    // The output's columns in the union's order; the curves the first
    // input lacks take their ~C lines from the input they first appear in.
    std::vector<int> other_of(curves->size(), -1);
    p.fmt.chosen.clear();
    p.fmt.source.clear();
    p.fmt.other.clear();
    for (int u : *written) {
      const auto uu = static_cast<std::size_t>(u);
      if (read_of[uu] >= 0) {
        p.fmt.chosen.push_back(p.read_curve[static_cast<std::size_t>(read_of[uu])]);
        p.fmt.source.push_back(read_of[uu]);
        continue;
      }
      if (other_of[uu] < 0) {
        other_of[uu] = static_cast<int>(p.fmt.other.size());
        const CurveFacts& c = (*curves)[uu].facts;
        p.fmt.other.push_back({c.name, c.unit, c.line});
        union_of.push_back(u);
      }
      p.fmt.chosen.push_back(-1 - other_of[uu]);
      p.fmt.source.push_back(r1 + other_of[uu]);
    }
    merged.assign(union_of.size() + 1, 0.0);
    nan_row.assign(static_cast<std::size_t>(r1) + 1, std::numeric_limits<double>::quiet_NaN());
    rec.assign(spools.size(), nullptr);
    ranges.assign(union_of.size() * (spools.size() + 1), Ranges{});
    return st_ok;
  }
  RowOut& rows(Sink& s) override {
    sink = &s;
    return *this;
  }
  bool own_output() const override { return true; }

  Take start(const Grid& g, int64_t K, bool end_known) override { return sink->start(g, K, end_known); }
  bool row(int64_t k, const double* v, const TextCell*) override {
    for (std::size_t i = 0; i < spools.size(); ++i) {
      bool ok;
      rec[i] = spools[i]->spool.at(k, ok);
      if (!ok) {
        sink->spool_errno = spools[i]->spool.err_no;
        return false;
      }
    }
    const std::size_t inputs = spools.size() + 1;
    for (std::size_t j = 0; j < union_of.size(); ++j) {
      double x = j < static_cast<std::size_t>(r1) ? v[j] : std::numeric_limits<double>::quiet_NaN();
      std::size_t from = 0;
      if (std::isnan(x)) {
        from = inputs;  // none
        for (std::size_t i = 0; i < spools.size(); ++i) {
          const int c = spools[i]->col_of[static_cast<std::size_t>(union_of[j])];
          if (!rec[i] || c < 0 || std::isnan(rec[i][c])) continue;
          x = rec[i][c];
          from = i + 1;
          break;
        }
      }
      merged[j] = x;
      if (from < inputs) ranges[j * inputs + from].take(k);
    }
    return sink->row(k, merged.data(), nullptr);
  }
  bool null_rows(int64_t k, int64_t n) override {
    for (int64_t i = 0; i < n; ++i)
      if (!row(k + i, nan_row.data(), nullptr)) return false;
    return true;
  }

  // For each written curve, which input gave which output depths.
  void done(const Plan&, Diag& d) override {
    const std::size_t inputs = spools.size() + 1;
    const int dec = sink->fmt.depth_decimals;
    auto depth = [&](int64_t k) {
      char b[fixed_field_max];
      return std::string(b, format_fixed(b, depth_at(sink->g, k), dec, 0));
    };
    std::vector<char> told(curves->size(), 0);
    for (int u : *written) {
      if (told[static_cast<std::size_t>(u)]) continue;
      told[static_cast<std::size_t>(u)] = 1;
      const std::size_t j =
          static_cast<std::size_t>(std::find(union_of.begin(), union_of.end(), u) - union_of.begin());
      // A text curve the first rows left out is not written: no note.
      if (std::find(sink->fmt.source.begin(), sink->fmt.source.end(), static_cast<int>(j)) ==
          sink->fmt.source.end())
        continue;
      std::string list;
      for (std::size_t i = 0; i < inputs; ++i) {
        Ranges& r = ranges[j * inputs + i];
        r.finish();
        if (r.closed.empty()) continue;
        if (!list.empty()) list += "; ";
        list += shown((*sources)[i].name);
        for (std::size_t n = 0; n < r.closed.size(); ++n) {
          list += n == 0 ? " " : ", ";
          list += depth(r.closed[n].first);
          list += "..";
          list += depth(r.closed[n].second);
        }
        if (r.more > 0) {
          list += ' ';
          list += message(d.lang, Msg::splice_more, {int_text(r.more)});
        }
      }
      const std::string& name = (*curves)[static_cast<std::size_t>(u)].facts.name;
      if (list.empty())
        hold_note(d, About::output, 0, Msg::splice_none, {shown(name)});
      else
        hold_note(d, About::output, 0, Msg::splice_note, {shown(name), list});
    }
  }
};

// The options of one input's run onto the composite grid: the written
// curves it holds (by its own names), their methods, its depth unit.
Options part_options(const Options& opt, const Source& s, const std::vector<UnionCurve>& curves,
                     const std::vector<int>& written, const Grid& g, double end) {
  Options o = opt;
  o.in = s.name;
  o.also_in.clear();
  o.composite_part = true;  // its text curves stay out: the spools hold numbers
  o.has_step = o.has_interval = o.has_start = o.has_end = true;
  o.step = g.step;
  o.interval = 2 * g.half;
  o.start = g.start;
  o.end = end;
  o.has_depth_unit = s.has_depth_unit;
  o.depth_unit = s.depth_unit;
  auto own_name = [&](std::string_view name) -> const std::string* {
    for (const CurveFacts& c : s.curves)
      if (equal_nocase(c.name, name)) return &c.name;
    return nullptr;
  };
  // Without --curves each input reads its own default set (a text curve
  // left out with its note, as a run of that file leaves it out); with it,
  // the curves named that it holds.
  o.curves.clear();
  std::vector<char> taken(curves.size(), 0);
  for (int u : written) {
    if (!opt.has_curves) break;
    const std::string* n = own_name(curves[static_cast<std::size_t>(u)].facts.name);
    if (!n || taken[static_cast<std::size_t>(u)]) continue;
    taken[static_cast<std::size_t>(u)] = 1;
    o.curves.push_back(*n);
  }
  o.curve_methods.clear();
  for (const MethodFor& m : opt.curve_methods)
    if (const std::string* n = own_name(m.curve)) o.curve_methods.push_back({*n, m.method});
  return o;
}

Status run_all(const Options& opt, const RunEnv& env, Diag& d) {
  std::vector<Source> src(1 + opt.also_in.size());
  src[0].name = opt.in;
  for (std::size_t i = 0; i < opt.also_in.size(); ++i) src[i + 1].name = opt.also_in[i];
  // Each input's first and last rows are read before its data: only a
  // regular file has them before the rows are read. Nor may the output be
  // any of them.
  struct stat out_st {};
  const bool out_exists = ::stat(opt.out.c_str(), &out_st) == 0;
  for (Source& s : src) {
    d.in_name = s.name;
    struct stat st {};
    if (::stat(s.name.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      return refuse(d, st_no_input, About::input, 0, Msg::composite_not_regular);
    if (out_exists && st.st_dev == out_st.st_dev && st.st_ino == out_st.st_ino)
      return refuse(d, st_no_output, About::output, 0, Msg::same_file);
  }
  for (std::size_t i = 0; i < src.size(); ++i) {
    d.in_name = src[i].name;
    if (Status st = survey(opt, i, src, src[i], d); st != st_ok) return st;
  }
  // The union of the curves, in order of first appearance.
  std::vector<UnionCurve> curves;
  for (std::size_t i = 0; i < src.size(); ++i)
    for (const CurveFacts& c : src[i].curves)
      if (find_union(curves, c.name) < 0) curves.push_back({c, static_cast<int>(i)});
  d.in_name = src[0].name;
  std::vector<int> written;  // per output column: its union curve
  if (opt.has_curves) {
    for (const std::string& want : opt.curves) {
      const int u = find_union(curves, want);
      if (u >= 0) {
        written.push_back(u);
        continue;
      }
      for (const Source& s : src)
        if (equal_nocase(s.depth_name, want))
          return refuse(d, st_bad_setup, About::input, 0, Msg::depth_is_curve, {shown(want)});
      std::string list;
      for (const UnionCurve& c : curves) list += (list.empty() ? "" : ", ") + c.facts.name;
      return refuse(d, st_bad_setup, About::input, 0, Msg::unknown_curve, {shown(want), shown(list)});
    }
  } else {
    for (std::size_t u = 0; u < curves.size(); ++u) written.push_back(static_cast<int>(u));
  }
  for (const MethodFor& m : opt.curve_methods) {
    const int u = find_union(curves, m.curve);
    if (u < 0 || std::find(written.begin(), written.end(), u) == written.end())
      return refuse(d, st_bad_setup, About::input, 0, Msg::method_not_written, {shown(m.curve)});
  }
  // One unit per curve: a curve's unit wherever it is written must be the
  // one of the input it first appears in.
  for (int u : written) {
    const UnionCurve& uc = curves[static_cast<std::size_t>(u)];
    for (const Source& s : src)
      for (const CurveFacts& c : s.curves)
        if (equal_nocase(c.name, uc.facts.name) && !equal_nocase(c.unit, uc.facts.unit)) {
          d.in_name = s.name;
          return refuse(d, st_bad_setup, About::input, 0, Msg::curve_unit_differs,
                        {shown(c.name), shown(c.unit.empty() ? "\"\"" : c.unit),
                         shown(uc.facts.unit.empty() ? "\"\"" : uc.facts.unit),
                         shown(src[static_cast<std::size_t>(uc.from)].name)});
        }
  }
  // The grid: the first input's step and direction, spanning every input.
  const bool dec = src[0].dec;
  Plan pg;  // what the grid's checks go by
  pg.opt = opt;
  pg.step = opt.has_step ? opt.step : src[0].step;
  pg.interval = opt.has_interval ? opt.interval : pg.step;
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (const Source& s : src) {
    lo = std::min({lo, s.first, s.last});
    hi = std::max({hi, s.first, s.last});
  }
  const double start = opt.has_start ? opt.start : dec ? hi : lo;
  const double end = opt.has_end ? opt.end : dec ? lo : hi;
  if (Status st = check_step_moves(pg, d, start); st != st_ok) return st;
  if (Status st = check_step_moves(pg, d, end); st != st_ok) return st;
  const Grid g = make_grid(dec, start, end, pg.step, pg.interval);
  const int64_t K = grid_rows(g);
  if (Status st = check_row_count(pg, d, start, end, K); st != st_ok) return st;
  if (K == 0)
    return refuse(d, st_bad_setup, About::input, 0, Msg::no_output_depth, {shortest(start), shortest(end)});
  // The later inputs, each into its record file; then the first, merged.
  std::vector<std::unique_ptr<SpoolPart>> parts;
  for (std::size_t i = 1; i < src.size(); ++i) {
    auto part = std::make_unique<SpoolPart>();
    part->grid = &g;
    part->curves = &curves;
    part->spool.dir = env.spool_dir;
    d.in_name = src[i].name;
    int64_t rows = 0;
    Status st = run_part(part_options(opt, src[i], curves, written, g, end), *part, env, d, rows);
    if ((st == st_write_fail && part->spool.err_no) || (st == st_ok && !part->spool.finish()))
      return refuse(d, st_write_fail, About::temp_folder, 0, Msg::spool_failed, {reason(part->spool.err_no)});
    if (st != st_ok) return st;
    parts.push_back(std::move(part));
  }
  MergePart merge;
  merge.grid = &g;
  merge.curves = &curves;
  merge.written = &written;
  merge.sources = &src;
  for (auto& p : parts) merge.spools.push_back(p.get());
  d.in_name = src[0].name;
  int64_t rows = 0;
  return run_part(part_options(opt, src[0], curves, written, g, end), merge, env, d, rows);
}

}  // namespace

Status run_composite(const Options& opt, const RunEnv& env, Diag& d) {
  d.out_name = opt.out;
  d.temp_folder = env.spool_dir;
  d.progress = env.progress;
  return run_all(opt, env, d);
}

}  // namespace lasmean::las
