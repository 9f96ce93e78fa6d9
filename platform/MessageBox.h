// Message boxes. The wizard installs a handler that shows a dialog; without
// one (batch mode) a message is a line on stderr.
#pragma once

#include <functional>
#include <string>

namespace platform {

enum class MessageKind { Information, Question, Warning, Error };

using MessageHandler =
    std::function<void(const std::string& text, const std::string& title, MessageKind kind)>;

void ShowMessage(const std::string& text, MessageKind kind = MessageKind::Warning,
                 const std::string& title = {});

// Returns the handler it replaces; an empty handler restores stderr.
MessageHandler SetMessageHandler(MessageHandler handler);

}  // namespace platform
