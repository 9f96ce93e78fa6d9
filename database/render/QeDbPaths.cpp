/*
 * Registers, files and evaluates the path objects of a drawing. A path object holds its data in an
 * Impl, and the read and write methods move that data between the Impl and a DWG or DXF filer,
 * behind a class version that the readers check before they take any path field. For a named path,
 * geometry() passes from the object to the virtual method of its Impl, which builds a new curve
 * for the caller to own. The curve path stores only an entity id and opens that entity at each
 * call, so its curve follows the entity's present state. qedbPathsInitClasses must run before
 * objects are created.
 */
#include "database/render/QeDbPaths.h"

#include <vector>

#include "database/core/QeDbFiler.h"
#include "database/entities/curves/QeDb2dPolyline.h"
#include "database/entities/curves/QeDb3dPolyline.h"
#include "database/entities/curves/QeDbCircle.h"
#include "database/entities/curves/QeDbEllipse.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/curves/QeDbPolyline.h"
#include "database/entities/curves/QeDbSpline.h"
#include "database/render/QeDbRenderFiling.h"
#include "geometry/QeGeCircArc3d.h"
#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeLineSeg3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "geometry/QeGePolyline3d.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"
#include "database/core/QeDbClassRows.h"

namespace {

// Written and checked by the path classes here, in DWG as the first field after the base object's,
// in DXF as the first 90 after the subclass marker.
constexpr std::int32_t kPathClassVersion = 1;

// The class version ahead of every path's fields: another one makes the
// object a proxy.
void readPathVersion(QeDbDwgFiler* filer) {
  // The throw comes after the base object's fields and before any path field, so the path data in
  // the Impl are still untouched when the caller sees it.
  if (filer->rdInt32() != kPathClassVersion) throw QeError(eQeMakeMeProxy);
}

// The DXF class data: the marker (none: the defaults stay, 0), then 90 with
// the version first (67 without it, 1 for another version).
int startPathDxf(QeDbDxfFiler* filer, const char16_t* marker) {
  // The result has three meanings: -1 lets the caller read on, 0 ends its read successfully with
  // nothing taken, and another value is the error to return. Callers test for start >= 0, which
  // relies on the error codes being positive.
  if (!filer->atSubclassData(QeString(marker))) return 0;
  // Empty class data take the same error as a wrong first code; the end is tested first so that no
  // item is asked for beyond it.
  if (filer->atSubclassDataEnd() || filer->nextItem() != 90) return eQeInvalidGroupCode;
  return filer->rdInt32() == kPathClassVersion ? -1 : eQeMakeMeProxy;
}

// Closing is done by repeating the first point: the four corners of a closed square give five
// points, the last equal to the first. A closed list must not be empty, since front() needs an
// element; the callers return before this when they have no points. The caller owns the result.
QeGePolyline3d* polylineThrough(std::vector<QeGePoint3d> points, bool closed) {
  if (closed) points.push_back(points.front());
  return new QeGePolyline3d(static_cast<int>(points.size()), points.data());
}

}  // namespace

// The factory pairs a class with its Impl, which the unchecked static_cast in pathImpl(),
// curveImpl() and pointImpl() depends on. The named path has no factory, as its Impl is abstract;
// it serves as the base of the curve and point paths.
QEDB_DEFINE_MEMBERS(QeDbMotionPath, QeDbObject, u"AcDbMotionPath", (qedbMakeWithImpl<QeDbMotionPath, QeDbMotionPathImpl>))
QEDB_DEFINE_MEMBERS(QeDbNamedPath, QeDbObject, u"QeDbNamedPath", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbCurvePath, QeDbNamedPath, u"AcDbCurvePath", (qedbMakeWithImpl<QeDbCurvePath, QeDbCurvePathImpl>))
QEDB_DEFINE_MEMBERS(QeDbPointPath, QeDbNamedPath, u"AcDbPointPath", (qedbMakeWithImpl<QeDbPointPath, QeDbPointPathImpl>))

// ---------------------------------------------------------------------------
// Motion path

QeDbMotionPath::QeDbMotionPath(QeDbObjectImpl* impl) : QeDbObject(impl) {}

