/*
 * Reaches a database's service slots through its model state, and hands out the file records as a
 * reference into slots created on demand.
 */
#include "database/core/QeDbStandardIdsSlots.h"

#include "database/core/QeDbDatabaseModelState.h"
#include "database/core/QeDbObjectModel.h"
#include "kernel/QeError.h"

QeDbServiceSlots* QeDbServiceSlots::of(QeDbDatabase* db, bool create) {
  // A null database yields null slots instead of an error, so qedbFileRecords tests for it before
  // dereferencing.
  QeDbDatabaseModelState* state = db ? qedbModelState(db) : nullptr;
  return state ? state->serviceSlot<QeDbServiceSlots>(create) : nullptr;
}

QeDbFileRecords& qedbFileRecords(QeDbDatabase* db) {
  if (!db) throw QeError(eQeNullObjectPointer);
  return QeDbServiceSlots::of(db, true)->fileRecords;
}
