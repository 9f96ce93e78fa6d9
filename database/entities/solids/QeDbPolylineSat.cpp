/*
 * Turns a 3D polyline into the SAT text of a wire body, and a modeler's wire back into a database
 * entity. Going out, vertices are collected by type and written as numbered records that refer to
 * each other as $number, so the place of a record and the numbers naming it must change together.
 * Coming back, the body is drawn through a vectorizer into a collector, and the collected curves
 * are chained end to end and read off as a spline, a 3D polyline or a lightweight polyline. The
 * reading off relies on the order and direction that chaining gives the curves.
 */
#include "database/entities/solids/QeDbPolylineSat.h"

#include <vector>

#include <cmath>
#include <memory>

#include "database/entities/curves/QeDb3dPolyline.h"
#include "database/entities/curves/QeDbPolyline.h"
#include "database/entities/curves/QeDbSpline.h"
#include "geometry/QeGeCalculatePlane.h"
#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeKnotVector.h"
#include "geometry/QeGeLineSeg3d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "geometry/QeGePlane.h"
#include "graphics/gi/QeGiBaseVectorizer.h"
#include "graphics/gi/QeGiGeometrySimplifier.h"
#include "kernel/QeFormat.h"

namespace {

// SAT strings are preceded by their length: 23 counts the name without its trailing space, which
// separates it from the next string. A changed name needs a changed number.
const char* const kBuilder = "23 Halvergild ACIS Builder ";
// Carries its own newline, so it is appended directly and not through line().
const char* const kTolerances = "1 9.9999999999999995e-007 1e-010 \n";

std::string real(double v) { return QeFormatNarrow("%.17f", v); }
std::string point(const QeGePoint3d& p) { return real(p.x) + " " + real(p.y) + " " + real(p.z); }
std::string vector(const QeGeVector3d& v) { return real(v.x) + " " + real(v.y) + " " + real(v.z); }

// Positions of the vertices of one type, in order.
std::vector<QeGePoint3d> verticesOfType(const QeDb3dPolyline* polyline, int type) {
  std::vector<QeGePoint3d> points;
  for (QeDbObjectIteratorPtr it = polyline->vertexIterator(); !it->done(); it->step()) {
    QeDbObjectPtr object = it->entity();
    // Whatever else the iterator yields fails the cast and is passed over.
    const auto* vertex = dynamic_cast<const QeDb3dPolylineVertex*>(object.get());
    if (vertex && vertex->vertexType() == type) points.push_back(vertex->position());
  }
  return points;
}

void line(std::string& sat, const std::string& text) {
  sat += text;
  sat += '\n';
}

int simpleSat(const QeDb3dPolyline* polyline, std::string& sat) {
  std::vector<QeGePoint3d> points = verticesOfType(polyline, 0);
  // A closed polyline gets its first point again as the end of one more edge: 4 corners give 5
  // points and 4 edges. If the last vertex already repeats the first, as in a ring that build()
  // made, nothing is added, which avoids an edge of no length.
  if (polyline->isClosed() && points.size() > 1 && !points.back().isEqualTo(points.front()))
    points.push_back(points.front());
  const int n = static_cast<int>(points.size());
  // One point makes a wire naming a coedge it never writes.
  if (n < 2) return eQeInvalidInput;
  // Cleared after the input check, so a refused polyline leaves the caller's text as it was.
  sat.clear();
  // The record count: 4 for body, lump, shell and wire, 5 for each of the n - 1 edges, and 2 for
  // the last point and vertex, which makes 5n + 1. Two points give 11 records, numbered 0 to 10.
  line(sat, QeFormatNarrow("400 %d 1 0 ", 5 * n + 1));
  line(sat, std::string(kBuilder) + "12 ACIS 4.00 NT 24 Thu Sep 27 10:12:43 2007 ");
  sat += kTolerances;
  line(sat, "-0 body $-1 $1 $-1 $-1 #");
  line(sat, "-1 lump $-1 $-1 $2 $0 #");
  line(sat, "-2 shell $-1 $-1 $-1 $-1 $3 $1 #");
  // $7 is the first coedge: the first edge's block starts at record 4 and its coedge is the fourth
  // record there.
  line(sat, "-3 wire $-1 $-1 $7 $2 $-1 out #");
  for (int i = 0; i + 1 < n; ++i) {
    // The block of edge i starts here and holds, in this order, its start point, start vertex,
    // edge, coedge and line. The offsets from k below depend on that order.
    const int k = 4 + 5 * i;
    const QeGePoint3d& p = points[static_cast<std::size_t>(i)];
    const QeGePoint3d& q = points[static_cast<std::size_t>(i) + 1];
    // Coedges link to their neighbours' coedges, 5 records away: k + 3 + 5 forwards and k + 3 - 5
    // backwards. The two ends of the chain name themselves instead.
    const int next = i + 2 < n ? k + 8 : k + 3;
    const int previous = i > 0 ? k - 2 : k + 3;
    line(sat, QeFormatNarrow("-%d point $-1 %s #", k, point(p).c_str()));
    line(sat, QeFormatNarrow("-%d vertex $-1 $%d $%d #", k + 1, k + 2, k));
    // The end vertex k + 6 is the start vertex of the next block, so neighbouring edges share it.
    // For the last edge it is the vertex written after the loop.
    line(sat, QeFormatNarrow("-%d edge $-1 $%d $%d $%d $%d forward #", k + 2, k + 1, k + 6, k + 3, k + 4));
    line(sat, QeFormatNarrow("-%d coedge $-1 $%d $%d $-1 $%d forward $3 $-1 #", k + 3, next, previous, k + 2));
    line(sat, QeFormatNarrow("-%d straight-curve $-1 %s %s I I #", k + 4, point(p).c_str(), vector(q - p).c_str()));
  }
  // The last point starts no edge, so its block has just a point and a vertex; k - 3 is the edge
  // of the block before, which ends here.
  const int k = 4 + 5 * (n - 1);
  line(sat, QeFormatNarrow("-%d point $-1 %s #", k, point(points.back()).c_str()));
  line(sat, QeFormatNarrow("-%d vertex $-1 $%d $%d #", k + 1, k - 3, k));
  line(sat, "End-of-ACIS-data #");
  return 0;
}

int splineSat(const QeDb3dPolyline* polyline, std::string& sat) {
  const std::vector<QeGePoint3d> points = verticesOfType(polyline, 1);
  const int degree = polyline->polyType() == 1 ? 2 : 3;
  const int n = static_cast<int>(points.size());
  // Fewer control points than degree + 1 give no knot vector.
  if (n < degree + 1) return eQeInvalidInput;
  // The number of distinct knots. With the end knots counted degree times and the inner ones once,
  // the multiplicities add up to n + degree - 1. For degree 3 and 5 points h is 3 and the knot
  // line reads "0 3 1 1 2 3", a sum of 7.
  const int h = n - degree + 1;
  sat.clear();
  line(sat, "400 11 1 0 ");
  line(sat, std::string(kBuilder) + "12 ACIS 4.00 NT 24 Thu Sep 27 15:01:47 2007 ");
  sat += kTolerances;
  // The single coedge names itself as next and previous, and the edge runs from vertex 6 to vertex
  // 7 along curve 8. These numbers are fixed because the body has 11 records whatever the number
  // of control points.
  for (const char* record :
       {"-0 body $-1 $1 $-1 $-1 #", "-1 lump $-1 $-1 $2 $0 #", "-2 shell $-1 $-1 $-1 $-1 $3 $1 #",
        "-3 wire $-1 $-1 $4 $2 $-1 out #", "-4 coedge $-1 $4 $4 $-1 $5 forward $3 $-1 #",
        "-5 edge $-1 $6 $7 $4 $8 forward #", "-6 vertex $-1 $5 $9 #", "-7 vertex $-1 $5 $10 #"})
    line(sat, record);
  line(sat, QeFormatNarrow("-8 intcurve-curve $-1 forward { exactcur nubs %d open %d ", degree, h));
  std::string knots = QeFormatNarrow("0 %d", degree);
  // With exactly degree + 1 points h is 2 and there are no inner knots, so this loop adds nothing.
  for (int v = 1; v <= h - 2; ++v) knots += QeFormatNarrow(" %d 1", v);
  knots += QeFormatNarrow(" %d %d", h - 1, degree);
  line(sat, knots);
  for (const QeGePoint3d& p : points) line(sat, point(p));
  sat += "0 \nnull_surface \nnull_surface \nnullbs \nnullbs \nI I \n0 \n";
  // The extra 0 line stands before the list of inner knots for a cubic and after it for a
  // quadratic.
  if (degree == 3) line(sat, "0");
  // The inner knots once more, led by their count: h = 4 gives "2 1 2 ".
  std::string counts = QeFormatNarrow("%d ", h - 2);
  for (int v = 1; v <= h - 2; ++v) counts += QeFormatNarrow("%d ", v);
  line(sat, counts);
  if (degree == 2) line(sat, "0");
  sat += "\nF 1 F 0 } I I #\n";
  // The full end multiplicity makes the curve start and end on its outer control points, so these
  // serve as the positions of the edge's vertices.
  line(sat, QeFormatNarrow("-9 point $-1 %s #", point(points.front()).c_str()));
  line(sat, QeFormatNarrow("-10 point $-1 %s #", point(points.back()).c_str()));
  line(sat, "End-of-ACIS-data #");
  return 0;
}

}  // namespace

