// --help and --version, the two informative options a user tries first.
// They describe both runs, so they belong to the program, not to either.
#pragma once

#include <string_view>

namespace lasmean {

// Writes the English help or the version line to `fd` when `arg` is
// "--help" or "--version" and returns true; false for any other argument.
// The write is not checked: standard output that went away stops nothing.
bool write_help_or_version(int fd, std::string_view arg);

}  // namespace lasmean
