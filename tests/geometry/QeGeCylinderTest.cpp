// Circular cylinder: parameters, orientation, projection and line
// intersections, including lines lying on the surface.
#include "geometry/QeGeLine3d.h"
#include "geometry/QeGeLineSeg3d.h"
#include "geometry/surfaces/QeGeCylinderImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;

// The fixture's axis runs up +Z from the origin and v covers a full turn starting at +X, so
// expected points can be read off directly: radius in x and y, height in z.
QeGeCylinderImpl standing(double radius, double lo, double hi)
{
  return QeGeCylinderImpl(radius, QeGePoint3d::kOrigin, QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0),
                          QeGeInterval(lo, hi), -kPi, kPi);
}

TEST(QeGeCylinderImpl, ParametersOrientationAndProjection)
{
  const QeGeCylinderImpl tilted(1.5, QeGePoint3d(1, 2, 3), QeGeVector3d(1, 1, 1), QeGeVector3d(1, -1, 0),
                                QeGeInterval(-5, 5), -kPi, kPi);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) {
      // The half step puts v at -0.8, -0.4, 0, 0.4 and 0.8 pi, clear of the seam where -pi and pi
      // are the same point and a round trip could return either.
      const QeGePoint2d uv(-2 + i, -kPi + 2 * kPi * (j + 0.5) / 5);
      const QeGePoint2d back = tilted.paramOf(tilted.evalPoint(uv), QeGeTolerance());
      EXPECT_NEAR(back.x, uv.x, 1e-9);
      EXPECT_NEAR(back.y, uv.y, 1e-12);
    }
  // On the seam the upper end wins: a point evaluated at -pi comes back as +pi.
  EXPECT_NEAR(tilted.paramOf(tilted.evalPoint(QeGePoint2d(0, -kPi)), QeGeTolerance()).y, kPi, 1e-12);

  QeGeCylinderImpl c = standing(-2, 0, 10);
  EXPECT_EQ(c.radius(), 2.0);
  EXPECT_TRUE(c.isOuterNormal());
  c.setIsOuterNormal(false);
  EXPECT_EQ(c.radius(), 2.0);
  EXPECT_FALSE(c.isOuterNormal());
  QeGeInterval u, v;
  c.getEnvelope(u, v);
  EXPECT_EQ(u.lowerBound(), 0.0);
  // u is height divided by radius, not height: 10 / 2 = 5, and heightAt(5) multiplies back to 10.
  EXPECT_EQ(u.upperBound(), 5.0);
  EXPECT_EQ(c.heightAt(5), 10.0);

  QeGePoint3d out;
  EXPECT_TRUE(c.project(QeGePoint3d(5, 0, 3), out, QeGeTolerance()));
  EXPECT_TRUE(out.isEqualTo(QeGePoint3d(2, 0, 3)));
  // A point on the axis has no radial direction to be pushed along, so it is refused; the next one
  // fails because its height 11 is past 10.
  EXPECT_FALSE(c.project(QeGePoint3d(0, 0, 3), out, QeGeTolerance()));
  EXPECT_FALSE(c.project(QeGePoint3d(5, 0, 11), out, QeGeTolerance()));

  // No division by a zero radius.
  const QeGeCylinderImpl flat = standing(0, 0, 10);
  EXPECT_TRUE(std::isfinite(flat.paramOf(QeGePoint3d(1, 0, 4), QeGeTolerance()).x));
  flat.getEnvelope(u, v);
  EXPECT_TRUE(std::isfinite(u.upperBound()));
}

TEST(QeGeCylinderImpl, LineIntersections)
{
  const QeGeCylinderImpl c = standing(2, 0, 10);
  const QeGeTolerance tol;
  struct Case { QeGePoint3d point; QeGeVector3d dir; int count; } cases[] = {
    {{0, 0, 5}, {1, 0, 0}, 2},   // across the axis, inside the height
    {{0, 0, 12}, {1, 0, 0}, 0},  // above the height
    {{0, 2, 5}, {1, 0, 0}, 1},   // tangent
    {{0, 3, 5}, {1, 0, 0}, 0},   // outside
    {{2, 0, -1}, {0, 0, 1}, 2},  // on the surface, along the axis: the two rims
    {{2 + 1e-12, 0, -1}, {0, 0, 1}, 2},  // the same within tolerance
    {{2.5, 0, -1}, {0, 0, 1}, 0},
  };
  for (const Case& k : cases) {
    const QeGeLine3d line(k.point, k.dir);
    // Starting at -1 proves that a miss writes 0 instead of leaving the count untouched.
    int n = -1;
    QeGePoint3d a, b;
    EXPECT_EQ(c.intersectWith(line, n, a, b, tol), k.count > 0) << k.point.x << "," << k.point.y << "," << k.point.z;
    EXPECT_EQ(n, k.count) << k.point.x << "," << k.point.y << "," << k.point.z;
    if (n >= 1) {
      EXPECT_NEAR(std::hypot(a.x, a.y), 2.0, 1e-9);
    }
    if (n == 2) {
      EXPECT_NEAR(std::hypot(b.x, b.y), 2.0, 1e-9);
    }
  }
  // A segment ending before the surface meets nothing.
  const QeGeLineSeg3d inside(QeGePoint3d(0, 0, 5), QeGePoint3d(1, 0, 5));
  int n = -1;
  QeGePoint3d a, b;
  // The segment's carrier line would cross at x = 2, but the segment stops at x = 1, so its own
  // ends must limit the result.
  EXPECT_FALSE(c.intersectWith(inside, n, a, b, tol));
}

} // namespace
