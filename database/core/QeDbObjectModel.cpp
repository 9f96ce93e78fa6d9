/*
 * Runs the life of an open database object: the write check, undo records, erasing, the close on
 * release and the notices to reactors. Its state lies in flags and depths on the object's
 * implementation, in flags on its stub, and in a model state per database that holds the undo
 * filer and the transaction list. A change first passes the write check, which may announce an
 * undo record; the changing code then adds its data through undoFilerForWrite. When the last
 * holder besides the database lets go, the object closes and the notices go out. Overrule chains
 * and an event service for editor reactors follow.
 */
#include "database/entities/QeEntityContainer.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbFieldDescription.h"

#include <exception>
#include <map>
#include <mutex>
#include <vector>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDiffUndo.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeDbUndoFiler.h"
#include "database/core/QeDbLoadWarning.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbXData.h"
#include "database/layouts/QeDbContextDataManager.h"
#include "kernel/QeCachedCast.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClassCaches.h"
#include "kernel/QeRxSystemServices.h"

using namespace QeDbObjectFlags;

namespace {
// Clears a flag of the implementation when the scope ends, also on errors.
struct FlagScope {
  QeDbObjectImpl* impl;
  std::uint32_t flag;
  FlagScope(QeDbObjectImpl* i, std::uint32_t f) : impl(i), flag(f) { impl->setFlags(flag); }
  ~FlagScope() { impl->clearFlags(flag); }
};

// Gives an empty name for a null object or one without a class descriptor, so that building an
// error text does not fail on its own.
QeString classNameOf(const QeDbObject* object) {
  QeRxClass* cls = object ? object->classDescriptor() : nullptr;
  return cls ? cls->className() : QeString();
}

// Asked on every release: inline, without the out-of-line accessor.
bool hasTransientReactors(const QeDbObjectImpl* impl) {
  // An object may have no side data at all; a missing block counts as an empty reactor list.
  const QeDbObjectSideData* side = impl->sideData();
  return side && !side->transientReactors.isEmpty();
}

// Asked several times of every object a load closes: read in place.
bool hasPersistentReactors(const QeDbObjectImpl* impl) {
  const QeDbObjectSideData* side = impl->sideData();
  return side && !side->persistentReactors.isEmpty();
}

// The database is itself an object of its own. The cast to the base class comes before the
// comparison so that both addresses name the same base part.
bool isDatabaseObject(const QeDbObject* object) {
  const QeDbObjectImpl* impl = object->impl();
  return impl->database() && static_cast<const QeDbObject*>(impl->database()) == object;
}
}  // namespace

QeDbObjectCommonData::QeDbObjectCommonData() = default;

QeDbObjectCommonData::~QeDbObjectCommonData() {
  delete xdata;
  xdata = nullptr;
}

QeDbObjectSideData::~QeDbObjectSideData() {
  if (transientFields) transientFields->release();
  transientFields = nullptr;
}

bool QeDbObjectSideData::isEmpty() const {
  // True when each member tested here has its unset value. A depth counts as unset only when it
  // equals kNoDepth, and a suppression count above zero keeps the block in use.
  return transientReactors.isEmpty() && !gsNode && !transientFields && persistentReactors.isEmpty() &&
         extensionDictionary.isNull() && undoDepth == kNoDepth && transactionDepth == kNoDepth &&
         undoSuppression.load(std::memory_order_relaxed) == 0;
}

// ---------------------------------------------------------------------------
// Database state

QeDbDatabaseModelState::QeDbDatabaseModelState() = default;

QeDbDatabaseModelState::~QeDbDatabaseModelState() {
  // The objects are released while the undo filer is still there, because closing an object can
  // commit its snapshot to that filer.
  clearTransactionObjects();
  if (undoFiler) undoFiler->release();
  undoFiler = nullptr;
}

// Adds the object at the newest end and takes a reference that lasts until
// clearTransactionObjects. Nothing here looks for duplicates: the write check calls it only when
// the object's transaction depth is below the current one, so an object may stand in the list once
// for each deeper level.
void QeDbDatabaseModelState::appendTransactionObject(QeDbObject* object) {
  auto* node = new QeDbTransactionNode;
  node->object = object;
  object->addRef();
  node->older = newest;
  if (newest) newest->newer = node;
  newest = node;
  if (!oldest) oldest = node;
}

void QeDbDatabaseModelState::clearTransactionObjects() {
  QeDbTransactionNode* node = oldest;
  // The list is emptied before the first release, since releasing an object can run reactors that
  // append to it again. The walk then goes on over the detached nodes only.
  newest = oldest = nullptr;
  while (node) {
    // The link is read before the node is deleted, and the object is released after that, when
    // nothing of the node is needed any more.
    QeDbTransactionNode* next = node->newer;
    QeDbObject* object = node->object;
    delete node;
    if (object) object->release();
    node = next;
  }
}

QeDbDatabaseModelState* qedbModelState(const QeDbDatabase* db) {
  QeDbDatabaseImpl* impl = QeDbDatabase::getImpl(db);
  return impl ? &impl->m_model : nullptr;
}

// Undo counts as off for a database without an implementation, while at least one suppression is
// in force, or when recording is switched off.
bool qedbUndoDisabled(const QeDbDatabase* db) {
  QeDbDatabaseImpl* impl = QeDbDatabase::getImpl(db);
  return !impl || impl->undoSuppression() > 0 || !db->isUndoRecording();
}

QeDbUndoFiler* qedbDatabaseUndoFiler(QeDbDatabase* db, bool create) {
  // Asked on every write check: without a filer to find or make there is
  // nothing else to ask.
  QeDbDatabaseImpl* dbImpl = QeDbDatabase::getImpl(db);
  if (!dbImpl || (!create && !dbImpl->m_pUndoFiler)) return nullptr;
  QeDbDatabaseModelState* state = qedbModelState(db);
  if (!state || qedbUndoDisabled(db)) return nullptr;
  // The database's current filer; one of another kind takes the stream
  // over, and the object model records nothing of its own then.
  if (QeDbUndoFiler* installed = dbImpl->m_pUndoFiler) return dynamic_cast<QeDbUndoFilerImpl*>(installed);
  // The filer is made on first need and kept in the model state. If it was uninstalled meanwhile,
  // the same one is installed again instead of a new one.
  if (!state->undoFiler) state->undoFiler = new QeRxObjectImpl<QeDbUndoFilerImpl>(db);
  db->setUndoFilerObject(state->undoFiler);
  return state->undoFiler;
}

namespace {
// The plain cast holds because qedbDatabaseUndoFiler returns either a filer that passed the
// dynamic cast or the one it made itself, which is of this class.
QeDbUndoFilerImpl* undoImpl(QeDbUndoFiler* filer) { return static_cast<QeDbUndoFilerImpl*>(filer); }
}  // namespace

void qedbWriteUndoKind(QeDbUndoFiler* filer, std::int16_t kind) {
  // The class goes before the kind because the replay needs it to choose who reads the rest;
  // qedbApplyObjectUndoRecord gets the class as an argument and starts by reading the kind.
  filer->wrClass(QeDbObject::desc());
  filer->wrInt16(kind);
}

// ---------------------------------------------------------------------------
// Release

namespace {
// A release runs in smart pointers' destructors, also while another error
// unwinds the stack: what a close hook or a reactor raises there goes to
// the recover's report or the host's warnings, never further. Only a
// release the holder asks for by name raises to it.
void reportReleaseError(QeDbObject* object, const QeString& text) noexcept {
  // The outer catch drops whatever the reporting itself raises. The function is noexcept, so an
  // error that got out would end the program.
  try {
    QeDbDatabase* db = object->impl()->database();
    QeDbFilerController* loading = db ? qedbCurrentController(db) : nullptr;
    // While a load with an audit runs, the error is counted and printed there and does not reach
    // the host as well.
    if (QeAuditInfo* audit = loading ? loading->auditInfo() : nullptr) {
      audit->addErrorsFound(1);
      audit->printErrorForObject(object, text, QeString(), QeString());
      return;
    }
    QeString named = auditObjectText(object);
    named += u": ";
    named += text;
    if (QeDbHostAppServices* host = db ? db->appServices() : nullptr)
      host->objectWarningText(named, object);
    else if (QeRxSystemServices* services = QeCurrentSystemServices())
      services->systemWarningText(named);
  } catch (...) {
  }
}

void reportCurrentReleaseError(QeDbObject* object) noexcept {
  // The message itself may find no memory (a close that failed for want of
  // it): then nothing is said, and the release goes on.
  try {
    try {
      // Rethrows the error being handled to learn its type, so this function may be called only
      // from inside a catch handler; a bare throw with no error in flight terminates the program.
      throw;
    } catch (const QeError& error) {
      reportReleaseError(object, error.fullMessage());
    } catch (const std::exception& error) {
      reportReleaseError(object, QeString::fromUtf8(error.what()));
    } catch (...) {
      reportReleaseError(object, QeString(u"Unknown error"));
    }
  } catch (...) {
  }
}

// A release its holder asked for by name keeps the first error for its
// caller (`raised` set); the rest are reported.
template <class Step>
void runReleasePart(QeDbObject* object, std::exception_ptr* raised, Step step) noexcept {
  try {
    step();
  } catch (...) {
    if (raised && !*raised) {
      *raised = std::current_exception();
      return;
    }
    reportCurrentReleaseError(object);
  }
}
}  // namespace

