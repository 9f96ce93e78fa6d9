/*
 * Works out camera frames, copies cameras between views and zooms views to extents, whatever kind
 * of object holds the view. The shared algorithms are written against small virtual getters and
 * setters, whose versions here throw until a derived protocol overrides them. An eye frame is
 * built from target, direction and up vector, and zooming and view extents both measure boxes in
 * that frame. Copying reads through the source's protocol and writes through this one, so the two
 * views may be of different classes. Degenerate vectors are replaced by fixed fallbacks before a
 * frame is built.
 */
#include "database/layouts/QeDbAbstractView.h"

#include <algorithm>
#include <cmath>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/layouts/QeDbViewport.h"
#include "database/layouts/QeDbViewportViewData.h"
#include "database/tables/QeDbAbstractViewportData.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbRecordViewportData.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

QEDB_DEFINE_MEMBERS(QeAbstractViewPE, QeRxObject, u"QeAbstractViewPE", QE_RX_NO_CONS)

QeGeVector3d qedbUnitOr(const QeGeVector3d& v, const QeGeVector3d& fallback) {
  // A vector no longer than 1e-10 has no usable direction, and dividing by its length would give
  // huge or non-finite components. The fallback is returned as given, so it must already be a unit
  // vector.
  const double length = v.length();
  return length > 1e-10 ? v / length : fallback;
}

// Up cross direction, in that order, gives a right-handed frame: up (0,1,0) and direction (0,0,1)
// yield (1,0,0). Parallel vectors have a zero product and fall back to the world X axis.
QeGeVector3d qedbViewHorizontalAxis(const QeGeVector3d& up, const QeGeVector3d& direction) {
  return qedbUnitOr(up.crossProduct(direction), QeGeVector3d(1.0, 0.0, 0.0));
}

// The untwisted up vector is the y axis of the plane normal to the direction. Twist turns it by
// the negative angle, a sign qedbViewTwist undoes; changing one without the other breaks the round
// trip.
QeGeVector3d qedbViewUpVector(const QeGeVector3d& direction, double twist) {
  const QeGeVector3d dir = qedbUnitOr(direction, QeGeVector3d(0.0, 0.0, 1.0));
  QeGeMatrix3d frame;
  frame.setToPlaneToWorld(dir);
  QeGePoint3d origin;
  QeGeVector3d x, y, z;
  frame.getCoordSystem(origin, x, y, z);
  if (twist != 0.0) y.rotateBy(-twist, dir);
  return y;
}

double qedbViewTwist(const QeGeVector3d& direction, const QeGeVector3d& up) {
  const QeGeVector3d dir = qedbUnitOr(direction, QeGeVector3d(0.0, 0.0, 1.0));
  const QeGeVector3d base = qedbViewUpVector(dir, 0.0);
  const QeGeVector3d u = qedbUnitOr(up, base);
  // Signed angle about dir from the untwisted up vector to the given one, negated. For direction Z
  // and up (1,0,0) the base is (0,1,0), the atan2 is -90 degrees and the twist is +90. A part of
  // up lying along dir adds nothing to either argument, so only its projection on the view plane
  // counts.
  return -std::atan2(base.crossProduct(u).dotProduct(dir), base.dotProduct(u));
}

// Unions the boxes of the block's entities. An entity that reports an error or an invalid box is
// skipped, so it cannot spoil the union. The output is written only when some entity counted; on
// false the caller's box is unchanged.
bool qedbBlockWorldExtents(const QeDbObjectId& blockId, QeGeExtents3d& extents) {
  QeDbObjectPtr block;
  try {
    block = qedbTablesOpen(blockId, QeDb::kForRead, false);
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
    all.addExt(one);
    any = true;
  }
  if (any) extents = all;
  return any;
}

