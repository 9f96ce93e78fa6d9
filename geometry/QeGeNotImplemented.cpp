/*
 * Turns a call to an unsupported geometry operation into an error that names the method and entity
 * type. The message is built in two steps: the throwing side formats it around one open %s, and
 * messageText fills that in when the text is read.
 */
#include "geometry/QeGeNotImplemented.h"

#include "geometry/QeGeContext.h"

QeGeNotImplementedAtErrorContext* QeGeNotImplementedAtErrorContext::create()
{
  return new QeRxObjectImpl<QeGeNotImplementedAtErrorContext>();
}

QeString QeGeNotImplementedAtErrorContext::messageText() const
{
  QeStaticRxObject<QeDefaultErrorContext> code3(3);
  const QeString text = code3.messageText();
  // The stored message holds exactly one placeholder; it is filled by
  // substitution so that no other '%' in it is ever taken as a directive.
  const int at = m_message.find(u"%s");
  if (at < 0)
    return m_message;
  QeString out = m_message.left(at);
  out += text;
  out += m_message.mid(at + 2);
  return out;
}

QeError_GeNotImplemted::QeError_GeNotImplemted(const QeString& message)
{
  QeGeNotImplementedAtErrorContext* pContext = QeGeNotImplementedAtErrorContext::create();
  pContext->setMessage(message);
  // Takes over the creation reference and drops it on return, after setContext has received the
  // context.
  QeSmartPtr<QeErrorContext> holder(pContext, kQeAdoptRef);
  setContext(pContext);
}

void qeGeNotImplemented(const char16_t* method, int entityType)
{
  try {
    QeGeContext::gErrorFunc(3);
  } catch (const QeError_GeNotImplemted&) {
    // Caught ahead of its base QeError, so an error that already names its method passes on
    // unchanged.
    throw;
  } catch (const QeError& e) {
    if (e.resultCode() != eQeNotImplementedYet)
      throw;
    QeString typeName;
    qeGeEntityTypeName(typeName, entityType);
    QeString message;
    // Passing "%s" as the first argument leaves a literal %s in the result for messageText to
    // fill.
    message.format(u"%s method %s for Ge type %s", u"%s", method, typeName.c_str());
    throw QeError_GeNotImplemted(message);
  }
}