// The count decides what a release does, with the database holding one reference of its own. From
// 3 it drops to 2 and nothing else happens. At 2, with a stub, the object closes and the count
// drops to 1, which leaves it in memory for the database. At 1 the object says goodbye to its
// reactors and is deleted.
void qedbReleaseObject(QeDbObject* object) {
  std::exception_ptr raised;
  std::exception_ptr* forCaller = QeRxRaisingRelease::take(object) ? &raised : nullptr;
  QeDbObjectImpl* impl = object->impl();
  QeDbStub* stub = impl->stub();
  QeDbDatabaseImpl* dbImpl = stub ? QeDbDatabase::getImpl(impl->database()) : nullptr;
  const bool locked = dbImpl && dbImpl->m_threadingMode == 1;
  // One holder among others lets go: nothing closes. (Under the threaded
  // load the stub's lock orders every reader of the count.)
  if (!locked && impl->refCount() > 2) {
    impl->releaseRef();
    return;
  }
  auto releaseStep = [object, impl, dbImpl, forCaller]() {
    QeDbStub* stub = impl->stub();
    const std::int32_t count = impl->refCount();
    if (count == 2 && stub) {
      // The last holder besides the database: the object closes. A close
      // that fails still closes it; an explicit closeObject raises instead.
      if (impl->isFlagSet(kOpen))
        runReleasePart(object, forCaller, [object, impl] {
          try {
            object->downgradeFromWrite();
          } catch (...) {
            // downgradeFromWrite clears the write flag as its last step. When it raises before
            // that, the flags are cleared here so that the object does not stay open for write
            // with no holder; the error then goes on to runReleasePart.
            impl->clearFlags(kOpenForWrite | kOpenForNotify);
            throw;
          }
        });
      impl->clearFlags(kNew);
      // The count is read again because a close hook or a reactor may have taken a reference
      // meanwhile. The object then stays open for that holder, and only this reference is dropped.
      if (impl->refCount() == 2) {
        impl->setOpenMode(QeDb::kNotOpen);
        if (dbImpl && dbImpl->m_pPager) dbImpl->touchObject(stub);
      }
      impl->releaseRef();
      return;
    }
    if (count <= 1) {
      // An object whose stub is marked paged out is deleted without a goodbye to its reactors.
      if (!stub || !stub->hasFlag(QeDbStubFlags::kPagedOut)) {
        impl->setOpenMode(QeDb::kForRead);
        // The extra reference keeps the object alive through the goodbyes: a reactor that takes
        // and drops a pointer to it would otherwise bring the count back to the deleting case and
        // free it twice.
        impl->addRef();
        if (hasTransientReactors(impl)) {
          FlagScope notifying(impl, kNotifying);
          // The loop runs over a copy, so a reactor may remove itself from the object while it is
          // being called.
          QeDbObjectReactorArray reactors = impl->transientReactors();
          for (const QeDbObjectReactorPtr& reactor : reactors)
            runReleasePart(object, forCaller, [&reactor, object] { reactor->goodbye(object); });
        }
        impl->releaseRef();
      }
      impl->setOpenMode(QeDb::kNotOpen);
      delete object;
      return;
    }
    impl->releaseRef();
  };
  if (locked) {
    QeDbStubLock lock(stub, impl->database());
    releaseStep();
  } else {
    releaseStep();
  }
  // Raised only here, when the stub's lock is gone and the release is complete. Nothing after the
  // release touches the object, which may have been deleted.
  if (raised) std::rethrow_exception(raised);
}

// ---------------------------------------------------------------------------
// Accessors

bool QeDbObject::eraseStateChanged() const {
  checkOpenForRead();
  const QeDbStub* stub = m_pImpl->stub();
  const bool erased = stub && stub->hasFlag(QeDbStubFlags::kErasedMask);
  // kOpenedErased holds the state the reactors were last told of. An object erased and unerased
  // again before it closes therefore gives false.
  return erased != m_pImpl->isFlagSet(kOpenedErased);
}
bool QeDbObject::isBeingUndone() const { return m_pImpl->isFlagSet(kBeingUndone); }
bool QeDbObject::isGraphicsModified() const { return m_pImpl->isFlagSet(kGraphicsModified); }
bool QeDbObject::isUntranslatedClone() const { return m_pImpl->isFlagSet(kUntranslatedClone); }
bool QeDbObject::isModifiedAny() const { return m_pImpl->isFlagSet(kModified | kGraphicsModified); }
bool QeDbObject::isModifiedXData() const { return m_pImpl->isFlagSet(kXDataModified); }

void QeDbObject::checkOpenForNotify() const {
  if (!m_pImpl->isFlagSet(kOpenForNotify)) throw QeError(eQeInvalidOpenState);
}

void QeDbObject::setGsNode(QeGsCache* node) {
  // Read access is enough: the node is set without a write check, so nothing goes to undo and the
  // object is not marked modified.
  checkOpenForRead();
  m_pImpl->setObjectGsNode(node);
}

QeGsCache* QeDbObject::gsNode() const {
  checkOpenForRead();
  return m_pImpl->objectGsNode();
}

void QeDbObject::clearEntityContainer() {
  checkOpenForWrite(true, true);
  if (QeEntityContainer* container = m_pImpl->entityContainer()) container->clear();
}

// Raises the filer's version to the class's minimum for objects flagged kMinVersion. With a
// minimum of 25, a filer at 20 gives 25 and a filer at 30 gives 30; without the flag the filer's
// version stands.
int QeDbObject::filingVersion(const QeDbFiler* filer) const {
  const int version = filer->dwgVersion();
  if (m_pImpl->isFlagSet(kMinVersion)) {
    QeRxClass* cls = classDescriptor();
    const int minimum = cls ? cls->classVersion() : 0;
    if (version < minimum) return minimum;
  }
  return version;
}

QeDbObjectPtr QeDbObject::replacementForVersion(int, QeDbObjectId& standInId, bool&) const {
  standInId = QeDbObjectId();
  return QeDbObjectPtr();
}

void QeDbObject::restoreAfterLoad(int loadArg, int version) {
  QeDbStub* stub = m_pImpl->stub();
  if (stub) {
    // A debt noted by qedbOweRestore is settled by any call that gets here, and the database's
    // count goes down with the flag. That keeps the count equal to the number of flagged stubs.
    if (stub->hasFlag(QeDbStubFlags::kRestoreOwed)) {
      stub->clearFlags(QeDbStubFlags::kRestoreOwed);
      if (QeDbDatabaseImpl* dbImpl = QeDbDatabase::getImpl(stub->database())) --dbImpl->m_owedRestores;
    }
    if (stub->hasFlag(QeDbStubFlags::kRoundTripRestored)) return;
    // Marked before the work starts, so a call that comes back to this object during the restore
    // returns at once. An object without a stub has no such mark and is restored on each call.
    stub->setFlags(QeDbStubFlags::kRoundTripRestored);
  }
  m_pImpl->restoreRoundTripData(this, loadArg, version);
}

bool& QeDbRestoresStayOwed::active() {
  // Each thread has its own switch, so one thread's setting does not reach loads running on
  // others. The reference lets a caller both set it and put it back.
  thread_local bool on = false;
  return on;
}

void qedbOweRestore(QeDbStub* stub, int version) {
  QeDbDatabaseImpl* dbImpl = QeDbDatabase::getImpl(stub->database());
  if (!dbImpl || stub->hasFlag(QeDbStubFlags::kRoundTripRestored | QeDbStubFlags::kRestoreOwed)) return;
  stub->setFlags(QeDbStubFlags::kRestoreOwed);
  ++dbImpl->m_owedRestores;
  // One version is kept for the whole database: the latest owed restore sets the version used for
  // those still unpaid.
  dbImpl->m_owedRestoreVersion = version;
}

