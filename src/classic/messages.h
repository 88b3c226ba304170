// The system's console texts, each in Russian and in English, each whole:
// a text that takes a file name, a line number or a value has a placeholder
// for it ("{1}", ...; platform/messages.h).
#pragma once

#include <initializer_list>
#include <string_view>

#include "platform/messages.h"

namespace lasmean::classic {

struct Console;

enum MsgId : unsigned char {
  msg_usage,          // the usage text of "lasmean ?"
  msg_missing_args,   // fewer than five arguments
  msg_curves_range,   // CURVES outside 1 to 5
  msg_out_of_range,   // a depth, interval or step beyond single precision: {1} the argument as given
  msg_prompt_in,      // prompt mode, the input's name
  msg_prompt_out,     // prompt mode, the output's name
  msg_open_error,     // {1} the file's name
  msg_same_file,      // {1} the output's name
  msg_read_error,     // {1} the input's name
  msg_write_error,    // {1} the output's name
  msg_steps_zero,     // output step and input step both 0
  msg_no_input_step,  // the input gives no step
  msg_window_rows,    // the interval is not 1 to 500 input steps
  msg_data_error,     // {1} the input, {2} the line, {3} the text where no number can start
  msg_short_row,      // {1} the input, {2} the line of the row cut short
  msg_no_memory,      // an allocation failed
  // The rows that do not fit the windows: {1} the input, {2} the values (or
  // curve lines) found, {3} the values a row must hold, {4} the curves.
  msg_count_row,
  msg_count_section,  // a wrapped file, counted by its curve section
  msg_at_most_five,   // behind a count of more than five curves
  msg_decreasing,     // {1} the input
  msg_spacing,        // {1} the input, {2} the rows' spacing, {3} the header's step
  msg_no_data_line,   // {1} the input
  msg_las3,           // {1} the input
  msg_utf16,          // {1} the input
  // The line behind a refusal that the file's layout causes, which the LAS
  // run reads: {1} the input, {2} the output, each as a shell word.
  msg_las_run_hint,
  // The note of a run whose start the start line moved on by one interval:
  // {1} the input, {2} the start as given, {3} the start used, {4} STRT as
  // the header gives it.
  msg_start_moved,
  // The notes of a run whose output holds no row, or whose means hold NULL
  // values: {1} the input; {2} the NULL value as the header gives it, {3}
  // how many were averaged.
  msg_no_rows,
  msg_no_window,
  msg_nulls,
  // LASMEAN_THREADS set to no number of threads: {1} its text, {2} the
  // threads taken instead.
  msg_bad_threads,
  // The diagnostic pause's line, the same in every language: {1} the
  // window's number, {2} the row's slot, {3} the window's start, {4} the
  // row's depth.
  msg_pause,
  msg_count
};

Message msg_text(MsgId id);

// Writes the message in the console's language, its arguments put in,
// straight into the console's buffer.
void con_msg(Console& con, MsgId id, std::initializer_list<std::string_view> args = {});

}  // namespace lasmean::classic
