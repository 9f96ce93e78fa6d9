// Sphere and torus: parameters round-trip on a grid, line intersections,
// torus kinds.
#include "GeTestSupport.h"

#include "geometry/QeGeLine3d.h"
#include "geometry/surfaces/QeGeSphereImpl.h"
#include "geometry/surfaces/QeGeTorusImpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {
constexpr double kPi = std::numbers::pi;

// paramOf(evalPoint(u, v)) == (u, v) at the interior of a 5 x 5 grid. The
// torus angles come from the arc's angle measure, good to about 1.5e-8 near
// zero.
template <class Surface>
void expectRoundTrip(const Surface& s, double u0, double u1, double v0, double v1, double eps = 1e-9)
{
  const QeGeTolerance tol(1e-10, 1e-10);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) {
      // Samples sit at the cell centres, at fractions 0.1, 0.3, 0.5, 0.7 and 0.9 of each range.
      // The ends are avoided because poles and seams have more than one parameter pair for the
      // same point.
      const QeGePoint2d uv(u0 + (u1 - u0) * (i + 0.5) / 5, v0 + (v1 - v0) * (j + 0.5) / 5);
      const QeGePoint2d back = s.paramOf(s.evalPoint(uv), tol);
      EXPECT_NEAR(back.x, uv.x, eps) << i << "," << j;
      EXPECT_NEAR(back.y, uv.y, eps) << i << "," << j;
    }
}

TEST(QeGeSphereImpl, EvaluationParametersAndNormal)
{
  QeGeSphereImpl unit;
  // The first parameter is the latitude, with its poles on the Y axis; the second turns about that
  // axis from +X towards -Z.
  EXPECT_TRUE(unit.evalPoint(QeGePoint2d(kPi / 2, 0)).isEqualTo(QeGePoint3d(0, 1, 0)));
  EXPECT_TRUE(unit.evalPoint(QeGePoint2d(0, kPi / 2)).isEqualTo(QeGePoint3d(0, 0, -1)));
  expectRoundTrip(unit, -kPi / 2, kPi / 2, -kPi, kPi);

  QeGeSphereImpl tilted;
  // The two axes are perpendicular (1 - 1 + 0 = 0) but not of unit length, so the round trip also
  // depends on their being normalized.
  tilted.set(2.5, QeGePoint3d(1, -2, 3), QeGeVector3d(1, 1, 0), QeGeVector3d(1, -1, 1), -kPi / 2, kPi / 2, -kPi, kPi);
  expectRoundTrip(tilted, -kPi / 2, kPi / 2, -kPi, kPi);

  QeGeSphereImpl two(2.0, QeGePoint3d::kOrigin);
  EXPECT_EQ(two.radius(), 2.0);
  // The reversed normal is carried by the sign of the radius: 2 becomes -2, and the normal at (0,
  // 0) points inwards, along -X.
  two.reverseNormal();
  EXPECT_EQ(two.radius(), -2.0);
  EXPECT_FALSE(two.isOuterNormal());
  QeGeVector3dArray d;
  QeGeVector3d n;
  two.evalPoint(QeGePoint2d(0, 0), 1, d, n);
  EXPECT_TRUE(n.isEqualTo(QeGeVector3d(-1, 0, 0)));
}

TEST(QeGeSphereImpl, LineIntersections)
{
  const QeGeSphereImpl s(1.0, QeGePoint3d::kOrigin);
  // The lines run parallel to the X axis at y = 0, 1 and 1.5: one cuts the unit sphere twice, one
  // touches it, one misses. A touch counts once.
  struct Case { QeGePoint3d through; int count; } cases[] = {
    {{0, 0, 0}, 2}, {{0, 1, 0}, 1}, {{0, 1.5, 0}, 0},
  };
  for (const Case& c : cases) {
    const QeGeLine3d line(c.through, QeGeVector3d(1, 0, 0));
    // Starts at -1 so that a miss must write 0. The points are checked just as far as the count
    // says they are filled.
    int n = -1;
    QeGePoint3d a, b;
    EXPECT_EQ(s.intersectWith(line, n, a, b, QeGeTolerance()), c.count > 0);
    EXPECT_EQ(n, c.count);
    if (n >= 1) {
      EXPECT_NEAR(a.distanceTo(QeGePoint3d::kOrigin), 1.0, 1e-12);
    }
    if (n == 2) {
      EXPECT_NEAR(b.distanceTo(QeGePoint3d::kOrigin), 1.0, 1e-12);
    }
  }
}

