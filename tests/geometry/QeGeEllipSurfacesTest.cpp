// Elliptical cylinder and cone: parameters, normals, heights, orientation,
// and finite answers for zero radii, sines and cosines.
#include "geometry/surfaces/QeGeEllipCone.h"
#include "geometry/surfaces/QeGeEllipCylinder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;

// The normal is perpendicular to both partial derivatives (by central
// differences) and points away from the axis when outer.
void expectNormalsFit(const QeGeSurface& s, const QeGePoint2d& uv, const QeGePoint3d& axisPoint,
                      const QeGeVector3d& axis, bool outer, const char* name)
{
  // No derivatives are requested (order 0), so d must come back empty while n is still filled in.
  QeGeVector3dArray d;
  QeGeVector3d n;
  const QeGePoint3d p = s.evalPoint(uv, 0, d, n);
  EXPECT_EQ(d.length(), 0u);
  EXPECT_NEAR(n.length(), 1.0, 1e-12) << name;
  // Dividing by the length of su and sv below makes each check a cosine, so one tolerance fits
  // both directions. With a step of 1e-6 rounding alone leaves about 1e-9 in the quotient, so 1e-7
  // leaves room.
  const double h = 1e-6;
  const QeGeVector3d su = s.evalPoint(QeGePoint2d(uv.x + h, uv.y)) - s.evalPoint(QeGePoint2d(uv.x - h, uv.y));
  const QeGeVector3d sv = s.evalPoint(QeGePoint2d(uv.x, uv.y + h)) - s.evalPoint(QeGePoint2d(uv.x, uv.y - h));
  EXPECT_NEAR(n.dotProduct(su) / su.length(), 0.0, 1e-7) << name << " u=" << uv.x << " v=" << uv.y;
  EXPECT_NEAR(n.dotProduct(sv) / sv.length(), 0.0, 1e-7) << name << " u=" << uv.x << " v=" << uv.y;
  const QeGeVector3d off = p - axisPoint;
  // What remains of off once its part along the axis is removed. The formula holds only for an
  // axis of unit length, which the caller must provide.
  const QeGeVector3d radial = off - axis * off.dotProduct(axis);
  EXPECT_EQ(n.dotProduct(radial) > 0.0, outer) << name;
}

TEST(QeGeEllipSurfaces, GridRoundTripsAndNormals)
{
  const QeGeVector3d axis(1, 1, 1);
  const QeGeVector3d major(1, -1, 0);
  const QeGeEllipCylinder cyl(1.5, 4.0, QeGePoint3d(1, 2, 3), axis, major, QeGeInterval(-2, 6), -kPi, kPi);
  const QeGeEllipCone cone(0.8, 0.6, QeGePoint3d(1, 2, 3), 1.5, 4.0, axis, major, QeGeInterval(1e-12), -kPi, kPi);
  QeGeInterval h;
  // The cone was given an unbounded interval, so both ends come from the cone itself: -0.8 * 4 /
  // 0.6 = -5.333 at the apex and 0 at the base.
  cone.getHeight(h);
  // From the apex to the base: the apex lies |cos| major / sin below the base.
  EXPECT_NEAR(h.lowerBound(), -0.8 * 4.0 / 0.6, 1e-12);
  EXPECT_NEAR(h.upperBound(), 0.0, 1e-12);

  // The surfaces take the axis at any length; only expectNormalsFit needs it normalized.
  QeGeVector3d unitAxis = axis;
  unitAxis.normalize();
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) {
      // Middles of five equal slices: -0.8 pi, -0.4 pi, 0, 0.4 pi, 0.8 pi. They keep away from the
      // seam, where -pi would come back as pi and break the round trip.
      const double v = -kPi + 2 * kPi * (j + 0.5) / 5;
      const QeGePoint2d onCyl(-2 + 2.0 * i, v);
      QeGePoint2d back = cyl.paramOf(cyl.evalPoint(onCyl));
      EXPECT_NEAR(back.x, onCyl.x, 1e-12);
      EXPECT_NEAR(back.y, onCyl.y, 1e-12);
      expectNormalsFit(cyl, onCyl, QeGePoint3d(1, 2, 3), unitAxis, true, "cylinder");

      // Both sides of the apex.
      const QeGePoint2d onCone(-8.0 + 2.5 * i, v);
      // The u values -8, -5.5, -3, -0.5 and 2 must step over the apex. There v is undetermined,
      // and sv in expectNormalsFit would have zero length and be divided by.
      back = cone.paramOf(cone.evalPoint(onCone));
      EXPECT_NEAR(back.x, onCone.x, 1e-12);
      EXPECT_NEAR(back.y, onCone.y, 1e-12);
      expectNormalsFit(cone, onCone, QeGePoint3d(1, 2, 3), unitAxis, true, "cone");
    }
  // v = pi and -pi both come back as pi.
  EXPECT_NEAR(cyl.paramOf(cyl.evalPoint(QeGePoint2d(0, -kPi))).y, kPi, 1e-12);
  EXPECT_NEAR(cyl.paramOf(cyl.evalPoint(QeGePoint2d(0, kPi))).y, kPi, 1e-12);
  // At the apex no direction around the axis exists; paramOf settles on exactly 0.
  EXPECT_EQ(cone.paramOf(cone.apex()).y, 0.0);
  EXPECT_DOUBLE_EQ(cyl.radiusRatio(), 1.5 / 4.0);
}

