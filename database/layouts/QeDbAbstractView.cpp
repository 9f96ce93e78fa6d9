#include "database/layouts/QeDbAbstractView.h"

#include <algorithm>
#include <cmath>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/layouts/QeDbViewport.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

QE_RX_DEFINE_MEMBERS(QeAbstractViewPE, QeRxObject, u"QeAbstractViewPE", QE_RX_NO_CONS)

namespace {

QeAbstractViewPeForViewport g_viewportView;
bool g_attached = false;

QeGeVector3d unitOr(const QeGeVector3d& v, const QeGeVector3d& fallback) {
  const double length = v.length();
  return length > 1e-10 ? v / length : fallback;
}

// The horizontal axis of a view: up x direction.
QeGeVector3d horizontalAxis(const QeGeVector3d& up, const QeGeVector3d& direction) {
  return unitOr(up.crossProduct(direction), QeGeVector3d(1.0, 0.0, 0.0));
}

QeDbViewport* mustViewport(const QeRxObject* view) {
  QeDbViewport* viewport = qedbViewport(view);
  if (!viewport) throw QeError(eQeNotThatKindOfClass);
  return viewport;
}

bool isOverall(const QeDbViewport* viewport) {
  try {
    return viewport->database() && qedbViewportPosition(viewport, true) == 1;
  } catch (const QeError&) {
    return false;
  }
}

}  // namespace

QeGeVector3d qedbViewUpVector(const QeGeVector3d& direction, double twist) {
  const QeGeVector3d dir = unitOr(direction, QeGeVector3d(0.0, 0.0, 1.0));
  QeGeMatrix3d frame;
  frame.setToPlaneToWorld(dir);
  QeGePoint3d origin;
  QeGeVector3d x, y, z;
  frame.getCoordSystem(origin, x, y, z);
  if (twist != 0.0) y.rotateBy(-twist, dir);
  return y;
}

double qedbViewTwist(const QeGeVector3d& direction, const QeGeVector3d& up) {
  const QeGeVector3d dir = unitOr(direction, QeGeVector3d(0.0, 0.0, 1.0));
  const QeGeVector3d base = qedbViewUpVector(dir, 0.0);
  const QeGeVector3d u = unitOr(up, base);
  return -std::atan2(base.crossProduct(u).dotProduct(dir), base.dotProduct(u));
}

bool qedbModelSpaceExtents(const QeRxObject* object, QeGeExtents3d& extents) {
  const auto* dbObject = dynamic_cast<const QeDbObject*>(object);
  QeDbDatabase* db = dbObject ? dbObject->database() : nullptr;
  if (!db) return false;
  QeDbObjectPtr block;
  try {
    block = qedbTablesOpen(db->modelSpaceId(), QeDb::kForRead, false);
  } catch (const QeError&) {
    return false;
  }
  auto* record = dynamic_cast<QeDbBlockTableRecord*>(block.get());
  if (!record) return false;
  QeGeExtents3d all;
  bool any = false;
  for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(record, true, true); !it->done(); it->step(true, true)) {
    QeDbObjectPtr opened = qedbTablesOpen(it->objectId(), QeDb::kForRead, false);
    auto* entity = dynamic_cast<QeDbEntity*>(opened.get());
    QeGeExtents3d one;
    if (!entity || entity->getGeomExtents(one) != 0 || !one.isValidExtents()) continue;
    all.addPoint(one.minPoint());
    all.addPoint(one.maxPoint());
    any = true;
  }
  if (any) extents = all;
  return any;
}

QeAbstractViewPE* QeAbstractViewPE::of(const QeRxObject* object) {
  if (!object || !desc()) throw QeError(eQeNotThatKindOfClass);
  QeRxObject* found = object->queryProtocol(desc());
  auto* pe = dynamic_cast<QeAbstractViewPE*>(found);
  if (!pe) throw QeError(eQeNotThatKindOfClass);
  return pe;
}

QeGeMatrix3d QeAbstractViewPE::eyeToWorld(const QeRxObject* view) const {
  const QeGeVector3d dir = unitOr(direction(view), QeGeVector3d(0.0, 0.0, 1.0));
  const QeGeVector3d up = unitOr(upVector(view), qedbViewUpVector(dir, 0.0));
  QeGeMatrix3d m;
  m.setCoordSystem(target(view), horizontalAxis(up, dir), up, dir);
  return m;
}

