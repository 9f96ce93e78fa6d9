/*
 * Implements the 3D polyline and its vertices: straight segments through a chain of vertex
 * objects, where those with flag 16 form the spline frame and are not part of the curve. The curve
 * methods collect the remaining positions with curvePoints and hand them to the functions in
 * qedbsegments, which work on plain points with vertex k at parameter k. Drawing takes the
 * positions from the vertex cache when there is one and otherwise opens the chain. Filing is
 * described by two field tables, one for the vertex and one for the polyline, whose hooks write
 * the groups that depend on the kind of filer or version.
 */
#include "database/entities/QeGiExplodeReceiverFactory.h"
#include "database/entities/curves/QeDb3dPolyline.h"

#include <cmath>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldFlagKinds.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/curves/QeDb3dPolylineCache.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/curves/QeDbPolylineSettings.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "geometry/QeGeCalculatePlane.h"
#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGeInterval.h"
#include "geometry/QeGeLineSeg3d.h"
#include "geometry/QeGePlane.h"
#include "geometry/QeGePolyline3d.h"
#include "graphics/gi/QeGiTraits.h"
#include "graphics/gi/QeGiWorldDraw.h"

namespace {

QeRxObjectPtr makePolyline() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDb3dPolyline, QeDb3dPolylineImpl>::createInstance());
}
QeRxObjectPtr makeVertex() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDb3dPolylineVertex, QeDb3dPolylineVertexImpl>::createInstance());
}

// Neither cast is checked, so both helpers are only for objects whose class is already known, as
// in the hooks or after the cast in forEachVertex.
QeDb3dPolylineImpl* polylineOf(const QeDbObject* o) { return static_cast<const QeDb3dPolyline*>(o)->polylineImpl(); }
QeDb3dPolylineVertexImpl* vertexOf(const QeDbObject* o) {
  return static_cast<const QeDb3dPolylineVertex*>(o)->vertexImpl();
}

// Each vertex of the chain opened; another entity raises eQeNotThatKindOfClass.
template <class Step>
void forEachVertex(const QeDb3dPolylineImpl* p, int mode, Step step) {
  for (QeDbObjectIteratorPtr it = p->newIterator(); it && !it->done(); it->step()) {
    QeDbObjectPtr object = it->entity(mode, false);
    // An entry that yields no object is passed over, so counts and point lists hold only the
    // vertices that opened. The pointer given to step is good for that call only, since the object
    // is released at the end of each turn.
    if (!object) continue;
    auto* vertex = QeDb3dPolylineVertex::cast(object.get()).get();
    if (!vertex) throw QeError(eQeNotThatKindOfClass);
    step(vertex);
  }
}

}  // namespace

QEDB_DEFINE_MEMBERS(QeDb3dPolyline, QeDbCurve, u"AcDb3dPolyline", makePolyline)
QEDB_DEFINE_MEMBERS(QeDb3dPolylineVertex, QeDbVertex, u"AcDb3dPolylineVertex", makeVertex)

// ---------------------------------------------------------------------------
// Segment chains

