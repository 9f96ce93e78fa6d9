#include "database/layouts/QeDbViewportEntityTable.h"

#include <algorithm>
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

void update(QeDbDatabase* db) {
  std::vector<QeDbObjectId> viewports;
  {
    QeSmartPtr<QeDbBlockTableRecord> paper = openAs<QeDbBlockTableRecord>(db->paperSpaceId(), QeDb::kForRead);
    const QeDbObjectId layoutId = qedbblock::layoutId(paper.get());
    if (!layoutId.isNull()) viewports = openAs<QeDbLayout>(layoutId, QeDb::kForRead)->viewportIds();
  }
  QeDbObjectId tableId = db->vxTableId();
  if (tableId.isErasedOrNull()) {
    QeSmartPtr<QeDbVXTable> made = qedbCreateObject<QeDbVXTable>();
    tableId = db->addObject(made.get(), QeDbObjectId(), QeDbHandle());
    db->setFixedId(QeDbDatabase::kVXTable, tableId);
  }
  QeSmartPtr<QeDbSymbolTable> table = openAs<QeDbSymbolTable>(tableId, QeDb::kForWrite);
  if (!QeDbVXTable::cast(table.get())) throw QeError_NotThatKindOfClass(table->classDescriptor(), QeDbVXTable::desc());
  std::vector<QeDbObjectId> kept;
  for (const QeDbObjectId& viewportId : viewports) {
    QeSmartPtr<QeDbViewport> viewport = openAs<QeDbViewport>(viewportId, QeDb::kForWrite);
    QeDbObjectId recordId = viewport->viewportImpl()->vxTableRecordId;
    QeSmartPtr<QeDbVXTableRecord> record;
    QeDbObjectPtr existing;
    if (!recordId.isNull() && recordId.openObject(existing, QeDb::kForWrite, true) == 0 && existing &&
        existing->ownerId() == tableId && std::find(kept.begin(), kept.end(), recordId) == kept.end()) {
      record = QeSmartPtr<QeDbVXTableRecord>(dynamic_cast<QeDbVXTableRecord*>(existing.get()));
      if (!record) throw QeError_NotThatKindOfClass(existing->classDescriptor(), QeDbVXTableRecord::desc());
      if (record->isErased()) record->erase(false);
    } else {
      record = QeDbVXTableRecord::createObject();
      // Internal records: named after the viewport they stand for.
      record->setName(QeString(u"*VX") + viewportId.handle().toString());
      recordId = table->add(record.get());
    }
    record->setViewportId(viewportId);
    viewport->viewportImpl()->vxTableRecordId = recordId;
    kept.push_back(recordId);
  }
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table.get(), true, true); !it->done(); it->step()) {
    const QeDbObjectId id = it->getRecordId();
    if (std::find(kept.begin(), kept.end(), id) != kept.end()) continue;
    QeDbObjectPtr leftOver = id.openObjectOrThrow(QeDb::kForWrite);
    if (!QeDbVXTableRecord::cast(leftOver.get()))
      throw QeError_NotThatKindOfClass(leftOver->classDescriptor(), QeDbVXTableRecord::desc());
    leftOver->erase(true);
  }
}

}  // namespace

void qedbUpdateViewportEntityTable(QeDbDatabase* db) {
  if (!db) throw QeError(eQeNullObjectPointer);
  db->startTransaction();
  try {
    update(db);
  } catch (...) {
    db->abortTransaction();
    throw;
  }
  db->endTransaction();
}
