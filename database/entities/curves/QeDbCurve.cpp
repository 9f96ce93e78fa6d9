/*
 * Supplies the part of curve behaviour that can be written without knowing the kind of curve.
 * Point-based and distance-based queries run in two steps: one virtual call turns the input into a
 * parameter, a second turns that parameter into the answer, and a non-zero code from the first
 * ends the query. Closest points, offsets, splitting and the extension queries go through one
 * helper to whatever extension object is attached to the class. The rest is the shared transform
 * of normal and thickness, the ordered registration of the curve classes, and the translation
 * between polyline markers and sub-entity paths.
 */
#include "database/entities/curves/QeDbCurve.h"

#include <cmath>

#include "database/core/QeDbClassRows.h"
#include "database/entities/QeDbGsPath.h"
#include "database/entities/curves/QeDb2dPolyline.h"
#include "database/entities/curves/QeDb3dPolyline.h"
#include "database/entities/curves/QeDbCircle.h"
#include "database/entities/curves/QeDbEllipse.h"
#include "database/entities/curves/QeDbHelix.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/curves/QeDbPolyline.h"
#include "database/entities/curves/QeDbSpline.h"
#include "database/entities/curves/QePolylineBase.h"

// The creation function yields a null pointer because the class is abstract; instances come from
// the derived classes.
QEDB_DEFINE_MEMBERS(QeDbCurve, QeDbEntity, u"AcDbCurve", +[] { return QeRxObjectPtr(); })

QEDB_DEFINE_MEMBERS(QeDbCurvePE, QeRxObject, u"QeDbCurvePE", QE_RX_NO_CONS)