int qedbSatFrom3dPolyline(const QeDb3dPolyline* polyline, std::string& sat) {
  if (!polyline) return eQeInvalidInput;
  return polyline->polyType() == 0 ? simpleSat(polyline, sat) : splineSat(polyline, sat);
}

int qedbBuildSatFrom3dPolyline(const QeDb3dPolyline* polyline, QeModelerGeometry* modeler) {
  std::string sat;
  // The polyline is judged before the modeler, and a refused polyline leaves the modeler
  // untouched.
  if (const int rc = qedbSatFrom3dPolyline(polyline, sat)) return rc;
  if (!modeler) return eQeInvalidInput;
  QeMemoryStreamPtr stream = QeMemoryStream::createNew(2048);
  stream->writeBytes(sat.data(), sat.size());
  // Writing leaves the stream at its end; without the rewind the modeler would start reading
  // there.
  stream->rewind();
  return modeler->in(stream.get(), nullptr, true);
}

// ---------------------------------------------------------------------------
// Back from a body: its wire drawn into a collector, chained, made an entity.

namespace {

// The one measure of touching ends for chaining, connection and closure; were they to differ, a
// chain just joined could count as broken.
bool same(const QeGePoint3d& a, const QeGePoint3d& b) { return a.distanceTo(b) <= 1e-8; }

QeGePoint3d startOf(const QeGeCurve3d& c) {
  QeGePoint3d p;
  c.hasStartPoint(p);
  return p;
}
QeGePoint3d endOf(const QeGeCurve3d& c) {
  QeGePoint3d p;
  c.hasEndPoint(p);
  return p;
}

// The curves a body's edges draw: lines from polylines, arcs and splines
// as they come.
class Segments : public QeGiGeometrySimplifier {
public:
  QeDbWireCurves curves;
  // A run of count points becomes count - 1 separate lines, so that chain() can turn and move them
  // one by one. Fewer than two points add nothing.
  void polylineProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d*, const QeGeVector3d*,
                    std::int32_t) override {
    for (std::int32_t i = 0; i + 1 < count; ++i) {
      curves.curves.push_back(std::make_unique<QeGeLineSeg3d>(points[i], points[i + 1]));
      ++curves.lines;
    }
  }
  void ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d*, std::int32_t, const QeGeVector3d*) override {
    // The list owns its curves, so the arc passed by reference is copied.
    curves.curves.push_back(std::make_unique<QeGeEllipArc3d>(arc));
    ++curves.arcs;
  }
  void nurbsProc(const QeGeNurbCurve3d& curve) override {
    curves.curves.push_back(std::make_unique<QeGeNurbCurve3d>(curve));
    ++curves.nurbs;
  }
};