void qedbPayOwedRestore(QeDbStub* stub) {
  QeDbDatabase* db = stub->database();
  QeDbDatabaseImpl* dbImpl = QeDbDatabase::getImpl(db);
  if (!dbImpl) {
    stub->clearFlags(QeDbStubFlags::kRestoreOwed);
    return;
  }
  struct LoadContext {
    QeDbDatabase* db;
    QeDbDatabaseImpl* impl;
    // These two initializers run after db and impl are set but before the constructor's body, so
    // they catch the values in force before the context changes them.
    bool loading = db->isBeingLoaded();
    int depth = impl->m_transactionDepth;
    LoadContext(QeDbDatabase* d, QeDbDatabaseImpl* i) : db(d), impl(i) {
      impl->suppressUndo();
      // With depth 0 and undo suppressed, what the restore changes joins neither an open
      // transaction nor the undo stream, just as in a load.
      impl->m_transactionDepth = 0;
      db->setBeingLoaded(true);
    }
    ~LoadContext() {
      db->setBeingLoaded(loading);
      impl->m_transactionDepth = depth;
      impl->restoreUndo();
    }
  } context(db, dbImpl);
  const int version = dbImpl->m_owedRestoreVersion;
  // The debt is struck off before the restore runs. restoreAfterLoad then finds no flag and does
  // not lower the count a second time.
  stub->clearFlags(QeDbStubFlags::kRestoreOwed);
  --dbImpl->m_owedRestores;
  auto* object = qeCachedCast<QeDbObject>(stub->object());
  // With no object in memory, or one of another class, the debt is simply dropped.
  if (!object) return;
  QeDbObjectImpl* impl = object->impl();
  // The four flags are forced on for the restore and afterwards put back as they were. An object
  // that came in with only kOpen leaves with only kOpen, although the restore ran as if it were
  // new and modified.
  const std::uint32_t kept = impl->flags() & (kOpen | kOpenForWrite | kModified | kNew);
  // Held meanwhile, as the reader holds it: what the restore opens and
  // lets go of again does not close it.
  impl->addRef();
  impl->setFlags(kNew | kOpen | kOpenForWrite | kModified);
  try {
    object->restoreAfterLoad(0, version);
  } catch (const QeError& error) {
    // Said as the reader says it.
    qedbLoadWarning(db->appServices(), qedbFailedRestoreText(object, error), QeDbWarningLoss::kMayLoseObjects);
  }
  impl->clearFlags(kOpen | kOpenForWrite | kModified | kNew);
  impl->setFlags(kept);
  impl->releaseRef();
}

void qedbPayOwedRestores(QeDbDatabase* db) {
  QeDbDatabaseImpl* dbImpl = QeDbDatabase::getImpl(db);
  if (!dbImpl || dbImpl->m_owedRestores <= 0 || !dbImpl->m_pHandleTree) return;
  // The stubs are gathered first and paid afterwards, because a restore may add objects and so
  // change the tree the iterator walks. The flag is tested again in the second loop since one
  // restore may have settled another's debt.
  std::vector<QeDbStub*> owed;
  for (QeStubBTree::Iterator it(*dbImpl->m_pHandleTree); !it.done(); it.step())
    if (it.current()->hasFlag(QeDbStubFlags::kRestoreOwed)) owed.push_back(it.current());
  for (QeDbStub* stub : owed)
    if (stub->hasFlag(QeDbStubFlags::kRestoreOwed)) qedbPayOwedRestore(stub);
}

QeRxClass* QeDbObject::saveAsClass() const { return m_pImpl->saveAsClass(classDescriptor()); }

int QeDbObject::propertyQuery(QeRxObject* query) const {
  // The head of the chain is asked first. An overrule that does not answer itself passes the call
  // on, and the end of the chain comes back to propertyQueryImpl on the object.
  if (QeDbPropertiesOverrule* overrule = QeDbPropertiesOverrule::headFor(this))
    return overrule->propertyQuery(this, query);
  return propertyQueryImpl(query);
}

int QeDbObject::readDxfR12Fields(QeDbDxfFiler* filer) {
  const QeDbRowDescriptions& d = qedbRowDescriptionsOf(classDescriptor());
  if (d.entity || !qedbRowHasR12Form(d)) throw QeError(eQeNotApplicable);
  checkOpenForWrite();
  qedbRowFieldsReadR12(d, this, filer);
  return 0;
}

void QeDbObject::writeDxfR12Fields(QeDbDxfFiler* filer) const {
  const QeDbRowDescriptions& d = qedbRowDescriptionsOf(classDescriptor());
  // Writing passes quietly over entities and classes without an R12 form, where reading refuses
  // them with eQeNotApplicable.
  if (d.entity || !qedbRowHasR12Form(d)) return;
  checkOpenForRead();
  qedbRowFieldsWriteR12(d, this, filer);
}

void QeDbObject::onChildModified(QeDbObject* child) { m_pImpl->onChildModified(this, child); }

// ---------------------------------------------------------------------------
// Write check, undo recording, open-state changes

namespace {
// The write check's notices of the first change.
[[gnu::noinline]] void writeCheckFirstChange(QeDbObject* object, QeDbDatabase* db) {
  // Database reactors hear of the change before the object's own reactors. The object already
  // carries kModified at this point, so a reactor that passes the write check again does not start
  // a second round.
  qedbFireDatabaseEvent(db, [&](QeDbDatabaseReactor* r) { r->objectOpenedForModify(db, object); });
  qedbFireObjectEvent(
      object, [&](QeDbObjectReactor* r) { r->openedForModify(object); },
      [&](QeDbObject* r) { r->openedForModify(object); });
}

// The write check's undo and transaction records, apart from the check
// itself: a load passes the check for every object and records nothing.
// True where it left the pending record as it is to stay.
[[gnu::noinline]] bool writeCheckRecord(QeDbObject* object, QeDbObjectImpl* impl, QeDbStub* stub, QeDbDatabase* db,
                                        QeDbDatabaseModelState* state, int depth, bool writeFullRecord, bool notify) {
  QeDbUndoFiler* undo = qedbDatabaseUndoFiler(db, false);
  // Outside a transaction a filer counts only while it is recording.
  if (depth == 0 && undo && !undoImpl(undo)->isRecording()) undo = nullptr;

  // Holds for the first notifying write check of an object at a deeper level. An object last noted
  // at depth 1 and changed at depth 2 enters the list again, and a second change at depth 2 does
  // not.
  if (notify && depth > 0 && impl->transactionDepth() < depth) {
    impl->setFlags(kInTransaction);
    state->appendTransactionObject(object);
    if (impl->undoSuppression() == 0) {
      if (QeDbUndoFiler* filer = qedbDatabaseUndoFiler(db, true)) {
        undoImpl(filer)->writeObjectRecord(object, false);
        qedbWriteUndoKind(filer, QeDbUndoKind::kTransaction);
        // The old depths are written before they are overwritten, transaction depth first and undo
        // depth second. The replay reads them back in the same order.
        filer->wrInt32(impl->transactionDepth());
        filer->wrInt32(impl->undoDepth());
      }
    }
    impl->setTransactionDepth(depth);
  }

  if (undo && impl->undoSuppression() == 0 &&
      ((state->undoFlags & QeDbUndoFlags::kForce) || impl->undoDepth() < depth)) {
    if (!notify) {
      // The record is only announced here. A null pendingHeader makes undoFilerForWrite write the
      // header when the caller asks for the filer.
      state->undoFlags |= QeDbUndoFlags::kPending;
      state->pendingHeader = nullptr;
      return true;
    }
    if (writeFullRecord)
      state->undoFlags &= ~QeDbUndoFlags::kPending;
    else
      state->undoFlags |= QeDbUndoFlags::kPending;
    // A snapshot is taken at the depth of the change.
    if (writeFullRecord && qedbDiffUndoEnabled()) impl->setUndoDepth(depth);
    undoImpl(undo)->writeObjectRecord(object, writeFullRecord);
    // Names the object whose header was just written, so undoFilerForWrite does not write a second
    // one. A full record needs no further data, so nothing stays pending after it.
    state->pendingHeader = writeFullRecord ? nullptr : stub;
    // Only a full record raises the undo depth: at depth 2 it covers later changes at that depth.
    // After a partial record the depth stays, and the next change gets a record of its own.
    if (writeFullRecord) impl->setUndoDepth(depth);
    // kForce serves a single record and is used up here.
    state->undoFlags &= ~QeDbUndoFlags::kForce;
    return true;
  }
  // With differences on, a further write check at the depth of the
  // object's snapshot turns the change so far into its difference record,
  // then records the state it reached in full.
  if (undo && notify && writeFullRecord && impl->undoSuppression() == 0 && qedbDiffUndoEnabled() &&
      impl->undoDepth() == depth) {
    auto* filer = dynamic_cast<QeDbUndoFilerImpl*>(undo);
    const auto* stack = filer ? filer->snapshotsOf(stub) : nullptr;
    const bool atDepth = stack && !stack->empty() && stack->back().depth == depth;
    if (filer && (atDepth || impl->isFlagSet(QeDbObjectFlags::kDiffPending))) {
      if (atDepth) filer->commitSnapshot(object);
      // The flag is taken off for this one call so that the state is written in full instead of as
      // a difference, and it is put back only where it was set before.
      const bool allowed = impl->isFlagSet(kDiffUndo);
      impl->clearFlags(kDiffUndo);
      filer->writeObjectRecord(object, true);
      if (allowed) impl->setFlags(kDiffUndo);
      impl->setUndoDepth(depth);
      state->undoFlags &= ~QeDbUndoFlags::kPending;
      state->pendingHeader = nullptr;
      return true;
    }
  }
  // Tells the caller that nothing was recorded. It then clears a kPending left by an earlier
  // record, so this object's data cannot be added to that one.
  return false;
}
}  // namespace

