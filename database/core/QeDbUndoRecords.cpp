/*
 * Writes undo records for database-wide state and replays the dimension variable and mark records.
 * A record starts with the class descriptor and a 16-bit opcode from beginRecord, then a payload
 * whose order the reader has to match. The two setters save the old value before overwriting it,
 * while the write...Undo methods get their values from the caller. Restoring dimension variables
 * records the values it replaces, so that step can itself be reversed.
 */
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDatabaseModelState.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeResBuf.h"

namespace {
// The filer when a record may be written, after the write check.
QeDbUndoFiler* beginRecord(QeDbDatabase* db, std::int16_t opcode) {
  // The write check runs before the filer is asked for, so it also happens when nothing is
  // recorded. A null result only means there is no payload to write; callers still make their
  // change.
  db->checkOpenForWrite(false, true);
  QeDbUndoFiler* filer = db->undoFiler();
  if (!filer) return nullptr;
  filer->wrClass(QeDbDatabase::desc());
  filer->wrInt16(opcode);
  return filer;
}
}  // namespace

void QeDbDatabase::setOriginalFileVersion(int version, int maintenance) {
  // The record has to be written before the assignments below, otherwise it would hold the new
  // version and an undo would change nothing.
  if (QeDbUndoFiler* filer = beginRecord(this, kUndoFileVersion)) {
    filer->wrInt16(static_cast<std::int16_t>(m_pDbImpl->m_originalVersion));
    filer->wrInt16(static_cast<std::int16_t>(m_pDbImpl->m_originalMaintenance));
  }
  m_pDbImpl->m_originalVersion = static_cast<std::int16_t>(version);
  m_pDbImpl->m_originalMaintenance = static_cast<std::int16_t>(maintenance);
}

void QeDbDatabase::setCurrentLongTransaction(const QeDbObjectId& id) {
  if (QeDbUndoFiler* filer = beginRecord(this, kUndoLongTransaction))
    filer->wrSoftPointerId(m_pDbImpl->m_currentLongTransaction);
  m_pDbImpl->m_currentLongTransaction = id;
}

void QeDbDatabase::writeCurrentLayoutUndo(const QeDbObjectId& previous, const QeDbObjectId& other) {
  if (QeDbUndoFiler* filer = beginRecord(this, kUndoCurrentLayout)) {
    filer->wrSoftPointerId(previous);
    filer->wrSoftPointerId(other);
  }
}

void QeDbDatabase::writeXrefStateUndo(std::int16_t opcode, const QeDbObjectId& blockId, bool hasXrefDatabase,
                                      bool xrefStateFlag) {
  if (QeDbUndoFiler* filer = beginRecord(this, opcode)) {
    filer->wrSoftPointerId(blockId);
    filer->wrBool(hasXrefDatabase);
    filer->wrBool(xrefStateFlag);
  }
}

void QeDbDatabase::writeDimensionVariablesUndo(const QeResBuf* chain) {
  if (QeDbUndoFiler* filer = beginRecord(this, kUndoDimensionVariables)) {
    for (const QeResBuf* rb = chain; rb; rb = rb->nextPtr()) qedbWriteResBuf(filer, rb);
    // An item with code 0 closes the list, because restoreDimensionVariables reads until it meets
    // one. A null chain is valid and leaves just this terminator.
    QeResBufPtr end = QeResBuf::newWithRestype(0);
    qedbWriteResBuf(filer, end.get());
  }
}

void QeDbDatabase::writeCloneDoneUndo() { beginRecord(this, kUndoCloneDone); }

void QeDbDatabase::writeSummaryInfoUndo(const QeString (&fields)[8], const QeString* keys,
                                        const QeString* values, int customCount) {
  if (QeDbUndoFiler* filer = beginRecord(this, kUndoSummaryInfo)) {
    for (const QeString& field : fields) filer->wrString(field);
    // The count goes ahead of the pairs so a reader knows how many to take. Both arrays need at
    // least customCount entries; with a count of 0 they are not touched.
    filer->wrInt32(customCount);
    for (int i = 0; i < customCount; ++i) {
      filer->wrString(keys[i]);
      filer->wrString(values[i]);
    }
  }
}

void QeDbDatabase::writeUndoGroupEnd() {
  beginRecord(this, kUndoGroupEnd);
  // The flag is cleared even when there was no filer and so no record was written.
  m_pDbImpl->m_undoFlags &= ~QeDbUndoState::kPendingRecord;
}

void QeDbDatabase::writeUndoGroupStep() {
  beginRecord(this, kUndoGroupStep);
  m_pDbImpl->m_undoFlags &= ~(QeDbUndoState::kGroupOpen | QeDbUndoState::kPendingRecord);
  // The group whose begin is undone is open no longer.
  qedbModelState(this)->undoFlags &= ~QeDbUndoFlags::kGroup;
}

void QeDbDatabase::restoreDimensionVariables(QeDbDwgFiler* undoFiler) {
  // The old values, in the order read, for the redo record. An item is
  // keyed by its own group code; a value that code cannot carry (a true
  // colour, a real under a code of the boolean range) comes as a pair: a
  // 1070 item with the code, then the value.
  QeResBufPtr oldHead, oldTail;
  auto append = [&](const QeResBufPtr& rb) {
    if (oldTail)
      oldTail->setNext(rb.get());
    else
      oldHead = rb;
    oldTail = rb;
  };
  for (;;) {
    QeResBufPtr rb = qedbReadResBuf(undoFiler);
    // The end test applies to the first item of an entry only; the value after a 1070 item is read
    // without it.
    if (rb->restype() == 0) break;
    int code = rb->restype();
    if (code == 1070) {
      code = rb->getInt16();
      rb = qedbReadResBuf(undoFiler);
    }
    // The old value has to be fetched before the setters below replace it, since it goes into the
    // redo record.
    QeResBufPtr old = m_pDbImpl->dimVarByCode(code);
    if (rb->restype() == code)
      m_pDbImpl->setDimVarByCode(rb.get(), this);
    else
      m_pDbImpl->setByGroupCode(code, rb.get(), this);
    // A variable without an old value is still set, but gets no entry in the redo record.
    if (!old) continue;
    if (old->restype() != code) append(QeResBuf::newInt16(1070, static_cast<std::int16_t>(code)));
    append(old);
  }
  // The redo record is written once the incoming list has been read to its end, so its entries
  // keep the order in which the variables were restored.
  writeDimensionVariablesUndo(oldHead.get());
}

void QeDbDatabase::undoMarkStep(QeDbDwgFiler* undoFiler) {
  QeDbDatabaseImpl* impl = m_pDbImpl;
  // While a mark is pending, a step only reads its count: 3 or 2 leaves the mark pending, 1 clears
  // it. Without a pending mark no count is read and a group step is recorded instead.
  if (impl->m_undoFlags & QeDbUndoState::kMarkPending) {
    if (undoFiler->rdInt32() < 2) impl->m_undoFlags &= ~QeDbUndoState::kMarkPending;
    return;
  }
  writeUndoGroupStep();
}
