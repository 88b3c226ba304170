// The run driver: arguments or prompts, the usage text, the refusals that
// come before any file is touched, the two files, the two passes, and the
// one way out with the exit status.
#include "run/run.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <exception>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "averaging/data_pass.h"
#include "header/header_pass.h"
#include "platform/console.h"
#include "platform/cp866.h"
#include "platform/decimal.h"
#include "platform/out_file.h"
#include "platform/text_in.h"
#include "platform/text_out.h"
#include "platform/truncate.h"
#include "run/params.h"
#include "run/report.h"
#include "run/status.h"

namespace lasmean {

namespace {

void usage(Console& con) {
  con_write(con, "\n        Программа осреднения кривых ГТИ LAS-формата.  "_866);
  con_write(con, "\n   Параметры программы:"_866);
  con_write(con, "\n Имена входного, выходного файлов, начальная, конечная глубина,"_866);
  con_write(con, "\nчисло кривых, интервал осреднения, шаг пересчета задаются в командной строке"_866);
  con_write(con, "\nпервым, вторым, третьим, четвертым, пятым, шестым и седьмым соответственно."_866);
  con_write(con, "\n Если интервал осреднения равен 0, то осреднения не происходит."_866);
}

Status open_error(Console& con, const std::string& name, Status st) {
  return report_file(con, "Ошибка открытия файла,"_866, name, st);
}

Status same_file_error(Console& con, const std::string& name) {
  return report_file(con, "Входной и выходной файлы совпадают,"_866, name, st_no_output);
}

// Opens a file by a name exactly as given; a name holding a zero byte (only
// possible from a prompt reply) names no file.
int open_name(const std::string& name, int flags) {
  if (name.find('\0') != std::string::npos) return -1;
  int fd;
  do {
    fd = ::open(name.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// A depth whose whole part the 32-bit depth field of a header line holds.
bool fits_depth_field(double d) { return d > -2147483649.0 && d < 2147483648.0; }

// Steps 1 to 9: the inputs of the run. Returns false when the run ends here
// with status st.
bool read_arguments(Settings& set, Console& con, int argc, const char* const* argv, Status& st) {
  if (argc <= 1) {
    // Prompt mode converts nothing: every parameter keeps its initial value.
    con_write(con, "Файл с кривыми LAS-формата-"_866);
    set.str1 = con_read_line(con);
    con_write(con, "Файл с осредненной кривой LAS формата- "_866);
    set.str4 = con_read_line(con);
    return true;
  }
  set.str1 = argv[1];
  if (!set.str1.empty() && set.str1[0] == '?') {
    usage(con);
    st = st_ok;
    return false;
  }
  if (argc > 2) set.str4 = argv[2];
  if (argc <= 5) {
    con_write(con, "\n Задайте правильно параметры командной строки."_866);
    st = st_ok;
    return false;
  }
  set.hbeg = lenient_strtod(argv[3]);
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
    con_write(con, "\n Число кривых должно быть от 1 до 5."_866);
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

Status run_files(RunParams& rp) {
  Console& con = *rp.con;
  const Settings& set = rp.settings;
  int in_fd = open_name(set.str1, O_RDONLY);
  struct stat ist{};
  if (in_fd >= 0 && (::fstat(in_fd, &ist) != 0 || S_ISDIR(ist.st_mode))) {
    // Reading a directory would "succeed" here and report success on nothing.
    ::close(in_fd);
    in_fd = -1;
  }
  if (in_fd < 0) return open_error(con, set.str1, st_no_input);

  // The output is written as a new file and put in place at the end, so
  // the input cannot be emptied under another name or a link; the check
  // is there for the message.
  OutFile of;
  OutResult opened = out_open(of, set.str4, S_ISREG(ist.st_mode) ? &ist : nullptr);
  if (opened == OutResult::same_as_input) {
    ::close(in_fd);
    return same_file_error(con, set.str4);
  }
  if (opened != OutResult::ok) {
    ::close(in_fd);
    return open_error(con, set.str4, st_no_output);
  }
  int out_fd = of.fd;

  TextIn fin;
  TextOut fout;
  open_text_in(fin, in_fd);
  open_text_out(fout, out_fd);
  Status st = run_passes(rp, fin, fout);

  // The end of run: both files closed, and the output complete only
  // when its last flush and its close succeeded.
  close_text_in(fin);
  bool written = close_text_out(fout);
  // Put in place whatever the status: a refusal leaves what was written
  // before it, as a direct write would.
  OutResult placed = out_finish(of);
  if (placed == OutResult::same_as_input) return same_file_error(con, set.str4);
  if (placed != OutResult::ok) written = false;
  if (st == st_write_fail || (!written && st == st_ok))
    st = report_file(con, "Ошибка записи файла,"_866, set.str4, st_write_fail);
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

int run(int argc, const char* const* argv, int con_in, int con_out, const char* key_tty) {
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

    Status st = st_ok;
    if (read_arguments(rp->settings, *con, argc, argv, st)) st = run_files(*rp);
    con_flush(*con);
    return st;
  } catch (...) {
    if (con) {
      con_write(*con, "\n Недостаточно памяти."_866);
      con_flush(*con);
    }
    return st_no_memory;
  }
}

}  // namespace lasmean
