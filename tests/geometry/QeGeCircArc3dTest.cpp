/*
 * Runs one circular arc class through its constructors, angle handling, inverse evaluation,
 * transforms, tangents, lengths and extents. Most checks start from a unit circle or a quarter arc
 * in the XY plane, whose points are easy to derive by hand. Copies are changed and compared with
 * the untouched quarter arc, so the order of those blocks does not matter. The extents of a tilted
 * arc are compared with a dense sampling instead of a formula.
 */
#include "GeTestSupport.h"

#include "geometry/QeGeBoundBlock3d.h"
#include "geometry/QeGeCircArc3d.h"
#include "geometry/QeGeLine3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePlane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;

bool near(const QeGePoint3d& a, const QeGePoint3d& b, double tol = 1e-9) { return a.distanceTo(b) <= tol; }

TEST(QeGeCircArc3d, EdgeCases)
{
  const QeGeCircArc3d unit;
  EXPECT_TRUE(near(unit.startPoint(), QeGePoint3d(1, 0, 0)));
  EXPECT_TRUE(near(unit.endPoint(), QeGePoint3d(1, 0, 0)));
  EXPECT_TRUE(unit.isClosed());

  // The normal is given with length 5 and must come back as a unit vector without affecting the
  // radius of 2.
  const QeGeCircArc3d scaledNormal(QeGePoint3d(), QeGeVector3d(0, 0, 5), 2.0);
  EXPECT_TRUE(scaledNormal.normal().isEqualTo(QeGeVector3d(0, 0, 1)));
  EXPECT_TRUE(scaledNormal.refVec().isEqualTo(QeGeVector3d(1, 0, 0)));

  // A full turn is added to the end angle at most once. From 1.5*pi to 0.5*pi the end becomes
  // 2.5*pi and the sweep pi. From 10 to 1 the end becomes about 7.28, still below the start, so
  // the sweep stays negative at about -2.72.
  const struct
  {
    const char* what;
    double start, end, sweep;
  } angles[] = {{"end raised once", 1.5 * kPi, 0.5 * kPi, kPi}, {"a turn below: negative", 10, 1, 1 + 2 * kPi - 10}};
  for (const auto& a : angles) {
    QeGeCircArc3d arc;
    arc.setAngles(a.start, a.end);
    EXPECT_NEAR(arc.endAng() - arc.startAng(), a.sweep, 1e-12) << a.what;
  }

  // Three points; collinear ones give 8, or eQeInvalidInput without a status.
  QeGeCircArc3d three(QeGePoint3d(1, 0, 0), QeGePoint3d(0, 1, 0), QeGePoint3d(-1, 0, 0));
  EXPECT_TRUE(near(three.center(), QeGePoint3d(0, 0, 0)));
  EXPECT_TRUE(three.normal().isEqualTo(QeGeVector3d(0, 0, 1)));
  EXPECT_NEAR(three.radius(), 1.0, 1e-12);
  // The arc starts at the first point, passes the second at a quarter turn and ends at the third,
  // which makes half a turn.
  EXPECT_NEAR(three.endAng() - three.startAng(), kPi, 1e-12);
  EXPECT_TRUE(near(three.startPoint(), QeGePoint3d(1, 0, 0)));
  int status = 0;
  three.set(QeGePoint3d(0, 0, 0), QeGePoint3d(1, 1, 1), QeGePoint3d(2, 2, 2), status);
  EXPECT_EQ(status, 8);
  EXPECT_EQ(thrownCode([] { QeGeCircArc3d(QeGePoint3d(), QeGePoint3d(1, 0, 0), QeGePoint3d(2, 0, 0)); }), 5);

  // paramOf: the center is 0; a point above the plane reads its projection;
  // a point before the start lies below it.
  const QeGeCircArc3d quarter(QeGePoint3d(), QeGeVector3d::kZAxis, QeGeVector3d::kXAxis, 1.0, 0.0, kPi / 2);
  EXPECT_EQ(quarter.paramOf(QeGePoint3d()), 0.0);
  EXPECT_NEAR(quarter.paramOf(QeGePoint3d(0, 1, 7)), kPi / 2, 1e-12);
  // This point could be read as pi or -pi. The expected value is -pi, and either reading lies
  // outside 0 to pi/2, so isOn is false.
  EXPECT_NEAR(quarter.paramOf(QeGePoint3d(-1, 0, 0)), -kPi, 1e-12);
  EXPECT_FALSE(quarter.isOn(QeGePoint3d(-1, 0, 0)));

  // Reversal keeps the points and swaps the ends.
  QeGeCircArc3d reversed(quarter);
  reversed.reverseParam();
  EXPECT_TRUE(reversed.normal().isEqualTo(QeGeVector3d(0, 0, -1)));
  EXPECT_TRUE(near(reversed.endPoint(), quarter.startPoint()));
  EXPECT_TRUE(near(reversed.startPoint(), quarter.endPoint()));

  // Transforms: uniform scale, (1, 3, 1), a mirror, and a zero sweep that
  // stays zero.
  QeGeCircArc3d scaled(quarter);
  scaled.transformBy(QeGeMatrix3d::scaling(2.0));
  EXPECT_EQ(scaled.radius(), 2.0);
  EXPECT_NEAR(scaled.endAng() - scaled.startAng(), kPi / 2, 1e-12);
  QeGeMatrix3d stretch;
  stretch(1, 1) = 3;
  QeGeCircArc3d stretched(quarter);
  stretched.transformBy(stretch);
  // A circular arc holds a single radius, so stretching Y alone by 3 cannot give an ellipse. The
  // radius goes from 1 to 3.
  EXPECT_EQ(stretched.radius(), 3.0);
  QeGeMatrix3d mirror;
  mirror(0, 0) = -1;
  QeGeCircArc3d mirrored(quarter);
  mirrored.transformBy(mirror);
  // The mirrored arc has to give the mirrored point at the same parameter, not merely cover the
  // same curve.
  for (const double t : {0.0, 0.3, kPi / 2}) {
    const QeGePoint3d p = quarter.evalPoint(t);
    EXPECT_TRUE(near(mirrored.evalPoint(t), QeGePoint3d(-p.x, p.y, p.z))) << t;
  }
  QeGeCircArc3d zero(QeGePoint3d(), QeGeVector3d::kZAxis, QeGeVector3d::kXAxis, 1.0, 1.0, 1.0);
  zero.transformBy(QeGeMatrix3d::scaling(2.0));
  // Equal start and end angles must not be widened to a full turn by the transform.
  EXPECT_EQ(zero.endAng() - zero.startAng(), 0.0);

  // Equality sees the radius and the sense of the normal.
  EXPECT_FALSE(QeGeCircArc3d(QeGePoint3d(), QeGeVector3d::kZAxis, 1.0)
                 .isEqualTo(QeGeCircArc3d(QeGePoint3d(), QeGeVector3d::kZAxis, 2.0)));
  EXPECT_FALSE(QeGeCircArc3d(QeGePoint3d(), QeGeVector3d::kZAxis, 1.0)
                 .isEqualTo(QeGeCircArc3d(QeGePoint3d(), -QeGeVector3d::kZAxis, 1.0)));

  // Tangents.
  QeGeLine3d line;
  // The point is 5e-11 off the circle, which the default tolerance accepts, while the point at
  // half the radius is refused with another status.
  EXPECT_TRUE(unit.tangent(QeGePoint3d(1 + 5e-11, 0, 0), line, QeGeContext::gTol, status));
  EXPECT_EQ(status, 10);
  EXPECT_FALSE(unit.tangent(QeGePoint3d(0.5, 0, 0), line, QeGeContext::gTol, status));
  EXPECT_EQ(status, 11);

  // Lengths are signed; the walk by length uses the radius.
  const QeGeCircArc3d two(QeGePoint3d(), QeGeVector3d::kZAxis, 2.0);
  EXPECT_NEAR(two.length(0, kPi), 2 * kPi, 1e-12);
  EXPECT_NEAR(two.length(kPi, 0), -2 * kPi, 1e-12);
  // An arc length of pi on radius 2 is an angle of pi/2, and the false flag walks backwards from
  // 0.
  EXPECT_NEAR(two.paramAtLength(0, kPi, false), -kPi / 2, 1e-12);

  // Extents of a tilted arc hold every sample and touch its extremes.
  const QeGeCircArc3d tilted(QeGePoint3d(1, 2, 3), QeGeVector3d(1, 1, 1), QeGeVector3d(1, -1, 0), 2.0, 0.4, 4.0);
  QeGeExtents3d ext;
  tilted.getGeomExtents(ext);
  QeGeExtents3d dense;
  // The step is 0.0009 radians, so the nearest sample misses an extreme of this radius 2 arc by
  // well under 1e-5. The slack of 1e-12 in the comparisons covers rounding.
  for (int k = 0; k <= 4000; ++k) {
    const QeGePoint3d p = tilted.evalPoint(0.4 + 3.6 * k / 4000);
    dense.addPoint(p);
    EXPECT_TRUE(p.x >= ext.minPoint().x - 1e-12 && p.x <= ext.maxPoint().x + 1e-12 &&
                p.z >= ext.minPoint().z - 1e-12 && p.z <= ext.maxPoint().z + 1e-12);
  }
  EXPECT_NEAR(dense.maxPoint().z, ext.maxPoint().z, 1e-5);
  EXPECT_NEAR(dense.minPoint().x, ext.minPoint().x, 1e-5);
}
} // namespace
