// The classic run's driver: one whole run of the seven-argument form, from
// its argument list to its exit status. Nothing below it exits the process,
// so tests and the fuzzer run it in-process with consoles of their own.
#pragma once

#include "classic/params.h"
#include "platform/status.h"

namespace lasmean::classic {

// argv[0] is the program name, as main receives it. con_in and con_out are
// the console's standard input and output descriptors; key_tty names the
// terminal the diagnostic pause reads its key from (nullptr: there is none,
// the pause only shows its message). Never throws.
Status run(int argc, const char* const* argv, int con_in, int con_out, const char* key_tty = nullptr);

// The passes of a classic run over open streams: the header pass, then,
// when `data` is set and the header gave no refusal, the data pass. The
// record holds the settings and the console; the streams stay the caller's.
Status run_passes(RunParams& rp, TextIn& fin, TextOut& fout, bool data = true);

}  // namespace lasmean::classic
