// The system's console texts, each in Russian and in English. A text that
// takes a file name, a line number or a value ends where that goes in.
#pragma once

#include "platform/messages.h"

namespace lasmean::classic {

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
  // The rows that do not fit the windows, and the notes of a run whose
  // output holds no row or whose means hold NULL values.
  msg_count_row,      // <name> msg_count_values <found> msg_count_should <1 + kp> msg_count_curves <kp>")."
  msg_count_section,  // a wrapped file: <name> msg_count_curve_lines <found> msg_count_should ...
  msg_count_values,
  msg_count_curve_lines,
  msg_count_should,
  msg_count_curves,
  msg_at_most_five,  // behind a count of more than five curves
  msg_decreasing,    // <name> msg_decreasing_end
  msg_decreasing_end,
  msg_spacing,  // <name>" ("<spacing> msg_spacing_step <step>")."
  msg_spacing_step,
  msg_in_file,  // <name>, then one of the three below
  msg_no_data_line,
  msg_no_window,
  msg_nulls,  // <null value> msg_nulls_count <count>"."
  msg_nulls_count,
  msg_file,  // <name>, then one of the two below
  msg_las3,
  msg_utf16,
  msg_data_section,  // <name> msg_no_rows
  msg_no_rows,
  msg_count
};

ConText msg_text(MsgId id);

// Writes the text in the console's language.
void con_msg(Console& con, MsgId id);

}  // namespace lasmean::classic
