/*
 * Checks where circular and elliptical arcs meet planes, lines, segments and other circles, how a
 * quadratic solver reports its roots, and how fillet arcs are fitted between two curves. Expected
 * values come from plain geometry worked out by hand. The count and the two points are output
 * variables reused from call to call, so each expectation reads what the latest call left and must
 * stay directly behind it. The fillet parameters are both input and output, so they are set before
 * a call and compared after it.
 */
#include "GeTestSupport.h"

#include "geometry/QeGeCircArc3d.h"
#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeLine3d.h"
#include "geometry/QeGeLineSeg3d.h"
#include "geometry/QeGePlane.h"
#include "geometry/curves/QeGeCircArc3dImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;

bool near(const QeGePoint3d& a, const QeGePoint3d& b, double tol = 1e-9) { return a.distanceTo(b) <= tol; }

// The two points in either order.
bool samePair(const QeGePoint3d& p1, const QeGePoint3d& p2, const QeGePoint3d& a, const QeGePoint3d& b)
{
  return (near(p1, a) && near(p2, b)) || (near(p1, b) && near(p2, a));
}

TEST(QeGeArc3dIntersect, Intersections)
{
  const QeGePoint3d o;
  const QeGeCircArc3d unit(o, QeGeVector3d::kZAxis, 1.0);
  int n = -1;
  QeGePoint3d p1, p2;
  // Height of the unit circle at x = 0.5: sqrt(1 - 0.25). Two unit circles one apart also cross
  // there, so the value serves both cases.
  const double h = std::sqrt(0.75);
  EXPECT_TRUE(unit.intersectWith(QeGePlane(QeGePoint3d(0.5, 0, 0), QeGeVector3d::kXAxis), n, p1, p2));
  EXPECT_EQ(n, 2);
  EXPECT_TRUE(samePair(p1, p2, QeGePoint3d(0.5, h, 0), QeGePoint3d(0.5, -h, 0)));
  // A plane that only touches the circle still reports two points, which coincide.
  EXPECT_TRUE(unit.intersectWith(QeGePlane(QeGePoint3d(1, 0, 0), QeGeVector3d::kXAxis), n, p1, p2));
  EXPECT_EQ(n, 2);
  EXPECT_TRUE(near(p1, QeGePoint3d(1, 0, 0)) && near(p2, QeGePoint3d(1, 0, 0)));
  EXPECT_FALSE(unit.intersectWith(QeGePlane(QeGePoint3d(0, 0, 1), QeGeVector3d::kZAxis), n, p1, p2));
  EXPECT_EQ(n, 0);

  // The centre distance decides the count: 1 is less than the radii's sum of 2 and gives two
  // crossings, exactly 2 gives one contact, 3 gives none. Coincident circles share every point,
  // yet count as 0.
  const struct
  {
    const char* what;
    QeGePoint3d otherCenter;
    int count;
  } circles[] = {{"one apart", QeGePoint3d(1, 0, 0), 2}, {"two apart", QeGePoint3d(2, 0, 0), 1},
                 {"the same circle", QeGePoint3d(0, 0, 0), 0}, {"too far", QeGePoint3d(3, 0, 0), 0}};
  for (const auto& c : circles) {
    unit.intersectWith(QeGeCircArc3d(c.otherCenter, QeGeVector3d::kZAxis, 1.0), n, p1, p2);
    EXPECT_EQ(n, c.count) << c.what;
  }
  unit.intersectWith(QeGeCircArc3d(QeGePoint3d(1, 0, 0), QeGeVector3d::kZAxis, 1.0), n, p1, p2);
  EXPECT_TRUE(samePair(p1, p2, QeGePoint3d(0.5, h, 0), QeGePoint3d(0.5, -h, 0)));

  // Lines: the extent of a segment counts, a line's does not limit.
  EXPECT_TRUE(unit.intersectWith(QeGeLine3d(QeGePoint3d(-5, 0, 0), QeGeVector3d::kXAxis), n, p1, p2));
  EXPECT_EQ(n, 2);
  // The line starts at x = -5 and runs towards +X, so the first point is the one it reaches first.
  EXPECT_TRUE(near(p1, QeGePoint3d(-1, 0, 0)));
  EXPECT_TRUE(unit.intersectWith(QeGeLineSeg3d(QeGePoint3d(0, 0, 0), QeGePoint3d(5, 0, 0)), n, p1, p2));
  EXPECT_EQ(n, 1);
  // The segment lies wholly inside the circle; the crossings at x = -1 and x = 1 are beyond its
  // ends.
  EXPECT_FALSE(unit.intersectWith(QeGeLineSeg3d(QeGePoint3d(-0.5, 0, 0), QeGePoint3d(0.5, 0, 0)), n, p1, p2));
  // Crossing the plane at a point of the circle.
  EXPECT_TRUE(unit.intersectWith(QeGeLine3d(QeGePoint3d(0, 1, -3), QeGeVector3d::kZAxis), n, p1, p2));
  EXPECT_EQ(n, 1);

  const QeGeEllipArc3d ellipse(o, QeGeVector3d::kXAxis, QeGeVector3d::kYAxis, 2, 1);
  EXPECT_TRUE(ellipse.intersectWith(QeGeLine3d(QeGePoint3d(0, 0, 0), QeGeVector3d::kXAxis), n, p1, p2));
  EXPECT_TRUE(samePair(p1, p2, QeGePoint3d(2, 0, 0), QeGePoint3d(-2, 0, 0)));
  EXPECT_TRUE(ellipse.intersectWith(QeGeLine3d(QeGePoint3d(2, 5, 0), QeGeVector3d::kYAxis), n, p1, p2));
  EXPECT_EQ(n, 1);
  EXPECT_TRUE(near(p1, QeGePoint3d(2, 0, 0)));
  EXPECT_TRUE(ellipse.intersectWith(QeGeLine3d(QeGePoint3d(0, 1, 4), QeGeVector3d::kZAxis), n, p1, p2));
  EXPECT_EQ(n, 1);
  EXPECT_FALSE(ellipse.intersectWith(QeGeLineSeg3d(QeGePoint3d(-1, 0, 0), QeGePoint3d(1, 0, 0)), n, p1, p2));

  // Two real roots come larger first: x^2 - 3x + 2 gives 2, then 1. A double root fills both
  // slots. With a = 0 the equation is linear, 2x - 4 = 0, and the answer is -1.
  const struct
  {
    double a, b, c;
    int answer;
    double r0, r1;
  } quadratics[] = {{1, -3, 2, 2, 2, 1}, {1, 2, 1, 1, -1, -1}, {0, 2, -4, -1, 2, 2}};
  for (const auto& q : quadratics) {
    double roots[2] = {0, 0};
    EXPECT_EQ(qeGeSolveQuadratic(roots, q.a, q.b, q.c), q.answer);
    EXPECT_NEAR(roots[0], q.r0, 1e-12);
    // For the linear case only the first root is compared.
    if (q.answer != -1) {
      EXPECT_NEAR(roots[1], q.r1, 1e-12);
    }
  }
  double roots[2];
  // Without a root to give, the codes differ: 0 = 0 holds for any x, 1 = 0 for none, and x^2 + 1 =
  // 0 has no real solution.
  EXPECT_EQ(qeGeSolveQuadratic(roots, 0, 0, 0), -3);
  EXPECT_EQ(qeGeSolveQuadratic(roots, 0, 0, 1), -2);
  EXPECT_EQ(qeGeSolveQuadratic(roots, 1, 0, 1), 0);
}

