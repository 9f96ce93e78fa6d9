/*
 * Turns ids into opened objects and answers questions about ids without opening them. An open
 * starts in openObject, passes to openCore, which follows redirects, turns away erased stubs and
 * picks a route by the database's threading mode, and ends in unlockedOpen, which sets the open
 * mode and runs the open hook. lockedOpen wraps that last step in a stub lock and keeps the pinned
 * flag in step with the mode. The resident functions bypass this path and return the held object
 * as it lies. State is shared through the stub's flags and the object's open mode, so the order of
 * tests and updates matters.
 */
#include "database/core/QeDbObjectId.h"

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbResidentObject.h"
#include "database/core/QeDbStub.h"
#include "kernel/QeCachedCast.h"
#include "kernel/QeError.h"

using namespace QeDbStubFlags;

const QeDbObjectId QeDbObjectId::kNull;

namespace {
// handle() returns a reference, so the "no handle" answer needs an object that outlives the call.
const QeDbHandle kNullHandle;

bool databaseBeingLoaded(const QeDbStub* stub) {
  return stub->database() && stub->database()->isBeingLoaded();
}

// A stub without object or file offset counts as alive only as a surrogate
// while its database is being loaded.
bool holdsObject(const QeDbStub* stub) {
  return !stub->isEmpty() || (stub->hasFlag(kNotLoaded) && databaseBeingLoaded(stub));
}

}  // namespace

// Judges the id's own stub; unlike isErasedOrNull, it does not step to a redirect target.
bool QeDbObjectId::isValid() const {
  if (!m_id) return false;
  return holdsObject(m_id);
}

bool QeDbObjectId::isErasedOrNull() const {
  if (!m_id) return true;
  const QeDbStub* stub = m_id;
  if (stub->hasFlag(kRedirected)) {
    stub = stub->redirectTarget();
    if (!stub) return true;
  }
  if (holdsObject(stub)) return stub->hasFlag(kErasedMask);
  // A stub that holds nothing counts as erased even when no erased flag is set on it.
  return true;
}

bool QeDbObjectId::isSurrogate() const { return m_id && m_id->hasFlag(kNotLoaded); }

QeDbDatabase* QeDbObjectId::database() const {
  if (!m_id) return nullptr;
  if (!m_id->hasFlag(kRedirected)) return m_id->database();
  const QeDbStub* target = m_id->redirectTarget();
  return target ? target->database() : nullptr;
}

const QeDbHandle& QeDbObjectId::handle() const {
  if (!m_id) return kNullHandle;
  if (!m_id->hasFlag(kRedirected)) return m_id->handle();
  const QeDbStub* target = m_id->redirectTarget();
  return target ? target->handle() : kNullHandle;
}

QeDbObjectId& QeDbObjectId::resolveRedirect() {
  if (m_id && m_id->hasFlag(kRedirected)) m_id = m_id->redirectTarget();
  return *this;
}

namespace {
bool crossDatabase(const QeDbStub* a, const QeDbStub* b) {
  return a && b && a->database() != b->database();
}
}  // namespace

// Orders by stub address, not by handle, so the order can differ from run to run and must not be
// saved or shown.
bool QeDbObjectId::isLess(const QeDbObjectId& other) const {
  if (crossDatabase(m_id, other.m_id)) {
    QeDbObjectId a(*this), b(other);
    a.resolveRedirect();
    b.resolveRedirect();
    return a.m_id < b.m_id;
  }
  return m_id < other.m_id;
}

bool QeDbObjectId::isEqual(const QeDbObjectId& other) const {
  // Redirects matter only across databases: if a stub in database A redirects to T in database B,
  // comparing it with T resolves the first id to T and gives true. Two ids of the same database
  // are compared as they stand. isLess follows the same steps.
  if (crossDatabase(m_id, other.m_id)) {
    QeDbObjectId a(*this), b(other);
    a.resolveRedirect();
    b.resolveRedirect();
    return a.m_id == b.m_id;
  }
  return m_id == other.m_id;
}

void QeDbObjectId::bindObject(QeDbObject* object) const {
  if (m_id) m_id->bindObject(object);
}

// ---------------------------------------------------------------------------
// Opening

