/*
 * Composes the texts of load warnings and replays warnings that a reading thread kept in its list.
 * A kept warning holds either a finished text or a code with an object id, whose text is made only
 * at replay. The list pointer is per thread, so setting it on one thread leaves the others
 * unaffected.
 */
#include "database/core/QeDbLoadWarning.h"

#include "database/core/QeDbObject.h"
#include "database/core/QeDbObjectId.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxSystemServices.h"

QeString qedbObjectWarningText(int code, const QeDbObjectId& id) {
  // The message as it stands: no arguments are given for its fields.
  QeRxSystemServices* services = QeCurrentSystemServices();
  QeString text = services ? services->formatMessage(code, nullptr) : QeBaseFormatMessage(code, nullptr);
  if (id.isNull()) return text;
  text += u"\n";
  QeDbObjectPtr object;
  // An object that cannot be opened is tolerated: its class name is left out and the id text still
  // follows.
  if (id.openObject(object, QeDb::kForRead, false) == 0 && object)
    if (QeRxClass* objectClass = object->classDescriptor()) text += objectClass->className();
  text += auditIdText(id);
  return text;
}

QeString qedbFailedRestoreText(const QeDbObject* object, const QeError& error) {
  QeString text = object->classDescriptor() ? object->classDescriptor()->className() : QeString();
  text += u" ";
  text += auditIdText(object->objectId());
  text += u": ";
  text += error.description();
  return text;
}

namespace {
// Borrowed, not owned: it must be set back to null before the list is destroyed.
thread_local std::vector<QeDbKeptLoadWarning>* t_kept = nullptr;
}  // namespace

void qedbKeepLoadWarningsOnThisThread(std::vector<QeDbKeptLoadWarning>* list) { t_kept = list; }

std::vector<QeDbKeptLoadWarning>* qedbLoadWarningsKeptOnThisThread() { return t_kept; }

void qedbSayKeptLoadWarning(QeDbHostAppServices* host, const QeDbKeptLoadWarning& warning) {
  if (!host) return;
  if (!warning.loss) {
    if (warning.id.isNull()) host->warningCodeOnly(warning.code);
    else host->warningObjectOnly(warning.code, warning.id);
  } else if (warning.code != 0) {
    host->loadWarningText(qedbObjectWarningText(warning.code, warning.id), *warning.loss);
  } else {
    host->loadWarningText(warning.text, *warning.loss);
  }
}
