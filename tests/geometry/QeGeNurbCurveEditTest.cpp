// Edits of NURBS curves through their control definition: control points
// added and deleted, curves joined, closed and made rational; and the 2D
// curve's crossings with a line.
#include "GeTestSupport.h"

#include "geometry/QeGeLine2d.h"
#include "geometry/QeGeNurbCurve2d.h"
#include "geometry/QeGeNurbCurve3d.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// An open cubic of five control points over [0, 2].
QeGeNurbCurve3d openCubic()
{
  QeGeNurbCurve3d c;
  // Nine knots go with five points of degree 3 (5 + 3 + 1). The fourfold knots at 0 and 2 make the
  // curve start on its first control point and end on its last; the single knot at 1 splits it
  // into two spans.
  c.set(3, knotsOf({0, 0, 0, 0, 1, 2, 2, 2, 2}),
        pointsOf({{0, 0, 0}, {1, 2, 0}, {3, 3, 1}, {5, 1, 0}, {6, 0, 0}}), QeGeDoubleArray());
  return c;
}

// A curve that starts where openCubic ends.
QeGeNurbCurve3d follower(const QeGeVector3d& gap = QeGeVector3d())
{
  QeGeNurbCurve3d c;
  // The gap moves only the first control point, so a gap of (0, 0.5, 0) starts the curve at (6,
  // 0.5, 0) and leaves its other end at (9, 1, 1).
  c.set(3, knotsOf({0, 0, 0, 0, 1, 1, 1, 1}),
        pointsOf({QeGePoint3d(6, 0, 0) + gap, {7, -1, 0}, {8, -1, 2}, {9, 1, 1}}), QeGeDoubleArray());
  return c;
}

QeGePoint3dArray openFitPoints() { return pointsOf({{0, 0, 0}, {2, 1, 0}, {4, 0, 0}, {6, 2, 0}}); }

QeGeNurbCurve3d fitCurve()
{
  QeGeNurbCurve3d c;
  c.setFitData(openFitPoints(), QeGeVector3d(), QeGeVector3d());
  return c;
}

// Every one of 50 points of the reference over its range lies on the curve.
void expectCovers(const QeGeNurbCurve3d& curve, const QeGeNurbCurve3d& reference, const char* name)
{
  // Points are matched by position rather than by parameter, so the curve may be parametrized
  // differently from the reference. The check runs one way: the curve may also extend beyond the
  // reference.
  const double s = reference.startParam(), e = reference.endParam();
  for (int i = 0; i < 50; ++i) {
    // Dividing by 49 puts the first and last of the 50 samples exactly on the two ends.
    const QeGePoint3d p = reference.evalPoint(s + (e - s) * i / 49.0);
    const QeGePoint3d q = curve.evalPoint(curve.paramOf(p));
    EXPECT_LT(p.distanceTo(q), 1e-7) << name << " sample " << i;
  }
}

// The same 50 parameters give the same points.
void expectSameShape(const QeGeNurbCurve3d& curve, const QeGeNurbCurve3d& reference, const char* name)
{
  // The range comes from the reference, so a curve that continues past it still passes.
  const double s = reference.startParam(), e = reference.endParam();
  for (int i = 0; i < 50; ++i) {
    const double t = s + (e - s) * i / 49.0;
    EXPECT_LT(curve.evalPoint(t).distanceTo(reference.evalPoint(t)), 1e-9) << name << " t=" << t;
  }
}

bool isPeriodic(const QeGeNurbCurve3d& c)
{
  double period = 0.0;
  return c.isPeriodic(period);
}