namespace {
// The flags a further write check of the object leaves as they are: open for
// write, modified, graphics modified, as the step's first check left them.
constexpr std::uint32_t kWriteCheckedFlags = kOpenForWrite | kModified | kGraphicsModified;
// The object whose further write checks this thread may skip, or null. The flags beside it must
// still match for the shortcut to hold.
thread_local const QeDbObject* t_qedbWriteChecked = nullptr;
thread_local std::uint32_t t_qedbWriteCheckedFlags = 0;
}  // namespace

// Opens a scope in which repeated write checks of one object return early. Scopes may be nested:
// the outer object and flags are saved here and put back by the destructor. While an inner scope
// runs, the outer object takes the full check again.
QeDbWriteChecked::QeDbWriteChecked(QeDbObject* object)
    : m_outer(t_qedbWriteChecked), m_outerFlags(t_qedbWriteCheckedFlags) {
  QeDbObjectImpl* impl = object->impl();
  QeDbDatabase* db = impl->database();
  const QeDbDatabaseImpl* dbImpl = db && impl->stub() ? QeDbDatabase::getImpl(db) : nullptr;
  // Only where nothing would be recorded: a further check then only sets
  // what the first one set.
  const bool quiet = dbImpl && dbImpl->m_transactionDepth == 0 && !dbImpl->m_pUndoFiler &&
                     impl->isFlagSet(kOpenForWrite) && impl->isFlagSet(kModified);
  t_qedbWriteChecked = quiet ? object : nullptr;
  t_qedbWriteCheckedFlags = impl->flags() & kWriteCheckedFlags;
}

QeDbWriteChecked::~QeDbWriteChecked() {
  t_qedbWriteChecked = m_outer;
  t_qedbWriteCheckedFlags = m_outerFlags;
}

namespace {
[[gnu::noinline]] void checkOpenForWriteFully(QeDbObject* object, bool writeFullRecord, bool notify) {
  if (!object) throw QeError_WithId(eQeNotOpenForWrite, QeDbObjectId());
  QeDbObjectImpl* impl = object->impl();
  if (!impl->isFlagSet(kOpenForWrite)) {
    const QeDbObjectId id(impl->stub());
    // Tells an object that is not open at all from one that is open without write access; the
    // second error also names the class.
    if (!impl->isFlagSet(kOpen)) throw QeError_WithId(eQeNotOpenForRead, id);
    throw QeError_WithId(eQeNotOpenForWrite, id, classNameOf(object));
  }
  QeDbStub* stub = impl->stub();
  QeDbDatabase* db = impl->database();
  // An object outside a database needs only the write flag. It gets no modified mark, notice or
  // record here.
  if (!stub || !db) return;
  QeDbDatabaseImpl* dbImpl = QeDbDatabase::getImpl(db);
  QeDbDatabaseModelState* state = qedbModelState(db);
  const int depth = dbImpl->m_transactionDepth;

  if (notify) {
    // Read before setModified changes it, so the notice of the first change goes out once until a
    // close resets the flag.
    const bool first = !impl->isFlagSet(kModified);
    impl->setModified(true);
    if (first) writeCheckFirstChange(object, db);
  }

  // Outside transactions, without a filer installed (a load), nothing is
  // recorded.
  if ((depth != 0 || dbImpl->m_pUndoFiler) &&
      writeCheckRecord(object, impl, stub, db, state, depth, writeFullRecord, notify))
    return;
  // Written only when it changes: objects read on several loading threads
  // at once all pass here.
  if (state->undoFlags & QeDbUndoFlags::kPending) state->undoFlags &= ~QeDbUndoFlags::kPending;
}
}  // namespace

void qedbCheckOpenForWrite(QeDbObject* object, bool writeFullRecord, bool notify) {
  // Address and flags must both match. After a close has cleared kOpenForWrite the flags differ,
  // so the full check runs and raises its error.
  if (object && object == t_qedbWriteChecked &&
      (object->impl()->flags() & kWriteCheckedFlags) == t_qedbWriteCheckedFlags)
    return;
  checkOpenForWriteFully(object, writeFullRecord, notify);
}

// Gives the filer to which a change adds its undo data, or null when there is nothing to add. It
// must follow a write check made for a partial record, as that check sets kPending; after a full
// record the flag is clear and the caller gets null, because the whole state is already written.
QeDbUndoFiler* QeDbObject::undoFilerForWrite() {
  if (!m_pImpl->isFlagSet(kOpen)) throw QeError_WithId(eQeNotOpenForRead, QeDbObjectId(m_pImpl->stub()));
  if (!m_pImpl->isFlagSet(kOpenForWrite))
    throw QeError_WithId(eQeNotOpenForWrite, QeDbObjectId(m_pImpl->stub()), classNameOf(this));
  QeDbDatabase* db = m_pImpl->database();
  if (!db || !m_pImpl->stub()) return nullptr;
  if (m_pImpl->undoSuppression() > 0 || !qedbDatabaseUndoFiler(db, false)) return nullptr;
  QeDbDatabaseModelState* state = qedbModelState(db);
  if (!(state->undoFlags & QeDbUndoFlags::kPending)) return nullptr;
  QeDbUndoFiler* filer = qedbDatabaseUndoFiler(db, false);
  // A record announced without its header (write check without notify)
  // gets the header now, so that the caller's data cannot join the record
  // before it.
  if (state->pendingHeader != m_pImpl->stub()) {
    undoImpl(filer)->writeObjectRecord(this, false);
    state->pendingHeader = m_pImpl->stub();
  }
  return filer;
}

int QeDbObject::upgradeToWrite() {
  if (!m_pImpl->isFlagSet(kOpen)) throw QeError_WithId(eQeNotOpenForRead, QeDbObjectId(m_pImpl->stub()));
  if (m_pImpl->isFlagSet(kOpenForWrite)) return 0;
  QeDbObjectPtr again;
  // openErased is true so that an erased object can also be raised to write access, as undoing an
  // erase needs.
  const int rc = QeDbObjectId(m_pImpl->stub()).openObject(again, QeDb::kForWrite, true);
  if (rc == 0 && again.get() == this) {
    // The open's reference is not kept: the caller's holds the object.
    m_pImpl->releaseRef();
    // The pointer is detached rather than released. With the caller and the database as the
    // remaining holders, a release would see a count of 2, close the object and take away the
    // write access just gained.
    again.detach();
  }
  return rc;
}

namespace {
// The change of an object leaving write access becomes a difference record
// of the undo filer that took its snapshot; without undo the snapshot goes.
void commitDiffSnapshot(QeDbObject* object) {
  QeDbObjectImpl* impl = object->impl();
  QeDbDatabaseImpl* dbImpl = QeDbDatabase::getImpl(impl->database());
  auto* filer = dbImpl ? dynamic_cast<QeDbUndoFilerImpl*>(dbImpl->m_pUndoFiler) : nullptr;
  if (!filer || !filer->snapshotsOf(impl->stub())) return;
  // qedbDatabaseUndoFiler gives null while undo is suppressed or not recording, so the comparison
  // fails although the filer is still installed.
  if (qedbDatabaseUndoFiler(impl->database(), false) != filer) {
    // Undo is off (an abort replays the filer itself): nothing is recorded.
    filer->dropSnapshots(object);
    return;
  }
  filer->commitSnapshot(object);
}
}  // namespace

void QeDbObject::downgradeFromWrite() {
  if (!m_pImpl->isFlagSet(kOpen)) throw QeError_WithId(eQeNotOpenForRead, QeDbObjectId(m_pImpl->stub()));
  if (!m_pImpl->stub()) return;
  if (!m_pImpl->database()) throw QeError_WithId(eQeNotOpenForRead, QeDbObjectId(m_pImpl->stub()));
  if (isDatabaseObject(this)) return;
  // The close hook runs first, and also for an object open only for read. With write access it may
  // still change the object, and those changes get into the snapshot and the notices that follow.
  if (QeDbObjectOverrule* overrule = QeDbObjectOverrule::headFor(this))
    overrule->close(this);
  else
    onClose();
  qedbSaveContextDataOnClose(this);
  if (m_pImpl->isFlagSet(kOpenForWrite)) {
    if (qedbDiffUndoEnabled()) commitDiffSnapshot(this);
    fireCloseNotifications();
    // Cleared last, because the snapshot and the notices above still work on an object that is
    // open for write.
    m_pImpl->clearFlags(kOpenForWrite);
  }
}

// Suppression is counted, so each call with true needs one with false before the object records
// undo again.
void QeDbObject::adjustUndoSuppression(bool suppress) {
  if (suppress)
    m_pImpl->suppressUndo();
  else
    m_pImpl->restoreUndo();
}