namespace qedbsegments {

// The end parameter equals the number of segments: 4 vertices give 3 when open and 4 when closed.
// A single open vertex has none, and param is then 0 beside the error code.
int endParam(std::size_t count, bool closed, double& param) {
  const std::size_t segments = count == 0 ? 0 : (closed ? count : count - 1);
  param = static_cast<double>(segments);
  return segments == 0 ? eQeDegenerateGeometry : 0;
}

namespace {
std::size_t segmentCount(const std::vector<QeGePoint3d>& points, bool closed) {
  // Without this test, size() - 1 on an empty list would wrap to a huge unsigned count.
  if (points.empty()) return 0;
  return closed ? points.size() : points.size() - 1;
}
const QeGePoint3d& segmentEnd(const std::vector<QeGePoint3d>& points, std::size_t i) {
  // The remainder leads the closing segment back to vertex 0: with 4 points, segment 3 ends at
  // point (3 + 1) % 4 = 0. The list must not be empty.
  return points[(i + 1) % points.size()];
}
}  // namespace

// The whole part of the parameter picks the segment, the fraction the place on it. On the closed
// square (0,0,0), (4,0,0), (4,4,0), (0,4,0), parameter 3.25 lies a quarter of the way from vertex
// 3 back to vertex 0, at (0,3,0).
int pointAt(const std::vector<QeGePoint3d>& points, bool closed, double param, QeGePoint3d& point) {
  if (param < -1e-10 || points.empty()) return eQeInvalidInput;
  if (param < 0.0) param = 0.0;
  const double whole = std::trunc(param);
  const double f = param - whole;
  const std::size_t k = static_cast<std::size_t>(whole);
  const std::size_t n = points.size();
  // Parameter k names vertex k; a closed polyline's last one is the first again.
  if (k > n - 1 && !(closed && k == n)) return eQeInvalidInput;
  const QeGePoint3d& p = points[k % n];
  // A fraction within 1e-10 counts as the vertex itself. The end of an open polyline needs this:
  // with 4 vertices, a parameter a hair above 3 still gives the last vertex, though no segment
  // starts there.
  if (!(f > 1e-10)) {
    point = p;
    return 0;
  }
  // A real fraction needs a segment after vertex k: 3.5 on 4 open vertices fails, on 4 closed ones
  // it lies on the closing segment, and 4.5 fails for both.
  if (k + 1 >= n && !(closed && k + 1 == n)) return eQeInvalidInput;
  const QeGePoint3d& q = points[(k + 1) % n];
  point = p + (q - p) * f;
  return 0;
}

// Walks the segments, taking 1 off the parameter for each one passed. With segments of length 3
// and 4, parameter 1.5 adds 3, leaves 0.5, and adds 4 * 0.5 for a distance of 5.
int distanceAt(const std::vector<QeGePoint3d>& points, bool closed, double param, double& distance) {
  distance = 0.0;
  if (param < -1e-10) return eQeInvalidInput;
  if (points.empty()) return eQeDegenerateGeometry;
  const std::size_t segments = segmentCount(points, closed);
  for (std::size_t i = 0; i < segments; ++i) {
    const double length = (segmentEnd(points, i) - points[i]).length();
    // The slack lets a parameter that should be exactly 1 end in this segment, so the last vertex
    // of an open polyline is reached without a further segment.
    if (param <= 1.0000000001) {
      distance += length * std::fmax(param, 0.0);
      return 0;
    }
    distance += length;
    param -= 1.0;
  }
  // Reached when the segments run out. A single open vertex gets here at once and accepts only
  // parameter 0; past the end, the call fails with the full length left in distance.
  return std::fabs(param) <= 1e-10 ? 0 : eQeInvalidInput;
}

// The inverse of distanceAt: segments of length 3 and 4 with distance 5 pass the first, leave 2,
// and give 1 + 2 / 4 = 1.5.
int paramAtDistance(const std::vector<QeGePoint3d>& points, bool closed, double distance, double& param) {
  param = 0.0;
  if (distance < -1e-10) return eQeInvalidInput;
  if (points.empty()) return eQeDegenerateGeometry;
  // One walk along the segments: a closed chain of zero length cannot be
  // walked again and again.
  const std::size_t segments = segmentCount(points, closed);
  for (std::size_t i = 0; i < segments; ++i) {
    const double length = (segmentEnd(points, i) - points[i]).length();
    if (distance <= length + 1e-10) {
      // A segment of zero length adds nothing and avoids a division by zero. The walk stops at the
      // first segment that can hold the distance, so among coinciding vertices the lowest
      // parameter is returned.
      param += length > 0.0 ? std::fmax(distance, 0.0) / length : 0.0;
      return 0;
    }
    param += 1.0;
    distance -= length;
  }
  return std::fabs(distance) <= 1e-10 ? 0 : eQeInvalidInput;
}

// Projects the point onto each segment and accepts it only when the projection coincides with it
// within 1e-10; this is not a nearest-point search. On (0,0,0), (10,0,0), (10,5,0), the point
// (10,2,0) misses segment 0, then gives t = 10 / 25 = 0.4 on segment 1, so 1.4. The first match
// wins, so the start of a closed polyline gives 0 and not its end parameter.
int paramAt(const std::vector<QeGePoint3d>& points, bool closed, const QeGePoint3d& point, double& param) {
  param = 0.0;
  if (points.empty()) return eQeNullExtents;
  const QeGeTolerance tol(1e-10, 1e-10);
  // One open vertex has no segment for the loop to visit, so it is compared directly.
  if (points.size() == 1) return points[0].isEqualTo(point, tol) ? 0 : eQeInvalidInput;
  const std::size_t segments = segmentCount(points, closed);
  for (std::size_t i = 0; i < segments; ++i) {
    const QeGePoint3d& p = points[i];
    const QeGePoint3d& q = segmentEnd(points, i);
    const QeGeVector3d d = q - p;
    const double length2 = d.lengthSqrd();
    // A segment without length has no direction to project on; the division below would be by
    // zero. It can only match at its start vertex.
    if (!(length2 > 0.0)) {
      if (p.isEqualTo(point, tol)) {
        param = static_cast<double>(i);
        return 0;
      }
      continue;
    }
    const double t = (point - p).dotProduct(d) / length2;
    if (t < -1e-10 || t > 1.0 + 1e-10) continue;
    // The clamp takes back the slack allowed above, so a point at a vertex never gets a parameter
    // outside its segment.
    const double tc = std::fmin(std::fmax(t, 0.0), 1.0);
    if (!(p + d * tc).isEqualTo(point, tol)) continue;
    param = static_cast<double>(i) + tc;
    return 0;
  }
  return eQeInvalidInput;
}

// The parameter grows by 1 per segment, so the derivative is the full vector from one vertex to
// the next, not a unit vector: (0,0,0) to (6,0,0) gives (6,0,0). At an inner vertex the segment
// that starts there counts.
int derivativeAt(const std::vector<QeGePoint3d>& points, bool closed, double param, QeGeVector3d& deriv) {
  if (param < -1e-10) return eQeInvalidInput;
  if (points.empty()) return eQeNullExtents;
  const std::size_t n = points.size();
  if (n == 1) {
    deriv = QeGeVector3d(0.0, 0.0, 0.0);
    return 0;
  }
  const double segments = static_cast<double>(n - 1);
  // A slightly negative parameter is caught before the cast, since a negative value has no place
  // in an unsigned index.
  const std::size_t k = param < 0.0 ? 0 : static_cast<std::size_t>(std::trunc(param));
  if (k < n - 1) {
    deriv = points[k + 1] - points[k];
    return 0;
  }
  if (!closed) {
    // No segment starts at the last vertex of an open polyline, so the one that ends there
    // supplies the derivative, and nothing beyond that vertex is accepted.
    if (std::fabs(param - segments) > 1e-10) return eQeInvalidInput;
    deriv = points[n - 1] - points[n - 2];
    return 0;
  }
  if (param > segments + 1.0 + 1e-10) return eQeInvalidInput;
  // Closing segment, for parameters from n - 1 to n.
  deriv = points[0] - points[n - 1];
  return 0;
}

}  // namespace qedbsegments

