// Transactions, undo and redo steps, and undo groups over the database's
// undo filer.

#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDiffUndo.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbRollback.h"
#include "database/core/QeDbUndoFiler.h"
#include "kernel/QeError.h"

using namespace QeDbObjectFlags;

namespace {
QeDbUndoFilerImpl* currentUndo(const QeDbDatabase* db) {
  QeDbDatabaseImpl* impl = QeDbDatabase::getImpl(db);
  return impl ? dynamic_cast<QeDbUndoFilerImpl*>(impl->m_pUndoFiler) : nullptr;
}
}  // namespace

// ---------------------------------------------------------------------------
// Reactor lists of the database


void QeDbDatabase::addTransactionReactor(QeDbTransactionReactor* reactor) {
  QeDbDatabaseModelState* state = qedbModelState(this);
  QeSmartPtr<QeDbTransactionReactor> held(reactor);
  if (reactor && !state->transactionReactors.contains(held)) state->transactionReactors.append(held);
}

void QeDbDatabase::removeTransactionReactor(QeDbTransactionReactor* reactor) {
  qedbModelState(this)->transactionReactors.remove(QeSmartPtr<QeDbTransactionReactor>(reactor));
}

// ---------------------------------------------------------------------------
// Transactions

void QeDbDatabase::startTransaction() {
  qedbFireTransactionEvent(this, [this](QeDbTransactionReactor* r) { r->transactionAboutToStart(this); });
  ++m_pDbImpl->m_transactionDepth;
  if (auto* filer = static_cast<QeDbUndoFilerImpl*>(qedbDatabaseUndoFiler(this, true)))
    filer->setMark(m_pDbImpl->m_transactionDepth);
  qedbFireTransactionEvent(this, [this](QeDbTransactionReactor* r) { r->transactionStarted(this); });
}

namespace {
void lowerDepths(QeDbObjectImpl* impl, int depth) {
  if (impl->transactionDepth() > depth) impl->setTransactionDepth(depth);
  if (impl->undoDepth() > depth) impl->setUndoDepth(depth);
}

// Closes every listed object (oldest first, including objects listed while
// the walk runs) and empties the list.
void closeTransactionObjects(QeDbDatabaseModelState* state, bool keepWritable) {
  state->outermostEnded = true;
  for (QeDbTransactionNode* node = state->oldest; node; node = node->newer) {
    QeDbObject* object = node->object;
    QeDbObjectImpl* impl = object->impl();
    lowerDepths(impl, 0);
    if (impl->isFlagSet(kInTransaction)) {
      impl->clearFlags(kInTransaction);
      if (impl->isFlagSet(kOpen)) {
        object->downgradeFromWrite();
        // Whoever still holds the object keeps it writable.
        if (keepWritable) impl->setFlags(kOpenForWrite);
      }
    }
  }
  state->clearTransactionObjects();
}
}  // namespace

void QeDbDatabase::endTransaction() {
  QeDbDatabaseImpl* impl = m_pDbImpl;
  if (impl->m_transactionDepth <= 0) throw QeError(eQeNoActiveTransactions);
  QeDbDatabaseModelState* state = qedbModelState(this);
  qedbFireTransactionEvent(this, [this](QeDbTransactionReactor* r) { r->transactionAboutToEnd(this); });
  const int newDepth = impl->m_transactionDepth - 1;
  if (newDepth > 0) {
    // Changes made inside the ending transaction become their difference
    // records now, while the undo filer that took them records.
    QeDbUndoFilerImpl* diffFiler = qedbDiffUndoEnabled() ? currentUndo(this) : nullptr;
    if (diffFiler && qedbDatabaseUndoFiler(this, false) != diffFiler) diffFiler = nullptr;
    for (QeDbTransactionNode* node = state->newest; node; node = node->older) {
      QeDbObjectImpl* objectImpl = node->object->impl();
      if (objectImpl->transactionDepth() <= newDepth) break;
      if (diffFiler && objectImpl->undoDepth() > newDepth && diffFiler->snapshotsOf(objectImpl->stub()))
        diffFiler->commitSnapshot(node->object);
      lowerDepths(objectImpl, newDepth);
    }
  } else {
    qedbFireTransactionEvent(this, [this](QeDbTransactionReactor* r) { r->endCalledOnOutermostTransaction(this); });
    closeTransactionObjects(state, true);
  }
  impl->m_transactionDepth = newDepth;
  qedbFireTransactionEvent(this, [this](QeDbTransactionReactor* r) { r->transactionEnded(this); });
}

