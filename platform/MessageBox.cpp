/*
 * Routes a message to the one process-wide handler, or to stderr while none is set.
 */
#include "platform/MessageBox.h"

#include <cstdio>
#include <utility>

namespace platform {

namespace {
// A function-local static is built on first use, so a message shown during static initialisation
// already finds it.
MessageHandler& Handler() {
  static MessageHandler handler;
  return handler;
}
}  // namespace

void ShowMessage(const std::string& text, MessageKind kind, const std::string& title) {
  if (Handler()) {
    Handler()(text, title, kind);
    return;
  }
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

MessageHandler SetMessageHandler(MessageHandler handler) {
  return std::exchange(Handler(), std::move(handler));
}

}  // namespace platform
