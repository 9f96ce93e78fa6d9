/*
 * Connects the database module to the graphics system through a start and stop pair that adds and
 * removes two protocol objects on the drawing context's class, a function answering a context's
 * class, a view measuring function and the layout helper service. The database then reaches
 * graphics code through these hooks. The measure builds a temporary device, view, model and
 * vectorizer, draws a block and reads back the extents. The started flag is the shared state that
 * keeps start and stop in strict alternation. The reactor functions check the database and then
 * pass on to its reactor list.
 */
#include "graphics/db/QeGsDbAdapters.h"

#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/layouts/QeDbGsViewData.h"
#include "database/entities/QeGiWorldDrawImpl.h"
#include "database/layouts/QeDbViewportViewData.h"
#include "graphics/db/QeGsDbVectorizer.h"
#include "graphics/db/QeGsIndirectEntityAccessorForDbDatabase.h"
#include "graphics/db/QeGsLayoutHelperService.h"
#include "graphics/gs/QeGsBaseVectorizer.h"
#include "graphics/gs/QeGsNode.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

// These statics are attached to the class by address. Their addRef and release do nothing, so
// dropping a reference never deletes them.
QeGsIndirectEntityAccessorPE g_accessor;
QeGiRasterImageLoaderForDbDatabase g_rasterLoader;
bool g_started = false;

// Looked up by name at each use, so a null answer is possible; start and stop both test for it and
// skip the protocol.
QeRxClass* contextClass() { return qedbClassByName(QeString(u"QeGiContextForDbDatabase")); }
QeRxClass* accessorProtocol() { return qedbClassByName(QeString(u"QeGiIndirectEntityAccessor")); }
QeRxClass* rasterProtocol() { return qedbClassByName(QeString(u"QeGiRasterImageLoaderPE")); }

// The drawing's contexts are served by the extensions of their class.
const QeRxClass* classOfContext(const QeGiContext* context) {
  return dynamic_cast<const QeGiContextForDbDatabase*>(context) ? contextClass() : nullptr;
}

// What the view shows, drawn by the graphics system into a view made for
// the measure alone and thrown away after it.
bool measureThroughGraphicsView(const QeRxObject* view, const QeDbObjectId& blockId, QeGeExtents3d& extents) {
  // The view must be a database object that belongs to a database, because the deviation and the
  // vectorizer both come from that database.
  const auto* object = dynamic_cast<const QeDbObject*>(view);
  QeDbDatabase* db = object ? object->database() : nullptr;
  if (!db) throw QeError(eQeNoDatabase);
  QeAbstractViewPE* source = QeAbstractViewPE::of(view);
  QeGeExtents3d world;
  {
    // The inner block ends the graphics objects' lives before the result is used. The device is
    // declared first and so is destroyed last, and the drawable source outlives the model built on
    // it.
    QeGsVectorizeDevice device;
    auto* gsView = static_cast<QeGsViewImpl*>(device.createView());
    if (!gsView) throw QeError(eQeNullObjectPointer);
    QeGsViewObject target(gsView);
    auto* pe = dynamic_cast<QeAbstractViewPeForGsView*>(QeAbstractViewPE::of(&target));
    if (!pe) throw QeError(eQeNotThatKindOfClass);
    pe->setViewFromObject(&target, view);
    const std::int32_t screen[4] = {0, 0, 1000, 1000};
    gsView->setViewportScreen(screen);
    QeGsDbDrawableSource drawables;
    QeGsBaseModel model(&drawables);
    model.setDeviation(qegsDrawingDeviation(db));
    gsView->addById(blockId, &model);
    QeGsDbVectorizer vectorizer(db);
    vectorizer.update(*gsView);
    gsView->storedExtents(world);
    // The extents are read before this, and the view is emptied while the model it was given still
    // exists.
    gsView->eraseAll();
  }
  // A block that draws nothing leaves the extents invalid; the caller's extents then stay as they
  // were.
  if (!world.isValidExtents()) return false;
  // In the eye frame of the database view, the one its plot extents add
  // the viewport frames in.
  extents = qedbTransformedExtents(world, source->worldToEye(view));
  return true;
}