TEST(QeGeNurbCurveEdit, ControlDefinitionEdits)
{
  // Selects how the loop compares the edited curve with the old one. kChanged compares nothing
  // there and leaves the geometry to the row's own checks; kSame also serves refused edits, which
  // must leave the curve as it was.
  enum Shape { kChanged, kSame, kCovers, kSameOnOldRange };
  struct Case
  {
    const char* name;
    // Called twice per row, once for the curve to edit and once for an untouched copy to compare
    // with.
    std::function<QeGeNurbCurve3d()> make;
    // The edit and whether it reports success.
    std::function<bool(QeGeNurbCurve3d&)> edit;
    // Compared only in rows that expect no raised code.
    bool result;
    int code;  // raised code, -1 for none
    // Expected number of control points, or -1 to leave the count unchecked.
    int points;
    Shape shape;
    bool closed;
    bool periodic;
    bool fitData;
    // Extra checks for the row, given the edited curve first and the old one second; nullptr means
    // none.
    std::function<void(const QeGeNurbCurve3d&, const QeGeNurbCurve3d&)> more;
  };
  const QeGePoint3d X(2, 5, 0);
  const Case cases[] = {
    {"add inside the first span", openCubic,
     [&](QeGeNurbCurve3d& c) { return c.addControlPointAt(0.5, X); }, true, -1, 6, kChanged, false, false, false,
     [&](const QeGeNurbCurve3d& c, const QeGeNurbCurve3d& old) {
       // The new point takes index 2, and its parameter becomes a knot right after the four zeros.
       // Six points then need 6 + 3 + 1 = 10 knots.
       EXPECT_TRUE(c.controlPointAt(2).isEqualTo(X));
       EXPECT_EQ(c.numKnots(), 10);
       EXPECT_DOUBLE_EQ(c.knots()[4], 0.5);
       EXPECT_TRUE(c.startPoint().isEqualTo(old.startPoint()));
       EXPECT_TRUE(c.endPoint().isEqualTo(old.endPoint()));
     }},
    {"add near the end of the last span", openCubic,
     [&](QeGeNurbCurve3d& c) { return c.addControlPointAt(1.9, X); }, true, -1, 6, kChanged, false, false, false,
     [&](const QeGeNurbCurve3d& c, const QeGeNurbCurve3d&) {
       // Parameter 1.9 puts the point at index 3, while 1.5 in the same span puts it at index 2.
       // The index therefore depends on the place within the span, not on the span alone.
       EXPECT_TRUE(c.controlPointAt(3).isEqualTo(X));
       EXPECT_DOUBLE_EQ(c.knots()[5], 1.9);
     }},
    {"add in the middle of the last span", openCubic,
     [&](QeGeNurbCurve3d& c) { return c.addControlPointAt(1.5, X); }, true, -1, 6, kChanged, false, false, false,
     [&](const QeGeNurbCurve3d& c, const QeGeNurbCurve3d&) { EXPECT_TRUE(c.controlPointAt(2).isEqualTo(X)); }},
    {"add at the start refused", openCubic, [&](QeGeNurbCurve3d& c) { return c.addControlPointAt(0.0, X); },
     false, -1, 5, kSame, false, false, false, nullptr},
    {"add at the end refused", openCubic, [&](QeGeNurbCurve3d& c) { return c.addControlPointAt(2.0, X); }, false,
     -1, 5, kSame, false, false, false, nullptr},
    {"delete the first", openCubic, [](QeGeNurbCurve3d& c) { return c.deleteControlPointAt(0); }, true, -1, 4,
     kChanged, false, false, false,
     [](const QeGeNurbCurve3d& c, const QeGeNurbCurve3d& old) {
       // Deleting a point also removes a knot (4 + 3 + 1 = 8). The ends stay clamped, so the curve
       // now starts on the former second point.
       EXPECT_TRUE(c.controlPointAt(0).isEqualTo(old.controlPointAt(1)));
       EXPECT_EQ(c.numKnots(), 8);
       EXPECT_TRUE(c.startPoint().isEqualTo(old.controlPointAt(1)));
     }},
    {"delete a middle one", openCubic, [](QeGeNurbCurve3d& c) { return c.deleteControlPointAt(2); }, true, -1, 4,
     kChanged, false, false, false,
     [](const QeGeNurbCurve3d& c, const QeGeNurbCurve3d& old) {
       EXPECT_TRUE(c.controlPointAt(2).isEqualTo(old.controlPointAt(3)));
       EXPECT_TRUE(c.endPoint().isEqualTo(old.endPoint()));
     }},
    {"delete the last", openCubic, [](QeGeNurbCurve3d& c) { return c.deleteControlPointAt(4); }, true, -1, 4,
     kChanged, false, false, false,
     [](const QeGeNurbCurve3d& c, const QeGeNurbCurve3d& old) {
       EXPECT_TRUE(c.endPoint().isEqualTo(old.controlPointAt(3)));
     }},
    {"delete past the end refused", openCubic, [](QeGeNurbCurve3d& c) { return c.deleteControlPointAt(5); },
     false, -1, 5, kSame, false, false, false, nullptr},
    // Four points of a cubic are its minimum: one fewer is no curve.
    {"delete below the order refused", [] { return follower(); },
     [](QeGeNurbCurve3d& c) { return c.deleteControlPointAt(1); }, false, -1, 4, kSame, false, false, false,
     nullptr},
    {"join without a gap", openCubic,
     [](QeGeNurbCurve3d& c) {
       // The edit returns a fixed true, so this row is really decided by the raised code and the
       // shape checks.
       c.joinWith(follower());
       return true;
     },
     true, -1, -1, kCovers, false, false, false,
     [](const QeGeNurbCurve3d& c, const QeGeNurbCurve3d&) {
       // The kCovers comparison handles the first piece only; this one handles the joined piece.
       expectCovers(c, follower(), "second piece");
       EXPECT_TRUE(c.endPoint().isEqualTo(QeGePoint3d(9, 1, 1)));
     }},
    {"join with a gap", openCubic,
     [](QeGeNurbCurve3d& c) {
       // The follower starts at (6, 0.5, 0) but the curve ends at (6, 0, 0). The join must raise
       // code 5 and leave all five points and the shape untouched.
       c.joinWith(follower(QeGeVector3d(0, 0.5, 0)));
       return true;
     },
     true, 5, 5, kSame, false, false, false, nullptr},
    {"make an open fit curve closed", fitCurve,
     [](QeGeNurbCurve3d& c) {
       c.makeClosed();
       return true;
     },
     true, -1, -1, kChanged, true, true, false,
     [](const QeGeNurbCurve3d& c, const QeGeNurbCurve3d&) {
       // The points are rebuilt here because the closed curve is expected to carry no fit data,
       // yet must still pass through them.
       const QeGePoint3dArray fit = openFitPoints();
       for (size_t i = 0; i < fit.length(); ++i)
         EXPECT_LT(c.evalPoint(c.paramOf(fit[i])).distanceTo(fit[i]), 1e-9) << "fit point " << i;
     }},
    {"make a definition-only curve closed", openCubic,
     [](QeGeNurbCurve3d& c) {
       c.makeClosed();
       return true;
     },
     true, -1, 8, kSameOnOldRange, true, true, false,
     [](const QeGeNurbCurve3d& c, const QeGeNurbCurve3d& old) {
       // Closing adds three control points to the five, and the last one returns to the old start.
       EXPECT_TRUE(c.controlPointAt(7).isEqualTo(old.startPoint()));
       // The closing span is tangent to the old ends.
       QeGeVector3dArray d0, d1, n0, n1;
       old.evalPoint(old.startParam(), 1, d0);
       old.evalPoint(old.endParam(), 1, d1);
       // The closing span runs from the old end parameter to the new one. Stepping 1e-9 inside it
       // samples that span rather than its neighbour, and the 1e-6 tolerance absorbs the step.
       c.evalPoint(c.endParam() - 1e-9, 1, n0);
       c.evalPoint(old.endParam() + 1e-9, 1, n1);
       EXPECT_TRUE(n0[0].isCodirectionalTo(d0[0], QeGeTolerance(1e-6, 1e-6)));
       EXPECT_TRUE(n1[0].isCodirectionalTo(d1[0], QeGeTolerance(1e-6, 1e-6)));
     }},
    {"make a definition-only curve periodic", openCubic,
     [](QeGeNurbCurve3d& c) {
       c.makePeriodic();
       return true;
     },
     true, -1, 8, kSameOnOldRange, true, true, false, nullptr},
    {"make a closed curve closed again", openCubic,
     [](QeGeNurbCurve3d& c) {
       c.makeClosed();
       // The result tells whether the second call left the number of control points alone.
       const int n = c.numControlPoints();
       c.makeClosed();
       return c.numControlPoints() == n;
     },
     true, -1, 8, kSameOnOldRange, true, true, false, nullptr},
    {"make rational", openCubic,
     [](QeGeNurbCurve3d& c) {
       // Equal weights cancel out in a rational curve, so the shape must not move.
       c.makeRational(2.0);
       return c.isRational();
     },
     true, -1, 5, kSame, false, false, false,
     [](const QeGeNurbCurve3d& c, const QeGeNurbCurve3d&) {
       for (int i = 0; i < 5; ++i)
         EXPECT_DOUBLE_EQ(c.weightAt(i), 2.0);
     }},
    {"make a fit curve rational", fitCurve,
     [](QeGeNurbCurve3d& c) {
       c.makeRational();
       return c.isRational();
     },
     true, -1, 6, kSame, false, false, false, nullptr},
    {"a periodic definition of an open polygon gets closed", [] { return QeGeNurbCurve3d(); },
     [](QeGeNurbCurve3d& c) {
       // The same polygon as openCubic, but with the last argument true. Its ends (0, 0, 0) and
       // (6, 0, 0) differ, so closing it brings the count to eight.
       c.set(3, knotsOf({0, 0, 0, 0, 1, 2, 2, 2, 2}),
             pointsOf({{0, 0, 0}, {1, 2, 0}, {3, 3, 1}, {5, 1, 0}, {6, 0, 0}}), QeGeDoubleArray(), true);
       return true;
     },
     true, -1, 8, kChanged, true, true, false, nullptr},
  };
  for (const Case& c : cases) {
    const QeGeNurbCurve3d old = c.make();
    QeGeNurbCurve3d curve = c.make();
    bool result = false;
    // If the edit throws, result keeps its initial false, which is why it is compared only when no
    // code is expected.
    EXPECT_EQ(thrownCode([&] { result = c.edit(curve); }), c.code) << c.name;
    if (c.code < 0) {
      EXPECT_EQ(result, c.result) << c.name;
    }
    if (c.points >= 0) {
      EXPECT_EQ(curve.numControlPoints(), c.points) << c.name;
    }
    EXPECT_EQ(curve.isClosed(), c.closed) << c.name;
    EXPECT_EQ(isPeriodic(curve), c.periodic) << c.name;
    EXPECT_EQ(curve.hasFitData(), c.fitData) << c.name;
    switch (c.shape) {
    case kSame:
      expectSameShape(curve, old, c.name);
      break;
    case kCovers:
      expectCovers(curve, old, c.name);
      break;
    case kSameOnOldRange:
      // Without this, a curve that gained no closing span would pass the shape comparison.
      EXPECT_GT(curve.endParam(), old.endParam()) << c.name;
      expectSameShape(curve, old, c.name);
      break;
    case kChanged:
      break;
    }
    // Calling an empty std::function would throw, so rows with nullptr are skipped.
    if (c.more)
      c.more(curve, old);
  }
}

