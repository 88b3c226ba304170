// Option parsing of the LAS run.
#include "las/options.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "platform/chars.h"
#include "platform/format_int.h"
#include "platform/scan_double.h"
#include "platform/truncate.h"

namespace lasmean::las {

namespace {

// Turns the command line into Options and BatchOptions in one pass over argv, driven by a table
// that gives each option the kind of value it takes. Both public parse_options functions run the
// same loop, and a null BatchOptions pointer hides the batch's options from it. Positional
// arguments are only collected during the pass and get their roles after it, since --out-dir may
// follow them and changes what they mean. The first refusal ends the pass with its message in err,
// leaving whatever was already stored in place.
enum class Kind { flag, number, positive, text, decimals, count, word, path, jobs, method };

struct OptionDef {
  const char* name;
  Kind kind;
  bool batch = false;  // an option of the batch alone
};

// A row here only gets an option recognised and its value checked by kind; parse then stores it by
// name. A new word option without its own branch would be read as --format, and a new path option
// as --manifest.
constexpr OptionDef option_defs[] = {
    {"--las", Kind::flag},           {"--keep-nulls", Kind::flag},     {"--step", Kind::positive},
    {"--interval", Kind::positive},  {"--start", Kind::number},        {"--end", Kind::number},
    {"--curves", Kind::text},        {"--null", Kind::number},         {"--decimals", Kind::decimals},
    {"--max-rows", Kind::count},     {"--out-dir", Kind::path, true},  {"--recursive", Kind::flag, true},
    {"--jobs", Kind::jobs, true},    {"--manifest", Kind::path, true}, {"--skip-done", Kind::flag, true},
    {"--parents", Kind::flag, true}, {"--no-text-nulls", Kind::flag},  {"--group", Kind::word},
    {"--format", Kind::word},        {"--depth-unit", Kind::word},     {"--method", Kind::method},
};

// Blank items are dropped, so "GR, ,RHOB" gives GR and RHOB. The list is cleared first, so a
// repeated --curves replaces the earlier one.
void split_curves(std::string_view list, std::vector<std::string>& out) {
  out.clear();
  std::size_t i = 0;
  for (;;) {
    std::size_t c = list.find(',', i);
    std::string_view item = list.substr(i, c == std::string_view::npos ? std::string_view::npos : c - i);
    while (!item.empty() && is_blank(item.front())) item.remove_prefix(1);
    while (!item.empty() && is_blank(item.back())) item.remove_suffix(1);
    if (!item.empty()) out.emplace_back(item);
    // Tested after the item is stored, because the last item has no comma behind it.
    if (c == std::string_view::npos) break;
    i = c + 1;
  }
}

// "NAME" for every curve, or "CURVE=NAME" for one: split at the last "=",
// as a method's name holds none.
bool parse_method(std::string_view value, Lang lang, Options& opt, std::string& err) {
  std::size_t eq = value.rfind('=');
  std::string_view name = eq == std::string_view::npos ? value : value.substr(eq + 1);
  std::string_view curve = eq == std::string_view::npos ? std::string_view() : value.substr(0, eq);
  // An empty value and "=rms" both count as missing. "GR=" passes this test and goes on to the
  // name lookup with an empty name, which the message shows as a pair of quotes.
  if (value.empty() || (eq != std::string_view::npos && curve.empty())) {
    err = message(lang, Msg::missing_value, {"--method"});
    return false;
  }
  Method m;
  if (!method_named(name, m)) {
    err = message(lang, Msg::bad_method, {name.empty() ? std::string_view("\"\"") : name});
    return false;
  }
  if (eq == std::string_view::npos) {
    opt.has_method = true;
    opt.method = m;
  } else {
    opt.curve_methods.push_back({std::string(curve), m});
  }
  return true;
}

// A positional argument, and whether it came after "--" (where "-" is a
// file of that name, not the list on standard input).
struct Positional {
  // A view into argv, copied into a string only once the argument's role is known.
  std::string_view arg;
  bool after_dashes;
};

// The positional arguments of a batch: every one an IN.
bool batch_inputs(const std::vector<Positional>& files, Lang lang, BatchOptions& bo, std::string& err) {
  if (files.empty()) {
    err = message(lang, Msg::need_inputs);
    return false;
  }
  for (const Positional& f : files) {
    if (f.arg == "-" && !f.after_dashes) {
      if (bo.list_at >= 0) {
        err = message(lang, Msg::list_twice);
        return false;
      }
      // Taken before the push below, so it is the index the "-" itself is about to get.
      bo.list_at = static_cast<int>(bo.ins.size());
    }
    bo.ins.emplace_back(f.arg);
  }
  // Tested after the whole command line is read, as the two options may come in either order.
  if (bo.skip_done && bo.manifest_stdout) {
    err = message(lang, Msg::skip_done_needs_file);
    return false;
  }
  return true;
}

// bo == nullptr: a run of one file, which knows no batch option.
bool parse(int argc, const char* const* argv, Lang lang, Options& opt, BatchOptions* bo, std::string& err) {
  std::vector<Positional> files;
  std::string_view batch_option;  // the first batch option met, for a refusal without --out-dir
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (options_end || a.size() < 2 || a[0] != '-') {
      files.push_back({a, options_end});  // "-" alone is a file name too
      continue;
    }
    if (a == "--") {
      options_end = true;
      continue;
    }
    // A negative number standing alone, such as "-5", is refused here too; as the value of --start
    // it never reaches this test.
    if (a[1] != '-') {  // there are no one-letter options
      err = message(lang, Msg::unknown_option, {a});
      return false;
    }
    std::string_view name = a, value;
    bool has_value = false;
    // Split at the first "=", so "--method=GR=rms" leaves "GR=rms" as the value for parse_method
    // to split again.
    if (std::size_t eq = a.find('='); eq != std::string_view::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
      has_value = true;
    }
    const OptionDef* def = nullptr;
    // Skipping the batch rows when bo is null also keeps the branches below from dereferencing it:
    // they touch bo only for batch options.
    for (const OptionDef& s : option_defs)
      if (name == s.name && (bo || !s.batch)) def = &s;
    if (!def) {
      err = message(lang, Msg::unknown_option, {name});
      return false;
    }
    // Only remembered here, because --out-dir may still come later; the refusal waits for the end
    // of the loop.
    if (def->batch && name != "--out-dir" && batch_option.empty()) batch_option = def->name;
    if (def->kind == Kind::flag) {
      if (has_value) {
        err = message(lang, Msg::unknown_option, {a});
        return false;
      }
      if (name == "--keep-nulls") opt.keep_nulls = true;
      if (name == "--no-text-nulls") opt.text_nulls = false;
      if (name == "--recursive") bo->recursive = true;
      if (name == "--skip-done") bo->skip_done = true;
      if (name == "--parents") bo->parents = true;
      continue;
    }
    if (!has_value) {
      if (i + 1 >= argc) {
        err = message(lang, Msg::missing_value, {name});
        return false;
      }
      // The next argument is taken whatever it looks like, which lets "--start -5" work.
      value = argv[++i];
    }
    if (def->kind == Kind::word) {
      if (value.empty()) {
        err = message(lang, Msg::missing_value, {name});
        return false;
      }
      if (name == "--group") {
        opt.has_group = true;
        opt.group = value;
      } else if (name == "--depth-unit") {
        opt.has_depth_unit = true;
        if (equal_nocase(value, "m")) {
          opt.depth_unit = DepthUnit::metre;
        } else if (equal_nocase(value, "ft")) {
          opt.depth_unit = DepthUnit::foot;
        } else {
          err = message(lang, Msg::bad_depth_unit, {value});
          return false;
        }
      } else if (value == "las" || value == "las2" || value == "csv") {
        opt.format = value == "las" ? OutKind::las : value == "las2" ? OutKind::las2 : OutKind::csv;
      } else {
        // The format names are compared exactly, so "LAS" ends here.
        err = message(lang, Msg::bad_format, {value});
        return false;
      }
      continue;
    }
    if (def->kind == Kind::path) {
      if (value.empty()) {
        err = message(lang, Msg::missing_value, {name});
        return false;
      }
      if (name == "--out-dir") {
        bo->batch = true;
        bo->out_dir = value;
      } else {
        // Both fields are set each time, so the last --manifest wins whether it names a file or
        // "-".
        bo->manifest_stdout = value == "-";
        bo->manifest = bo->manifest_stdout ? std::string_view() : value;
      }
      continue;
    }
    if (def->kind == Kind::method) {
      if (!parse_method(value, lang, opt, err)) return false;
      continue;
    }
    if (def->kind == Kind::text) {
      opt.has_curves = true;
      split_curves(value, opt.curves);
      // Tested after the split, so a value of commas and blanks alone is refused as well.
      if (opt.curves.empty()) {
        err = message(lang, Msg::missing_value, {name});
        return false;
      }
      continue;
    }
    // Every kind still left takes a number, so they share one parse and differ only in range and
    // message.
    double v = 0;
    if (!parse_number(value, v)) {
      if (def->kind == Kind::decimals)
        err = message(lang, Msg::bad_decimals, {value});
      else if (def->kind == Kind::count)
        err = message(lang, Msg::bad_max_rows, {value});
      else if (def->kind == Kind::jobs)
        err = message(lang, Msg::bad_jobs, {int_text(max_jobs), value});
      else
        err = message(lang, Msg::not_a_number, {name, value});
      return false;
    }
    if (def->kind == Kind::jobs) {
      // Written as a negated range so that a NaN, for which each comparison is false, is refused
      // too. The floor test turns away fractions such as 2.5.
      if (!(v >= 1 && v <= max_jobs) || v != std::floor(v)) {
        err = message(lang, Msg::bad_jobs, {int_text(max_jobs), value});
        return false;
      }
      bo->jobs = trunc_sat<int>(v);
      continue;
    }
    if (def->kind == Kind::count) {
      // The cap is 2^53, which a double holds exactly, so the cast does not shift the limit.
      if (!(v >= 1 && v <= static_cast<double>(max_rows_cap)) || v != std::floor(v)) {
        err = message(lang, Msg::bad_max_rows, {value});
        return false;
      }
      opt.max_rows = trunc_sat<int64_t>(v);
      continue;
    }
    if (def->kind == Kind::decimals) {
      // The range is tested before the whole-number test: 4.0 passes, 2.5 truncates to 2 and is
      // refused.
      if (!(v >= 0 && v <= 10) || v != static_cast<double>(trunc_sat<int>(v))) {
        err = message(lang, Msg::bad_decimals, {value});
        return false;
      }
      opt.decimals = trunc_sat<int>(v);
      continue;
    }
    if (def->kind == Kind::positive && !(v > 0)) {
      err = message(lang, Msg::not_positive, {name, value});
      return false;
    }
    if (name == "--step") {
      opt.has_step = true;
      opt.step = v;
    } else if (name == "--interval") {
      opt.has_interval = true;
      opt.interval = v;
    } else if (name == "--start") {
      opt.has_start = true;
      opt.start = v;
    } else if (name == "--end") {
      opt.has_end = true;
      opt.end = v;
    } else if (name == "--null") {
      // Appended, so each --null adds a value, while a repeated --step or --start overwrites.
      opt.nulls.push_back(v);
    }
  }
  // A batch returns here, so the checks below concern only runs without --out-dir.
  if (bo && bo->batch) return batch_inputs(files, lang, *bo, err);
  if (!batch_option.empty()) {
    err = message(lang, Msg::needs_out_dir, {batch_option});
    return false;
  }
  if (files.size() < 2) {
    err = message(lang, Msg::need_files);
    return false;
  }
  // Every name but the last is an input: two or more make a composite log.
  opt.in = files.front().arg;
  opt.out = files.back().arg;
  // Starts after the first name and stops before the last: "a b c out" gives in = a, also_in = b
  // and c. With two names it adds nothing.
  for (std::size_t i = 1; i + 1 < files.size(); ++i) opt.also_in.emplace_back(files[i].arg);
  return true;
}

}  // namespace

bool parse_options(int argc, const char* const* argv, Lang lang, Options& opt, BatchOptions& bo,
                   std::string& err) {
  return parse(argc, argv, lang, opt, &bo, err);
}

// With no BatchOptions to fill, "--jobs 4" is refused as an unknown option, not as one that needs
// --out-dir.
bool parse_options(int argc, const char* const* argv, Lang lang, Options& opt, std::string& err) {
  return parse(argc, argv, lang, opt, nullptr, err);
}

}  // namespace lasmean::las
