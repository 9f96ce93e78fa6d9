// The shell's "open": hands a file or URL to the desktop's opener
// (xdg-open) without waiting for the program it starts.
#pragma once

#include <string>

namespace platform {

// False when the opener could not be started.
bool ShellOpen(const std::string& target);

}  // namespace platform
