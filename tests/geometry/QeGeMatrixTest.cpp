/*
 * Checks the 3d and 2d matrices and the scale type by building transforms, applying them to points
 * with known images and comparing the results, with kTight where roots or angles bring in
 * rounding. Several error paths are tested twice: thrownCode() reads the number while errors
 * throw, then a RecordingErrors object lets the call return, so that its fallback value can be
 * seen. In the tests that use both, that object is therefore created after the throwing check.
 */
#include "GeTestSupport.h"

#include "geometry/QeGeLine2d.h"
#include "geometry/QeGeMatrix2d.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePlane.h"
#include "geometry/QeGeScale3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;
const QeGeTolerance kTight(1e-12, 1e-12);

// The axes are neither orthogonal nor of equal length and the origin is shifted, so a shortcut
// meant for rigid transforms would show. The determinant is 3, so the matrix can be inverted.
QeGeMatrix3d sample()
{
  QeGeMatrix3d m;
  m.setCoordSystem(QeGePoint3d(1, 2, 3), QeGeVector3d(2, 0, 1), QeGeVector3d(0, 1, 1), QeGeVector3d(1, 1, 3));
  return m;
}

TEST(QeGeMatrix3d, IdentityAndQueries)
{
  QeGeMatrix3d m;
  EXPECT_TRUE(m.isEqualTo(QeGeMatrix3d::kIdentity));
  EXPECT_EQ(m.det(), 1.0);
  EXPECT_FALSE(m.hasPerspective());
  // An entry as small as 1e-9 counts as perspective, so it is put back to exactly 0 before the
  // corner entry is tried alone.
  m(3, 2) = 1e-9;
  EXPECT_TRUE(m.hasPerspective());
  m(3, 2) = 0;
  m(3, 3) = 5; // not examined
  EXPECT_FALSE(m.hasPerspective());
  const QeGeMatrix3d s = QeGeMatrix3d::scaling(QeGeScale3d(3, 4, 2));
  // The scale is that of the longest axis: 4 out of 3, 4 and 2.
  EXPECT_EQ(s.scale(), 4.0);
  EXPECT_TRUE(s.isScaledOrtho());
  EXPECT_FALSE(s.isUniScaledOrtho());
  EXPECT_TRUE(QeGeMatrix3d::scaling(2.0).isUniScaledOrtho());
}

TEST(QeGeMatrix3d, Singularity)
{
  QeGeMatrix3d m;
  EXPECT_FALSE(m.isSingular());
  m.setCoordSystem(QeGePoint3d::kOrigin, QeGeVector3d(1, 0, 0), QeGeVector3d(2, 0, 0), QeGeVector3d(0, 0, 1));
  EXPECT_TRUE(m.isSingular());
  m.setCoordSystem(QeGePoint3d::kOrigin, QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), QeGeVector3d(0, 0, 0));
  EXPECT_TRUE(m.isSingular());
}

TEST(QeGeMatrix3d, InverseOfAffinePart)
{
  QeGeMatrix3d m = sample();
  m(3, 0) = 0.5; // perspective row is ignored and not carried over
  const QeGeMatrix3d inv = m.inverse();
  EXPECT_EQ(inv(3, 0), 0.0);
  EXPECT_EQ(inv(3, 3), 1.0);
  // A fresh matrix without the 0.5: a product with m itself would carry the perspective entry and
  // miss the identity.
  QeGeMatrix3d affine = sample();
  EXPECT_TRUE((affine * inv).isEqualTo(QeGeMatrix3d::kIdentity, kTight));
  const QeGePoint3d p(4, -2, 7);
  EXPECT_TRUE((inv * (affine * p)).isEqualTo(p, kTight));
}

TEST(QeGeMatrix3d, SingularInverseReports147AndGivesIdentity)
{
  QeGeMatrix3d m = QeGeMatrix3d::scaling(0.0);
  EXPECT_EQ(thrownCode([&] { m.inverse(); }), 147);
  RecordingErrors errors;
  m.invert();
  EXPECT_TRUE(m.isEqualTo(QeGeMatrix3d::kIdentity));
  EXPECT_EQ(RecordingErrors::codes(), std::vector<int>{147});
  QeGeMatrix3d out = sample();
  // This overload answers with a flag and leaves its output untouched, where invert() above
  // reports 147 and falls back to the identity.
  EXPECT_FALSE(QeGeMatrix3d::scaling(0.0).inverse(out, 1e-300));
  EXPECT_TRUE(out.isEqualTo(sample())); // nothing written
}

