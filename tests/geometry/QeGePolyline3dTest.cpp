/*
 * Checks a polyline whose parameter is the length travelled along it, starting at 0, so lengths
 * and parameters can be compared directly. The first test goes through evaluation, inverse lookup,
 * repeated vertices, planarity, sampling, area and failing calls; the second fixes which segment
 * index is returned with a point. Parameters outside the interval report an error and yield the
 * origin once they exceed a small tolerance.
 */
#include "GeTestSupport.h"

#include "geometry/QeGeBoundBlock3d.h"
#include "geometry/QeGeLine3d.h"
#include "geometry/QeGePlane.h"
#include "geometry/QeGePolyline3d.h"
#include "geometry/curves/QeGePolyline3dImpl.h"

#include <gtest/gtest.h>

namespace {
TEST(QeGePolyline3d, EdgeCases)
{
  const QeGePoint3d corner[] = {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0), QeGePoint3d(1, 1, 0)};
  const QeGePolyline3d p(3, corner);
  QeGeInterval interval;
  p.getInterval(interval);
  EXPECT_EQ(interval.upperBound(), 2.0);
  const struct
  {
    const char* what;
    double got, expected;
  } values[] = {
    {"paramOf beside the second piece", p.paramOf(QeGePoint3d(2, 0.5, 0)), 1.5},
    {"length between", p.length(0.5, 1.5), 1.0},
    {"paramAtLength", p.paramAtLength(0.5, 1.0), 1.5},
    {"paramAtLength back", p.paramAtLength(1.5, 1.0, false), 0.5},
  };
  for (const auto& v : values)
    EXPECT_NEAR(v.got, v.expected, 1e-12) << v.what;
  EXPECT_TRUE(p.evalPoint(1.5).isEqualTo(QeGePoint3d(1, 0.5, 0)));
  // An overshoot of 1e-12 is taken as the end point, while 0.1 beyond either end is an error.
  EXPECT_TRUE(p.evalPoint(2 + 1e-12).isEqualTo(QeGePoint3d(1, 1, 0)));
  {
    // The braces end the recorder's life, so the thrownCode checks further down run without it.
    RecordingErrors errors;
    EXPECT_TRUE(p.evalPoint(2.1).isEqualTo(QeGePoint3d::kOrigin));
    EXPECT_TRUE(p.evalPoint(-0.1).isEqualTo(QeGePoint3d::kOrigin));
    EXPECT_EQ(RecordingErrors::codes(), (std::vector<int>{5, 5}));
  }
  // Inner points are on it, through the parameter test.
  EXPECT_TRUE(p.isOn(QeGePoint3d(1, 0.25, 0)));
  EXPECT_FALSE(p.isOn(QeGePoint3d(0.5, 0.5, 0)));

