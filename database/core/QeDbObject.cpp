/*
 * Keeps the open state, undo depths and identity of a database object and guards access by open
 * mode. The state sits in flag bits of the impl, with rarer values in side data that exists only
 * when needed, while owner and erased state live in the stub. Most getters of QeDbObject first
 * check that the object is open and then ask the impl. Closing runs the write hooks first and
 * clears the mode bits last.
 */
#include "database/core/QeDbObject.h"
#include "database/core/QeDbObjectModel.h"

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbRoundTripRecords.h"
#include "database/layouts/QeDbContextDataManager.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

using namespace QeDbObjectFlags;

QeDbObjectImpl::QeDbObjectImpl() {
  // Filled while the count reads -1; leaves owned by exactly one reference.
  m_refCount.store(0, std::memory_order_relaxed);
  m_refCount.exchange(1, std::memory_order_acq_rel);
}

QeDbObjectImpl::~QeDbObjectImpl() = default;

QeDbObjectSideData* QeDbObjectImpl::newSideData() const { return new QeDbObjectSideData; }

// Stores a depth in the cheapest form: 0 is the zero bit, -1 is neither bit, and other values go
// to the side data with the inSide bit set. Depth 3 writes 3 to the field and sets inSide; a
// following 0 clears inSide, sets the zero bit, puts the field back to kNoDepth and lets the side
// data go if nothing else uses it.
void QeDbObjectImpl::setDepthInSide(int depth, std::uint32_t zero, std::uint32_t inSide,
                                    std::int32_t QeDbObjectSideData::*field) {
  if (depth != 0 && depth != -1) {
    QeDbObjectSideData& side = sideDataForWrite();
    side.*field = depth;
    m_flags = (m_flags & ~zero) | inSide;
    return;
  }
  m_flags = (m_flags & ~(zero | inSide)) | (depth == 0 ? zero : 0);
  if (QeDbObjectSideData* side = sideData()) {
    side->*field = QeDbObjectSideData::kNoDepth;
    dropSideDataIfEmpty();
  }
}

// Without side data the answer is a shared empty array. Don't keep the reference across calls that
// may create or drop the side data, such as setDepthInSide.
const QeDbObjectReactorArray& QeDbObjectImpl::transientReactors() const {
  static const QeDbObjectReactorArray kNone;
  return sideData() ? sideData()->transientReactors : kNone;
}

const QeDbObjectIdArray& QeDbObjectImpl::persistentReactors() const {
  static const QeDbObjectIdArray kNone;
  return sideData() ? sideData()->persistentReactors : kNone;
}

void QeDbObjectImpl::setObjectGsNode(QeGsCache* node) {
  writeSide(!node, [&](QeDbObjectSideData& s) { s.gsNode = node; });
}

void QeDbObjectImpl::setTransientFields(QeRxObject* fields) {
  writeSide(!fields, [&](QeDbObjectSideData& s) { s.transientFields = fields; });
}

// Clearing also drops kXDataModified, but setting leaves that bit as it is.
void QeDbObjectImpl::setModified(bool modified) {
  if (modified)
    m_flags |= kModified;
  else
    m_flags &= ~(kModified | kXDataModified);
}

// The write bit is tested first because an object open for write carries kOpen too. One opened
// through setOpenMode(kForNotify) also has the write bit and answers kForWrite; isNotifyEnabled
// tells the two apart.
int QeDbObjectImpl::openMode() const {
  if (m_flags & kOpenForWrite) return QeDb::kForWrite;
  if (m_flags & kOpen) return QeDb::kForRead;
  if (m_flags & kOpenForNotify) return QeDb::kForNotify;
  return QeDb::kNotOpen;
}

// Opening only adds bits: kForRead on an object already open for write leaves it open for write.
// Only kNotOpen takes the bits away, and unknown modes change nothing.
void QeDbObjectImpl::setOpenMode(int mode) {
  switch (mode) {
    case QeDb::kForRead:
      m_flags |= kOpen;
      break;
    case QeDb::kForWrite:
      m_flags |= kOpenForWrite | kOpen;
      break;
    case QeDb::kForNotify:
      m_flags |= kOpenForNotify | kOpenForWrite | kOpen;
      break;
    case QeDb::kNotOpen:
      // A depth kept in side data has to go through the setters, since clearing flag bits alone
      // would leave its number behind.
      if (m_flags & (kUndoDepthInSide | kTransactionDepthInSide)) [[unlikely]] {
        setUndoDepth(-1);
        setTransactionDepth(-1);
      }
      // Both depths -1.
      m_flags &= ~(kClosedClearMask | kOpen | kOpenForWrite | kOpenForNotify | kUndoDepthZero | kTransactionDepthZero);
      // Fetched only now, as resetting the depths may have dropped the side data. Undo suppression
      // ends with the open that used it.
      if (QeDbObjectSideData* side = sideData()) [[unlikely]]
        side->undoSuppression.store(0);
      break;
    default:
      break;
  }
}

// The mark is kept on the stub, so an object without one records nothing and null is returned.
QeDbStub* QeDbObjectImpl::setErasedFlag(bool erased) {
  if (m_id) m_id->setFlag(QeDbStubFlags::kErased, erased);
  return m_id;
}

void QeDbObjectImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  qedbSaveRoundTripBase(object, saveArg, version);
}

void QeDbObjectImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  qedbRestoreRoundTripBase(object, loadArg, version);
}

QeDbObjectId QeDbObjectImpl::ownerIdOf() const { return m_id ? m_id->ownerId() : QeDbObjectId(); }