// An object that is not a database object, or belongs to no database, has no model space to
// measure and gives false.
bool qedbModelSpaceExtents(const QeRxObject* object, QeGeExtents3d& extents) {
  const auto* dbObject = dynamic_cast<const QeDbObject*>(object);
  QeDbDatabase* db = dbObject ? dbObject->database() : nullptr;
  return db && qedbBlockWorldExtents(db->modelSpaceId(), extents);
}

// The throwing form of qedbAbstractViewPEOf, for callers that cannot go on without a view
// protocol.
QeAbstractViewPE* QeAbstractViewPE::of(const QeRxObject* object) {
  QeAbstractViewPE* pe = qedbAbstractViewPEOf(object);
  if (!pe) throw QeError(eQeNotThatKindOfClass);
  return pe;
}

QeAbstractViewPE* qedbAbstractViewPEOf(const QeRxObject* object) {
  if (!object || !QeAbstractViewPE::desc()) return nullptr;
  return dynamic_cast<QeAbstractViewPE*>(object->queryProtocol(QeAbstractViewPE::desc()));
}

// Eye space has its origin at the target, y along up and z along the direction. Up is normalised
// but not made square to the direction, so the two must already be perpendicular for the frame to
// be orthonormal.
QeGeMatrix3d QeAbstractViewPE::eyeToWorld(const QeRxObject* view) const {
  const QeGeVector3d dir = qedbUnitOr(direction(view), QeGeVector3d(0.0, 0.0, 1.0));
  const QeGeVector3d up = qedbUnitOr(upVector(view), qedbViewUpVector(dir, 0.0));
  QeGeMatrix3d m;
  m.setCoordSystem(target(view), qedbViewHorizontalAxis(up, dir), up, dir);
  return m;
}

QeGeMatrix3d QeAbstractViewPE::worldToEye(const QeRxObject* view) const { return eyeToWorld(view).inverse(); }

// Copies the whole camera from sourceView. The getters go to the source's protocol and the setters
// to this one, so this object must be the protocol of view.
void QeAbstractViewPE::setView(QeRxObject* view, const QeRxObject* sourceView) const {
  QeAbstractViewPE* source = of(sourceView);
  QeGeVector2d offset = source->viewOffset(sourceView);
  const QeGePoint3d sourceTarget = source->target(sourceView);
  QeGeVector3d dir = source->direction(sourceView);
  const QeGeVector3d up = source->upVector(sourceView);
  // Only a parallel graphics view copied onto a parallel view of another kind gets its offset
  // recomputed; other pairs take the source's offset as it is.
  if (source->isGraphicsView() && !isGraphicsView() && !source->isPerspective(sourceView) && !isPerspective(view)) {
    dir = qedbUnitOr(dir, QeGeVector3d(0.0, 0.0, 1.0));
    if (direction(view).isEqualTo(dir) && upVector(view).isEqualTo(up)) {
      // Same camera: the displacement becomes the destination's offset.
      const QeGeVector3d x = qedbViewHorizontalAxis(up, dir);
      const QeGeVector2d own = viewOffset(view);
      // Taking the destination's own offset off its target gives the point offsets are measured
      // from. With x and y as the axes, target (10,5,0) and offset (4,1) give base (6,4,0); a
      // source target of (11,7,0) then makes the new offset (5,3).
      const QeGePoint3d base = target(view) - x * own.x - up * own.y;
      const QeGeVector3d d = sourceTarget - base;
      offset = QeGeVector2d(d.dotProduct(x), d.dotProduct(up));
      // An offset lost in the coordinates' rounding would only drift the view.
      const double bx = base.asVector().dotProduct(x), by = base.asVector().dotProduct(up);
      if ((std::fabs(offset.x) <= 1e-10 && std::fabs(offset.y) <= 1e-10) || bx + offset.x == bx ||
          by + offset.y == by)
        offset = QeGeVector2d(0.0, 0.0);
    }
  }
  // A graphics view as destination keeps its own render mode and visual style.
  if (!isGraphicsView()) {
    setRenderMode(view, source->renderMode(sourceView));
    setVisualStyle(view, source->visualStyle(sourceView));
  }
  setView(view, sourceTarget, dir, up, source->fieldWidth(sourceView), source->fieldHeight(sourceView),
          source->isPerspective(sourceView), offset);
  // The lens, clipping and elevation are not among the arguments of the setView call above, so
  // each is sent on its own.
  setLensLength(view, source->lensLength(sourceView));
  // Only graphics views and viewport records sit on a device rectangle.
  if (!dynamic_cast<const QeDbAbstractViewportDataForDbViewport*>(source) &&
      !dynamic_cast<const QeDbAbstractViewportDataForDbViewTabRec*>(source))
    setViewportRectangle(view, source->lowerLeftCorner(sourceView), source->upperRightCorner(sourceView));
  setFrontClipped(view, source->isFrontClipped(sourceView));
  setBackClipped(view, source->isBackClipped(sourceView));
  setFrontClipAtEye(view, source->isFrontClipAtEye(sourceView));
  const double front = source->frontClipDistance(sourceView);
  // The comparison is relative to the larger distance: front 1000 and back 1000.00000001 differ by
  // less than the 1e-7 allowed, so back becomes 0. The front distance is kept as read.
  double back = source->backClipDistance(sourceView);
  // Equal planes would clip everything.
  if (std::fabs(back - front) <= 1e-10 * std::max(std::fabs(front), std::fabs(back))) back = 0.0;
  setFrontClipDistance(view, front);
  setBackClipDistance(view, back);
  setElevation(view, source->elevation(sourceView));
}