QeSmartPtr<QeDbMotionPath> QeDbMotionPath::createObject() {
  // desc() stays null until the class is registered, so creating an object too early ends in this
  // error.
  if (!desc()) throw QeError(eQeNotInitializedYet);
  return qedbCreateObject<QeDbMotionPath>();
}

void QeDbMotionPath::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  QeDbObject::readDwgFields(filer);
  readPathVersion(filer);
  QeDbMotionPathImpl* p = pathImpl();
  // DWG fields carry no codes, so the order and width of these reads must match writeDwgFields
  // exactly; a field added to one must be added at the same place in the other.
  p->firstObjectId = filer->rdHardPointerId();
  p->secondObjectId = filer->rdHardPointerId();
  p->thirdObjectId = filer->rdHardPointerId();
  p->firstValue = filer->rdInt32();
  p->secondValue = filer->rdInt32();
  p->flag = filer->rdBool();
}

void QeDbMotionPath::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDwgFields(filer);
  const QeDbMotionPathImpl* p = pathImpl();
  filer->wrInt32(kPathClassVersion);
  filer->wrHardPointerId(p->firstObjectId);
  filer->wrHardPointerId(p->secondObjectId);
  filer->wrHardPointerId(p->thirdObjectId);
  filer->wrInt32(p->firstValue);
  filer->wrInt32(p->secondValue);
  filer->wrBool(p->flag);
}

int QeDbMotionPath::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  if (int rc = QeDbObject::readDxfFields(filer)) return rc;
  // This takes the version's 90, so the loop below meets only the 90s that follow it. For 90=1,
  // 90=30, 90=45 the first value becomes 30 and the second 45.
  const int start = startPathDxf(filer, u"AcDbMotionPath");
  if (start >= 0) return start;
  QeDbMotionPathImpl* p = pathImpl();
  int values = 0, ids = 0;
  bool flagRead = false;
  while (!filer->atSubclassDataEnd()) {
    const int code = filer->nextItem();
    // Values and ids sharing a code are told apart by their order alone. Items beyond the two
    // values, three ids and one flag are passed over, and a field with no item keeps what it had.
    if (code == 90 && values < 2) {
      (values++ == 0 ? p->firstValue : p->secondValue) = filer->rdInt32();
    } else if (code == 290 && !flagRead) {
      p->flag = filer->rdBool();
      flagRead = true;
    } else if (code == 340 && ids < 3) {
      QeDbObjectId* slots[] = {&p->firstObjectId, &p->secondObjectId, &p->thirdObjectId};
      *slots[ids++] = filer->rdObjectId();
    }
  }
  return 0;
}

void QeDbMotionPath::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDxfFields(filer);
  const QeDbMotionPathImpl* p = pathImpl();
  filer->wrSubclassMarker(QeString(u"AcDbMotionPath"));
  // The version has to come before the two values, which use the same code; otherwise the reader
  // would take the first value for the version.
  filer->wrInt32(90, kPathClassVersion);
  filer->wrObjectId(340, p->firstObjectId);
  filer->wrObjectId(340, p->secondObjectId);
  filer->wrObjectId(340, p->thirdObjectId);
  filer->wrInt32(90, p->firstValue);
  filer->wrInt32(90, p->secondValue);
  filer->wrBool(290, p->flag);
}

// ---------------------------------------------------------------------------
// Named paths

QeDbNamedPath::QeDbNamedPath(QeDbObjectImpl* impl) : QeDbObject(impl) {}

int QeDbNamedPath::geometry(std::unique_ptr<QeGeCurve3d>& curve) const {
  checkOpenForRead();
  return namedImpl()->geometry(curve);
}

