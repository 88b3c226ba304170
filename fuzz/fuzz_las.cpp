// libFuzzer target for the LAS run with its options and its files. The
// first bytes choose the option list, how the input is given (a regular
// file, a FIFO, a pipe named /dev/fd/N) and how the output is given (a new
// name, an existing file, a symbolic link to an existing file, /dev/null,
// or the input file itself under another name: a hard or a symbolic link);
// the rest, expanded, is the input. The run is the program's own, in
// process; its messages go to a memory file. After every run the harness
// checks what a user relies on, and aborts, so that libFuzzer reports the
// input, when a check fails:
// - no ".part" file is left in the scratch folder;
// - a failed run leaves an output that was there byte for byte as it was
//   (through a link: the link and its target), and makes none that was not;
// - a successful run's output is a LAS file whose ~A rows have as many
//   values as its ~C has curves, none of them infinite, with the input's
//   line end, and with the old file's permissions when it replaced one;
// - the status is one of those a run of this kind can end with, and a write
//   failure only ever comes from the harness's file-size cap;
// - a regular input file is never changed, and a run told to write over it
//   does not succeed;
// - a composite log of a regular file with itself (IN IN OUT) writes the
//   bytes the run of that file alone writes, whenever that run succeeds
//   and the composite is not refused for want of a step (a first input of
//   STEP 0 needs --step).
//
// The body is expanded before use: the bytes 0x01 HI LO LEN followed by LEN
// bytes stand for those bytes repeated HI*256+LO times, so that a small
// input can hold 40 000 curve lines, a 4 000-byte name or a row of a
// thousand values (a 0x01 that does not start such a group is itself).
//
// Bounds that keep each run short whatever the input: the body is at most
// 1 MiB; every file the run writes is capped (RLIMIT_FSIZE, so a write past
// the cap fails with EFBIG); the interval is given only with the step, as a
// small multiple of it, so that the windows' memory and the work of each
// row stay small whatever the number of curves; the curve list has at most
// 64 columns; and the uncapped /dev/null output always has a step, a start
// and an end a few dozen steps apart.
//
// Environment: LASMEAN_FUZZ_SHOW=1 prints each run's ways, arguments,
// status and messages on standard error; LASMEAN_FUZZ_INPUT=FILE keeps a
// copy of the last expanded input there, to replay a finding with the
// program itself.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "las/las_run.h"