// The default is the world coordinate system, for view kinds that do not override it.
void QeAbstractViewPE::getUcs(const QeRxObject*, QeGePoint3d& origin, QeGeVector3d& xAxis, QeGeVector3d& yAxis) const {
  origin = QeGePoint3d(0.0, 0.0, 0.0);
  xAxis = QeGeVector3d(1.0, 0.0, 0.0);
  yAxis = QeGeVector3d(0.0, 1.0, 0.0);
}

// A source without a UCS leaves the view's UCS and elevation as they are. Otherwise an
// orthographic type is tried first, then a live named UCS, and last the bare origin and axes.
void QeAbstractViewPE::setUcsFromObject(QeRxObject* view, const QeRxObject* sourceView) const {
  QeAbstractViewPE* source = of(sourceView);
  if (!source->hasUcs(sourceView)) return;
  const auto* sourceObject = dynamic_cast<const QeDbObject*>(sourceView);
  QeDbDatabase* db = sourceObject ? sourceObject->database() : nullptr;
  // The source's database is preferred and the view's own is the substitute; db stays null when
  // neither object has one.
  if (!db) {
    const auto* own = dynamic_cast<const QeDbObject*>(view);
    db = own ? own->database() : nullptr;
  }
  const int type = source->orthographicUcs(sourceView, db);
  if (type < 1) {
    const QeDbObjectId name = source->ucsName(sourceView);
    // An erased name cannot be referred to, so the axes are copied by value instead.
    if (name.isErasedOrNull()) {
      QeGePoint3d origin;
      QeGeVector3d x, y;
      source->getUcs(sourceView, origin, x, y);
      setUcs(view, origin, x, y);
    } else {
      setUcsByName(view, name);
    }
  } else {
    setOrthographicUcs(view, type, db);
  }
  setElevation(view, source->elevation(sourceView));
}

