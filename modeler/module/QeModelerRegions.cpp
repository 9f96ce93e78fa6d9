/*
 * Turns database curves into geometry-engine curves, strings them into closed planar loops and
 * builds a one-face body from a loop. In qemodChainLoops, convert appends an entity's curves to
 * the open loop and reports the entity's two ends, which decide whether the loop goes on, closes
 * or breaks. qemodBuildRegionFromLoop relies on that chain order: it reads only where each curve
 * starts and takes the next start as its end.
 */
#include "modeler/module/QeModelerRegions.h"

#include <algorithm>
#include <cmath>

#include "database/core/QeDbObjectIterator.h"
#include "database/entities/curves/QeDb2dPolyline.h"
#include "database/entities/curves/QeDb3dPolyline.h"
#include "database/entities/curves/QeDbCircle.h"
#include "database/entities/curves/QeDbEllipse.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/curves/QeDbPolyline.h"
#include "database/entities/curves/QeDbSpline.h"
#include "geometry/QeGeCalculatePlane.h"
#include "geometry/QeGeCircArc3d.h"
#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeInterval.h"
#include "geometry/QeGeLineSeg3d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "geometry/QeGePlane.h"
#include "modeler/acis/AcisFile.h"
#include "modeler/acis/AcisGeometry.h"
#include "modeler/acis/AcisStream.h"
#include "modeler/acis/AcisTopology.h"

