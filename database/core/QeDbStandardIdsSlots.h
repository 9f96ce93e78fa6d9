#pragma once
// Per-database state of the database services that the database
// implementation has no field for yet: the stored summary information, the
// cached standard style ids, the file dependency manager and the records a
// file carries beside its objects. It rides on the database's service
// slots, which hold it for the database's life.

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFileRecords.h"
#include "database/core/QeDbObjectId.h"
#include "kernel/QeRxObject.h"

class QeDbServiceSlots : public QeRxObject {
public:
  QeRxObjectPtr summaryInfo;
  QeDbObjectId standardTextStyleId;
  QeDbObjectId standardDimStyleId;
  QeRxObjectPtr fileDependencyManager;
  QeDbFileRecords fileRecords;

  // The slots of the database; null when absent and not to be created.
  static QeDbServiceSlots* of(QeDbDatabase* db, bool create = true);
};
