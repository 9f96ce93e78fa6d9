#include "database/core/QeDbStandardIdsSlots.h"

#include "database/core/QeDbDatabaseModelState.h"
#include "database/core/QeDbObjectModel.h"

QeDbServiceSlots* QeDbServiceSlots::of(QeDbDatabase* db, bool create) {
  QeDbDatabaseModelState* state = db ? qedbModelState(db) : nullptr;
  return state ? state->serviceSlot<QeDbServiceSlots>(create) : nullptr;
}