QeGeMatrix3d QeAbstractViewPE::worldToEye(const QeRxObject* view) const { return eyeToWorld(view).inverse(); }

void QeAbstractViewPE::setView(QeRxObject* view, const QeRxObject* sourceView) const {
  QeAbstractViewPE* source = of(sourceView);
  QeGeVector2d offset = source->viewOffset(sourceView);
  const QeGePoint3d sourceTarget = source->target(sourceView);
  QeGeVector3d dir = source->direction(sourceView);
  const QeGeVector3d up = source->upVector(sourceView);
  if (source->isGraphicsView() && !isGraphicsView() && !source->isPerspective(sourceView) && !isPerspective(view)) {
    dir = unitOr(dir, QeGeVector3d(0.0, 0.0, 1.0));
    if (direction(view).isEqualTo(dir) && upVector(view).isEqualTo(up)) {
      // Same camera: the displacement becomes the destination's offset.
      const QeGeVector3d x = horizontalAxis(up, dir);
      const QeGeVector2d own = viewOffset(view);
      const QeGePoint3d base = target(view) - x * own.x - up * own.y;
      const QeGeVector3d d = sourceTarget - base;
      offset = QeGeVector2d(d.dotProduct(x), d.dotProduct(up));
      if (std::fabs(offset.x) <= 1e-10 && std::fabs(offset.y) <= 1e-10) offset = QeGeVector2d(0.0, 0.0);
    }
  }
  setView(view, sourceTarget, dir, up, source->fieldWidth(sourceView), source->fieldHeight(sourceView),
          source->isPerspective(sourceView), offset);
  setLensLength(view, source->lensLength(sourceView));
  setFrontClipped(view, source->isFrontClipped(sourceView));
  setBackClipped(view, source->isBackClipped(sourceView));
  setFrontClipAtEye(view, source->isFrontClipAtEye(sourceView));
  const double front = source->frontClipDistance(sourceView);
  double back = source->backClipDistance(sourceView);
  // Equal planes would clip everything.
  if (std::fabs(back - front) <= 1e-10 * std::max(std::fabs(front), std::fabs(back))) back = 0.0;
  setFrontClipDistance(view, front);
  setBackClipDistance(view, back);
  setElevation(view, source->elevation(sourceView));
}