TEST(QeGeMatrix3d, ProductMayAliasOperands)
{
  QeGeMatrix3d m = sample();
  const QeGeMatrix3d expected = sample() * sample();
  // The target is also both factors, so the product must not read entries that it has already
  // overwritten.
  m.setToProduct(m, m);
  EXPECT_TRUE(m.isEqualTo(expected));
  QeGeMatrix3d a = QeGeMatrix3d::translation(QeGeVector3d(1, 0, 0));
  // preMultBy puts the scaling after the translation, so the origin goes to (1,0,0) and then to
  // (2,0,0). With postMultBy below the scaling acts first, and the origin ends at (1,0,0).
  a.preMultBy(QeGeMatrix3d::scaling(2.0));
  EXPECT_TRUE((a * QeGePoint3d(0, 0, 0)).isEqualTo(QeGePoint3d(2, 0, 0)));
  QeGeMatrix3d b = QeGeMatrix3d::translation(QeGeVector3d(1, 0, 0));
  b.postMultBy(QeGeMatrix3d::scaling(2.0));
  EXPECT_TRUE((b * QeGePoint3d(0, 0, 0)).isEqualTo(QeGePoint3d(1, 0, 0)));
}

TEST(QeGeMatrix3d, PlaneToWorldArbitraryAxis)
{
  EXPECT_TRUE(QeGeMatrix3d::planeToWorld(QeGeVector3d(0, 0, 1)).isEqualTo(QeGeMatrix3d::kIdentity));
  struct Case { QeGeVector3d normal; bool yRule; };
  // yRule marks normals close to Z, whose X axis is built from Y instead of Z. The limit of 1/64
  // applies to x and y of the unit normal: (1/64, 0, 1) normalises to an x of about 0.015623 and
  // falls under it, while 0.0157 gives about 0.015698 and does not.
  const Case cases[] = {{{0.01, 0.01, 1}, true}, {{0.02, 0, 1}, false}, {{1.0 / 64, 0, 1}, true}, {{0.0157, 0, 1}, false}, {{1, 1, 0}, false}};
  for (const Case& c : cases) {
    const QeGeMatrix3d m = QeGeMatrix3d::planeToWorld(c.normal);
    const QeGeVector3d n = c.normal.normal();
    const QeGeVector3d x = (c.yRule ? QeGeVector3d::kYAxis : QeGeVector3d::kZAxis).crossProduct(n).normal();
    EXPECT_TRUE(m.getCsXAxis().isEqualTo(x, kTight));
    EXPECT_TRUE(m.getCsYAxis().isEqualTo(n.crossProduct(x), kTight));
    EXPECT_TRUE(m.getCsZAxis().isEqualTo(n, kTight));
    EXPECT_TRUE((m * QeGeMatrix3d::worldToPlane(c.normal)).isEqualTo(QeGeMatrix3d::kIdentity, kTight));
  }
  EXPECT_EQ(thrownCode([] { QeGeMatrix3d::planeToWorld(QeGeVector3d(0, 0, 0)); }), 5);
}

TEST(QeGeMatrix3d, Rotation)
{
  const QeGeMatrix3d r = QeGeMatrix3d::rotation(kPi / 2, QeGeVector3d::kZAxis, QeGePoint3d(1, 1, 0));
  // Relative to the centre (1,1,0) the point is (1,0,0), which turns into (0,1,0), hence (1,2,0).
  EXPECT_TRUE((r * QeGePoint3d(2, 1, 0)).isEqualTo(QeGePoint3d(1, 2, 0), kTight));
  // About -Z through the general path: the opposite sense.
  const QeGeMatrix3d r2 = QeGeMatrix3d::rotation(kPi / 2, QeGeVector3d(0, 0, -1));
  EXPECT_TRUE((r2 * QeGePoint3d(1, 0, 0)).isEqualTo(QeGePoint3d(0, -1, 0), kTight));
  const QeGeMatrix3d r3 = QeGeMatrix3d::rotation(2 * kPi / 3, QeGeVector3d(1, 1, 1));
  EXPECT_TRUE((r3 * QeGePoint3d(1, 0, 0)).isEqualTo(QeGePoint3d(0, 1, 0), kTight));
  EXPECT_TRUE(QeGeMatrix3d::rotation(1e-11, QeGeVector3d(1, 2, 3), QeGePoint3d(5, 5, 5)).isEqualTo(QeGeMatrix3d::kIdentity));
  // An angle of 2e10 is refused with code 5; with the recorder in place the same call yields the
  // identity.
  EXPECT_EQ(thrownCode([] { QeGeMatrix3d::rotation(2e10, QeGeVector3d::kZAxis); }), 5);
  RecordingErrors errors;
  EXPECT_TRUE(QeGeMatrix3d::rotation(2e10, QeGeVector3d::kZAxis).isEqualTo(QeGeMatrix3d::kIdentity));
  EXPECT_EQ(RecordingErrors::codes(), std::vector<int>{5});
}