namespace {

// Every open casts the stub's object down a deep hierarchy.
QeDbObject* asDbObject(QeRxObject* held) { return qeCachedCast<QeDbObject>(held); }

int unlockedOpen(QeDbStub* stub, QeDbObjectPtr& out, int mode, bool openErased, int* previous) {
  (void)openErased;
  QeRxObject* held = stub->object();
  if (stub->hasFlag(kSurrogateMask)) {
    // Read now when the file holds it; a stand-in yields the database object
    // when cast.
    out = stub->hasFileOffset() ? qedbReadObjectOfStub(stub) : QeDbObjectPtr::cast(held);
  } else {
    out = asDbObject(held);
  }
  if (!out) {
    // The flag keeps the result on the stub, so the loss is remembered after this call.
    stub->setFlags(kPermanentlyErased);
    out.release();
    return eQeWasPermanentlyErased;
  }
  // Must run before the object's mode and flags are read below, since they should be those of the
  // restored object.
  if (stub->hasFlag(kRestoreOwed) && !QeDbRestoresStayOwed::active()) [[unlikely]]
    qedbPayOwedRestore(stub);
  QeDbObjectImpl* impl = out->impl();
  const int current = impl->openMode();
  // Handed out before the mode is overwritten; lockedOpen uses it to recognise a first open.
  if (previous) *previous = current;
  if (current < 0) {
    const bool noObject = !stub->object() && !(stub->hasFlag(kNotLoaded) && databaseBeingLoaded(stub));
    // Written only when the object was not open yet, so opening it again leaves the flag as the
    // first open set it.
    impl->setFlag(QeDbObjectFlags::kOpenedErased, noObject || stub->hasFlag(kErasedMask));
  } else if (mode == QeDb::kForWrite || mode == QeDb::kForNotify) {
    // These refusals come before setOpenMode, so a rejected write or notify request leaves the
    // current mode untouched. A read request on an open object skips them.
    if (impl->isFlagSet(QeDbObjectFlags::kNotifying)) {
      out.release();
      return eQeWasNotifying;
    }
    if (impl->isFlagSet(QeDbObjectFlags::kBeingUndone) &&
        !impl->isFlagSet(QeDbObjectFlags::kInTransaction)) {
      out.release();
      return eQeWasOpenForUndo;
    }
  }
  // Set ahead of the hook so that the hook already sees the new mode.
  impl->setOpenMode(mode);
  // An overrule takes the place of onOpen; the object's own hook runs only if the overrule calls
  // it.
  QeDbObjectOverrule* overrule = qedbIsOverruling() ? QeDbObjectOverrule::headFor(out.get()) : nullptr;
  const int rc = overrule ? overrule->open(out.get(), mode) : out->onOpen(mode);
  if (rc != 0) {
    out.release();
    return rc;
  }
  stub->setObject(out.get());
  return 0;
}

int lockedOpen(QeDbStub* stub, QeDbDatabase* db, QeDbObjectPtr& out, int mode, bool openErased) {
  // A pinned object is handed out for reading without lock, mode change or hook.
  if (stub->hasFlag(kPinned) && mode == QeDb::kForRead) {
    out = asDbObject(stub->object());
    return out ? 0 : eQeWasPermanentlyErased;
  }
  QeDbStubLock lock(stub, db);
  int previous = -1;
  const int rc = unlockedOpen(stub, out, mode, openErased, &previous);
  if (rc != 0) return rc;
  if (mode == QeDb::kForRead) {
    // Pins on the first read only: with previous at -1 the stub is pinned and later reads take the
    // shortcut above. If the object was open for write, previous is 1 and it stays unpinned.
    if (previous < 0 && !stub->hasFlag(kPinned)) stub->pinObject();
  } else if (stub->hasFlag(kPinned)) {
    // Once unpinned, later reads go through the lock again instead of the shortcut.
    stub->unpinObject();
  }
  return 0;
}

int openCore(QeDbStub* stub, QeDbObjectPtr& out, int mode, bool openErased, int depth) {
  if (!stub) {
    out.release();
    return eQeNullObjectId;
  }
  if (stub->hasFlag(kRedirected)) {
    // A redirect chain that loops ends as a null id rather than recursing forever.
    if (depth > 64) {
      out.release();
      return eQeNullObjectId;
    }
    return openCore(stub->redirectTarget(), out, mode, openErased, depth + 1);
  }
  // Redirects are used up by now, so this tests the final stub. Passing openErased skips the test
  // and lets an erased object through.
  if (!openErased && QeDbObjectId(stub).isErasedOrNull()) {
    out.release();
    return eQeWasErased;
  }
  QeDbDatabase* db = stub->database();
  const QeDbDatabaseImpl* dbImpl = QeDbDatabase::getImpl(db);
  const int threading = dbImpl ? dbImpl->m_threadingMode : 0;
  if (threading == 1) return lockedOpen(stub, db, out, mode, openErased);
  // Here only pinned objects are available, and the requested mode is not applied. An unpinned
  // stub raises an exception, even for callers of openObject, who otherwise get a result code.
  // dbImpl cannot be null, because threading would then be 0.
  if (threading == 2 && dbImpl->m_pinnedOnly) {
    if (stub->hasFlag(kPinned)) {
      out = asDbObject(stub->object());
      return out ? 0 : eQeWasPermanentlyErased;
    }
    throw QeError(eQeWrongObjectType);
  }
  return unlockedOpen(stub, out, mode, openErased, nullptr);
}

}  // namespace

