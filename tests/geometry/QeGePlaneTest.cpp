/*
 * Exercises planes built from coefficients, from a point and normal, from three points or from two
 * axes, then queried, intersected, projected onto and transformed. Each test makes its own planes
 * and shares nothing but one constant tolerance, so the tests can run in any order. Planes sit at
 * small whole coordinates so that expected results can be worked out by hand. Calls expected to
 * fail are checked either by a false return or by the error code that thrownCode yields.
 */
#include "GeTestSupport.h"

#include "geometry/QeGeLine3d.h"
#include "geometry/QeGeLineSeg3d.h"
#include "geometry/QeGePlanarEntImpl.h"
#include "geometry/QeGePlane.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// For results that pass through divisions or a rotation, where exact equality would be too strict.
const QeGeTolerance kTight(1e-12, 1e-12);

TEST(QeGePlane, DefaultAndCoefficients)
{
  const QeGePlane xy;
  EXPECT_TRUE(xy.normal().isEqualTo(QeGeVector3d(0, 0, 1)));
  EXPECT_EQ(xy.type(), QeGe::kPlane);
  EXPECT_TRUE(xy.isDerivedFrom(QeGe::kPlanarEnt) && xy.isDerivedFrom(QeGe::kSurface) &&
              xy.isDerivedFrom(QeGe::kEntity3d));
  double a, b, c, d;
  // With the unit normal (0, 0, 1), d is minus the dot product of normal and origin: -(1 * 5) =
  // -5.
  QeGePlane(QeGePoint3d(0, 0, 5), QeGeVector3d(0, 0, 1)).getCoefficients(a, b, c, d);
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(b, 0.0);
  EXPECT_EQ(c, 1.0);
  EXPECT_EQ(d, -5.0);
}

TEST(QeGePlane, CoefficientsRoundTrip)
{
  // a x + b y + c z + d = 0 must come back from getCoefficients.
  const QeGePlane p(1, 2, 2, -6);
  double a, b, c, d;
  p.getCoefficients(a, b, c, d);
  // The coefficients come back divided by the length of (1, 2, 2), which is 3, so -6 becomes -2.
  EXPECT_NEAR(a, 1.0 / 3, 1e-15);
  EXPECT_NEAR(c, 2.0 / 3, 1e-15);
  EXPECT_NEAR(d, -2.0, 1e-15);
  EXPECT_TRUE(p.isOn(QeGePoint3d(6, 0, 0)));
  // The foot of the world origin on the plane: -d times the unit normal, 2 * (1/3, 2/3, 2/3).
  EXPECT_TRUE(p.pointOnPlane().isEqualTo(QeGePoint3d(2.0 / 3, 4.0 / 3, 4.0 / 3), kTight));
}

TEST(QeGePlane, SetFromPointAndNormal)
{
  QeGePlane p;
  p.set(QeGePoint3d(1, 1, 1), QeGeVector3d(0, 0, 2));
  EXPECT_TRUE(p.normal().isEqualTo(QeGeVector3d(0, 0, 1)));
  QeGePoint3d o;
  QeGeVector3d u, v;
  p.get(o, u, v);
  EXPECT_NEAR(u.length(), 1.0, 1e-15);
  // The length of the given normal survives in the second axis: u has length 1 and v length 2,
  // while normal() is still a unit vector.
  EXPECT_NEAR(v.length(), 2.0, 1e-15);
  EXPECT_FALSE(p.isNormalReversed());
  EXPECT_EQ(thrownCode([&] { p.set(QeGePoint3d(0, 0, 0), QeGeVector3d(0, 0, 0)); }), 5);
}

TEST(QeGePlane, SetFromThreePointsAndAxes)
{
  // The middle point is the origin and the axes run from it to the other two, X then Y; swapping
  // the outer points would turn the normal to -Z.
  const QeGePlane p(QeGePoint3d(1, 0, 0), QeGePoint3d(0, 0, 0), QeGePoint3d(0, 1, 0));
  EXPECT_TRUE(p.normal().isEqualTo(QeGeVector3d(0, 0, 1)));
  EXPECT_TRUE(p.pointOnPlane().isEqualTo(QeGePoint3d(0, 0, 0)));
  const QeGePlane q(QeGePoint3d(0, 0, 2), QeGeVector3d(2, 0, 0), QeGeVector3d(0, 3, 0));
  // Parameters count in axis lengths, not world units: the offset (1, 3, 0) over axes of length 2
  // and 3 gives (0.5, 1).
  EXPECT_TRUE(q.paramOf(QeGePoint3d(1, 3, 2)).isEqualTo(QeGePoint2d(0.5, 1)));
  EXPECT_TRUE(q.evalPoint(QeGePoint2d(0.5, 1)).isEqualTo(QeGePoint3d(1, 3, 2)));
  QeGePoint3d o, ax1, ax2;
  q.get(ax1, o, ax2);
  EXPECT_TRUE(ax1.isEqualTo(QeGePoint3d(2, 0, 2)) && ax2.isEqualTo(QeGePoint3d(0, 3, 2)));
  QeGeVector3d a1, a2;
  // Unlike get, this returns the axes normalized.
  q.getCoordSystem(o, a1, a2);
  EXPECT_TRUE(a1.isEqualTo(QeGeVector3d(1, 0, 0)) && a2.isEqualTo(QeGeVector3d(0, 1, 0)));
}