// A null pointer raises the plain error, since there is no object whose class could be named; an
// object of another class raises the one that names both classes.
QeDbDatabase* databaseOrRaise(QeRxObject* database) {
  auto* db = dynamic_cast<QeDbDatabase*>(database);
  if (!db) {
    if (database) QeThrowNotThatKindOfClass(database->classDescriptor(), QeDbDatabase::desc());
    throw QeError(eQeNotThatKindOfClass);
  }
  return db;
}

}  // namespace

const QeGiIndirectEntityAccessor& QeGsIndirectEntityAccessorPE::accessor() const {
  return QeGsIndirectEntityAccessorForDbDatabase::instance();
}

QeGiRasterImagePtr QeGiRasterImageLoaderForDbDatabase::loadRasterImage(const QeString& fileName,
                                                                       QeDbDatabase* database, std::int32_t hint) {
  // The casts select the const overload below. Without them the call would match this same method
  // again and recurse without end.
  return static_cast<const QeGiRasterImageLoaderForDbDatabase*>(this)->loadRasterImage(
      fileName, static_cast<QeRxObject*>(database), static_cast<int>(hint));
}

QeGiRasterImagePtr QeGiRasterImageLoaderForDbDatabase::loadRasterImage(const QeString& fileName, QeRxObject* database,
                                                                       int hint) const {
  auto* db = dynamic_cast<QeDbDatabase*>(database);
  QeDbHostAppServices* host = db ? db->appServices() : nullptr;
  if (!host) return QeGiRasterImagePtr();
  const QeString path = host->locateFile(fileName, db, static_cast<QeFindFileHint>(hint));
  if (path.isEmpty()) return QeGiRasterImagePtr();
  return qegiLoadThroughRasterServices(path);
}

void QeGsXrefUnloadReactor::goodbye(const QeDbDatabase*) {
  // The client may be null. It is a plain pointer, so the client has to live as long as the
  // reactor can still be called.
  if (m_client) m_client->databaseUnloaded();
}

QeGsXrefUnloadReactorPtr qegsNewXrefUnloadReactor(QeGsXrefUnloadClient* client) {
  return QeGsXrefUnloadReactorPtr(new QeRxObjectImpl<QeGsXrefUnloadReactor>(client), kQeAdoptRef);
}

QeGsXrefUnloadReactorPtr qegsAddXrefUnloadReactor(QeRxObject* database, QeGsXrefUnloadReactor* reactor,
                                                  QeGsXrefUnloadClient* client) {
  // The database is checked first, so a wrong object raises before a reactor is made. When a
  // reactor is given, the client argument is not used.
  QeDbDatabase* db = databaseOrRaise(database);
  QeGsXrefUnloadReactorPtr held = reactor ? QeGsXrefUnloadReactorPtr(reactor) : qegsNewXrefUnloadReactor(client);
  db->addReactor(held.get());
  return held;
}

void qegsRemoveXrefUnloadReactor(QeRxObject* database, QeGsXrefUnloadReactor* reactor) {
  databaseOrRaise(database)->removeReactor(reactor);
}

void qegsdbStartAdapters() {
  if (g_started) throw QeError(eQeExtendedError);
  // If the context's class is not registered, the protocols are skipped without an error and the
  // other hooks are still installed.
  if (QeRxClass* cls = contextClass()) {
    if (QeRxClass* protocol = accessorProtocol()) cls->addProtocol(protocol, &g_accessor);
    if (QeRxClass* protocol = rasterProtocol()) cls->addProtocol(protocol, &g_rasterLoader);
  }
  qegiSetContextClassOf(&classOfContext);
  qedbSetViewExtentsMeasure(&measureThroughGraphicsView);
  qedbSetLayoutHelperService(&QeGsLayoutHelperService::instance());
  g_started = true;
}

void qegsdbStopAdapters() {
  if (!g_started) throw QeError(eQeNotInitializedYet);
  // Taken down in the reverse order of the start.
  qedbSetLayoutHelperService(nullptr);
  qedbSetViewExtentsMeasure(nullptr);
  qegiSetContextClassOf(nullptr);
  if (QeRxClass* cls = contextClass()) {
    if (QeRxClass* protocol = rasterProtocol()) cls->removeProtocol(protocol);
    if (QeRxClass* protocol = accessorProtocol()) cls->removeProtocol(protocol);
  }
  g_started = false;
}

bool qegsdbAdaptersStarted() { return g_started; }