namespace {

constexpr std::size_t head = 12;           // bytes of the input that choose options and ways
constexpr std::size_t body_max = 1 << 20;  // the expanded input
constexpr rlim_t file_cap = 2 << 20;       // any file the run writes, the spool included
constexpr int max_columns = 64;            // output curve columns from --curves

// The precious content of an output that exists before the run.
constexpr std::string_view precious = "~Version\r\n VERS. 2.0 : precious, not to be lost\r\n";
constexpr mode_t precious_mode = 0640;

enum class InWay { file, fifo, pipe };
enum class OutWay { fresh, existing, link, null, input_link, input_symlink };
const char* const in_way_name[] = {"file", "fifo", "pipe"};
const char* const out_way_name[] = {"new name",  "existing file", "symbolic link",
                                    "/dev/null", "the input",     "a symbolic link to the input"};

// The harness's one scratch folder and its files, made once.
struct Scratch {
  std::string dir, in, fifo, out, target, link;
  int err_fd = -1;  // the run's messages
  bool show = false;
  const char* keep_input = nullptr;
};
Scratch s;

void remove_scratch() {
  for (const std::string* p : {&s.in, &s.fifo, &s.out, &s.target, &s.link}) ::unlink(p->c_str());
  ::rmdir(s.dir.c_str());
}

[[noreturn]] void check_failed(const std::string& what, const std::string& messages) {
  std::fprintf(stderr, "fuzz_las: check failed: %s\nfuzz_las: the run said:\n%s\n", what.c_str(),
               messages.c_str());
  std::abort();
}

std::string read_file(const std::string& path) {
  std::string text;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char b[1 << 16];
  for (ssize_t n; (n = ::read(fd, b, sizeof b)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    text.append(b, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

bool write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

void write_file(const std::string& path, std::string_view text, mode_t mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0 || ::fchmod(fd, mode) != 0 || !write_all(fd, text.data(), text.size())) std::abort();
  ::close(fd);
}

// The body with its repeat groups expanded, at most body_max bytes.
std::string expand(const uint8_t* p, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n && out.size() < body_max;) {
    if (p[i] == 0x01 && n - i >= 4) {
      std::size_t count = static_cast<std::size_t>(p[i + 1]) << 8 | p[i + 2], len = p[i + 3];
      if (count > 0 && len > 0 && n - i - 4 >= len) {
        for (std::size_t k = 0; k < count && out.size() < body_max; ++k)
          out.append(reinterpret_cast<const char*>(p + i + 4), len);
        i += 4 + len;
        continue;
      }
    }
    out += static_cast<char>(p[i++]);
  }
  if (out.size() > body_max) out.resize(body_max);
  return out;
}

bool blank(char c) {
  return c == ' ' || c == '\t';
}

// Calls f(line) for each line of text, whatever its line end.
template <class F>
void each_line(std::string_view text, F f) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t e = text.find_first_of("\r\n", i);
    if (e == std::string_view::npos) e = text.size();
    if (!f(text.substr(i, e - i))) return;
    i = e < text.size() && text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n' ? e + 2 : e + 1;
  }
}

// Calls f(line, first non-blank) for each item line of the input's ~C
// sections, as the header reader finds them, until f returns false.
template <class F>
void each_curve_line(std::string_view body, F f) {
  char sect = 0;
  each_line(body, [&](std::string_view l) {
    std::size_t b = 0;
    while (b < l.size() && blank(l[b])) ++b;
    if (b < l.size() && l[b] == '~') {
      sect = b + 1 < l.size() ? static_cast<char>(l[b + 1] | 0x20) : '~';
      return sect != 'a';
    }
    if (sect != 'c' || b == l.size() || l[b] == '#' || l.find('.') == std::string_view::npos) return true;
    return f(l, b);
  });
}

// The first mnemonics of the input's ~C section, for --curves to choose from.
std::vector<std::string> curve_names(std::string_view body) {
  std::vector<std::string> names;
  each_curve_line(body, [&](std::string_view l, std::size_t b) {
    std::size_t e = l.find('.');
    while (e > b && blank(l[e - 1])) --e;
    names.emplace_back(l.substr(b, e - b));
    return names.size() < 8;
  });
  return names;
}

std::string shortest(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

struct Plan {
  InWay in_way;
  OutWay out_way;
  std::vector<std::string> args;
  std::size_t in_arg = 0;  // the index of IN in args
  bool csv = false;        // --format csv
  bool twice = false;      // IN IN OUT: a composite of the file with itself
  bool texts = false;      // --method mode: text curves may be written, their texts as they stand
};

// The option list, the input way and the output way from the head bytes:
//   h[0]     bits 0-1 the input (a file, a FIFO, a pipe; 3 is a file),
//            bits 2-3 the output (a new name, an existing file, a symbolic
//            link, /dev/null), 0x10 values apart ("--step 1"), 0x20 "--"
//            before the files, 0x40 "--las", 0x80 the files first;
//   h[1]     --step: bit 0 given, bits 4-7 which; bit 1 takes the method
//            of h[5] from the later methods, bit 2 that of h[3] (below);
//            bit 3 the input twice (a file input, written to a new name
//            or an existing file);
//   h[2]     --interval, with --step only: bit 0 given, bits 4-7 which
//            multiple of the step;
//   h[3..5]  --start, --end, --null: bit 0 given, bits 4-7 which (to
//            /dev/null, h[4] bits 1-6 are the steps from start to end, less 8);
//            h[5] bits 1-3 --method for every curve, h[3] bits 1-3 --method
//            for the first curve of ~C (0 none, else the method less one,
//            of the first seven, or of the later ones in turn with h[1]'s bit);
//            h[2] bits 1-2 --depth-unit: 1 m, 2 ft, 3 a unit refused;
//            h[2] bit 3 --format csv;
//   h[6]     bit 0 --keep-nulls, bit 1 --decimals with bits 4-7 the digits,
//            bits 2-3 OUT the input file itself (1 a hard link, 2 a
//            symbolic link to it; a file input only);
//   h[7]     --curves: bit 0 given, bits 1-3 the names less one, bits 4-6
//            how many times the list, bit 7 in lower case;
//   h[8..11] a nibble a name: bits 0-2 which of the first eight curves of
//            ~C, bit 3 with ":2".
Plan plan_run(const uint8_t* h, std::string_view body) {
  // The first eight steps and depths are the ordinary ones that /dev/null
  // runs draw from; the rest are refused or extreme.
  static const char* steps[] = {"0.1", "0.25", "0.5", "1",    "0.0833333", "2",     "0.01", "7",
                                "0.2", "0.05", "0",   "1e-9", "abc",       "1e300", "-1",   "0.3048"};
  static const double interval_factor[] = {1, 2, 3, 0.5, 5, 2.5, 16, 1.5, 4, 0.3, 10, 7.77, 1, 8, 0.01, 12};
  static const char* depths[] = {"0",     "1000", "1500.5", "-5",   "1670",   "1669.75", "99",  "100.3",
                                 "1e300", "abc",  "-1e300", "3e38", "1e-300", "nan",     "1e6", "540.6"};
  static const char* nulls[] = {"-999", "-9999", "0",   "-999.25", "1e308", "x",    "-1e-300", "9999",
                                "1",    "inf",   "2.5", "-0",      "1e-9",  "12,5", "",        "-999.250"};
  static const int repeats[] = {1, 1, 2, 3, 8, 16, 32, 64};

  Plan p;
  p.in_way = static_cast<InWay>((h[0] & 3) % 3);
  p.out_way = static_cast<OutWay>(h[0] >> 2 & 3);
  if (p.in_way == InWay::file && (h[6] & 0x0c) == 0x04) p.out_way = OutWay::input_link;
  if (p.in_way == InWay::file && (h[6] & 0x0c) == 0x08) p.out_way = OutWay::input_symlink;
  bool apart = h[0] & 0x10;  // "--name value" instead of "--name=value"
  std::vector<std::string> opts;
  auto add = [&](const char* name, const std::string& value) {
    if (apart) {
      opts.emplace_back(name);
      opts.push_back(value);
    } else {
      opts.push_back(std::string(name) + "=" + value);
    }
  };
  bool null_out = p.out_way == OutWay::null;
  bool has_step = (h[1] & 1) || null_out;
  int step_i = null_out ? h[1] >> 4 & 7 : h[1] >> 4;
  if (has_step) add("--step", steps[step_i]);
  if (has_step && (h[2] & 1)) {
    double d = std::strtod(steps[step_i], nullptr);
    add("--interval", d > 0 ? shortest(d * interval_factor[h[2] >> 4]) : steps[step_i]);
  }
  if ((h[3] & 1) || null_out) add("--start", depths[null_out ? h[3] >> 4 & 7 : h[3] >> 4]);
  if (null_out) {
    // A few dozen output rows, or an end before the start.
    double start = std::strtod(depths[h[3] >> 4 & 7], nullptr), step = std::strtod(steps[step_i], nullptr);
    add("--end", shortest(start + (h[4] >> 1 & 63) * step - 8 * step));
  } else if (h[4] & 1) {
    add("--end", depths[h[4] >> 4]);
  }
  if (h[5] & 1) add("--null", nulls[h[5] >> 4]);
  static const char* methods[] = {"mean", "rms", "geometric", "harmonic", "min", "max", "median"};
  static const char* later[] = {"nearest", "linear", "mode"};
  auto method = [&](int sel, bool from_later) {
    const char* m = from_later ? later[(sel - 1) % std::size(later)] : methods[sel - 1];
    p.texts |=
        std::string_view(m) == "mode" || std::string_view(m) == "nearest";  // text curves may be written
    return m;
  };
  if (h[5] >> 1 & 7) add("--method", method(h[5] >> 1 & 7, h[1] & 2));
  if (h[3] >> 1 & 7) {
    std::vector<std::string> names = curve_names(body);
    add("--method", (names.empty() ? std::string("GR") : names[0]) + "=" + method(h[3] >> 1 & 7, h[1] & 4));
  }
  if (h[2] & 6) add("--depth-unit", (h[2] & 6) == 2 ? "m" : (h[2] & 6) == 4 ? "ft" : "yd");
  if (h[2] & 8) {
    add("--format", "csv");
    p.csv = true;
  }
  if (h[6] & 1) opts.emplace_back("--keep-nulls");
  if (h[6] & 2) add("--decimals", std::to_string(h[6] >> 4));  // above 10 refused
  if (h[7] & 1) {
    std::vector<std::string> names = curve_names(body);
    if (names.empty()) names.emplace_back("GR");
    int picks = 1 + (h[7] >> 1 & 7);
    int times = std::min(repeats[h[7] >> 4 & 7], max_columns / picks);
    std::vector<std::string> list;
    for (int i = 0; i < picks; ++i) {
      int nib = (h[8 + i / 2] >> (i % 2 * 4)) & 15;
      std::string name = names[static_cast<std::size_t>(nib & 7) % names.size()];
      if (nib & 8) name += ":2";
      if (h[7] & 0x80)
        for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      list.push_back(name);
    }
    std::string value;
    for (int t = 0; t < times; ++t)
      for (const std::string& n : list) value += (value.empty() ? "" : ",") + n;
    add("--curves", value);
  }
  if ((h[0] & 0x40) || opts.empty()) opts.emplace_back("--las");

  std::string out = p.out_way == OutWay::null                                         ? "/dev/null"
                    : p.out_way == OutWay::link || p.out_way == OutWay::input_symlink ? s.link
                                                                                      : s.out;
  // Options before the files, after them (GNU style), or before "--".
  p.args.emplace_back("lasmean");
  bool files_first = (h[0] & 0x80) && !(h[0] & 0x20);
  if (!files_first) p.args.insert(p.args.end(), opts.begin(), opts.end());
  if (h[0] & 0x20) p.args.emplace_back("--");
  p.in_arg = p.args.size();
  p.args.emplace_back();  // IN, named by the caller
  // The composite reads its input's header and first rows once more, and
  // the check runs the input alone again: only for a file of a few curves,
  // so that every run stays short.
  std::size_t curve_lines = 0;
  each_curve_line(body, [&](std::string_view, std::size_t) { return ++curve_lines <= max_columns; });
  p.twice = (h[1] & 8) && p.in_way == InWay::file && curve_lines <= max_columns &&
            (p.out_way == OutWay::fresh || p.out_way == OutWay::existing);
  if (p.twice) p.args.emplace_back();  // IN again
  p.args.push_back(out);
  if (files_first) p.args.insert(p.args.end(), opts.begin(), opts.end());
  return p;
}

// The first line end of a text: "\r\n", "\n", "\r", or empty when there is none.
std::string_view first_eol(std::string_view text) {
  std::size_t e = text.find_first_of("\r\n");
  if (e == std::string_view::npos) return "";
  if (text[e] == '\n') return "\n";
  return e + 1 < text.size() && text[e + 1] == '\n' ? "\r\n" : "\r";
}

// The LAS file's shape: every ~A row has as many values as ~C has curves,
// and none of them is infinite or not a number. The rows end at the next
// title: what follows is the input's, copied as it stands. A LAS 3.0
// output, whose sections are told by their whole titles, is not looked at
// here. texts: a text curve's texts may stand among the values (in quotes
// where they hold blanks), and may read "inf" as they stand. Empty when
// it holds; otherwise what is wrong.
std::string las_shape(std::string_view text, bool texts) {
  char sect = 0;
  long curves = 0, rows = 0, line = 0;
  bool in_a = false, rows_ended = false, las3 = false;
  std::string why;
  each_line(text, [&](std::string_view l) {
    ++line;
    std::size_t b = 0;
    while (b < l.size() && blank(l[b])) ++b;
    if (b == l.size() || l[b] == '#' || rows_ended) return true;
    if (in_a && l[b] == '~') {
      rows_ended = true;
      return true;
    }
    if (sect == 'v' && l.substr(b, 4) == "VERS") {
      // The value's leading number, as the run reads VERS: 3 or more.
      std::size_t v = l.find_first_of("0123456789", b + 4);
      las3 = v != std::string_view::npos && std::atof(std::string(l.substr(v, 32)).c_str()) >= 3;
    }
    if (!in_a) {
      std::size_t dot = l.find('.');
      if (l[b] == '~') {
        sect = b + 1 < l.size() ? static_cast<char>(l[b + 1] | 0x20) : '~';
        in_a = sect == 'a';
      } else if (sect == 'c' && dot != std::string_view::npos) {
        ++curves;
      }
      return true;
    }
    long values = 0;
    for (std::size_t i = b; i < l.size();) {
      while (i < l.size() && blank(l[i])) ++i;
      if (i == l.size()) break;
      std::size_t e = i;
      if (texts && (l[i] == '"' || l[i] == '\'')) {  // a quoted text, to its closing quote
        e = l.find(l[i], i + 1);
        e = e == std::string_view::npos ? l.size() : e + 1;
      }
      while (e < l.size() && !blank(l[e])) ++e;
      std::string_view v = l.substr(i, e - i);
      if (v.front() == '-' || v.front() == '+') v.remove_prefix(1);
      if (!texts && (v.substr(0, 3) == "inf" || v.substr(0, 3) == "nan")) {
        why = "line " + std::to_string(line) + " holds " + std::string(l.substr(i, e - i));
        return false;
      }
      ++values;
      i = e;
    }
    ++rows;
    if (values != curves) {
      why = "line " + std::to_string(line) + " has " + std::to_string(values) + " values, ~C has " +
            std::to_string(curves) + " curves";
      return false;
    }
    return true;
  });
  if (las3) return "";
  if (!why.empty()) return why;
  if (!in_a && !rows_ended) return "no ~A line";
  if (curves == 0) return "no curve in ~C";
  if (rows == 0) return "no row";
  return "";
}

// The CSV file's shape: a header line, then rows of as many fields as it
// has, each LF-ended, none infinite or not a number. A quoted header field
// may hold commas; the rows hold numbers and empty fields only, and with
// texts a text curve's texts (quoted where they hold a comma or a quote,
// which may read "inf" as they stand). Empty when it holds; otherwise what
// is wrong.
std::string csv_shape(std::string_view text, bool texts) {
  if (text.empty() || text.back() != '\n') return "no LF at the end";
  if (text.find('\r') != std::string_view::npos) return "a CR in the file";
  std::size_t e = text.find('\n');
  long fields = 1;
  bool quoted = false;
  for (char c : text.substr(0, e)) {
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) ++fields;
  }
  long line = 1, rows = 0;
  for (std::size_t b = e + 1; b < text.size(); b = e + 1) {
    ++line;
    e = text.find('\n', b);
    std::string_view l = text.substr(b, e - b);
    long n = 1;
    bool in_quotes = false;
    for (char c : l) {  // a doubled quote inside quotes leaves them and comes back
      if (texts && c == '"') in_quotes = !in_quotes;
      if (c == ',' && !in_quotes) ++n;
    }
    if (n != fields)
      return "line " + std::to_string(line) + " has " + std::to_string(n) + " fields, the header " +
             std::to_string(fields);
    if (!texts && (l.find("inf") != std::string_view::npos || l.find("nan") != std::string_view::npos))
      return "line " + std::to_string(line) + " holds " + std::string(l);
    ++rows;
  }
  return rows == 0 ? "no row" : "";
}

// Feeds the body to a FIFO or a pipe from a thread of its own; a reader
// that goes away ends it (EPIPE).
struct Feeder {
  std::thread t;
  std::atomic<bool> opened{false};
  int pipe_read = -1;  // the pipe's read end, which its /dev/fd name opens