TEST(QeGeEllipSurfaces, OrientationHeightAndProjection)
{
  QeGeEllipCylinder cyl(1.0, -2.0, QeGePoint3d::kOrigin, QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0),
                        QeGeInterval(0, 10), 0.0, 2 * kPi - 1e-11);
  // The negative major radius neither turns the normal inward nor shows in majorRadius().
  EXPECT_TRUE(cyl.isOuterNormal());
  EXPECT_DOUBLE_EQ(cyl.majorRadius(), 2.0);
  // The sweep stops 1e-11 short of a full turn, and that gap still counts as closed.
  EXPECT_TRUE(cyl.isClosedInV());
  cyl.setIsOuterNormal(false);
  EXPECT_FALSE(cyl.isOuterNormal());
  EXPECT_DOUBLE_EQ(cyl.majorRadius(), 2.0);
  QeGeVector3dArray d;
  QeGeVector3d n;
  cyl.evalPoint(QeGePoint2d(1, 0), 0, d, n);
  // v = 0 lies on the major axis, where the outer normal would be (1, 0, 0).
  EXPECT_TRUE(n.isEqualTo(QeGeVector3d(-1, 0, 0)));
  cyl.reverseNormal();
  EXPECT_TRUE(cyl.isOuterNormal());
  // Bounds given in falling order read back in rising order.
  cyl.setHeight(QeGeInterval(10, 0));
  QeGeInterval h;
  cyl.getHeight(h);
  EXPECT_EQ(h.lowerBound(), 0.0);
  EXPECT_EQ(h.upperBound(), 10.0);
  QeGePoint3d out;
  EXPECT_TRUE(cyl.projectWithinHeight(QeGePoint3d(2, 0, 5), out));
  EXPECT_TRUE(out.isEqualTo(QeGePoint3d(2, 0, 5)));
  EXPECT_FALSE(cyl.projectWithinHeight(QeGePoint3d(2, 0, 11), out));

  QeGeEllipCone cone(0.8, 0.6, QeGePoint3d::kOrigin, 1.0, 3.0, QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0),
                     QeGeInterval(-10, 5), -kPi, kPi);
  cone.getHeight(h);
  // The requested -10 lies beyond the apex, so the height is cut there: -0.8 * 3 / 0.6 = -4. The
  // upper bound 5 is kept.
  EXPECT_NEAR(h.lowerBound(), -4.0, 1e-12);
  EXPECT_NEAR(h.upperBound(), 5.0, 1e-12);
  EXPECT_TRUE(cone.isClosedInV());
  // The opposite cosine: same apex and points, the other orientation.
  const QeGeEllipCone flipped(-0.8, 0.6, QeGePoint3d::kOrigin, 1.0, 3.0, QeGeVector3d(0, 0, 1),
                              QeGeVector3d(1, 0, 0), QeGeInterval(-10, 5), -kPi, kPi);
  EXPECT_TRUE(flipped.apex().isEqualTo(cone.apex()));
  EXPECT_TRUE(flipped.evalPoint(QeGePoint2d(1, 0.3)).isEqualTo(cone.evalPoint(QeGePoint2d(1, 0.3))));
  EXPECT_FALSE(flipped.isOuterNormal());
  // A point off the surface goes onto the generator through its direction;
  // a point on a generator stays.
  const QeGePoint3d onSurface = cone.evalPoint(QeGePoint2d(1.0, 0.0));
  EXPECT_TRUE(cone.project(onSurface, out));
  EXPECT_TRUE(out.isEqualTo(onSurface, QeGeTolerance(1e-9, 1e-9)));
  // The generator runs from (0, 0, -4) through (3, 0, 0), with unit direction (0.6, 0, 0.8). The
  // point lies 5 * 0.6 + 4 * 0.8 = 6.2 along it, so out is (3.72, 0, 0.96). The zero cross product
  // puts out on the generator, the zero dot product makes it the perpendicular foot.
  EXPECT_TRUE(cone.project(QeGePoint3d(5, 0, 0), out));
  const QeGeVector3d slant = QeGePoint3d(3, 0, 0) - cone.apex();
  EXPECT_NEAR((out - cone.apex()).crossProduct(slant).length(), 0.0, 1e-9);
  EXPECT_NEAR((QeGePoint3d(5, 0, 0) - out).dotProduct(slant), 0.0, 1e-9);
  // A point on the axis has no direction that would select a generator.
  EXPECT_FALSE(cone.project(QeGePoint3d(0, 0, 2), out));
}

