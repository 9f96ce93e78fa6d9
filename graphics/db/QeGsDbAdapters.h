#pragma once
// What the database's view protocols need of the graphics system, installed
// with the database module's start: the drawing's indirect entity accessor
// and its raster-image loader on the drawing context's class, the measure
// of view extents through a throw-away graphics view (the graphics-system
// module is loaded only while one is measured, never in a batch run), the
// layout helpers the database's graphics extension sets up, and
// the reactor through which a cache of the graphics system learns that the
// database of an external reference goes away.

#include "database/core/QeDbDatabaseReactor.h"
#include "graphics/gi/QeGiRasterLoader.h"
#include "graphics/gs/QeGiIndirectEntityAccessor.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

// Attaches and installs; eQeExtendedError when attached already.
void qegsdbStartAdapters();
// Detaches and removes; eQeNotInitializedYet when not started.
void qegsdbStopAdapters();
bool qegsdbAdaptersStarted();

// The protocol object attached to the drawing context's class under the
// class "QeGiIndirectEntityAccessor".
class QeGsIndirectEntityAccessorPE : public QeGiIndirectEntityAccessorPE {
public:
  void addRef() override {}
  void release() override {}
  long referenceCount() const override { return 1; }
  const QeGiIndirectEntityAccessor& accessor() const override;
};

// The raster-image loader of drawings, attached to the class
// "QeGiContextForDbDatabase": names are found through the drawing's host,
// the pictures read by the module "RxRasterServices".
class QeGiRasterImageLoaderForDbDatabase : public QeGiRasterImageLoaderPE {
public:
  void addRef() override {}
  void release() override {}
  long referenceCount() const override { return 1; }
  // The hint is the host's file-search hint.
  QeGiRasterImagePtr loadRasterImage(const QeString& fileName, QeDbDatabase* database, std::int32_t hint) override;
  // Null when the object is no database, the host finds no such file or no
  // module reads it.
  QeGiRasterImagePtr loadRasterImage(const QeString& fileName, QeRxObject* database, int hint) const;
};

class QeGsXrefUnloadReactor : public QeDbDatabaseReactor {
public:
  explicit QeGsXrefUnloadReactor(QeGsXrefUnloadClient* client) : m_client(client) {}
  // Only the database's goodbye is heard.
  void goodbye(const QeDbDatabase* db) override;
  QeGsXrefUnloadClient* client() const { return m_client; }

private:
  QeGsXrefUnloadClient* m_client;  // not held
};
using QeGsXrefUnloadReactorPtr = QeSmartPtr<QeGsXrefUnloadReactor>;

QeGsXrefUnloadReactorPtr qegsNewXrefUnloadReactor(QeGsXrefUnloadClient* client);
// Adds the reactor given, or a new one for the client when none is given, to
// the database's reactors and answers it (eQeNotThatKindOfClass when `database`
// is no database). The database holds no reference: the caller keeps it alive
// and removes it.
QeGsXrefUnloadReactorPtr qegsAddXrefUnloadReactor(QeRxObject* database, QeGsXrefUnloadReactor* reactor,
                                                  QeGsXrefUnloadClient* client);
void qegsRemoveXrefUnloadReactor(QeRxObject* database, QeGsXrefUnloadReactor* reactor);
