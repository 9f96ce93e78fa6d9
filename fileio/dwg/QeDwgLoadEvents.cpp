#include "fileio/dwg/QeDwgLoadEvents.h"

#include <functional>

namespace
{
// Every reactor of a snapshot of the service's list that is still registered
// when its turn comes.
void fireEventReactors(const std::function<void(QeRxEventReactor*)>& call)
{
  QeSmartPtr<QeRxEvent> service = GetRxEventService();
  QeRxEventImpl* events = dynamic_cast<QeRxEventImpl*>(service.get());
  if (!events)
    return;
  events->fireEach(call);
}
} // namespace

void qeFireDwgFileOpened(QeDbDatabase* database, const QeString& fileName)
{
  // Only the load reactors have this slot.
  fireEventReactors([&](QeRxEventReactor* r) {
    if (auto* loadReactor = dynamic_cast<QeDbLoadEventReactor*>(r))
      loadReactor->dwgFileOpened(database, fileName);
  });
}

// The event reactor's own slots: load reactors that override them are
// reached through the same calls, so each reactor hears each event once.
void qeFireDatabaseRead(QeDbDatabase* database)
{
  fireEventReactors([&](QeRxEventReactor* r) { r->databaseRead(database); });
}

void qeFirePartialReadStarting(QeDbDatabase* database)
{
  fireEventReactors([&](QeRxEventReactor* r) { r->partialReadStarting(database); });
}