QeDbCurve::QeDbCurve(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
QeDbCurve::~QeDbCurve() = default;

// Judged by the end points within the default tolerance. Classes that know the answer from their
// own data override it: a circle is closed by definition, and an ellipse looks at its sweep.
bool QeDbCurve::isClosed() const {
  QeGePoint3d start;
  QeGePoint3d end;
  startPointOfCurve(start);
  endPointOfCurve(end);
  return start.isEqualTo(end);
}

// Suits curves whose range begins at zero. A curve that stores its own start, such as an ellipse,
// overrides this.
int QeDbCurve::startParamOfCurve(double& param) const {
  param = 0.0;
  return 0;
}

int QeDbCurve::getDistAtPoint(const QeGePoint3d& point, double& distance) const {
  // The output variable holds the parameter between the two steps. distanceAtParam takes its
  // parameter by value, so input and output may be the same variable; the result is a distance
  // only when the returned code is 0.
  if (int rc = paramAtPoint(point, distance)) return rc;
  return distanceAtParam(distance, distance);
}

int QeDbCurve::getPointAtDist(double distance, QeGePoint3d& point) const {
  double param = 0.0;
  // A distance the curve rejects ends here, and the point is left untouched.
  if (int rc = paramAtDistance(distance, param)) return rc;
  return pointAtParam(param, point);
}

int QeDbCurve::getFirstDerivAtPoint(const QeGePoint3d& point, QeGeVector3d& deriv) const {
  double param = 0.0;
  // The point has to lie on the curve as far as paramAtPoint is concerned; nothing is projected
  // here first.
  if (int rc = paramAtPoint(point, param)) return rc;
  return firstDerivative(param, deriv);
}

int QeDbCurve::getSecondDerivAtPoint(const QeGePoint3d& point, QeGeVector3d& deriv) const {
  double param = 0.0;
  if (int rc = paramAtPoint(point, param)) return rc;
  return secondDerivative(param, deriv);
}

namespace {
// The extension attached to the curve's class, its answer passed on;
// eQeNotImplementedYet without one. The reference goes on every path.
template <class Call>
int forward(const QeDbCurve* curve, Call call) {
  // The smart pointer keeps the extension alive until the call has returned. The curve is handed
  // over as an argument, so an extension needs no link of its own to a particular curve.
  QeSmartPtr<QeDbCurvePE> extension = QeSmartPtr<QeDbCurvePE>::cast(curve);
  if (!extension) return eQeNotImplementedYet;
  return call(extension.get());
}
}  // namespace

int QeDbCurve::getClosestPointToInDirection(const QeGePoint3d& given, const QeGeVector3d& direction,
                                            QeGePoint3d& point, bool extend) const {
  return forward(this, [&](QeDbCurvePE* e) { return e->getClosestPointToInDirection(this, given, direction, point, extend); });
}
int QeDbCurve::getClosestPointTo(const QeGePoint3d& given, QeGePoint3d& point, bool extend) const {
  return forward(this, [&](QeDbCurvePE* e) { return e->getClosestPointTo(this, given, point, extend); });
}
int QeDbCurve::extensionQueryE(QeRxObject* first) const {
  return forward(this, [&](QeDbCurvePE* e) { return e->extensionQueryE(this, first); });
}
int QeDbCurve::extensionQueryC(QeRxObject* first, QeRxObject* second) const {
  return forward(this, [&](QeDbCurvePE* e) { return e->extensionQueryC(this, first, second); });
}
int QeDbCurve::extensionQueryD(double value) const {
  return forward(this, [&](QeDbCurvePE* e) { return e->extensionQueryD(this, value); });
}
int QeDbCurve::extensionQueryA(QeRxObject* first, QeRxObject* second) const {
  return forward(this, [&](QeDbCurvePE* e) { return e->extensionQueryA(this, first, second); });
}
int QeDbCurve::extensionQueryB(QeRxObject* first, QeRxObject* second, QeRxObject* third) const {
  return forward(this, [&](QeDbCurvePE* e) { return e->extensionQueryB(this, first, second, third); });
}
int QeDbCurve::offsetCurves(double distance, std::vector<QeDbEntityPtr>& curves) const {
  return forward(this, [&](QeDbCurvePE* e) { return e->offsetCurves(this, distance, curves); });
}
int QeDbCurve::getOffsetCurvesGivenPlaneNormal(const QeGeVector3d& normal, double distance,
                                               std::vector<QeDbEntityPtr>& curves) const {
  return forward(this, [&](QeDbCurvePE* e) { return e->getOffsetCurvesGivenPlaneNormal(this, normal, distance, curves); });
}
int QeDbCurve::getSplitCurvesAtPoints(const std::vector<QeGePoint3d>& points,
                                      std::vector<QeDbEntityPtr>& curves) const {
  return forward(this, [&](QeDbCurvePE* e) { return e->getSplitCurvesAtPoints(this, points, curves); });
}
int QeDbCurve::getSplitCurvesAtParams(const std::vector<double>& params, std::vector<QeDbEntityPtr>& curves) const {
  return forward(this, [&](QeDbCurvePE* e) { return e->getSplitCurvesAtParams(this, params, curves); });
}

int QeDb2dEntityImpl::transformBy(const QeGeMatrix3d& matrix) {
  // Works on a copy because the length after the transform is needed before normalizing. Scaling
  // evenly by 2 turns the normal (0,0,1) into (0,0,2), so a thickness of 3 becomes 6 and the
  // normal returns to (0,0,1).
  QeGeVector3d normal = m_normal;
  normal.transformBy(matrix);
  const double length = normal.length();
  m_thickness *= length;
  // The threshold keeps a flattened normal from being divided by almost nothing. The thickness has
  // already shrunk with it by then.
  if (length > 1e-10) m_normal = normal / length;
  return 0;
}

void qedbCurvesInitClasses() {
  // The base class descriptor tells whether registration has run, so a repeated call does nothing.
  // QeDbCurve must come first, since the classes after it name it as their parent.
  if (QeDbCurve::desc()) return;
  QeDbCurve::rxInit();
  QeDbCurvePE::rxInit();
  QeDbLine::rxInit();
  QeDbCircle::rxInit();
  QeDbArc::rxInit();
  QeDbEllipse::rxInit();
  QeDbPolyline::rxInit();
  QeDbSpline::rxInit();
  QeDbSplinePE::rxInit();
  QeDbHelix::rxInit();
  qedbPolylineBaseInitClasses();
  QeDb3dPolylineVertex::rxInit();
  QeDb3dPolyline::rxInit();
  QeDb2dVertex::rxInit();
  QeDb2dPolyline::rxInit();
}

void qedbCurvesUninitClasses() {
  // Takes the classes down in exactly the reverse order, so a derived class goes before its base.
  // A class added to one list belongs at the mirrored place in the other.
  if (!QeDbCurve::desc()) return;
  QeDb2dPolyline::rxUninit();
  QeDb2dVertex::rxUninit();
  QeDb3dPolyline::rxUninit();
  QeDb3dPolylineVertex::rxUninit();
  qedbPolylineBaseUninitClasses();
  QeDbHelix::rxUninit();
  QeDbSplinePE::rxUninit();
  QeDbSpline::rxUninit();
  QeDbPolyline::rxUninit();
  QeDbEllipse::rxUninit();
  QeDbArc::rxUninit();
  QeDbCircle::rxUninit();
  QeDbLine::rxUninit();
  QeDbCurvePE::rxUninit();
  QeDbCurve::rxUninit();
}

int qedbVertexPath(const QeDbEntity* entity, int type, std::int32_t marker, std::size_t count,
                   std::vector<QeDbFullSubentPath>& paths, bool edgesOnly) {
  // Edges-only callers lose type 3. With a count of 4, type 3 and marker 4 pass, but the same pair
  // fails when edgesOnly is set; marker 0 or 5 fails either way, and a count of 0 rejects every
  // marker.
  if ((type != 2 && (type != 3 || edgesOnly)) || marker < 1 || static_cast<std::size_t>(marker) > count)
    return eQeInvalidInput;
  QeDbFullSubentPath path;
  path.objectIds.push_back(entity->objectId());
  path.subentType = type;
  path.subentIndex = marker;
  // Appended, so paths already collected by the caller stay.
  paths.push_back(std::move(path));
  return 0;
}

int qedbVertexMarker(const QeDbFullSubentPath& path, std::size_t count, std::vector<std::int32_t>& markers,
                     bool edgesOnly) {
  // The lower bound is tested before the cast, so a negative index is refused before it can become
  // a large unsigned number. The object ids in the path are not compared with anything here.
  if ((path.subentType != 2 && (path.subentType != 3 || edgesOnly)) || path.subentIndex < 1 ||
      static_cast<std::size_t>(path.subentIndex) > count)
    return eQeInvalidInput;
  markers.push_back(path.subentIndex);
  return 0;
}
