// Surface wrappers over the faces of the primitive solids: points of every
// loop edge mapped into the parameter plane and back land where they were;
// singular sides, isoline counts and grids as each kind gives them, bounded
// for any count a file may hold.

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <numbers>

#include "brep_support.h"
#include "kernel/QeError.h"
#include "geometry/QeGeCircArc3d.h"
#include "geometry/QeGeCurve3d.h"
#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeLineSeg3d.h"
#include "geometry/QeGeNurbCurve2d.h"
#include "geometry/QeGePlane.h"
#include "geometry/surfaces/QeGeCone.h"
#include "modeler/acis/AcisPrimitives.h"
#include "modeler/brep/QeBrepEdgeDraw.h"
#include "modeler/brep/wrSurface.h"

using namespace brep_test;

namespace {

constexpr double kPi = std::numbers::pi;

struct Body {
  const char* name;
  std::function<int(ACIS::File&)> build;
  double size;  // the body's extent, for the mapping tolerance
  std::multiset<int> kinds;  // Ge surface kinds of the faces
  std::map<int, int> singular;  // singular sides by kind, where known
};

const std::vector<Body>& bodies() {
  static const std::vector<Body> all = {
      {"box", [](ACIS::File& f) { return ACIS::buildBox(f, 2, 4, 6); }, 6, {25, 25, 25, 25, 25, 25}, {{25, 0}}},
      {"wedge", [](ACIS::File& f) { return ACIS::buildWedge(f, 2, 4, 6); }, 6, {25, 25, 25, 25, 25}, {{25, 0}}},
      {"elliptical frustum", [](ACIS::File& f) { return ACIS::buildFrustum(f, 4, 2, 1, 1); }, 4, {25, 25, 73},
       {{25, 0}, {73, 0}}},
      {"frustum", [](ACIS::File& f) { return ACIS::buildFrustum(f, 4, 2, 2, 1); }, 4, {25, 25, 32}, {{25, 0}, {32, 0}}},
      {"cone to an apex", [](ACIS::File& f) { return ACIS::buildFrustum(f, 4, 2, 2, 0); }, 4, {25, 32}, {{25, 0}}},
      {"cylinder", [](ACIS::File& f) { return ACIS::buildFrustum(f, 4, 2, 2, 2); }, 4, {25, 25, 30}, {{25, 0}, {30, 0}}},
      {"sphere", [](ACIS::File& f) { return ACIS::buildSphere(f, 1.5); }, 3, {29}, {{29, kUMinSingular | kUMaxSingular}}},
      {"torus", [](ACIS::File& f) { return ACIS::buildTorus(f, 5, 1); }, 12, {31}, {{31, 0}}},
      {"torus of equal radii", [](ACIS::File& f) { return ACIS::buildTorus(f, 1, 1); }, 4, {31},
       {{31, kUMinSingular | kUMaxSingular}}},
      {"lemon torus", [](ACIS::File& f) { return ACIS::buildTorus(f, 1, 2); }, 6, {31}, {}},
      {"apple torus", [](ACIS::File& f) { return ACIS::buildTorus(f, -1, 2); }, 6, {31}, {}},
  };
  return all;
}

// Each loop edge sampled in 3D, mapped to (u, v) and back through the
// face's surface: the largest distance.
double worstMapBack(const QeBrFace& face, wrSurface& w) {
  double worst = 0.0;
  QeBrFaceLoopTraverser loops;
  if (loops.setFace(face) != 0) return worst;
  for (; !loops.done(); loops.next()) {
    QeBrLoopEdgeTraverser along;
    if (along.setLoop(loops.getLoop()) != 0) {
      // A loop that is one vertex: the vertex itself.
      QeBrLoopVertexTraverser vertices;
      if (vertices.setLoop(loops.getLoop()) != 0) continue;
      QeGePoint3d p;
      if (!vertices.getVertex().getPoint(p)) continue;
      const QeGePoint2d uv = w.edgePointToParam(nullptr, 0.0, p);
      worst = std::max(worst, w.geSurface().evalPoint(uv).distanceTo(p));
      continue;
    }
    for (; !along.done(); along.next()) {
      const QeBrEdge edge = along.getEdge();
      std::unique_ptr<QeGeCurve3d> curve = edge.createCurve();
      if (!curve) continue;
      // The edge's own points, mapped one by one.
      QeGePoint3dArray points;
      curve->getSamplePoints(24, points);
      for (const QeGePoint3d& p : points) {
        const QeGePoint2d uv = w.edgePointToParam(nullptr, 0.0, p);
        EXPECT_NE(uv.x, -wrHuge);
        worst = std::max(worst, w.geSurface().evalPoint(uv).distanceTo(p));
      }
      // The edge as the wire pass maps it: a polyline in the loop's
      // direction whose every point lies on the edge.
      QeGePoint3d start, end;
      if (!edgeEndPoints(edge, start, end)) start = end = curve->evalPoint(0.0);
      QeGePoint2dArray uvs;
      w.edgeToParamPolyline(start, end, edge.isForward(), along.isCoedgeForward(), *curve, nullptr, &uvs);
      EXPECT_GE(uvs.size(), 2u);
      for (const QeGePoint2d& uv : uvs) worst = std::max(worst, curve->distanceTo(w.geSurface().evalPoint(uv)));
      if (uvs.size() >= 2) {
        const QeGePoint3d first = w.geSurface().evalPoint(uvs[0]);
        const QeGePoint3d last = w.geSurface().evalPoint(uvs[uvs.size() - 1]);
        const bool forward = edge.isForward() == along.isCoedgeForward();
        // The edge's 3D vertices are its curve's ends.
        worst = std::max(worst, first.distanceTo(forward ? start : end));
        worst = std::max(worst, last.distanceTo(forward ? end : start));
      }
    }
  }
  return worst;
}

TEST(SurfaceWrapper, EveryLoopEdgeMapsIntoTheParameterPlaneAndBack) {
  for (const Body& body : bodies()) {
    SCOPED_TRACE(body.name);
    ACIS::File file;
    ASSERT_EQ(body.build(file), 0);
    QeBrBrep brep(file);
    QeBrBrepFaceTraverser faces;
    ASSERT_EQ(faces.setBrep(brep), 0);
    std::multiset<int> kinds;
    for (std::size_t n = 0; !faces.done(); faces.next(), ++n) {
      SCOPED_TRACE(n);
      std::unique_ptr<wrSurface> w = makeSurfaceWrapper(faces.getFace());
      ASSERT_TRUE(w);
      const int kind = int(w->geSurface().type());
      kinds.insert(kind);
      EXPECT_LE(worstMapBack(faces.getFace(), *w), 1e-6 * body.size) << kind;
      int sides = 0;
      for (int bit : {1, 2, 4, 8}) sides |= w->isSingular(bit) ? bit : 0;
      if (auto known = body.singular.find(kind); known != body.singular.end()) {
        EXPECT_EQ(sides, known->second) << kind;
      }
      // Steps of every kind are finite with the default settings.
      EXPECT_TRUE(std::isfinite(w->uStep(false, nullptr)));
      EXPECT_TRUE(std::isfinite(w->vStep(false, nullptr)));
    }
    EXPECT_EQ(kinds, body.kinds);
  }
}

// The face of a primitive by the kind of its surface.
std::unique_ptr<wrSurface> wrapperOf(ACIS::File& file, int kind) {
  QeBrBrep brep(file);
  QeBrBrepFaceTraverser faces;
  if (faces.setBrep(brep) != 0) return nullptr;
  for (; !faces.done(); faces.next()) {
    std::unique_ptr<wrSurface> w = makeSurfaceWrapper(faces.getFace());
    if (w && int(w->geSurface().type()) == kind) return w;
  }
  return nullptr;
}

TEST(SurfaceWrapper, SingularSidesOfTheApexAndTheTorusForms) {
  ACIS::File cone, lemon, apple;
  ASSERT_EQ(ACIS::buildFrustum(cone, 4, 2, 2, 0), 0);
  auto w = wrapperOf(cone, QeGe::kCone);
  ASSERT_TRUE(w);
  // The apex is on one u side, and only there.
  EXPECT_NE(w->isSingular(kUMinSingular), w->isSingular(kUMaxSingular));
  EXPECT_FALSE(w->isSingular(kVMinSingular | kVMaxSingular));
  ASSERT_EQ(ACIS::buildTorus(lemon, 1, 2), 0);
  ASSERT_EQ(ACIS::buildTorus(apple, -1, 2), 0);
  for (ACIS::File* f : {&lemon, &apple}) {
    auto t = wrapperOf(*f, QeGe::kTorus);
    ASSERT_TRUE(t);
    QeGeInterval u, v;
    t->geSurface().getEnvelope(u, v);
    // Where the tube meets the axis the u range ends at a point.
    const QeGePoint3d a = t->geSurface().evalPoint(QeGePoint2d(u.lowerBound(), 0.0));
    const QeGePoint3d b = t->geSurface().evalPoint(QeGePoint2d(u.lowerBound(), 2.0));
    EXPECT_EQ(t->isSingular(kUMinSingular), a.distanceTo(b) < 1e-9);
  }
}

TEST(SurfaceWrapper, IsolineCountsByKindAndBoundedForAnyCount) {
  ACIS::File box, cylinder, cone, sphere, torus;
  ASSERT_EQ(ACIS::buildBox(box, 1, 1, 1), 0);
  ASSERT_EQ(ACIS::buildFrustum(cylinder, 4, 2, 2, 2), 0);
  ASSERT_EQ(ACIS::buildFrustum(cone, 4, 2, 2, 0), 0);
  ASSERT_EQ(ACIS::buildSphere(sphere, 1), 0);
  ASSERT_EQ(ACIS::buildTorus(torus, 5, 1), 0);
  auto plane = wrapperOf(box, QeGe::kPlane), cyl = wrapperOf(cylinder, QeGe::kCylinder),
       con = wrapperOf(cone, QeGe::kCone), sph = wrapperOf(sphere, QeGe::kSphere), tor = wrapperOf(torus, QeGe::kTorus);
  ASSERT_TRUE(plane && cyl && con && sph && tor);
  struct Case {
    std::int32_t u, v;
    bool given;
    wrSurface* w;
    std::int32_t nU, nV;
  };
  const Case cases[] = {
      // The drawing's count for both ways.
      {10, 10, false, sph.get(), 5, 10},
      {10, 10, false, tor.get(), 10, 10},
      {10, 10, false, cyl.get(), 0, 10},
      {10, 10, false, plane.get(), 0, 0},
      // The caller's counts: closed directions as given, open ones one more.
      {3, 4, true, con.get(), 4, 4},
      {3, 4, true, plane.get(), 4, 5},
      // ISOLINES is at most 2047; a file's value is not checked on reading.
      {2047, 2047, false, sph.get(), 2047 / 2 - 2047 / 10 + 1, 2047},
      {50000, 50000, true, cyl.get(), 2048, 2047},
      {-7, -7, false, sph.get(), 1, 0},
      {-7, -7, true, tor.get(), 0, 0},
      {std::numeric_limits<std::int32_t>::min(), 4, false, cyl.get(), 0, 4},
  };
  for (const Case& c : cases) {
    wrIsolineRequest request;
    request.uCount = c.u;
    request.vCount = c.v;
    request.explicitCounts = c.given;
    EXPECT_EQ(c.w->numUIsolines(&request), c.nU) << c.u << " " << int(c.w->geSurface().type());
    EXPECT_EQ(c.w->numVIsolines(&request), c.nV) << c.v << " " << int(c.w->geSurface().type());
    EXPECT_EQ(c.w->noUIsolines(&request), c.nU == 0);
  }
  // The cone's lines of constant v with (3, 4) lie a quarter turn apart.
  wrIsolineRequest request{3, 4, true, false};
  wrUvGrid grid;
  const wrParamBox around{0, -kPi, 1, kPi};
  EXPECT_FALSE(con->getIsolineGrid(&around, grid, &request));
  EXPECT_DOUBLE_EQ(grid.dv, kPi / 2);
  EXPECT_DOUBLE_EQ(grid.vOrigin, 0.0);
}

// A plane whose step the settings fix: maxEdgeLength / sqrt(2).
struct PlaneWithStep {
  explicit PlaneWithStep(double step) {
    settings.maxEdgeLength = step * std::sqrt(2.0);
    w = std::make_unique<wrPlane>(std::make_unique<QeGePlane>());
    w->settings = &settings;
  }
  QeBrepRenderSettings settings;
  std::unique_ptr<wrPlane> w;
};

TEST(SurfaceWrapper, GridCellsCoverTheBoxAndStayWithinTheirCap) {
  struct Case {
    double step;
    double du;
  };
  const Case cases[] = {
      {0.3, (1.0 + 2e-9) / 4},   // three cells would be wider than the step
      {0.25, (1.0 + 2e-9) / 4},  // four fit
      {2.0, 2.0},                // wider than the box: the step stays
      {0.0, 1.0 + 2e-9},         // no limit: one cell over the box
      {1e-9, (1.0 + 2e-9) / wrMaxGridLines},  // a tiny step: capped, widened
  };
  const wrParamBox box{0, 0, 1, 1};
  for (const Case& c : cases) {
    PlaneWithStep plane(c.step);
    wrUvGrid grid;
    EXPECT_FALSE(plane.w->getGrid(&box, grid, nullptr));
    EXPECT_NEAR(grid.du, c.du, 1e-15) << c.step;
    EXPECT_NEAR(grid.uOrigin, -1e-9, 1e-18);
  }
  PlaneWithStep plane(0.3);
  wrUvGrid untouched{7, 7, 7, 7};
  EXPECT_TRUE(plane.w->getGrid(nullptr, untouched, nullptr));
  EXPECT_EQ(untouched.du, 7);
  // Reduced steps, and none from a step of 0.
  EXPECT_NEAR(plane.w->uStep(true, nullptr), 0.3 * 0.9 - 1e-9, 1e-15);
  PlaneWithStep unlimited(0.0);
  EXPECT_EQ(unlimited.w->uStep(true, nullptr), 0.0);
}

TEST(SurfaceWrapper, StepsFromTheSettings) {
  ACIS::File cylinder;
  ASSERT_EQ(ACIS::buildFrustum(cylinder, 4, 2, 2, 2), 0);
  auto w = wrapperOf(cylinder, QeGe::kCylinder);
  ASSERT_TRUE(w);
  QeBrepRenderSettings settings;  // no length limit, 15 degrees
  w->settings = &settings;
  EXPECT_EQ(w->uStep(false, nullptr), 0.0);
  EXPECT_DOUBLE_EQ(w->vStep(false, nullptr), 0.2617993877991494);
  // A length limit beyond the diameter: the angle alone decides.
  auto again = wrapperOf(cylinder, QeGe::kCylinder);
  settings.maxEdgeLength = 10;
  again->settings = &settings;
  EXPECT_DOUBLE_EQ(again->vStep(false, nullptr), 0.2617993877991494);
  EXPECT_DOUBLE_EQ(again->uStep(false, nullptr), 10.0 / 2 / std::sqrt(2.0));
}

TEST(SurfaceWrapper, NoLimitIsInfinityAndSeamJumpsAreThreeQuartersOfATurn) {
  EXPECT_TRUE(std::isinf(wrHuge) && wrHuge > 0);
  EXPECT_GT(wrHuge, std::numeric_limits<double>::max());
  ACIS::File box, cylinder, torus;
  ASSERT_EQ(ACIS::buildBox(box, 1, 1, 1), 0);
  ASSERT_EQ(ACIS::buildFrustum(cylinder, 4, 2, 2, 2), 0);
  ASSERT_EQ(ACIS::buildTorus(torus, 5, 1), 0);
  auto plane = wrapperOf(box, QeGe::kPlane), cyl = wrapperOf(cylinder, QeGe::kCylinder), tor = wrapperOf(torus, QeGe::kTorus);
  EXPECT_EQ(plane->uSeamJump(), wrHuge);
  EXPECT_EQ(cyl->uSeamJump(), wrHuge);
  EXPECT_DOUBLE_EQ(cyl->vSeamJump(), 4.71238898038469);
  EXPECT_DOUBLE_EQ(tor->uSeamJump(), 4.71238898038469);
  wrSurfaceSummary summary;
  fillSurfaceSummary(summary, *tor);
  EXPECT_TRUE(summary.closedInU && summary.closedInV);
  EXPECT_FALSE(summary.anySingular || summary.nurbsOrPlane);
}

TEST(SurfaceWrapper, VertexLoopsAroundAnApexEndWhateverTheStep) {
  ACIS::File cone;
  ASSERT_EQ(ACIS::buildFrustum(cone, 4, 2, 2, 0), 0);
  for (double tolerance : {15.0, 0.0}) {
    SCOPED_TRACE(tolerance);
    auto w = wrapperOf(cone, QeGe::kCone);
    QeBrepRenderSettings settings;
    settings.normalTolerance = tolerance;  // 0 and no length limit: a step of 0
    w->settings = &settings;
    const QeGePoint3d apex = static_cast<const QeGeCone&>(w->geSurface()).apex();
    QeGePoint2dArray run;
    w->vertexLoopToParamPolyline(apex, &run, nullptr);
    ASSERT_GE(run.size(), 6u);
    ASSERT_LE(run.size(), 40u);
    EXPECT_EQ(run[0], run[run.size() - 1]);
    EXPECT_NEAR(std::abs(run[0].y), kPi, 1e-12);
    for (std::size_t i = 1; i + 1 < run.size(); ++i) EXPECT_EQ(run[i].x, run[0].x);
  }
}

// An edge across a cylinder's seam maps to a polyline that runs to one
// bound of the angle and goes on from the other: the pair across the seam
// is split down to the seam and snapped, upper bound first when the angle
// rises, so that the loop reaches the side of the parameter rectangle.
TEST(SurfaceWrapper, AnEdgeAcrossTheSeamRunsToOneBoundAndOnFromTheOther) {
  ACIS::File cylinder;
  ASSERT_EQ(ACIS::buildFrustum(cylinder, 4, 2, 2, 2), 0);
  auto w = wrapperOf(cylinder, QeGe::kCylinder);
  ASSERT_TRUE(w);
  w->wirePass = true;
  w->deviation = 0.01;
  QeGeInterval u, v;
  w->geSurface().getEnvelope(u, v);
  ASSERT_TRUE(v.isBounded());
  const double height = u.isBounded() ? 0.5 * (u.lowerBound() + u.upperBound()) : 1.0;
  const QeGeSurface& s = w->geSurface();
  for (bool rising : {true, false}) {
    SCOPED_TRACE(rising);
    const double a = rising ? v.upperBound() - 0.37 : v.lowerBound() + 0.37;
    const double b = rising ? v.lowerBound() + 0.45 : v.upperBound() - 0.45;
    const QeGeEllipArc3d arc(QeGeCircArc3d(s.evalPoint(QeGePoint2d(height, a)),
                                           s.evalPoint(QeGePoint2d(height, v.upperBound())),
                                           s.evalPoint(QeGePoint2d(height, b))));
    QeGePoint2dArray uvs;
    w->edgeToParamPolyline(arc.startPoint(), arc.endPoint(), true, true, arc, nullptr, &uvs);
    ASSERT_GE(uvs.size(), 4u);
    EXPECT_NEAR(uvs[0].y, a, 1e-6);
    EXPECT_NEAR(uvs[uvs.size() - 1].y, b, 1e-6);
    int jumps = 0;
    for (std::size_t i = 0; i + 1 < uvs.size(); ++i) {
      EXPECT_NEAR(uvs[i].x, height, 1e-6);
      if (std::abs(uvs[i + 1].y - uvs[i].y) <= w->vSeamJump()) continue;
      ++jumps;
      EXPECT_EQ(uvs[i].y, rising ? v.upperBound() : v.lowerBound());
      EXPECT_EQ(uvs[i + 1].y, rising ? v.lowerBound() : v.upperBound());
      // Split down to the seam: the samples next to the pair lie at it
      // too, not a sampling step away.
      ASSERT_TRUE(i >= 1 && i + 2 < uvs.size());
      EXPECT_NEAR(uvs[i - 1].y, uvs[i].y, 1e-3);
      EXPECT_NEAR(uvs[i + 2].y, uvs[i + 1].y, 1e-3);
    }
    EXPECT_EQ(jumps, 1);
  }
}

TEST(SurfaceWrapper, KnotsMergeToTheirSmallestSpan) {
  QeGeDoubleArray knots;
  for (double k : {0, 0, 0, 0, 1, 2, 2, 2, 2}) knots.append(k);
  EXPECT_EQ(mergeKnots(knots, 2.0 / 9), 1.0);
  ASSERT_EQ(knots.size(), 3u);
  EXPECT_EQ(knots[0], 0.0);
  EXPECT_EQ(knots[1], 1.0);
  EXPECT_EQ(knots[2], 2.0);
  QeGeDoubleArray one;
  one.append(3.0);
  EXPECT_EQ(mergeKnots(one, 0.1), wrHuge);
}

TEST(SurfaceWrapper, ParameterCurvePointsFoldIntoTheEnvelopeOfAClosedDirection) {
  ACIS::File cylinder;
  ASSERT_EQ(ACIS::buildFrustum(cylinder, 4, 2, 2, 2), 0);
  auto w = wrapperOf(cylinder, QeGe::kCylinder);
  QeGeInterval u, v;
  w->geSurface().getEnvelope(u, v);
  ASSERT_TRUE(v.isBounded());
  // A straight parameter curve one period above the envelope.
  QeGeKnotVector knots(1e-9);
  for (double k : {0.0, 0.0, 1.0, 1.0}) knots.append(k);
  QeGePoint2dArray points;
  points.append(QeGePoint2d(0.5, v.lowerBound() + 0.25 + v.length()));
  points.append(QeGePoint2d(0.5, v.lowerBound() + 0.75 + v.length()));
  QeGeNurbCurve2d line;
  line.set(1, knots, points, QeGeDoubleArray());
  const QeGePoint2d uv = w->edgePointToParam(&line, 0.0, QeGePoint3d());
  EXPECT_NEAR(uv.y, v.lowerBound() + 0.25, 1e-12);
  EXPECT_NEAR(uv.x, 0.5, 1e-12);
}

// A parameter curve is taken only when its ends land on its edge's ends:
// as given, or else reversed (and then left reversed).
TEST(SurfaceWrapper, ParameterCurvesAreTakenOnlyWhenTheyRunAlongTheirEdge) {
  ACIS::File box;
  ASSERT_EQ(ACIS::buildBox(box, 2, 4, 6), 0);
  QeBrBrep brep(box);
  QeBrBrepFaceTraverser faces;
  ASSERT_EQ(faces.setBrep(brep), 0);
  std::unique_ptr<wrSurface> w = makeSurfaceWrapper(faces.getFace());
  ASSERT_TRUE(w);
  QeBrFaceLoopTraverser loops;
  ASSERT_EQ(loops.setFace(faces.getFace()), 0);
  QeBrLoopEdgeTraverser along;
  ASSERT_EQ(along.setLoop(loops.getLoop()), 0);
  std::vector<QeBrEdge> edges;
  for (; !along.done(); along.next()) edges.push_back(along.getEdge());
  ASSERT_EQ(edges.size(), 4u);
  // The segment of an edge's curve as a straight curve in the plane's
  // parameters, running as the curve does from 0 to 1.
  auto lineOf = [&](const QeBrEdge& edge) {
    std::unique_ptr<QeGeCurve3d> curve = edge.createCurve();
    QeGeKnotVector knots(1e-9);
    for (double k : {0.0, 0.0, 1.0, 1.0}) knots.append(k);
    QeGePoint2dArray points;
    points.append(w->geSurface().paramOf(curve->evalPoint(0.0)));
    points.append(w->geSurface().paramOf(curve->evalPoint(1.0)));
    QeGeNurbCurve2d line;
    line.set(1, knots, points, QeGeDoubleArray());
    return line;
  };
  for (std::size_t k = 0; k < edges.size(); ++k) {
    SCOPED_TRACE(k);
    std::unique_ptr<QeGeCurve3d> curve = edges[k].createCurve();
    ASSERT_TRUE(curve);
    QeGeNurbCurve2d own = lineOf(edges[k]);
    const QeGePoint2d start = own.evalPoint(0.0);
    EXPECT_TRUE(checkParamCurve(edges[k], *curve, own, w->geSurface()));
    EXPECT_TRUE(own.evalPoint(0.0).isEqualTo(start));
    QeGeNurbCurve2d reversed = lineOf(edges[k]);
    reversed.reverseParam();
    EXPECT_TRUE(checkParamCurve(edges[k], *curve, reversed, w->geSurface()));
    EXPECT_TRUE(reversed.evalPoint(0.0).isEqualTo(start));
    QeGeNurbCurve2d other = lineOf(edges[(k + 1) % edges.size()]);
    EXPECT_FALSE(checkParamCurve(edges[k], *curve, other, w->geSurface()));
  }
  // The primitives carry no parameter curves: their faces are projected.
  QeGeNurbCurve2d scratch;
  EXPECT_FALSE(faceParamCurvesUsable(faces.getFace(), w->geSurface(), scratch));
  along.restart();
  int code = 0;
  EXPECT_FALSE(checkCoedgeParamCurve(along, nullptr, w->geSurface(), scratch, code));
  EXPECT_EQ(code, 3013);
}

TEST(SurfaceWrapper, EdgeRangesRunForwardWithinOneTurn) {
  const QeGeEllipArc3d circle(QeGePoint3d(), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), 1, 1);
  struct Case {
    double t0, t1, r0, r1;
  };
  const Case cases[] = {
      {5.5, 0.5, 5.5 - 2 * kPi, 0.5},  // across the start of the turn
      {1.0, 2.0, 1.0, 2.0},
      {-1.0, 1.0, 0.0, 0.0},           // below 0: up a turn, then down past 2 pi
  };
  for (const Case& c : cases) {
    double t0 = c.t0, t1 = c.t1;
    orderEdgeRange(circle, t0, t1);
    EXPECT_GT(t1, t0);
    EXPECT_LE(t1, 2 * kPi + 1e-12);
    EXPECT_GE(t1 - t0, 0.0);
    EXPECT_NEAR(std::remainder(t0 - c.t0, 2 * kPi), 0.0, 1e-12);
    if (c.r1 != 0.0) {
      EXPECT_NEAR(t0, c.r0, 1e-12);
      EXPECT_NEAR(t1, c.r1, 1e-12);
    }
  }
  // A far parameter costs no loop.
  double t0 = 1e12, t1 = 1e12 + 1;
  orderEdgeRange(circle, t0, t1);
  EXPECT_LE(t1, 2 * kPi + 1e-3);
  EXPECT_TRUE(isProperTriangle({0, 0}, {1, 0}, {0, 1}, QeGeTolerance(1e-10, 1e-10)));
  EXPECT_FALSE(isProperTriangle({0, 0}, {1, 0}, {2, 0}, QeGeTolerance(1e-10, 1e-10)));
}

