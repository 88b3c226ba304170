// A composite log: `lasmean [OPTIONS] IN1 IN2 ... OUT` splices several
// runs of one well onto one grid. Each input is averaged on its own, with
// its own rows, in its own direction, onto the composite grid; at each
// output depth and curve the value is that of the first input, in the
// order given, whose window gave one. The later inputs are read first,
// each into a temporary record file (record_spool.h); then the first input
// runs as a run of one file would, its rows merged with the records on
// their way to the output.
#pragma once

#include "las/las_run.h"
#include "las/report.h"

namespace lasmean::las {

// The composite of opt.in and opt.also_in into opt.out.
Status run_composite(const Options& opt, const RunEnv& env, Diag& d);

}  // namespace lasmean::las
