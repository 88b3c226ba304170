#include "classic/run/files.h"

#include <sys/stat.h>

#include <string>

#include "classic/messages.h"
#include "classic/report.h"
#include "platform/fd_io.h"

namespace lasmean::classic {

namespace {

Status open_error(Console& con, const std::string& name, Status st) {
  return report(con, st, msg_open_error, {name});
}

Status same_file_error(Console& con, const std::string& name) {
  return report(con, st_no_output, msg_same_file, {name});
}

}  // namespace

Status open_run_files(RunFiles& f, const Settings& set, Console& con) {
  // The name exactly as given; a directory, or a name holding a zero byte
  // (only possible from a prompt reply), is refused as a missing file.
  struct stat ist {};
  Fd in_fd(open_for_reading(set.in_name, &ist));
  if (!in_fd) return open_error(con, set.in_name, st_no_input);

  // The output is written as a new file and put in place at the end, so
  // the input cannot be emptied under another name or a link; the check
  // is there for the message. An output that cannot be replaced so is
  // refused as one that cannot be opened: the legacy tool had no other
  // message for it.
  OutResult opened = open_output_for(f.of, f.out, set.out_name, &ist);
  if (opened == OutResult::same_as_input) return same_file_error(con, set.out_name);
  if (opened != OutResult::ok) return open_error(con, set.out_name, st_no_output);
  open_text_in(f.in, in_fd.release());
  return st_ok;
}

Status close_run_files(RunFiles& f, const Settings& set, Console& con, Status st) {
  close_text_in(f.in);
  OutEnd end = finish_output(f.of, f.out, OutKeep::always);
  if (end.result == OutResult::same_as_input) return same_file_error(con, set.out_name);
  if (st == st_write_fail || (end.result != OutResult::ok && st == st_ok))
    st = report(con, st_write_fail, msg_write_error, {set.out_name});
  return st;
}

}  // namespace lasmean::classic
