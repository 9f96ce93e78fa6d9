/*
 * Turns an error met while an object was being read into one whose text also names that object, by
 * handle and class, and keeps the cause's result code. The private context type doubles as a mark:
 * an error that already carries it passes through unchanged, so the innermost object stays the one
 * named.
 */
#include "fileio/dwg/QeDwgObjectError.h"

#include "database/core/QeDbHandle.h"
#include "kernel/QeRxClass.h"

#include <string>

namespace
{
class ObjectErrorContext : public QeDefaultErrorContext
{
public:
  ObjectErrorContext(QeResult code, const QeString& text) : QeDefaultErrorContext(code), m_text(text) {}
  QeString messageText() const override { return m_text; }

private:
  QeString m_text;
};

QeString asText(const std::string& ascii)
{
  return QeString(ascii.c_str(), int(ascii.size()), kQeThreadAnsiCodePage);
}
} // namespace

QeError qeDwgObjectError(const QeError& cause, const QeDbHandle& handle, int type, const QeRxClass* cls)
{
  // The cause already names an object: it came from a nested read.
  if (cause.context() && dynamic_cast<ObjectErrorContext*>(cause.context()))
    return cause;
  QeString text = cause.fullMessage();
  text += asText(" (object ");
  text += handle.toString();
  text += asText(", ");
  // With no class the number is shown: type 500 ends the text with "object type 500)".
  if (cls)
    text += cls->className();
  else
    text += asText("object type " + std::to_string(type));
  text += asText(")");
  QeSmartPtr<ObjectErrorContext> context =
    QeRxObjectImpl<ObjectErrorContext>::createObject(cause.resultCode(), text);
  return QeError(context.get());
}