  void start_pipe(const std::string& body) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
    pipe_read = fds[0];
    opened = true;
    t = std::thread([fd = fds[1], &body] {
      write_all(fd, body.data(), body.size());
      ::close(fd);
    });
  }
  void start_fifo(const std::string& body) {
    t = std::thread([this, &body] {
      int fd;
      do {
        fd = ::open(s.fifo.c_str(), O_WRONLY | O_CLOEXEC);
      } while (fd < 0 && errno == EINTR);
      opened = true;
      if (fd < 0) return;
      write_all(fd, body.data(), body.size());
      ::close(fd);
    });
  }
  // After the run: a writer still waiting for a reader (a run refused
  // before it opened its input) is let through, and fails at once.
  void finish() {
    if (!t.joinable()) return;
    while (!opened) {
      int fd = ::open(s.fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
      std::this_thread::yield();
    }
    if (pipe_read >= 0) ::close(pipe_read);
    t.join();
  }
};

bool part_left(std::string& name) {
  DIR* d = ::opendir(s.dir.c_str());
  if (!d) std::abort();
  bool found = false;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n.size() > 5 && n.substr(n.size() - 5) == ".part") {
      name = std::string(n);
      found = true;
    }
  }
  ::closedir(d);
  return found;
}

// After a composite of the input with itself: the run of the input alone,
// to a file of its own, must write the same bytes when it succeeds.
void check_twice(const Plan& p, int st, const std::string& said) {
  std::vector<const char*> argv;
  for (std::size_t i = 0; i < p.args.size(); ++i)
    if (i != p.in_arg + 1) argv.push_back(i == p.in_arg + 2 ? s.target.c_str() : p.args[i].c_str());
  argv.push_back(nullptr);
  ::unlink(s.target.c_str());
  if (::ftruncate(s.err_fd, 0) != 0 || ::lseek(s.err_fd, 0, SEEK_SET) != 0) std::abort();
  int single = lasmean::las::run(static_cast<int>(argv.size() - 1), argv.data(), s.err_fd);
  std::string alone = read_file("/proc/self/fd/" + std::to_string(s.err_fd));
  if (single != 0) return;
  if (st != 0) {
    if (st == 3 && said.find("give the output step with --step") != std::string::npos) return;
    check_failed("the composite of the input with itself failed where the run of the input succeeded",
                 said + alone);
  }
  if (read_file(s.target) != read_file(s.out))
    check_failed("the composite of the input with itself wrote other bytes than the run of the input", said);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Scratch files in memory where the machine has a tmpfs: far more runs a second.
  char tmpl[64];
  std::strcpy(tmpl,
              access("/dev/shm", W_OK) == 0 ? "/dev/shm/lasmean-fuzz-XXXXXX" : "/tmp/lasmean-fuzz-XXXXXX");
  if (!::mkdtemp(tmpl)) std::abort();
  s.dir = tmpl;
  s.in = s.dir + "/in.las";
  s.fifo = s.dir + "/in.fifo";
  s.out = s.dir + "/out.las";
  s.target = s.dir + "/target.las";
  s.link = s.dir + "/link.las";
  std::atexit(remove_scratch);
  if (::mkfifo(s.fifo.c_str(), 0600) != 0) std::abort();
  s.err_fd = ::memfd_create("lasmean-fuzz-messages", MFD_CLOEXEC);
  if (s.err_fd < 0) std::abort();
  s.show = std::getenv("LASMEAN_FUZZ_SHOW") != nullptr;
  s.keep_input = std::getenv("LASMEAN_FUZZ_INPUT");
  // The spool of a run whose end is not known goes to the scratch folder
  // too, under the same cap.
  ::setenv("TMPDIR", s.dir.c_str(), 1);
  ::umask(022);
  // Past the cap a write fails with EFBIG instead of killing the process;
  // a reader that goes away fails the writer with EPIPE. The program's
  // main ignores both in the same way.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  rlimit cap{file_cap, file_cap};
  if (::setrlimit(RLIMIT_FSIZE, &cap) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < head) return 0;
  // libFuzzer puts its own handler in place after the set-up: set again.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::string body = expand(data + head, size - head);
  if (s.keep_input) write_file(s.keep_input, body, 0644);
  Plan p = plan_run(data, body);

  // The output as it stands before the run.
  ::unlink(s.out.c_str());
  if (p.out_way == OutWay::existing) write_file(s.out, precious, precious_mode);
  ::unlink(s.link.c_str());
  if (p.out_way == OutWay::link) {
    write_file(s.target, precious, precious_mode);
    if (::symlink("target.las", s.link.c_str()) != 0) std::abort();
  }
  if (p.out_way == OutWay::input_symlink && ::symlink("in.las", s.link.c_str()) != 0) std::abort();

  Feeder feed;
  std::string& in_arg = p.args[p.in_arg];
  switch (p.in_way) {
    case InWay::file:
      write_file(s.in, body, 0600);
      if (p.out_way == OutWay::input_link && ::link(s.in.c_str(), s.out.c_str()) != 0) std::abort();
      in_arg = s.in;
      if (p.twice) p.args[p.in_arg + 1] = s.in;
      break;
    case InWay::fifo:
      feed.start_fifo(body);
      in_arg = s.fifo;
      break;
    case InWay::pipe:
      feed.start_pipe(body);
      in_arg = "/dev/fd/" + std::to_string(feed.pipe_read);
      break;
  }
  std::vector<const char*> argv;
  for (const std::string& a : p.args) argv.push_back(a.c_str());
  argv.push_back(nullptr);

  if (::ftruncate(s.err_fd, 0) != 0 || ::lseek(s.err_fd, 0, SEEK_SET) != 0) std::abort();
  int st = lasmean::las::run(static_cast<int>(argv.size() - 1), argv.data(), s.err_fd);
  feed.finish();

  std::string said = read_file("/proc/self/fd/" + std::to_string(s.err_fd));
  if (p.twice) check_twice(p, st, said);
  if (s.show) {
    std::fprintf(stderr, "fuzz_las: input %s, output %s:", in_way_name[static_cast<int>(p.in_way)],
                 out_way_name[static_cast<int>(p.out_way)]);
    for (const std::string& a : p.args) std::fprintf(stderr, " %.200s", a.c_str());
    std::fprintf(stderr, "\nfuzz_las: status %d\n%s", st, said.c_str());
  }

  std::string name;
  if (part_left(name)) check_failed("a temporary file is left: " + name, said);
  bool onto_input = p.out_way == OutWay::input_link || p.out_way == OutWay::input_symlink;
  if (!(st == 0 || st == 3 || st == 4 || st == 5 || (st == 2 && onto_input)))
    check_failed("status " + std::to_string(st) + " is not one a run of this kind may end with", said);
  if (st == 5 && said.find(std::strerror(EFBIG)) == std::string::npos)
    check_failed("a write failure other than the file-size cap", said);
  if (p.in_way == InWay::file && read_file(s.in) != body) check_failed("the input file was changed", said);

  struct stat ls {};
  if (p.out_way == OutWay::link || p.out_way == OutWay::input_symlink) {
    std::string_view was = p.out_way == OutWay::link ? "target.las" : "in.las";
    char to[64] = {};
    if (::lstat(s.link.c_str(), &ls) != 0 || !S_ISLNK(ls.st_mode) ||
        ::readlink(s.link.c_str(), to, sizeof to - 1) != static_cast<ssize_t>(was.size()) || to != was)
      check_failed("the symbolic link is no longer the link it was", said);
  }
  if (onto_input) {
    if (st == 0 || st == 5) check_failed("a run told to write over its input went on to write", said);
    if (p.out_way == OutWay::input_link && read_file(s.out) != body)
      check_failed("the input's other name no longer holds the input", said);
    return 0;
  }
  if (p.out_way == OutWay::null) return 0;
  const std::string& file = p.out_way == OutWay::link ? s.target : s.out;
  struct stat fs {};
  bool exists = ::stat(file.c_str(), &fs) == 0;
  if (st != 0) {
    if (p.out_way == OutWay::fresh) {
      if (exists) check_failed("a failed run made the output file", said);
    } else if (!exists || read_file(file) != precious) {
      check_failed(std::string("a failed run changed the ") + out_way_name[static_cast<int>(p.out_way)] +
                       " it wrote to",
                   said);
    }
    return 0;
  }
  if (!exists) check_failed("a successful run left no output file", said);
  mode_t want = p.out_way == OutWay::fresh ? 0644 : precious_mode;
  if ((fs.st_mode & 07777) != want)
    check_failed("the output's permissions are not those it should have", said);
  const std::string written = read_file(file);
  if (p.csv) {
    if (std::string why = csv_shape(written, p.texts); !why.empty())
      check_failed("the output is no CSV file of the run's curves: " + why, said);
    return 0;
  }
  if (std::string why = las_shape(written, p.texts); !why.empty())
    check_failed("the output is no LAS file of the run's curves: " + why, said);
  if (!first_eol(body).empty() && first_eol(written) != first_eol(body))
    check_failed("the output's line ends are not the input's", said);
  return 0;
}
