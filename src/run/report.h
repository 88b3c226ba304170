// Messages that more than one pass can give, and the shape of every message
// about a file.
#pragma once

#include <string_view>

#include "run/params.h"
#include "run/status.h"

namespace lasmean {

// "<message><name>\n"; returns st.
Status report_file(Console& con, std::string_view message, std::string_view name, Status st);

// "Ошибка чтения файла,<input>\n": a read of the input failed (not its end).
Status report_read_error(const RunParams& rp);

// "\n Значение параметра вне допустимого диапазона: <text>".
Status report_out_of_range(Console& con, std::string_view text);

}  // namespace lasmean
