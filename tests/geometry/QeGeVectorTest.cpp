/*
 * Checks the 2D and 3D vector, point and tolerance types against hand-worked values, from
 * arithmetic and normalisation to angles, matrix transforms and projection. Failures are observed
 * in three ways. By default the error function raises and thrownCode turns that into a number;
 * while a RecordingErrors object is alive the code is recorded and the call carries on, so the
 * value left behind can be checked too; overloads with a status argument write the outcome there.
 * Many inputs sit right at or just beside 1e-10, the default tolerance, so the cases depend on
 * that value.
 */
#include "GeTestSupport.h"

#include "geometry/QeGeMatrix2d.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePlane.h"
#include "geometry/QeGePoint3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;

TEST(QeGeTolerance, FieldOrderAndDefaults)
{
  static_assert(sizeof(QeGeTolerance) == 2 * sizeof(double));
  const QeGeTolerance tol(1e-3, 2e-3);
  EXPECT_EQ(tol.equalVector(), 1e-3);
  EXPECT_EQ(tol.equalPoint(), 2e-3);
  // The vector tolerance is stored first.
  EXPECT_EQ(reinterpret_cast<const double*>(&tol)[0], 1e-3);
  // Later cases build on these defaults: 1e-10 is refused as a length to normalise and 2e-10
  // accepted only while gTol holds 1e-10.
  EXPECT_EQ(QeGeContext::gTol.equalVector(), 1e-10);
  EXPECT_EQ(QeGeContext::gTol.equalPoint(), 1e-10);
  EXPECT_EQ(QeGeContext::gZeroTol.equalVector(), 0.0);
  EXPECT_EQ(QeGeContext::gZeroTol.equalPoint(), 0.0);
}

TEST(QeGeContext, DefaultErrorFunctionRaises)
{
  EXPECT_EQ(thrownCode([] { QeGeContext::gErrorFunc(147); }), 147);
}