  // A repeated vertex never divides by its zero length.
  const QeGePoint3d repeated[] = {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0), QeGePoint3d(1, 0, 0),
                                  QeGePoint3d(1, 2, 0)};
  const QeGePolyline3d q(4, repeated);
  EXPECT_TRUE(q.evalPoint(1.0).isEqualTo(QeGePoint3d(1, 0, 0)));
  // The pieces have lengths 1, 0 and 2. Parameter 2 is therefore 1 into the last piece, halfway
  // up, and not the vertex with index 2.
  EXPECT_TRUE(q.evalPoint(2.0).isEqualTo(QeGePoint3d(1, 1, 0)));

  // Planarity: collinear points, a single point, nothing.
  QeGePlane plane;
  const QeGePoint3d line[] = {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0), QeGePoint3d(2, 0, 0)};
  // Collinear points fit many planes, so the test asks just for a normal perpendicular to the
  // line. A single point gets the Z axis, and an empty polyline has no plane.
  EXPECT_TRUE(QeGePolyline3d(3, line).isPlanar(plane));
  EXPECT_TRUE(plane.normal().isPerpendicularTo(QeGeVector3d::kXAxis));
  EXPECT_TRUE(QeGePolyline3d(1, line).isPlanar(plane));
  EXPECT_TRUE(plane.normal().isEqualTo(QeGeVector3d::kZAxis));
  EXPECT_FALSE(QeGePolyline3d().isPlanar(plane));
  // A last turn that shrinks the sum of the turns leaves the plane of the
  // first ones, so the last vertex is tested too; a square closed on itself
  // stays planar.
  const QeGePoint3d climbing[] = {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0), QeGePoint3d(1, 1, 0),
                                  QeGePoint3d(0, 1, 0), QeGePoint3d(0, 2, 1)};
  // The turns are (0, 0, 1) twice, then (0, 1, -1). The last one shortens their sum from 2 to
  // about 1.41, yet the final vertex at z = 1 is off the plane z = 0.
  EXPECT_FALSE(QeGePolyline3d(5, climbing).isPlanar(plane));
  const QeGePoint3d closedSquare[] = {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0), QeGePoint3d(1, 1, 0),
                                      QeGePoint3d(0, 1, 0), QeGePoint3d(0, 0, 0)};
  EXPECT_TRUE(QeGePolyline3d(5, closedSquare).isPlanar(plane));
  EXPECT_TRUE(plane.normal().isParallelTo(QeGeVector3d::kZAxis));
  QeGeLine3d carrier;
  EXPECT_TRUE(QeGePolyline3d(3, line).isLinear(carrier));
  EXPECT_FALSE(p.isLinear(carrier));

  // Sampling from an inner vertex's parameter gives that vertex twice.
  QeGePoint3dArray pts;
  QeGeDoubleArray params;
  p.getSamplePoints(1.0, 2.0, 0.0, pts, params);
  ASSERT_EQ(pts.length(), 3u);
  EXPECT_TRUE(pts[0].isEqualTo(pts[1]));

  // Area: the unit square.
  const QeGePoint3d square[] = {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0), QeGePoint3d(1, 1, 0),
                                QeGePoint3d(0, 1, 0)};
  double area = 0;
  // Equal parameters stand for the whole outline. From 0.5 to 2.5 the path runs from (0.5, 0)
  // round to (0.5, 1) and encloses half the square.
  EXPECT_TRUE(QeGePolyline3d(4, square).area(0, 0, area));
  EXPECT_NEAR(area, 1.0, 1e-12);
  EXPECT_TRUE(QeGePolyline3d(4, square).area(0.5, 2.5, area));
  EXPECT_NEAR(area, 0.5, 1e-12);

  EXPECT_TRUE(p.isDerivedFrom(QeGe::kSplineEnt3d));
  EXPECT_EQ(thrownCode([] { QeGePolyline3d().orthoBoundBlock(); }), 28);
  // Index 3 is one past the last of the three fit points.
  EXPECT_EQ(thrownCode([&] { p.fitPointAt(3); }), 28);
  const QeGePolyline3d copy(p);
  // Copying a polyline shares the vertex buffer instead of duplicating it.
  EXPECT_TRUE(copy.vertices().sharesBufferWith(p.vertices()));
}
// The segment a parameter falls on comes back with its point.
TEST(QeGePolyline3d, PointsComeWithTheirSegment)
{
  const QeGePoint3d corner[] = {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0), QeGePoint3d(1, 1, 0)};
  const QeGePolyline3d p(3, corner);
  const struct
  {
    double param;
    int segment;
    // The end parameter 2.0 belongs to the last segment, 1, since no segment 2 exists.
    QeGePoint3d point;
  } cases[] = {{0.0, 0, {0, 0, 0}}, {0.5, 0, {0.5, 0, 0}}, {1.5, 1, {1, 0.5, 0}}, {2.0, 1, {1, 1, 0}}};
  for (const auto& c : cases) {
    // No segment has index -1, so a call that fails to write the index is caught.
    int segment = -1;
    EXPECT_TRUE(p.evalPoint(c.param, segment).isEqualTo(c.point)) << c.param;
    EXPECT_EQ(segment, c.segment) << c.param;
  }
  RecordingErrors errors;
  int segment = 7;
  EXPECT_TRUE(p.evalPoint(-0.5, segment).isEqualTo(QeGePoint3d::kOrigin));
  EXPECT_EQ(RecordingErrors::codes(), (std::vector<int>{5}));
}

} // namespace
