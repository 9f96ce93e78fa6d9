/*
 * Runs a dialog through one process-wide hook when that is set, and through the dialog's own
 * exec() otherwise.
 */
#include "platform/ui/Modal.h"

#include <QDialog>

#include <utility>

namespace platform::ui {

namespace {
ModalHook& Hook() {
  static ModalHook hook;
  return hook;
}
}  // namespace

ModalHook SetModalHook(ModalHook hook) { return std::exchange(Hook(), std::move(hook)); }

int RunModal(QDialog& dialog) {
  if (Hook()) return Hook()(dialog);
  return dialog.exec();
}

}  // namespace platform::ui
