// Messages that more than one pass can give.
#pragma once

#include <string_view>

#include "run/params.h"
#include "run/status.h"

namespace lasmean {

// "Ошибка чтения файла,<input>\n": a read of the input failed (not its end).
Status report_read_error(RunParams& rp);

// "\n Значение параметра вне допустимого диапазона: <text>".
Status report_out_of_range(RunParams& rp, std::string_view text);

}  // namespace lasmean