// A cubic arch from (0, 0) to (4, 0), 1.5 high in the middle.
QeGeNurbCurve2d arch()
{
  QeGeNurbCurve2d c;
  QeGePoint2dArray pts;
  for (QeGePoint2d p : {QeGePoint2d(0, 0), QeGePoint2d(1, 2), QeGePoint2d(3, 2), QeGePoint2d(4, 0)})
    pts.append(p);
  // A single span over [0, 1]. At 0.5 the points weigh 1, 3, 3 and 1 eighths, giving x = (3 + 9 +
  // 4) / 8 = 2 and y = (6 + 6) / 8 = 1.5.
  c.set(3, knotsOf({0, 0, 0, 0, 1, 1, 1, 1}), pts, QeGeDoubleArray());
  return c;
}

TEST(QeGeNurbCurveEdit, PlanarCurveForwardsEdits)
{
  QeGeNurbCurve2d c = arch();
  c.makeRational(3.0);
  EXPECT_TRUE(c.isRational());
  c.makeClosed();
  EXPECT_TRUE(c.isClosed());
  // Four points plus the three added by closing.
  EXPECT_EQ(c.numControlPoints(), 7);
  EXPECT_TRUE(c.deleteControlPointAt(3));
  EXPECT_EQ(c.numControlPoints(), 6);
  EXPECT_TRUE(c.isClosed());
  // On this closed planar curve both calls are expected to raise code 3 rather than return a
  // refusal.
  EXPECT_EQ(thrownCode([&] { c.addControlPointAt(0.5, QeGePoint2d(1, 1)); }), 3);
  EXPECT_EQ(thrownCode([&] { c.makePeriodic(); }), 3);
}

