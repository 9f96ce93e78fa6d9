/*
 * Audits symbol tables and their records and, when the audit is fixing, repairs them in place. The
 * table audit first walks the item slots: it clears wrong or repeated entries and hands records of
 * the right class to the external reference check and then to the name check. A second pass runs
 * over the sorted index and renames records whose names clash. Errors are reported and counted in
 * check mode too; only the changes depend on isFixing(). A rename does not reach the sorted index,
 * so the table audit marks it unsorted afterwards.
 */
#include <vector>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbStub.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbRecordNames.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/core/QeDbTablesCommon.h"
#include "kernel/QeRxClass.h"

namespace {

QeDbSymbolTableImpl* mustImpl(const QeDbSymbolTable* table) {
  QeDbSymbolTableImpl* impl = qedbTableImpl(table);
  if (!impl) throw QeError(eQeNotThatKindOfClass);
  return impl;
}

// Adds to the fixed total in fixing mode only; the repair itself is the caller's work.
void count(QeAuditInfo* audit, int errors) {
  audit->addErrorsFound(errors);
  if (audit->isFixing()) audit->addErrorsFixed(errors);
}

void renameRaw(QeDbObject* record, const QeString& name) {
  if (!record->isWriteEnabled()) record->upgradeToWrite();
  if (QeDbSymbolTableRecordImpl* impl = qedbRecordImpl(record)) impl->setNameRaw(name);
}

// Empties the slot instead of erasing it, because the sorted index stores slot numbers and erasing
// would shift the later ones. With items A, B, C and index 2, 0, 1, clearing slot 1 leaves A,
// null, C and index 2, 0.
void clearEntry(QeDbSymbolTableImpl* impl, size_t item) {
  auto& index = impl->sortedIndex();
  for (size_t p = 0; p < index.size(); ++p)
    if (index[p] == item) {
      index.erase(index.begin() + static_cast<std::ptrdiff_t>(p));
      break;
    }
  impl->items()[item] = QeDbObjectId();
}

}  // namespace

// ---------------------------------------------------------------------------
// Record audits

void QeDbSymbolTableRecordImpl::auditName(QeDbObject* record, QeAuditInfo* audit) {
  if (!audit) return;
  QeDbDatabase* db = database();
  // Built from the object id and not from the bad name, so it works for an empty name too.
  const QeString generated = qedbAuditGeneratedName(db, objectId());
  // At most one error per record: 617 for an empty name, 618 for one too long or with an invalid
  // character. A length of 65534 passes, 65535 does not.
  int message = 0;
  if (m_recordName.isEmpty())
    message = 617;
  else if (m_recordName.length() > 65534 || qedbFindInvalidNameChar(m_recordName, true) >= 0)
    message = 618;
  if (!message) return;
  audit->printErrorForObject(record, qedbFormatMessage(db, message), qedbFormatMessage(db, 497), generated);
  if (audit->isFixing()) renameRaw(record, generated);
  count(audit, 1);
}

// Returns false for null or for an object that is no block table record. The info is reset first,
// so a false return leaves nothing in it from an earlier query.
bool qedbQueryXrefBlock(const QeDbObject* block, QeDbXrefBlockInfo& info) {
  info = QeDbXrefBlockInfo();
  const QeSmartPtr<QeDbBlockTableRecord> found = block ? QeDbBlockTableRecord::cast(block) : nullptr;
  const QeDbBlockTableRecord* record = found.get();
  if (!record) return false;
  info.isExternalReference = qedbblock::isExternalReference(record);
  info.isOverlayReference = qedbblock::isOverlayReference(record);
  info.hasPath = !qedbblock::xrefPath(record).isEmpty();
  info.isResolved = qedbblock::xrefStatus(record) == 1;
  return true;
}

