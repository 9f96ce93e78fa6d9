// Control-net offset of NURBS surfaces and the rolling-ball blend built
// from circular sections along a spine.
#include "GeTestSupport.h"

#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeLineSeg3d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "geometry/QeGePlane.h"
#include "geometry/surfaces/QeGeCylinder.h"
#include "geometry/surfaces/QeGeNurbSurface.h"
#include "geometry/surfaces/QeGeOffsetBlendSurfaces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace {
constexpr double kPi = std::numbers::pi;

// A 4 x 3 net of degrees 2 and 1 with its points from f(i, j).
QeGeNurbSurface netSurface(const std::function<QeGePoint3d(int, int)>& f)
{
  QeGePoint3dArray net;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j)
      net.append(f(i, j));
  QeGeNurbSurface s;
  s.set(2, 1, 0, 0, 4, 3, net, QeGeDoubleArray(), knotsOf({0, 0, 0, 0.5, 1, 1, 1}), knotsOf({0, 0, 0.5, 1, 1}));
  return s;
}

TEST(QeGeOffsetBlendSurfaces, ControlNetOffset)
{
  struct Case
  {
    const char* name;
    std::function<QeGePoint3d(int, int)> net;
    double d;
    bool offset;
    QeGeVector3d move;  // of every control point, when offset
  };
  const QeGeVector3d slope(0, -0.6, 0.8);  // (1, 0, 0) x (0, 0.8, 0.6)
  const Case cases[] = {
    {"flat net in XY", [](int i, int j) { return QeGePoint3d(i, j, 0); }, 0.5, true, QeGeVector3d(0, 0, 0.5)},
    {"flat net, v running backwards", [](int i, int j) { return QeGePoint3d(i, -j, 0); }, 2.0, true,
     QeGeVector3d(0, 0, -2)},
    {"tilted flat net", [](int i, int j) { return QeGePoint3d(2 * i, 0.8 * j, 0.6 * j); }, 1.5, true, slope * 1.5},
    // Point (0, 0) sees only itself along both directions.
    {"a corner whose neighbours coincide with it",
     [](int i, int j) { return i == 0 || j == 0 ? QeGePoint3d::kOrigin : QeGePoint3d(i, j, 0); }, 1.0, false,
     QeGeVector3d()},
  };
  for (const Case& c : cases) {
    QeGeNurbSurface s = netSurface(c.net);
    QeGePoint3dArray before, after;
    s.getControlPoints(before);
    EXPECT_EQ(qeGeOffsetNurbSurfaceByControlNet(s, c.d), c.offset) << c.name;
    s.getControlPoints(after);
    ASSERT_EQ(after.length(), before.length()) << c.name;
    for (size_t k = 0; k < after.length(); ++k)
      EXPECT_TRUE(after[k].isEqualTo(before[k] + c.move, QeGeTolerance(1e-12, 1e-12))) << c.name << " point " << k;
    EXPECT_EQ(s.degreeInU(), 2) << c.name;
    EXPECT_EQ(s.numKnotsInV(), 5) << c.name;
  }
}

// Two half-planes meeting along the Z axis at 120 degrees: y = 0 for x > 0,
// and the plane through the axis at 120 degrees from it.
struct Wedge
{
  QeGePlane first{QeGePoint3d::kOrigin, QeGeVector3d(0, 1, 0)};
  QeGePlane second{QeGePoint3d::kOrigin, QeGeVector3d(std::sin(2 * kPi / 3), -std::cos(2 * kPi / 3), 0)};
  // Centre of a ball of radius r touching both, over the edge.
  QeGePoint3d centre(double r) const
  {
    const double D = r / std::sin(kPi / 3);
    return QeGePoint3d(D * std::cos(kPi / 3), D * std::sin(kPi / 3), 0);
  }
};