void QeAbstractViewPE::zoomExtents(QeRxObject* view, const QeGeExtents3d* given, double factor) const {
  const bool persp = isPerspective(view);
  QeGeExtents3d extents;
  if (given)
    extents = *given;
  else if (!viewExtents(view, extents))
    return;
  if (!extents.isValidExtents()) return;
  const QeGePoint3d oldTarget = target(view);
  const QeGeVector3d dir = unitOr(direction(view), QeGeVector3d(0.0, 0.0, 1.0));
  const QeGeVector3d up = unitOr(upVector(view), qedbViewUpVector(dir, 0.0));
  const QeGeMatrix3d toWorld = eyeToWorld(view);
  const QeGeMatrix3d toEye = toWorld.inverse();
  const QeGePoint3d& lo = extents.minPoint();
  const QeGePoint3d& hi = extents.maxPoint();
  QeGeExtents3d eye;
  QeGePoint3d corners[8];
  for (int i = 0; i < 8; ++i) {
    corners[i] = QeGePoint3d(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
    QeGePoint3d p = corners[i];
    p.transformBy(toEye);
    p = QeGePoint3d(std::clamp(p.x, -1e101, 1e101), std::clamp(p.y, -1e101, 1e101), std::clamp(p.z, -1e101, 1e101));
    eye.addPoint(p);
  }
  const bool scaled = std::fabs(factor - 1.0) > 1e-10;
  QeGePoint3d centre((eye.minPoint().x + eye.maxPoint().x) / 2.0, (eye.minPoint().y + eye.maxPoint().y) / 2.0,
                     (eye.minPoint().z + eye.maxPoint().z) / 2.0);
  double width = eye.maxPoint().x - eye.minPoint().x;
  double height = eye.maxPoint().y - eye.minPoint().y;
  if (persp) {
    // Keep the lens: place the eye where every corner falls inside the
    // frustum, the larger of the two planes' distances.
    const double fw0 = fieldWidth(view), fh0 = fieldHeight(view);
    const double focal = lensLength(view) / 42.0 * std::sqrt(fw0 * fw0 + fh0 * fh0);
    if (focal > 1e-10 && fw0 > 1e-10 && fh0 > 1e-10) {
      const double sx = fw0 / (2.0 * focal), sy = fh0 / (2.0 * focal);
      double distance = 0.0;
      for (int i = 0; i < 8; ++i) {
        QeGePoint3d p = corners[i];
        p.transformBy(toEye);
        distance = std::max(distance, p.z - centre.z + std::fabs(p.x - centre.x) / sx);
        distance = std::max(distance, p.z - centre.z + std::fabs(p.y - centre.y) / sy);
      }
      width = 2.0 * sx * distance;
      height = 2.0 * sy * distance;
    }
  }
  if (scaled) {
    width *= factor;
    height *= factor;
  }
  centre.transformBy(toWorld);
  // Onto the plane through the old target normal to the direction.
  const QeGePoint3d newTarget = centre - dir * (centre - oldTarget).dotProduct(dir);
  const QeGeVector3d x = horizontalAxis(up, dir);
  const QeGeVector2d offset(newTarget.asVector().dotProduct(x), newTarget.asVector().dotProduct(up));
  setView(view, newTarget, dir, up, width, height, persp, offset);
}

// ---------------------------------------------------------------------------
// Viewports

QeGePoint3d QeAbstractViewPeForViewport::target(const QeRxObject* view) const {
  const QeDbViewport* vp = mustViewport(view);
  const QeGeVector3d dir = direction(view);
  const QeGeVector3d up = upVector(view);
  const QeGePoint2d c = vp->viewCenter();
  return vp->viewTarget() + horizontalAxis(up, dir) * c.x + up * c.y;
}

QeGeVector3d QeAbstractViewPeForViewport::direction(const QeRxObject* view) const {
  const QeGeVector3d d = mustViewport(view)->viewDirection();
  return d.length() > 1e-10 ? d : QeGeVector3d(0.0, 0.0, 1.0);
}

QeGeVector3d QeAbstractViewPeForViewport::upVector(const QeRxObject* view) const {
  return qedbViewUpVector(direction(view), mustViewport(view)->twistAngle());
}

double QeAbstractViewPeForViewport::fieldWidth(const QeRxObject* view) const {
  const QeDbViewport* vp = mustViewport(view);
  const double height = vp->height();
  if (std::fabs(height) <= 1e-10) return 0.0;
  return vp->width() * vp->viewHeight() / height;
}

double QeAbstractViewPeForViewport::fieldHeight(const QeRxObject* view) const { return mustViewport(view)->viewHeight(); }
bool QeAbstractViewPeForViewport::isPerspective(const QeRxObject* view) const {
  return mustViewport(view)->isPerspectiveOn();
}
QeGeVector2d QeAbstractViewPeForViewport::viewOffset(const QeRxObject* view) const {
  const QeGePoint2d c = mustViewport(view)->viewCenter();
  return QeGeVector2d(c.x, c.y);
}
double QeAbstractViewPeForViewport::viewTwist(const QeRxObject* view) const { return mustViewport(view)->twistAngle(); }

void QeAbstractViewPeForViewport::setView(QeRxObject* view, const QeGePoint3d& target, const QeGeVector3d& direction,
                                          const QeGeVector3d& upVector, double fieldWidth, double fieldHeight,
                                          bool perspective, const QeGeVector2d& viewOffset) const {
  QeDbViewport* vp = mustViewport(view);
  vp->checkOpenForWrite();
  QeDbViewportImpl* v = vp->viewportImpl();
  const QeGeVector3d dir = unitOr(direction, QeGeVector3d(0.0, 0.0, 1.0));
  const QeGeVector3d up = unitOr(upVector, qedbViewUpVector(dir, 0.0));
  const QeGeVector3d x = horizontalAxis(up, dir);
  const bool overall = isOverall(vp);
  v->viewDirection = direction;
  if (overall) {
    v->viewTarget = QeGePoint3d(0.0, 0.0, 0.0);
    v->viewCenter = QeGePoint2d(target.asVector().dotProduct(x), target.asVector().dotProduct(up));
  } else {
    v->viewTarget = target - x * viewOffset.x - up * viewOffset.y;
    v->viewCenter = QeGePoint2d(viewOffset.x, viewOffset.y);
  }
  double height = fieldHeight;
  if (v->width > 1e-10 && v->height > 1e-10 && fieldHeight > 1e-10 && fieldWidth / fieldHeight > v->width / v->height)
    height = fieldWidth * v->height / v->width;
  if (height > 1e-10) v->viewHeight = height;
  v->setStatusBit(QeVpStatus::kPerspective, perspective);
  v->twistAngle = qedbViewTwist(dir, up);
  if (overall && fieldWidth > 1e-10 && fieldHeight > 1e-10) {
    v->width = fieldWidth;
    v->height = fieldHeight;
  }
}

double QeAbstractViewPeForViewport::lensLength(const QeRxObject* view) const { return mustViewport(view)->lensLength(); }
void QeAbstractViewPeForViewport::setLensLength(QeRxObject* view, double length) const {
  mustViewport(view)->setLensLength(length);
}
bool QeAbstractViewPeForViewport::isFrontClipped(const QeRxObject* view) const {
  return mustViewport(view)->isFrontClipOn();
}
void QeAbstractViewPeForViewport::setFrontClipped(QeRxObject* view, bool on) const {
  on ? mustViewport(view)->setFrontClipOn() : mustViewport(view)->setFrontClipOff();
}
bool QeAbstractViewPeForViewport::isBackClipped(const QeRxObject* view) const { return mustViewport(view)->isBackClipOn(); }
void QeAbstractViewPeForViewport::setBackClipped(QeRxObject* view, bool on) const {
  on ? mustViewport(view)->setBackClipOn() : mustViewport(view)->setBackClipOff();
}
bool QeAbstractViewPeForViewport::isFrontClipAtEye(const QeRxObject* view) const {
  return mustViewport(view)->isFrontClipAtEyeOn();
}
void QeAbstractViewPeForViewport::setFrontClipAtEye(QeRxObject* view, bool on) const {
  on ? mustViewport(view)->setFrontClipAtEyeOn() : mustViewport(view)->setFrontClipAtEyeOff();
}
double QeAbstractViewPeForViewport::frontClipDistance(const QeRxObject* view) const {
  return mustViewport(view)->frontClipDistance();
}
void QeAbstractViewPeForViewport::setFrontClipDistance(QeRxObject* view, double distance) const {
  mustViewport(view)->setFrontClipDistance(distance);
}
double QeAbstractViewPeForViewport::backClipDistance(const QeRxObject* view) const {
  return mustViewport(view)->backClipDistance();
}
void QeAbstractViewPeForViewport::setBackClipDistance(QeRxObject* view, double distance) const {
  mustViewport(view)->setBackClipDistance(distance);
}
double QeAbstractViewPeForViewport::elevation(const QeRxObject* view) const { return mustViewport(view)->elevation(); }
void QeAbstractViewPeForViewport::setElevation(QeRxObject* view, double elevation) const {
  mustViewport(view)->setElevation(elevation);
}
bool QeAbstractViewPeForViewport::viewExtents(const QeRxObject* view, QeGeExtents3d& extents) const {
  return qedbModelSpaceExtents(mustViewport(view), extents);
}

void qedbZoomExtentsForView(QeRxObject* view, double factor) { QeAbstractViewPE::of(view)->zoomExtents(view, nullptr, factor); }

void qedbAbstractViewInitClasses() {
  if (QeAbstractViewPE::desc()) return;
  QeAbstractViewPE::rxInit();
  if (QeDbViewport::desc()) {
    QeDbViewport::desc()->addProtocol(QeAbstractViewPE::desc(), &g_viewportView);
    g_attached = true;
  }
}

void qedbAbstractViewUninitClasses() {
  if (!QeAbstractViewPE::desc()) return;
  if (g_attached && QeDbViewport::desc()) QeDbViewport::desc()->removeProtocol(QeAbstractViewPE::desc());
  g_attached = false;
  QeAbstractViewPE::rxUninit();
}