void QeDbDatabase::abortTransaction() {
  QeDbDatabaseImpl* impl = m_pDbImpl;
  if (impl->m_transactionDepth <= 0) throw QeError(eQeNoActiveTransactions);
  QeDbDatabaseModelState* state = qedbModelState(this);
  qedbFireTransactionEvent(this, [this](QeDbTransactionReactor* r) { r->transactionAboutToAbort(this); });
  if (state->newest) {
    QeDbUndoFilerImpl* filer = currentUndo(this);
    if (filer && !qedbUndoDisabled(this)) {
      impl->suppressUndo();
      try {
        filer->replayToMark(impl->m_transactionDepth);
      } catch (...) {
        impl->restoreUndo();
        throw;
      }
      impl->restoreUndo();
    }
    if (impl->m_transactionDepth == 1) closeTransactionObjects(state, false);
  }
  --impl->m_transactionDepth;
  qedbFireTransactionEvent(this, [this](QeDbTransactionReactor* r) { r->transactionAborted(this); });
}

// ---------------------------------------------------------------------------
// Rollback scopes

QeDbRollbackScope::QeDbRollbackScope(QeDbDatabase* db)
    : m_db(db), m_callerFiler(db->dbImpl()->m_pUndoFiler), m_callerRecording(db->isUndoRecording()) {
  // A filer of its own: the caller's may be off, of another kind, or
  // hold steps the scope must not touch.
  m_filer = QeRxObjectImpl<QeDbUndoFilerImpl>::createObject(db);
  db->setUndoFilerObject(m_filer.get());
  db->setUndoRecording(true);
  try {
    db->startTransaction();
  } catch (...) {
    db->setUndoFilerObject(m_callerFiler);
    db->setUndoRecording(m_callerRecording);
    throw;
  }
}

QeDbRollbackScope::~QeDbRollbackScope() {
  try {
    rollBack();
  } catch (...) {
    // Unwinding already: the first error is the one reported.
  }
}

void QeDbRollbackScope::rollBack() {
  if (!m_open) return;
  m_open = false;
  struct Restore {
    QeDbRollbackScope& scope;
    ~Restore() {
      scope.m_db->setUndoFilerObject(scope.m_callerFiler);
      scope.m_db->setUndoRecording(scope.m_callerRecording);
    }
  } restore{*this};
  m_db->abortTransaction();
}

// ---------------------------------------------------------------------------
// Undo steps

int QeDbDatabase::undo() {
  if (m_pDbImpl->m_transactionDepth > 0) return 0;
  QeDbDatabaseModelState* state = qedbModelState(this);
  QeDbUndoFilerImpl* filer = currentUndo(this);
  if (!filer || qedbUndoDisabled(this) || !filer->isRecording() || !filer->hasData())
    throw QeError(eQeUndoNotAvailable);
  // The replay's own records go to the redo filer, which the undo filer
  // keeps; without one the replay records nothing.
  QeDbUndoFilerImpl* redo = filer->redoFiler(true);
  QeSmartPtr<QeDbUndoFilerImpl> keep(filer);
  if (redo)
    setUndoFilerObject(redo);
  else
    m_pDbImpl->suppressUndo();
  auto restore = [&]() {
    if (redo)
      setUndoFilerObject(filer);
    else
      m_pDbImpl->restoreUndo();
    state->undoFlags &= ~QeDbUndoFlags::kReplay;
  };
  state->undoFlags |= QeDbUndoFlags::kReplay;
  if (redo) redo->setMark(0);
  try {
    filer->replayToMark(0);
  } catch (...) {
    restore();
    // The step stays whole: no group of it is being passed any more.
    m_pDbImpl->m_undoFlags &= ~QeDbUndoState::kMarkPending;
    throw;
  }
  restore();
  return 0;
}