// Gives a bare modeler the drawable form a vectorizer takes. The modeler is not owned and must
// outlive the drawing.
class BodyDrawable : public QeGiDrawable {
public:
  explicit BodyDrawable(QeModelerGeometry* modeler) : m_modeler(modeler) {}
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits*) const override { return kDrawableIsAnEntity; }
  bool drawWorldImpl(QeGiWorldDraw* draw) const override {
    // Edges only, no isolines.
    m_modeler->worldDraw(draw, 2, nullptr);
    return true;
  }

private:
  QeModelerGeometry* m_modeler;
};

QeDbEntityPtr splineOf(const QeGeNurbCurve3d& curve) {
  int degree = 0;
  bool rational = false, periodic = false;
  QeGeKnotVector knots;
  QeGePoint3dArray points;
  QeGeDoubleArray weights;
  curve.getDefinitionData(degree, rational, periodic, knots, points, weights);
  std::vector<QeGePoint3d> controls(points.asArrayPtr(), points.asArrayPtr() + points.length());
  std::vector<double> knotValues;
  for (int i = 0; i < knots.length(); ++i) knotValues.push_back(knots[i]);
  std::vector<double> weightValues;
  // Weights are taken over for a rational curve alone; otherwise the list stays empty.
  if (rational) weightValues.assign(weights.asArrayPtr(), weights.asArrayPtr() + weights.length());
  QeSmartPtr<QeDbSpline> spline = QeDbSpline::createObject();
  spline->setNurbsData(degree, rational, curve.isClosed(QeGeContext::gTol), periodic, controls, knotValues, 1e-9,
                       weightValues, 1e-10);
  return QeDbEntityPtr(spline.get());
}

}  // namespace