TEST(QeGeTorusImpl, KindsRoundTripAndAxisCrossings)
{
  // R is the spine radius and r the tube radius. R > r gives the doughnut, R = r the vortex, 0 < R
  // < r the apple, and a negative R smaller in size than r the lemon.
  struct Kind { double R, r; bool doughnut, apple, lemon, vortex; } kinds[] = {
    {3, 1, true, false, false, false},
    {1, 1, false, false, false, true},
    {1, 2, false, true, false, false},
    {-1, 2, false, false, true, false},
  };
  for (const Kind& k : kinds) {
    const QeGeTorusImpl t(k.R, k.r, QeGePoint3d::kOrigin, QeGeVector3d(0, 0, 1));
    EXPECT_EQ(t.isDoughnut(), k.doughnut) << k.R << "," << k.r;
    EXPECT_EQ(t.isApple(), k.apple) << k.R << "," << k.r;
    EXPECT_EQ(t.isLemon(), k.lemon) << k.R << "," << k.r;
    EXPECT_EQ(t.isVortex(), k.vortex) << k.R << "," << k.r;
  }

  const QeGeTorusImpl t(3, 1, QeGePoint3d::kOrigin, QeGeVector3d(0, 0, 1));
  EXPECT_TRUE(t.isClosedInU(QeGeTolerance()));
  expectRoundTrip(t, -kPi, kPi, -kPi, kPi, 1e-7);
  QeGeTorusImpl tilted;
  // Again perpendicular axes of other than unit length: (1, 2, 2) has length 3 and (2, -1, 0) has
  // length sqrt(5).
  tilted.set(5, 1.5, QeGePoint3d(1, 2, 3), QeGeVector3d(1, 2, 2), QeGeVector3d(2, -1, 0), -kPi, kPi, -kPi, kPi);
  expectRoundTrip(tilted, -kPi, kPi, -kPi, kPi, 1e-7);
  // A negative spine radius runs the spine from the far side: its tube and the
  // lemon, whose tube wraps through the axis, both find their parameters.
  tilted.set(-5, 1.5, QeGePoint3d(1, 2, 3), QeGeVector3d(1, 2, 2), QeGeVector3d(2, -1, 0), -kPi, kPi, -kPi, kPi);
  expectRoundTrip(tilted, -kPi, kPi, -kPi, kPi, 1e-7);
  const QeGeTorusImpl lemon(-1, 2, QeGePoint3d::kOrigin, QeGeVector3d(0, 0, 1));
  // The tube's distance from the axis is -1 + 2 cos(u), which reaches zero at cos(u) = 0.5, or u =
  // 60 degrees. Between -a and a it stays positive, and that stretch is the lemon's surface.
  const double a = std::acos(0.5);
  expectRoundTrip(lemon, -a, a, -kPi, kPi, 1e-7);

  int n = 0;
  QeGePoint3d p[4];
  const QeGeLine3d xAxis(QeGePoint3d::kOrigin, QeGeVector3d(1, 0, 0));
  // The line passes through the centre and crosses the tube on both sides, at 3 - 1 = 2 and 3 + 1
  // = 4 from the axis.
  ASSERT_TRUE(t.intersectWith(xAxis, n, p[0], p[1], p[2], p[3], QeGeTolerance()));
  ASSERT_EQ(n, 4);
  std::vector<double> xs;
  for (const QeGePoint3d& q : p) {
    EXPECT_NEAR(q.y, 0.0, 1e-9);
    xs.push_back(q.x);
  }
  // Sorted because the order of the four points is not part of the check.
  std::sort(xs.begin(), xs.end());
  const double expected[] = {-4, -2, 2, 4};
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(xs[i], expected[i], 1e-9);

  // A line above the tube misses it.
  const QeGeLine3d above(QeGePoint3d(0, 0, 2), QeGeVector3d(1, 0, 0));
  // The tube's top is at z = 1, so the line at z = 2 misses, and n must drop from 4 to 0.
  EXPECT_FALSE(t.intersectWith(above, n, p[0], p[1], p[2], p[3], QeGeTolerance()));
  EXPECT_EQ(n, 0);
}

} // namespace
