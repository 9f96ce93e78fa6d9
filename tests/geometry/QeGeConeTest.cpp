// Circular cone: height from the apex, parameters, projection, and no
// division by a zero sine or cosine.
#include "GeTestSupport.h"

#include "geometry/QeGeLine3d.h"
#include "geometry/surfaces/QeGeConeImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;

// The cone c has cosine 0.8, sine 0.6 and base radius 3, so its apex lies 3 * 0.8 / 0.6 = 4 below
// the base centre along the axis. The values expected of c follow from that.
TEST(QeGeConeImpl, HeightParametersAndProjection)
{
  QeGeConeImpl c(0.8, 0.6, QeGePoint3d::kOrigin, 3.0, QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0),
                 QeGeInterval(1e-12), -kPi, kPi);
  EXPECT_TRUE(c.apex().isEqualTo(QeGePoint3d(0, 0, -4)));
  // Only a tolerance was given for the height, no bounds, so it runs from the apex to the base
  // circle.
  EXPECT_NEAR(c.getHeight().lowerBound(), -4.0, 1e-12);
  EXPECT_NEAR(c.getHeight().upperBound(), 0.0, 1e-12);
  // -10 lies beyond the apex and is cut back to -4; 5 is on the widening side and is kept.
  c.setHeight(QeGeInterval(-10, 5));
  EXPECT_NEAR(c.getHeight().lowerBound(), -4.0, 1e-12);
  EXPECT_NEAR(c.getHeight().upperBound(), 5.0, 1e-12);
  EXPECT_TRUE(c.isClosed());

  const QeGeConeImpl tilted(0.6, 0.8, QeGePoint3d(1, 2, 3), 2.0, QeGeVector3d(1, 1, 0), QeGeVector3d(0, 0, 1),
                            QeGeInterval(-1, 4), -kPi, kPi);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) {
      // The angles run from -0.8 pi to 0.8 pi, clear of the seam where -pi and pi give the same
      // point and a round trip could come back with the other value.
      const QeGePoint2d uv(-0.5 + 0.4 * i, -kPi + 2 * kPi * (j + 0.5) / 5);
      const QeGePoint2d back = tilted.paramOf(tilted.evalPoint(uv), QeGeTolerance());
      EXPECT_NEAR(back.x, uv.x, 1e-12);
      EXPECT_NEAR(back.y, uv.y, 1e-12);
    }
  // Every angle gives the same point at the apex, so the angle is fixed at exactly 0.
  EXPECT_EQ(c.paramOf(c.apex(), QeGeTolerance()).y, 0.0);

  QeGePoint3d out;
  EXPECT_TRUE(c.project(QeGePoint3d(5, 0, 0), out, QeGeTolerance()));
  // On the slant line through (3, 0, 0) and the apex, at the foot of the perpendicular.
  QeGeVector3d slant(3, 0, 4);
  slant.normalize();
  // The unit slant is (0.6, 0, 0.8), so the dot product is 6.2 and the foot is (3.72, 0, 0.96),
  // inside the height range set above.
  EXPECT_TRUE(out.isEqualTo(QeGePoint3d(0, 0, -4) + slant * QeGeVector3d(5, 0, 4).dotProduct(slant)));
  EXPECT_TRUE(c.project(c.apex(), out, QeGeTolerance()));
  EXPECT_TRUE(out.isEqualTo(c.apex()));

  QeGeVector3dArray d;
  QeGeVector3d n;
  c.evalPoint(QeGePoint2d(0, 0), 0, d, n);
  // Being perpendicular to the slant leaves two directions; a positive x picks the one pointing
  // away from the axis.
  EXPECT_GT(n.x, 0.0);
  EXPECT_NEAR(n.dotProduct(slant), 0.0, 1e-12);
}

TEST(QeGeConeImpl, DegenerateHalfAnglesStayFinite)
{
  // Sine 0: no apex; cosine 0: a flat annulus.
  const QeGeConeImpl tube(1.0, 0.0, QeGePoint3d::kOrigin, 2.0, QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0),
                          QeGeInterval(1e-12), -kPi, kPi);
  // The apex distance would be 2 * 1 / 0 here.
  EXPECT_TRUE(std::isfinite(tube.apex().z));
  const QeGeConeImpl disc(0.0, 1.0, QeGePoint3d::kOrigin, 2.0, QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0),
                          QeGeInterval(-1, 1), -kPi, kPi);
  const QeGePoint2d uv = disc.paramOf(QeGePoint3d(3, 0, 0), QeGeTolerance());
  EXPECT_TRUE(std::isfinite(uv.x) && std::isfinite(uv.y));
  QeGeInterval u, v;
  disc.getEnvelope(u, v);
  EXPECT_TRUE(std::isfinite(u.lowerBound()) && std::isfinite(u.upperBound()));
}

} // namespace

namespace {
// The short form makes the whole cone about the axis; intersections are not
// implemented and say so.
TEST(QeGeConeImpl, WholeConeAboutAnAxisAndItsMissingIntersection)
{
  QeGeConeImpl c(0.8, 0.6, QeGePoint3d::kOrigin, 1.0, QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0),
                 QeGeInterval(0, 1), 0.0, 1.0);
  // The cone starts with another axis, a height range and a partial angle range, all of which this
  // call has to replace. The axis is passed with length 2 and must come back as a unit vector.
  c.set(0.8, 0.6, QeGePoint3d(1, 2, 3), 3.0, QeGeVector3d(0, 0, 2));
  EXPECT_TRUE(c.axisOfSymmetry().isEqualTo(QeGeVector3d(0, 0, 1)));
  EXPECT_TRUE(c.refAxis().isPerpendicularTo(c.axisOfSymmetry()));
  double start = 0.0, end = 0.0;
  c.getAngles(start, end);
  EXPECT_EQ(start, -kPi);
  EXPECT_EQ(end, kPi);
  EXPECT_TRUE(c.isClosed());
  EXPECT_TRUE(c.apex().isEqualTo(QeGePoint3d(1, 2, -1)));

  const QeGeLine3d line(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 0));
  // A starting value other than 0 shows that the call itself clears the count.
  int count = 7;
  QeGePoint3d p1, p2;
  EXPECT_EQ(notImplementedText([&] { c.intersectWith(line, count, p1, p2, QeGeContext::gTol); }),
            u"Not implemented yet method QeGeConeImpl::intersectWith for Ge type kCone");
  // With errors recorded instead of thrown, the call runs on to its neutral result.
  RecordingErrors errors;
  EXPECT_FALSE(c.intersectWith(line, count, p1, p2, QeGeContext::gTol));
  EXPECT_EQ(count, 0);
}
} // namespace
