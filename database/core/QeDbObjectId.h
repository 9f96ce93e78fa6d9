#pragma once
// Object ids: one pointer to the stub that the database keeps for an object
// for the whole life of the database. Ids are plain values; they are turned
// into objects only by opening.

#include <cstdint>

#include "database/core/QeDbHandle.h"
#include "kernel/QeError.h"
#include "kernel/QeOpaqueId.h"
#include "kernel/QeRxObject.h"

class QeDbStub;
class QeDbDatabase;
class QeDbObject;
using QeDbObjectPtr = QeSmartPtr<QeDbObject>;

namespace QeDb {
// Open modes of database objects.
enum OpenMode : int {
  kNotOpen = -1,
  kForRead = 0,
  kForWrite = 1,
  kForNotify = 2,
};
}  // namespace QeDb

class QeDbObjectId : public QeOpaqueId {
public:
  constexpr QeDbObjectId() = default;
  constexpr QeDbObjectId(QeDbStub* stub) : QeOpaqueId(stub) {}
  constexpr QeDbObjectId(const QeOpaqueId& id) : QeOpaqueId(id) {}

  static const QeDbObjectId kNull;

  bool isNull() const { return m_id == nullptr; }
  // False for the null id; true when the stub holds an object (or a surrogate
  // while its database is being loaded).
  bool isValid() const;
  bool isErasedOrNull() const;
  bool isErased() const { return !isNull() && isErasedOrNull(); }
  bool isSurrogate() const;
  QeDbDatabase* database() const;
  // The handle; the target's for a redirected stub; zero when there is none.
  const QeDbHandle& handle() const;
  // Replaces a redirected id by its target (null when the target is missing).
  QeDbObjectId& resolveRedirect();

  bool isLess(const QeDbObjectId& other) const;
  bool isEqual(const QeDbObjectId& other) const;
  bool isNotEqual(const QeDbObjectId& other) const { return !isEqual(other); }
  bool operator==(const QeDbObjectId& other) const { return isEqual(other); }
  bool operator!=(const QeDbObjectId& other) const { return !isEqual(other); }
  bool operator<(const QeDbObjectId& other) const { return isLess(other); }
  bool operator==(std::nullptr_t) const { return m_id == nullptr; }

  QeDbStub* stub() const { return m_id; }
  operator QeDbStub*() const { return m_id; }

  // Opens the object; eQeOk with the object in `out`, else a result code
  // (eQeNullObjectId, eQeWasErased, eQeWasPermanentlyErased,
  // eQeWasOpenForUndo, eQeWasNotifying, or the object's own open hook
  // result) with `out` null.
  int openObject(QeDbObjectPtr& out, int mode = QeDb::kForRead, bool openErased = false) const;
  // As openObject, but a failure raises QeError_WithId.
  QeDbObjectPtr openObjectOrThrow(int mode = QeDb::kForRead, bool openErased = false) const;
  void openObjectOrThrow(QeDbObjectPtr& out, int mode = QeDb::kForRead, bool openErased = false) const;

  // Makes the stub hold the object (see QeDbStub::bindObject).
  void bindObject(QeDbObject* object) const;
};

// Error raised by openObjectOrThrow and the open-state checks: a result code
// and the id it concerns.
class QeErrorContextWithId : public QeDefaultErrorContext {
public:
  QeErrorContextWithId(QeResult code, const QeDbObjectId& id, const QeString& className = QeString());
  // The code's text, then the handle of the id (and the class name when known).
  QeString messageText() const override;
  const QeDbObjectId& id() const { return m_id; }

private:
  QeDbObjectId m_id;
  QeString m_className;
  // Taken when raised: the error may be reported after the database that
  // owned the id is gone (a failed load releases it while unwinding).
  QeString m_idText;
};

class QeError_WithId : public QeError {
public:
  QeError_WithId(QeResult code, const QeDbObjectId& id, const QeString& className = QeString());
  QeDbObjectId id() const;
};

// Handle text of an id for reports: "(0)" for the null id, else "(HANDLE)".
QeString auditIdText(const QeDbObjectId& id);