// Checks that the dependent flag, the block id and the "block|name" form of the name agree. The
// flag picks the first branch; without it a stored block id, and failing that a bar in the name,
// decides what is examined.
void QeDbSymbolTableRecordImpl::auditXrefDependency(QeDbObject* record, QeAuditInfo* audit) {
  if (!audit) return;
  QeDbDatabase* db = database();
  const bool fixing = audit->isFixing();
  const QeString invalid = qedbFormatMessage(db, 497);
  const bool dependent = (m_recordFlags & QeDbRecordFlags::kDependent) != 0;
  // 5 for "HOUSE|WALLS", negative without a bar. The tests for bar > 0 also leave out a name that
  // starts with a bar, whose prefix would be empty.
  const int bar = m_recordName.find(u'|');
  int errors = 0;
  // Looks up the block named by the prefix: "HOUSE|WALLS" leads to HOUSE. Both callers test bar >
  // 0 first, which left(bar) needs.
  auto blockByPrefix = [&]() -> QeDbObjectPtr {
    QeDbObjectPtr table = qedbTablesOpen(db ? db->blockTableId() : QeDbObjectId());
    QeDbSymbolTablePtr blocks = QeDbSymbolTablePtr::cast(table.get());
    if (!blocks) return QeDbObjectPtr();
    return qedbTablesOpen(blocks->getIdAt(m_recordName.left(bar), false));
  };
  auto isXrefBlock = [](const QeDbObject* block, bool needPath) {
    QeDbXrefBlockInfo info;
    if (!qedbQueryXrefBlock(block, info)) return false;
    return (info.isExternalReference || info.isOverlayReference) && (!needPath || info.hasPath);
  };
  // Set where the record ends up with no block to depend on, since a bar would then point to a
  // link that does not exist.
  bool checkBar = false;
  // A record whose dependence is found void counts as independent from then
  // on, fixed or not: a check reports what a fix would mend.
  bool stillDependent = dependent;
  if (dependent) {
    QeDbObjectPtr block = qedbTablesOpen(m_xrefBlockId);
    QeDbXrefBlockInfo info;
    if (!block || !qedbQueryXrefBlock(block.get(), info)) {
      block = QeDbObjectPtr();
      ++errors;
      if (bar > 0) {
        QeDbObjectPtr found = blockByPrefix();
        QeDbXrefBlockInfo foundInfo;
        if (found && qedbQueryXrefBlock(found.get(), foundInfo) && foundInfo.isExternalReference &&
            foundInfo.hasPath) {
          audit->printErrorForObject(record, qedbFormatMessage(db, 623, m_recordName.left(bar).c_str()), invalid,
                                     qedbFormatMessage(db, 515));
          if (fixing) m_xrefBlockId = found->objectId();
        }
        block = found;
      }
    }
    if (!block || !isXrefBlock(block.get(), true)) {
      audit->printErrorForObject(record, qedbFormatMessage(db, 621, auditIdText(m_xrefBlockId).c_str()), invalid,
                                 qedbFormatMessage(db, 630));
      stillDependent = false;
      if (fixing) {
        // The resolved flag goes together with the dependent flag and the id, so that nothing of
        // the lost link remains.
        m_recordFlags &= static_cast<std::uint8_t>(~(QeDbRecordFlags::kDependent | QeDbRecordFlags::kResolved));
        m_xrefBlockId = QeDbObjectId();
      }
      checkBar = true;
    } else if (bar < 0) {
      ++errors;
      QeDbSymbolTableRecordPtr blockRecord = QeDbSymbolTableRecordPtr::cast(block.get());
      // The block's name goes in front: WALLS depending on block HOUSE becomes "HOUSE|WALLS".
      const QeString fixed = (blockRecord ? blockRecord->getName() : QeString()) + u"|" + m_recordName;
      audit->printErrorForObject(record, qedbFormatMessage(db, 625, m_recordName.c_str()), invalid, fixed);
      if (fixing) renameRaw(record, fixed);
    }
  } else if (!m_xrefBlockId.isNull()) {
    // The name decides between the missing flag and the stored id. With block HOUSE, "HOUSE|WALLS"
    // becomes dependent, while "WALLS" loses the id.
    ++errors;
    QeDbObjectPtr block = qedbTablesOpen(m_xrefBlockId);
    QeDbSymbolTableRecordPtr blockRecord = QeDbSymbolTableRecordPtr::cast(block.get());
    if (blockRecord && bar > 0 && blockRecord->getName() == m_recordName.left(bar)) {
      audit->printErrorForObject(record, qedbFormatMessage(db, 624, auditObjectText(block.get()).c_str()), invalid,
                                 qedbFormatMessage(db, 512));
      if (fixing) m_recordFlags |= QeDbRecordFlags::kDependent;
    } else {
      audit->printErrorForObject(record, qedbFormatMessage(db, 622, auditIdText(m_xrefBlockId).c_str()), invalid,
                                 qedbFormatMessage(db, 513));
      if (fixing) m_xrefBlockId = QeDbObjectId();
      checkBar = true;
    }
  } else if (bar > 0) {
    // A bar in an independent name is an error whatever the block says; one
    // left without an external reference to depend on counts once more.
    ++errors;
    // If the prefix names an external reference or an overlay, the name stays and the flags and id
    // are filled in from that block.
    QeDbObjectPtr block = blockByPrefix();
    QeDbXrefBlockInfo info;
    if (block && qedbQueryXrefBlock(block.get(), info) && (info.isExternalReference || info.isOverlayReference)) {
      audit->printErrorForObject(record, qedbFormatMessage(db, 624, auditObjectText(block.get()).c_str()), invalid,
                                 qedbFormatMessage(db, 512));
      if (fixing) {
        m_recordFlags |= QeDbRecordFlags::kDependent;
        if (info.isResolved)
          m_recordFlags |= QeDbRecordFlags::kResolved;
        else
          m_recordFlags &= static_cast<std::uint8_t>(~QeDbRecordFlags::kResolved);
        m_xrefBlockId = block->objectId();
      }
    } else {
      checkBar = true;
    }
  }
  if (checkBar && !stillDependent && bar > 0) {
    ++errors;
    // An independent "HOUSE|WALLS" without a block HOUSE thus counts two errors, one above and one
    // here, and takes the generated name.
    const QeString generated = qedbAuditGeneratedName(db, objectId());
    audit->printErrorForObject(record, qedbFormatMessage(db, 629), invalid, generated);
    if (fixing) renameRaw(record, generated);
  }
  count(audit, errors);
}

