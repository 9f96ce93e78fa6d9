#pragma once

#include "geometry/QeGeEntityId.h"
#include "kernel/QeError.h"

// Context of an unsupported geometry operation. The message keeps one "%s"
// that the description fills with the text of eQeNotImplementedYet.
class QeGeNotImplementedAtErrorContext : public QeErrorContext
{
public:
  // A new context with an empty message and one reference.
  static QeGeNotImplementedAtErrorContext* create();

  QeString messageText() const override;
  QeResult resultCode() const override { return eQeNotImplementedYet; }

  const QeString& message() const { return m_message; }
  void setMessage(const QeString& message) { m_message = message; }

protected:
  QeGeNotImplementedAtErrorContext() = default;

private:
  QeString m_message;
};

class QeError_GeNotImplemted : public QeError
{
public:
  explicit QeError_GeNotImplemted(const QeString& message);
};

// The protocol of an unsupported operation: calls the geometry error function
// with eQeNotImplementedYet; an engine error with that code coming back becomes
// QeError_GeNotImplemted naming the method and the entity type. Returns when
// the error function returns; the caller then gives its neutral result.
void qeGeNotImplemented(const char16_t* method, int entityType);