namespace {

// The start point serves as the reference direction, so the parameter runs from 0 at the start to
// the sweep at the end. The sweep is made positive first: from 270 to 30 degrees the difference is
// -240, and one added turn gives 120. Equal angles give a full turn.
std::unique_ptr<QeGeCurve3d> arcCurve(const QeDbArc& arc) {
  QeGePoint3d start;
  arc.startPointOfCurve(start);
  double sweep = arc.endAngle() - arc.startAngle();
  while (sweep <= 0.0) sweep += 2 * M_PI;
  return std::make_unique<QeGeCircArc3d>(arc.center(), arc.normal(), start - arc.center(), arc.radius(), 0.0, sweep);
}

QeGePoint3d startOf(const QeGeCurve3d& curve) {
  QeGePoint3d p;
  if (curve.hasStartPoint(p)) return p;
  QeGeInterval range(1e-12);
  curve.getInterval(range);
  return curve.evalPoint(range.lowerBound());
}

QeGePoint3d endOf(const QeGeCurve3d& curve) {
  QeGePoint3d p;
  if (curve.hasEndPoint(p)) return p;
  QeGeInterval range(1e-12);
  curve.getInterval(range);
  return curve.evalPoint(range.upperBound());
}

// The lines (and, with `arcs`, the arcs) of an exploded polyline appended;
// each then turned to run from the vertex it meets first.
void appendPieces(const QeDbEntity& polyline, bool arcs, const std::vector<QeGePoint3d>& vertices,
                  QeModelerCurveStore& store) {
  std::vector<QeDbEntityPtr> pieces;
  polyline.explode(pieces);
  const std::size_t first = store.size();
  for (const QeDbEntityPtr& piece : pieces) {
    if (auto* line = dynamic_cast<const QeDbLine*>(piece.get()))
      store.push_back(std::make_unique<QeGeLineSeg3d>(line->startPoint(), line->endPoint()));
    else if (auto* arc = dynamic_cast<const QeDbArc*>(piece.get()); arc && arcs)
      store.push_back(arcCurve(*arc));
  }
  // Piece k is matched with vertex k, counting from where this polyline's pieces begin in the
  // store. An arc entity runs counterclockwise about its normal, so a clockwise segment can come
  // back with its ends swapped; it is turned only when its end, and not its start, lies on the
  // vertex. An empty vertex list, as passed for a 3D polyline, turns nothing.
  for (std::size_t k = 0; k < vertices.size() && first + k < store.size(); ++k) {
    QeGeCurve3d& curve = *store[first + k];
    if (!startOf(curve).isEqualTo(vertices[k]) && endOf(curve).isEqualTo(vertices[k])) curve.reverseParam();
  }
}

std::vector<QeGePoint3d> vertexPositions(const QeDb2dPolyline& polyline) {
  std::vector<QeGePoint3d> out;
  QeDbObjectIteratorPtr it = polyline.vertexIterator();
  for (it->start(); !it->done(); it->step()) {
    QeDbObjectPtr object = it->entity();
    if (auto* v = dynamic_cast<QeDb2dVertex*>(object.get())) out.push_back(polyline.vertexPositionInWorld(v));
  }
  return out;
}

bool hasVertices(const QeDbObjectIteratorPtr& it) {
  if (!it) return false;
  it->start();
  return !it->done();
}

// The entity's curves appended, with its start and end; false for an entity
// that adds nothing (another class, or a polyline without vertices).
bool convert(const QeDbEntity* entity, QeModelerCurveStore& store, QeGePoint3d& s, QeGePoint3d& e) {
  auto* curve = dynamic_cast<const QeDbCurve*>(entity);
  if (!curve) return false;
  auto ends = [&] {
    curve->startPointOfCurve(s);
    curve->endPointOfCurve(e);
  };
  if (auto* pline2d = dynamic_cast<const QeDb2dPolyline*>(entity)) {
    if (!hasVertices(pline2d->vertexIterator())) return false;
    ends();
    appendPieces(*pline2d, true, vertexPositions(*pline2d), store);
    return true;
  }
  if (auto* pline3d = dynamic_cast<const QeDb3dPolyline*>(entity)) {
    if (!hasVertices(pline3d->vertexIterator())) return false;
    ends();
    appendPieces(*pline3d, false, {}, store);
    return true;
  }
  if (auto* pline = dynamic_cast<const QeDbPolyline*>(entity)) {
    if (pline->vertexCount() == 0) return false;
    ends();
    std::vector<QeGePoint3d> vertices;
    for (unsigned i = 0; i < pline->vertexCount(); ++i) {
      QeGePoint3d p;
      pline->pointAtParam(double(i), p);
      vertices.push_back(p);
    }
    store.reserve(store.size() + vertices.size() + (pline->isClosed() ? 1 : 0));
    appendPieces(*pline, true, vertices, store);
    return true;
  }
  if (auto* spline = dynamic_cast<const QeDbSpline*>(entity)) {
    ends();
    store.push_back(std::make_unique<QeGeNurbCurve3d>(spline->splineImpl()->curve()));
    return true;
  }
  if (auto* ellipse = dynamic_cast<const QeDbEllipse*>(entity)) {
    ends();
    store.push_back(std::make_unique<QeGeEllipArc3d>(ellipse->ellipseImpl()->arc()));
    return true;
  }
  // A circle starts and ends at the same point, so as the first curve of a loop it closes that
  // loop by itself.
  if (auto* circle = dynamic_cast<const QeDbCircle*>(entity)) {
    ends();
    store.push_back(std::make_unique<QeGeCircArc3d>(circle->center(), circle->normal(), circle->radius()));
    return true;
  }
  if (dynamic_cast<const QeDbLine*>(entity)) {
    ends();
    store.push_back(std::make_unique<QeGeLineSeg3d>(s, e));
    return true;
  }
  if (auto* arc = dynamic_cast<const QeDbArc*>(entity)) {
    ends();
    store.push_back(arcCurve(*arc));
    return true;
  }
  return false;
}

std::vector<const QeGeCurve3d*> pointers(const QeModelerCurveStore& store) {
  std::vector<const QeGeCurve3d*> out;
  for (const auto& c : store) out.push_back(c.get());
  return out;
}

}  // namespace

// Take the square (0,0), (1,0), (1,1), (0,1) given as four lines: the first sets loopStart to
// (0,0), the second and third start at previousEnd, and the fourth ends on loopStart, which closes
// the loop. The next curve may then start anywhere. Loops are appended, so what the caller's
// vector already holds stays.
int qemodChainLoops(const std::vector<const QeDbEntity*>& entities, std::vector<QeModelerCurveStore>& loops,
                    bool* leftOver) {
  if (leftOver) *leftOver = false;
  QeModelerCurveStore current;
  QeGePoint3d loopStart, previousEnd;
  bool newLoop = true;
  for (const QeDbEntity* entity : entities) {
    QeGePoint3d s, e;
    // Null and unsupported entities are passed over without breaking the chain, since previousEnd
    // keeps its value.
    if (!entity || !convert(entity, current, s, e)) continue;
    if (newLoop) loopStart = s;
    if (e.isEqualTo(loopStart)) {
      QeGePlane plane;
      const std::vector<const QeGeCurve3d*> curves = pointers(current);
      if (curves.empty() || qeGeCurvesPlane(curves.data(), int(curves.size()), plane) != 0) return eQeInvalidInput;
      loops.push_back(std::move(current));
      // A moved-from vector is only promised to be valid, not empty; the clear makes the next loop
      // start from nothing.
      current.clear();
      newLoop = true;
    } else if (newLoop) {
      newLoop = false;
    } else if (!previousEnd.isEqualTo(s)) {
      // A broken chain: what follows is not looked at.
      if (leftOver) *leftOver = true;
      return 0;
    }
    previousEnd = e;
  }
  if (leftOver && !current.empty()) *leftOver = true;
  return 0;
}