// ---------------------------------------------------------------------------
// Table audit

namespace qedbtable {

void audit(QeDbSymbolTable* table, QeAuditInfo* audit) {
  table->QeDbObject::audit(audit);
  if (!audit) return;
  QeDbSymbolTableImpl* impl = mustImpl(table);
  QeDbDatabase* db = table->database();
  const bool fixing = audit->isFixing();
  // The audit may already hold errors of other objects, so the first pass is judged by the
  // difference.
  const int foundBefore = audit->numErrors();
  const QeString invalid = qedbFormatMessage(db, 497);
  const QeString removed = qedbFormatMessage(db, 516);
  // Called at an actual repair only, so a mere check leaves the table's open mode alone.
  auto fixTable = [&]() {
    if (!table->isWriteEnabled()) table->upgradeToWrite();
  };
  std::vector<QeDbStub*> marked;
  for (size_t item = 0; item < impl->items().size(); ++item) {
    const QeDbObjectId id = impl->items()[item];
    if (id.isErasedOrNull()) continue;
    QeDbStub* stub = id.stub();
    // A mark met here means that an earlier slot holds the same id. With one id in slots 2 and 6,
    // slot 2 keeps it and slot 6 is cleared.
    if (stub->hasFlag(QeDbStubFlags::kAuditVisited)) {
      audit->printErrorForObject(table, qedbFormatMessage(db, 687, auditIdText(id).c_str()), invalid, removed);
      count(audit, 1);
      if (fixing) {
        fixTable();
        clearEntry(impl, item);
      }
      continue;
    }
    stub->setFlags(QeDbStubFlags::kAuditVisited);
    marked.push_back(stub);
    QeDbObjectPtr object = qedbTablesOpen(id, QeDb::kForRead);
    QeDbSymbolTableRecordImpl* recordImpl = qedbRecordImpl(object.get());
    if (object && recordImpl && impl->isRecordClass(object->classDescriptor())) {
      // The dependency check goes first because it may rename the record; the name check then
      // judges the new name.
      recordImpl->auditXrefDependency(object.get(), audit);
      recordImpl->auditName(object.get(), audit);
      continue;
    }
    // Reached when the id does not open or its object is no record of this table's class.
    const QeString what = object ? auditObjectText(object.get()) : auditIdText(id);
    audit->printErrorForObject(table, qedbFormatMessage(db, 685, what.c_str()), invalid, removed);
    count(audit, 1);
    if (fixing) {
      fixTable();
      clearEntry(impl, item);
    }
  }
  // The record checks may have renamed records without the index knowing, so it must be sorted
  // again before the duplicate pass relies on it.
  if (fixing && audit->numErrors() > foundBefore) impl->setSorted(false);
  // A mark left behind would make the next audit take the record for a repeated entry, so this
  // comes before the early return below.
  for (QeDbStub* stub : marked) stub->clearFlags(QeDbStubFlags::kAuditVisited);

  if (!impl->checksDuplicateNames(nullptr)) return;
  // The loop compares a name with the last kept one only, which relies on sorting to put equal
  // names side by side.
  impl->sortIndex();
  int errors = 0;
  QeString kept;
  std::uint32_t keptItem = 0;
  QeDbObjectPtr keptRecord;
  // A copy, since the loop marks the index unsorted while still walking it.
  const std::vector<std::uint32_t> order = impl->sortedIndex();
  for (std::uint32_t item : order) {
    QeDbObjectPtr object = qedbTablesOpen(impl->items()[item], QeDb::kForRead);
    if (!object || !impl->checksDuplicateNames(object.get())) continue;
    // Leave damage to the report, do not abort on it.
    QeDbSymbolTableRecordImpl* recordImpl = qedbRecordImpl(object.get());
    if (!recordImpl) continue;
    const QeString name = recordImpl->getName();
    // Empty names and names starting with an asterisk may repeat without a report.
    const bool candidate = !name.isEmpty() && name[0] != u'*';
    if (candidate && !kept.isEmpty() && QeCompareNoCase(name.c_str(), kept.c_str()) == 0) {
      ++errors;
      // The record in the later slot gives way, whichever comes first in the index: with "Wall" in
      // slot 3 and "WALL" in slot 7, the one in slot 7 is renamed.
      QeDbObjectPtr treated = item > keptItem ? object : keptRecord;
      QeDbSymbolTableRecordImpl* treatedImpl = qedbRecordImpl(treated.get());
      const QeString generated = qedbAuditGeneratedName(db, treated->objectId());
      audit->printErrorForObject(treated.get(), qedbFormatMessage(db, 620, treatedImpl->getName().c_str()), invalid,
                                 generated);
      if (fixing) {
        renameRaw(treated.get(), generated);
        impl->setSorted(false);
      }
      continue;
    }
    kept = name;
    keptItem = item;
    keptRecord = object;
  }
  count(audit, errors);
}

}  // namespace qedbtable
