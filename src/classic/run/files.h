// The two files of a run, for either way of running: the input opened by
// its name exactly as given, the output opened through the output writer
// (platform/out_file.h) and put in place at the end, and the message of
// every refusal and failure on the way.
#pragma once

#include "classic/params.h"
#include "platform/out_file.h"
#include "platform/status.h"
#include "platform/text_in.h"
#include "platform/text_out.h"

namespace lasmean::classic {

struct RunFiles {
  TextIn in;
  TextOut out;
  OutFile of;  // unfinished, it removes its new file when dropped
};

// Opens settings.in_name for reading and settings.out_name for writing. Returns
// st_ok, or the status of the refusal it reported (nothing is left open).
Status open_run_files(RunFiles& f, const Settings& set, Console& con);

// Closes both files and puts the output in place whatever `st` is: a
// refusal leaves what was written before it, as a direct write would.
// Returns `st`, or st_write_fail (reported) when the output is incomplete.
Status close_run_files(RunFiles& f, const Settings& set, Console& con, Status st);

}  // namespace lasmean::classic
