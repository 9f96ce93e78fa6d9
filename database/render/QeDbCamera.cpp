/*
 * Keeps a camera entity and a view record tied to each other by two ids: the camera's viewId and
 * the view's camera id. The view holds the real data; the camera's position, target, lens and
 * clipping are a copy that updateFromView refreshes, so edits such as a transform go to the view
 * first. qedbSyncViewCamera drives the link from the view's side and makes, refreshes or erases
 * the camera. A camera with no view id works on a private view instead, which onClose adds to the
 * view table once the camera has a database. The DWG reader and writer carry either the view's id
 * or, for a plain copy, the view's whole contents.
 */
#include "database/render/QeDbCamera.h"

#include <cmath>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbConversionMeter.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/layouts/QeDbViewTableRecord.h"
#include "database/tables/QeDbAbstractViewportData.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "geometry/QeGeMatrix3d.h"
#include "graphics/gi/QeGiCommonDraw.h"
#include "graphics/gi/QeGiContext.h"
#include "graphics/gi/QeGiGeometry.h"
#include "graphics/gi/QeGiTraits.h"
#include "graphics/gi/QeGiViewport.h"
#include "graphics/gi/QeGiViewportDraw.h"
#include "graphics/gi/QeGiWorldDraw.h"
#include "kernel/QeEntityColor.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

const char16_t kCameraLayer[] = u"*temporary_system_cameras_layer";


// Needs a non-null object: a failed cast reads the object's class for the error it raises.
QeSmartPtr<QeDbViewTableRecord> asView(QeDbObject* object) {
  auto* view = dynamic_cast<QeDbViewTableRecord*>(object);
  if (!view) QeThrowNotThatKindOfClass(object->classDescriptor(), QeDbViewTableRecord::desc());
  return QeSmartPtr<QeDbViewTableRecord>(view);
}

// The lens's film: 35 by 24 millimetres.
double fieldOfView(double film, double lens) { return 2.0 * std::atan(film / (2.0 * lens)); }

// A view or camera may be erased while the other side still holds its id, so a null test alone
// would not do.
bool isLive(const QeDbObjectId& id) { return !id.isErasedOrNull(); }

// The numbered copies' highest number among the names "Copy (n) of <name>".
long highestCopyNumber(QeDbSymbolTable* table, const QeString& name) {
  const QeString head(u"Copy (");
  QeString tail(u") of ");
  tail += name;
  // Starts at 1 because the unnumbered "Copy of <name>" counts as the first copy; the first
  // numbered one is then 2.
  long highest = 1;
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table); it && !it->done(); it->step()) {
    QeDbSymbolTableRecordPtr record = it->getRecord();
    if (!record) continue;
    const QeString text = record->getName();
    // What is left between head and tail should be the number. For the name "Front", "Copy (12) of
    // Front" has 18 characters, less 6 for the head and 10 for the tail, which leaves 2.
    const int middle = text.length() - head.length() - tail.length();
    // Nothing between the brackets is no number, and at most nine digits keep n below
    // 1,000,000,000, which fits a 32-bit long.
    if (middle <= 0 || middle > 9) continue;
    if (text.left(head.length()).compareIgnoringCase(head) != 0) continue;
    if (text.right(tail.length()).compareIgnoringCase(tail) != 0) continue;
    long n = 0;
    bool digits = true;
    for (int i = 0; i < middle && digits; ++i) {
      const char16_t c = text[head.length() + i];
      digits = c >= u'0' && c <= u'9';
      n = n * 10 + (c - u'0');
    }
    // A stray character leaves a meaningless n, so the value counts only when every character was
    // a digit.
    if (digits && n > highest) highest = n;
  }
  return highest;
}

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbCamera, QeDbEntity, u"AcDbCamera", (qedbMakeWithImpl<QeDbCamera, QeDbCameraImpl>))

// ---------------------------------------------------------------------------
// The view link

QeSmartPtr<QeDbViewTableRecord> QeDbCameraImpl::openView(int mode, const QeDbObject* camera) {
  // A view id takes precedence over the private view: if its record is erased or does not open,
  // the answer is null and not the private view.
  if (!viewId.isNull()) {
    QeDbObjectPtr object;
    if (viewId.isErased() || viewId.openObject(object, mode) != 0 || !object) return {};
    return asView(object.get());
  }
  // A camera that already has an id gets the private view only if there is one. None is made here,
  // since onClose would add it to the view table as a new view.
  if (camera && camera->hasId()) return privateView;
  if (camera && !privateView) {
    if (!QeDbViewTableRecord::desc()) throw QeError(eQeNotInitializedYet);
    privateView = QeDbViewTableRecord::createObject();
  }
  return privateView;
}

