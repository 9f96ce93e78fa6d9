#include "database/core/QeDbStandardIdsSlots.h"

#include <type_traits>

#include "database/core/QeDbDatabaseModelState.h"
#include "database/core/QeDbObjectModel.h"

QeDbServiceSlots* QeDbServiceSlots::of(QeDbDatabase* db, bool create) {
  if (!db) return nullptr;
  QeDbDatabaseModelState* state = qedbModelState(db);
  const auto count = state->serviceSlots.length();
  for (std::remove_const_t<decltype(count)> i = 0; i < count; ++i)
    if (auto* slots = dynamic_cast<QeDbServiceSlots*>(state->serviceSlots[i].get())) return slots;
  if (!create) return nullptr;
  QeSmartPtr<QeDbServiceSlots> slots = QeRxObjectImpl<QeDbServiceSlots>::createObject();
  state->serviceSlots.append(QeRxObjectPtr(slots.get()));
  return slots.get();
}
