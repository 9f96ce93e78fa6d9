#pragma once

// Errors of the engine: a QeError holds one counted error context that knows
// the result code and its text, and may chain a previous context.

#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

using QeResult = int;

// Result codes the run-time itself raises or cites.
enum QeResultCode : QeResult
{
  eQeOk = 0,
  eQeNotImplementedYet = 3,
  eQeNotApplicable = 4,
  eQeInvalidInput = 5,
  eQeOutOfMemory = 9,
  eQeKeyNotFound = 26,
  eQeInvalidIndex = 28,
  eQeInvalidKey = 38,
  eQeEndOfFile = 46,
  eQeCantOpenFile = 48,
  eQeNoFileName = 51,
  eQeFileNotFound = 57,
  eQeNotOpenForRead = 61,
  eQeNotOpenForWrite = 62,
  eQeNotThatKindOfClass = 63,
  eQeInvalidResBuf = 68,
  eQeNotInitializedYet = 254,
  eQeExtendedError = 312,
  eQeNullPtr = 416,
  eQeErrorUnloadingModule = 799,
  eQeObjectCantBeCast = 800,
  eQeModelingOperationError = 837,
};

// Number of codes with a text in the result-message table.
constexpr int kQeResultMessageCount = 838;

// The raw table text of a code, or null when the code has none.
const char16_t* QeResultMessageText(QeResult code);

// ---------------------------------------------------------------------------

class QeErrorContext : public QeRxObject
{
public:
  virtual QeString messageText() const = 0;
  virtual QeResult resultCode() const = 0;

  // This context's text followed by "\n Previous error: " and the text of
  // each earlier context.
  QeString chainedMessage() const;

  QeErrorContext* previousContext() const { return m_pPrevious.get(); }
  void setPreviousContext(QeErrorContext* pPrevious) { m_pPrevious = pPrevious; }

protected:
  QeErrorContext() = default;
  explicit QeErrorContext(QeErrorContext* pPrevious) : m_pPrevious(pPrevious) {}

private:
  QeSmartPtr<QeErrorContext> m_pPrevious;
};

// Text of the code from the system services' formatMessage, no arguments.
class QeDefaultErrorContext : public QeErrorContext
{
public:
  explicit QeDefaultErrorContext(QeResult code, QeErrorContext* pPrevious = nullptr)
    : QeErrorContext(pPrevious), m_code(code) {}
  QeString messageText() const override;
  QeResult resultCode() const override { return m_code; }

protected:
  QeResult m_code;
};

// A message given as text; code 312 "Extended error".
class QeUserErrorContext : public QeErrorContext
{
public:
  explicit QeUserErrorContext(const QeString& message) : m_message(message) {}
  QeString messageText() const override { return m_message; }
  QeResult resultCode() const override { return eQeExtendedError; }

private:
  QeString m_message;
};

// The code's text, then `: "file name"`.
class QeFileExceptionContext : public QeDefaultErrorContext
{
public:
  QeFileExceptionContext(QeResult code, const QeString& fileName)
    : QeDefaultErrorContext(code), m_fileName(fileName) {}
  QeString messageText() const override;
  const QeString& fileName() const { return m_fileName; }

private:
  QeString m_fileName;
};

// Message 800 filled with the object's class name and the wanted one.
class QeError_NotThatKindOfClassContext : public QeErrorContext
{
public:
  QeError_NotThatKindOfClassContext(const QeString& objectClass, const QeString& wantedClass)
    : m_objectClass(objectClass), m_wantedClass(wantedClass) {}
  QeString messageText() const override;
  QeResult resultCode() const override { return eQeNotThatKindOfClass; }

private:
  QeString m_objectClass;
  QeString m_wantedClass;
};

// ---------------------------------------------------------------------------

class QeError
{
public:
  explicit QeError(QeResult code);
  explicit QeError(const QeString& message);
  // Takes a reference to the context.
  explicit QeError(QeErrorContext* pContext);
  QeError(const QeError& other) = default;
  QeError& operator=(const QeError& other) = default;
  virtual ~QeError() = default;

  QeResult resultCode() const;
  QeResult code() const { return resultCode(); }
  // The context's chained description.
  QeString fullMessage() const;
  QeString description() const { return fullMessage(); }
  // Makes the other error's context the previous context of this one's.
  void setPreviousError(const QeError& previous);
  QeErrorContext* context() const { return m_pContext.get(); }

protected:
  QeError() = default;
  void setContext(QeErrorContext* pContext) { m_pContext = pContext; }

private:
  QeSmartPtr<QeErrorContext> m_pContext;
};

class QeError_InvalidIndex : public QeError
{
public:
  QeError_InvalidIndex() : QeError(eQeInvalidIndex) {}
};

class QeError_InvalidKey : public QeError
{
public:
  QeError_InvalidKey() : QeError(eQeInvalidKey) {}
};

class QeError_NotThatKindOfClass : public QeError
{
public:
  QeError_NotThatKindOfClass(const QeRxClass* pObjectClass, const QeRxClass* pWantedClass);
};

class QeError_FileException : public QeError
{
public:
  QeError_FileException(QeResult code, const QeString& fileName);
};

class QeError_FileNotFound : public QeError_FileException
{
public:
  explicit QeError_FileNotFound(const QeString& fileName) : QeError_FileException(eQeFileNotFound, fileName) {}
};

// Raises QeError with the code.
[[noreturn]] void QeThrowError(QeResult code);
