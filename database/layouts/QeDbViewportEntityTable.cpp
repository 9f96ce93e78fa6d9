#include "database/layouts/QeDbViewportEntityTable.h"

#include <map>
#include <vector>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbViewport.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbUcsRecords.h"
#include "kernel/QeError.h"

namespace {

template <class T>
QeSmartPtr<T> openAs(const QeDbObjectId& id, int mode, bool erased = false) {
  QeDbObjectPtr object = id.openObjectOrThrow(mode, erased);
  QeSmartPtr<T> typed = QeSmartPtr<T>(dynamic_cast<T*>(object.get()));
  if (!typed) throw QeError_NotThatKindOfClass(object->classDescriptor(), T::desc());
  return typed;
}

void rebuild(QeDbDatabase* db) {
  std::vector<QeDbObjectId> viewports, activationOrder;
  {
    QeSmartPtr<QeDbBlockTableRecord> paper = openAs<QeDbBlockTableRecord>(db->paperSpaceId(), QeDb::kForRead);
    const QeDbObjectId layoutId = qedbblock::layoutId(paper.get());
    if (!layoutId.isNull()) {
      QeSmartPtr<QeDbLayout> layout = openAs<QeDbLayout>(layoutId, QeDb::kForRead);
      viewports = layout->viewportIds();
      activationOrder = layout->layoutImpl()->viewportActivationOrder;
    }
  }
  QeDbObjectId tableId = db->vxTableId();
  QeDbObjectPtr existing;
  if (tableId.isErasedOrNull() || tableId.openObject(existing, QeDb::kForWrite) != 0 ||
      !QeDbVXTable::cast(existing.get())) {
    existing = nullptr;
    QeSmartPtr<QeDbVXTable> made = qedbCreateObject<QeDbVXTable>();
    tableId = db->addObject(made.get(), QeDbObjectId(), QeDbHandle());
    db->setFixedId(QeDbDatabase::kVXTable, tableId);
  }
  QeSmartPtr<QeDbSymbolTable> table = openAs<QeDbSymbolTable>(tableId, QeDb::kForWrite);
  table->adjustUndoSuppression(true);
  if (viewports.empty()) return;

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
  for (; next < walk.size(); ++next) {
    QeSmartPtr<QeDbVXTableRecord> leftOver = openAs<QeDbVXTableRecord>(walk[next], QeDb::kForWrite, true);
    if (!leftOver->isErased()) leftOver->erase(true);
  }
  // The chain runs in the order the viewports were made current.
  QeSmartPtr<QeDbVXTableRecord> previous;
  for (const QeDbObjectId& viewportId : activationOrder) {
    const auto found = recordOf.find(viewportId);
    if (found == recordOf.end()) continue;
    QeSmartPtr<QeDbVXTableRecord> record = openAs<QeDbVXTableRecord>(found->second, QeDb::kForWrite);
    if (previous) {
      previous->checkOpenForWrite();
      previous->vxImpl()->m_hardRefId = found->second;
    }
    previous = record;
  }
  if (previous) {
    previous->checkOpenForWrite();
    previous->vxImpl()->m_hardRefId = QeDbObjectId();
  }
}

}  // namespace

void qedbRebuildVXTable(QeDbDatabase* db) {
  if (!db) throw QeError(eQeNullObjectPointer);
  db->startTransaction();
  try {
    rebuild(db);
  } catch (...) {
    db->abortTransaction();
    throw;
  }
  db->endTransaction();
}
