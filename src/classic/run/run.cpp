// The classic run's driver: arguments or prompts, the usage text, the
// refusals that come before any file is touched, the two files (files.h),
// the two passes, and the one way out with the exit status.
#include "classic/run/run.h"

#include <cmath>
#include <exception>
#include <memory>
#include <string>

#include "classic/averaging/data_pass.h"
#include "classic/console/console.h"
#include "classic/header/header_pass.h"
#include "classic/messages.h"
#include "classic/params.h"
#include "classic/report.h"
#include "classic/run/files.h"
#include "platform/decimal.h"
#include "platform/status.h"
#include "platform/threads.h"
#include "platform/truncate.h"

namespace lasmean::classic {

namespace {

// A depth whose whole part the 32-bit depth field of a header line holds.
bool fits_depth_field(double d) {
  return d > -2147483649.0 && d < 2147483648.0;
}

// The inputs of the run, and the refusals of the arguments. Returns false
// when the run ends here with status st.
bool read_arguments(Settings& set, Console& con, int argc, const char* const* argv, Status& st) {
  if (argc <= 1) {
    // Prompt mode converts nothing: every parameter keeps its initial value.
    con_msg(con, msg_prompt_in);
    set.in_name = con_read_line(con);
    con_msg(con, msg_prompt_out);
    set.out_name = con_read_line(con);
    return true;
  }
  set.in_name = argv[1];
  if (!set.in_name.empty() && set.in_name[0] == '?') {
    con_msg(con, msg_usage);
    st = st_ok;
    return false;
  }
  if (argc > 2) set.out_name = argv[2];
  if (argc <= 5) {
    con_msg(con, msg_missing_args);
    st = st_ok;
    return false;
  }
  set.hbeg = lenient_strtod(argv[3]);
  set.hbeg_text = argv[3];
  set.hend = static_cast<float>(lenient_strtod(argv[4]));
  set.kp = trunc_sat<int16_t>(lenient_strtod(argv[5]));
  if (argc > 6) set.hwin = static_cast<float>(lenient_strtod(argv[6]));
  if (argc > 7) {
    set.dhh = static_cast<float>(lenient_strtod(argv[7]));
    set.dhh_text = argv[7];
  }

  // Refusals, in argument order, before any file is touched. The start and
  // end depths are written as whole numbers into 32-bit fields of the
  // header's depth lines.
  if (!fits_depth_field(set.hbeg)) {
    st = report_out_of_range(con, argv[3]);
  } else if (!fits_depth_field(set.hend)) {
    st = report_out_of_range(con, argv[4]);
  } else if (set.kp < 1 || set.kp > max_curves) {
    con_msg(con, msg_curves_range);
    st = st_bad_setup;
  } else if (std::isinf(set.hwin)) {
    st = report_out_of_range(con, argv[6]);
  } else if (std::isinf(set.dhh)) {
    st = report_out_of_range(con, argv[7]);
  } else {
    return true;
  }
  return false;
}

// The two files, the passes, and the end of run: both files closed.
Status run_files(RunParams& rp) {
  RunFiles files;
  Status st = open_run_files(files, rp.settings, *rp.con);
  if (st != st_ok) return st;
  st = run_passes(rp, files.in, files.out);
  st = close_run_files(files, rp.settings, *rp.con, st);
  if (st == st_ok) note_outcome(rp);
  return st;
}

}  // namespace

Status run_passes(RunParams& rp, TextIn& fin, TextOut& fout, bool data) {
  rp.fin = &fin;
  rp.fout = &fout;
  Status st = copy_header(rp);
  if (data && st == st_ok) st = data_pass(rp);
  // The streams are the caller's and end with it.
  rp.fin = nullptr;
  rp.fout = nullptr;
  return st;
}

Status run(int argc, const char* const* argv, int con_in, int con_out, const char* key_tty) {
  // Nothing may escape: an exception would end the process by abort. The
  // only ones possible are the allocations of a process short of memory;
  // the output's new file is removed on the way out.
  std::unique_ptr<Console> con;
  try {
    con = std::make_unique<Console>();
    open_console(*con, con_in, con_out);
    con->key_tty = key_tty;
    auto rp = std::make_unique<RunParams>();  // the one record of the run
    rp->con = con.get();
    std::string bad;
    ThreadBudget budget(run_cores(&bad));
    if (!bad.empty()) note_bad_threads(bad, budget.free());
    const ThreadLease own = budget.lease(1);  // the thread that runs the passes
    rp->budget = &budget;

    Status st = st_ok;
    if (read_arguments(rp->settings, *con, argc, argv, st)) st = run_files(*rp);
    con_flush(*con);
    return st;
  } catch (...) {
    if (con) {
      con_msg(*con, msg_no_memory);
      con_flush(*con);
    }
    return st_no_memory;
  }
}

}  // namespace lasmean::classic