void QeDbDatabase::redo() {
  if (m_pDbImpl->m_transactionDepth > 0 || qedbUndoDisabled(this)) return;
  QeDbDatabaseModelState* state = qedbModelState(this);
  QeDbUndoFilerImpl* filer = currentUndo(this);
  if (!filer) return;
  QeSmartPtr<QeDbUndoFilerImpl> redo(filer->redoFiler(false));
  if (!redo || !redo->hasData()) return;
  state->undoFlags |= QeDbUndoFlags::kReplay;
  if (auto* current = static_cast<QeDbUndoFilerImpl*>(qedbDatabaseUndoFiler(this, true))) current->setMark(0);
  startTransaction();
  try {
    redo->replayToMark(0);
  } catch (...) {
    abortTransaction();
    state->undoFlags &= ~QeDbUndoFlags::kReplay;
    // The redo filer kept its step: it can be tried again.
    if (QeDbUndoFilerImpl* current = currentUndo(this)) current->setRedoFiler(redo.get());
    throw;
  }
  endTransaction();
  state->undoFlags &= ~QeDbUndoFlags::kReplay;
  if (QeDbUndoFilerImpl* current = currentUndo(this)) current->setRedoFiler(redo.get());
}

void QeDbDatabase::undoGroup(bool begin) {
  QeDbDatabaseModelState* state = qedbModelState(this);
  if (m_pDbImpl->m_transactionDepth > 0 && !(state->undoFlags & QeDbUndoFlags::kReplay))
    throw QeError(eQeTransactionIsActive);
  checkOpenForWrite(false, true);
  if (QeDbUndoFiler* filer = undoFilerForWrite()) {
    auto* undo = static_cast<QeDbUndoFilerImpl*>(filer);
    filer->wrClass(QeDbDatabase::desc());
    filer->wrInt16(begin ? QeDbUndoKind::kGroupBegin : QeDbUndoKind::kGroupEnd);
    const int depth = begin ? undo->beginGroup() : undo->endGroup();
    filer->wrInt32(depth);
    // The flag says a group is open: the end of the outermost one clears it.
    if (begin || depth > 0)
      state->undoFlags |= QeDbUndoFlags::kGroup;
    else
      state->undoFlags &= ~QeDbUndoFlags::kGroup;
    return;
  }
  if (begin)
    state->undoFlags |= QeDbUndoFlags::kGroup;
  else
    state->undoFlags &= ~QeDbUndoFlags::kGroup;
}

void QeDbDatabase::undoMarker() {
  checkOpenForWrite(false, true);
  if (QeDbUndoFiler* filer = undoFilerForWrite()) {
    filer->wrClass(QeDbDatabase::desc());
    filer->wrInt16(QeDbUndoKind::kDbMarker);
  }
}

void QeDbDatabase::setUndoMark() {
  if (m_pDbImpl->m_transactionDepth > 0) return;
  if (auto* filer = static_cast<QeDbUndoFilerImpl*>(qedbDatabaseUndoFiler(this, true))) filer->setMark(0);
}

bool QeDbDatabase::hasUndo() const {
  QeDbUndoFilerImpl* filer = currentUndo(this);
  return filer && !qedbUndoDisabled(this) && filer->hasData();
}

bool QeDbDatabase::undoGroupFlag() const {
  return (qedbModelState(this)->undoFlags & QeDbUndoFlags::kGroup) != 0;
}

// The database's own records.
void qedbApplyDatabaseUndo(QeDbDatabase* db, QeDbDwgFiler* filer) { db->applyHeaderUndo(filer); }

