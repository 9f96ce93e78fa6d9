/*
 * Checks a bounding block that exists in two forms: an axis-aligned box kept by its corners, and a
 * parallelepiped kept by its sides. The tests move blocks between the forms with constructors,
 * transforms and setToBox, then read them back through the corner, center and containment queries.
 * The form matters for more than storage, because swelling and the disjointness test treat the two
 * differently. Comparisons after a rotation use a tight tolerance, since sines and cosines of pi
 * fractions are not exact.
 */
#include "GeTestSupport.h"

#include "geometry/QeGeBoundBlock3d.h"
#include "geometry/QeGeLineSeg3d.h"
#include "geometry/QeGePlane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;
const QeGeTolerance kTight(1e-9, 1e-9);

TEST(QeGeBoundBlock3d, EmptyBoxAndExtend)
{
  QeGeBoundBlock3d b;
  EXPECT_TRUE(b.isBox());
  // The empty box is inside out, with its minimum at 1e20 and its maximum at -1e20. That is why
  // the first point added becomes both corners, with no special case for the caller.
  EXPECT_EQ(b.minPoint().x, 1e20);
  EXPECT_EQ(b.maxPoint().z, -1e20);
  b.extend(QeGePoint3d(1, 2, 3));
  EXPECT_TRUE(b.minPoint().isEqualTo(QeGePoint3d(1, 2, 3)));
  EXPECT_TRUE(b.maxPoint().isEqualTo(QeGePoint3d(1, 2, 3)));
  b.extend(QeGePoint3d(-1, 5, 3));
  EXPECT_TRUE(b.minPoint().isEqualTo(QeGePoint3d(-1, 2, 3)));
  EXPECT_TRUE(b.center().isEqualTo(QeGePoint3d(0, 3.5, 3)));
}

TEST(QeGeBoundBlock3d, CornersAreSorted)
{
  // Sorting works per coordinate, so neither input survives as a corner: x comes from 2 and 0, y
  // from 0 and 3, z from 5 and 1.
  const QeGeBoundBlock3d b(QeGePoint3d(2, 0, 5), QeGePoint3d(0, 3, 1));
  EXPECT_TRUE(b.minPoint().isEqualTo(QeGePoint3d(0, 0, 1)));
  EXPECT_TRUE(b.maxPoint().isEqualTo(QeGePoint3d(2, 3, 5)));
  EXPECT_TRUE(b.contains(QeGePoint3d(1, 1, 2)));
  // Curves give their end points in either order and rely on it.
  QeGeBoundBlock3d ofSegment;
  QeGeLineSeg3d(QeGePoint3d(2, 2, 0), QeGePoint3d(0, 0, 0)).boundBlock(ofSegment);
  EXPECT_TRUE(ofSegment.contains(QeGePoint3d(1, 1, 0)));
  EXPECT_TRUE(QeGeLineSeg3d(QeGePoint3d(2, 2, 0), QeGePoint3d(0, 0, 0)).orthoBoundBlock().contains(QeGePoint3d(1, 1, 0)));
}

TEST(QeGeBoundBlock3d, ParallelepipedFromSides)
{
  // Zero-length sides are accepted here and leave a block that is a mere line along X. It is still
  // a parallelepiped, although it is aligned with the axes.
  const QeGeBoundBlock3d line(QeGePoint3d(0, 0, 0), QeGeVector3d(2, 0, 0), QeGeVector3d(0, 0, 0),
                              QeGeVector3d(0, 0, 0));
  EXPECT_FALSE(line.isBox());
  EXPECT_TRUE(line.center().isEqualTo(QeGePoint3d(1, 0, 0)));
  QeGePoint3d mn, mx;
  line.getMinMaxPoints(mn, mx);
  EXPECT_TRUE(mn.isEqualTo(QeGePoint3d(0, 0, 0)) && mx.isEqualTo(QeGePoint3d(2, 0, 0)));
  QeGePoint3d base;
  QeGeVector3d s1, s2, s3;
  line.get(base, s1, s2, s3);
  EXPECT_TRUE(s1.isEqualTo(QeGeVector3d(2, 0, 0)));
  EXPECT_TRUE(s2.isZeroLength() && s3.isZeroLength());
  EXPECT_TRUE(base.isEqualTo(QeGePoint3d(0, 0, 0)));
  // The first two sides are parallel, so they span no face, and the constructor throws 5.
  EXPECT_EQ(thrownCode([] {
              QeGeBoundBlock3d(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(2, 0, 0),
                               QeGeVector3d(0, 0, 1));
            }),
            5);
  // No two of these sides are parallel, but the third is the sum of the first two. The volume is
  // zero, which is refused with the same code.
  EXPECT_EQ(thrownCode([] {
              QeGeBoundBlock3d(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0),
                               QeGeVector3d(1, 1, 0));
            }),
            5);
  // With three zero sides the block is a single point and takes the box form, unlike the line
  // above.
  const QeGeBoundBlock3d point(QeGePoint3d(4, 4, 4), QeGeVector3d(0, 0, 0), QeGeVector3d(0, 0, 0),
                               QeGeVector3d(0, 0, 0));
  EXPECT_TRUE(point.isBox());
  EXPECT_TRUE(point.minPoint().isEqualTo(QeGePoint3d(4, 4, 4)));
}

