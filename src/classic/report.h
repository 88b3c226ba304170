// Messages that more than one pass can give, and the shape of every message
// about a file. The texts are those of messages.h, in the console's
// language.
#pragma once

#include <string_view>

#include "classic/messages.h"
#include "classic/params.h"
#include "platform/status.h"

namespace lasmean::classic {

// "<message><name>\n"; returns st.
Status report_file(Console& con, MsgId message, std::string_view name, Status st);

// "<before><input><after>": a refusal about the input file; returns st.
Status report_input(const RunParams& rp, MsgId before, MsgId after, Status st);

// "<before><input>", for a refusal that goes on with figures of its own.
void report_input_name(const RunParams& rp, MsgId before);

// "Ошибка чтения файла,<input>\n": a read of the input failed (not its end).
Status report_read_error(const RunParams& rp);

// The notes on a run that succeeded, on standard error: that its output
// holds no data row and why, and how many values equal to the header's
// NULL value were averaged as data. Off a terminal they are code page 866,
// as the console's texts; on one, in the locale's language.
void note_outcome(const RunParams& rp);

// "\n Значение параметра вне допустимого диапазона: <text>".
Status report_out_of_range(Console& con, std::string_view text);

}  // namespace lasmean::classic