TEST(QeGeEllipSurfaces, ZeroRadiiSinesAndCosinesStayFinite)
{
  const QeGeEllipCylinder flat(0.0, 0.0, QeGePoint3d::kOrigin, QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0),
                               QeGeInterval(0, 1), -kPi, kPi);
  const QeGePoint2d uv = flat.paramOf(QeGePoint3d(1, 1, 0.5));
  EXPECT_TRUE(std::isfinite(uv.x) && std::isfinite(uv.y));
  // A plain division would give 0 / 0, which is NaN and fails this comparison.
  EXPECT_EQ(flat.radiusRatio(), 0.0);
  // In turn: no slope, where the apex height cos * major / sin would divide by zero; no cosine,
  // where the surface is flat; and an ordinary slope whose base has shrunk to a point.
  struct Case { double cos, sin, minor, major; } cases[] = {{1, 0, 1, 2}, {0, 1, 1, 2}, {0.8, 0.6, 0, 0}};
  for (const Case& c : cases) {
    const QeGeEllipCone cone(c.cos, c.sin, QeGePoint3d::kOrigin, c.minor, c.major, QeGeVector3d(0, 0, 1),
                             QeGeVector3d(1, 0, 0), QeGeInterval(-1, 1), -kPi, kPi);
    const QeGePoint3d a = cone.apex();
    EXPECT_TRUE(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z));
    const QeGePoint3d p = cone.evalPoint(QeGePoint2d(0.5, 1.0));
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    // This point is not taken from the surface, so paramOf can't rely on an exact fit.
    const QeGePoint2d back = cone.paramOf(QeGePoint3d(3, 1, 0.5));
    EXPECT_TRUE(std::isfinite(back.x) && std::isfinite(back.y));
    QeGeVector3dArray d;
    QeGeVector3d n;
    cone.evalPoint(QeGePoint2d(0.5, 1.0), 0, d, n);
    EXPECT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z));
  }
}

} // namespace
