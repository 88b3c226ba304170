// The data pass: reads the data rows as a stream of numbers, fills windows
// of nwin accepted rows, and writes each complete window's mean at its
// centre (or start) and every output step below it.
#pragma once

#include "classic/params.h"
#include "platform/status.h"

namespace lasmean::classic {

Status data_pass(RunParams& rp);

}  // namespace lasmean::classic
