// The LAS run: any LAS 1.2 or 2.0 file block-averaged onto a regular depth
// grid, nulls left out, names and units kept, streaming in fixed memory.
// Selected by options ("--las", "--step", ...): main chooses it.
#pragma once

#include "las/messages.h"

namespace lasmean::las {

// One whole LAS run from the argument list (argv[0] the program name) to
// the exit status. Messages go to err_fd; nothing goes to standard output.
int run(int argc, const char* const* argv, int err_fd, Lang lang = Lang::en);

}  // namespace lasmean::las
