#pragma once

// Notifications the load driver and the DWG loaders send to the reactors of
// the event service. The event reactor interface has no slots for them yet,
// so reactors that want them derive from QeDbLoadEventReactor; the others
// are passed over.

#include "database/core/QeDbObjectModel.h"
#include "kernel/QeString.h"

class QeDbDatabase;

class QeDbLoadEventReactor : public QeRxEventReactor
{
public:
  // A DWG loader has read the file's structure (before any object).
  virtual void dwgFileOpened(QeDbDatabase* database, const QeString& fileName) {}
  // The whole drawing is read and the database is in its loaded state.
  virtual void databaseRead(QeDbDatabase* database) {}
  // The database is about to be read lazily, objects on demand.
  virtual void partialReadStarting(QeDbDatabase* database) {}
};

// Each walks a snapshot of the service's reactors and calls those still
// registered when their turn comes; nothing happens without the service.
void qeFireDwgFileOpened(QeDbDatabase* database, const QeString& fileName);
void qeFireDatabaseRead(QeDbDatabase* database);
void qeFirePartialReadStarting(QeDbDatabase* database);
