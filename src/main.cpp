// lasmean: averages and resamples the depth curves of a LAS file. main
// chooses the run and does nothing else: --help or --version alone is the
// help; any other argument that begins with "--" is an option, and options
// select the LAS run (the seven-argument form never holds one); the rest
// is the classic run.
#include <string_view>

#include "classic/run/run.h"
#include "help.h"
#include "las/las_run.h"
#include "platform/console_lang.h"
#include "platform/process.h"

namespace {

bool selects_las_run(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a.size() >= 2 && a.substr(0, 2) == "--" && a != "--help" && a != "--version") return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace lasmean;
  prepare_process();
  if (argc == 2 && write_help_or_version(1, argv[1])) return st_ok;
  // The LAS run's messages go to standard error, in English unless that is
  // a terminal.
  if (selects_las_run(argc, argv)) return las::run(argc, argv, 2, lang_for_fd(2, Lang::en));
  return classic::run(argc, argv, 0, 1, "/dev/tty");
}