// The view linked before is not told of the change. A caller that unlinks must clear that view's
// camera id itself, as qedbSyncViewCamera does.
void QeDbCameraImpl::setViewId(const QeDbObjectId& id) {
  if (id == viewId) return;
  viewId = id;
  privateView = nullptr;
  if (id.isNull()) return;
  QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForWrite);
  QeSmartPtr<QeDbViewTableRecord> view = asView(object.get());
  const QeDbObjectId own(stub());
  // Written only when different, so a view that already names this camera is not changed again.
  if (view->cameraId() != own) view->setCameraId(own);
}

// Passes no camera to openView, so it never creates a private view; without a view the old values
// stay as they are.
void QeDbCameraImpl::updateFromView() {
  QeSmartPtr<QeDbViewTableRecord> view = openView(QeDb::kForRead, nullptr);
  if (!view) return;
  const QeDbViewTableRecordImpl* v = view->viewImpl();
  target = QeDbAbstractViewportData::of(view.get())->target(view.get());
  // The view direction runs from the target to the eye. A target of (1, 0, 0) and a direction of
  // (0, -10, 5) put the camera at (1, -10, 5).
  position = target + view->viewDirection();
  lensLength = view->lensLength();
  // Both angles are in radians. A 50 mm lens gives 2 * atan(35 / 100), about 0.673 or 38.6
  // degrees, across and 2 * atan(24 / 100), about 0.471 or 27 degrees, up.
  horizontalFieldOfView = fieldOfView(35.0, lensLength);
  verticalFieldOfView = fieldOfView(24.0, lensLength);
  twistAngle = v->twistAngle;
  isPlottable = view->isCameraPlottable();
  // Bit 0x2 turns on the front clip and bit 0x4 the back clip. The distances are copied even when
  // their clip is off, so they must be read together with the flags.
  const std::uint8_t mode = view->viewMode();
  isFrontClipOn = (mode & 0x2) != 0;
  frontClipDistance = v->frontClipDistance;
  isBackClipOn = (mode & 0x4) != 0;
  backClipDistance = v->backClipDistance;
}

// The record must not be in the table yet, or its own name would count as taken. It may come back
// renamed: with "Front" and "Copy of Front" present, a second "Front" becomes "Copy (2) of Front".
QeDbObjectId QeDbCameraImpl::addViewWithUniqueName(QeDbSymbolTable* table, QeDbViewTableRecord* view) {
  const QeString name = view->getName();
  if (table->has(name)) {
    QeString copy(u"Copy of ");
    copy += name;
    if (table->has(copy)) {
      // One past the highest numbered copy; onwards while a name is taken.
      for (long n = highestCopyNumber(table, name) + 1;; ++n) {
        copy.format(u"Copy (%d) of %ls", static_cast<int>(n), name.c_str());
        // The number search reads at most nine digits, so the table is asked again before a name
        // is used.
        if (!table->has(copy)) break;
      }
    }
    view->setName(copy);
  }
  return table->add(view);
}

// Only a camera marked by a wblock clone read, and saved with a saveArg of 0, goes through the
// base class; any other is erased.
void QeDbCameraImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  if ((flags & kWblockCloned) && saveArg == 0) {
    QeDbEntityImpl::saveRoundTripData(object, 0, version);
    return;
  }
  // Erased for the save; the view stays (the link is out of the way).
  const QeDbObjectId view = viewId;
  // onClose erases the view of an erased camera when viewId is live, so the link is null while the
  // erase runs. It is put back on both ways out, or a raise would lose it.
  viewId = QeDbObjectId();
  try {
    object->setErased(true);
  } catch (...) {
    viewId = view;
    throw;
  }
  viewId = view;
}

// ---------------------------------------------------------------------------

