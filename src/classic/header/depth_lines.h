// Rebuilds the three depth-range lines of the header (STRT, STOP, STEP) for
// the header line given: each reads the input's value, keeps it for the
// data pass, writes one line with the run's own value, and may settle run
// parameters (the start depth's move, the defaults of a zero step or
// interval, mash).
#pragma once

#include "classic/params.h"
#include "platform/status.h"

namespace lasmean::classic {

// A header line as read: n characters, which may include zero bytes.
struct Line {
  const char* b;
  int n;
};

Status write_strt(RunParams& rp, const Line& line);
Status write_stop(RunParams& rp, const Line& line);
Status write_step(RunParams& rp, const Line& line);

}  // namespace lasmean::classic
