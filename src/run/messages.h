// The system's console texts, each in Russian and in English. A text that
// takes a file name, a line number or a value ends where that goes in.
#pragma once

#include "platform/messages.h"

namespace lasmean {

struct Console;

enum MsgId : unsigned char {
  msg_usage,          // the usage text of "lasmean ?"
  msg_missing_args,   // fewer than five arguments
  msg_curves_range,   // CURVES outside 1 to 5
  msg_out_of_range,   // a depth, interval or step beyond single precision: <argument>
  msg_prompt_in,      // prompt mode, the input's name
  msg_prompt_out,     // prompt mode, the output's name
  msg_open_error,     // <name>\n
  msg_same_file,      // <name>\n
  msg_read_error,     // <name>\n
  msg_write_error,    // <name>\n
  msg_steps_zero,     // output step and input step both 0
  msg_no_input_step,  // the input gives no step
  msg_window_rows,    // the interval is not 1 to 500 input steps
  msg_data_error,     // <name>, then msg_line <line>": " <text>
  msg_short_row,      // <name>, then msg_line <line>"."
  msg_line,           // ", line " between a file name and a line number
  msg_no_memory,      // an allocation failed
  msg_count
};

ConText msg_text(MsgId id);

// Writes the text in the console's language.
void con_msg(Console& con, MsgId id);

}  // namespace lasmean