// A line or plane touching an arc at a point off its axes: rounding puts
// the contact a hair outside, and it must still count, once for a line and
// twice for a plane; a line a micron clear stays a miss.
TEST(QeGeArc3dIntersect, TouchingContactsSurviveRounding)
{
  const QeGePoint3d c(3, 4, 0);
  const QeGeCircArc3d circle(c, QeGeVector3d::kZAxis, 7.3);
  const QeGeEllipArc3d ellipse(QeGePoint3d(), QeGeVector3d::kXAxis, QeGeVector3d::kYAxis, 2, 1);
  int n = -1;
  QeGePoint3d p1, p2;
  for (const double t : {0.47, 1.2, 2.2, 2.7, 4.2, 5.02}) {
    const QeGeVector3d radial(std::cos(t), std::sin(t), 0);
    const QeGePoint3d onCircle = c + radial * 7.3;
    EXPECT_TRUE(circle.intersectWith(QeGeLine3d(onCircle, QeGeVector3d(-radial.y, radial.x, 0)), n, p1, p2)) << t;
    EXPECT_EQ(n, 1) << t;
    EXPECT_TRUE(near(p1, onCircle)) << t;
    // The 0.3 tilts the plane, but at z = 0 that term vanishes, so it still cuts the circle's
    // plane along the tangent.
    EXPECT_TRUE(circle.intersectWith(QeGePlane(onCircle, QeGeVector3d(radial.x, radial.y, 0.3)), n, p1, p2)) << t;
    EXPECT_EQ(n, 2) << t;
    // Near a tangent, a distance error e moves the crossings by about sqrt(2re): 1e-15 at radius
    // 7.3 becomes roughly 1e-7, hence the looser tolerance.
    EXPECT_TRUE(near(p1, onCircle, 1e-6) && near(p2, onCircle, 1e-6)) << t;

    const QeGePoint3d onEllipse(2 * std::cos(t), std::sin(t), 0);
    // The direction is the derivative of (2 cos t, sin t), the tangent at that point.
    EXPECT_TRUE(ellipse.intersectWith(QeGeLine3d(onEllipse, QeGeVector3d(-2 * std::sin(t), std::cos(t), 0)), n, p1,
                                      p2))
        << t;
    EXPECT_EQ(n, 1) << t;
    EXPECT_TRUE(near(p1, onEllipse, 1e-6)) << t;
  }
  const QeGeLine3d clear(QeGePoint3d(0, 1 + 1e-6, 0), QeGeVector3d(1, 1e-7, 0));
  EXPECT_FALSE(QeGeCircArc3d(QeGePoint3d(), QeGeVector3d::kZAxis, 1).intersectWith(clear, n, p1, p2));
  EXPECT_FALSE(ellipse.intersectWith(clear, n, p1, p2));

  // An arc of no sweep meets nothing, and says so in its outputs too.
  n = 7;
  // Values no correct result has, so the checks below prove that the outputs were overwritten.
  p1 = p2 = QeGePoint3d(5, 5, 5);
  const QeGeEllipArc3d none(QeGePoint3d(), QeGeVector3d::kXAxis, QeGeVector3d::kYAxis, 2, 1, 0, 0);
  EXPECT_FALSE(none.intersectWith(QeGeLine3d(QeGePoint3d(), QeGeVector3d::kXAxis), n, p1, p2));
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(near(p1, QeGePoint3d()) && near(p2, QeGePoint3d()));
}