// The types are tried in turn and the first match builds the curve. Every eQeNotApplicable return
// comes before a reset, so on failure the caller's curve is left as it was.
int QeDbCurvePathImpl::geometry(std::unique_ptr<QeGeCurve3d>& curve) const {
  // This pointer keeps the entity open for the whole method; the raw pointers below are valid only
  // while it lives.
  QeDbObjectPtr object;
  if (entityId.isNull() || entityId.openObject(object, QeDb::kForRead) != 0) return eQeNotApplicable;
  QeDbObject* e = object.get();
  if (auto* line = dynamic_cast<QeDbLine*>(e)) {
    curve.reset(new QeGeLineSeg3d(line->startPoint(), line->endPoint()));
  } else if (auto* arc = dynamic_cast<QeDbArc*>(e)) {
    auto* made = new QeGeCircArc3d(arc->center(), arc->normal(), arc->radius());
    // The constructor is given no angles; without this call the arc would be built just like the
    // full circle of the next branch.
    made->setAngles(arc->startAngle(), arc->endAngle());
    curve.reset(made);
  } else if (auto* circle = dynamic_cast<QeDbCircle*>(e)) {
    curve.reset(new QeGeCircArc3d(circle->center(), circle->normal(), circle->radius()));
  } else if (auto* ellipse = dynamic_cast<QeDbEllipse*>(e)) {
    // The axis vectors carry both direction and size: their unit vectors give the directions and
    // their lengths the radii. A major axis of (4, 0, 0) gives direction (1, 0, 0) and radius 4.
    const QeGeVector3d major = ellipse->majorAxis(), minor = ellipse->minorAxis();
    curve.reset(new QeGeEllipArc3d(ellipse->center(), major.normal(), minor.normal(), major.length(),
                                   minor.length(), ellipse->startAngle(), ellipse->endAngle()));
  } else if (auto* light = dynamic_cast<QeDbPolyline*>(e)) {
    // Besides having no geometry, an empty closed polyline would break the precondition of
    // polylineThrough.
    if (light->vertexCount() == 0) return eQeNotApplicable;
    const QeGeMatrix3d toWorld = QeGeMatrix3d::planeToWorld(light->normal());
    std::vector<QeGePoint3d> points;
    for (unsigned i = 0; i < light->vertexCount(); ++i) {
      QeGePoint2d p;
      light->getPointAt(i, p);
      // Vertices are two-dimensional in the polyline's own plane, so the elevation supplies the
      // third coordinate before the matrix takes the point to world space. Vertex (2, 3) at
      // elevation 5 is transformed as (2, 3, 5).
      points.push_back(QeGePoint3d(p.x, p.y, light->elevation()).transformBy(toWorld));
    }
    curve.reset(polylineThrough(std::move(points), light->isClosed()));
  } else if (auto* flat = dynamic_cast<QeDb2dPolyline*>(e)) {
    // Simple vertices of a simple or curve-fit polyline, the fit vertices
    // of a spline-fit one; in world coordinates like the lightweight kind.
    const bool splineFit = flat->fitKind() >= 2;
    std::vector<QeGePoint3d> points;
    for (QeDbObjectIteratorPtr it = flat->vertexIterator(); !it->done(); it->step()) {
      QeDbObjectPtr v = it->entity();
      auto* vertex = dynamic_cast<QeDb2dVertex*>(v.get());
      if (vertex && vertex->vertexKind() == (splineFit ? 2 : 0)) points.push_back(flat->vertexPositionInWorld(vertex));
    }
    // The list can be empty even when the polyline has vertices, if none is of the wanted kind.
    if (points.empty()) return eQeNotApplicable;
    curve.reset(polylineThrough(std::move(points), flat->isClosed()));
  } else if (auto* polyline = dynamic_cast<QeDb3dPolyline*>(e)) {
    // Simple vertices always; control vertices of a simple polyline, fit
    // vertices of a spline-fit one.
    const int wanted = polyline->polyType() == 0 ? 1 : 2;
    std::vector<QeGePoint3d> points;
    for (QeDbObjectIteratorPtr it = polyline->vertexIterator(); !it->done(); it->step()) {
      QeDbObjectPtr v = it->entity();
      auto* vertex = dynamic_cast<QeDb3dPolylineVertex*>(v.get());
      if (vertex && (vertex->vertexType() == 0 || vertex->vertexType() == wanted))
        points.push_back(vertex->position());
    }
    if (points.empty()) return eQeNotApplicable;
    curve.reset(polylineThrough(std::move(points), polyline->isClosed()));
  } else if (auto* spline = dynamic_cast<QeDbSpline*>(e)) {
    // A new curve is constructed from the spline's, because the unique_ptr will delete what it
    // holds.
    curve.reset(new QeGeNurbCurve3d(spline->splineImpl()->curve()));
  } else {
    return eQeNotApplicable;
  }
  return 0;
}

