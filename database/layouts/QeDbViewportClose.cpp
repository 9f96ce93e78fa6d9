// What a viewport does when it closes or its clip entity changes: the
// active viewport carries its UCS into the drawing's UCS variables (and the
// overall one stays a plan view), the clip entity follows the viewport's
// erase state, and a changed clip entity refits the viewport around it.

#include <cmath>

#include "database/core/QeDbConversionMeter.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/layouts/QeDbAbstractView.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbViewport.h"
#include "database/tables/QeDbBlockTableRecord.h"

namespace {

bool codirectionalWithZ(const QeGeVector3d& direction) {
  const double length = direction.length();
  if (!(length > 1e-10)) return false;
  const QeGeVector3d unit = direction / length;
  return std::fabs(unit.x) <= 1e-10 && std::fabs(unit.y) <= 1e-10 && unit.z > 0.0;
}

QeDbLayoutPtr openLayout(const QeDbObjectId& id, int mode) {
  if (id.isNull()) return QeDbLayoutPtr();
  QeDbObjectPtr object = id.openObjectOrThrow(mode);
  auto* layout = dynamic_cast<QeDbLayout*>(object.get());
  if (!layout) throw QeError_NotThatKindOfClass(object->classDescriptor(), QeDbLayout::desc());
  return QeDbLayoutPtr(layout);
}

// Puts a viewport that follows the UCS into plan view of it and zooms.
void aimAtUcs(QeDbViewport* viewport, const QeGeVector3d& normal, const QeGeVector3d& xAxis) {
  viewport->setViewTarget(QeGePoint3d(0.0, 0.0, 0.0));
  viewport->setViewCenter(QeGePoint2d(0.0, 0.0));
  viewport->setViewDirection(normal);
  viewport->setTwistAngle(xAxis.angleTo(normal.perpVector(), normal));
  qedbZoomExtentsForView(viewport, 1.02);
}

}  // namespace

int QeDbViewport::nonPlanFixes() const {
  checkOpenForRead();
  if (!isOverallPaperViewport()) return 0;
  const QeDbViewportImpl* v = viewportImpl();
  int bits = 0;
  if (!codirectionalWithZ(v->viewDirection) || std::fabs(v->twistAngle) > 1e-10) bits |= 1;
  if (v->renderMode != 0) bits |= 2;
  if (v->statusFlags & QeVpStatus::kPerspective) bits |= 4;
  return bits;
}

void QeDbViewport::applyNonPlanFixes(QeDbViewport* viewport, int bits) {
  if (!viewport || bits == 0) return;
  if (bits & 1) {
    viewport->setViewDirection(QeGeVector3d(0.0, 0.0, 1.0));
    viewport->setTwistAngle(0.0);
  }
  if (bits & 2) viewport->setRenderMode(0);
  if (bits & 4) viewport->setPerspectiveOff();
}

int QeDbViewport::resetGsViewToPlan(QeRxObject* view, const QeDbViewport* viewport) {
  const int bits = viewport ? viewport->nonPlanFixes() : 0;
  if (!view || bits == 0) return bits;
  QeAbstractViewPE* target = QeAbstractViewPE::of(view);
  QeAbstractViewPE* source = QeAbstractViewPE::of(viewport);
  if (bits & 5) {
    const QeGePoint2d centre = viewport->viewCenter();
    target->setView(view, viewport->viewTarget() + QeGeVector3d(centre.x, centre.y, 0.0), QeGeVector3d(0.0, 0.0, 1.0),
                    QeGeVector3d(0.0, 1.0, 0.0), source->fieldWidth(viewport), source->fieldHeight(viewport), false,
                    source->viewOffset(viewport));
  }
  if (bits & 2)
    if (auto* other = dynamic_cast<QeDbViewport*>(view)) other->setRenderMode(0);
  return bits;
}