TEST(QeGeMatrix3d, MirroringShortcutsAndGeneralPath)
{
  const QeGePoint3d p(1, 2, 3);
  EXPECT_TRUE((QeGeMatrix3d::mirroring(QeGePlane::kYZPlane) * p).isEqualTo(QeGePoint3d(-1, 2, 3)));
  EXPECT_TRUE((QeGeMatrix3d::mirroring(QeGePlane::kZXPlane) * p).isEqualTo(QeGePoint3d(1, -2, 3)));
  EXPECT_TRUE((QeGeMatrix3d::mirroring(QeGePlane::kXYPlane) * p).isEqualTo(QeGePoint3d(1, 2, -3)));
  // Same geometry as the static YZ plane, but another object: general path.
  const QeGePlane yz(QeGePoint3d::kOrigin, QeGeVector3d(0, 1, 0), QeGeVector3d(0, 0, 1));
  EXPECT_TRUE(QeGeMatrix3d::mirroring(yz).isEqualTo(QeGeMatrix3d::mirroring(QeGePlane::kYZPlane), kTight));
  const QeGePlane tilted(QeGePoint3d(0, 0, 1), QeGeVector3d(0, 1, 1));
  const QeGeMatrix3d m = QeGeMatrix3d::mirroring(tilted);
  // The origin lies 1/sqrt(2) from the plane; moving twice that distance along the unit normal
  // (0,1,1)/sqrt(2) adds (0,1,1).
  EXPECT_TRUE((m * QeGePoint3d(0, 0, 0)).isEqualTo(QeGePoint3d(0, 1, 1), kTight));
  EXPECT_NEAR(m.det(), -1.0, 1e-12);
}

TEST(QeGeMatrix3d, Projection)
{
  const QeGePlane plane(QeGePoint3d(0, 0, 2), QeGeVector3d(0, 0, 1));
  const QeGeMatrix3d m = QeGeMatrix3d::projection(plane, QeGeVector3d(1, 0, 1));
  EXPECT_TRUE((m * QeGePoint3d(0, 0, 0)).isEqualTo(QeGePoint3d(2, 0, 2), kTight));
  // Parallel to the plane: reported instead of an infinite matrix.
  RecordingErrors errors;
  const QeGeMatrix3d bad = QeGeMatrix3d::projection(plane, QeGeVector3d(1, 0, 0));
  EXPECT_EQ(RecordingErrors::codes(), std::vector<int>{5});
  EXPECT_TRUE(bad.isEqualTo(QeGeMatrix3d::kIdentity));
}

TEST(QeGeMatrix3d, AlignAndPlaneMatrices)
{
  const QeGeMatrix3d a = QeGeMatrix3d::alignCoordSys(
    QeGePoint3d(1, 0, 0), QeGeVector3d::kXAxis, QeGeVector3d::kYAxis, QeGeVector3d::kZAxis,
    QeGePoint3d(0, 0, 5), QeGeVector3d::kYAxis, -QeGeVector3d::kXAxis, QeGeVector3d::kZAxis);
  // (2,0,0) is one step along X from the source origin. The target's first axis is Y, so the image
  // is (0,0,5) plus (0,1,0).
  EXPECT_TRUE((a * QeGePoint3d(2, 0, 0)).isEqualTo(QeGePoint3d(0, 1, 5), kTight));
  const QeGePlane plane(QeGePoint3d(1, 2, 3), QeGeVector3d(0, 0, 1));
  const QeGeMatrix3d p2w = QeGeMatrix3d::planeToWorld(plane);
  EXPECT_TRUE((p2w * QeGePoint3d(0, 0, 0)).isEqualTo(QeGePoint3d(1, 2, 3)));
  EXPECT_TRUE((QeGeMatrix3d::worldToPlane(plane) * p2w).isEqualTo(QeGeMatrix3d::kIdentity, kTight));
  QeGeMatrix3d z = sample();
  z(0, 1) = 1e-11;
  z.zeroSmallEntries();
  EXPECT_EQ(z(0, 1), 0.0);
}

