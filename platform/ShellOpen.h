// The shell's "open": hands a file or URL to the desktop's opener
// (xdg-open) without waiting for the program it starts.
#pragma once

#include <functional>
#include <string>

namespace platform {

// False when the opener could not be started.
bool ShellOpen(const std::string& target);

// Replaces the opener (tests watch what would be opened); an empty handler
// restores xdg-open. Returns the handler it replaces.
using ShellOpenHandler = std::function<bool(const std::string& target)>;
ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler);

}  // namespace platform