void QeDbViewport::syncPaperUcs(QeDbViewport* viewport) {
  if (const int bits = viewport->nonPlanFixes()) {
    if (!viewport->isWriteEnabled()) viewport->upgradeToWrite();
    applyNonPlanFixes(viewport, bits);
  }
  QeDbViewportImpl* v = viewport->viewportImpl();
  QeDbDatabase* db = viewport->database();
  if (v->ucsPerViewport && db) {
    db->setPELEVATION(v->elevation);
    const std::int16_t type =
        v->baseUcsId == db->getPUCSBASE() ? static_cast<std::int16_t>(v->orthographicView) : 0;
    if (db->setPaperUcs(v->ucsOrigin, v->ucsXAxis, v->ucsYAxis, v->namedUcsId, type)) {
      if (QeDbLayoutPtr layout = openLayout(viewport->layoutId(), QeDb::kForWrite)) {
        layout->checkOpenForWrite();
        static_cast<QeUCSInfo&>(*qedbLayoutImpl(layout.get())) = static_cast<const QeUCSInfo&>(*v);
      }
    }
  }
  qedblayout::ensureViewportSun(viewport);
}

namespace {
// The model UCS variables from the viewport; the viewports that follow
// the UCS look down its new normal unless `flag` is set.
void syncModelVariables(QeDbViewport* viewport, bool flag) {
  QeDbViewportImpl* v = viewport->viewportImpl();
  QeDbDatabase* db = viewport->database();
  if (!v->ucsPerViewport || !db) return;
  db->setELEVATION(v->elevation);
  const std::int16_t type = v->baseUcsId == db->getUCSBASE() ? static_cast<std::int16_t>(v->orthographicView) : 0;
  if (!db->setUcs(v->ucsOrigin, v->ucsXAxis, v->ucsYAxis, v->namedUcsId, type) || flag) return;
  const QeGeVector3d normal = v->ucsXAxis.crossProduct(v->ucsYAxis);
  const QeGeVector3d xAxis = v->ucsXAxis;
  QeDbLayoutPtr layout = openLayout(viewport->layoutId(), QeDb::kForRead);
  if (!layout) return;
  const std::vector<QeDbObjectId> ids = layout->viewportIds();
  layout.release();
  for (const QeDbObjectId& id : ids) {
    if (id.isErasedOrNull()) continue;
    // The viewport that closes is open already.
    QeDbObjectPtr opened;
    QeDbViewport* other = viewport;
    if (id != viewport->objectId()) {
      opened = id.openObjectOrThrow(QeDb::kForWrite);
      other = dynamic_cast<QeDbViewport*>(opened.get());
      if (!other) throw QeError_NotThatKindOfClass(opened->classDescriptor(), QeDbViewport::desc());
    }
    const std::uint32_t flags = other->viewportImpl()->statusFlags;
    if ((flags & QeVpStatus::kUcsFollow) && !(flags & QeVpStatus::kLocked)) aimAtUcs(other, normal, xAxis);
  }
}
}  // namespace

void QeDbViewport::syncModelUcs(QeDbViewport* viewport, bool flag) {
  syncModelVariables(viewport, flag);
  qedblayout::ensureViewportSun(viewport);
}