// ---------------------------------------------------------------------------
// Vertex

QeDb3dPolylineVertex::QeDb3dPolylineVertex(QeDbObjectImpl* impl) : QeDbVertex(impl) {}
QeDb3dPolylineVertex::~QeDb3dPolylineVertex() = default;
QeSmartPtr<QeDb3dPolylineVertex> QeDb3dPolylineVertex::createObject() {
  return qedbCreateObject<QeDb3dPolylineVertex>();
}

QeGePoint3d QeDb3dPolylineVertex::position() const {
  checkOpenForRead();
  return vertexImpl()->m_position;
}

void QeDb3dPolylineVertex::setPosition(const QeGePoint3d& position) {
  checkOpenForWrite();
  vertexImpl()->m_position = position;
}

// 1 for a control vertex, 2 for a fit vertex, 0 for a plain one. Flag 16 is tested first, so a
// vertex with both flags counts as control.
int QeDb3dPolylineVertexImpl::vertexType() const {
  return (m_vertexFlags & 16) ? 1 : (m_vertexFlags & 8) ? 2 : 0;
}

void QeDb3dPolylineVertexImpl::setVertexType(int type) {
  if (type < 0 || type > 2) throw QeError(eQeInvalidInput);
  // 24 is 16 + 8: both kind flags go before one is set, so the kinds exclude each other, and the
  // other bits stay. Flags 40 set to type 1 become 32, then 48.
  m_vertexFlags = static_cast<std::uint8_t>(m_vertexFlags & ~24);
  if (type == 1) m_vertexFlags |= 16;
  if (type == 2) m_vertexFlags |= 8;
}

int QeDb3dPolylineVertex::vertexType() const {
  checkOpenForRead();
  return vertexImpl()->vertexType();
}

void QeDb3dPolylineVertex::setVertexType(int type) {
  // Tested ahead of the open check, so a bad type throws before the vertex is asked for write
  // access.
  if (type < 0 || type > 2) throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  vertexImpl()->setVertexType(type);
}

// Any matrix will do, non-uniform scaling included, because a position has no widths or bulges to
// distort. The extended data has to follow the same matrix.
int QeDb3dPolylineVertex::transformByImpl(const QeGeMatrix3d& matrix) {
  checkOpenForWrite();
  vertexImpl()->m_position.transformBy(matrix);
  transformXData(matrix);
  return 0;
}

// ---------------------------------------------------------------------------
// Polyline

bool QeDb3dPolylineImpl::isAllowed(const QeRxClass* cls) const {
  return cls && cls->inheritsFrom(QeDb3dPolylineVertex::desc());
}

void QeDb3dPolylineImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  // The base's part is done on every load; only the caching below depends on the conditions.
  QePolylineBaseImpl::restoreRoundTripData(object, loadArg, version);
  QeDbDatabase* db = database();
  // The DWG reader is still inside the polyline here; it caches what it
  // read once the whole file is in.
  if (!db || (loadArg != 1 && db->isBeingLoaded())) return;
  if (qedbPolylineSettings(db).plineCache) buildVertexCache(static_cast<QeDb3dPolyline*>(object));
}

QeSmartPtr<QePlineCacheResolver> QeDb3dPolylineImpl::newResolver(QeDbStub* stub, std::size_t index) const {
  return Qe3dPolylineCacheResolver::create(stub, index);
}

void QeDb3dPolylineImpl::buildVertexCache(QeDb3dPolyline* polyline) {
  cacheVertices(polyline, QeDb3dPolylineCache::create());
}