QeDbCurvePath::QeDbCurvePath(QeDbObjectImpl* impl) : QeDbNamedPath(impl) {}

QeSmartPtr<QeDbCurvePath> QeDbCurvePath::createObject() {
  if (!desc()) throw QeError(eQeNotInitializedYet);
  return qedbCreateObject<QeDbCurvePath>();
}

void QeDbCurvePath::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  // The base read is QeDbObject's directly, as the named path adds no fields of its own.
  QeDbObject::readDwgFields(filer);
  readPathVersion(filer);
  curveImpl()->entityId = filer->rdHardPointerId();
}

void QeDbCurvePath::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDwgFields(filer);
  filer->wrInt32(kPathClassVersion);
  filer->wrHardPointerId(curveImpl()->entityId);
}

int QeDbCurvePath::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  if (int rc = QeDbObject::readDxfFields(filer)) return rc;
  const int start = startPathDxf(filer, u"AcDbCurvePath");
  if (start >= 0) return start;
  // Each 340 overwrites the id, so the last one counts, unlike in the motion path, where surplus
  // items are ignored. With none, the id keeps its value.
  while (!filer->atSubclassDataEnd())
    if (filer->nextItem() == 340) curveImpl()->entityId = filer->rdObjectId();
  return 0;
}

void QeDbCurvePath::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDxfFields(filer);
  filer->wrSubclassMarker(QeString(u"AcDbCurvePath"));
  filer->wrInt32(90, kPathClassVersion);
  filer->wrObjectId(340, curveImpl()->entityId);
}

int QeDbPointPathImpl::geometry(std::unique_ptr<QeGeCurve3d>& curve) const {
  // Both ends are the same point, so the segment has no direction to derive; this kind of path
  // never answers eQeNotApplicable.
  curve.reset(new QeGeLineSeg3d(point, point));
  return 0;
}

QeDbPointPath::QeDbPointPath(QeDbObjectImpl* impl) : QeDbNamedPath(impl) {}

QeSmartPtr<QeDbPointPath> QeDbPointPath::createObject() {
  if (!desc()) throw QeError(eQeNotInitializedYet);
  return qedbCreateObject<QeDbPointPath>();
}

void QeDbPointPath::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  QeDbObject::readDwgFields(filer);
  readPathVersion(filer);
  pointImpl()->point = filer->rdPoint3d();
}

void QeDbPointPath::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDwgFields(filer);
  filer->wrInt32(kPathClassVersion);
  filer->wrPoint3d(pointImpl()->point);
}

int QeDbPointPath::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  if (int rc = QeDbObject::readDxfFields(filer)) return rc;
  const int start = startPathDxf(filer, u"AcDbPointPath");
  if (start >= 0) return start;
  // As with the curve path's id, the last 10 wins, and without one the point stays at its default
  // of the origin on a new object.
  while (!filer->atSubclassDataEnd())
    if (filer->nextItem() == 10) pointImpl()->point = filer->rdPoint3d();
  return 0;
}

void QeDbPointPath::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDxfFields(filer);
  filer->wrSubclassMarker(QeString(u"AcDbPointPath"));
  filer->wrInt32(90, kPathClassVersion);
  filer->wrPoint3d(10, pointImpl()->point);
}

void qedbPathsInitClasses() {
  // The desc() tests make a repeated call harmless. The named path is registered ahead of the
  // curve and point paths, which name it as their base class.
  if (!QeDbMotionPath::desc()) QeDbMotionPath::rxInit();
  if (!QeDbNamedPath::desc()) QeDbNamedPath::rxInit();
  if (!QeDbCurvePath::desc()) QeDbCurvePath::rxInit();
  if (!QeDbPointPath::desc()) QeDbPointPath::rxInit();
}

void qedbPathsUninitClasses() {
  // The reverse of the registration order, so that derived classes go before their base.
  if (QeDbPointPath::desc()) QeDbPointPath::rxUninit();
  if (QeDbCurvePath::desc()) QeDbCurvePath::rxUninit();
  if (QeDbNamedPath::desc()) QeDbNamedPath::rxUninit();
  if (QeDbMotionPath::desc()) QeDbMotionPath::rxUninit();
}
