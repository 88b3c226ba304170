// --help and --version, the two informative options a user tries first.
#pragma once

#include <string_view>

namespace lasmean {

namespace classic {
struct Console;
}

// Writes the English help or the version line when `arg` is "--help" or
// "--version" and returns true; false for any other argument.
bool write_info(classic::Console& con, std::string_view arg);

}  // namespace lasmean