QeDbCamera::QeDbCamera(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
QeDbCamera::~QeDbCamera() = default;

QeSmartPtr<QeDbCamera> QeDbCamera::createObject() {
  if (!desc()) throw QeError(eQeNotInitializedYet);
  return qedbCreateObject<QeDbCamera>();
}

std::uint32_t QeDbCamera::setTraitsImpl(QeGiSubEntityTraits* traits) const {
  const std::uint32_t flags = QeDbEntity::setTraitsImpl(traits);
  if (traits) {
    // Set after the base class has filled the traits, so these values win over the entity's own.
    traits->setThickness(0.0);
    traits->setShadowFlags(3);
  }
  return flags | 0x800 | 0x1000;
}

// The display regen types answer false and leave the drawing to drawViewportImpl, because the
// glyph's size depends on the viewport.
bool QeDbCamera::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  checkOpenForRead();
  const QeGiRegenType regen = worldDraw->regenType();
  if (regen >= kQeGiStandardDisplay && regen <= kQeGiShadedDisplay) return false;
  if (regen == kQeGiForExtents) {
    worldDraw->subEntityTraits().setLineWeight(0);
    // A line of no length at the eye: the camera adds just its position to the extents, as a glyph
    // of constant screen size has no fixed size in the model.
    const QeGePoint3d points[2] = {cameraImpl()->position, cameraImpl()->position};
    worldDraw->geometry().polyline(2, points, nullptr, -1);
  }
  return true;
}

void QeDbCamera::drawViewportImpl(QeGiViewportDraw* draw) const {
  checkOpenForRead();
  const QeDbCameraImpl* c = cameraImpl();
  QeGiContext* context = draw->context();
  const QeDbDatabase* db = context ? context->database() : nullptr;
  if (!c->isPlottable && context && context->isPlotGeneration()) return;
  if (db && !db->getCAMERADISPLAY()) return;
  // A viewport that looks from this very camera would have the glyph right at its eye, so nothing
  // is drawn there.
  if (c->position.isEqualTo(draw->viewport().getCameraLocation(), QeGeTolerance(1e-10, 1e-10))) return;
  c->drawGlyph(this, draw);
}

void QeDbCamera::onClose() {
  QeDbEntity::onClose();
  QeDbCameraImpl* c = cameraImpl();
  QeDbDatabase* db = database();
  if (!db) return;
  // The camera has come into a database with a view of its own, either made on demand or
  // duplicated by readDwgFields. The view joins the table here and the two ids are set to each
  // other. Dropping privateView afterwards keeps the next close from adding it a second time.
  if (c->privateView) {
    QeDbObjectPtr tableObject = db->viewTableId().openObjectOrThrow(QeDb::kForWrite);
    auto* table = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
    if (!table) QeThrowNotThatKindOfClass(tableObject->classDescriptor(), QeDbViewTable::desc());
    QeSmartPtr<QeDbViewTableRecord> view = c->privateView;
    c->viewId = QeDbCameraImpl::addViewWithUniqueName(table, view.get());
    view->setCameraId(objectId());
    c->privateView = nullptr;
  }
  // Goes on only when this close ends a fresh erase. Loading, undo and suppressed recomputing
  // leave the view alone, and the last test keeps the open below from raising on a null or erased
  // view.
  if (db->isBeingLoaded() || !isModified() || isBeingUndone() || !eraseStateChanged() || !isErased() ||
      qedbIsRecomputeSuppressed(db) || !isLive(c->viewId))
    return;
  QeDbObjectPtr object = c->viewId.openObjectOrThrow(QeDb::kForWrite);
  QeSmartPtr<QeDbViewTableRecord> view = asView(object.get());
  // Inside a transaction the view only forgets its camera.
  if (db->numActiveTransactions() != 0)
    view->setCameraId(QeDbObjectId());
  else
    view->setErased(true);
}

int QeDbCamera::onErase(bool erasing) {
  // A camera brought back by an unerase thus returns without its highlight.
  if (erasing) cameraImpl()->flags &= ~QeDbCameraImpl::kHighlighted;
  return 0;
}