TEST(SurfaceWrapper, EdgesUsedTwiceAreSampledOnce) {
  ACIS::File box;
  ASSERT_EQ(ACIS::buildBox(box, 1, 1, 1), 0);
  QeBrBrep brep(box);
  QeBrBrepEdgeTraverser edges;
  ASSERT_EQ(edges.setBrep(brep), 0);
  const QeBrEdge first = edges.getEdge();
  edges.next();
  const QeBrEdge second = edges.getEdge();
  EXPECT_EQ(loopCountOfEdge(first), 2);
  wrEdgeUseList uses;
  uses.selectEdge(first, true);
  ASSERT_EQ(uses.current, 1);
  EXPECT_EQ(uses.currentRecord().remaining, 1);
  uses.currentRecord().params.append(0.5);  // its samples, made once
  uses.selectEdge(second, false);
  EXPECT_EQ(uses.current, 0);
  uses.selectEdge(first, true);
  ASSERT_EQ(uses.current, 1);
  EXPECT_EQ(uses.currentRecord().remaining, 0);
  EXPECT_EQ(uses.currentRecord().params.size(), 1u);
  // Its last use done, the record goes with the next selection.
  uses.selectEdge(second, false);
  EXPECT_EQ(uses.records.size(), 1u);
  uses.current = 3;
  EXPECT_THROW(uses.currentRecord(), QeError);
}

} // namespace

