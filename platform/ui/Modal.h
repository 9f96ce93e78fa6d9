// Running dialogs modally. Tests install a hook that answers a dialog in
// place of a user: it fills the dialog's fields, presses its buttons and
// returns the dialog's result, without an event loop.
#pragma once

#include <functional>

class QDialog;

namespace platform::ui {

using ModalHook = std::function<int(QDialog& dialog)>;

// Returns the hook it replaces; an empty hook restores the event loop.
ModalHook SetModalHook(ModalHook hook);

// The dialog's result: the hook's answer, or that of the dialog's own loop.
int RunModal(QDialog& dialog);

}  // namespace platform::ui
