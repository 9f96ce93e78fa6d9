/*
 * Checks circle and ellipse arcs in space against planes, lines and view directions: projection,
 * tangent parameters, nearest points and crossings. The expected values come from short formulas
 * on simple shapes, mostly centered on the origin in the XY plane. Where a call may return two
 * answers in either order, the checks accept both orders. Entities returned by the projection
 * calls belong to the caller, so they go straight into a unique_ptr and are cast after their kind
 * has been asserted.
 */
#include "GeTestSupport.h"

#include "geometry/QeGeCircArc3d.h"
#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeLine3d.h"
#include "geometry/QeGeLineSeg3d.h"
#include "geometry/QeGePlane.h"
#include "geometry/curves/QeGeEllipArc3dImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;

bool near(const QeGePoint3d& a, const QeGePoint3d& b, double tol = 1e-9) { return a.distanceTo(b) <= tol; }

TEST(QeGeArc3dProject, ProjectionsTangentsAndNearestToAPlane)
{
  const QeGeEllipArc3d unit;
  // Edge-on: the segment between the silhouette points.
  std::unique_ptr<QeGeEntity3d> flat(unit.project(QeGePlane(QeGePoint3d(5, 0, 0), QeGeVector3d::kXAxis),
                                                  QeGeVector3d::kXAxis));
  // The assertion has to come before the static_cast, because reading another kind of entity as a
  // segment would be undefined behavior. Seen along X, the silhouette points are (0, 1, 0) and (0,
  // -1, 0), which land on the plane at x = 5.
  ASSERT_TRUE(flat && flat->isKindOf(QeGe::kLineSeg3d));
  const auto* seg = static_cast<const QeGeLineSeg3d*>(flat.get());
  EXPECT_TRUE((near(seg->startPoint(), QeGePoint3d(5, 1, 0)) && near(seg->endPoint(), QeGePoint3d(5, -1, 0))) ||
              (near(seg->startPoint(), QeGePoint3d(5, -1, 0)) && near(seg->endPoint(), QeGePoint3d(5, 1, 0))));
  // The center's line misses the plane: eQeInvalidAxis.
  EXPECT_EQ(thrownCode([&] {
              // Z runs parallel to the plane x = 5 and the center sits at x = 0, so the center's
              // projection line has no intersection to find. The delete frees the entity if the
              // call returns instead of throwing.
              delete unit.project(QeGePlane(QeGePoint3d(5, 0, 0), QeGeVector3d::kXAxis), QeGeVector3d::kZAxis);
            }),
            148);
  // A tilted arc seen from above: every projected point is on the result.
  const QeGeEllipArc3d tilted(QeGeCircArc3d(QeGePoint3d(1, 1, 1), QeGeVector3d(0, 1, 1), QeGeVector3d::kXAxis, 2.0,
                                            0.2, 2.5));
  const QeGePlane ground(QeGePoint3d(), QeGeVector3d::kZAxis);
  std::unique_ptr<QeGeEntity3d> shadow(tilted.orthoProject(ground));
  ASSERT_TRUE(shadow && shadow->isKindOf(QeGe::kEllipArc3d));
  const auto* e = static_cast<const QeGeEllipArc3d*>(shadow.get());
  for (int k = 0; k <= 10; ++k) {
    // Steps of 0.23 lead from 0.2 to 2.5, so both ends of the arc are sampled. Clearing z is the
    // orthogonal projection onto the ground plane.
    QeGePoint3d p = tilted.evalPoint(0.2 + 2.3 * k / 10);
    p.z = 0;
    EXPECT_TRUE(e->isOn(p, QeGeTolerance(1e-9, 1e-9))) << k;
  }
  EXPECT_TRUE(near(e->startPoint(), QeGePoint3d(tilted.startPoint().x, tilted.startPoint().y, 0)));
  // The X reference axis is parallel to the ground, so the radius along it stays 2. The other axis
  // is tilted by 45 degrees and shrinks to 2 / sqrt(2), about 1.414.
  EXPECT_NEAR(e->majorRadius(), 2.0, 1e-12);
  EXPECT_NEAR(e->minorRadius(), 2.0 / std::sqrt(2.0), 1e-12);

  // Tangent parameters of the unit circle along X: the top and the bottom.
  QeGeEllipArc3dImpl impl;
  QeGeDoubleArray params;
  EXPECT_EQ(impl.getTangentParams(QeGeVector3d::kXAxis, params), 0);
  ASSERT_EQ(params.length(), 2u);
  // Both pi/2 and 3*pi/2 have a tangent along X, so the absolute sine accepts either one as the
  // first entry.
  EXPECT_NEAR(std::fabs(std::sin(params[0])), 1.0, 1e-12);
  // Z is normal to the circle's plane, so no tangent can point along it and the call returns 147.
  EXPECT_EQ(impl.getTangentParams(QeGeVector3d::kZAxis, params), 147);

  // The circle's point nearest a slanted plane, and a parallel one.
  const QeGeCircArc3d circle(QeGePoint3d(), QeGeVector3d::kZAxis, 2.0);
  QeGeVector3d slant(1, 0, 1);
  slant.normalize();
  QeGePoint3d foot;
  const QeGePlane below(QeGePoint3d(0, 0, -5), slant);
  // A circle point (x, y, 0) has the signed distance (x + 5) / sqrt(2). With x between -2 and 2
  // this stays positive and is smallest at x = -2, about 2.12.
  EXPECT_TRUE(near(circle.closestPointToPlane(below, foot), QeGePoint3d(-2, 0, 0)));
  EXPECT_NEAR(below.signedDistanceTo(foot), 0.0, 1e-12);
  EXPECT_TRUE(near(circle.closestPointToPlane(QeGePlane(QeGePoint3d(0, 0, 3), QeGeVector3d::kZAxis), foot),
                   circle.startPoint()));
  // A plane that cuts the circle: a point of the cut.
  const QeGePoint3d cut = circle.closestPointToPlane(QeGePlane(QeGePoint3d(1, 0, 0), slant), foot);
  // Within the circle's plane the cut is x = 1, so y may be sqrt(3) or -sqrt(3). Testing the
  // radius and the plane instead of a fixed point accepts either one.
  EXPECT_NEAR(cut.distanceTo(QeGePoint3d()), 2.0, 1e-12);
  EXPECT_NEAR((cut - QeGePoint3d(1, 0, 0)).dotProduct(slant), 0.0, 1e-12);
}
TEST(QeGeArc3dProject, EllipseNearestToAPlane)
{
  QeGeVector3d slant(1, 0, 1);
  slant.normalize();
  const QeGePlane below(QeGePoint3d(0, 0, -5), slant);
  const QeGePlane atXOne(QeGePoint3d(1, 0, 0), QeGeVector3d::kXAxis);
  const QeGePoint3d o;
  const QeGeVector3d x = QeGeVector3d::kXAxis, y = QeGeVector3d::kYAxis;
  // On x*x/4 + y*y = 1 the height at x = 1 is sqrt(1 - 1/4).
  const double h = std::sqrt(0.75);
  // The wanted points follow from x = 2*cos(t) and y = sin(t). The flat quarter arc covers x from
  // 2 down to 0, so the origin is its closest point to the slanted plane, not (-2, 0, 0). The arc
  // from 3*pi/4 to 4*pi/3 ends at x = -1.414 and x = -1, and the latter is nearer to x = 1.
  const struct
  {
    const char* what;
    QeGeEllipArc3d arc;
    QeGePlane plane;
    QeGePoint3d want;
  } cases[] = {
    {"both radii zero: the center", QeGeEllipArc3d(QeGePoint3d(1, 2, 3), x, y, 0.0, 0.0), below, QeGePoint3d(1, 2, 3)},
    {"flat ellipse: the end of its axis", QeGeEllipArc3d(o, x, y, 2.0, 0.0), below, QeGePoint3d(-2, 0, 0)},
    {"flat quarter arc: only the piece it covers", QeGeEllipArc3d(o, x, y, 2.0, 0.0, 0.0, kPi / 2), below, o},
    {"flat along the minor axis", QeGeEllipArc3d(o, x, y, 0.0, 1.0), QeGePlane(QeGePoint3d(0, -4, 0), y),
     QeGePoint3d(0, -1, 0)},
    {"plane misses: the extreme point", QeGeEllipArc3d(o, x, y, 2.0, 1.0), below, QeGePoint3d(-2, 0, 0)},
    {"plane misses, extreme point off the arc: the nearer end", QeGeEllipArc3d(o, x, y, 2.0, 1.0, 0.0, kPi / 2),
     below, QeGePoint3d(0, 1, 0)},
    {"plane cuts the arc: the crossing", QeGeEllipArc3d(o, x, y, 2.0, 1.0, 0.0, kPi), atXOne, QeGePoint3d(1, h, 0)},
    {"plane cuts the ellipse but not the arc: the nearer end",
     QeGeEllipArc3d(o, x, y, 2.0, 1.0, 3 * kPi / 4, 4 * kPi / 3), atXOne, QeGePoint3d(-1, -h, 0)},
    {"parallel plane: the start point", QeGeEllipArc3d(o, x, y, 2.0, 1.0, kPi / 2, kPi),
     QeGePlane(QeGePoint3d(0, 0, 3), QeGeVector3d::kZAxis), QeGePoint3d(0, 1, 0)},
  };
  for (const auto& c : cases) {
    // The start value lies off all the planes in the table, so a foot that was not written would
    // fail the distance check.
    QeGePoint3d foot(9, 9, 9);
    const QeGePoint3d got = c.arc.closestPointToPlane(c.plane, foot);
    EXPECT_TRUE(near(got, c.want)) << c.what << ": (" << got.x << ", " << got.y << ", " << got.z << ")";
    // The foot is the answer's projection onto the plane.
    EXPECT_NEAR(c.plane.signedDistanceTo(foot), 0.0, 1e-9) << c.what;
    // When the plane cuts the arc, the answer and its foot coincide and their difference has no
    // direction, hence the second condition.
    EXPECT_TRUE((got - foot).isParallelTo(c.plane.normal()) || near(got, foot)) << c.what;
  }
}
TEST(QeGeArc3dProject, CrossingsSeenAlongADirection)
{
  const QeGeLine3d xAxis(QeGePoint3d(), QeGeVector3d::kXAxis);
  const struct
  {
    const char* what;
    double major, minor;
  } arcs[] = {{"circle", 1, 1}, {"ellipse", 2, 1}};
  for (const auto& a : arcs) {
    // The arc lies 3 above the line, so they do not meet in space. Seen along Z they cross at x =
    // major and x = -major, and the points are reported at their own heights.
    const QeGeEllipArc3d arc(QeGePoint3d(0, 0, 3), QeGeVector3d::kXAxis, QeGeVector3d::kYAxis, a.major, a.minor);
    int n = 0;
    QeGePoint3d onArc1, onArc2, onLine1, onLine2;
    EXPECT_TRUE(arc.projIntersectWith(xAxis, QeGeVector3d::kZAxis, n, onArc1, onArc2, onLine1, onLine2)) << a.what;
    ASSERT_EQ(n, 2) << a.what;
    EXPECT_TRUE((near(onArc1, QeGePoint3d(a.major, 0, 3)) && near(onArc2, QeGePoint3d(-a.major, 0, 3))) ||
                (near(onArc2, QeGePoint3d(a.major, 0, 3)) && near(onArc1, QeGePoint3d(-a.major, 0, 3))))
      << a.what;
    EXPECT_TRUE(near(onLine1, QeGePoint3d(onArc1.x, 0, 0))) << a.what;
  }
  const QeGeCircArc3d circle(QeGePoint3d(0, 0, 3), QeGeVector3d::kZAxis, 1.0);
  int n = 0;
  QeGePoint3d a1, a2, l1, l2;
  EXPECT_TRUE(circle.projIntersectWith(xAxis, QeGeVector3d::kZAxis, n, a1, a2, l1, l2));
  EXPECT_EQ(n, 2);
  // Seen edge-on there is nothing to cross.
  EXPECT_FALSE(circle.projIntersectWith(xAxis, QeGeVector3d::kXAxis, n, a1, a2, l1, l2));

  // An ellipse against a plane across it.
  const QeGeEllipArc3d flat(QeGePoint3d(), QeGeVector3d::kXAxis, QeGeVector3d::kYAxis, 2, 1);
  QeGePoint3d p1, p2;
  EXPECT_TRUE(flat.intersectWith(QeGePlane(QeGePoint3d(1, 0, 0), QeGeVector3d::kXAxis), n, p1, p2));
  EXPECT_EQ(n, 2);
  const double y = std::sqrt(0.75);
  EXPECT_TRUE((near(p1, QeGePoint3d(1, y, 0)) && near(p2, QeGePoint3d(1, -y, 0))) ||
              (near(p2, QeGePoint3d(1, y, 0)) && near(p1, QeGePoint3d(1, -y, 0))));
  // The plane x = 3 lies beyond the major radius of 2, and the next plane is parallel to the
  // ellipse, one unit above it.
  EXPECT_FALSE(flat.intersectWith(QeGePlane(QeGePoint3d(3, 0, 0), QeGeVector3d::kXAxis), n, p1, p2));
  EXPECT_FALSE(flat.intersectWith(QeGePlane(QeGePoint3d(0, 0, 1), QeGeVector3d::kZAxis), n, p1, p2));
}
} // namespace
