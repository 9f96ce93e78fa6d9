/*
 * Pins down the rules of one-dimensional intervals and of 2D and 3D boxes: which tolerance
 * applies, what touching means and what is written to a result. An interval stores a tolerance and
 * can lack a bound on either side, while a box counts as valid or not by the order of its corners.
 * Both offer intersectWith with an output argument, but a failed intersection leaves an interval
 * result untouched and overwrites a 3D box.
 */
#include "geometry/QeGeExtents2d.h"
#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGeInterval.h"

#include <gtest/gtest.h>

namespace {
TEST(QeGeInterval, UnboundedInterval)
{
  // A single number is the tolerance, not a bound.
  const QeGeInterval i(0.5);
  EXPECT_TRUE(i.isUnBounded());
  EXPECT_FALSE(i.isBounded());
  // -1 marks an interval without a finite length.
  EXPECT_EQ(i.length(), -1.0);
  for (double x : {-1e300, 0.0, 1e300})
    EXPECT_TRUE(i.contains(x));
  QeGeInterval half(1e-12);
  half.setLower(2.0);
  // One missing side is enough for isUnBounded(), so it can hold together with isBoundedBelow().
  EXPECT_TRUE(half.isBoundedBelow() && !half.isBoundedAbove() && half.isUnBounded());
  EXPECT_FALSE(half.contains(1.0));
  EXPECT_TRUE(half.contains(1e300));
}

TEST(QeGeInterval, ContainsUsesOwnTolerance)
{
  const QeGeInterval i(0.0, 1.0, 1e-12);
  EXPECT_EQ(i.length(), 1.0);
  // The tolerance of 1e-12 widens both ends: an overshoot of 1e-13 is inside, one of 1e-11 is not.
  EXPECT_TRUE(i.contains(1 + 1e-13));
  EXPECT_FALSE(i.contains(1 + 1e-11));
  EXPECT_TRUE(i.contains(-1e-13));
  EXPECT_FALSE(i.contains(-1e-11));
}

TEST(QeGeInterval, EqualityUsesFixedTolerance)
{
  EXPECT_TRUE(QeGeInterval(0, 1, 0.0).isEqualTo(QeGeInterval(5e-11, 1, 0.0)));
  // The intervals' own tolerance of 1.0 would cover this gap of 2e-10 easily, yet they differ. In
  // the line above 5e-11 passes with a tolerance of zero, so the fixed limit lies between the two.
  EXPECT_FALSE(QeGeInterval(0, 1, 1.0).isEqualTo(QeGeInterval(2e-10, 1, 1.0)));
  QeGeInterval a(1e-12), b(1e-12);
  a.setUpper(1.0);
  b.setUpper(1.0);
  EXPECT_TRUE(a.isEqualTo(b));
  b.setLower(0.0);
  EXPECT_FALSE(a.isEqualTo(b)); // flags differ
  // Stored bounds count even on an unbounded side.
  QeGeInterval c(1e-12), d(1e-12);
  c.setUpper(1.0);
  d.set(3.0, 1.0);
  // By that rule d can equal c only if set() drops the stored 3.0 along with the flags.
  d.set();
  d.setUpper(1.0);
  EXPECT_TRUE(c.isEqualTo(d));
}

TEST(QeGeInterval, Intersection)
{
  QeGeInterval r(0.25);
  // Intervals that share just the end point 1 do intersect, and the result has zero length.
  EXPECT_TRUE(QeGeInterval(0, 1).intersectWith(QeGeInterval(1, 2), r));
  EXPECT_TRUE(r.isBounded());
  EXPECT_EQ(r.lowerBound(), 1.0);
  EXPECT_EQ(r.upperBound(), 1.0);
  // Only the bounds of the result are written; it keeps the tolerance it had.
  EXPECT_EQ(r.tolerance(), 0.25);
  QeGeInterval untouched(3, 4, 0.5);
  EXPECT_FALSE(QeGeInterval(0, 1).intersectWith(QeGeInterval(1.5, 2), untouched));
  EXPECT_EQ(untouched.lowerBound(), 3.0);
  EXPECT_EQ(untouched.upperBound(), 4.0);
  QeGeInterval below(1e-12);
  below.setUpper(5.0);
  EXPECT_TRUE(below.intersectWith(QeGeInterval(1e-12), r));
  // The second interval has no bounds, so the result takes the single upper bound of the first.
  EXPECT_TRUE(r.isBoundedAbove() && !r.isBoundedBelow());
  EXPECT_EQ(r.upperBound(), 5.0);
  // The result may be an operand.
  QeGeInterval a(0, 10);
  // Both operands must be read before the result is written, because a is also the output: [0, 10]
  // and [2, 20] give [2, 10].
  EXPECT_TRUE(a.intersectWith(QeGeInterval(2, 20), a));
  EXPECT_EQ(a.lowerBound(), 2.0);
  EXPECT_EQ(a.upperBound(), 10.0);
}

TEST(QeGeExtents3d, IntersectionStatus)
{
  const QeGeExtents3d box({0, 0, 0}, {2, 2, 2});
  struct Case { QeGeExtents3d other; int status; };
  // The status tells how the boxes lie: 1 apart, 2 the other inside this one, 3 this one inside
  // the other, 4 partial overlap.
  const Case cases[] = {
    {{{3, 0, 0}, {4, 1, 1}}, 1},
    {{{0.5, 0.5, 0.5}, {1, 1, 1}}, 2},
    {{{-1, -1, -1}, {3, 3, 3}}, 3},
    {{{1, 1, 1}, {3, 3, 3}}, 4},
    {{{2, 0, 0}, {3, 2, 2}}, 4}, // touching face
  };
  for (const Case& c : cases)
    EXPECT_EQ(box.intersectWith(c.other), c.status);
  QeGeExtents3d result;
  EXPECT_EQ(box.intersectWith(QeGeExtents3d({2, 0, 0}, {3, 2, 2}), &result), 4);
  EXPECT_EQ(result.minPoint().x, 2.0);
  EXPECT_EQ(result.maxPoint().x, 2.0);
  // With a result argument, boxes that are apart give 0 and not the 1 of the table above.
  EXPECT_EQ(box.intersectWith(QeGeExtents3d({3, 0, 0}, {4, 1, 1}), &result), 0);
  // The larger minimum is 3 and the smaller maximum is 2, so the corners are crossed in x and the
  // box is not valid.
  EXPECT_EQ(result.minPoint().x, 3.0); // written anyway
  EXPECT_FALSE(result.isValidExtents());
}

TEST(QeGeExtents3d, AddPointExpandByAndTransformBy)
{
  // A box that is not valid becomes the point, the empty one and any other.
  QeGeExtents3d empty;
  empty.addPoint({1, 2, 3});
  EXPECT_EQ(empty.minPoint(), QeGePoint3d(1, 2, 3));
  EXPECT_EQ(empty.maxPoint(), QeGePoint3d(1, 2, 3));
  QeGeExtents3d crossed({0, 0, 5}, {1, 1, 4});
  crossed.addPoint({2, 2, 2});
  EXPECT_EQ(crossed.minPoint(), QeGePoint3d(2, 2, 2));
  EXPECT_EQ(crossed.maxPoint(), QeGePoint3d(2, 2, 2));

  QeGeExtents3d box({0, 0, 0}, {1, 1, 1});
  // The box grows to cover itself and its copy shifted by the vector: a positive component moves
  // the maximum, a negative one the minimum.
  box.expandBy(QeGeVector3d(2, 0, -1));
  EXPECT_EQ(box.minPoint(), QeGePoint3d(0, 0, -1));
  EXPECT_EQ(box.maxPoint(), QeGePoint3d(3, 1, 1));

  // Transformed: the box of the eight transformed corners; a flat box keeps
  // no extent along its flat axis.
  const QeGeMatrix3d m = QeGeMatrix3d::translation(QeGeVector3d(5, 0, 0)) *
                         QeGeMatrix3d::rotation(0.5, QeGeVector3d(1, 2, 3).normal()) * QeGeMatrix3d::scaling(2.0);
  for (const QeGeExtents3d& source : {QeGeExtents3d({0, 0, 0}, {2, 1, 3}), QeGeExtents3d({-1, -1, 0}, {1, 2, 0})})
  {
    QeGeExtents3d corners;
    // The bits of i choose between minimum and maximum for x, y and z; i = 5 takes the maximum x,
    // minimum y and maximum z.
    for (int i = 0; i < 8; ++i)
      corners.addPoint(m * QeGePoint3d((i & 1) ? source.maxPoint().x : source.minPoint().x,
                                       (i & 2) ? source.maxPoint().y : source.minPoint().y,
                                       (i & 4) ? source.maxPoint().z : source.minPoint().z));
    QeGeExtents3d moved = source;
    moved.transformBy(m);
    EXPECT_TRUE(moved.minPoint().isEqualTo(corners.minPoint(), QeGeTolerance(1e-12, 1e-12)));
    EXPECT_TRUE(moved.maxPoint().isEqualTo(corners.maxPoint(), QeGeTolerance(1e-12, 1e-12)));
  }
  QeGeExtents3d invalid;
  // A box without valid extents must not become a valid one by being moved.
  invalid.transformBy(m);
  EXPECT_FALSE(invalid.isValidExtents());
}

TEST(QeGeExtents3d, ContainsAndDisjointUseEqualPoint)
{
  const QeGeExtents3d box({0, 0, 0}, {1, 1, 1});
  const QeGeTolerance tol(0.0, 0.1);
  // An overhang of 0.05 is within the 0.1 allowed, the 0.2 in the next check is not. The same
  // limit applies to the gaps given to isDisjoint.
  EXPECT_TRUE(box.contains(QeGeExtents3d({-0.05, 0, 0}, {1.05, 1, 1}), tol));
  EXPECT_FALSE(box.contains(QeGeExtents3d({-0.2, 0, 0}, {1, 1, 1}), tol));
  EXPECT_FALSE(box.isDisjoint(QeGeExtents3d({1.05, 0, 0}, {2, 1, 1}), tol));
  EXPECT_TRUE(box.isDisjoint(QeGeExtents3d({1.2, 0, 0}, {2, 1, 1}), tol));
}

TEST(QeGeExtents2d, IntersectionStatusWithoutTolerance)
{
  const QeGeExtents2d box({0, 0}, {2, 2});
  EXPECT_EQ(box.intersectWith(QeGeExtents2d({2, 0}, {3, 1})), 4); // touching is not disjoint
  // No tolerance is involved, so a gap of 0.0001 already separates the boxes.
  EXPECT_EQ(box.intersectWith(QeGeExtents2d({2.0001, 0}, {3, 1})), 1);
  // Equal boxes would fit both 2 and 3; 2 takes precedence.
  EXPECT_EQ(box.intersectWith(QeGeExtents2d({0, 0}, {2, 2})), 2);
  EXPECT_EQ(box.intersectWith(QeGeExtents2d({-1, -1}, {3, 3})), 3);
  QeGeExtents2d r;
  EXPECT_EQ(box.intersectWith(QeGeExtents2d({1, 1}, {3, 3}), &r), 4);
  EXPECT_EQ(r.minPoint().x, 1.0);
  EXPECT_EQ(r.maxPoint().y, 2.0);
  QeGeExtents2d grown;
  EXPECT_FALSE(grown.isValidExtents());
  // The first point replaces the invalid empty box and the second extends it; addPoint returns the
  // box, so the calls chain.
  grown.addPoint({1, 2}).addPoint({-1, 0});
  EXPECT_TRUE(grown.isValidExtents());
  EXPECT_EQ(grown.minPoint().x, -1.0);
}
} // namespace
