/*
 * Builds error contexts and turns them into message text. Each error made from a code or a message
 * creates one counted context, which the QeError holds. Text for a code is looked up when it is
 * asked for, through the system services current at that moment. Copies of a QeError share the
 * context, so a previous error linked to one copy shows in the others.
 */
#include "kernel/QeError.h"

#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxSystemServices.h"

namespace
{
// Text of a code through the current system services, or the run-time's own
// table when the run-time is not up.
QeString messageOf(QeResult code, ...)
{
  // The variable arguments must match the placeholders of the code's text in number, order and
  // type; entry 800 takes two strings.
  va_list args;
  va_start(args, code);
  QeRxSystemServices* pServices = QeCurrentSystemServices();
  QeString text = pServices ? pServices->formatMessage(code, &args) : QeBaseFormatMessage(code, &args);
  va_end(args);
  return text;
}

QeString plainMessageOf(QeResult code)
{
  QeRxSystemServices* pServices = QeCurrentSystemServices();
  return pServices ? pServices->formatMessage(code, nullptr) : QeBaseFormatMessage(code, nullptr);
}

QeString classNameOf(const QeRxClass* pClass)
{
  // A null class gives an empty name, so the cast message can still be built.
  return pClass ? pClass->className() : QeString();
}
} // namespace

QeString QeErrorContext::chainedMessage() const
{
  QeString text = messageText();
  for (const QeErrorContext* p = previousContext(); p; p = p->previousContext())
  {
    text += u"\n Previous error: ";
    text += p->messageText();
  }
  return text;
}

QeString QeDefaultErrorContext::messageText() const
{
  return plainMessageOf(m_code);
}

QeString QeFileExceptionContext::messageText() const
{
  QeString text = plainMessageOf(m_code);
  text += u": \"";
  text += m_fileName;
  text += u"\"";
  return text;
}

QeString QeError_NotThatKindOfClassContext::messageText() const
{
  // The text comes from entry 800, while resultCode() of this context reports 63.
  return messageOf(eQeObjectCantBeCast, m_objectClass.c_str(), m_wantedClass.c_str());
}

// ---------------------------------------------------------------------------

QeError::QeError(QeResult code)
{
  // attach takes over the reference that new created, so no release follows, unlike in the
  // constructors that go through setContext.
  m_pContext.attach(new QeRxObjectImpl<QeDefaultErrorContext>(code));
}

QeError::QeError(const QeString& message)
{
  m_pContext.attach(new QeRxObjectImpl<QeUserErrorContext>(message));
}

QeError::QeError(QeErrorContext* pContext) : m_pContext(pContext)
{
}

QeResult QeError::resultCode() const
{
  return m_pContext ? m_pContext->resultCode() : eQeOk;
}

QeString QeError::fullMessage() const
{
  return m_pContext ? m_pContext->chainedMessage() : plainMessageOf(eQeOk);
}

void QeError::setPreviousError(const QeError& previous)
{
  if (!m_pContext)
    return;
  // The walk below starts at the previous context itself, so linking an error to itself or to its
  // own copy also leaves the chain unchanged.
  QeErrorContext* pPrevious = previous.m_pContext.get();
  // A context chain must not loop back to itself.
  for (QeErrorContext* p = pPrevious; p; p = p->previousContext())
    if (p == m_pContext.get())
      return;
  m_pContext->setPreviousContext(pPrevious);
}

QeError_NotThatKindOfClass::QeError_NotThatKindOfClass(const QeRxClass* pObjectClass, const QeRxClass* pWantedClass)
{
  QeErrorContext* pContext =
    new QeRxObjectImpl<QeError_NotThatKindOfClassContext>(classNameOf(pObjectClass), classNameOf(pWantedClass));
  setContext(pContext);
  // new gave one reference and setContext added another; dropping the first leaves the error as
  // the owner.
  pContext->release();
}

QeError_FileException::QeError_FileException(QeResult code, const QeString& fileName)
{
  QeErrorContext* pContext = new QeRxObjectImpl<QeFileExceptionContext>(code, fileName);
  setContext(pContext);
  pContext->release();
}

void QeThrowError(QeResult code)
{
  throw QeError(code);
}

void QeThrowNotThatKindOfClass(const QeRxClass* pObjectClass, const QeRxClass* pWantedClass)
{
  throw QeError_NotThatKindOfClass(pObjectClass, pWantedClass);
}
