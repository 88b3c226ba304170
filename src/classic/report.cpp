#include "classic/report.h"

#include <string>

#include "classic/console/console.h"
#include "classic/messages.h"
#include "platform/console_lang.h"
#include "platform/format_fixed.h"
#include "platform/format_int.h"

namespace lasmean::classic {

Status report(Console& con, Status st, MsgId message, std::initializer_list<std::string_view> args) {
  con_msg(con, message, args);
  return st;
}

Status report_input(const RunParams& rp, MsgId message, Status st) {
  return report(*rp.con, st, message, {rp.settings.in_name});
}

Status report_read_error(const RunParams& rp) {
  return report_input(rp, msg_read_error, st_bad_input);
}

namespace {

// A byte a shell takes as it stands in a word: letters, digits, a few
// signs, and every byte of a UTF-8 or code page 866 letter.
bool plain_in_shell(unsigned char c) {
  if (c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  for (char p : std::string_view("._/+-=:,@%^"))
    if (c == static_cast<unsigned char>(p)) return true;
  return false;
}

// `name` as one shell word: as it stands when it holds plain bytes only,
// else in single quotes, a quote in it written '\''.
std::string shell_word(std::string_view name) {
  bool plain = !name.empty();
  for (char c : name) plain &= plain_in_shell(static_cast<unsigned char>(c));
  if (plain) return std::string(name);
  std::string w = "'";
  for (char c : name) {
    if (c == '\'')
      w += "'\\''";
    else
      w += c;
  }
  return w + "'";
}

}  // namespace

void hint_las_run(const RunParams& rp) {
  const std::string& in = rp.settings.in_name;
  const std::string& out = rp.settings.out_name;
  // The LAS run takes a word that begins with "-" for an option, unless
  // "--" has ended the options.
  auto dash = [](const std::string& n) { return n.size() > 1 && n[0] == '-'; };
  std::string first = shell_word(in);
  if (dash(in) || dash(out)) first.insert(0, "-- ");
  con_msg(*rp.con, msg_las_run_hint, {first, shell_word(out)});
}

std::string_view figure_text(char* num, double v) {
  char* e = format_fixed(num, v, 4, 0);
  while (e[-1] == '0') --e;
  if (e[-1] == '.') --e;
  return std::string_view(num, static_cast<std::size_t>(e - num));
}

void note_outcome(const RunParams& rp) {
  const std::string& in = rp.settings.in_name;
  const Window& win = rp.window;
  const Lang lang = lang_for_fd(2, Lang::ru_cp866);
  auto note = [lang](MsgId id, std::initializer_list<std::string_view> args) {
    err_write({render(text_for(msg_text(id), lang), args)});
  };
  // The legacy rule moves a start that lies before the input's start, or
  // within half an interval past it, on by one interval; stored outputs
  // depend on it, so it stays, but the first window is not where the user
  // asked for it.
  if (rp.settled.hbeg != rp.settings.hbeg) {
    char given[fixed_field_max], used[fixed_field_max];
    std::string_view typed = rp.settings.hbeg_text;
    if (typed.empty()) typed = figure_text(given, rp.settings.hbeg);
    note(msg_start_moved, {in, typed, figure_text(used, rp.settled.hbeg), rp.settled.strt_text});
  }
  // An output of the header alone is the run's result, as it always was,
  // but it must not pass for one with rows.
  if (!win.any_number)
    note(msg_no_rows, {in});
  else if (!win.any_window)
    note(msg_no_window, {in});
  // The legacy tool averaged null values as data, and stored results
  // depend on it; the note says that it happened.
  if (win.nulls > 0) note(msg_nulls, {in, rp.facts.null_text, int_text(win.nulls)});
}

void note_bad_threads(std::string_view text, int threads) {
  const Lang lang = lang_for_fd(2, Lang::ru_cp866);
  err_write({render(text_for(msg_text(msg_bad_threads), lang), {text, int_text(threads)})});
}

Status report_out_of_range(Console& con, std::string_view text) {
  return report(con, st_bad_setup, msg_out_of_range, {text});
}

}  // namespace lasmean::classic