// Runs the chain's own audit first, then looks for a polyline marked as spline-fit whose vertices
// do not bear that out, and last for too few vertices. Without auditInfo only the chain's audit is
// done.
void QeDb3dPolylineImpl::audit(QeAuditInfo* auditInfo) {
  QePolylineBaseImpl::audit(auditInfo);
  if (!auditInfo) return;
  int found = 0;
  // Spline-fit, but its first vertices are neither fit nor control ones.
  bool simple = true;
  int looked = 0;
  // Two vertices are enough to judge by. One that does not open, or is of another class, leaves
  // the verdict as it was, so an empty chain counts as simple.
  for (QeDbObjectIteratorPtr it = newIterator(); it && !it->done() && looked < 2; it->step(), ++looked) {
    QeDbObjectPtr object = it->entity(QeDb::kForRead, false);
    if (auto* vertex = object ? QeDb3dPolylineVertex::cast(object.get()).get() : nullptr)
      simple = simple && (vertex->vertexImpl()->m_vertexFlags & (8 | 16)) == 0;
  }
  if (simple && (m_polylineFlags & 4)) {
    QeDbObjectPtr owner;
    // The object is opened only to be named in the message; if that fails, the fit type is neither
    // reported nor changed.
    if (objectId().openObject(owner, QeDb::kForRead, true) == 0) {
      auditInfo->printErrorForObject(owner.get(), QeString(u"Fit type"), QeString(u"Invalid"),
                                     QeString(u"Set to k3dSimplePoly"));
      ++found;
      if (auditInfo->isFixing()) {
        // Flag and smooth type are cleared together: polyType takes both into account, and the
        // smooth type is filed on its own.
        m_polylineFlags = static_cast<std::uint16_t>(m_polylineFlags & ~4);
        m_smoothType = 0;
      }
    }
  }
  found += auditTwoVertices<QeDb3dPolylineVertex>(auditInfo);
  auditInfo->addErrorsFound(found);
  if (auditInfo->isFixing()) auditInfo->addErrorsFixed(found);
}

QeDb3dPolyline::QeDb3dPolyline(QeDbObjectImpl* impl) : QeDbCurve(impl) {}
QeDb3dPolyline::~QeDb3dPolyline() = default;
QeSmartPtr<QeDb3dPolyline> QeDb3dPolyline::createObject() { return qedbCreateObject<QeDb3dPolyline>(); }

QeDbObjectId QeDb3dPolyline::appendVertex(QeDb3dPolylineVertex* vertex) {
  checkOpenForWrite();
  return polylineImpl()->appendEntity(vertex);
}

QeDbObjectIteratorPtr QeDb3dPolyline::vertexIterator() const {
  checkOpenForRead();
  return polylineImpl()->newIterator();
}

// 0 simple, 1 quadratic, 2 cubic. Flag 4 alone is not enough: with a smooth type other than 5 or 6
// the polyline still counts as simple, and without the flag the smooth type is ignored.
int QeDb3dPolyline::polyType() const {
  checkOpenForRead();
  const QeDb3dPolylineImpl* p = polylineImpl();
  if (!(p->m_polylineFlags & 4)) return 0;
  return p->m_smoothType == 5 ? 1 : p->m_smoothType == 6 ? 2 : 0;
}

void QeDb3dPolyline::setClosed(bool closed) {
  checkOpenForWrite();
  std::uint16_t& f = polylineImpl()->m_polylineFlags;
  f = static_cast<std::uint16_t>(closed ? (f | 1) : (f & ~1));
}

bool QeDb3dPolyline::isClosed() const {
  checkOpenForRead();
  return (polylineImpl()->m_polylineFlags & 1) != 0;
}

// The points the curve runs through, in chain order, with control vertices left out. Each call
// opens the whole chain again, so code that needs many parameters does better to take the list
// once and call qedbsegments itself.
std::vector<QeGePoint3d> QeDb3dPolyline::curvePoints() const {
  checkOpenForRead();
  std::vector<QeGePoint3d> points;
  forEachVertex(polylineImpl(), QeDb::kForRead, [&](QeDb3dPolylineVertex* v) {
    if (!(vertexOf(v)->m_vertexFlags & 16)) points.push_back(vertexOf(v)->m_position);
  });
  return points;
}

bool QeDb3dPolyline::isPlanar() const {
  QeGePoint3d origin;
  QeGeVector3d normal;
  const int rc = getPlane(origin, normal);
  // Fewer than three vertices, or points that fix no single plane, count as planar too; only other
  // failures of getPlane mean no.
  return rc == 0 || rc == eQeDegenerateGeometry;
}

// Uses all vertices, the spline frame's too, unlike curvePoints: a flat curve with a frame that
// leaves its plane is not planar. Origin and normal are set only on success.
int QeDb3dPolyline::getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const {
  checkOpenForRead();
  QeGePoint3dArray points;
  forEachVertex(polylineImpl(), QeDb::kForRead, [&](QeDb3dPolylineVertex* v) { points.append(vertexOf(v)->m_position); });
  if (points.size() < 3) return eQeDegenerateGeometry;
  QeGePlane plane;
  const int rc = qeGeCalculatePlane(points, plane);
  if (rc == 0) {
    origin = plane.pointOnPlane();
    normal = plane.normal();
    return 0;
  }
  return rc == 12 ? eQeNonCoplanarGeometry : eQeDegenerateGeometry;
}

int QeDb3dPolyline::transformByImpl(const QeGeMatrix3d& matrix) {
  checkOpenForWrite();
  // Control vertices are moved as well, so that the frame stays with its curve.
  forEachVertex(polylineImpl(), QeDb::kForWrite, [&](QeDb3dPolylineVertex* v) { v->transformBy(matrix); });
  transformXData(matrix);
  return 0;
}