// Curves 0 to c form the chain at the start of each round, and the rest still wait in arrival
// order. For 0-1, 2-1 and 0-3 the second is reversed and put at the back, then the third is
// reversed and put at the front, which gives 3-0-1-2.
void QeDbWireCurves::chain() {
  const std::size_t m = curves.size();
  if (m < 2) return;
  std::size_t c = 0;
  while (c + 1 < m) {
    const QeGePoint3d front = startOf(*curves[0]);
    const QeGePoint3d back = endOf(*curves[c]);
    bool joined = false;
    for (std::size_t k = c + 1; k < m && !joined; ++k) {
      QeGeCurve3d& candidate = *curves[k];
      const QeGePoint3d s = startOf(candidate), e = endOf(candidate);
      const bool atBack = same(back, s) || same(back, e);
      // The back wins when a curve touches both ends, as the one that closes a ring does.
      const bool atFront = !atBack && (same(front, e) || same(front, s));
      if (!atBack && !atFront) continue;
      // The joined curve must run with the chain: start on the back, or end on the front.
      if ((atBack && !same(back, s)) || (atFront && !same(front, e))) candidate.reverseParam();
      std::unique_ptr<QeGeCurve3d> moved = std::move(curves[k]);
      curves.erase(curves.begin() + static_cast<std::ptrdiff_t>(k));
      // The curve came from behind position c, so taking it out has not moved the chain and c + 1
      // is still the place after its last curve.
      curves.insert(curves.begin() + static_cast<std::ptrdiff_t>(atBack ? c + 1 : 0), std::move(moved));
      joined = true;
    }
    // Also steps on when nothing joined: the next curve then becomes the back with a gap before
    // it, which isConnected() finds.
    ++c;
  }
}

// Looks at neighbours in list order, so it means something only after chain(). No curve or a
// single one counts as connected.
bool QeDbWireCurves::isConnected() const {
  for (std::size_t i = 0; i + 1 < curves.size(); ++i)
    if (!same(endOf(*curves[i]), startOf(*curves[i + 1]))) return false;
  return true;
}

bool QeDbWireCurves::isClosedChain() const {
  return !curves.empty() && same(startOf(*curves.front()), endOf(*curves.back()));
}