TEST(QeGeBoundBlock3d, TransformReturnsToBoxWhenAxisAligned)
{
  QeGeBoundBlock3d b(QeGePoint3d(0, 0, 0), QeGePoint3d(2, 1, 1));
  // A quarter turn sends x to y and y to -x, so the 2 by 1 base covers x from -1 to 0 and y from 0
  // to 2.
  b.transformBy(QeGeMatrix3d::rotation(kPi / 2, QeGeVector3d::kZAxis));
  EXPECT_TRUE(b.isBox());
  EXPECT_TRUE(b.minPoint().isEqualTo(QeGePoint3d(-1, 0, 0), kTight));
  EXPECT_TRUE(b.maxPoint().isEqualTo(QeGePoint3d(0, 2, 1), kTight));
  QeGeBoundBlock3d r(QeGePoint3d(0, 0, 0), QeGePoint3d(1, 1, 1));
  r.transformBy(QeGeMatrix3d::rotation(kPi / 4, QeGeVector3d::kZAxis));
  EXPECT_FALSE(r.isBox());
  QeGePoint3d mn, mx;
  r.getMinMaxPoints(mn, mx);
  // The turned unit square stands on a corner, so its width along X is its diagonal, while the
  // height along Z is unchanged.
  EXPECT_NEAR(mx.x - mn.x, std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(mx.z - mn.z, 1.0, 1e-12);
  EXPECT_TRUE(r.contains(QeGePoint3d(0, 0.7, 0.5)));
  // This point lies within the min and max corners, where x reaches 0.707, but outside the turned
  // square. Containment therefore has to follow the sides, not the extents.
  EXPECT_FALSE(r.contains(QeGePoint3d(0.7, 0, 0.5)));
  // A scaling transform keeps the box and scales its sides.
  QeGeBoundBlock3d s(QeGePoint3d(0, 0, 0), QeGePoint3d(1, 1, 1));
  s.transformBy(QeGeMatrix3d::scaling(3.0));
  EXPECT_TRUE(s.isBox());
  EXPECT_TRUE(s.maxPoint().isEqualTo(QeGePoint3d(3, 3, 3), kTight));
}

TEST(QeGeBoundBlock3d, RotateAndScaleBy)
{
  QeGeBoundBlock3d b(QeGePoint3d(0, 0, 0), QeGePoint3d(2, 2, 2));
  b.rotateBy(kPi / 2, QeGeVector3d::kZAxis);
  EXPECT_FALSE(b.isBox()); // no return to the box form
  // Converting back to a box is an explicit step after rotateBy. The square 0 to 2 then reads as x
  // from -2 to 0.
  b.setToBox(true);
  EXPECT_TRUE(b.minPoint().isEqualTo(QeGePoint3d(-2, 0, 0), kTight));
  QeGeBoundBlock3d p(QeGePoint3d(0, 0, 0), QeGePoint3d(2, 2, 2));
  // This changes the form but not the space covered, so the calls below run on the parallelepiped
  // form.
  p.setToBox(false);
  p.scaleBy(2.0, QeGePoint3d(0, 0, 0));
  EXPECT_TRUE(p.center().isEqualTo(QeGePoint3d(2, 2, 2)));
  EXPECT_TRUE(p.maxPoint().isEqualTo(QeGePoint3d(4, 4, 4)));
  p.translateBy(QeGeVector3d(1, 0, 0));
  EXPECT_TRUE(p.center().isEqualTo(QeGePoint3d(3, 2, 2)));
}

TEST(QeGeBoundBlock3d, SwellAndExtendParallelepiped)
{
  QeGeBoundBlock3d b(QeGePoint3d(0, 0, 0), QeGePoint3d(1, 4, 4));
  b.swell(1.0);
  EXPECT_TRUE(b.minPoint().isEqualTo(QeGePoint3d(-1, -1, -1)));
  QeGeBoundBlock3d thin(QeGePoint3d(0, 0, 0), QeGePoint3d(1, 4, 4));
  thin.swell(-1.0);
  // Unchecked: the 1-unit side turns inside out, the others shrink.
  EXPECT_EQ(thin.minPoint().x, 1.0);
  EXPECT_EQ(thin.maxPoint().x, 0.0);
  EXPECT_EQ(thin.minPoint().y, 1.0);
  EXPECT_EQ(thin.maxPoint().y, 3.0);
  // No x can be at least 1 and at most 0, so an inverted box contains nothing, not even its former
  // middle.
  EXPECT_FALSE(thin.contains(QeGePoint3d(0.5, 2, 2)));
  QeGeBoundBlock3d p(QeGePoint3d(0, 0, 0), QeGePoint3d(2, 2, 2));
  p.setToBox(false);
  // The point is outside along X alone, so that side grows from 2 to 4 and the others keep their
  // length.
  p.extend(QeGePoint3d(4, 1, 1));
  EXPECT_TRUE(p.minPoint().isEqualTo(QeGePoint3d(0, 0, 0)));
  EXPECT_TRUE(p.maxPoint().isEqualTo(QeGePoint3d(4, 2, 2)));
  // A parallelepiped's half-lengths stop at nothing: a negative one would
  // read back as a larger block.
  p.swell(-5.0);
  // The half-lengths are 2, 1 and 1 before a shrink by 5. They end at zero, so the block collapses
  // to one point.
  EXPECT_TRUE(p.minPoint().isEqualTo(p.maxPoint()));
}

TEST(QeGeBoundBlock3d, Disjointness)
{
  const QeGeBoundBlock3d a(QeGePoint3d(0, 0, 0), QeGePoint3d(1, 1, 1));
  // Boxes that share a face, here at x = 1, count as touching and not as disjoint.
  EXPECT_FALSE(a.isDisjoint(QeGeBoundBlock3d(QeGePoint3d(1, 0, 0), QeGePoint3d(2, 1, 1))));
  EXPECT_TRUE(a.isDisjoint(QeGeBoundBlock3d(QeGePoint3d(1.5, 0, 0), QeGePoint3d(2, 1, 1))));
  // Two boxes take the default tolerance, not the given one; a
  // parallelepiped takes the given one.
  const QeGeBoundBlock3d near(QeGePoint3d(1.05, 0, 0), QeGePoint3d(2, 1, 1));
  EXPECT_TRUE(a.isDisjoint(near, QeGeTolerance(0, 0.1)));
  QeGeBoundBlock3d nearBlock = near;
  nearBlock.setToBox(false);
  // The gap of 0.05 is below the 0.1 passed in, so the blocks count as touching. The default
  // tolerance on the next line separates them again.
  EXPECT_FALSE(a.isDisjoint(nearBlock, QeGeTolerance(0, 0.1)));
  EXPECT_TRUE(a.isDisjoint(nearBlock));
  // Two thin crossing rods whose side faces are tilted: only the cross
  // product of their axes (Z) separates them.
  const auto rod = [](const QeGePoint3d& center, const QeGeVector3d& axis, const QeGeVector3d& t1,
                      const QeGeVector3d& t2) {
    // The two thin sides are 0.01 long. Stepping back by half the sum of the sides turns the
    // wanted center into the base corner the constructor takes.
    const QeGeVector3d s2 = t1.normal() * 0.01, s3 = t2.normal() * 0.01;
    return QeGeBoundBlock3d(center - (axis + s2 + s3) / 2.0, axis, s2, s3);
  };
  const QeGeBoundBlock3d rodA = rod(QeGePoint3d(0, 0, 0), QeGeVector3d(2, 0, 0), QeGeVector3d(0, 1, 1),
                                    QeGeVector3d(0, -1, 1));
  const QeGeBoundBlock3d rodB = rod(QeGePoint3d(0, 0, 0.5), QeGeVector3d(0, 2, 0), QeGeVector3d(1, 0, 1),
                                    QeGeVector3d(-1, 0, 1));
  EXPECT_TRUE(rodA.center().isEqualTo(QeGePoint3d(0, 0, 0), kTight));
  // Along Z each rod is about 0.014 thick because its square section stands on an edge, so centers
  // 0.5 apart leave a clear gap. The swapped call checks that the answer does not depend on the
  // order.
  EXPECT_TRUE(rodA.isDisjoint(rodB));
  EXPECT_TRUE(rodB.isDisjoint(rodA));
  // With centers 0.005 apart, less than the thickness of about 0.014, the rods overlap along Z as
  // well.
  const QeGeBoundBlock3d rodC = rod(QeGePoint3d(0, 0, 0.005), QeGeVector3d(0, 2, 0), QeGeVector3d(1, 0, 1),
                                    QeGeVector3d(-1, 0, 1));
  EXPECT_FALSE(rodA.isDisjoint(rodC));
  // A box against a parallelepiped, both ways.
  QeGeBoundBlock3d rotated(QeGePoint3d(0, 0, 0), QeGePoint3d(1, 1, 1));
  rotated.transformBy(QeGeMatrix3d::rotation(kPi / 4, QeGeVector3d::kZAxis));
  const QeGeBoundBlock3d far(QeGePoint3d(5, 5, 5), QeGePoint3d(6, 6, 6));
  EXPECT_TRUE(rotated.isDisjoint(far));
  EXPECT_TRUE(far.isDisjoint(rotated));
  EXPECT_FALSE(rotated.isDisjoint(a));
}
} // namespace
