/*
 * Passes a target to the installed handler or, without one, starts xdg-open as a child process and
 * leaves a detached thread to collect its exit.
 */
#include "platform/ShellOpen.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include <thread>
#include <utility>

extern char** environ;

namespace platform {

namespace {
// A function-local static exists from its first use, whatever the order of static initialisation.
ShellOpenHandler& Handler() {
  static ShellOpenHandler handler;
  return handler;
}
}  // namespace

ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler) {
  return std::exchange(Handler(), std::move(handler));
}

bool ShellOpen(const std::string& target) {
  if (target.empty()) return false;
  if (Handler()) return Handler()(target);
  std::string program = "xdg-open";
  std::string arg = target;
  char* argv[] = {program.data(), arg.data(), nullptr};
  pid_t pid = 0;
  // No shell parses the target: it travels as one argument, spaces and quotes included.
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
  // Reaped aside: the opener may live as long as the program it starts.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace platform
