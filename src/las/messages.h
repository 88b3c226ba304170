// Every text the LAS run writes to standard error, in English and in
// Russian, one table of the platform's message mechanism
// (platform/messages.h). A message is chosen by its id and the run's
// language (the console's rule: English off a terminal; Russian in UTF-8 or
// code page 866, or English, on one, as the locale says); "{1}", "{2}", ...
// in a text stand for the arguments in order.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/console_lang.h"

namespace lasmean::las {

enum class Msg {
  unknown_option,
  missing_value,
  not_a_number,
  not_positive,
  bad_decimals,
  need_files,
  same_file,
  cannot_open_input,
  cannot_open_output,
  cannot_replace,  // {1}: one of the four reasons below
  no_new_file,
  mount_point,
  sticky_folder,
  append_only,
  cannot_write,
  read_failed,
  utf16,
  no_curves,
  no_data_section,
  header_too_long,
  zero_bytes,
  no_rows,
  unknown_curve,
  depth_is_curve,
  need_step,
  ratio_too_large,
  wrong_count,
  wrapped_incomplete,
  bad_value,
  turns_back,
  line_too_long,
  no_output_depth,
  too_many_rows,
  input_changed,
  window_overflow,
  sentinel_note,
  null_not_number,
  null_line_description,
  no_memory,
  bad_max_rows,
  step_too_small,
  window_budget,
  spool_failed,
  means_not_finite,
  // LAS 3.0 sections and data groups
  group_alone,
  more_log_groups,
  sections_left_out,
  no_depth_group,
  several_groups,
  unknown_group,
  ambiguous_group,
  group_not_depth,
  group_needs_las3,
  bad_dlm,
  wrap_in_las3,
  no_definition,
  bad_format,
  // The rows' delimiters, text and nulls, and the first rows held.
  step_taken,
  step_taken_pair,
  text_nulls_note,
  text_curve_left_out,
  text_curve_by_format,
  text_curve_named,
  text_curve_named_format,
  runon_note,
  default_null_note,
  no_depth,
  bad_depth,
  // Depth units.
  bad_depth_unit,
  depth_unit_unknown,
  depth_unit_missing,
  // The batch (--out-dir DIR IN...).
  need_inputs,
  needs_out_dir,
  bad_jobs,
  list_twice,
  skip_done_needs_file,
  cannot_make_out_dir,
  outputs_collide,
  more_collisions,
  nothing_written,
  list_read_failed,
  manifest_unreadable,
  manifest_bad_lines,
  manifest_write_failed,
  progress_write_failed,
  cannot_read_folder,
  path_leaves_out_dir,
  archive_unreadable,
  member_unreadable,
  summary,  // {3}: summary_skipped or nothing, {4}: summary_failed or nothing
  summary_skipped,
  summary_failed,  // {2}: summary_status texts joined by ", "
  summary_status,
  summary_stdout,  // where the manifest went with --manifest -
  progress,
  // Methods per curve.
  bad_method,
  method_not_written,
  nonpositive_note,
  values_budget,
  bad_threads,  // {1} the variable's text, {2} the threads taken
  // Composite logs (IN1 IN2 ... OUT).
  composite_not_regular,
  curve_unit_differs,
  depth_units_differ,
  splice_note,
  splice_more,
  splice_none,
  // Text curves under mode.
  method_not_for_text,
  text_curve_left_out_mode,  // text_curve_left_out where mode would carry the curve (not in a composite)
  text_unwritable,
  count_,  // the number of messages; keep last
};

// The text of a message in a language, its arguments put in.
std::string message(Lang lang, Msg id, std::initializer_list<std::string_view> args = {});

// Bytes from the input as a message shows them: a zero byte as \0, other
// control bytes (C0, DEL, and C1 in UTF-8) as \x1b and the like, so that no
// file can move the cursor, clear or retitle the terminal that shows them.
std::string shown(std::string_view bytes);

// A message's text in a language, its placeholders as they stand: fixed
// bytes that need no memory of their own.
std::string_view message_text(Lang lang, Msg id);

}  // namespace lasmean::las
