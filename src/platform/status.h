// Exit statuses of the program. The first three are the legacy tool's own;
// scripts that ran it rely on them.
#pragma once

namespace lasmean {

enum Status : int {
  st_ok = 0,          // normal end, usage text, or a missing required argument
  st_no_input = 1,    // the input file cannot be opened
  st_no_output = 2,   // the output file cannot be opened, or is the input itself
  st_bad_setup = 3,   // arguments or header give no valid curves, range, step or window
  st_bad_input = 4,   // the input cannot be read or its data cannot be understood
  st_write_fail = 5,  // the output file could not be written completely
  st_no_memory = 6,   // the process could not get the memory a run needs
};

}  // namespace lasmean