QeDbEntityPtr QeDbWireCurves::build(int type) {
  chain();
  // A wire that drew nothing still answers its polyline, empty.
  if (!isConnected()) return QeDbEntityPtr();
  // The type test guards the cast below, since the counter tells that a spline was drawn but not
  // where it stands in the chain.
  if (nurbs > 0 && !curves.empty() && curves.front()->type() == QeGe::kNurbCurve3d)
    return splineOf(static_cast<const QeGeNurbCurve3d&>(*curves.front()));
  if (type == 16) {
    QeSmartPtr<QeDb3dPolyline> polyline = QeDb3dPolyline::createObject();
    const auto vertexAt = [&](const QeGePoint3d& p) {
      QeSmartPtr<QeDb3dPolylineVertex> v = QeDb3dPolylineVertex::createObject();
      v->setPosition(p);
      polyline->appendVertex(v.get());
    };
    for (std::size_t i = 0; i < curves.size(); ++i) {
      if (curves[i]->type() != QeGe::kLineSeg3d) continue;
      // Each line gives its start and the last one its end as well, so n lines make n + 1
      // vertices.
      vertexAt(startOf(*curves[i]));
      if (i + 1 == curves.size()) vertexAt(endOf(*curves[i]));
    }
    if (isClosedChain()) polyline->setClosed(true);
    return QeDbEntityPtr(polyline.get());
  }
  QeSmartPtr<QeDbPolyline> polyline = QeDbPolyline::createObject();
  if (curves.empty()) return QeDbEntityPtr(polyline.get());
  std::vector<QeGePoint3d> points;
  for (const auto& curve : curves) {
    if (curve->type() == QeGe::kLineSeg3d) points.push_back(startOf(*curve));
    if (curve->type() != QeGe::kEllipArc3d) continue;
    const auto& arc = static_cast<const QeGeEllipArc3d&>(*curve);
    QeGeInterval range;
    arc.getInterval(range);
    // An arc is sampled at 0, 1/4, 1/2, 3/4 and 1 of its range, because its end points alone do
    // not fix the plane it bends in.
    for (int k = 0; k < 5; ++k)
      points.push_back(arc.evalPoint(range.lowerBound() + (range.upperBound() - range.lowerBound()) * k / 4.0));
  }
  QeGePlane plane;
  if (qeGeCalculatePlane(points.data(), static_cast<int>(points.size()), plane) != QeGe::kPlanarOk &&
      !points.empty()) {
    // Points on one line fix no plane. The last point that differs from the first gives the
    // direction, and a plane holding that line is taken.
    for (std::size_t i = points.size(); i-- > 1;) {
      if (points[i].isEqualTo(points.front())) continue;
      plane = QeGePlane(points.front(), (points[i] - points.front()).perpVector());
      break;
    }
  }
  const QeGeVector3d normal = plane.normal();
  // In these coordinates z runs along the normal, so points of the plane share one z, which
  // becomes the elevation.
  const QeGeMatrix3d toPlane = QeGeMatrix3d::worldToPlane(normal);
  double elevation = 0.0;
  unsigned index = 0;
  for (std::size_t i = 0; i < curves.size(); ++i) {
    const QeGeCurve3d& curve = *curves[i];
    const QeGePoint3d start = toPlane * startOf(curve), end = toPlane * endOf(curve);
    if (i == 0) elevation = start.z;
    double bulge = 0.0;
    if (curve.type() == QeGe::kEllipArc3d) {
      const auto& arc = static_cast<const QeGeEllipArc3d&>(curve);
      // A bulge is the tangent of a quarter of the arc's angle: a half circle gives tan(pi / 4) =
      // 1, a quarter circle about 0.414. The sign tells the turning side as seen along the
      // polyline's normal, so it flips for an arc whose normal points another way.
      bulge = std::tan((arc.endAng() - arc.startAng()) * 0.25);
      if (!arc.normal().isCodirectionalTo(normal)) bulge = -bulge;
    } else if (curve.type() != QeGe::kLineSeg3d) {
      continue;
    }
    // The vertex index runs apart from i, because curves of other kinds are skipped without a
    // vertex.
    polyline->addVertexAt(index++, QeGePoint2d(start.x, start.y), bulge, -1.0, -1.0);
    if (i + 1 == curves.size()) polyline->addVertexAt(index++, QeGePoint2d(end.x, end.y), 0.0, -1.0, -1.0);
  }
  polyline->setNormal(normal);
  polyline->setElevation(elevation);
  if (isClosedChain()) polyline->setClosed(true);
  return QeDbEntityPtr(polyline.get());
}

QeDbEntityPtr qedbBuildPolylineFromModeler(QeModelerGeometry* modeler, int type) {
  if (!modeler) return QeDbEntityPtr();
  QeGiBaseVectorizer vectorizer;
  vectorizer.setFlags(4, true);
  Segments segments;
  // The collector must be attached before the drawing starts; drawTopLevel() fills its list, and
  // build() then consumes it.
  segments.setDrawContext(&vectorizer);
  vectorizer.output().setDestGeometry(segments);
  BodyDrawable body(modeler);
  vectorizer.drawTopLevel(&body);
  return segments.curves.build(type);
}
