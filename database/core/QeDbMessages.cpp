/*
 * Builds message texts from a code and printf-style arguments. Both qedbFormatMessage overloads
 * start a va_list and hand it to formatV, which lets the host services format it or, without a
 * host, falls back to the result-message table. auditObjectText names an object by its class and
 * id.
 */
#include "database/core/QeDbMessages.h"

#include <cstdarg>
#include <string>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbObject.h"
#include "kernel/QeError.h"
#include "kernel/QeFormat.h"
#include "kernel/QeRxClass.h"

namespace {
QeString formatV(QeDbHostAppServices* host, int code, va_list args) {
  if (host) return host->formatMessageV(code, args);
  const char16_t* text = QeResultMessageText(code);
  std::u16string out;
  if (!text)
    out = QeFormatWide(u"Unknown message (code: %d)", code);
  else
    QeFormatWideV(out, text, args);
  return QeString(std::u16string_view(out));
}
}  // namespace

QeString qedbFormatMessage(QeDbHostAppServices* host, int code, ...) {
  va_list args;
  va_start(args, code);
  QeString text = formatV(host, code, args);
  va_end(args);
  return text;
}

QeString qedbFormatMessage(const QeDbDatabase* db, int code, ...) {
  va_list args;
  va_start(args, code);
  QeString text = formatV(db ? db->appServices() : nullptr, code, args);
  va_end(args);
  return text;
}

// Reads the stub through the impl, because objectId() would throw on an object that is not open.
QeString auditObjectText(const QeDbObject* object) {
  if (!object) return QeString(u"Null");
  QeString text;
  if (QeRxClass* cls = object->classDescriptor()) text = cls->className();
  text += auditIdText(QeDbObjectId(object->impl()->stub()));
  return text;
}
