/*
 * Turns bare point lists and arcs into database entities, keeping no state between calls. A point
 * list goes through planeOf, which takes its normal from polygonNormal, and the answer decides
 * between a 2D polyline in plane coordinates and a 3D one in world points. outlinePiece runs the
 * same path and then forces closure, while arcFillPiece builds a hatch boundary in the plane of
 * its arc. Traits are given here only to vertices, through the callback, and not to the returned
 * entity.
 */
#include "database/entities/QeGiExplodePieces.h"

#include <algorithm>
#include <cmath>

#include "database/entities/curves/QeDb2dPolyline.h"
#include "database/entities/curves/QeDb3dPolyline.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/hatch/QeDbHatch.h"
#include "geometry/QeGeCircArc2d.h"
#include "geometry/QeGeLineSeg2d.h"

namespace qegiexplode {

// For the bow-tie (0,0), (2,0), (0,2), (2,2) the fan triangles give z = 4 and z = -4: the plain
// sum is zero, so the opposing part alone answers (0,0,-1). When every triangle is degenerate both
// sums are zero and the answer is +Z, which says nothing about the points.
QeGeVector3d polygonNormal(std::int32_t count, const QeGePoint3d* points) {
  QeGeVector3d agree, oppose;
  for (std::int32_t i = 1; i + 1 < count; ++i) {
    const QeGeVector3d c = (points[i] - points[0]).crossProduct(points[i + 1] - points[0]);
    if (c.dotProduct(agree) >= 0.0)
      agree += c;
    else
      oppose += c;
  }
  QeGeVector3d total = agree + oppose;
  if (total.length() < 1e-300) total = oppose;
  return total.length() < 1e-300 ? QeGeVector3d(0.0, 0.0, 1.0) : total.normal();
}

bool planeOf(std::int32_t count, const QeGePoint3d* points, QeGeVector3d& normal) {
  if (count < 3) return false;
  normal = polygonNormal(count, points);
  QeGeVector3d probe = (points[1] - points[0]).crossProduct(points[count - 1] - points[0]);
  bool found = false;
  for (std::int32_t i = 1; i + 1 < count && !found; ++i) {
    probe = (points[i] - points[0]).crossProduct(points[i + 1] - points[0]);
    found = probe.length() > 1e-10;
  }
  // Collinear or coincident points fit many planes, so they are refused, although normal has
  // already been overwritten by then.
  if (!found) return false;
  double size = 0.0;
  for (std::int32_t i = 1; i < count; ++i) size = std::max(size, (points[i] - points[0]).length());
  // The tolerance grows with the distance from the first point, since rounding does too: 1e-4 for
  // a reach of 1e6, and never below 1e-10.
  const double tolerance = std::max(1e-10, size * 1e-10);
  for (std::int32_t i = 1; i < count; ++i)
    if (std::fabs((points[i] - points[0]).dotProduct(normal)) > tolerance) return false;
  return true;
}

QeDbEntityPtr polylinePiece(std::int32_t count, const QeGePoint3d* points, double thickness, bool raise,
                            const std::function<void(QeDbEntity*)>& vertexTraits, const QeGeVector3d* planeNormal) {
  if (count < 2 || !points) return QeDbEntityPtr();
  if (count == 2) {
    QeDbLinePtr line = newPiece<QeDbLine>(raise);
    if (!line) return QeDbEntityPtr();
    line->setStartPoint(points[0]);
    line->setEndPoint(points[1]);
    if (planeNormal && planeNormal->length() > 1e-12) line->setNormal(planeNormal->normal());
    if (thickness != 0.0) line->setThickness(thickness);
    return line;
  }
  const bool closed = points[0].isEqualTo(points[count - 1]);
  // The repeated last point is dropped and the closed flag stands in for it. A closed list of
  // three points leaves two, which planeOf refuses, so it becomes a 3D polyline.
  const std::int32_t used = closed ? count - 1 : count;
  QeGeVector3d normal;
  if (planeOf(used, points, normal)) {
    QeGeMatrix3d toPlane;
    const bool given = planeNormal && planeNormal->length() > 1e-12 && normal.isParallelTo(*planeNormal);
    if (given) normal = planeNormal->normal();
    const QeGeVector3d z(0.0, 0.0, 1.0);
    // The sign of a computed normal only reflects the winding, so -Z may be turned to +Z. A given
    // -Z must stay, because thickness is measured along it.
    if (given ? normal.isCodirectionalTo(z) : normal.isParallelTo(z)) {
      normal = QeGeVector3d(0.0, 0.0, 1.0);
    } else {
      toPlane = QeGeMatrix3d::worldToPlane(normal);
    }
    QeSmartPtr<QeDb2dPolyline> pline = newPiece<QeDb2dPolyline>(raise);
    if (!pline || !QeDb2dVertex::desc()) {
      if (raise) throw QeError(eQeNotInitializedYet);
      return QeDbEntityPtr();
    }
    pline->setNormal(normal);
    if (thickness != 0.0) pline->setThickness(thickness);
    QeGePoint3d first = points[0];
    first.transformBy(toPlane);
    // A square at z = 5 with normal +Z gets elevation 5 and vertices at z = 0: the height is held
    // once, by the polyline.
    pline->setElevation(first.z);
    for (std::int32_t i = 0; i < used; ++i) {
      QeGePoint3d p = points[i];
      p.transformBy(toPlane);
      p.z = 0.0;
      QeSmartPtr<QeDb2dVertex> vertex = QeDb2dVertex::createObject();
      if (vertexTraits) vertexTraits(vertex.get());
      vertex->setPosition(p);
      pline->appendVertex(vertex.get());
    }
    if (closed) pline->setClosedFlag();
    return pline;
  }
  QeSmartPtr<QeDb3dPolyline> pline = newPiece<QeDb3dPolyline>(raise);
  if (!pline || !QeDb3dPolylineVertex::desc()) {
    if (raise) throw QeError(eQeNotInitializedYet);
    return QeDbEntityPtr();
  }
  for (std::int32_t i = 0; i < used; ++i) {
    QeSmartPtr<QeDb3dPolylineVertex> vertex = QeDb3dPolylineVertex::createObject();
    if (vertexTraits) vertexTraits(vertex.get());
    vertex->setPosition(points[i]);
    pline->appendVertex(vertex.get());
  }
  if (closed) pline->setClosed(true);
  return pline;
}

QeDbEntityPtr outlinePiece(std::int32_t count, const QeGePoint3d* points, double thickness, bool raise,
                           const std::function<void(QeDbEntity*)>& vertexTraits, const QeGeVector3d* planeNormal) {
  QeDbEntityPtr made = polylinePiece(count, points, thickness, raise, vertexTraits, planeNormal);
  // A two-point outline is a line, which matches neither cast and is returned as it is; so is a
  // null piece.
  if (auto* flat = dynamic_cast<QeDb2dPolyline*>(made.get()))
    flat->setClosedFlag();
  else if (auto* skew = dynamic_cast<QeDb3dPolyline*>(made.get()))
    skew->setClosed(true);
  return made;
}

QeSmartPtr<QeDbHatch> arcFillPiece(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                   double startAngle, double endAngle, std::int32_t arcType, bool raise) {
  if (arcType != 1 && arcType != 2) return QeSmartPtr<QeDbHatch>();
  QeSmartPtr<QeDbHatch> hatch = newPiece<QeDbHatch>(raise);
  if (!hatch) return hatch;
  // Bounded by the arc and the segments that close it: to the centre for
  // a sector, across for a chord.
  QeGePoint3d c3 = center;
  c3.transformBy(QeGeMatrix3d::worldToPlane(normal));
  const QeGePoint2d c(c3.x, c3.y);
  const QeGePoint2d p0(c.x + radius * std::cos(startAngle), c.y + radius * std::sin(startAngle));
  const QeGePoint2d p1(c.x + radius * std::cos(endAngle), c.y + radius * std::sin(endAngle));
  QeHatchEdges edges;
  // Each edge starts where the one before ends. With centre (0,0), radius 2 and angles 0 to 90
  // degrees, a sector runs along the arc to (0,2), then to (0,0) and back to (2,0); a chord goes
  // straight from (0,2) to (2,0).
  edges.push_back(std::make_unique<QeGeCircArc2d>(c, radius, startAngle, endAngle));
  if (arcType == 1) {
    edges.push_back(std::make_unique<QeGeLineSeg2d>(p1, c));
    edges.push_back(std::make_unique<QeGeLineSeg2d>(c, p0));
  } else {
    edges.push_back(std::make_unique<QeGeLineSeg2d>(p1, p0));
  }
  hatch->setNormal(normal);
  // At the arc's height: a hatch left at elevation 0 would lie elsewhere.
  hatch->setElevation(c3.z);
  hatch->appendLoop(16, std::move(edges));
  hatch->setPattern(1, QeString(u"SOLID"));
  return hatch;
}

}  // namespace qegiexplode