int QeDbObject::setErased(bool erasing) {
  QeDbStub* stub = m_pImpl->stub();
  // A missing stub is answered with an error code, while an object that is not open raises.
  if (!stub) return eQeNoDatabase;
  if (!m_pImpl->isFlagSet(kOpen)) throw QeError_WithId(eQeNotOpenForRead, QeDbObjectId(stub));
  const bool erased = stub->hasFlag(QeDbStubFlags::kErasedMask);
  // A request for the state the object already has succeeds with no hook call, record or notice.
  if (erased == erasing) return 0;
  // The overrule or the object's own hook may refuse by returning a nonzero code. It is asked
  // before the write check, so a refusal leaves flags and undo untouched.
  const int refused = [&]() {
    if (QeDbObjectOverrule* overrule = QeDbObjectOverrule::headFor(this)) return overrule->erase(this, erasing);
    return onErase(erasing);
  }();
  if (refused != 0) return refused;
  QeDbDatabase* db = m_pImpl->database();
  QeDbDatabaseModelState* state = qedbModelState(db);
  // During a replay the record must be written even when the object already has one at this depth,
  // since it is what reverses the replayed step.
  if (state && (state->undoFlags & QeDbUndoFlags::kReplay)) state->undoFlags |= QeDbUndoFlags::kForce;
  // No full record is asked for: the kind written below is all the replay needs to turn the erase
  // round.
  checkOpenForWrite(false, true);
  if (erasing)
    stub->setFlags(QeDbStubFlags::kErased);
  else
    stub->clearFlags(QeDbStubFlags::kErasedMask);
  if (QeDbUndoFiler* filer = undoFilerForWrite()) {
    // An object that appeared or went by an undone append is marked apart, so that its record and
    // later its notices speak of appending instead of erasing.
    const bool toggles = m_pImpl->isFlagSet(kEraseTogglesAppend);
    const std::int16_t kind = toggles ? (erasing ? QeDbUndoKind::kEraseAppend : QeDbUndoKind::kUneraseAppend)
                                      : (erasing ? QeDbUndoKind::kErase : QeDbUndoKind::kUnerase);
    qedbWriteUndoKind(filer, kind);
    // Once a record exists the object must stay, as the replay calls setErased on it again.
    return 0;
  }
  // Dropping the object is allowed only with no filer installed and outside a transaction, as
  // either could still have to bring it back.
  if (erasing && state && !QeDbDatabase::getImpl(db)->m_pUndoFiler &&
      !m_pImpl->isFlagSet(kInTransaction) && m_pImpl->canDropOnErase()) {
    // Nothing needs the object any more: it leaves the database at once.
    downgradeFromWrite();
    // The close just made had to come first: it still needs the stub and the database that are
    // taken away below.
    m_pImpl->setUndoDepth(0);
    m_pImpl->setTransactionDepth(0);
    while (m_pImpl->undoSuppression() > 0) m_pImpl->restoreUndo();
    // The mask keeps the upper thirteen bits, 19 to 31. The rest, the open and modified flags
    // among them, are cleared, and the object returns to the state of one under construction.
    const std::uint32_t kept = m_pImpl->flags() & 0xFFF80000u;
    m_pImpl->clearFlags(0xFFFFFFFFu);
    m_pImpl->setFlags(kConstruction | kept);
    m_pImpl->setExtensionDictionary(QeDbObjectId());
    stub->clearFlags(QeDbStubFlags::kReadFromFile);
    stub->setFlags(QeDbStubFlags::kErased);
    stub->markPermanentlyErased();
    // From here the object stands outside the database and lives as long as its holders. The stub
    // is not deleted, so ids that hold it still see the erased mark.
    m_pImpl->setId(nullptr);
    m_pImpl->setDatabase(nullptr);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Replay of the records the object class writes

void qedbApplyHandOverUndo(QeDbObject* object, QeDbDwgFiler* filer);
void qedbApplyDatabaseUndo(QeDbDatabase* db, QeDbDwgFiler* filer);

// Replays one record. The record's class is already read and comes in as cls, so the filer stands
// at the kind. Steps made through setErased, the translation and the marker write their own
// opposite as they run, which lets the next replay go the other way.
void qedbApplyObjectUndoRecord(QeDbObject* object, QeDbDwgFiler* filer, QeRxClass* cls) {
  QeDbObjectImpl* impl = object->impl();
  if (cls == QeDbDatabase::desc() && isDatabaseObject(object)) {
    qedbApplyDatabaseUndo(static_cast<QeDbDatabase*>(object), filer);
    return;
  }
  if (cls != QeDbObject::desc()) throw QeError(eQeNotThatKindOfClass);
  const std::int16_t kind = filer->rdInt16();
  QeDbDatabaseModelState* state = qedbModelState(impl->database());
  switch (kind) {
    case QeDbUndoKind::kErase:
      // A record names what was done, and the replay does the reverse. An erase wrote kErase;
      // replaying it calls setErased(false), which writes kUnerase, and replaying that erases the
      // object again.
      object->setErased(false);
      break;
    case QeDbUndoKind::kUnerase:
      object->setErased(true);
      break;
    case QeDbUndoKind::kUneraseAppend:
      // Set before setErased, which looks at it to choose the kind of the new record. The close
      // notices read it later and clear it.
      impl->setFlags(kEraseTogglesAppend);
      object->setErased(true);
      break;
    case QeDbUndoKind::kEraseAppend:
      impl->setFlags(kEraseTogglesAppend);
      object->setErased(false);
      break;
    case QeDbUndoKind::kHandOver:
      qedbApplyHandOverUndo(object, filer);
      break;
    case 5:
    case 6:
    case 7:
    case 8: {
      const QeDbObjectId other = filer->rdSoftPointerId();
      // The kinds 5 to 8 carry two yes or no arguments in the low bits of kind - 5. Kind 5 gives
      // false and false, 6 true and false, 7 false and true, 8 true and true.
      object->swapIdentityWith(other, ((kind - 5) & 1) != 0, ((kind - 5) & 2) != 0);
      break;
    }
    case QeDbUndoKind::kTransaction: {
      // Both numbers are read even when a replay does not use them, so that the filer stands
      // behind the record afterwards.
      const std::int32_t transactionDepth = filer->rdInt32();
      const std::int32_t undoDepth = filer->rdInt32();
      if (!state || !(state->undoFlags & QeDbUndoFlags::kReplay)) {
        impl->setTransactionDepth(transactionDepth);
        impl->setUndoDepth(undoDepth);
      }
      break;
    }
    case QeDbUndoKind::kXlate: {
      QeDbDatabase* db = impl->database();
      QeStaticRxObject<QeDbUndoXlateFiler> xlate(db);
      std::vector<std::pair<QeDbObjectId, QeDbObjectId>> pairs;
      // The pairs have no count in front; a null id ends them. A null first id means there is no
      // second one to read.
      for (;;) {
        const QeDbObjectId from = filer->rdSoftPointerId();
        if (from.isNull()) break;
        const QeDbObjectId to = filer->rdSoftPointerId();
        xlate.idMap()[from.stub()] = to.stub();
        pairs.emplace_back(from, to);
      }
      if (state) state->undoFlags |= QeDbUndoFlags::kForce;
      object->checkOpenForWrite(false, true);
      if (QeDbUndoFiler* out = object->undoFilerForWrite()) {
        qedbWriteUndoKind(out, QeDbUndoKind::kXlate);
        for (const auto& pair : pairs) {
          // The pairs are written the other way round, new id before old, so replaying this record
          // maps the ids back. The null id after the loop ends the list for the reader above.
          out->wrSoftPointerId(pair.second);
          out->wrSoftPointerId(pair.first);
        }
        out->wrSoftPointerId(QeDbObjectId());
      }
      // The object is rewritten only after the reversed record is out.
      qedbCopyThroughFiler(object, &xlate);
      break;
    }
    case QeDbUndoKind::kMarker:
      object->checkOpenForWrite(false, true);
      // A marker carries no data and changes nothing. It is written again so that it also appears
      // in the stream going the other way.
      if (QeDbUndoFiler* out = object->undoFilerForWrite()) qedbWriteUndoKind(out, QeDbUndoKind::kMarker);
      break;
    default:
      throw QeError(eQeInvalidInput);
  }
}

void qedbCopyThroughFiler(QeDbObject* object, QeDbDwgFiler* filer) {
  QeDbObjectImpl* impl = object->impl();
  const bool graphics = impl->isFlagSet(kGraphicsModified);
  // The filer must really be a QeDbCopyFiler, although the parameter type accepts any filer for
  // DWG data; the cast does not check it.
  auto* copy = static_cast<QeDbCopyFiler*>(filer);
  copy->reset();
  object->dwgOut(copy);
  copy->rewind();
  object->dwgIn(copy);
  // Reading the data back may mark the graphics as modified. The flag gets its earlier value,
  // since the object was only passed through itself.
  impl->setFlag(kGraphicsModified, graphics);
}

// ---------------------------------------------------------------------------
// Notifications

void qedbFireObjectEvent(QeDbObject* object, const std::function<void(QeDbObjectReactor*)>& transientCall,
                         const std::function<void(QeDbObject*)>& persistentCall) {
  QeDbObjectImpl* impl = object->impl();
  // Without reactors it returns before the notifying flag is touched.
  if (!hasTransientReactors(impl) && !hasPersistentReactors(impl)) return;
  FlagScope notifying(impl, kNotifying);
  if (hasTransientReactors(impl)) {
    const QeDbObjectReactorArray reactors = impl->transientReactors();
    for (const QeDbObjectReactorPtr& reactor : reactors) {
      // Reactors that an earlier reactor removed are not called.
      if (impl->transientReactors().contains(reactor)) transientCall(reactor.get());
    }
  }
  if (hasPersistentReactors(impl)) {
    // Asked for after the transient reactors have run, as they may have changed the persistent
    // list, and copied because the calls below may change it again.
    const QeDbObjectIdArray ids = impl->persistentReactors();
    QeDbStub* own = impl->stub();
    for (const QeDbObjectId& id : ids) {
      // An object listed as its own reactor is not called, which would mean opening it again while
      // it sends its own notices.
      if (id.isNull() || id.stub() == own) continue;
      QeDbObjectPtr reactor;
      // Erased reactors are opened too. One that cannot be opened is passed over and does not stop
      // the others.
      if (id.openObject(reactor, QeDb::kForNotify, true) != 0) continue;
      persistentCall(reactor.get());
      // The notify access is taken back before the pointer goes, as the reactor may stay in memory
      // with other holders.
      reactor->impl()->clearFlags(kOpenForNotify);
      reactor.release();
    }
  }
}

void qedbFireTransactionEvent(QeDbDatabase* db, const std::function<void(QeDbTransactionReactor*)>& call) {
  QeDbDatabaseModelState* state = qedbModelState(db);
  if (!state || state->transactionReactors.isEmpty()) return;
  // Works on a copy and asks the live list before each call, so a reactor removed by an earlier
  // one is left out and one added meanwhile waits for the next event.
  const auto reactors = state->transactionReactors;
  for (const auto& reactor : reactors)
    if (state->transactionReactors.contains(reactor)) call(reactor.get());
}

namespace {
// A load closes every object it makes: an owner already in memory that does
// nothing with the news is not opened and closed for each of them.
bool ownerIgnoresChildDuringLoad(const QeDbObjectId& owner, QeDbDatabase* db) {
  // False is the answer that leads to the normal path, in which the owner is opened. True needs a
  // running load, an owner in memory and that owner's own word that it ignores its children.
  if (owner.isNull() || !db || !db->isBeingLoaded()) return false;
  QeDbStub* ownerStub = owner.stub();
  if (!ownerStub || ownerStub->hasFlag(QeDbStubFlags::kPagedOut)) return false;
  QeRxObject* held = ownerStub->object();
  const QeDbObject* ownerObject = held ? qeCachedCast<QeDbObject>(held) : nullptr;
  return ownerObject && ownerObject->impl()->ignoresChildChanges();
}
}  // namespace

// Sends the notices collected while the object was open, then resets the flags they were drawn
// from. The flags stay set until the last notice, so a reactor can still ask what changed. An
// object that was not changed returns early and tells no one.
void QeDbObject::fireCloseNotifications() {
  checkOpenForRead();
  QeDbObjectImpl* impl = m_pImpl;
  QeDbStub* stub = impl->stub();
  if (!stub || !impl->isFlagSet(kModified | kGraphicsModified)) return;
  QeDbDatabase* db = impl->database();
  QeDbObject* self = this;
  // Most objects have no reactor: no call wrappers are made for them.
  auto fire = [self, impl](const auto& t, const auto& p) {
    if (!hasTransientReactors(impl) && !hasPersistentReactors(impl)) return;
    qedbFireObjectEvent(self, t, p);
  };
  // Read once, so that the notices of one close agree even if a reactor changes the stub.
  const bool erased = stub->hasFlag(QeDbStubFlags::kErasedMask);
  const int mode = impl->openMode();
  // Reactors see the object as open for read; the mode found here is put back after the last
  // notice.
  impl->setOpenMode(QeDb::kForRead);

  // A new object is announced as opened for modify and appended only now, at its first close, when
  // its content is in place.
  if (impl->isFlagSet(kNew)) {
    fire([&](QeDbObjectReactor* r) { r->openedForModify(self); }, [&](QeDbObject* r) { r->openedForModify(self); });
    qedbFireDatabaseEvent(db, [&](QeDbDatabaseReactor* r) { r->objectOpenedForModify(db, self); });
    qedbFireDatabaseEvent(db, [&](QeDbDatabaseReactor* r) { r->objectAppended(db, self); });
  }
  if (impl->isFlagSet(kGraphicsModified))
    fire([&](QeDbObjectReactor* r) { r->modifiedGraphics(self); }, [&](QeDbObject* r) { r->modifiedGraphics(self); });
  if (impl->isFlagSet(kBeingUndone)) {
    fire([&](QeDbObjectReactor* r) { r->modifyUndone(self); }, [&](QeDbObject* r) { r->modifyUndone(self); });
    if (impl->isFlagSet(kEraseTogglesAppend)) {
      if (erased) {
        fire([&](QeDbObjectReactor* r) { r->unappended(self); }, [&](QeDbObject* r) { r->unappended(self); });
        qedbFireDatabaseEvent(db, [&](QeDbDatabaseReactor* r) { r->objectUnappended(db, self); });
      } else {
        fire([&](QeDbObjectReactor* r) { r->reappended(self); }, [&](QeDbObject* r) { r->reappended(self); });
        qedbFireDatabaseEvent(db, [&](QeDbDatabaseReactor* r) { r->objectReappended(db, self); });
      }
      // Used up here, so that a later ordinary erase is recorded and announced as an erase.
      impl->clearFlags(kEraseTogglesAppend);
    }
  }
  if (erased != impl->isFlagSet(kOpenedErased)) {
    // Brought up to date before the reactors are called, so the same change of state is not
    // announced twice.
    impl->setFlag(kOpenedErased, erased);
    fire([&](QeDbObjectReactor* r) { r->erased(self, erased); }, [&](QeDbObject* r) { r->erased(self, erased); });
    qedbFireDatabaseEvent(db, [&](QeDbDatabaseReactor* r) { r->objectErased(db, self, erased); });
  }
  if (impl->isFlagSet(kXDataModified))
    fire([&](QeDbObjectReactor* r) { r->modifiedXData(self); }, [&](QeDbObject* r) { r->modifiedXData(self); });
  if (impl->isFlagSet(kModified)) {
    fire([&](QeDbObjectReactor* r) { r->modified(self); }, [&](QeDbObject* r) { r->modified(self); });
    // What a DXF file's load makes stays as the file left it, as a DWG
    // file's does: a later layout keeps the sizes the file gave.
    if (!db || !db->isDxfLoading()) stub->setFlags(QeDbStubFlags::kModified);
  }
  if (impl->isFlagSet(kModified | kGraphicsModified))
    qedbFireDatabaseEvent(db, [&](QeDbDatabaseReactor* r) { r->objectModified(db, self); });
  if (!impl->isFlagSet(kBeingUndone) && !ownerIgnoresChildDuringLoad(stub->ownerId(), db)) {
    const QeDbObjectId owner = stub->ownerId();
    QeDbObjectPtr ownerObject;
    // The owner is opened for write because its answer to the news may change it. An erased owner
    // is not opened and hears nothing, and a failed open is passed over.
    if (!owner.isNull() && owner.openObject(ownerObject, QeDb::kForWrite, false) == 0) {
      ownerObject->onChildModified(self);
      // Let go at once, so the owner closes before this object's own closed notice goes out.
      ownerObject.release();
    }
  }
  // This notice passes the id and not the object, whose close is about to complete.
  const QeDbObjectId id(stub);
  fire([&](QeDbObjectReactor* r) { r->objectClosed(id); }, [&](QeDbObject* r) { r->objectClosed(id); });

  impl->setOpenMode(mode);
  impl->clearFlags(kNew);
  impl->setModified(false);
  impl->clearFlags(kBeingUndone);
  stub->clearFlags(QeDbStubFlags::kReadFromFile);
}

// ---------------------------------------------------------------------------
// Reactor lists

void QeDbObject::addPersistentReactor(const QeDbObjectId& id) {
  // An id already in the list changes nothing, so read access is enough and no undo record is
  // made.
  if (m_pImpl->persistentReactors().contains(id)) {
    checkOpenForRead();
    return;
  }
  // The write check may mark the graphics as modified, but a reactor list does not alter how the
  // object is drawn. The flag is therefore saved and put back.
  const bool graphics = m_pImpl->isFlagSet(kGraphicsModified);
  checkOpenForWrite(true, true);
  m_pImpl->persistentReactorsForWrite().append(id);
  m_pImpl->setFlag(kGraphicsModified, graphics);
}

void QeDbObject::removePersistentReactor(const QeDbObjectId& id) {
  const bool graphics = m_pImpl->isFlagSet(kGraphicsModified);
  // Write access is demanded, and the change noted, even when the id turns out not to be in the
  // list.
  checkOpenForWrite(true, true);
  if (m_pImpl->persistentReactors().contains(id)) {
    m_pImpl->persistentReactorsForWrite().remove(id);
    // Frees the side block if this was the last thing in it.
    m_pImpl->dropSideDataIfEmpty();
  }
  m_pImpl->setFlag(kGraphicsModified, graphics);
}

bool QeDbObject::hasPersistentReactor(const QeDbObjectId& id) const {
  checkOpenForRead();
  return m_pImpl->persistentReactors().contains(id);
}

QeDbObjectIdArray QeDbObject::getPersistentReactors() const {
  checkOpenForRead();
  return m_pImpl->persistentReactors();
}

QeDbObjectReactorArray QeDbObject::getTransientReactors() const {
  checkOpenForRead();
  return m_pImpl->transientReactors();
}

void QeDbObject::addReactor(QeDbObjectReactor* reactor) {
  // Transient reactors live in memory only and are no part of the object's data, so read access is
  // enough and nothing is recorded for undo.
  checkOpenForRead();
  if (!reactor) return;
  QeDbObjectReactorPtr held(reactor);
  if (m_pImpl->transientReactors().contains(held)) return;
  m_pImpl->sideDataForWrite().transientReactors.append(held);
}

void QeDbObject::removeReactor(QeDbObjectReactor* reactor) {
  checkOpenForRead();
  // Asked first, so that an object without reactors does not get a side block made just to remove
  // something from it.
  if (!hasTransientReactors(m_pImpl)) return;
  m_pImpl->sideDataForWrite().transientReactors.remove(QeDbObjectReactorPtr(reactor));
  m_pImpl->dropSideDataIfEmpty();
}

// ---------------------------------------------------------------------------
// Overrules

bool qedboverrule::g_on = false;

namespace {
std::mutex g_overruleLock;

void freeOverruleNode(QeRxClassCacheNode* node) { delete static_cast<QeDbOverruleNode*>(node); }

void noPropertiesBody(const QeDbObject*) {}
// Never null: it starts with a body that does nothing, and qedbSetPropertiesListBody puts that one
// back when given null. The end of the chain can call it untested.
void (*g_propertiesListBody)(const QeDbObject*) = noPropertiesBody;
}  // namespace

void qedbSetOverruling(bool on) { qedboverrule::g_on = on; }

void qedbAddOverrule(QeRxClass* cls, int kind, QeRxOverrule* overrule) {
  // kind is used as an index into the class's array of chain heads, so it must lie from 0 to
  // kQeRxClassCacheHeads - 1; other values are ignored.
  if (!cls || !overrule || kind < 0 || kind >= kQeRxClassCacheHeads) return;
  QeRxClassCacheNode** heads = cls->cacheHeads();
  if (!heads) return;
  QeRxNoteClassCacheUse();
  std::lock_guard<std::mutex> guard(g_overruleLock);
  // link points at the pointer to be filled, which is the head or the last node's next. An
  // overrule already in the chain ends the walk with no change; otherwise the new node goes at the
  // end, and earlier overrules stay in front.
  QeRxClassCacheNode** link = &heads[kind];
  for (; *link; link = &(*link)->next)
    if (static_cast<QeDbOverruleNode*>(*link)->overrule == overrule) return;
  auto* node = new QeDbOverruleNode();
  // Lets whoever clears the class's chains free the node without knowing its type.
  node->destroy = freeOverruleNode;
  node->overrule = overrule;
  *link = node;
}

void qedbRemoveOverrule(QeRxClass* cls, int kind, QeRxOverrule* overrule) {
  if (!cls || kind < 0 || kind >= kQeRxClassCacheHeads) return;
  QeRxClassCacheNode** heads = cls->cacheHeads();
  if (!heads) return;
  std::lock_guard<std::mutex> guard(g_overruleLock);
  // Walking over the pointers themselves makes the first node no special case: the pointer that
  // led to the node is simply set to the one after it.
  for (QeRxClassCacheNode** link = &heads[kind]; *link; link = &(*link)->next) {
    QeRxClassCacheNode* node = *link;
    if (static_cast<QeDbOverruleNode*>(node)->overrule != overrule) continue;
    *link = node->next;
    // Frees the node alone; the overrule object is left to its holder.
    freeOverruleNode(node);
    return;
  }
}

const QeDbOverruleNode* qedbOverruleHead(const QeDbObject* object, int kind) {
  // The switch is tested first, so with overruling off an object costs no look at its class.
  if (!qedbIsOverruling() || !object) return nullptr;
  QeRxClass* cls = object->classDescriptor();
  QeRxClassCacheNode** heads = cls ? cls->cacheHeads() : nullptr;
  return heads ? static_cast<const QeDbOverruleNode*>(heads[kind]) : nullptr;
}

void QeDbObjectOverrule::addOverrule(QeRxClass* cls, QeDbObjectOverrule* overrule) {
  qedbAddOverrule(cls, kChainKind, overrule);
}
void QeDbObjectOverrule::removeOverrule(QeRxClass* cls, QeDbObjectOverrule* overrule) {
  qedbRemoveOverrule(cls, kChainKind, overrule);
}

QeDbObjectOverrule* QeDbObjectOverrule::headFor(const QeDbObject* object) {
  return qedbOverruleChainHead<QeDbObjectOverrule>(object);
}

int QeDbObjectOverrule::open(QeDbObject* object, int mode) {
  // The base bodies of the overrule hand the call to the next one, and the last falls back to the
  // object's own method. An overrule that does not call its base body cuts off those behind it and
  // the object's method as well.
  return m_next ? m_next->open(object, mode) : object->onOpen(mode);
}

void QeDbObjectOverrule::close(QeDbObject* object) {
  if (m_next)
    m_next->close(object);
  else
    object->onClose();
}

int QeDbObjectOverrule::erase(QeDbObject* object, bool erasing) {
  return m_next ? m_next->erase(object, erasing) : object->onErase(erasing);
}

// flag is passed through unchanged. The end of the chain calls the Impl method, not the public
// one, which would enter the chain again.
QeDbObjectPtr QeDbObjectOverrule::deepClone(const QeDbObject* object, QeDbIdMapping& idMap, bool flag) {
  return m_next ? m_next->deepClone(object, idMap, flag) : object->deepCloneImpl(idMap, flag);
}

QeDbObjectPtr QeDbObjectOverrule::wblockClone(const QeDbObject* object, QeDbIdMapping& idMap, bool flag) {
  return m_next ? m_next->wblockClone(object, idMap, flag) : object->wblockCloneImpl(idMap, flag);
}

void QeDbPropertiesOverrule::addOverrule(QeRxClass* cls, QeDbPropertiesOverrule* overrule) {
  qedbAddOverrule(cls, kChainKind, overrule);
}
void QeDbPropertiesOverrule::removeOverrule(QeRxClass* cls, QeDbPropertiesOverrule* overrule) {
  qedbRemoveOverrule(cls, kChainKind, overrule);
}

QeDbPropertiesOverrule* QeDbPropertiesOverrule::headFor(const QeDbObject* object) {
  return qedbOverruleChainHead<QeDbPropertiesOverrule>(object);
}

// Ends in the installed function rather than in a method of the object.
void QeDbPropertiesOverrule::listProperties(const QeDbObject* object) {
  if (m_next)
    m_next->listProperties(object);
  else
    g_propertiesListBody(object);
}

void qedbSetPropertiesListBody(void (*body)(const QeDbObject* object)) {
  g_propertiesListBody = body ? body : noPropertiesBody;
}

int QeDbPropertiesOverrule::propertyQuery(const QeDbObject* object, QeRxObject* query) {
  return m_next ? m_next->propertyQuery(object, query) : object->propertyQueryImpl(query);
}

// ---------------------------------------------------------------------------
// Editor-event service

void QeRxEventImpl::addReactor(QeRxEventReactor* reactor) {
  if (!reactor) return;
  std::lock_guard<std::mutex> guard(m_lock);
  QeSmartPtr<QeRxEventReactor> held(reactor);
  // A reactor is kept once however often it is added, so one removal is enough.
  if (!m_reactors.contains(held)) m_reactors.append(held);
}

void QeRxEventImpl::removeReactor(QeRxEventReactor* reactor) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_reactors.remove(QeSmartPtr<QeRxEventReactor>(reactor));
}

// Returns a copy made under the lock, so the caller can go through it while others add or remove
// reactors.
QeArray<QeSmartPtr<QeRxEventReactor>> QeRxEventImpl::reactors() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_reactors;
}