TEST(QeGeContext, DefaultOrthoVector)
{
  struct Case { QeGeVector3d in, out; };
  // For (0, 0, 1) the rule (u.z, 0, -u.x) gives (1, 0, 0). For (1, 0, 0) it would give (0, 0, -1),
  // so the expected y axis shows that a different rule takes over there. The input of length 5
  // shows that the result is a unit vector.
  const Case cases[] = {
    {{0, 0, 1}, {1, 0, 0}},
    {{1, 0, 0}, {0, 1, 0}},
    {{0, 0, 5}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    const QeGeVector3d r = c.in.perpVector();
    EXPECT_TRUE(r.isEqualTo(c.out)) << r.x << " " << r.y << " " << r.z;
  }
  // Both small components: the first rule (u.z, 0, -u.x), normalised.
  const QeGeVector3d v(0.01, 0.01, 0.9999);
  const QeGeVector3d u = v.normal();
  const QeGeVector3d r = v.perpVector();
  EXPECT_TRUE(r.isEqualTo(QeGeVector3d(u.z, 0, -u.x).normal()));
  EXPECT_NEAR(r.dotProduct(v), 0.0, 1e-12);
}

TEST(QeGeVector2d, ArithmeticAndRotation)
{
  QeGeVector2d v(3, 4);
  EXPECT_EQ(v.length(), 5.0);
  EXPECT_EQ(v.lengthSqrd(), 25.0);
  EXPECT_TRUE(v.perpVector().isEqualTo(QeGeVector2d(-4, 3)));
  EXPECT_TRUE((2.0 * v).isEqualTo(QeGeVector2d(6, 8)));
  // A quarter turn takes (3, 4) to (-4, 3), as perpVector does, but through sine and cosine, so it
  // is compared with a tolerance.
  v.rotateBy(kPi / 2);
  EXPECT_TRUE(v.isEqualTo(QeGeVector2d(-4, 3), QeGeTolerance(1e-12, 1e-12)));
  QeGePoint2d p(2, 1);
  p.rotateBy(kPi, QeGePoint2d(1, 1));
  EXPECT_TRUE(p.isEqualTo(QeGePoint2d(0, 1), QeGeTolerance(1e-12, 1e-12)));
}

TEST(QeGeVector, ScaledLengthDoesNotOverflow)
{
  // The square of 1e200 is beyond the range of a double, so a plain sum of squares would give
  // infinity. The zero vector below guards the other end, where scaling by the largest component
  // would divide zero by zero.
  const double big = 1e200;
  EXPECT_DOUBLE_EQ(QeGeVector2d(big, big).length(), big * std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(QeGeVector3d(big, big, big).length(), big * std::sqrt(3.0));
  EXPECT_EQ(QeGeVector3d(0, 0, 0).length(), 0.0);
}

TEST(QeGeVector, NormalizeRequiresLengthAboveTolerance)
{
  // Exactly at the tolerance is not enough.
  EXPECT_EQ(thrownCode([] { QeGeVector3d(0, 0, 1e-10).normalize(); }), 5);
  EXPECT_EQ(thrownCode([] { QeGeVector2d(0, 0).normal(); }), 5);
  {
    RecordingErrors errors;
    QeGeVector3d v(0, 0, 1e-10);
    // The error function returns here, so normalize runs on past the report and must leave the
    // vector as it was.
    v.normalize();
    EXPECT_EQ(RecordingErrors::codes(), std::vector<int>{5});
    EXPECT_EQ(v.z, 1e-10);
  }
  // Starts at a value neither outcome writes, so a status left untouched shows: 1 means too short,
  // 0 means normalised.
  int status = -1;
  QeGeVector3d v(0, 0, 1e-10);
  v.normalize(QeGeContext::gTol, status);
  EXPECT_EQ(status, 1);
  v.set(0, 0, 2e-10).normalize(QeGeContext::gTol, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(v.z, 1.0);
  QeGeVector2d w(0, 3);
  // The length before scaling comes back; a vector too short gives 0 and keeps its components.
  EXPECT_EQ(w.normalizeGetLength(1e-10), 3.0);
  EXPECT_EQ(w.y, 1.0);
  QeGeVector2d z(0, 1e-12);
  EXPECT_EQ(z.normalizeGetLength(1e-10), 0.0);
  EXPECT_EQ(z.y, 1e-12);
}

TEST(QeGeVector, DivisionByZeroIsReported)
{
  RecordingErrors errors;
  const QeGeVector3d v = QeGeVector3d(1, 2, 3) / 0.0;
  EXPECT_TRUE(v.isEqualTo(QeGeVector3d(1, 2, 3)));
  QeGeVector2d w(1, 2);
  w /= 0.0;
  EXPECT_EQ(w.x, 1.0);
  EXPECT_EQ(RecordingErrors::codes(), (std::vector<int>{5, 5}));
}

TEST(QeGeVector3d, EqualityIsPerComponent)
{
  const QeGeTolerance tol(1e-10, 1e-10);
  const QeGeVector3d v(1e-10, 1e-10, 1e-10);
  // Each component differs by exactly the tolerance, which passes. As points the same numbers lie
  // sqrt(3) * 1e-10 apart, about 1.73e-10, and fail.
  EXPECT_TRUE(v.isEqualTo(QeGeVector3d(0, 0, 0), tol));
  EXPECT_FALSE(QeGePoint3d(1e-10, 1e-10, 1e-10).isEqualTo(QeGePoint3d::kOrigin, tol));
  EXPECT_TRUE(QeGePoint3d(1e-10, 1e-10, 1e-10) == QeGePoint3d::kOrigin);
  EXPECT_TRUE(QeGePoint3d(2e-10, 0, 0) != QeGePoint3d::kOrigin);
  // 2D vector equality is Euclidean.
  EXPECT_FALSE(QeGeVector2d(1e-10, 1e-10).isEqualTo(QeGeVector2d(0, 0), tol));
  EXPECT_TRUE(QeGePoint2d(0.6e-10, 0.8e-10).isEqualTo(QeGePoint2d(0, 0), tol));
}

TEST(QeGeVector3d, DirectionTests)
{
  struct Case
  {
    QeGeVector3d a, b;
    bool parallel, codirectional, perpendicular;
    // 0 when neither vector is zero, 1 when the left one is zero (also when both are), 2 when just
    // the right one is.
    int status;
  };
  const QeGeVector3d zero(0, 0, 0);
  const Case cases[] = {
    {zero, zero, true, true, true, 1},
    {zero, {1, 0, 0}, false, false, true, 1},
    {{1, 0, 0}, zero, false, false, true, 2},
    {{1, 0, 0}, {5, 0, 0}, true, true, false, 0},
    {{1, 0, 0}, {-2, 0, 0}, true, false, false, 0},
    {{1, 0, 0}, {0, 3, 0}, false, false, true, 0},
  };
  for (const Case& c : cases) {
    int s1 = -1, s2 = -1, s3 = -1;
    EXPECT_EQ(c.a.isParallelTo(c.b, QeGeContext::gTol, s1), c.parallel);
    EXPECT_EQ(c.a.isCodirectionalTo(c.b, QeGeContext::gTol, s2), c.codirectional);
    EXPECT_EQ(c.a.isPerpendicularTo(c.b, QeGeContext::gTol, s3), c.perpendicular);
    EXPECT_EQ(s1, c.status);
    EXPECT_EQ(s2, c.status);
    EXPECT_EQ(s3, c.status);
  }
}

TEST(QeGeVector2d, DirectionTests)
{
  int status = -1;
  EXPECT_TRUE(QeGeVector2d(0, 0).isParallelTo(QeGeVector2d(0, 0)));
  EXPECT_FALSE(QeGeVector2d(0, 0).isParallelTo(QeGeVector2d(1, 0), QeGeContext::gTol, status));
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(QeGeVector2d(1, 0).isParallelTo(QeGeVector2d(0, 0), QeGeContext::gTol, status));
  EXPECT_EQ(status, 2);
  EXPECT_TRUE(QeGeVector2d(1, 1).isParallelTo(QeGeVector2d(-2, -2), QeGeContext::gTol, status));
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(QeGeVector2d(1, 1).isCodirectionalTo(QeGeVector2d(2, 2)));
  EXPECT_FALSE(QeGeVector2d(1, 1).isCodirectionalTo(QeGeVector2d(-2, -2)));
  // One zero vector without a status: reported through the error function.
  EXPECT_EQ(thrownCode([] { QeGeVector2d(0, 0).isParallelTo(QeGeVector2d(1, 0)); }), 5);
  // The raw dot product decides perpendicularity.
  EXPECT_TRUE(QeGeVector2d(1, 0).isPerpendicularTo(QeGeVector2d(0, 7)));
  // The product is 7e-5, far above 1e-10.
  EXPECT_FALSE(QeGeVector2d(1, 1e-5).isPerpendicularTo(QeGeVector2d(0, 7)));
}

TEST(QeGeVector2d, Angles)
{
  struct Case { QeGeVector2d v; double angle; };
  // Angles run from 0 up to a full turn, so (1, -1) gives 7 pi / 4. Once x is within the
  // tolerance, y alone decides: above it gives pi / 2, and otherwise 3 pi / 2, even for the zero
  // vector.
  const Case cases[] = {
    {{1, 0}, 0.0},
    {{0, 1}, kPi / 2},
    {{-1, 0}, kPi},
    {{0, -1}, 3 * kPi / 2},
    {{1e-12, 0}, 3 * kPi / 2},
    {{0, 0}, 3 * kPi / 2},
    {{0, 2e-10}, kPi / 2},
    {{1, -1}, 7 * kPi / 4},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(c.v.angle(), c.angle, 1e-15) << c.v.x << "," << c.v.y;
  EXPECT_NEAR(QeGeVector2d(1, 0).angleTo(QeGeVector2d(0, 5)), kPi / 2, 1e-15);
  EXPECT_EQ(QeGeVector2d(1, 0).angleTo(QeGeVector2d(-3, 0)), kPi);
  EXPECT_EQ(QeGeVector2d(1e-200, 0).angleTo(QeGeVector2d(1, 0)), 0.0);
  EXPECT_EQ(thrownCode([] { QeGeVector2d(0, 0).angleTo(QeGeVector2d(1, 0)); }), 5);
}

TEST(QeGeVector3d, Angles)
{
  EXPECT_NEAR(QeGeVector3d(1, 0, 0).angleTo(QeGeVector3d(0, 1, 0)), kPi / 2, 1e-15);
  // In 3D a zero vector answers 0, where the 2D call above reports error 5.
  EXPECT_EQ(QeGeVector3d(0, 0, 0).angleTo(QeGeVector3d(0, 1, 0)), 0.0);
  EXPECT_EQ(QeGeVector3d(2, 0, 0).angleTo(QeGeVector3d(-1, 0, 0)), kPi);
  const QeGeVector3d x(1, 0, 0), y(0, 1, 0);
  EXPECT_NEAR(x.angleTo(y, QeGeVector3d(0, 0, 1)), kPi / 2, 1e-15);
  // x cross y points along +z, so the reference -z makes the triple product negative and the angle
  // becomes 2 pi - pi / 2.
  EXPECT_NEAR(x.angleTo(y, QeGeVector3d(0, 0, -1)), 3 * kPi / 2, 1e-15);
  // A triple product within [-1e-10, 0] keeps the plain angle.
  EXPECT_NEAR(x.angleTo(y, QeGeVector3d(0, 0, -1e-11)), kPi / 2, 1e-15);
  // Angle on a plane: through the plane's coordinate system.
  EXPECT_NEAR(QeGeVector3d(0, 1, 0).angleOnPlane(QeGePlane::kXYPlane), kPi / 2, 1e-15);
}

TEST(QeGeVector3d, CrossOrthoProjectAndRotation)
{
  EXPECT_TRUE(QeGeVector3d::kXAxis.crossProduct(QeGeVector3d::kYAxis).isEqualTo(QeGeVector3d::kZAxis));
  EXPECT_TRUE(QeGeVector3d(1, 2, 3).orthoProject(QeGeVector3d(0, 0, 5)).isEqualTo(QeGeVector3d(1, 2, 0)));
  QeGeVector3d v(1, 0, 0);
  v.rotateBy(kPi / 2, QeGeVector3d::kZAxis);
  EXPECT_TRUE(v.isEqualTo(QeGeVector3d(0, 1, 0), QeGeTolerance(1e-12, 1e-12)));
  QeGePoint3d p(2, 0, 0);
  p.rotateBy(kPi, QeGeVector3d(0, 0, 1), QeGePoint3d(1, 0, 0));
  EXPECT_TRUE(p.isEqualTo(QeGePoint3d(0, 0, 0), QeGeTolerance(1e-12, 1e-12)));
}

TEST(QeGePoint3d, TransformUsesPerspectiveRow)
{
  QeGeMatrix3d m;
  m(3, 3) = 2.0;
  // With the divisor 2 and the x shift 4, the point becomes ((2 + 4) / 2, 4 / 2, 6 / 2).
  m(0, 3) = 4.0;
  QeGePoint3d p(2, 4, 6);
  p.transformBy(m);
  EXPECT_TRUE(p.isEqualTo(QeGePoint3d(3, 2, 3)));
  // Vectors ignore translation and perspective.
  QeGeVector3d v(2, 4, 6);
  v.transformBy(m);
  EXPECT_TRUE(v.isEqualTo(QeGeVector3d(2, 4, 6)));
}

TEST(QeGePoint3d, PerspectiveDivisionByZeroIsReported)
{
  RecordingErrors errors;
  QeGeMatrix3d m;
  m(3, 3) = 0.0;
  QeGePoint3d p(1, 2, 3);
  p.transformBy(m);
  EXPECT_EQ(RecordingErrors::codes(), std::vector<int>{147});
  EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
  EXPECT_TRUE(p.isEqualTo(QeGePoint3d(1, 2, 3)));
}

TEST(QeGePoint3d, ProjectOntoPlane)
{
  const QeGePlane plane(QeGePoint3d(0, 0, 5), QeGeVector3d(0, 0, 1));
  EXPECT_TRUE(QeGePoint3d(1, 2, 3).project(plane, QeGeVector3d(0, 0, 1)).isEqualTo(QeGePoint3d(1, 2, 5)));
  // z has to rise by 2, so two steps of (1, 0, 1) also move x from 1 to 3.
  EXPECT_TRUE(QeGePoint3d(1, 2, 3).project(plane, QeGeVector3d(1, 0, 1)).isEqualTo(QeGePoint3d(3, 2, 5)));
  EXPECT_TRUE(QeGePoint3d(1, 2, 3).orthoProject(plane).isEqualTo(QeGePoint3d(1, 2, 5)));
  EXPECT_TRUE(QeGePoint3d(1, 2, 3).project(plane).isEqualTo(QeGePoint3d(1, 2, 5)));
  // A direction parallel to the plane: "Invalid axis", the zero point.
  RecordingErrors errors;
  const QeGePoint3d r = QeGePoint3d(1, 2, 3).project(plane, QeGeVector3d(1, 0, 0));
  EXPECT_EQ(RecordingErrors::codes(), std::vector<int>{148});
  EXPECT_TRUE(r.isEqualTo(QeGePoint3d::kOrigin));
}

TEST(QeGePoint2d, MatrixProduct)
{
  QeGeMatrix2d m;
  m(0, 0) = 2; m(0, 1) = 1; m(0, 2) = 5;
  m(1, 0) = 0; m(1, 1) = 3; m(1, 2) = -1;
  m(2, 0) = 7; // row 2 is not used
  // Row 0 gives 2 + 1 + 5 = 8 and row 1 gives 3 - 1 = 2; the vector leaves out the shifts 5 and
  // -1.
  EXPECT_TRUE((m * QeGePoint2d(1, 1)).isEqualTo(QeGePoint2d(8, 2)));
  EXPECT_TRUE((m * QeGeVector2d(1, 1)).isEqualTo(QeGeVector2d(3, 3)));
}
} // namespace
