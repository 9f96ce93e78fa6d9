#include "fileio/dwg/QeDwgLoadEvents.h"

#include <functional>

namespace
{
void fireLoadEvent(const std::function<void(QeDbLoadEventReactor*)>& call)
{
  QeSmartPtr<QeRxEvent> service = GetRxEventService();
  QeRxEventImpl* events = dynamic_cast<QeRxEventImpl*>(service.get());
  if (!events)
    return;
  const QeArray<QeSmartPtr<QeRxEventReactor>> snapshot = events->reactors();
  for (const QeSmartPtr<QeRxEventReactor>& reactor : snapshot)
  {
    auto* loadReactor = dynamic_cast<QeDbLoadEventReactor*>(reactor.get());
    if (!loadReactor)
      continue;
    // A reactor an earlier one removed is skipped.
    bool registered = false;
    for (const QeSmartPtr<QeRxEventReactor>& current : events->reactors())
      if (current.get() == reactor.get())
      {
        registered = true;
        break;
      }
    if (registered)
      call(loadReactor);
  }
}
} // namespace

void qeFireDwgFileOpened(QeDbDatabase* database, const QeString& fileName)
{
  fireLoadEvent([&](QeDbLoadEventReactor* r) { r->dwgFileOpened(database, fileName); });
}

void qeFireDatabaseRead(QeDbDatabase* database)
{
  fireLoadEvent([&](QeDbLoadEventReactor* r) { r->databaseRead(database); });
}

void qeFirePartialReadStarting(QeDbDatabase* database)
{
  fireLoadEvent([&](QeDbLoadEventReactor* r) { r->partialReadStarting(database); });
}