void QeRxEventImpl::fireSysVarWillChange(QeDbDatabase* database, const QeString& name) {
  fireEach([&](QeRxEventReactor* r) {
    // System variable notices exist only on the editor reactor; plain event reactors in the same
    // list are passed over.
    if (auto* editor = dynamic_cast<QeEditorReactor*>(r)) editor->sysVarWillChange(database, name);
  });
}

void QeRxEventImpl::fireSysVarChanged(QeDbDatabase* database, const QeString& name) {
  fireEach([&](QeRxEventReactor* r) {
    if (auto* editor = dynamic_cast<QeEditorReactor*>(r)) editor->sysVarChanged(database, name);
  });
}

void QeRxEventImpl::fireDatabaseConstructed(QeDbDatabase* database) {
  fireEach([database](QeRxEventReactor* r) { r->databaseConstructed(database); });
}

void QeRxEventImpl::fireDatabaseToBeDestroyed(QeDbDatabase* database) {
  fireEach([database](QeRxEventReactor* r) { r->databaseToBeDestroyed(database); });
}

void QeRxEventImpl::fireXrefLoadBegin(QeDbDatabase* host, const QeString& path, QeDbDatabase* xrefDb) {
  fireEach([&](QeRxEventReactor* r) { r->xrefLoadBegin(host, path, xrefDb); });
}

