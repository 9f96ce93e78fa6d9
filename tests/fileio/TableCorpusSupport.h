#pragma once
// The tables of a corpus drawing, for the checks that regenerate or convert
// them.

#include <vector>

#include "database/core/QeDbDatabase.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/text/tables/QeDbTable.h"

// The tables of model space, in their order, opened for write.
inline std::vector<QeDbTablePtr> modelSpaceTables(QeDbDatabase* db)
{
  std::vector<QeDbTablePtr> out;
  QeDbObjectPtr recordObject;
  if (db->modelSpaceId().openObject(recordObject, QeDb::kForRead) != 0)
    return out;
  auto* record = dynamic_cast<QeDbBlockTableRecord*>(recordObject.get());
  for (QeDbBlockEntityIteratorPtr e = qedbblock::makeIterator(record); record && !e->done(); e->step())
  {
    QeDbObjectPtr object;
    if (e->objectId().openObject(object, QeDb::kForWrite) != 0)
      continue;
    if (QeDbTablePtr table = QeDbTable::cast(object.get()))
      out.push_back(table);
  }
  return out;
}