void QeDbViewport::onClose() {
  QeDbEntity::onClose();
  QeDbDatabase* db = database();
  if (!db || objectId().isNull() || db->isBeingLoaded()) return;
  QeDbViewportImpl* v = viewportImpl();
  const bool modified = isWriteEnabled() && isModified();
  const bool handedOver = impl()->isFlagSet(QeDbObjectFlags::kNew);
  const bool erased = isErased();
  // A new viewport joins its layout's lists, as does one switched on, and
  // one unerased that never joined (it was erased while new).
  bool joins = handedOver || (modified && v->renumberPending);
  try {
    if (!joins && !erased && modified && eraseStateChanged()) joins = qedbViewportPosition(this, true) < 1;
    if (joins) {
      v->renumberPending = 0;
      qedbAddViewportToLayout(this);
    }
  } catch (const QeError&) {
    // A layout that does not open keeps its lists; the next refresh
    // rebuilds them.
  }
  if (!modified || isBeingUndone()) return;
  if (!db->getTILEMODE() && ownerId() == db->paperSpaceId()) {
    // The sun comes last in each step: an engine without the sun class
    // closes the viewport without one.
    try {
      if (qedbViewportActivationNumber(this) == 1) {
        if (qedbViewportPosition(this, true) == 1)
          syncPaperUcs(this);
        else
          syncModelUcs(this, false);
      } else if (handedOver && !erased) {
        // A viewport that is not the active one gets its sun when it
        // arrives; one erased while new would leave it behind.
        qedblayout::ensureViewportSun(this);
      }
    } catch (const QeError& error) {
      if (!qedblayout::isMissingSunClass(error)) throw;
    }
  }
  if (eraseStateChanged() && !v->nonRectClipEntityId.isNull()) {
    // The clip entity goes and comes back with its viewport.
    const bool erasing = isErased();
    QeDbObjectPtr clip = qedbTablesOpen(v->nonRectClipEntityId, QeDb::kForWrite, !erasing);
    if (clip && clip->isErased() != erasing) clip->setErased(erasing);
  }
}

void QeDbViewport::modified(const QeDbObject* object) {
  const QeDbViewportImpl* v = viewportImpl();
  if (!object || v->nonRectClipEntityId.isNull() || object->objectId() != v->nonRectClipEntityId) return;
  QeDbDatabase* db = database();
  if (!db || isBeingUndone() || object->isBeingUndone() || db->isBeingLoaded() || qedbIsRecomputeSuppressed(db))
    return;
  const auto* entity = dynamic_cast<const QeDbEntity*>(object);
  QeGeExtents3d box;
  if (!entity || entity->getGeomExtents(box) != 0) return;
  const QeGePoint3d low = box.minPoint(), high = box.maxPoint();
  const double dx = high.x - low.x, dy = high.y - low.y;
  if (!(std::fabs(dx) > 1e-10) || !(std::fabs(dy) > 1e-10)) return;
  if (!isWriteEnabled() && upgradeToWrite() != 0) return;
  const QeGePoint3d centre((low.x + high.x) / 2.0, (low.y + high.y) / 2.0, (low.z + high.z) / 2.0);
  QeDbViewportImpl* w = viewportImpl();
  if (!(w->statusFlags & QeVpStatus::kPerspective) &&
      (std::fabs(dx - w->width) > 1e-6 || std::fabs(dy - w->height) > 1e-6)) {
    const bool noWidth = std::fabs(w->width) <= 1e-10, noHeight = std::fabs(w->height) <= 1e-10;
    if (noWidth != noHeight) throw QeError(eQeInvalidInput);
    if (noWidth) {
      setHeight(dy);
      setWidth(dx);
    }
    // The model stays where it was on the sheet, at the same scale.
    QeAbstractViewPE* view = QeAbstractViewPE::of(this);
    const QeGePoint3d target = view->target(this);
    const QeGeVector3d direction = view->direction(this), up = view->upVector(this);
    QeGeVector3d across = up.crossProduct(direction);
    across.normalize();
    const double fieldHeight = view->fieldHeight(this) / w->height * dy;
    const double fieldWidth = fieldHeight / w->height * w->width;
    const QeGePoint3d oldCentre = w->centerPoint;
    const double step = fieldHeight / dy;
    const QeGePoint3d moved =
        target + across * ((centre.x - oldCentre.x) * step) + up * ((centre.y - oldCentre.y) * step);
    view->setView(this, moved, direction, up, fieldWidth, fieldHeight, false, QeGeVector2d(0.0, 0.0));
  }
  setCenterPoint(centre);
  setHeight(dy);
  setWidth(dx);
}