void QeRxEventImpl::fireXrefLoadCloned(QeDbDatabase* host, QeDbDatabase* xrefDb) {
  fireEach([&](QeRxEventReactor* r) { r->xrefLoadCloned(host, xrefDb); });
}

void QeRxEventImpl::fireXrefLoadAbort(QeDbDatabase* host) {
  fireEach([host](QeRxEventReactor* r) { r->xrefLoadAbort(host); });
}

void QeRxEventImpl::fireXrefLoadEnd(QeDbDatabase* host) {
  fireEach([host](QeRxEventReactor* r) { r->xrefLoadEnd(host); });
}

void QeRxEventImpl::fireBeginDxfIn(QeDbDatabase* database) {
  fireEach([database](QeRxEventReactor* r) { r->beginDxfIn(database); });
}

void QeRxEventImpl::fireAbortDxfIn(QeDbDatabase* database) {
  fireEach([database](QeRxEventReactor* r) { r->abortDxfIn(database); });
}

void QeRxEventImpl::fireEndDxfIn(QeDbDatabase* database) {
  fireEach([database](QeRxEventReactor* r) { r->endDxfIn(database); });
}

bool QeRxEventImpl::isRegistered(const QeRxEventReactor* reactor) const {
  std::lock_guard<std::mutex> guard(m_lock);
  for (const auto& r : m_reactors)
    if (r.get() == reactor) return true;
  return false;
}