TEST(QeGeOffsetBlendSurfaces, RollingBallBetweenTwoPlanes)
{
  const double r = 2.0;
  const Wedge w;
  const QeGePoint3d c = w.centre(r);
  const QeGeLineSeg3d spine(c, c + QeGeVector3d(0, 0, 10));

  QeGeCircArc3d arc;
  double start = 0.0, end = 0.0;
  ASSERT_TRUE(qeGeRollingBallSectionArc(w.first, w.second, spine, 0.5, r, 0.0, arc, start, end));
  EXPECT_NEAR(arc.radius(), r, 1e-12);
  EXPECT_NEAR(end - start, kPi / 3, 1e-9);
  EXPECT_TRUE(arc.center().isEqualTo(spine.evalPoint(0.5)));
  // From the foot on the first plane to the foot on the second.
  EXPECT_NEAR(arc.evalPoint(start).y, 0.0, 1e-9);
  EXPECT_NEAR(w.second.signedDistanceTo(arc.evalPoint(end)), 0.0, 1e-9);

  for (bool spineInU : {false, true}) {
    QeGeNurbSurface blend;
    ASSERT_TRUE(qeGeRollingBallBlendSurface(blend, spine, w.first, w.second, r, spineInU));
    // A straight spine samples to two points: four sections, one cubic span
    // along it; sweeps below a quarter turn: one quadratic span across.
    const int along = spineInU ? blend.numControlPointsInU() : blend.numControlPointsInV();
    const int across = spineInU ? blend.numControlPointsInV() : blend.numControlPointsInU();
    EXPECT_EQ(along, 4);
    EXPECT_EQ(across, 3);
    EXPECT_EQ(spineInU ? blend.degreeInU() : blend.degreeInV(), 3);
    EXPECT_EQ(spineInU ? blend.degreeInV() : blend.degreeInU(), 2);
    QeGeKnotVector alongKnots, acrossKnots;
    spineInU ? blend.getUKnots(alongKnots) : blend.getVKnots(alongKnots);
    spineInU ? blend.getVKnots(acrossKnots) : blend.getUKnots(acrossKnots);
    const double expectedAlong[] = {0, 0, 0, 0, 1, 1, 1, 1};
    ASSERT_EQ(alongKnots.length(), 8);
    for (int k = 0; k < 8; ++k)
      EXPECT_DOUBLE_EQ(alongKnots[k], expectedAlong[k]);
    EXPECT_EQ(acrossKnots.length(), 6);
    EXPECT_EQ(acrossKnots[5], 1.0);
    // Every point lies on the ball's cylinder and between the planes.
    for (int i = 0; i <= 4; ++i)
      for (int j = 0; j <= 4; ++j) {
        const double a = 0.25 * i, b = 0.25 * j;
        const QeGePoint3d p = blend.evalPoint(spineInU ? QeGePoint2d(b, a) : QeGePoint2d(a, b));
        EXPECT_NEAR(std::hypot(p.x - c.x, p.y - c.y), r, 1e-9);
        // The sections are control points along the spine, not points it passes.
        if (j == 0 || j == 4) {
          EXPECT_NEAR(p.z, 10 * b, 1e-9);
        }
        EXPECT_TRUE(p.z >= -1e-9 && p.z <= 10 + 1e-9);
        EXPECT_LE(p.y, c.y + 1e-9);
      }
  }
}

TEST(QeGeOffsetBlendSurfaces, SectionsThatCannotBeMade)
{
  const Wedge w;
  const QeGeLineSeg3d spine(QeGePoint3d(1, 1, 0), QeGePoint3d(1, 1, 5));
  // Both feet on one plane: the arc is widened about them.
  QeGeCircArc3d arc;
  double start = 0.0, end = 0.0;
  ASSERT_TRUE(qeGeRollingBallSectionArc(w.first, w.first, spine, 0.0, 1.0, 0.0, arc, start, end));
  EXPECT_NEAR(end - start, 0.002, 1e-12);
  EXPECT_NEAR(arc.evalPoint((start + end) / 2).distanceTo(QeGePoint3d(1, 0, 0)), 0.0, 1e-9);

  // A spine along a cylinder's axis has no foot on it: no blend, and the
  // output keeps what it had.
  const QeGeCylinder tube(1.0, QeGePoint3d(1, 1, 0), QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0),
                          QeGeInterval(-10, 10), -kPi, kPi);
  QeGeNurbSurface blend = netSurface([](int i, int j) { return QeGePoint3d(i, j, 0); });
  EXPECT_FALSE(qeGeRollingBallBlendSurface(blend, spine, w.first, tube, 1.0, false));
  EXPECT_EQ(blend.numControlPointsInU(), 4);

  // A spine that samples to a single point.
  const QeGeLineSeg3d point(QeGePoint3d(1, 1, 0), QeGePoint3d(1, 1, 0));
  EXPECT_EQ(thrownCode([&] { qeGeRollingBallBlendSurface(blend, point, w.first, w.second, 1.0, false); }), 28);
}

TEST(QeGeOffsetBlendSurfaces, EllipticalArcAsRationalQuadratic)
{
  const QeGeEllipArc3d arc(QeGePoint3d(1, 2, 3), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), 3.0, 1.5, 0.2,
                           0.2 + 3 * kPi / 4);
  const QeGeNurbCurve3d c(arc, 1);
  ASSERT_EQ(c.numControlPoints(), 5);
  const double w = std::cos(3 * kPi / 16);
  const double weights[] = {1, w, 1, w, 1};
  for (int i = 0; i < 5; ++i)
    EXPECT_NEAR(c.weightAt(i), weights[i], 1e-15);
  const double s = 0.2, e = 0.2 + 3 * kPi / 4, m = s + 3 * kPi / 8;
  const double knots[] = {s, s, s, m, m, e, e, e};
  ASSERT_EQ(c.numKnots(), 8);
  for (int k = 0; k < 8; ++k)
    EXPECT_NEAR(c.knots()[k], knots[k], 1e-15);
  // The same points at the same angles.
  for (int k = 0; k <= 30; ++k) {
    const double t = s + (e - s) * k / 30.0;
    const QeGePoint3d p = c.evalPoint(t);
    const QeGePoint3d q = arc.evalPoint(arc.paramOf(p));
    EXPECT_LT(p.distanceTo(q), 1e-12) << t;
  }
  EXPECT_TRUE(c.evalPoint(m).isEqualTo(arc.evalPoint(m)));
}

} // namespace
