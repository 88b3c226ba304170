#include "run/report.h"

#include "platform/console.h"
#include "platform/cp866.h"

namespace lasmean {

Status report_file(Console& con, std::string_view message, std::string_view name, Status st) {
  con_write(con, message);
  con_write(con, name);
  con_write(con, "\n");
  return st;
}

Status report_read_error(const RunParams& rp) {
  return report_file(*rp.con, "Ошибка чтения файла,"_866, rp.settings.str1, st_bad_input);
}

Status report_out_of_range(Console& con, std::string_view text) {
  con_write(con, "\n Значение параметра вне допустимого диапазона: "_866);
  con_write(con, text);
  return st_bad_setup;
}

}  // namespace lasmean