namespace {
// One notification at a time across threads; a reactor may fire again (or
// add and remove reactors) on its own thread.
std::recursive_mutex& eventFireLock() {
  // Made on first use, which the language keeps to a single construction even when several threads
  // arrive at once.
  static std::recursive_mutex lock;
  return lock;
}
}  // namespace

// Each event goes through here. The list is copied and m_lock is free again while a reactor runs,
// so the reactor may add or remove others. isRegistered is asked before each call: a reactor
// removed by an earlier one is not called, and one added during the event hears only the next.
void QeRxEventImpl::fireEach(const std::function<void(QeRxEventReactor*)>& call) {
  std::lock_guard<std::recursive_mutex> firing(eventFireLock());
  const auto list = reactors();
  for (const auto& r : list)
    if (isRegistered(r.get())) call(r.get());
}

// The returned pointer is borrowed from holder, which must stay alive while it is used. Null means
// that the runtime is down or no service is registered; a registered object of another class
// raises instead.
QeRxEventImpl* qedbEventServiceImpl(QeRxObjectPtr& holder) {
  holder = QeIsRuntimeUp() ? GetRootDictionary()->objectByKey(QeString(u"QeRxEvent")) : QeRxObjectPtr();
  if (!holder) return nullptr;
  auto* events = dynamic_cast<QeRxEventImpl*>(holder.get());
  if (!events) throw QeError_NotThatKindOfClass(holder->classDescriptor(), QeRxEventImpl::desc());
  return events;
}

QeSmartPtr<QeRxEvent> GetRxEventService() {
  if (!QeIsRuntimeUp()) return QeSmartPtr<QeRxEvent>();
  QeRxObjectPtr service = GetRootDictionary()->objectByKey(QeString(u"QeRxEvent"));
  return QeSmartPtr<QeRxEvent>::cast(service.get());
}

// ---------------------------------------------------------------------------
// Class registrations

namespace {
QeRxClass* g_pDescObjectOverrule = nullptr;
QeRxClass* g_pDescPropertiesOverrule = nullptr;
}  // namespace

// Defines the descriptor access, protocol query and registration of a class whose descriptor
// pointer is a plain variable here. A protocol query tries the class itself first and then goes to
// the parent.
#define QEDB_DEFINE_WITH_PARENT_DESC(ClassName, ParentClass, ParentDesc, NameText, Creator)    \
  QeRxClass* ClassName::desc() { return g_pDesc##ClassName; }                                   \
  QeRxClass* ClassName::classDescriptor() const { return g_pDesc##ClassName; }                  \
  QeRxObject* ClassName::queryProtocol(const QeRxClass* pClass) const {                         \
    if (QeRxObject* answer = QeRxQueryOwnProtocol(this, g_pDesc##ClassName, pClass)) return answer; \
    return ParentClass::queryProtocol(pClass);                                                  \
  }                                                                                             \
  void ClassName::rxInit() { qedbInitRowClass(g_pDesc##ClassName, qedbClassRow(NameText), ParentDesc, Creator); } \
  void ClassName::rxUninit() { qedbUninitRowClass(g_pDesc##ClassName, qedbClassRow(NameText)); }

// The macro builds the variable's name from g_pDesc and the full class name. These two aliases
// lead the built names to the shorter variables declared above and are dropped after use.
#define g_pDescQeDbObjectOverrule g_pDescObjectOverrule
#define g_pDescQeDbPropertiesOverrule g_pDescPropertiesOverrule
QEDB_DEFINE_WITH_PARENT_DESC(QeDbObjectOverrule, QeRxOverrule, QeRxOverrule::desc(), u"QeDbObjectOverrule", QE_RX_NO_CONS)
QEDB_DEFINE_WITH_PARENT_DESC(QeDbPropertiesOverrule, QeRxOverrule, QeRxOverrule::desc(), u"QeDbPropertiesOverrule",
                             QE_RX_NO_CONS)
#undef g_pDescQeDbObjectOverrule
#undef g_pDescQeDbPropertiesOverrule

QEDB_DEFINE_MEMBERS(QeDbObjectReactor, QeRxObject, u"QeDbObjectReactor", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbTransactionReactor, QeRxObject, u"QeDbTransactionReactor", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeRxEventReactor, QeRxObject, u"QeRxEventReactor", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeRxEvent, QeRxObject, u"QeRxEvent", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeEditor, QeRxEvent, u"QeEditor", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeEditorReactor, QeRxEventReactor, u"QeEditorReactor", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeRxEventImpl, QeEditor, u"QeRxEventImpl", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeEditorImpl, QeRxEventImpl, u"QeEditorImpl", []() -> QeRxObjectPtr { return QeRxObjectPtr(new QeRxObjectImpl<QeEditorImpl>(), kQeAdoptRef); })

namespace {
// The module registers the editor classes first when it starts.
bool g_ownsEditorClasses = false;
}  // namespace

void qedbIdMappingInitClasses();
void qedbIdMappingUninitClasses();
void qedbFieldListInitClasses();
void qedbFieldListUninitClasses();

// Registers base classes before the classes derived from them, because a registration is given its
// parent's descriptor.
void qedbObjectModelInitClasses() {
  QeDbObjectReactor::rxInit();
  QeDbTransactionReactor::rxInit();
  QeRxEventReactor::rxInit();
  // A descriptor that already exists means that someone else has registered the editor classes.
  // They are then left alone here and also in the shutdown.
  g_ownsEditorClasses = QeRxEvent::desc() == nullptr;
  if (g_ownsEditorClasses) {
    QeRxEvent::rxInit();
    QeEditor::rxInit();
    QeRxEventImpl::rxInit();
    QeEditorImpl::rxInit();
  }
  QeEditorReactor::rxInit();
  QeDbObjectOverrule::rxInit();
  QeDbPropertiesOverrule::rxInit();
  qedbIdMappingInitClasses();
  qedbFieldListInitClasses();
}

// Takes the classes away in the reverse order, so that no class loses its parent while it is still
// registered.
void qedbObjectModelUninitClasses() {
  qedbFieldListUninitClasses();
  qedbIdMappingUninitClasses();
  QeDbPropertiesOverrule::rxUninit();
  QeDbObjectOverrule::rxUninit();
  QeEditorReactor::rxUninit();
  if (g_ownsEditorClasses) {
    QeEditorImpl::rxUninit();
    QeRxEventImpl::rxUninit();
    QeEditor::rxUninit();
    QeRxEvent::rxUninit();
  }
  // Reset so that a later start decides anew who registers the editor classes.
  g_ownsEditorClasses = false;
  QeRxEventReactor::rxUninit();
  QeDbTransactionReactor::rxUninit();
  QeDbObjectReactor::rxUninit();
}
