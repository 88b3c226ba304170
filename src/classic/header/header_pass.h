// The header pass: copies the input header to the output line by line up to
// the data-section line, rewriting the lines the program has its own
// versions of, and settles the run parameters the header decides.
#pragma once

#include "classic/params.h"
#include "platform/status.h"

namespace lasmean::classic {

// Settles rp.settled from rp.settings and the depth-range lines. Leaves
// rp.fin just behind the data-section line, or at the input's end.
Status copy_header(RunParams& rp);

}  // namespace lasmean::classic