TEST(QeGePlane, ReverseNormal)
{
  QeGePlane p;
  p.reverseNormal();
  EXPECT_TRUE(p.isNormalReversed());
  EXPECT_TRUE(p.normal().isEqualTo(QeGeVector3d(0, 0, -1)));
  p.reverseNormal();
  EXPECT_FALSE(p.isNormalReversed());
}

TEST(QeGePlane, EvaluationWithANormalGivesTheUnitNormalAndNoDerivatives)
{
  QeGePlane p(QeGePoint3d(1, 2, 3), QeGeVector3d(0, 0, 5));
  QeGeVector3dArray derivs;
  // A leftover entry, so that the length check below proves the array is emptied even though two
  // orders are asked for.
  derivs.append(QeGeVector3d(9, 9, 9));
  QeGeVector3d normal;
  const QeGePoint3d at = p.evalPoint(QeGePoint2d(0.5, -2), 2, derivs, normal);
  EXPECT_TRUE(at.isEqualTo(p.evalPoint(QeGePoint2d(0.5, -2))));
  EXPECT_TRUE(normal.isEqualTo(QeGeVector3d(0, 0, 1)));
  EXPECT_EQ(derivs.length(), 0u);
  p.reverseNormal();
  p.evalPoint(QeGePoint2d(0, 0), 1, derivs, normal);
  EXPECT_TRUE(normal.isEqualTo(QeGeVector3d(0, 0, -1)));
}

TEST(QeGePlane, LineIntersection)
{
  const QeGePlane p(QeGePoint3d(0, 0, 1), QeGeVector3d(0, 0, 1));
  QeGePoint3d x(9, 9, 9);
  // A slope of 1e-11 against the plane counts as parallel, although the exact line would meet it
  // far away.
  EXPECT_FALSE(p.intersectWith(QeGeLine3d(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 1e-11)), x));
  // A segment ending one unit before the plane: false, the point still written.
  EXPECT_FALSE(p.intersectWith(QeGeLineSeg3d(QeGePoint3d(0, 0, -2), QeGePoint3d(0, 0, 0)), x));
  EXPECT_TRUE(x.isEqualTo(QeGePoint3d(0, 0, 1)));
  EXPECT_TRUE(p.intersectWith(QeGeLineSeg3d(QeGePoint3d(1, 0, 0), QeGePoint3d(1, 0, 4)), x));
  EXPECT_TRUE(x.isEqualTo(QeGePoint3d(1, 0, 1)));
}

TEST(QeGePlane, PlaneIntersection)
{
  const QeGePlane p1(QeGePoint3d(0, 0, 1), QeGeVector3d(0, 0, 1));
  const QeGePlane p2(QeGePoint3d(2, 0, 0), QeGeVector3d(1, 0, 0));
  QeGeLine3d line;
  EXPECT_TRUE(p1.intersectWith(p2, line));
  EXPECT_TRUE(line.isOn(QeGePoint3d(2, 5, 1)));
  EXPECT_TRUE(line.direction().isParallelTo(QeGeVector3d(0, 1, 0)));
  // Opposite normals are still parallel, so there is no line to return.
  EXPECT_FALSE(p1.intersectWith(QeGePlane(QeGePoint3d(0, 0, 7), QeGeVector3d(0, 0, -1)), line));
  QeGeLineSeg3d seg;
  // The cast selects the overload for general planar entities, which throws code 3 here although
  // the planes do meet.
  EXPECT_EQ(thrownCode([&] { p1.intersectWith(static_cast<const QeGePlanarEnt&>(p2), seg); }), 3);
}