TEST(QeGeNurbCurveEdit, PlanarCurveMeetsALine)
{
  QeGeNurbCurve2d c = arch();

  QeGePoint2dArray hits;
  QeGeDoubleArray params;
  // The height of the arch is 6t(1 - t), which equals 1 at t of about 0.211 and 0.789, hence two
  // hits.
  ASSERT_TRUE(c.intersectWith(QeGeLine2d(QeGePoint2d(-1, 1), QeGeVector2d(2, 0)), hits, QeGeContext::gTol, &params));
  // These stop the test on a wrong count, since the loop below indexes both arrays. Entry i of
  // params belongs to entry i of hits.
  ASSERT_EQ(hits.length(), 2u);
  ASSERT_EQ(params.length(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(hits[i].y, 1.0, 1e-9);
    EXPECT_TRUE(c.evalPoint(params[i]).isEqualTo(hits[i], QeGeTolerance(1e-9, 1e-9)));
  }
  // The arch is symmetric about x = 2.
  EXPECT_NEAR(hits[0].x + hits[1].x, 4.0, 1e-9);
  // Mirrored points of the arch have parameters t and 1 - t, as in 0.211 + 0.789 = 1.
  EXPECT_NEAR(params[0] + params[1], 1.0, 1e-9);

  // The line y = 3 passes above the arch's top at 1.5. Both arrays still hold two entries from the
  // first call, so the zero lengths show that a miss empties them.
  EXPECT_FALSE(c.intersectWith(QeGeLine2d(QeGePoint2d(0, 3), QeGeVector2d(1, 0)), hits, QeGeContext::gTol, &params));
  EXPECT_EQ(hits.length(), 0u);
  EXPECT_EQ(params.length(), 0u);
}

} // namespace