namespace {

// A straight edge mapped into the plane runs along its loop: in the curve's
// order when the edge's sense and its use in the loop agree (both along or
// both against), reversed when only one is against.
TEST(SurfaceWrapper, AStraightEdgeRunsTheWayItsLoopUsesIt) {
  ACIS::File box;
  ASSERT_EQ(ACIS::buildBox(box, 2, 4, 6), 0);
  auto w = wrapperOf(box, QeGe::kPlane);
  ASSERT_TRUE(w);
  const QeGeSurface& s = w->geSurface();
  const QeGePoint2d a(0.2, 0.3), b(1.5, 2.5);
  // The edge runs from `first` to `second`; its curve that way only when
  // the edge has the curve's sense.
  const QeGePoint3d first = s.evalPoint(a), second = s.evalPoint(b);
  const QeGeLineSeg3d along(first, second), against(second, first);
  const struct {
    bool sameSense, loopSense;
    bool fromA;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, true}, {false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.sameSense) + " " + std::to_string(c.loopSense));
    QeGePoint2dArray uvs;
    w->edgeToParamPolyline(first, second, c.sameSense, c.loopSense, c.sameSense ? along : against, nullptr, &uvs);
    ASSERT_EQ(uvs.size(), 2u);
    EXPECT_TRUE(uvs[0].isEqualTo(c.fromA ? a : b, QeGeTolerance(1e-9, 1e-9)));
    EXPECT_TRUE(uvs[1].isEqualTo(c.fromA ? b : a, QeGeTolerance(1e-9, 1e-9)));
  }
}

}  // namespace