TEST(QeGeScale3d, ExtractAndRemoveScale)
{
  // The scaling is rightmost and so acts first, which leaves the axis lengths at 2, 3 and 4
  // whatever the rotation and the mirror do.
  QeGeMatrix3d m = QeGeMatrix3d::mirroring(QeGePlane::kYZPlane) * QeGeMatrix3d::rotation(0.3, QeGeVector3d::kZAxis) *
                   QeGeMatrix3d::scaling(QeGeScale3d(2, 3, 4));
  QeGeScale3d s;
  s.extractScale(m);
  EXPECT_NEAR(s.sx, 2.0, 1e-12);
  EXPECT_NEAR(s.sz, 4.0, 1e-12);
  // extractScale gave positive lengths and left the mirror out; removeScale puts its sign into sx,
  // so what stays in m is a rotation with determinant 1.
  s.removeScale(m);
  EXPECT_LT(s.sx, 0.0);
  EXPECT_NEAR(m.det(), 1.0, 1e-12);
  EXPECT_TRUE(m.isUniScaledOrtho(kTight));
  EXPECT_TRUE(QeGeScale3d(2, -2, 2).isUniformUpToSign());
  EXPECT_FALSE(QeGeScale3d(2, 3, 2).isUniformUpToSign());
  const QeGeMatrix3d fromScale = QeGeScale3d(2, 3, 4) * 0.5;
  EXPECT_TRUE((fromScale * QeGePoint3d(1, 1, 1)).isEqualTo(QeGePoint3d(1, 1.5, 2)));
}

TEST(QeGeMatrix2d, BuildersInverseAndScale)
{
  const QeGeMatrix2d r = QeGeMatrix2d::rotation(kPi / 2, QeGePoint2d(1, 0));
  EXPECT_TRUE((r * QeGePoint2d(2, 0)).isEqualTo(QeGePoint2d(1, 1), kTight));
  EXPECT_TRUE((r.inverse() * r).isEqualTo(QeGeMatrix2d::kIdentity, kTight));
  const QeGeMatrix2d s = QeGeMatrix2d::scaling(2, QeGePoint2d(1, 1));
  EXPECT_TRUE((s * QeGePoint2d(2, 2)).isEqualTo(QeGePoint2d(3, 3)));
  QeGeMatrix2d c;
  c.setCoordSystem(QeGePoint2d(7, 8), QeGeVector2d(3, 4), QeGeVector2d(0, 1));
  EXPECT_EQ(c.scale(), 5.0);
  QeGePoint2d o;
  QeGeVector2d x, y;
  c.getCoordSystem(o, x, y);
  EXPECT_TRUE(o.isEqualTo(QeGePoint2d(7, 8)) && x.isEqualTo(QeGeVector2d(3, 4)) && y.isEqualTo(QeGeVector2d(0, 1)));
  EXPECT_TRUE(r.isUniScaledOrtho());
  EXPECT_FALSE(c.isUniScaledOrtho());
}

TEST(QeGeMatrix2d, SingularInverseReports5)
{
  // The entries are not zero, yet a determinant near 1e-120 is treated as singular. The 2d code is
  // 5, where the 3d matrix reports 147.
  const QeGeMatrix2d m = QeGeMatrix2d::scaling(1e-60, QeGePoint2d(3, 4));
  EXPECT_EQ(thrownCode([&] { m.inverse(); }), 5);
  RecordingErrors errors;
  EXPECT_TRUE(m.inverse().isEqualTo(QeGeMatrix2d::kIdentity));
}

TEST(QeGeMatrix2d, MirroringAboutLines)
{
  // The vertical line is tried in both senses, and (1,1) is left without normalising, since
  // neither may change the mirror image. That last line is y = x + 1, which takes (1,0) to (-1,2).
  struct Case { QeGeLine2d line; QeGePoint2d in, out; };
  const Case cases[] = {
    {QeGeLine2d(QeGePoint2d(0, 2), QeGeVector2d(1, 0)), {1, 5}, {1, -1}},
    {QeGeLine2d(QeGePoint2d(0, 0), QeGeVector2d(0, 1)), {3, 1}, {-3, 1}},
    {QeGeLine2d(QeGePoint2d(0, 0), QeGeVector2d(0, -1)), {3, 1}, {-3, 1}},
    {QeGeLine2d(QeGePoint2d(0, 1), QeGeVector2d(1, 1)), {1, 0}, {-1, 2}},
  };
  for (const Case& c : cases)
    EXPECT_TRUE((QeGeMatrix2d::mirroring(c.line) * c.in).isEqualTo(c.out, kTight));
}
} // namespace