namespace {
// The object where it lies when a look needs no open, its owed restore not
// run; null where an open is needed.
QeDbObject* residentAsIs(const QeDbObjectId& id) {
  QeDbStub* stub = id.stub();
  // Each condition names a case where the plain pointer would not do: a redirect, a surrogate or
  // an erased object here, and below a threading mode, a pager or an active overrule that a real
  // open has to take into account.
  if (!stub || stub->hasFlag(kRedirected | kSurrogateMask) || id.isErasedOrNull()) return nullptr;
  const QeDbDatabaseImpl* dbImpl = QeDbDatabase::getImpl(stub->database());
  if (!dbImpl || dbImpl->m_threadingMode != 0 || dbImpl->m_pPager || qedbIsOverruling()) return nullptr;
  return asDbObject(stub->object());
}
}  // namespace

// Reads the class without paying an owed restore, which qedbResidentForRead does before returning
// the object. A null result means the caller has to open the object to learn its class.
QeRxClass* qedbResidentClass(const QeDbObjectId& id) {
  const QeDbObject* object = residentAsIs(id);
  return object ? object->classDescriptor() : nullptr;
}

QeDbObject* qedbResidentForRead(const QeDbObjectId& id) {
  QeDbObject* object = residentAsIs(id);
  if (object && id.stub()->hasFlag(kRestoreOwed) && !QeDbRestoresStayOwed::active()) qedbPayOwedRestore(id.stub());
  return object;
}

int QeDbObjectId::openObject(QeDbObjectPtr& out, int mode, bool openErased) const {
  // Drops whatever the caller's pointer held before the stub is looked at, so a failed open cannot
  // leave the earlier object in it.
  out.release();
  return openCore(m_id, out, mode, openErased, 0);
}

void QeDbObjectId::openObjectOrThrow(QeDbObjectPtr& out, int mode, bool openErased) const {
  const int rc = openObject(out, mode, openErased);
  // The error carries the id as the caller gave it, not the redirect target at which the open
  // failed.
  if (rc != 0) throw QeError_WithId(rc, *this);
}

QeDbObjectPtr QeDbObjectId::openObjectOrThrow(int mode, bool openErased) const {
  QeDbObjectPtr out;
  openObjectOrThrow(out, mode, openErased);
  return out;
}

// ---------------------------------------------------------------------------

QeString auditIdText(const QeDbObjectId& id) {
  // Only a null id gets this text; a redirected id with a missing target goes on to handle() and
  // prints the null handle.
  if (id.isNull()) return QeString(u"(0)");
  QeString text(u"(");
  text += id.handle().toString();
  text += u")";
  return text;
}

QeErrorContextWithId::QeErrorContextWithId(QeResult code, const QeDbObjectId& id, const QeString& className)
    : QeDefaultErrorContext(code), m_id(id), m_className(className), m_idText(auditIdText(id)) {}

QeString QeErrorContextWithId::messageText() const {
  QeString text = QeDefaultErrorContext::messageText();
  text += u" ";
  // With a class name the text reads "message Class (HANDLE)", without one "message (HANDLE)", so
  // no double space appears.
  if (!m_className.isEmpty()) {
    text += m_className;
    text += u" ";
  }
  text += m_idText;
  return text;
}

QeError_WithId::QeError_WithId(QeResult code, const QeDbObjectId& id, const QeString& className)
    : QeError(QeSmartPtr<QeErrorContext>(new QeRxObjectImpl<QeErrorContextWithId>(code, id, className),
                                         kQeAdoptRef)
                  .get()) {}

QeDbObjectId QeError_WithId::id() const {
  // A context of another type carries no id, and the null id is returned for it.
  if (auto* ctx = dynamic_cast<QeErrorContextWithId*>(context())) return ctx->id();
  return QeDbObjectId();
}
