#include "run/report.h"

#include "platform/console.h"
#include "platform/cp866.h"
#include "platform/format_int.h"

namespace lasmean {

Status report_file(Console& con, MsgId message, std::string_view name, Status st) {
  con_msg(con, message);
  con_write(con, name);
  con_write(con, "\n");
  return st;
}

Status report_input(const RunParams& rp, std::string_view before, std::string_view after, Status st) {
  con_write(*rp.con, before);
  con_write(*rp.con, rp.settings.str1);
  con_write(*rp.con, after);
  return st;
}

Status report_read_error(const RunParams& rp) {
  return report_file(*rp.con, msg_read_error, rp.settings.str1, st_bad_input);
}

void note_outcome(const RunParams& rp) {
  const std::string& in = rp.settings.str1;
  const Window& win = rp.window;
  // An output of the header alone is the run's result, as it always was,
  // but it must not pass for one with rows.
  if (!win.any_number)
    err_write({"\n В разделе данных файла "_866, in, " нет ни одной строки."_866});
  else if (!win.any_window)
    err_write(
        {"\n В файле "_866, in, " нет ни одного полного окна осреднения в заданном интервале глубин."_866});
  // The legacy tool averaged null values as data, and stored results
  // depend on it; the note says that it happened.
  if (win.nulls > 0) {
    char num[int_text_max];
    char* e = format_int(num, win.nulls);
    err_write({"\n В файле "_866, in, " значений, равных NULL ("_866, rp.layout.null_text,
               "), осреднено как данные: "_866, std::string_view(num, static_cast<std::size_t>(e - num)),
               "."});
  }
}

Status report_out_of_range(Console& con, std::string_view text) {
  con_msg(con, msg_out_of_range);
  con_write(con, text);
  return st_bad_setup;
}

}  // namespace lasmean