namespace {

// The parameter ranges on the plane of the curves' sample points. Curves
// sampled to nothing leave both ranges unbounded.
void planeEnvelope(const QeModelerCurveStore& curves, const QeGePlane& plane, ACIS::Interval& u, ACIS::Interval& v) {
  // Inverted infinities let the first sample replace both bounds. If no sample arrives, lo stays
  // above hi, which the test after the loops recognises. Samples at (0,0) and (2,1) give u from 0
  // to 2 and v from 0 to 1.
  double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
  for (const auto& c : curves) {
    QeGeInterval range(1e-12);
    c->getInterval(range);
    QeGePoint3dArray points;
    QeGeDoubleArray params;
    c->getSamplePoints(range.lowerBound(), range.upperBound(), 0.0, points, params);
    for (const QeGePoint3d& p : points) {
      const QeGePoint2d uv = plane.paramOf(p);
      lo[0] = std::min(lo[0], uv.x);
      hi[0] = std::max(hi[0], uv.x);
      lo[1] = std::min(lo[1], uv.y);
      hi[1] = std::max(hi[1], uv.y);
    }
  }
  if (lo[0] > hi[0] || lo[1] > hi[1]) {
    u = v = ACIS::Interval{false, false, 0.0, 0.0};
    return;
  }
  u = ACIS::Interval{true, true, lo[0], hi[0]};
  v = ACIS::Interval{true, true, lo[1], hi[1]};
}

}  // namespace

// Failures found here are thrown as ABException and end in one catch, which resets the file so
// that no half-built body stays in it. Other exception types pass through to the caller.
bool qemodBuildRegionFromLoop(ACIS::File& file, const QeModelerCurveStore& curves) {
  try {
    file.reset();
    if (curves.empty()) throw ACIS::ABException(2, "a region needs curves");
    auto* body = new ACIS::Body(&file);
    const std::vector<const QeGeCurve3d*> list = pointers(curves);
    QeGePlane plane;
    if (qeGeCurvesPlane(list.data(), int(list.size()), plane) != 0)
      throw ACIS::ABException(2, "the curves lie in no one plane");
    const std::size_t n = curves.size();
    std::vector<ACIS::Vertex*> vertices;
    for (const auto& c : curves) vertices.push_back(ACIS::makeVertex(&file, startOf(*c)));
    std::vector<ACIS::Coedge*> coedges;
    for (std::size_t i = 0; i < n; ++i) {
      auto* record = dynamic_cast<ACIS::Curve*>(ACIS::createCurveFromGe(&file, *curves[i]));
      if (!record) throw ACIS::ABException(2, "a curve of a kind a region cannot hold");
      // The modulo joins the last edge back to vertex 0: four curves give edges 0-1, 1-2, 2-3 and
      // 3-0. A single closed curve gets vertex 0 at both ends.
      auto* edge = new ACIS::Edge(record, vertices[i], vertices[(i + 1) % n], false);
      coedges.push_back(new ACIS::Coedge(edge, false));
    }
    auto* loop = new ACIS::Loop(coedges.data(), int(coedges.size()));
    body->makePlanar(loop, plane.pointOnPlane(), plane.normal());
    // The plane is bounded by where its curves lie on it.
    ACIS::Interval u, v;
    // The plane is made anew from the point and normal that makePlanar received, so the ranges are
    // measured along the axes those two values give, which may differ from the axes of the plane
    // found above.
    planeEnvelope(curves, QeGePlane(plane.pointOnPlane(), plane.normal()), u, v);
    body->lump()->shell()->face()->surface()->definition().setIntervals(u, v);
    file.rebuildBrepLists();
    return true;
  } catch (const ACIS::ABException&) {
    file.reset();
    return false;
  }
}