// Fits the view to the given box, or to its world extents when none is given. With no valid box it
// returns quietly and the view is unchanged. Direction, up vector and projection are kept; target,
// field size and offset are replaced.
void QeAbstractViewPE::zoomExtents(QeRxObject* view, const QeGeExtents3d* given, double factor) const {
  const bool persp = isPerspective(view);
  QeGeExtents3d extents;
  if (given)
    extents = *given;
  else if (!worldExtents(view, extents))
    return;
  if (!extents.isValidExtents()) return;
  const QeGePoint3d oldTarget = target(view);
  const QeGeVector3d dir = qedbUnitOr(direction(view), QeGeVector3d(0.0, 0.0, 1.0));
  const QeGeVector3d up = qedbUnitOr(upVector(view), qedbViewUpVector(dir, 0.0));
  // Both matrices describe the camera as it was before the zoom. The box is measured with one and
  // its centre brought back with the other, so they must be a matching pair.
  const QeGeMatrix3d toWorld = eyeToWorld(view);
  const QeGeMatrix3d toEye = toWorld.inverse();
  const QeGePoint3d& lo = extents.minPoint();
  const QeGePoint3d& hi = extents.maxPoint();
  QeGeExtents3d eye;
  QeGePoint3d corners[8];
  for (int i = 0; i < 8; ++i) {
    // The bits of i pick low or high per axis: i = 5 has bits 1 and 4 set, giving hi.x, lo.y,
    // hi.z.
    corners[i] = QeGePoint3d(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
    QeGePoint3d p = corners[i];
    p.transformBy(toEye);
    // Clamping keeps the spans and midpoints computed below finite even for an enormous box.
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
    // Lens length over 42 times the field diagonal: a 40 by 30 field at lens 42 gives 50, hence sx
    // = 0.4 and sy = 0.3. These are the half width and half height seen per unit of distance from
    // the eye.
    const double focal = lensLength(view) / 42.0 * std::sqrt(fw0 * fw0 + fh0 * fh0);
    // A vanishing lens or field would lead to a division by zero below; the size of the box in eye
    // space is used then.
    if (focal > 1e-10 && fw0 > 1e-10 && fh0 > 1e-10) {
      const double sx = fw0 / (2.0 * focal), sy = fh0 / (2.0 * focal);
      double distance = 0.0;
      for (int i = 0; i < 8; ++i) {
        QeGePoint3d p = corners[i];
        p.transformBy(toEye);
        // A corner nearer the eye than the centre needs the eye further back. With sx = 0.4, a
        // corner 8 to the side and 2 in front of the centre needs 2 + 8 / 0.4 = 22, and the field
        // width becomes 2 * 0.4 * 22 = 17.6.
        distance = std::max(distance, p.z - centre.z + std::fabs(p.x - centre.x) / sx);
        distance = std::max(distance, p.z - centre.z + std::fabs(p.y - centre.y) / sy);
      }
      width = 2.0 * sx * distance;
      height = 2.0 * sy * distance;
    }
  }
  // The factor scales the field and not the position: 1.02 turns a width of 100 into 102 with the
  // centre unmoved.
  if (scaled) {
    width *= factor;
    height *= factor;
  }
  centre.transformBy(toWorld);
  // Onto the plane through the old target normal to the direction.
  const QeGePoint3d newTarget = centre - dir * (centre - oldTarget).dotProduct(dir);
  const QeGeVector3d x = qedbViewHorizontalAxis(up, dir);
  const QeGeVector2d offset(newTarget.asVector().dotProduct(x), newTarget.asVector().dotProduct(up));
  setView(view, newTarget, dir, up, width, height, persp, offset);
}

// Only what carries viewport data zooms here: a graphics view is refused.
void qedbZoomExtentsForView(QeRxObject* view, double factor) {
  // Asks for the viewport data protocol instead of the general view one. A null view ends in the
  // same error as an unsuitable object.
  QeRxClass* data = QeDbAbstractViewportData::desc();
  auto* pe = view && data ? dynamic_cast<QeDbAbstractViewportData*>(view->queryProtocol(data)) : nullptr;
  if (!pe) throw QeError(eQeNotThatKindOfClass);
  pe->zoomExtents(view, nullptr, factor);
}


// Being noreturn, it lets the value-returning defaults below end without a return statement.
[[noreturn]] static void notImplemented() { throw QeError(eQeNotImplementedYet); }

// The eye frame reads target, direction and up vector, so a derived protocol must override these
// three before zooming or view extents can work.
QeGePoint3d QeAbstractViewPE::target(const QeRxObject*) const { notImplemented(); }
QeGeVector3d QeAbstractViewPE::direction(const QeRxObject*) const { notImplemented(); }
QeGeVector3d QeAbstractViewPE::upVector(const QeRxObject*) const { notImplemented(); }
double QeAbstractViewPE::fieldWidth(const QeRxObject*) const { notImplemented(); }
double QeAbstractViewPE::fieldHeight(const QeRxObject*) const { notImplemented(); }
bool QeAbstractViewPE::isPerspective(const QeRxObject*) const { notImplemented(); }
QeGeVector2d QeAbstractViewPE::viewOffset(const QeRxObject*) const { notImplemented(); }
double QeAbstractViewPE::viewTwist(const QeRxObject*) const { notImplemented(); }
// Both the camera copy and the zoom end up in this overload, so neither works on a view kind that
// leaves it at the default.
void QeAbstractViewPE::setView(QeRxObject*, const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, double,
                               double, bool, const QeGeVector2d&) const {
  notImplemented();
}
// The camera copy uses each getter and setter from here to the elevation pair. A default left in
// place on either side throws partway, when the new camera has already been set.
double QeAbstractViewPE::lensLength(const QeRxObject*) const { notImplemented(); }
void QeAbstractViewPE::setLensLength(QeRxObject*, double) const { notImplemented(); }
bool QeAbstractViewPE::isFrontClipped(const QeRxObject*) const { notImplemented(); }
void QeAbstractViewPE::setFrontClipped(QeRxObject*, bool) const { notImplemented(); }
bool QeAbstractViewPE::isBackClipped(const QeRxObject*) const { notImplemented(); }
void QeAbstractViewPE::setBackClipped(QeRxObject*, bool) const { notImplemented(); }
bool QeAbstractViewPE::isFrontClipAtEye(const QeRxObject*) const { notImplemented(); }
void QeAbstractViewPE::setFrontClipAtEye(QeRxObject*, bool) const { notImplemented(); }
double QeAbstractViewPE::frontClipDistance(const QeRxObject*) const { notImplemented(); }
void QeAbstractViewPE::setFrontClipDistance(QeRxObject*, double) const { notImplemented(); }
double QeAbstractViewPE::backClipDistance(const QeRxObject*) const { notImplemented(); }
void QeAbstractViewPE::setBackClipDistance(QeRxObject*, double) const { notImplemented(); }
double QeAbstractViewPE::elevation(const QeRxObject*) const { notImplemented(); }
void QeAbstractViewPE::setElevation(QeRxObject*, double) const { notImplemented(); }

// Boxes the eight transformed corners, because a rotation changes which corners are extreme.
// Turning the square (0,0)-(1,1) by 45 degrees spans x from about -0.707 to 0.707, which its low
// and high corners alone, both landing on x = 0, would miss. An invalid box gives back a freshly
// constructed one.
QeGeExtents3d qedbTransformedExtents(const QeGeExtents3d& box, const QeGeMatrix3d& matrix) {
  QeGeExtents3d out;
  if (!box.isValidExtents()) return out;
  const QeGePoint3d& lo = box.minPoint();
  const QeGePoint3d& hi = box.maxPoint();
  for (int i = 0; i < 8; ++i) {
    QeGePoint3d p(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
    p.transformBy(matrix);
    out.addPoint(p);
  }
  return out;
}

// The world box is re-boxed in eye space, so for a slanted view the result can be looser than the
// geometry itself. On false the caller's extents are not touched.
bool QeAbstractViewPE::viewExtents(const QeRxObject* view, QeGeExtents3d& extents) const {
  QeGeExtents3d world;
  if (!worldExtents(view, world)) return false;
  extents = qedbTransformedExtents(world, worldToEye(view));
  return true;
}