// The branches must match writeDwgFields for each filer type, as the stream has nothing else to
// tell which form was written.
void QeDbCamera::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  QeDbEntity::readDwgFields(filer);
  QeDbCameraImpl* c = cameraImpl();
  const int type = filer->filerType();
  if (type == QeDbFilerType::kCopy) {
    // False means the writer had no view, and no record follows.
    if (!filer->rdBool()) return;
    QeSmartPtr<QeDbViewTableRecord> view = c->openView(QeDb::kForWrite, this);
    // Without a view the record's fields still go: into a scratch record.
    if (!view) view = QeDbViewTableRecord::createObject();
    view->readDwgFields(filer);
    // The private view has just taken new contents, so the camera's copied values are refreshed
    // from it.
    if (c->privateView) c->updateFromView();
    return;
  }
  if (type == QeDbFilerType::kDeepClone) {
    // Still the original's view: the translation that follows links it.
    c->viewId = filer->rdHardPointerId();
    return;
  }
  if (type == QeDbFilerType::kWblockClone) {
    // saveRoundTripData reads this mark later to decide whether the camera is kept in a save.
    c->flags |= QeDbCameraImpl::kWblockCloned;
  } else if (type != QeDbFilerType::kFile && type != QeDbFilerType::kIdXlate) {
    // Other filer types carry only the base entity's fields, as in the writer's default case.
    return;
  }
  c->viewId = filer->rdHardPointerId();
  if (c->viewId.isNull()) return;
  QeSmartPtr<QeDbViewTableRecord> view = c->openView(QeDb::kForWrite, this);
  if (!view) return;
  const QeDbObjectId own = objectId();
  const QeDbObjectId owner = view->cameraId();
  if (owner == own) return;
  // The view has no camera yet, so this one takes it and needs no private view.
  if (!owner.isValid()) {
    view->setCameraId(own);
    c->privateView = nullptr;
  } else if (!c->privateView) {
    // The view belongs to another camera: this one takes a copy of it.
    c->privateView = QeSmartPtr<QeDbViewTableRecord>::cast(view->duplicate().get());
  }
}

void QeDbCamera::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbEntity::writeDwgFields(filer);
  QeDbCameraImpl* c = cameraImpl();
  switch (filer->filerType()) {
    case QeDbFilerType::kFile:
    case QeDbFilerType::kIdXlate:
    case QeDbFilerType::kWblockClone:
    // A copy keeps the link to learn, when translated, that the view has a
    // camera already; it then takes a view of its own.
    case QeDbFilerType::kDeepClone: filer->wrHardPointerId(c->viewId); break;
    case QeDbFilerType::kCopy: {
      QeSmartPtr<QeDbViewTableRecord> view = c->openView(QeDb::kForRead, this);
      // Written even without a view, since the reader always expects this flag first.
      filer->wrBool(view != nullptr);
      if (view) view->writeDwgFields(filer);
      break;
    }
    default: break;
  }
}

// The link and the view's values have no groups in DXF: writeDxfFields writes only the base
// fields, and only those are read back.
int QeDbCamera::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  return QeDbEntity::readDxfFields(filer);
}

void QeDbCamera::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbEntity::writeDxfFields(filer);
}

int QeDbCamera::transformByImpl(const QeGeMatrix3d& matrix) {
  checkOpenForWrite();
  QeDbCameraImpl* c = cameraImpl();
  // With no view there is nothing to move, and this counts as success; the camera's own position
  // stays unchanged.
  if (!isLive(c->viewId) && !c->privateView) return 0;
  QeSmartPtr<QeDbViewTableRecord> view = c->openView(QeDb::kForWrite, this);
  if (!view) return eQeInvalidView;
  QeDbAbstractViewportData* data = QeDbAbstractViewportData::of(view.get());
  // The view is transformed, not the camera's copied values. Field size and perspective are handed
  // back as they were, so a scaling matrix does not resize the view's field.
  QeGePoint3d target = data->target(view.get());
  QeGeVector3d direction = data->direction(view.get());
  QeGeVector3d up = data->upVector(view.get());
  target.transformBy(matrix);
  direction.transformBy(matrix);
  up.transformBy(matrix);
  data->setView(view.get(), target, direction, up, data->fieldWidth(view.get()), data->fieldHeight(view.get()),
                data->isPerspective(view.get()), QeGeVector2d(0.0, 0.0));
  // With a linked view the camera's values follow when qedbSyncViewCamera next runs for that view.
  if (c->privateView) c->updateFromView();
  return 0;
}

int QeDbCamera::highlightImpl(bool on, const QeDbFullSubentPath* path) const {
  QeDbCameraImpl* c = cameraImpl();
  if (on)
    c->flags |= QeDbCameraImpl::kHighlighted;
  else
    c->flags &= ~QeDbCameraImpl::kHighlighted;
  const_cast<QeDbCamera*>(this)->upgradeToWrite();
  // The frustum is drawn only with the highlight on, so a change of the flag needs the graphics
  // made anew.
  c->setFlags(QeDbObjectFlags::kGraphicsModified);
  return QeDbEntity::highlightImpl(on, path);
}