// The owner is stored in the stub alone, so an object without one throws here, while ownerIdOf
// answers the null id.
void QeDbObjectImpl::setOwnerIdInStub(const QeDbObjectId& owner) {
  if (!m_id) throw QeError(eQeObjectNotInDatabase);
  m_id->setOwnerId(owner);
}

// ---------------------------------------------------------------------------

// Every database object is a drawable: its class hangs off the run-time's
// drawable interface (the root class before the run-time registers that).
static QeRxClass* g_pDesc_QeDbObject = nullptr;
QeRxClass* QeDbObject::desc() { return g_pDesc_QeDbObject; }
QeRxClass* QeDbObject::classDescriptor() const { return g_pDesc_QeDbObject; }
QeRxObject* QeDbObject::queryProtocol(const QeRxClass* pClass) const {
  if (QeRxObject* pAnswer = QeRxQueryOwnProtocol(this, g_pDesc_QeDbObject, pClass)) return pAnswer;
  // Asked for the drawable interface, the object answers for itself.
  if (pClass && g_pDesc_QeDbObject && pClass == g_pDesc_QeDbObject->parentClass() && pClass != QeRxObject::desc()) {
    const_cast<QeDbObject*>(this)->addRef();
    return const_cast<QeDbObject*>(this);
  }
  return QeRxObject::queryProtocol(pClass);
}
void QeDbObject::rxInit() {
  QeRxClass* pDrawable = FindRxClass(u"AcGiDrawable");
  // A creation function that makes nothing: asked for an instance, the
  // root answers none rather than an error.
  qedbInitRowClass(g_pDesc_QeDbObject, qedbClassRow(u"AcDbObject"), pDrawable ? pDrawable : QeRxObject::desc(),
                   +[] { return QeRxObjectPtr(); });
}
void QeDbObject::rxUninit() { qedbUninitRowClass(g_pDesc_QeDbObject, qedbClassRow(u"AcDbObject")); }

QeDbObject::QeDbObject(QeDbObjectImpl* impl) : m_pImpl(impl) {}

// The object owns its impl, which also holds the reference count, so the count is gone once this
// has run.
QeDbObject::~QeDbObject() { delete m_pImpl; }

void QeDbObject::addRef() { m_pImpl->addRef(); }

long QeDbObject::referenceCount() const { return m_pImpl->refCount(); }

void QeDbObject::closeObject() {
  // The hooks must run before the mode is cleared, while the object is still open for write.
  // Objects without a stub, or open only for read, skip them.
  if (m_pImpl->openMode() == QeDb::kForWrite && m_pImpl->stub()) {
    onClose();
    qedbSaveContextDataOnClose(this);
  }
  m_pImpl->clearFlags(kNew);
  m_pImpl->setOpenMode(QeDb::kNotOpen);
}

void qedbReleaseObject(QeDbObject* object);

void QeDbObject::release() {
  // Close, goodbye and delete follow the object model's release step.
  qedbReleaseObject(this);
}

void QeDbObject::checkOpenForRead() const {
  // Each open mode sets kOpen, so objects open for write or notify pass as well.
  if (!m_pImpl->isFlagSet(kOpen)) throw QeError_WithId(61, QeDbObjectId(m_pImpl->stub()));
}

void qedbCheckOpenForWrite(QeDbObject* object, bool writeFullRecord, bool notify);

void QeDbObject::checkOpenForWrite(bool writeAutoUndo, bool notify) {
  qedbCheckOpenForWrite(this, writeAutoUndo, notify);
}

QeDbObjectId QeDbObject::objectId() const {
  checkOpenForRead();
  return QeDbObjectId(m_pImpl->stub());
}

bool QeDbObject::hasId() const {
  checkOpenForRead();
  return m_pImpl->stub() != nullptr;
}

QeDbHandle QeDbObject::handle() const { return objectId().handle(); }

QeDbDatabase* QeDbObject::database() const {
  checkOpenForRead();
  return m_pImpl->database();
}

QeDbObjectId QeDbObject::ownerId() const {
  checkOpenForRead();
  return m_pImpl->ownerIdOf();
}

// An object without a stub counts as not erased.
bool QeDbObject::isErased() const {
  checkOpenForRead();
  const QeDbStub* stub = m_pImpl->stub();
  return stub && stub->hasFlag(QeDbStubFlags::kErasedMask);
}

// These state queries skip the open check, so they can be asked of a closed object.
bool QeDbObject::isReadEnabled() const { return m_pImpl->isFlagSet(kOpen); }
bool QeDbObject::isWriteEnabled() const { return m_pImpl->isFlagSet(kOpenForWrite); }
bool QeDbObject::isNotifyEnabled() const { return m_pImpl->isFlagSet(kOpenForNotify); }
bool QeDbObject::isNewObject() const { return m_pImpl->isFlagSet(kNew); }
bool QeDbObject::isModified() const { return m_pImpl->isFlagSet(kModified); }
bool QeDbObject::isProxy() const { return m_pImpl->isFlagSet(kProxy); }
int QeDbObject::openMode() const { return m_pImpl->openMode(); }

void qedbSetOwnerId(QeDbObject* object, const QeDbObjectId& owner);
void qedbAuditObject(QeDbObject* object, QeAuditInfo* auditInfo);
void qedbApplyObjectUndoRecord(QeDbObject* object, QeDbDwgFiler* undoFiler, QeRxClass* cls);

void QeDbObject::setOwnerId(const QeDbObjectId& owner) { qedbSetOwnerId(this, owner); }

void QeDbObject::audit(QeAuditInfo* auditInfo) { qedbAuditObject(this, auditInfo); }

void QeDbObject::applyUndoRecord(QeDbDwgFiler* undoFiler, QeRxClass* cls) {
  qedbApplyObjectUndoRecord(this, undoFiler, cls);
}
