/*
 * Checks elliptical arcs given by a center, two axes, two radii and a pair of angles, mostly
 * against values worked out by hand on the unit circle and on a 2 by 1 ellipse. The first test
 * goes from building arcs and ordering their angles to evaluation, measuring, transforms and
 * sampling, reusing a full unit circle and a quarter of it along the way. The other two run small
 * tables: one on radii that shrink to nothing, one on points at given angles.
 */
#include "GeTestSupport.h"

#include "geometry/QeGeCircArc3d.h"
#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeMatrix3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;

bool near(const QeGePoint3d& a, const QeGePoint3d& b, double tol = 1e-9) { return a.distanceTo(b) <= tol; }

TEST(QeGeEllipArc3d, EdgeCases)
{
  const QeGeEllipArc3d unit;
  EXPECT_TRUE(unit.isCircular());
  EXPECT_TRUE(unit.normal().isEqualTo(QeGeVector3d::kZAxis));

  // Angles: the constructor orders them, set and setAngles wrap the end.
  const QeGePoint3d o;
  const QeGeVector3d x = QeGeVector3d::kXAxis, y = QeGeVector3d::kYAxis;
  const struct
  {
    const char* what;
    QeGeEllipArc3d arc;
    // sweep is end minus start. From pi and pi/2 the constructor swaps to start at pi/2, while set
    // keeps pi and moves the end to 2.5 pi, a sweep of 1.5 pi. For 20 and 1, three turns give
    // 19.85, still below 20, so the fourth is needed.
    double start, sweep;
  } angles[] = {
    {"constructor orders", QeGeEllipArc3d(o, x, y, 1, 1, kPi, kPi / 2), kPi / 2, kPi / 2},
    {"set wraps", QeGeEllipArc3d().set(o, x, y, 1, 1, kPi, kPi / 2), kPi, 1.5 * kPi},
    {"nearly equal is nothing", QeGeEllipArc3d(o, x, y, 1, 1, 1, 1 + 5e-7), 1, 0},
    {"setAngles once", QeGeEllipArc3d().setAngles(5, 1), 5, 1 + 2 * kPi - 5},
    // Four turns: three would leave the end below the start.
    {"setAngles until past the start", QeGeEllipArc3d().setAngles(20, 1), 20, 1 + 8 * kPi - 20},
  };
  for (const auto& a : angles) {
    EXPECT_NEAR(a.arc.startAng(), a.start, 1e-12) << a.what;
    EXPECT_NEAR(a.arc.endAng() - a.arc.startAng(), a.sweep, 1e-12) << a.what;
  }

  const QeGeEllipArc3d fromCircle(QeGeCircArc3d(QeGePoint3d(1, 2, 3), QeGeVector3d::kZAxis, 2.0));
  EXPECT_TRUE(fromCircle.majorAxis().isEqualTo(x) && fromCircle.minorAxis().isEqualTo(y));
  EXPECT_EQ(fromCircle.majorRadius(), 2.0);

  QeGeVector3dArray d;
  // At pi/2 the point (cos, sin) is (0, 1); d[0] is the first derivative (-sin, cos) and d[1] the
  // second, (-cos, -sin).
  const QeGePoint3d top = static_cast<const QeGeCurve3d&>(unit).evalPoint(kPi / 2, 2, d);
  EXPECT_TRUE(near(top, QeGePoint3d(0, 1, 0)));
  EXPECT_TRUE(d[0].isEqualTo(QeGeVector3d(-1, 0, 0)) && d[1].isEqualTo(QeGeVector3d(0, -1, 0)));
  // The center is equally far from every point of the circle, so no angle is nearest; 0 is the
  // agreed answer.
  EXPECT_EQ(unit.paramOf(QeGePoint3d()), 0.0);
  const QeGeEllipArc3d quarter(o, x, y, 1, 1, 0, kPi / 2);
  // The parameter is neither clamped to the arc nor wrapped into 0 to 2 pi: this point lies a
  // quarter turn before the start, so it comes out negative.
  EXPECT_LT(quarter.paramOf(QeGePoint3d(0, -1, 0)), 0.0);

  double area = 0;
  EXPECT_TRUE(unit.area(0, kPi, area));
  EXPECT_NEAR(area, kPi / 2, 1e-12);
  // 7 is more than 2 pi, past the end of the arc, and the area is refused.
  EXPECT_FALSE(unit.area(0, 7, area));

  // Lengths are integrated: the unit circle is 2 pi, not a 32-gon; the walk
  // by length agrees.
  EXPECT_NEAR(unit.length(), 2 * kPi, 1e-12);
  const QeGeEllipArc3d flat(o, x, y, 2, 1);
  const double quarterLength = flat.length(0, kPi / 2);
  EXPECT_NEAR(flat.paramAtLength(0, quarterLength), kPi / 2, 1e-10);

  // Scaled (1, 3, 1): the longer axis becomes the major one.
  QeGeEllipArc3d scaled;
  QeGeMatrix3d stretch;
  stretch(1, 1) = 3;
  scaled.transformBy(stretch);
  EXPECT_TRUE(scaled.majorAxis().isEqualTo(QeGeVector3d(0, 1, 0)));
  EXPECT_NEAR(scaled.majorRadius(), 3.0, 1e-12);
  EXPECT_TRUE(scaled.minorAxis().isEqualTo(QeGeVector3d(-1, 0, 0)));
  // With major axis +Y and minor axis -X the point is (-sin t, 3 cos t), so the old start (1, 0,
  // 0) now sits at 1.5 pi.
  EXPECT_NEAR(scaled.startAng(), 1.5 * kPi, 1e-12);
  EXPECT_TRUE(near(scaled.startPoint(), QeGePoint3d(1, 0, 0)));

  // A sheared arc: principal axes, same ends.
  QeGeEllipArc3d sheared(o, x, y, 2, 1, 0.3, 2.0);
  QeGeMatrix3d shear;
  // x gains 0.7 y, which tips the minor axis to (0.7, 1, 0), no longer square to the major one.
  shear(0, 1) = 0.7;
  sheared.transformBy(shear);
  // Taken before the call, since toPrincipalAxes replaces axes, radii and angles but must leave
  // the ends in place.
  const QeGePoint3d s0 = sheared.startPoint(), e0 = sheared.endPoint();
  int status = -1;
  sheared.toPrincipalAxes(QeGeContext::gTol, status);
  EXPECT_EQ(status, 0);
  EXPECT_NEAR(sheared.majorAxis().dotProduct(sheared.minorAxis()), 0.0, 1e-9);
  EXPECT_GE(sheared.majorRadius(), sheared.minorRadius());
  EXPECT_TRUE(near(sheared.startPoint(), s0, 1e-9));
  EXPECT_TRUE(near(sheared.endPoint(), e0, 1e-9));
  // Both axes are the same, so they span no plane and there are no principal axes to find; the
  // status reports it.
  QeGeEllipArc3d parallel(o, x, x, 2, 1);
  parallel.toPrincipalAxes(QeGeContext::gTol, status);
  EXPECT_EQ(status, 13);

  // Extents of a quarter: its ends, nothing of the other quadrants.
  QeGeExtents3d ext;
  quarter.getGeomExtents(ext);
  EXPECT_TRUE(near(ext.minPoint(), QeGePoint3d(0, 0, 0)));
  EXPECT_TRUE(near(ext.maxPoint(), QeGePoint3d(1, 1, 0)));

  QeGePoint3dArray pts;
  QeGeDoubleArray params;
  unit.getSamplePoints(0, kPi, 0.01, pts, params);
  // Agrees with a chord height of 0.01 on radius 1: steps of at most 2 acos(0.99) = 0.283 fit 11.1
  // times into pi, hence 12 steps and 13 points.
  EXPECT_EQ(pts.length(), 13u);
}
// An axis scaled to nothing leaves a segment, both a point.
TEST(QeGeEllipArc3d, DegenerateAxes)
{
  const QeGePoint3d o;
  const QeGeVector3d x = QeGeVector3d::kXAxis, y = QeGeVector3d::kYAxis;
  const struct
  {
    double major, minor;
    bool degenerate;
    QeGeEntityId type;
  } cases[] = {{2, 1, false, QeGe::kEllipArc3d}, {2, 1e-12, true, QeGe::kLineSeg3d}, {1e-12, 1e-12, true, QeGe::kPointEnt3d}};
  for (const auto& c : cases) {
    const QeGeEllipArc3d arc(o, x, y, c.major, c.minor);
    // Preset to the plain arc type, so the first case holds whether or not the call writes type
    // when nothing is degenerate.
    QeGeEntityId type = QeGe::kEllipArc3d;
    EXPECT_EQ(arc.isDegenerate(type), c.degenerate) << c.major << " " << c.minor;
    EXPECT_EQ(type, c.type) << c.major << " " << c.minor;
  }
}

// The angle is the ellipse's parameter, not the polar angle about the
// center, and reaches past the arc's own angles.
TEST(QeGeEllipArc3d, PointAtAngle)
{
  // At pi/4 the offset from the center is (1.414, 0.707), a polar angle of about 27 degrees, not
  // 45; pi lies beyond this arc's end at pi/2.
  const QeGeEllipArc3d arc(QeGePoint3d(1, 1, 0), QeGeVector3d::kXAxis, QeGeVector3d::kYAxis, 2, 1, 0, kPi / 2);
  const struct
  {
    double angle;
    QeGePoint3d point;
  } cases[] = {{0, {3, 1, 0}},
               {kPi / 2, {1, 2, 0}},
               {kPi, {-1, 1, 0}},
               {kPi / 4, {1 + 2 * std::cos(kPi / 4), 1 + std::sin(kPi / 4), 0}}};
  for (const auto& c : cases)
    EXPECT_TRUE(near(arc.pointAtAngle(c.angle), c.point)) << c.angle;
}

} // namespace
