// The set-up of a LAS run, from the input's name to the plan.
#include "las/setup.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <string>

#include "las/grid.h"
#include "platform/chars.h"
#include "platform/fd_io.h"
#include "platform/format_int.h"
#include "platform/text_in.h"

namespace lasmean::las {

namespace {

// What the ring of open windows may take: a sum and a count per window
// and curve. A grid that needs more is refused before any file is opened.
constexpr int64_t window_budget = int64_t(256) << 20;

Status open_input(Plan& p, TextIn& in, Diag& d) {
  if (p.src) {
    // A stream, read in turn: no identity the output must not overwrite,
    // no end to read the last row from.
    open_text_in_source(in, *p.src);
    in.ctrl_z_ends = false;
    return st_ok;
  }
  int fd = open_for_reading(p.opt.in, &p.in_stat);
  if (fd < 0) {
    const int e = errno;
    return refuse(d, st_no_input, About::input, 0, Msg::cannot_open_input, {reason(e)});
  }
  p.in_regular = S_ISREG(p.in_stat.st_mode);
  open_text_in(in, fd);
  in.ctrl_z_ends = false;
  return st_ok;
}

// The curve a name given in the options means: the name, or failing that
// "GR:1" for the first GR (which a repeat's name never is). 0 is the
// depth; -1 none.
int find_curve(const Header& h, std::string_view want) {
  for (std::size_t i = 0; i < h.curves.size(); ++i)
    if (equal_nocase(want, h.curves[i].name)) return static_cast<int>(i);
  for (std::size_t i = 0; i < h.curves.size(); ++i) {
    const Curve& c = h.curves[i];
    if (!c.repeat && c.name.size() + 2 == want.size() && equal_nocase(want, c.name + ":1"))
      return static_cast<int>(i);
  }
  return -1;
}

// The curve of a name, or the refusal of a name that is the depth or none.
Status curve_of(const Plan& p, Diag& d, std::string_view want, int& found) {
  const Header& h = p.hdr;
  found = find_curve(h, want);
  if (found == 0) return refuse(d, st_bad_setup, About::input, 0, Msg::depth_is_curve, {shown(want)});
  if (found < 0) {
    std::string list;
    for (std::size_t i = 1; i < h.curves.size(); ++i) list += (i > 1 ? ", " : "") + h.curves[i].name;
    return refuse(d, st_bad_setup, About::input, 0, Msg::unknown_curve, {shown(want), shown(list)});
  }
  return st_ok;
}

// Each curve's method: its own --method CURVE=NAME (the last given), else
// --method NAME, else the mean. A curve named must be one that is written.
Status resolve_methods(const Plan& p, Diag& d, std::vector<Method>& method_of) {
  method_of.assign(p.hdr.curves.size(), p.opt.method);
  for (const MethodFor& mf : p.opt.curve_methods) {
    int c;
    if (Status st = curve_of(p, d, mf.curve, c); st != st_ok) return st;
    if (std::find(p.fmt.chosen.begin(), p.fmt.chosen.end(), c) == p.fmt.chosen.end())
      return refuse(d, st_bad_setup, About::input, 0, Msg::method_not_written, {shown(mf.curve)});
    method_of[static_cast<std::size_t>(c)] = mf.method;
  }
  return st_ok;
}

}  // namespace

bool method_given(const Plan& p, int curve) {
  for (const MethodFor& mf : p.opt.curve_methods)
    if (find_curve(p.hdr, mf.curve) == curve) return true;
  return false;
}

namespace {

// The chosen curves and the columns to read, in ranges by the kind of
// their methods (in the order of the curves within each): a run of means
// reads them in the order they are written, as it always has.
Status choose_curves(Plan& p, Diag& d) {
  const Header& h = p.hdr;
  std::vector<int>& chosen = p.fmt.chosen;
  if (!p.opt.has_curves) {
    for (std::size_t i = 1; i < h.curves.size(); ++i) chosen.push_back(static_cast<int>(i));
  } else {
    for (const std::string& want : p.opt.curves) {
      int found;
      if (Status st = curve_of(p, d, want, found); st != st_ok) return st;
      chosen.push_back(found);
    }
  }
  std::vector<Method> method_of;
  if (Status st = resolve_methods(p, d, method_of); st != st_ok) return st;
  // A curve that its format (LAS 3.0) says is text is read only when its
  // method carries text (mode); otherwise it is left out, or refused when
  // named.
  for (std::size_t i = 0; i < chosen.size();) {
    const Curve& c = h.curves[static_cast<std::size_t>(chosen[i])];
    const Method m = method_of[static_cast<std::size_t>(chosen[i])];
    if (c.kind != CurveKind::text || (carries_text(m) && !p.opt.composite_part)) {
      ++i;
      continue;
    }
    if (method_given(p, chosen[i]))
      return refuse(d, st_bad_setup, About::input, 0, Msg::method_not_for_text,
                    {shown(c.name), shown("{" + c.format + "}"), method_name(m)});
    if (p.opt.has_curves)
      return refuse(d, st_bad_setup, About::input, 0, Msg::text_curve_named_format,
                    {shown(c.name), shown("{" + c.format + "}")});
    if (std::find(p.text_by_format.begin(), p.text_by_format.end(), chosen[i]) == p.text_by_format.end())
      p.text_by_format.push_back(chosen[i]);
    chosen.erase(chosen.begin() + static_cast<std::ptrdiff_t>(i));
  }
  std::vector<int> first;  // each chosen curve once, in the order first chosen
  p.cols.ncols = static_cast<int>(h.curves.size());
  p.cols.dlm = h.dlm;
  p.cols.text_nulls = p.opt.text_nulls;
  p.cols.slot.assign(static_cast<std::size_t>(p.cols.ncols), -1);
  for (int c : chosen)
    if (std::find(first.begin(), first.end(), c) == first.end()) first.push_back(c);
  auto kind = [&](int c) { return kind_of(method_of[static_cast<std::size_t>(c)]); };
  std::vector<int> read;  // the same, kind by kind
  for (WindowKind w : {WindowKind::mean, WindowKind::sum, WindowKind::min, WindowKind::max,
                       WindowKind::values, WindowKind::point})
    for (int c : first)
      if (kind(c) == w) read.push_back(c);
  p.cols.slot[0] = 0;
  ColumnKinds& k = p.kinds;
  for (int c : read) {
    p.cols.slot[static_cast<std::size_t>(c)] = 1 + p.read_n++;
    p.read_curve.push_back(c);
    Method m = method_of[static_cast<std::size_t>(c)];
    k.method.push_back(m);
    p.rule.transform.push_back(transform_of(m));
    p.rule.fill.push_back(kind_of(m) == WindowKind::min   ? std::numeric_limits<double>::infinity()
                          : kind_of(m) == WindowKind::max ? -std::numeric_limits<double>::infinity()
                                                          : 0.0);
  }
  // A mode column keeps its values as written: its key is their text; a
  // nearest column too, whose values may be texts (the first rows tell).
  for (std::size_t r = 0; r < read.size(); ++r) {
    if (!carries_text(k.method[r])) continue;
    if (p.cols.cell.empty()) {
      p.cols.cell.assign(static_cast<std::size_t>(p.cols.ncols), -1);
      k.cell.assign(read.size(), -1);
    }
    k.cell[r] = p.cols.cells;
    p.cols.cell[static_cast<std::size_t>(read[r])] = p.cols.cells++;
  }
  // The feed's workers make keys for the mode columns alone.
  p.rule.cell = k.cell;
  for (std::size_t r = 0; r < p.rule.cell.size(); ++r)
    if (k.method[r] != Method::mode) p.rule.cell[r] = -1;
  if (std::find_if(p.rule.cell.begin(), p.rule.cell.end(), [](int x) { return x >= 0; }) == p.rule.cell.end())
    p.rule.cell.clear();
  for (int c : chosen) p.fmt.source.push_back(p.cols.slot[static_cast<std::size_t>(c)] - 1);
  p.cols.width = 1 + p.read_n;
  auto end_of = [&](WindowKind w) {
    return static_cast<int>(std::find_if(read.begin(), read.end(), [&](int c) { return kind(c) > w; }) -
                            read.begin());
  };
  k.r = p.read_n;
  k.n_mean = end_of(WindowKind::mean);
  k.n_sum = end_of(WindowKind::sum);
  k.n_min = end_of(WindowKind::min);
  k.n_max = end_of(WindowKind::max);
  k.n_values = end_of(WindowKind::values);
  // A run of means stores the values as they are read: the rows' own loop.
  if (k.plain()) {
    p.rule.transform.clear();
    p.rule.fill.clear();
  }
  return st_ok;
}

// Every row is added to each open window, and each window keeps its own
// sums, so that a mean is the plain sum of its rows in row order: the ring
// grows with I/D and the curves. A run with a linear curve also holds up
// to a ring's worth of finished rows, R values each, until the rows above
// them are read. Beyond the budget the grid is refused.
Status check_window_budget(const Plan& p, Diag& d) {
  const bool linear =
      std::find(p.kinds.method.begin(), p.kinds.method.end(), Method::linear) != p.kinds.method.end();
  const int64_t per_slot =
      static_cast<int64_t>(sizeof(double) * (linear ? 2 : 1) + sizeof(int64_t)) * p.read_n;
  if (p.nslots <= window_budget / std::max<int64_t>(per_slot, 1)) return st_ok;
  // nslots <= 2^21 and read_n < 2^31: the product fits.
  const int64_t mb = (p.nslots * per_slot + (int64_t(1) << 20) - 1) >> 20;
  return refuse(d, st_bad_setup, About::input, 0, Msg::window_budget,
                {shortest(p.interval), shortest(p.step), int_text(p.read_n), int_text(mb),
                 int_text(window_budget >> 20)});
}

// The interval and the window ring for the output step.
Status lay_step(Plan& p, Diag& d) {
  p.interval = p.opt.has_interval ? p.opt.interval : p.step;
  if (p.interval / p.step > 1e6)
    return refuse(d, st_bad_setup, About::input, 0, Msg::ratio_too_large,
                  {shortest(p.interval), shortest(p.step)});
  p.nslots = 1;
  while (p.nslots < window_slots(p.interval, p.step)) p.nslots *= 2;
  return check_window_budget(p, d);
}

// --depth-unit: the input's depth unit, and the conversion into the one
// asked for. Nothing changes when the input is in that unit already.
Status settle_depth_unit(Plan& p, Diag& d) {
  if (!p.opt.has_depth_unit) return st_ok;
  const DepthUnit to = p.opt.depth_unit;
  const std::string_view to_text = to == DepthUnit::metre ? "m" : "ft";
  DepthUnitFacts f = depth_unit_of(p.hdr);
  if (f.unit == DepthUnit::other)
    return refuse(d, st_bad_setup, About::input, 0, Msg::depth_unit_unknown, {shown(f.spelling), to_text});
  if (f.unit == DepthUnit::none)
    return refuse(d, st_bad_setup, About::input, 0, Msg::depth_unit_missing, {to_text});
  if (f.unit == to) return st_ok;
  p.rule.depth.op = to == DepthUnit::metre ? DepthConv::Op::feet_to_metres : DepthConv::Op::metres_to_feet;
  p.fmt.depth_unit = unit_spelling(to, f.spelling, p.hdr.las3 && p.opt.format == OutKind::las);
  return st_ok;
}

Status settle_grid(Plan& p, Diag& d) {
  const Header& h = p.hdr;
  // In a LAS 3.0 file ~W's STEP is the log data's: for another group it
  // counts as missing.
  const bool own_step = well_describes_chosen(h);
  p.step_line = h.step_at.found() && own_step ? h.step_at.line : h.a_line;
  if (p.opt.has_step) {
    p.have_step = true;
    p.step = p.opt.step;
  } else if (own_step && h.has_step && h.step_value != 0) {
    p.have_step = true;
    p.step = std::fabs(p.rule.depth.apply(h.step_value));
  }
  if (p.have_step)
    if (Status st = lay_step(p, d); st != st_ok) return st;
  // A NULL line that holds no one number counts as none: the run takes
  // -999.25, says so, and the output's NULL line holds it.
  if (h.null_bad) {
    HeaderLine l = line_at(h, h.null_at.at);
    std::string value(l.text.substr(l.item.value_b, l.item.value_e - l.item.value_b));
    note(d, About::input, h.null_at.line, Msg::null_not_number, {shown(value)});
  }
  p.nulls.push_back(h.null_value);
  for (double v : p.opt.nulls) p.nulls.push_back(v);
  p.fmt.null_text = h.null_text;
  p.fmt.decimals = p.opt.decimals;
  p.fmt.eol = h.eol;
  p.fmt.las2 = h.las3 && p.opt.format == OutKind::las2;
  p.fmt.kind = p.opt.format;
  p.fmt.sep = p.fmt.las2 || h.dlm == Dlm::las2 || h.dlm == Dlm::space ? ' '
              : h.dlm == Dlm::comma                                   ? ','
                                                                      : '\t';
  p.fmt.well_as_read = !own_step;
  for (int i = 0; i < n_sentinels; ++i) {
    p.rule.sentinel_on[i] = !p.opt.keep_nulls;
    for (double v : p.nulls)
      if (v == sentinels[i]) p.rule.sentinel_on[i] = false;
  }
  if (!p.opt.keep_nulls) p.rule.nulls = p.nulls;
  // Without a NULL line the LAS default is taken: how often the data hold
  // it is told, since it may be a value there.
  p.rule.count_default = !h.null_at.found();
  return st_ok;
}

// The last output depth, when the options or the input's tail tell it
// before the rows are read.
void find_end(Plan& p, TextIn& in) {
  // Rows held in memory with the header end as a pipe's do: where they are
  // met.
  const int64_t data_end = p.hdr.held ? -1 : end_data_at_padding(in);  // -1 unless a regular file
  if (p.opt.has_end) {
    p.end_known = true;
    p.end = p.opt.end;
  } else if (p.in_regular && data_end >= 0) {  // a stream has no end to read before its rows
    TailRead t = read_tail(in.fd, text_in_offset(in), data_end, p.cols, p.hdr.wrap);
    p.tail_off = t.line_off;
    if (t.kind == Tail::row) {
      p.end_known = p.end_from_tail = true;
      p.end = p.rule.depth.apply(t.depth);
    } else if (t.kind != Tail::section) {
      // The rows refuse the last line (or there is none), so reading them
      // will fail there or before: nothing is written meanwhile. Behind a
      // title the end is not known until the rows reach it.
      p.rows_discarded = true;
    }
  }
}

// What the options and the input's tail tell of the grid before the rows
// are read, checked before any file is opened.
Status check_grid(const Plan& p, Diag& d) {
  if (!p.have_step) return st_ok;  // refused once the rows show whether a step is needed
  if (p.opt.has_start)
    if (Status st = check_step_moves(p, d, p.opt.start); st != st_ok) return st;
  if (p.end_known)
    if (Status st = check_step_moves(p, d, p.end); st != st_ok) return st;
  if (p.opt.has_start && p.end_known) {
    // The rows' direction is not known yet; one of the two grids is empty.
    int64_t rows = std::max(grid_rows(make_grid(false, p.opt.start, p.end, p.step, p.interval)),
                            grid_rows(make_grid(true, p.opt.start, p.end, p.step, p.interval)));
    return check_row_count(p, d, p.opt.start, p.end, rows);
  }
  return st_ok;
}

}  // namespace

Status settle_step(Plan& p, Diag& d) {
  if (Status st = lay_step(p, d); st != st_ok) return st;
  return check_grid(p, d);
}

Status check_step_moves(const Plan& p, Diag& d, double depth) {
  if (step_moves(depth, p.step)) return st_ok;
  return refuse(d, st_bad_setup, About::input, 0, Msg::step_too_small, {shortest(p.step), shortest(depth)});
}

Status check_row_count(const Plan& p, Diag& d, double start, double end, int64_t rows) {
  if (rows <= p.opt.max_rows) return st_ok;
  return refuse(d, st_bad_setup, About::input, 0, Msg::too_many_rows,
                {shortest(start), shortest(end), shortest(p.step), int_text(p.opt.max_rows)});
}

Status set_up(Plan& p, TextIn& in, Diag& d) {
  if (Status st = open_input(p, in, d); st != st_ok) return st;
  HeaderWant want;
  want.has_group = p.opt.has_group;
  want.group = p.opt.group;
  HeaderResult hr = read_header(in, p.hdr, want);
  if (hr.err != HeaderError::none) return refuse_header(d, hr);
  const Header& h = p.hdr;
  if (h.held) {
    // The group was chosen at the input's end: its rows were read with the
    // header, and are read from there.
    open_text_in_bytes(in, h.held_rows);
    in.line = h.a_line + 1;
  }
  if (h.alone)
    hold_note(d, About::input, 0, Msg::group_alone, {h.groups[static_cast<std::size_t>(h.chosen)].name});
  if (Status st = choose_curves(p, d); st != st_ok) return st;
  if (Status st = settle_depth_unit(p, d); st != st_ok) return st;
  if (Status st = settle_grid(p, d); st != st_ok) return st;
  find_end(p, in);
  return check_grid(p, d);
}

}  // namespace lasmean::las
