#include "classic/report.h"

#include "classic/console/console.h"
#include "classic/messages.h"
#include "platform/console_lang.h"
#include "platform/format_int.h"

namespace lasmean::classic {

Status report_file(Console& con, MsgId message, std::string_view name, Status st) {
  con_msg(con, message);
  con_write(con, name);
  con_write(con, "\n");
  return st;
}

void report_input_name(const RunParams& rp, MsgId before) {
  con_msg(*rp.con, before);
  con_write(*rp.con, rp.settings.in_name);
}

Status report_input(const RunParams& rp, MsgId before, MsgId after, Status st) {
  report_input_name(rp, before);
  con_msg(*rp.con, after);
  return st;
}

Status report_read_error(const RunParams& rp) {
  return report_file(*rp.con, msg_read_error, rp.settings.in_name, st_bad_input);
}

void note_outcome(const RunParams& rp) {
  const std::string& in = rp.settings.in_name;
  const Window& win = rp.window;
  const Lang lang = lang_for_fd(2, Lang::ru_cp866);
  auto text = [lang](MsgId id) { return text_in(msg_text(id), lang); };
  // An output of the header alone is the run's result, as it always was,
  // but it must not pass for one with rows.
  if (!win.any_number)
    err_write({text(msg_data_section), in, text(msg_no_rows)});
  else if (!win.any_window)
    err_write({text(msg_in_file), in, text(msg_no_window)});
  // The legacy tool averaged null values as data, and stored results
  // depend on it; the note says that it happened.
  if (win.nulls > 0) {
    char num[int_text_max];
    char* e = format_int(num, win.nulls);
    err_write({text(msg_in_file), in, text(msg_nulls), rp.facts.null_text, text(msg_nulls_count),
               std::string_view(num, static_cast<std::size_t>(e - num)), "."});
  }
}

Status report_out_of_range(Console& con, std::string_view text) {
  con_msg(con, msg_out_of_range);
  con_write(con, text);
  return st_bad_setup;
}

}  // namespace lasmean::classic