bool QeDb3dPolyline::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  checkOpenForRead();
  std::vector<QeGePoint3d> curve;
  std::vector<QeGePoint3d> frame;
  // A cached polyline draws from its arrays, opening no vertex.
  if (const auto* cache = static_cast<const QeDb3dPolylineCache*>(polylineImpl()->m_vertexCache.get())) {
    for (std::size_t i = 0; i < cache->size(); ++i)
      (cache->isControl(i) ? frame : curve).push_back(cache->positions[i]);
  } else {
    forEachVertex(polylineImpl(), QeDb::kForRead, [&](QeDb3dPolylineVertex* v) {
      (vertexOf(v)->m_vertexFlags & 16 ? frame : curve).push_back(vertexOf(v)->m_position);
    });
  }
  // Nothing to draw is no failure.
  if (curve.empty() && frame.empty()) return true;
  QeDbDatabase* db = qedbsimple::drawingDatabase(this, worldDraw);
  if (db) worldDraw->subEntityTraits().setLineType(qedbsimple::continuousLinetype(db));
  if ((polylineImpl()->m_polylineFlags & 1) != 0) {
    // The first point is added again to close the line, so a closed triangle is drawn with 4
    // points. Curve and frame are closed separately, each on its own first point.
    if (!curve.empty()) curve.push_back(curve.front());
    if (!frame.empty()) frame.push_back(frame.front());
  }
  if (!curve.empty())
    worldDraw->geometry().polyline(static_cast<std::int32_t>(curve.size()), curve.data(), nullptr, 1);
  // The frame is shown when SPLFRAME is on, and also when there are only control vertices, as the
  // polyline would otherwise draw nothing.
  if (!frame.empty() && ((db && db->getSPLFRAME()) || curve.empty()))
    worldDraw->geometry().polyline(static_cast<std::int32_t>(frame.size()), frame.data(), nullptr, -1);
  return true;
}

// The number of vertices that markers can name. A polyline with 4 control and 9 fit vertices
// counts 9 with SPLFRAME off and 4 with it on; one that is not spline-fit counts every vertex.
int QeDb3dPolyline::countedVertices(std::size_t& count) const {
  checkOpenForRead();
  // Spline-fit: the fit vertices, or with the frame shown the others.
  const QeDb3dPolylineImpl* p = polylineImpl();
  const bool splineFit = (p->m_polylineFlags & 4) && (p->m_smoothType == 5 || p->m_smoothType == 6);
  bool frame = false;
  if (splineFit) {
    QeDbDatabase* db = database();
    // SPLFRAME is a setting of the database, so a spline-fit polyline outside one has no answer.
    if (!db) return eQeNotApplicable;
    frame = db->getSPLFRAME();
  }
  count = 0;
  forEachVertex(p, QeDb::kForRead, [&](QeDb3dPolylineVertex* v) {
    const bool fit = (vertexOf(v)->m_vertexFlags & 8) != 0;
    // With the frame hidden the fit vertices pass, with it shown the others do: the test is that
    // fit and frame differ.
    if (!splineFit || fit != frame) ++count;
  });
  return 0;
}

int QeDb3dPolyline::gsMarkersAtSubentPathImpl(const QeDbFullSubentPath& path, std::vector<std::int32_t>& markers) const {
  std::size_t count = 0;
  if (const int rc = countedVertices(count)) return rc;
  return qedbVertexMarker(path, count, markers);
}

// The pick point, view and insert stack are not used: marker and vertex count are enough to find
// the vertex.
int QeDb3dPolyline::subentPathsAtGsMarkerImpl(int type, std::int32_t marker, const QeGePoint3d&, const QeGeMatrix3d&,
                                              std::vector<QeDbFullSubentPath>& paths,
                                              const std::vector<QeDbObjectId>*) const {
  std::size_t count = 0;
  if (const int rc = countedVertices(count)) return rc;
  return qedbVertexPath(this, type, marker, count, paths);
}

// One line per segment, added behind what the caller's list already holds. Control vertices give
// no lines, since the points come from curvePoints; 4 points give 3 lines, or 4 when closed.
int QeDb3dPolyline::explodeImpl(std::vector<QeDbEntityPtr>& entities) const {
  const std::vector<QeGePoint3d> points = curvePoints();
  if (points.empty()) return eQeDegenerateGeometry;
  const bool closed = (polylineImpl()->m_polylineFlags & 1) != 0;
  auto addLine = [&](const QeGePoint3d& a, const QeGePoint3d& b) {
    QeDbLinePtr line = QeDbLine::createObject();
    line->setPropertiesFrom(this);
    line->setStartPoint(a);
    line->setEndPoint(b);
    entities.push_back(line);
  };
  // A lone open vertex becomes a line of zero length, so the result still shows where it was.
  if (points.size() == 1 && !closed) addLine(points[0], points[0]);
  for (std::size_t i = 0; i + 1 < points.size(); ++i) addLine(points[i], points[i + 1]);
  if (closed && points.size() > 1) addLine(points.back(), points.front());
  return 0;
}

