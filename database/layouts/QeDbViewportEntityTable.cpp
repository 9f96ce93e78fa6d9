/*
 * Carries viewport order between the paper layout's lists and the table's records, in both
 * directions. Going out, rebuild gives each live viewport a record, links the records through
 * m_hardRefId in activation order and hands back the head for the database to store as its current
 * record. Coming in, rebuildListsFromTable takes the viewport list from the table's own order and
 * the activation order by following those links from the current record. The two must agree on the
 * reserved first record and on the link's direction.
 */
#include "database/layouts/QeDbViewportEntityTable.h"

#include <algorithm>
#include <map>
#include <vector>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbViewport.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbUcsRecords.h"
#include "kernel/QeError.h"

namespace {

// Callers need no null check: a failed open and an object of another class both throw. Passing
// erased as true also opens erased objects, which rebuild needs to revive old records.
template <class T>
QeSmartPtr<T> openAs(const QeDbObjectId& id, int mode, bool erased = false) {
  QeDbObjectPtr object = id.openObjectOrThrow(mode, erased);
  QeSmartPtr<T> typed = QeSmartPtr<T>(dynamic_cast<T*>(object.get()));
  if (!typed) throw QeError_NotThatKindOfClass(object->classDescriptor(), T::desc());
  return typed;
}

// Answers the record at the head of the chain, null when no chain was made.
QeDbObjectId rebuild(QeDbDatabase* db) {
  std::vector<QeDbObjectId> viewports, activationOrder;
  {
    // The inner scope lets go of paper space and the layout before the viewports are opened for
    // writing; just the two id lists outlive it.
    QeSmartPtr<QeDbBlockTableRecord> paper = openAs<QeDbBlockTableRecord>(db->paperSpaceId(), QeDb::kForRead);
    const QeDbObjectId layoutId = qedbblock::layoutId(paper.get());
    if (!layoutId.isNull()) {
      QeSmartPtr<QeDbLayout> layout = openAs<QeDbLayout>(layoutId, QeDb::kForRead);
      // The list keeps erased viewports in their places; they take no record.
      for (const QeDbObjectId& id : layout->viewportIds())
        if (!id.isErasedOrNull()) viewports.push_back(id);
      activationOrder = layout->layoutImpl()->viewportActivationOrder;
    }
  }
  QeDbObjectId tableId = db->vxTableId();
  QeDbObjectPtr existing;
  // The tests run left to right: the open is tried only on a live id, and the cast looks at what
  // it opened. If one of them fails, a new table takes over the fixed id.
  if (tableId.isErasedOrNull() || tableId.openObject(existing, QeDb::kForWrite) != 0 ||
      !QeDbVXTable::cast(existing.get())) {
    existing = nullptr;
    QeSmartPtr<QeDbVXTable> made = qedbCreateObject<QeDbVXTable>();
    tableId = db->addObject(made.get(), QeDbObjectId(), QeDbHandle());
    db->setFixedId(QeDbDatabase::kVXTable, tableId);
  }
  QeSmartPtr<QeDbSymbolTable> table = openAs<QeDbSymbolTable>(tableId, QeDb::kForWrite);
  table->adjustUndoSuppression(true);
  if (viewports.empty()) return QeDbObjectId();

  // A copy, so records added below do not lengthen it. Slot 0 is the reserved record, hence next
  // starts at 1. With 3 records and 4 viewports, the first two viewports take walk[1] and walk[2]
  // and the other two get new records.
  const std::vector<QeDbObjectId> walk = qedbTableImpl(table.get())->items();
  std::size_t next = 1;
  if (walk.empty()) table->add(QeDbVXTableRecord::createObject().get());
  std::map<QeDbObjectId, QeDbObjectId> recordOf;
  for (const QeDbObjectId& viewportId : viewports) {
    QeSmartPtr<QeDbViewport> viewport = openAs<QeDbViewport>(viewportId, QeDb::kForWrite);
    QeSmartPtr<QeDbVXTableRecord> record;
    QeDbObjectId recordId;
    if (next < walk.size()) {
      recordId = walk[next++];
      record = openAs<QeDbVXTableRecord>(recordId, QeDb::kForWrite, true);
      if (record->isErased()) record->erase(false);
    } else {
      record = QeDbVXTableRecord::createObject();
      recordId = table->add(record.get());
    }
    record->adjustUndoSuppression(true);
    record->setViewportId(viewportId);
    record->setActive(viewport->isOn());
    viewport->viewportImpl()->vxTableRecordId = recordId;
    recordOf[viewportId] = recordId;
  }
  // Continues where the pairing stopped: with 5 records and 2 viewports next is 3, so walk[3] and
  // walk[4] are erased.
  for (; next < walk.size(); ++next) {
    QeSmartPtr<QeDbVXTableRecord> leftOver = openAs<QeDbVXTableRecord>(walk[next], QeDb::kForWrite, true);
    if (!leftOver->isErased()) leftOver->erase(true);
  }
  // The chain runs in the order the viewports were made current.
  QeSmartPtr<QeDbVXTableRecord> previous;
  QeDbObjectId head;
  // An id without a record, such as an erased viewport's, is stepped over and the chain closes
  // around it: the order A, B, C with B erased gives A to C, with A as head.
  for (const QeDbObjectId& viewportId : activationOrder) {
    const auto found = recordOf.find(viewportId);
    if (found == recordOf.end()) continue;
    QeSmartPtr<QeDbVXTableRecord> record = openAs<QeDbVXTableRecord>(found->second, QeDb::kForWrite);
    if (previous) {
      previous->checkOpenForWrite();
      previous->vxImpl()->m_hardRefId = found->second;
    } else {
      head = found->second;
    }
    previous = record;
  }
  // The last record may be a reused one that still links onward from an earlier chain, so its link
  // is cleared to end this one.
  if (previous) {
    previous->checkOpenForWrite();
    previous->vxImpl()->m_hardRefId = QeDbObjectId();
  }
  return head;
}

void dropFrom(std::vector<QeDbObjectId>& list, const QeDbObjectId& id) {
  const auto it = std::find(list.begin(), list.end(), id);
  if (it != list.end()) list.erase(it);
}

void rebuildListsFromTable(QeDbLayout* layout, QeDbDatabase* db) {
  layout->checkOpenForRead();
  QeDbLayoutImpl* impl = layout->layoutImpl();
  if (!impl) throw QeError(eQeNotThatKindOfClass);
  impl->viewportIds.clear();
  if (!db) throw QeError(eQeNoDatabase);
  QeSmartPtr<QeDbSymbolTable> table = openAs<QeDbSymbolTable>(db->vxTableId(), QeDb::kForRead);
  if (!QeDbVXTable::cast(table.get())) throw QeError_NotThatKindOfClass(table->classDescriptor(), QeDbVXTable::desc());
  // The table's first record names no viewport.
  std::size_t n = 0;
  bool first = true;
  for (const QeDbObjectId& recordId : qedbTableImpl(table.get())->items()) {
    if (recordId.isErasedOrNull()) continue;
    if (first) {
      first = false;
      continue;
    }
    // Counts records, even those naming a viewport already listed, because it bounds the steps
    // along the chain below.
    ++n;
    const QeDbObjectId viewportId = openAs<QeDbVXTableRecord>(recordId, QeDb::kForRead)->viewportId();
    if (std::find(impl->viewportIds.begin(), impl->viewportIds.end(), viewportId) == impl->viewportIds.end())
      impl->viewportIds.push_back(viewportId);
  }
  table.release();
  // Nothing named: the lists differ in length, so the block rebuilds them.
  if (n == 0) return;
  // Starts as the full list and loses each viewport the chain reaches; what remains is appended in
  // record order.
  std::vector<QeDbObjectId> rest = impl->viewportIds;
  const QeDbObjectId currentId = QeDbDatabaseImpl::getImpl(db)->m_currentVxRecordId;
  if (currentId.isNull()) {
    impl->viewportActivationOrder = impl->viewportIds;
    return;
  }
  std::vector<QeDbObjectId> order;
  QeDbObjectId recordId = currentId;
  QeSmartPtr<QeDbVXTableRecord> record = openAs<QeDbVXTableRecord>(recordId, QeDb::kForRead);
  // The chain runs from the current viewport back through the ones made
  // current before it; a record linking to itself (or to none) ends it.
  for (std::size_t followed = 0;; ++followed) {
    // Stops a chain that loops through several records. With n = 3, four records are accepted and
    // the step to a fifth throws.
    if (followed > n) throw QeError(eQeDwgFileNeedsRecovery);
    order.push_back(record->viewportId());
    dropFrom(rest, record->viewportId());
    const QeDbObjectId next = record->vxImpl()->m_hardRefId;
    if (next.isNull() || next == recordId) break;
    recordId = next;
    record = openAs<QeDbVXTableRecord>(recordId, QeDb::kForRead);
  }
  order.insert(order.end(), rest.begin(), rest.end());
  impl->viewportActivationOrder = std::move(order);
}

}  // namespace

void qedbRebuildViewportListsFromVxTable(QeDbLayout* layout, QeDbDatabase* db) {
  if (!layout) return;
  try {
    rebuildListsFromTable(layout, db);
  } catch (const QeError&) {
    // A damaged table or chain costs only the order it would have given.
    if (!layout->layoutImpl()) throw;
    // The failed read may have left the viewport list cleared or half filled, so both lists are
    // reset together.
    qedblayout::resetViewportLists(layout);
  }
}

void qedbRebuildVXTable(QeDbDatabase* db) {
  if (!db) throw QeError(eQeNullObjectPointer);
  db->startTransaction();
  QeDbObjectId head;
  // Catches everything, not just QeError, so that no exception leaves the transaction open. The
  // current record is set after the commit, so an abort leaves it as it was.
  try {
    head = rebuild(db);
  } catch (...) {
    db->abortTransaction();
    throw;
  }
  db->endTransaction();
  // The file names the chain's first record as its current one.
  if (!head.isNull()) QeDbDatabaseImpl::getImpl(db)->m_currentVxRecordId = head;
}