TEST(QeGePlane, ProjectionAndClosestPoints)
{
  const QeGePlane p(QeGePoint3d(0, 0, 1), QeGeVector3d(0, 0, 1));
  QeGePoint3d r;
  EXPECT_TRUE(p.project(QeGePoint3d(1, 1, 5), QeGeVector3d(1, 0, -1), r));
  // From (1, 1, 5) along (1, 0, -1), z reaches 1 after 4 steps, which moves x to 5.
  EXPECT_TRUE(r.isEqualTo(QeGePoint3d(5, 1, 1)));
  EXPECT_FALSE(p.project(QeGePoint3d(1, 1, 5), QeGeVector3d(1, 0, 0), r));
  EXPECT_TRUE(p.project(QeGePoint3d(3, 4, 5), r));
  EXPECT_TRUE(r.isEqualTo(QeGePoint3d(3, 4, 1)));
  // A segment parallel to the plane: its nearer end, projected.
  QeGePoint3d onLine;
  const QeGeLineSeg3d seg(QeGePoint3d(0, 0, 3), QeGePoint3d(2, 0, 3));
  r = p.closestPointTo(seg, onLine);
  // Both ends are 2 away from the plane, and the tie goes to the end point.
  EXPECT_TRUE(onLine.isEqualTo(QeGePoint3d(2, 0, 3)));
  EXPECT_TRUE(r.isEqualTo(QeGePoint3d(2, 0, 1)));
  // Meeting planes: the point of their line nearest the world origin.
  const QeGePlane other(QeGePoint3d(2, 0, 0), QeGeVector3d(1, 0, 0));
  QeGePoint3d onOther;
  r = p.closestPointTo(other, onOther);
  EXPECT_TRUE(r.isEqualTo(QeGePoint3d(2, 0, 1), kTight));
  EXPECT_TRUE(onOther.isEqualTo(r));
  const QeGePlane parallel(QeGePoint3d(5, 5, 4), QeGeVector3d(0, 0, 1));
  r = p.closestPointTo(parallel, onOther);
  // For parallel planes the other plane's own defining point is taken, not its point nearest the
  // world origin, (0, 0, 4).
  EXPECT_TRUE(onOther.isEqualTo(QeGePoint3d(5, 5, 4)));
  EXPECT_TRUE(r.isEqualTo(QeGePoint3d(5, 5, 1)));
}

TEST(QeGePlane, Relations)
{
  const QeGePlane p(QeGePoint3d(0, 0, 1), QeGeVector3d(0, 0, 1));
  // Opposite direction and double length: neither may affect the parallel and coplanar tests.
  const QeGePlane q(QeGePoint3d(3, 3, 1), QeGeVector3d(0, 0, -2));
  EXPECT_TRUE(p.isParallelTo(q));
  EXPECT_TRUE(p.isCoplanarTo(q));
  EXPECT_FALSE(p.isCoplanarTo(QeGePlane(QeGePoint3d(0, 0, 2), QeGeVector3d(0, 0, 1))));
  EXPECT_TRUE(p.isPerpendicularTo(QeGePlane::kYZPlane));
  EXPECT_TRUE(p.isPerpendicularTo(QeGeLine3d(QeGePoint3d(0, 0, 0), QeGeVector3d(0, 0, 3))));
  EXPECT_TRUE(p.isParallelTo(QeGeLine3d(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 1, 0))));
  EXPECT_EQ(p.signedDistanceTo(QeGePoint3d(0, 0, -1)), -2.0);
  // This pair brackets the default tolerance: an offset of 1e-11 is on the plane, 1e-9 is off it.
  EXPECT_TRUE(p.isOn(QeGePoint3d(7, 7, 1 + 1e-11)));
  EXPECT_FALSE(p.isOn(QeGePoint3d(7, 7, 1 + 1e-9)));
}

TEST(QeGePlane, TransformKeepsNormalConsistent)
{
  QeGePlane p(QeGePoint3d(0, 0, 1), QeGeVector3d(0, 0, 1));
  p.transformBy(QeGeMatrix3d::rotation(std::numbers::pi / 2, QeGeVector3d::kXAxis));
  EXPECT_TRUE(p.normal().isEqualTo(QeGeVector3d(0, -1, 0), kTight));
  EXPECT_TRUE(p.pointOnPlane().isEqualTo(QeGePoint3d(0, -1, 0), kTight));
  QeGePlane m;
  // Mirroring in its own plane leaves both in-plane axes unchanged, so the normal stays +Z,
  // whereas reflecting the normal as a plain vector would give -Z.
  m.mirror(QeGePlane::kXYPlane);
  EXPECT_TRUE(m.normal().isEqualTo(QeGeVector3d(0, 0, 1)));
  EXPECT_TRUE(m.isEqualTo(QeGePlane()));
}
} // namespace
