// Rebuilds the three depth-range lines of the header (STRT, STOP, STEP) for
// the line now in rp.buf: each reads the input's value, keeps it for the
// data pass, writes one line with the run's own value, and may settle run
// parameters (the start depth's move, the defaults of a zero step or
// interval, mash).
#pragma once

#include "run/params.h"
#include "run/status.h"

namespace lasmean {

Status write_strt(RunParams& rp);
Status write_stop(RunParams& rp);
Status write_step(RunParams& rp);

}  // namespace lasmean