int QeDb3dPolyline::explodeGeometry(std::vector<QeDbEntityPtr>& entities) const {
  checkOpenForRead();
  return qeGiExplodeAs(QeGiExplodeKind::kPolylineGeometry, this, entities);
}

void QeDb3dPolyline::onClose() {
  QeDbEntity::onClose();
  polylineImpl()->closeAfterChange();
}

int QeDb3dPolyline::endParamOfCurve(double& param) const {
  return qedbsegments::endParam(curvePoints().size(), isClosed(), param);
}

int QeDb3dPolyline::startPointOfCurve(QeGePoint3d& point) const {
  const std::vector<QeGePoint3d> points = curvePoints();
  if (points.empty()) return eQeDegenerateGeometry;
  point = points.front();
  return 0;
}

int QeDb3dPolyline::endPointOfCurve(QeGePoint3d& point) const {
  const std::vector<QeGePoint3d> points = curvePoints();
  if (points.empty()) return eQeDegenerateGeometry;
  // A closed curve ends where it starts, in line with pointAtParam at the end parameter.
  point = isClosed() ? points.front() : points.back();
  return 0;
}

int QeDb3dPolyline::pointAtParam(double param, QeGePoint3d& point) const {
  return qedbsegments::pointAt(curvePoints(), isClosed(), param, point);
}

int QeDb3dPolyline::paramAtPoint(const QeGePoint3d& point, double& param) const {
  return qedbsegments::paramAt(curvePoints(), isClosed(), point, param);
}

int QeDb3dPolyline::distanceAtParam(double param, double& distance) const {
  return qedbsegments::distanceAt(curvePoints(), isClosed(), param, distance);
}

int QeDb3dPolyline::paramAtDistance(double distance, double& param) const {
  return qedbsegments::paramAtDistance(curvePoints(), isClosed(), distance, param);
}

int QeDb3dPolyline::firstDerivative(double param, QeGeVector3d& deriv) const {
  return qedbsegments::derivativeAt(curvePoints(), isClosed(), param, deriv);
}

// Straight segments have no second derivative but zero; the parameter is not looked at, so no
// value of it is refused.
int QeDb3dPolyline::secondDerivative(double, QeGeVector3d& deriv) const {
  checkOpenForRead();
  deriv = QeGeVector3d(0.0, 0.0, 0.0);
  return 0;
}

// The area of the curve points, frame left out. The closed flag plays no part, so the same
// vertices give the same result open or closed, and area is written only on success.
int QeDb3dPolyline::enclosedArea(double& area) const {
  const std::vector<QeGePoint3d> points = curvePoints();
  QeGePoint3dArray array;
  for (const QeGePoint3d& p : points) array.append(p);
  const QeGePolyline3d polyline(array);
  QeGeInterval interval;
  polyline.getInterval(interval);
  double value = 0.0;
  if (!polyline.area(interval.lowerBound(), interval.upperBound(), value, QeGeTolerance(1e-12, 1e-12)))
    return eQeNotApplicable;
  area = value;
  return 0;
}

// ---------------------------------------------------------------------------
// Field lists

namespace {

// Through the implementation: the polygon mesh vertex files the same fields.
#define QE3V_MEMBER(member) \
  qefw::ref([](const QeDbObject* o, int) { return &static_cast<QeDb3dPolylineVertexImpl*>(o->impl())->member; })
#define QE3P_MEMBER(member) QEFW_MEMBER(QeDb3dPolyline, polylineImpl, member)

QeGePoint3d* positionOf(QeDbObject* o) { return &vertexOf(o)->m_position; }

const QeDbFieldHook kVertexR12StartHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk& w) {
                                          // Release 12 gives the coordinates as separate groups,
                                          // so the position starts at zero and one the file leaves
                                          // out stays 0 instead of keeping an earlier value.
                                          vertexOf(o)->m_position = QeGePoint3d();
                                          qedbsimple::resetR12Walk(w);
                                        }};
const QeDbFieldHook kVertexR12FinishHook{
    nullptr, nullptr,
    [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk& w) {
      double elevation = 0.0;
      // The elevation only stands in for a missing z: elevation 5 without a z gives 5, while a z
      // given as 0 stays 0. This can be decided only once all groups are read, hence a finish
      // hook.
      if (qedbsimple::r12Elevation(w, elevation) && !qedbsimple::r12ZGiven(w, 0)) vertexOf(o)->m_position.z = elevation;
    },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      const QeDb3dPolylineVertexImpl* v = vertexOf(o);
      f->wrPoint3d(qedxfcode::kFirstPoint, v->m_position);
      // Always, as in the later forms: left out at 0, they would read back as 32.
      f->wrInt16(qedxfcode::kFlags, v->m_vertexFlags);
    }};

// The groups of a polyline record a vertex has no use for: the bag only.
const QeDbFieldHook kVertexBagWidthsHook{nullptr, nullptr, nullptr,
                                         [](const QeDbObject*, QeDbDxfFiler* f, QeDbFieldWalk&) {
                                           if (f->filerType() != QeDbFilerType::kBag) return;
                                           f->wrDouble(40, 0.0);
                                           f->wrDouble(41, 0.0);
                                           f->wrDouble(42, 0.0);
                                         }};
