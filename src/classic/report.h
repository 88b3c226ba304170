// Messages that more than one pass can give, and the shape of every message
// about the input file. The texts are those of messages.h, in the console's
// language.
#pragma once

#include <initializer_list>
#include <string_view>

#include "classic/messages.h"
#include "classic/params.h"
#include "platform/status.h"

namespace lasmean::classic {

// The message on the console, its arguments put in; returns st.
Status report(Console& con, Status st, MsgId message, std::initializer_list<std::string_view> args = {});

// A refusal about the input file, whose name is the message's one argument;
// returns st.
Status report_input(const RunParams& rp, MsgId message, Status st);

// The line behind a refusal that the input's layout causes (more than five
// curves, the depth decreasing, rows spaced otherwise than STEP, no STEP,
// LAS 3.0), all of which the LAS run reads: the command that runs it on
// these files, ready to be pasted into a shell.
void hint_las_run(const RunParams& rp);

// A figure of a message: four decimals at most, without trailing zeros;
// `num` holds fixed_field_max bytes.
std::string_view figure_text(char* num, double v);

// "Ошибка чтения файла,<input>\n": a read of the input failed (not its end).
Status report_read_error(const RunParams& rp);

// The notes on a run that succeeded, on standard error: that the start line
// moved the start on by one interval, that its output holds no data row and
// why, and how many values equal to the header's NULL value were averaged
// as data. Off a terminal they are code page 866, as the console's texts;
// on one, in the locale's language.
void note_outcome(const RunParams& rp);
// The note, to standard error in the same language, that LASMEAN_THREADS
// holds `text`, no number of threads, and that `threads` are taken.
void note_bad_threads(std::string_view text, int threads);

// "\n Значение параметра вне допустимого диапазона: <text>".
Status report_out_of_range(Console& con, std::string_view text);

}  // namespace lasmean::classic
