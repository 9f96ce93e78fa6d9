#pragma once

// Notifications the load driver and the DWG loaders send to the reactors of
// the event service. Every event reactor hears the drawing-read and
// partial-read notifications; the file-opened one has no slot of its own and
// reaches only reactors derived from QeDbLoadEventReactor.

#include "database/core/QeDbObjectModel.h"
#include "kernel/QeString.h"

class QeDbDatabase;

class QeDbLoadEventReactor : public QeRxEventReactor
{
public:
  // A DWG loader has read the file's structure (before any object).
  virtual void dwgFileOpened(QeDbDatabase* database, const QeString& fileName) {}
  // The whole drawing is read and the database is in its loaded state.
  void databaseRead(QeDbDatabase* database) override {}
  // The database is about to be read lazily, objects on demand.
  void partialReadStarting(QeDbDatabase* database) override {}
};

// Each walks a snapshot of the service's reactors and calls those still
// registered when their turn comes; nothing happens without the service.
void qeFireDwgFileOpened(QeDbDatabase* database, const QeString& fileName);
void qeFireDatabaseRead(QeDbDatabase* database);
void qeFirePartialReadStarting(QeDbDatabase* database);