const QeDbFieldHook kVertexBagTailHook{nullptr, nullptr, nullptr,
                                       [](const QeDbObject*, QeDbDxfFiler* f, QeDbFieldWalk&) {
                                         if (f->filerType() != QeDbFilerType::kBag) return;
                                         f->wrDouble(50, 0.0);
                                         for (int code = 71; code <= 74; ++code) f->wrInt16(code, 0);
                                       }};

// DWG: a byte of the spline kind, 1 quadratic or 2 cubic (which the flags
// then mark as fitted), and a byte of the flags, of which only the closed
// bit is written.
struct DwgFlags {
  // Two bytes seen as one word: the low one holds the spline kind, the high one the flags. A
  // closed cubic polyline, smooth type 6 and flags 5, is written as 2 and 1; reading sets smooth
  // type 6, flag 1 from the second byte and flag 4 from the first.
  static constexpr qefw::FileBit kBits[] = {
      qefw::bitIs(0x01, QE3P_MEMBER(m_smoothType), 5),
      qefw::bitIs(0x02, QE3P_MEMBER(m_smoothType), 6),
      qefw::field(0xFF00, QE3P_MEMBER(m_polylineFlags), 0x1),
      qefw::alsoSets(0x03, QE3P_MEMBER(m_polylineFlags), 0x4),
  };
};

const QeDbFieldHook kChainHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { polylineOf(o)->dwgInList(f); },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { polylineOf(o)->dwgOutList(f); }};

// 66 and the origin: vertices follow.
const QeDbFieldHook kHeadHook{nullptr, nullptr, nullptr, [](const QeDbObject*, QeDbDxfFiler* f, QeDbFieldWalk&) {
                                // Both values are fixed and are skipped on reading. Formats up to
                                // AC1004 get the 66 but no origin.
                                f->wrInt16(qedxfcode::kFollowFlag, 1);
                                if (f->dwgVersion() > QeDbVersion::kAC1004) f->wrPoint3d(qedxfcode::kFirstPoint, QeGePoint3d());
                              }};
// The groups after 70; the bag gets them all, in its own order.
void writeTail(const QeDbObject* o, QeDbDxfFiler* f, bool r12) {
  const QeDb3dPolylineImpl* p = polylineOf(o);
  const bool bag = f->filerType() == QeDbFilerType::kBag;
  const bool all = bag || f->includesDefaultValues();
  // The bag takes a fixed order with the normal ahead of the counts, so it is written apart and
  // returns before the version tests.
  if (bag) {
    f->wrDouble(40, 0.0);
    f->wrDouble(41, 0.0);
    f->wrVector3d(qedxfcode::kNormal, QeGeVector3d(0.0, 0.0, 1.0));
    for (int code = 71; code <= 74; ++code) f->wrInt16(code, 0);
    f->wrInt16(75, p->m_smoothType);
    return;
  }
  if (all) {
    f->wrDouble(40, 0.0);
    f->wrDouble(41, 0.0);
  }
  // Formats up to AC1004 end here: no counts, smooth type or normal.
  if (f->dwgVersion() <= QeDbVersion::kAC1004) return;
  if (all)
    for (int code = 71; code <= 74; ++code) f->wrInt16(code, 0);
  // Apart from the bag, a smooth type of 0 is left out unless the filer asks for default values.
  if (all || p->m_smoothType != 0) f->wrInt16(75, p->m_smoothType);
  if (all && !r12) f->wrVector3d(qedxfcode::kNormal, QeGeVector3d(0.0, 0.0, 1.0));
}
const QeDbFieldHook kTailHook{nullptr, nullptr, nullptr, [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
                                writeTail(o, f, false);
                              }};
const QeDbFieldHook kR12OutHook{nullptr, nullptr, nullptr, [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
                                  f->wrPoint3d(qedxfcode::kFirstPoint, QeGePoint3d());
                                  f->wrInt16(qedxfcode::kFollowFlag, 1);
                                  // Flag 8 tells a DXF reader that this POLYLINE is a 3D one, as
                                  // the record name is shared with other kinds. It is added on
                                  // output only: a closed polyline with flags 1 is written as 9.
                                  f->wrInt16(qedxfcode::kFlags,
                                             static_cast<std::int16_t>(polylineOf(o)->m_polylineFlags | 8));
                                  writeTail(o, f, true);
                                }};