TEST(QeGeArc3dIntersect, Fillets)
{
  const QeGeLine3d xAxis(QeGePoint3d(), QeGeVector3d::kXAxis), yAxis(QeGePoint3d(), QeGeVector3d::kYAxis);
  const struct
  {
    const char* what;
    const QeGeCurve3d* c1;
    const QeGeCurve3d* c2;
    QeGeVector3d normal;
    // Swapping the curves keeps the centre but exchanges the ends and turns the normal over.
    QeGePoint3d start, end;
  } lines[] = {{"x then y", &xAxis, &yAxis, QeGeVector3d(0, 0, 1), QeGePoint3d(1, 0, 0), QeGePoint3d(0, 1, 0)},
               {"y then x", &yAxis, &xAxis, QeGeVector3d(0, 0, -1), QeGePoint3d(0, 1, 0), QeGePoint3d(1, 0, 0)}};
  for (const auto& l : lines) {
    QeGeCircArc3d fillet;
    double a = 5, b = 5;
    bool ok = false;
    fillet.set(*l.c1, *l.c2, 1.0, a, b, ok);
    ASSERT_TRUE(ok) << l.what;
    EXPECT_TRUE(near(fillet.center(), QeGePoint3d(1, 1, 0))) << l.what;
    EXPECT_TRUE(fillet.normal().isEqualTo(l.normal)) << l.what;
    EXPECT_TRUE(near(fillet.startPoint(), l.start)) << l.what;
    EXPECT_TRUE(near(fillet.endPoint(), l.end)) << l.what;
    EXPECT_NEAR(a, 1.0, 1e-12);
    EXPECT_NEAR(b, 1.0, 1e-12);
  }
  {
    QeGeCircArc3d fillet;
    double a = 5, b = 5;
    bool ok = true;
    fillet.set(xAxis, QeGeLine3d(QeGePoint3d(0, 3, 0), QeGeVector3d::kXAxis), 1.0, a, b, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(a, 5.0);
  }

  // Two circles of radius 10 at (-8, 0) and (8, 0).
  const QeGeCircArc3d left(QeGePoint3d(-8, 0, 0), QeGeVector3d::kZAxis, 10.0);
  const QeGeCircArc3d right(QeGePoint3d(8, 0, 0), QeGeVector3d::kZAxis, 10.0);
  // The circles cross at (0, 6), since 10^2 - 8^2 = 36; both parameters start there.
  double a = left.paramOf(QeGePoint3d(0, 6, 0)), b = right.paramOf(QeGePoint3d(0, 6, 0));
  bool ok = false;
  QeGeCircArc3d fillet;
  fillet.set(left, right, 1.0, a, b, ok);
  ASSERT_TRUE(ok);
  // The fillet lies inside both circles, so its centre is 10 - 1 = 9 from each of theirs: 64 + 17
  // = 81.
  EXPECT_TRUE(near(fillet.center(), QeGePoint3d(0, std::sqrt(17.0), 0)));
  EXPECT_NEAR(fillet.endAng() - fillet.startAng(), kPi - 2 * std::atan2(std::sqrt(17.0), 8.0), 1e-9);
  EXPECT_NEAR(a, 0.47588, 1e-5);
  EXPECT_NEAR(b, 2.66571, 1e-5);
  const QeGeCircArc3d tilted(QeGePoint3d(8, 0, 0), QeGeVector3d(0, 1, 1), 10.0);
  fillet.set(left, tilted, 1.0, a, b, ok);
  EXPECT_FALSE(ok);

  // A circle and a line, either way round.
  const QeGeCircArc3d big(QeGePoint3d(), QeGeVector3d::kZAxis, 10.0);
  const QeGeLine3d chord(QeGePoint3d(0, 8, 0), QeGeVector3d::kXAxis);
  // The centre is 9 from the origin and 1 below the chord, at y = 7, so x = sqrt(81 - 49).
  const double root32 = std::sqrt(32.0);
  for (const bool circleFirst : {true, false}) {
    // Set afresh on each pass because the call overwrites both. The line parameter 6 is the
    // crossing at (6, 8).
    double pc = 0, pl = 6;
    QeGeCircArc3d f;
    if (circleFirst)
      f.set(big, chord, 1.0, pc, pl, ok);
    else
      f.set(chord, big, 1.0, pl, pc, ok);
    ASSERT_TRUE(ok) << circleFirst;
    EXPECT_TRUE(near(f.center(), QeGePoint3d(root32, 7, 0))) << circleFirst;
    // In both orders the arc ends on the line.
    EXPECT_TRUE(near(f.endPoint(), QeGePoint3d(root32, 8, 0))) << circleFirst;
    EXPECT_NEAR(f.endAng() - f.startAng(), 0.67967, 1e-5) << circleFirst;
    EXPECT_NEAR(pc, 0.89112, 1e-5) << circleFirst;
    EXPECT_NEAR(pl, root32, 1e-9) << circleFirst;
  }
}
} // namespace