// ---------------------------------------------------------------------------
// Keeping cameras in step with their views

void qedbSyncViewCamera(QeDbViewTableRecord* view) {
  if (!view) return;
  QeDbDatabase* db = view->database();
  if (!db || view->viewImpl()->isPaperSpaceView()) return;
  const QeDbObjectId cameraId = view->cameraId();
  // Bit 0x1 marks a perspective view; a view without it may not keep a camera.
  if (!(view->viewMode() & 0x1)) {
    if (!isLive(cameraId)) return;
    // Not a camera: left alone (this runs in a close, where a raise would
    // end the program).
    QeDbObjectPtr object = cameraId.openObjectOrThrow(QeDb::kForWrite);
    auto* camera = dynamic_cast<QeDbCamera*>(object.get());
    if (!camera) return;
    // Both links are cut before the camera is erased. Otherwise its onClose would find a live
    // viewId and erase or alter the view, which is meant to stay.
    view->setCameraId(QeDbObjectId());
    camera->checkOpenForWrite();
    camera->cameraImpl()->setViewId(QeDbObjectId());
    camera->setErased(true);
    return;
  }
  if (isLive(cameraId)) {
    QeDbObjectPtr object = cameraId.openObjectOrThrow(QeDb::kForWrite);
    if (auto* camera = dynamic_cast<QeDbCamera*>(object.get())) {
      camera->checkOpenForWrite();
      camera->cameraImpl()->updateFromView();
    }
    // Also reached when the id names some other kind of object: that view gets no new camera while
    // the object lives.
    return;
  }
  QeDbObjectPtr layers = db->layerTableId().openObjectOrThrow(QeDb::kForRead);
  auto* layerTable = dynamic_cast<QeDbSymbolTable*>(layers.get());
  if (!layerTable) QeThrowNotThatKindOfClass(layers->classDescriptor(), QeDbLayerTable::desc());
  QeDbObjectId layerId = layerTable->getIdAt(QeString(kCameraLayer));
  if (layerId.isNull()) {
    QeSmartPtr<QeDbLayerTableRecord> layer = QeDbLayerTableRecord::createObject();
    layer->setName(QeString(kCameraLayer));
    // The layer table is opened for reading and raised to writing only when the layer has to be
    // added.
    layers->upgradeToWrite();
    layerId = layerTable->add(layer.get());
  }
  layers.release();
  QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
  QeSmartPtr<QeDbCamera> camera = QeDbCamera::createObject();
  camera->setDatabaseDefaults(db);
  camera->setLayer(layerId, true, true);
  // Must come before setViewId, which writes the camera's id into the view: the camera gets that
  // id by joining the database.
  qedbblock::appendEntity(static_cast<QeDbBlockTableRecord*>(space.get()), camera.get());
  camera->checkOpenForWrite();
  camera->cameraImpl()->setViewId(view->objectId());
  // Updated at once, in a transaction or not: a new camera left at the
  // origin would show nothing of its view until the view changed again.
  camera->cameraImpl()->updateFromView();
}

// A view table of another class is passed over quietly here, where onClose raises an error.
void qedbSyncAllViewCameras(QeDbDatabase* db) {
  if (!db) return;
  QeDbObjectPtr tableObject = db->viewTableId().openObjectOrThrow(QeDb::kForRead);
  auto* table = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
  if (!table) return;
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table); it && !it->done(); it->step()) {
    QeDbSymbolTableRecordPtr record = it->getRecord(QeDb::kForRead);
    if (auto* view = dynamic_cast<QeDbViewTableRecord*>(record.get())) qedbSyncViewCamera(view);
  }
}

// The division drops the fraction before 3 is added: 10 percent gives 150 / 100 = 1, so 4 pixels;
// 100 percent gives 18 and 0 gives the minimum of 3. The percentage must not be negative, as it is
// converted to unsigned.
int qedbCameraGlyphPixels(int percent) {
  return static_cast<int>(static_cast<unsigned>(percent) * 15u / 100u) + 3;
}

// Must run before createObject. The view record's class is registered elsewhere and is needed too,
// since openView and readDwgFields create such records.
void qedbCameraInitClasses() {
  if (QeDbCamera::desc()) throw QeError(eQeExtendedError);
  QeDbCamera::rxInit();
}

void qedbCameraUninitClasses() {
  if (!QeDbCamera::desc()) throw QeError(eQeNotInitializedYet);
  QeDbCamera::rxUninit();
}
