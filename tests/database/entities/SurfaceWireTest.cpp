// A polyline kept as a wire body comes back from the curves the wire draws:
// chained whatever order and sense they came in, as a 3D polyline, a
// lightweight polyline with bulges, or a spline.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "BlockReferenceTestSupport.h"
#include "database/entities/curves/QeDb3dPolyline.h"
#include "database/entities/curves/QeDbPolyline.h"
#include "database/entities/curves/QeDbSpline.h"
#include "database/entities/solids/QeDbPolylineSat.h"
#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeKnotVector.h"
#include "geometry/QeGeLineSeg3d.h"
#include "geometry/QeGeNurbCurve3d.h"

namespace {

// Each test fills a wire by hand, calls build with 15 or 16, and casts the result to the entity
// class it expects. dynamic_cast gives null both for a null result and for a wrong class, so one
// ASSERT_TRUE covers both before the pointer is used.
class SurfaceWire : public BlockReferenceTest {
protected:
  // GoogleTest calls this before every test of the fixture, so the curve class set-up runs again
  // each time, after the base set-up.
  void SetUp() override {
    BlockReferenceTest::SetUp();
    qedbCurvesInitClasses();
  }
  // Returned as the base curve type so that the result can go straight into a wire's curve list.
  static std::unique_ptr<QeGeCurve3d> seg(QeGePoint3d a, QeGePoint3d b) {
    return std::make_unique<QeGeLineSeg3d>(a, b);
  }
};

TEST_F(SurfaceWire, LinesInAnyOrderAndSenseMakeOnePolyline) {
  // The chain 0-1-2-3 along x, drawn as (2,3), (1,0) reversed, (1,2).
  QeDbWireCurves wire;
  // The far end rises to z = 5, so a result that lost its heights would fail the check on the last
  // point.
  wire.curves.push_back(seg({2, 0, 0}, {3, 0, 5}));
  // This piece does not touch the first one. It can only join once (1,2) has brought the chain's
  // front back to x = 1, so a single pass in list order would leave it out.
  wire.curves.push_back(seg({1, 0, 0}, {0, 0, 0}));
  wire.curves.push_back(seg({1, 0, 0}, {2, 0, 0}));
  QeDbEntityPtr built = wire.build(16);
  auto* polyline = dynamic_cast<QeDb3dPolyline*>(built.get());
  ASSERT_TRUE(polyline);
  std::vector<QeGePoint3d> points;
  for (QeDbObjectIteratorPtr it = polyline->vertexIterator(); !it->done(); it->step()) {
    QeDbObjectPtr v = it->entity();
    points.push_back(static_cast<QeDb3dPolylineVertex*>(v.get())->position());
  }
  // Three pieces share two joints, so 6 end points become 4 vertices. The assertion also guards
  // the indexing below.
  ASSERT_EQ(points.size(), 4u);
  // (1,2) joins at the front, then (1,0) turned round before it.
  EXPECT_TRUE(points[0].isEqualTo(QeGePoint3d(0, 0, 0)));
  EXPECT_TRUE(points[1].isEqualTo(QeGePoint3d(1, 0, 0)));
  EXPECT_TRUE(points[3].isEqualTo(QeGePoint3d(3, 0, 5)));
  EXPECT_TRUE(wire.isConnected());
  EXPECT_FALSE(polyline->isClosed());

  // Pieces that do not touch give nothing.
  QeDbWireCurves apart;
  apart.curves.push_back(seg({0, 0, 0}, {1, 0, 0}));
  apart.curves.push_back(seg({5, 0, 0}, {6, 0, 0}));
  // Null marks a wire that cannot be chained, which differs from the empty wires below: those
  // still return an entity.
  EXPECT_FALSE(apart.build(15));
  // A wire that drew nothing gives the polyline asked for, empty.
  QeDbEntityPtr empty3d = QeDbWireCurves().build(16);
  auto* none3d = dynamic_cast<QeDb3dPolyline*>(empty3d.get());
  ASSERT_TRUE(none3d);
  EXPECT_TRUE(none3d->vertexIterator()->done());
  EXPECT_FALSE(none3d->isClosed());
  QeDbEntityPtr empty2d = QeDbWireCurves().build(15);
  auto* none2d = dynamic_cast<QeDbPolyline*>(empty2d.get());
  ASSERT_TRUE(none2d);
  EXPECT_EQ(none2d->vertexCount(), 0u);
  EXPECT_FALSE(none2d->isClosed());
  EXPECT_EQ(none2d->normal(), QeGeVector3d(0, 0, 1));
  EXPECT_EQ(none2d->elevation(), 0.0);
}

TEST_F(SurfaceWire, TwoHalfCirclesMakeAClosedPolylineWithBulges) {
  QeDbWireCurves wire;
  // The first half runs from (1,0,2) over the top to (-1,0,2), and the second returns underneath
  // to the start.
  wire.curves.push_back(std::make_unique<QeGeEllipArc3d>(QeGePoint3d(0, 0, 2), QeGeVector3d(1, 0, 0),
                                                         QeGeVector3d(0, 1, 0), 1.0, 1.0, 0.0, M_PI));
  wire.curves.push_back(std::make_unique<QeGeEllipArc3d>(QeGePoint3d(0, 0, 2), QeGeVector3d(1, 0, 0),
                                                         QeGeVector3d(0, 1, 0), 1.0, 1.0, M_PI, 2 * M_PI));
  // The curves are pushed directly, so the test sets the count itself to match the two arcs.
  wire.arcs = 2;
  QeDbEntityPtr built = wire.build(15);
  auto* polyline = dynamic_cast<QeDbPolyline*>(built.get());
  ASSERT_TRUE(polyline);
  // The start point is stored again as the third vertex, although the polyline is also flagged
  // closed.
  ASSERT_EQ(polyline->vertexCount(), 3u);
  const double bulges[3] = {polyline->bulgeAt(0), polyline->bulgeAt(1), polyline->bulgeAt(2)};
  // Counter-clockwise about the fitted normal; the normal may face either way.
  const double sign = polyline->normal().z > 0 ? 1.0 : -1.0;
  // A bulge is the tangent of a quarter of the arc's angle: tan(180°/4) = 1 for a half circle.
  // Seen from the opposite side the same arc runs clockwise, which makes it -1.
  EXPECT_NEAR(bulges[0], sign, 1e-9);
  EXPECT_NEAR(bulges[1], sign, 1e-9);
  // No arc leaves the repeated end vertex, so its bulge is exactly zero.
  EXPECT_EQ(bulges[2], 0.0);
  EXPECT_TRUE(polyline->isClosed());
  // Elevation is measured along the normal, so the plane z = 2 reads as -2 when the normal points
  // down.
  EXPECT_NEAR(std::fabs(polyline->elevation()), 2.0, 1e-9);
  QeGePoint2d first, last;
  polyline->getPointAt(0, first);
  polyline->getPointAt(2, last);
  EXPECT_TRUE(first.isEqualTo(last));
}

TEST_F(SurfaceWire, ASplineEdgeMakesASplineWhateverIsAsked) {
  QeGeKnotVector knots;
  // Eight knots suit 4 control points of degree 3 (4 + 3 + 1). The fourfold end knots make the
  // curve start and end on its outer control points, so equal outer points mean a closed curve.
  for (double k : {0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0}) knots.append(k);
  // An open edge, and one whose ends meet: the spline says which, and keeps
  // the tolerances its definition was made with.
  const std::vector<QeGePoint3d> open = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}};
  const std::vector<QeGePoint3d> closed = {{0, 0, 0}, {1, 2, 0}, {2, 0, 0}, {0, 0, 0}};
  for (const auto* points : {&open, &closed}) {
    QeGePoint3dArray controls;
    for (const QeGePoint3d& p : *points) controls.append(p);
    for (int type : {15, 16}) {
      SCOPED_TRACE(std::to_string(type) + (points == &closed ? " closed" : " open"));
      QeDbWireCurves wire;
      auto curve = std::make_unique<QeGeNurbCurve3d>();
      // The empty weight array makes the curve non-rational, which is checked below.
      curve->set(3, knots, controls, QeGeDoubleArray());
      wire.curves.push_back(std::move(curve));
      wire.nurbs = 1;
      QeDbEntityPtr built = wire.build(type);
      auto* spline = dynamic_cast<QeDbSpline*>(built.get());
      ASSERT_TRUE(spline);
      EXPECT_EQ(spline->degree(), 3);
      EXPECT_EQ(spline->numControlPoints(), 4);
      EXPECT_EQ(spline->isClosed(), points == &closed);
      int degree = 0;
      // rational starts as true, so the check below passes only if nurbsDefinition really writes
      // it. The zero tolerances serve the same purpose.
      bool rational = true, isClosed = false, periodic = true;
      std::vector<QeGePoint3d> definitionPoints;
      std::vector<double> definitionKnots, weights;
      double pointTolerance = 0.0, knotTolerance = 0.0;
      spline->nurbsDefinition(degree, rational, isClosed, periodic, definitionPoints, definitionKnots, weights,
                              pointTolerance, knotTolerance);
      EXPECT_FALSE(rational);
      EXPECT_EQ(isClosed, points == &closed);
      EXPECT_EQ(knotTolerance, 1e-9);
      EXPECT_EQ(pointTolerance, 1e-10);
    }
  }
}

}  // namespace