// The vertex: flags and position in DWG; DXF writes the position first and
// the polyline groups a vertex has no use for to the bag; release 12 reads
// the position one coordinate at a time.
const QeDbDescribedFields& vertexFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  using W = QeDbFieldWhen;
  namespace c = qedxfcode;
  constexpr std::uint8_t kDwgDxf = kQeDbFieldDwg | kQeDbFieldDxf;
  constexpr std::uint8_t kR12 = kQeDbFieldR12;
  // The order of the rows is the order of the DWG data, so flags must stay ahead of the position.
  // For DXF, dxfBefore moves the flags behind the position, which also puts them between the two
  // bag hooks. The release 12 flags row is for reading only; the finish hook writes them.
  static const QeDbFieldEntry entries[] = {
      QEDB_VERTEX_MARKERS,
      qefw::only(kR12, qefw::start("zero position", kVertexR12StartHook)),
      // Always: a vertex starts at 32, so flags left out at 0 would read back as 32.
      qefw::only(kDwgDxf, qefw::dxfBefore("tangent and indices",
                                          qefw::value("flags", T::kUInt8, K::kRC, c::kFlags,
                                                      QE3V_MEMBER(m_vertexFlags)))),
      qefw::only(kDwgDxf, qefw::value("position", T::kPoint3d, K::k3BD, c::kFirstPoint, QE3V_MEMBER(m_position))),
      qefw::only(kQeDbFieldDxf, qefw::hook("widths and bulge", kVertexBagWidthsHook)),
      qefw::only(kQeDbFieldDxf, qefw::hook("tangent and indices", kVertexBagTailHook)),
      QESIMPLE_R12_ONLY_POINT(&positionOf, 0),
      qefw::only(kR12, QESIMPLE_R12_ELEVATION),
      qefw::only(kR12, qefw::skip(c::kPaperSpace)),
      qefw::only(kR12, qefw::value("flags", T::kUInt8, K::kNone, c::kFlags, QE3V_MEMBER(m_vertexFlags), W::kNever)),
      qefw::only(kR12, qefw::finish("elevation", kVertexR12FinishHook)),
  };
  static const QeDbDescribedFields fields(
      {"AcDb3dPolylineVertex", "VERTEX", entries, qedbsimple::otherGroup, qedbsimple::otherR12Group});
  return fields;
}

// The polyline: its flags and chain in DWG; DXF writes its groups through
// hooks, the bag every one.
const QeDbDescribedFields& polylineFields() {
  constexpr std::uint8_t kR12 = kQeDbFieldR12;
  // Groups that carry fixed values when written are skipped on reading. The smooth type row never
  // writes, because the tail hook and the release 12 hook put group 75 in its place; it is there
  // so that the group is read.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDb3dPolyline"),
      qefw::ofObject<qefwkind::FileBits<DwgFlags, QeDwgKind::kRC, QeDwgKind::kRC>>("spline and closed flags"),
      qefw::hook("chain", kChainHook),
      qefw::only(kQeDbFieldDxf, qefw::hook("follows and origin", kHeadHook)),
      qefw::only(kR12, qefw::hook("groups", kR12OutHook)),
      qefw::dxfOnly(qefw::value<qefwkind::FlagWordWith<8>>("flags", qedxfcode::kFlags, QE3P_MEMBER(m_polylineFlags))),
      qefw::only(kQeDbFieldDxf, qefw::hook("widths, counts, smooth type, normal", kTailHook)),
      qefw::value("smooth type", QeDbFieldType::kInt16, QeDwgKind::kNone, 75, QE3P_MEMBER(m_smoothType),
                  QeDbFieldWhen::kNever),
      qefw::skip(10), qefw::skip(40), qefw::skip(41), qefw::skip(66), qefw::skip(71), qefw::skip(72),
      qefw::skip(73), qefw::skip(74), qefw::skip(210),
      qefw::only(kR12, qefw::skip(20)), qefw::only(kR12, qefw::skip(30)), qefw::only(kR12, qefw::skip(39)),
      qefw::only(kR12, qefw::skip(220)), qefw::only(kR12, qefw::skip(230)),
  };
  static const QeDbDescribedFields fields(
      {"AcDb3dPolyline", "POLYLINE", entries, qedbsimple::otherGroup, qedbsimple::otherR12Group});
  return fields;
}

}  // namespace

const QeDbFieldStepList& QeDb3dPolylineVertex::dwgFieldList() { return vertexFields().dwg(); }
const QeDbFieldStepList& QeDb3dPolylineVertex::dxfFieldList() { return vertexFields().dxf(); }
const QeDbFieldStepList& QeDb3dPolylineVertex::dxfR12FieldList() { return vertexFields().r12(); }
const QeDbDescribedFields& QeDb3dPolylineVertex::fields() { return vertexFields(); }

const QeDbDescribedFields& qedb3dPolylineFields() { return polylineFields(); }

void QeDb3dPolyline::writeDxf(QeDbDxfFiler* filer) const {
  QeDbEntity::writeDxf(filer);
  // The vertices have to follow the polyline's own record, which announces them with its group 66.
  qedbWriteVertexChainDxf(polylineImpl(), filer);
}

#undef QE3V_MEMBER
#undef QE3P_MEMBER

void QeDb3dPolylineVertex::readVertexDxf(QeDbDxfFiler* filer) { qedbFieldsReadDxf(dxfFieldList(), this, filer); }
void QeDb3dPolylineVertex::writeVertexDxf(QeDbDxfFiler* filer) const { qedbFieldsWriteDxf(dxfFieldList(), this, filer); }

QESIMPLE_DEFINE_DWG_FILING(QeDb3dPolylineVertex)
QESIMPLE_DEFINE_R12_FILING(QeDb3dPolylineVertex)
