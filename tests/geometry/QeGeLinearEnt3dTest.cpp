/*
 * Checks lines and segments in space: closed-form answers, parameters, intervals, overlap, closest
 * points, intersections, and the errors reported where no algorithm exists. The main test is a
 * table of lambdas whose results, wrapped in the Answer variant, go through same() for comparison
 * and show() for the failure text. The lambdas capture the test's locals by reference, so those
 * shapes are built before the table and stay alive while it runs. Later tests go through a
 * QeGeCurve3d reference, then check the error text of unsupported calls and the answers they give
 * when the error function returns.
 */
#include "GeTestSupport.h"

#include "geometry/QeGeBoundBlock3d.h"
#include "geometry/QeGeCircArc3d.h"
#include "geometry/QeGeLine3d.h"
#include "geometry/QeGeLineSeg3d.h"
#include "geometry/QeGePlane.h"
#include "geometry/QeGePointOnCurve3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <variant>

namespace {
TEST(QeGeLinearEnt3d, ClosedFormsOfTheDefaults)
{
  // An unbounded line answers these without being sampled.
  const QeGeLine3d line(QeGePoint3d(1, 2, 3), QeGeVector3d(0, 0, 2));
  QeGePlane plane;
  EXPECT_TRUE(line.isPlanar(plane));
  // Many planes contain the line, so the test asks for a normal at right angles to Z and a point
  // of the line rather than for one particular plane.
  EXPECT_TRUE(plane.normal().isPerpendicularTo(QeGeVector3d::kZAxis));
  EXPECT_TRUE(plane.isOn(QeGePoint3d(1, 2, 100)));
  QeGeLine3d carrier;
  EXPECT_TRUE(line.isLinear(carrier));
  EXPECT_TRUE(carrier.isOn(QeGePoint3d(1, 2, -7)));
  EXPECT_FALSE(line.isClosed());

  const QeGeLineSeg3d seg(QeGePoint3d(0, 0, 0), QeGePoint3d(2, -1, 4));
  QeGePoint3d lo, hi;
  seg.orthoBoundBlock().getMinMaxPoints(lo, hi);
  EXPECT_TRUE(lo.isEqualTo(QeGePoint3d(0, -1, 0)) && hi.isEqualTo(QeGePoint3d(2, 0, 4)));
  double param = -1;
  EXPECT_TRUE(seg.isOn(QeGePoint3d(1, -0.5, 2), param));
  EXPECT_DOUBLE_EQ(param, 0.5);
  // (4,-2,8) sits on the carrier at parameter 2, past the end. On failure the parameter is written
  // as 0 instead of keeping the earlier 0.5.
  EXPECT_FALSE(seg.isOn(QeGePoint3d(4, -2, 8), param));
  EXPECT_EQ(param, 0.0);
}

using Answer = std::variant<bool, double, QeGePoint3d>;

std::string show(const Answer& a)
{
  if (const bool* b = std::get_if<bool>(&a))
    return *b ? "true" : "false";
  if (const double* d = std::get_if<double>(&a))
    return std::to_string(*d);
  const QeGePoint3d& p = std::get<QeGePoint3d>(a);
  return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) + ")";
}

bool same(const Answer& got, const Answer& want)
{
  // The kind must match first: std::get on the wrong alternative would throw
  // std::bad_variant_access.
  if (got.index() != want.index())
    return false;
  if (const bool* b = std::get_if<bool>(&want))
    return std::get<bool>(got) == *b;
  if (const double* d = std::get_if<double>(&want))
    return std::fabs(std::get<double>(got) - *d) <= 1e-12;
  return std::get<QeGePoint3d>(got).distanceTo(std::get<QeGePoint3d>(want)) <= 1e-12;
}

QeGeLineSeg3d seg(double x0, double y0, double x1, double y1)
{
  return QeGeLineSeg3d(QeGePoint3d(x0, y0, 0), QeGePoint3d(x1, y1, 0));
}

// The interval lives in the segment itself: a copy would run over [0, 1].
QeGeLineSeg3d& withInterval(QeGeLineSeg3d& s, double lower, double upper)
{
  // The change is made in place and the same object comes back, so that a call such as
  // reverseParam() can be chained on it.
  s.setInterval(QeGeInterval(lower, upper));
  return s;
}

// Parameters of the closest points of two lines: x = this, y = the other.
QeGePoint3d closestParams(const QeGeLine3d& a, const QeGeLine3d& b)
{
  QeGePointOnCurve3d onA, onB;
  // Both parameters travel in one point so that a single comparison covers them. For xLine against
  // the line from (3,1,1) along (0,2,0) the nearest points are (3,0,0) and (3,0,1), at parameters
  // 3 and -0.5. For parallel lines the first parameter is expected to be 0, and the second follows
  // from it: 5 + 2t = 0 gives -2.5.
  a.getClosestPointTo(b, onA, onB);
  return QeGePoint3d(onA.parameter(), onB.parameter(), 0);
}

// The interval's bounds as (lower, upper, 0).
QeGePoint3d bounds(const QeGeCurve3d& c)
{
  QeGeInterval i;
  c.getInterval(i);
  return QeGePoint3d(i.lowerBound(), i.upperBound(), 0);
}

QeGePoint3d crossing(const QeGeLinearEnt3d& a, const QeGeLinearEnt3d& b, bool& found)
{
  // The marker (-9,-9,-9) shows up in a failure text if intersectWith leaves the point unwritten.
  // Point and flag are handed back separately because segments that meet on their extensions
  // deliver a point while reporting false.
  QeGePoint3d p(-9, -9, -9);
  found = a.intersectWith(b, p);
  return p;
}

TEST(QeGeLinearEnt3d, OperationsOnLinesAndSegments)
{
  const QeGeLineSeg3d x02 = seg(0, 0, 2, 0);
  QeGeLineSeg3d on23 = x02;
  withInterval(on23, 2, 3); // from (4,0,0) to (6,0,0)
  QeGeLineSeg3d x02Reversed = x02, on23Reversed = x02;
  x02Reversed.reverseParam();
  // Reversal swaps the ends and keeps the bounds: on [2,3] the start moves from (4,0,0) to
  // (6,0,0), and getInterval still answers 2 and 3.
  withInterval(on23Reversed, 2, 3).reverseParam();
  const QeGeLine3d xLine(QeGePoint3d(), QeGeVector3d(1, 0, 0));
  const QeGeLine3d diagonal(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 1, 0));
  const QeGeLine3d antiDiagonal(QeGePoint3d(2, 0, 0), QeGeVector3d(-1, 1, 0));
  // The vector has no length, so a projection onto it would divide by zero; the expected answers
  // are parameter 0 and the base point (1,1,1).
  const QeGeLineSeg3d zeroSeg(QeGePoint3d(1, 1, 1), QeGeVector3d());
  // The line and the segment share one vector of length 1e-12 to show the difference: the
  // segment's direction comes back normalised, the line's as stored.
  const QeGeLine3d tinyLine(QeGePoint3d(), QeGeVector3d(1e-12, 0, 0));
  const QeGeLineSeg3d tinySeg(QeGePoint3d(), QeGeVector3d(1e-12, 0, 0));
  const QeGePlane ground(QeGePoint3d(0, 0, 0), QeGeVector3d::kZAxis);
  QeGeLineSeg3d unused;
  // Shared by the intersection cases. Those that read it call crossing() first, so they do not
  // depend on the order of the table.
  bool found = false;

  const struct
  {
    const char* what;
    std::function<Answer()> call;
    Answer want;
  } cases[] = {
    // Points on and near a segment from (0,0,0) to (2,0,0).
    {"isOn inside", [&] { return Answer(x02.isOn(QeGePoint3d(1, 0, 0))); }, true},
    {"isOn beyond the end", [&] { return Answer(x02.isOn(QeGePoint3d(3, 0, 0))); }, false},
    {"isOn at the end point", [&] { return Answer(x02.isOn(QeGePoint3d(2, 0, 0))); }, true},
    {"isOn beside the carrier", [&] { return Answer(x02.isOn(QeGePoint3d(1, 1e-3, 0))); }, false},
    {"distanceTo past the end", [&] { return Answer(x02.distanceTo(QeGePoint3d(3, 1, 0))); }, std::sqrt(2.0)},
    {"closestPointTo past the end", [&] { return Answer(x02.closestPointTo(QeGePoint3d(3, 1, 0))); },
     QeGePoint3d(2, 0, 0)},
    {"length", [&] { return Answer(x02.length()); }, 2.0},
    {"length between parameters", [&] { return Answer(x02.length(0.25, 0.75)); }, 1.0},
    {"length backwards is negative", [&] { return Answer(x02.length(0.75, 0.25)); }, -1.0},
    {"paramOf on a zero vector", [&] { return Answer(zeroSeg.paramOf(QeGePoint3d(5, 5, 5))); }, 0.0},
    {"closestPointTo on a zero vector", [&] { return Answer(zeroSeg.closestPointTo(QeGePoint3d(5, 5, 5))); },
     QeGePoint3d(1, 1, 1)},
    {"paramOf on a line", [&] { return Answer(xLine.paramOf(QeGePoint3d(-3, 4, 0))); }, -3.0},

    // The interval is the segment's own: the points are taken at its bounds.
    {"interval [2,3]: start", [&] { return Answer(on23.startPoint()); }, QeGePoint3d(4, 0, 0)},
    {"interval [2,3]: mid", [&] { return Answer(on23.midPoint()); }, QeGePoint3d(5, 0, 0)},
    {"interval [2,3]: end", [&] { return Answer(on23.endPoint()); }, QeGePoint3d(6, 0, 0)},
    {"interval [2,3]: answered",
     [&] { return Answer(bounds(on23)); },
     QeGePoint3d(2, 3, 0)},
    {"interval [2,3]: closest point clamped to it", [&] { return Answer(on23.closestPointTo(QeGePoint3d(0, 1, 0))); },
     QeGePoint3d(4, 0, 0)},
    {"interval [2,3]: isOn outside it", [&] { return Answer(on23.isOn(QeGePoint3d(1, 0, 0))); }, false},
    {"interval [2,3]: a copy runs over [0,1]",
     [&] {
       // Start point and bounds are folded into one answer: (4,0,0) plus the bounds (0,1,0) gives
       // (4,1,0). The copy keeps the piece of geometry cut out by [2,3] but describes it over
       // [0,1].
       const QeGeLineSeg3d copy(on23);
       return Answer(copy.startPoint() + (bounds(copy) - QeGePoint3d()));
     },
     QeGePoint3d(4, 1, 0)},
    {"interval [2,3]: set gives [0,1] back",
     [&] {
       QeGeLineSeg3d s = on23;
       // The interval has to be set again because s is a copy and starts over [0,1]. If set() kept
       // [2,3], the end point would be (3,0,0) instead of (1,0,0).
       s.setInterval(QeGeInterval(2, 3));
       s.set(QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0));
       return Answer(s.endPoint());
     },
     QeGePoint3d(1, 0, 0)},
    {"reverseParam swaps start and end", [&] { return Answer(x02Reversed.startPoint()); }, QeGePoint3d(2, 0, 0)},
    {"reverseParam keeps the interval",
     [&] { return Answer(bounds(x02Reversed)); },
     QeGePoint3d(0, 1, 0)},
    {"reverseParam on [2,3]: start", [&] { return Answer(on23Reversed.startPoint()); }, QeGePoint3d(6, 0, 0)},
    {"reverseParam on [2,3]: end", [&] { return Answer(on23Reversed.endPoint()); }, QeGePoint3d(4, 0, 0)},
    {"reverseParam on [2,3]: interval kept",
     [&] { return Answer(bounds(on23Reversed)); },
     QeGePoint3d(2, 3, 0)},

    // Directions, perpendicular planes, bisector and carrier line.
    {"direction of a segment", [&] { return Answer(QeGePoint3d() + seg(0, 0, 0, 3).direction()); },
     QeGePoint3d(0, 1, 0)},
    {"direction of a tiny segment is a unit vector", [&] { return Answer(QeGePoint3d() + tinySeg.direction()); },
     QeGePoint3d(1, 0, 0)},
    {"direction of a tiny line stays as stored", [&] { return Answer(QeGePoint3d() + tinyLine.direction()); },
     QeGePoint3d(1e-12, 0, 0)},
    {"isPerpendicularTo", [&] { return Answer(x02.isPerpendicularTo(QeGeLine3d(QeGePoint3d(5, 5, 5), QeGeVector3d(0, 0, 3)))); },
     true},
    {"isPerpendicularTo a slanted line", [&] { return Answer(x02.isPerpendicularTo(diagonal)); }, false},
    {"isParallelTo an opposite line", [&] { return Answer(x02.isParallelTo(QeGeLine3d(QeGePoint3d(0, 7, 0), QeGeVector3d(-3, 0, 0)))); },
     true},
    {"getPerpPlane through the point",
     [&] {
       QeGePlane p;
       x02.getPerpPlane(QeGePoint3d(1, 2, 3), p);
       return Answer(p.isOn(QeGePoint3d(1, 50, -7)) && p.normal().isParallelTo(QeGeVector3d::kXAxis));
     },
     true},
    {"getBisector through the mid point",
     [&] {
       QeGePlane p;
       // The bisector uses the interval's mid point at x = 5; ignoring the interval would place
       // the plane at x = 1.
       on23.getBisector(p);
       return Answer(p.isOn(QeGePoint3d(5, 3, 3)) && p.normal().isParallelTo(QeGeVector3d::kXAxis));
     },
     true},
    {"getLine has the unit vector",
     [&] {
       QeGeLine3d l;
       // getLine normalises, so parameter 1 is one unit from the start; isLinear below hands over
       // the stored vector of length 2 and reaches (2,0,0).
       x02.getLine(l);
       return Answer(l.evalPoint(1.0));
     },
     QeGePoint3d(1, 0, 0)},
    {"isLinear has the stored vector",
     [&] {
       QeGeLine3d l;
       x02.isLinear(l);
       return Answer(l.evalPoint(1.0));
     },
     QeGePoint3d(2, 0, 0)},

    // Colinear segments.
    {"overlap of touching segments", [&] { return Answer(x02.overlap(seg(2, 0, 3, 0), unused)); }, true},
    {"overlap of overlapping segments", [&] { return Answer(x02.overlap(seg(3, 0, 1, 0), unused)); }, true},
    {"overlap of a segment covering this one", [&] { return Answer(x02.overlap(seg(-1, 0, 5, 0), unused)); }, true},
    {"overlap of colinear segments apart", [&] { return Answer(x02.overlap(seg(2.5, 0, 3, 0), unused)); }, false},
    {"overlap of parallel segments", [&] { return Answer(x02.overlap(seg(0, 1, 2, 1), unused)); }, false},
    {"overlap of a degenerate segment", [&] { return Answer(seg(1, 0, 1, 0).overlap(x02, unused)); }, false},

    // Closest points of two lines, as parameters (this, other).
    {"closest points of skew lines",
     [&] { return Answer(closestParams(xLine, QeGeLine3d(QeGePoint3d(3, 1, 1), QeGeVector3d(0, 2, 0)))); },
     QeGePoint3d(3, -0.5, 0)},
    {"closest points of parallel lines",
     [&] { return Answer(closestParams(xLine, QeGeLine3d(QeGePoint3d(5, 1, 0), QeGeVector3d(2, 0, 0)))); },
     QeGePoint3d(0, -2.5, 0)},
    {"closest points of crossing lines", [&] { return Answer(closestParams(diagonal, antiDiagonal)); },
     QeGePoint3d(1, 1, 0)},
    {"closest point to a point",
     [&] {
       // (5,3,0) projects to (5,0,0), and 1 + 2t = 5 gives t = 2: parameters count in multiples of
       // the stored vector, not in units of length.
       return Answer(QeGeLine3d(QeGePoint3d(1, 0, 0), QeGeVector3d(2, 0, 0)).getClosestPointTo(QeGePoint3d(5, 3, 0)).parameter());
     },
     2.0},

    // Intersections.
    {"crossing lines: the point", [&] { return Answer(crossing(diagonal, antiDiagonal, found)); }, QeGePoint3d(1, 1, 0)},
    {"crossing lines: found", [&] { crossing(diagonal, antiDiagonal, found); return Answer(found); }, true},
    {"parallel lines",
     [&] {
       crossing(xLine, QeGeLine3d(QeGePoint3d(0, 1, 0), QeGeVector3d(1, 0, 0)), found);
       return Answer(found);
     },
     false},
    {"skew lines",
     [&] {
       // Seen along Z the lines cross at the origin, but a gap of 1e-3 between them is more than
       // the tolerance allows.
       crossing(xLine, QeGeLine3d(QeGePoint3d(0, 0, 1e-3), QeGeVector3d(0, 1, 0)), found);
       return Answer(found);
     },
     false},
    {"segments meeting on their extensions: the point",
     [&] { return Answer(crossing(seg(0, 0, 0.5, 0.5), seg(2, 0, 1.5, 0.5), found)); }, QeGePoint3d(1, 1, 0)},
    {"segments meeting on their extensions: not found",
     [&] {
       // Both carriers reach (1,1,0) at parameter 2, outside [0,1]: the point is computed, yet the
       // answer is false.
       crossing(seg(0, 0, 0.5, 0.5), seg(2, 0, 1.5, 0.5), found);
       return Answer(found);
     },
     false},
    {"a segment through a plane",
     [&] {
       QeGePoint3d p;
       // Z runs from -1 to 3, so the ground is met at parameter 0.25. A miss is turned into the
       // marker point, which cannot equal the expected one.
       const bool hit = QeGeLineSeg3d(QeGePoint3d(1, 1, -1), QeGePoint3d(1, 1, 3)).intersectWith(ground, p);
       return Answer(hit ? p : QeGePoint3d(-9, -9, -9));
     },
     QeGePoint3d(1, 1, 0)},
    {"a segment short of a plane",
     [&] {
       QeGePoint3d p;
       // The carrier would meet the ground at parameter -0.5, before the start of the segment.
       return Answer(QeGeLineSeg3d(QeGePoint3d(1, 1, 1), QeGePoint3d(1, 1, 3)).intersectWith(ground, p));
     },
     false},
  };
  for (const auto& c : cases) {
    const Answer got = c.call();
    EXPECT_TRUE(same(got, c.want)) << c.what << ": " << show(got) << ", expected " << show(c.want);
  }
}

// Through any public curve: the result objects come back bound to the
// curves, also where the curve cannot answer.
TEST(QeGeLinearEnt3d, ClosestPointsThroughThePublicCurveAreBound)
{
  const QeGeLine3d line(QeGePoint3d(1, 0, 0), QeGeVector3d(2, 0, 0));
  const QeGeCurve3d& curve = line;
  QeGePointOnCurve3d onLine;
  curve.getClosestPointTo(QeGePoint3d(5, 3, 0), onLine);
  // Addresses are compared: the result refers to the caller's curve and not to a copy, so the
  // curve has to outlive its use.
  EXPECT_EQ(onLine.curve(), &line);
  EXPECT_DOUBLE_EQ(onLine.parameter(), 2.0);

  const QeGeLine3d other(QeGePoint3d(0, 0, 1), QeGeVector3d(0, 1, 0));
  QeGePointOnCurve3d a, b;
  curve.getClosestPointTo(other, a, b);
  EXPECT_EQ(a.curve(), &line);
  EXPECT_EQ(b.curve(), &other);
  EXPECT_DOUBLE_EQ(a.parameter(), -0.5);

  const QeGeCircArc3d arc;
  QeGePointOnCurve3d onArc;
  // The arc has no algorithm for this and reports an error, but the result object must be bound to
  // it all the same.
  notImplementedText([&] { static_cast<const QeGeCurve3d&>(arc).getClosestPointTo(QeGePoint3d(), onArc); });
  EXPECT_EQ(onArc.curve(), &arc);
}

TEST(QeGeLinearEnt3d, SlotsWithoutAnAlgorithmNameThemselves)
{
  QeGeLine3d line(QeGePoint3d(), QeGeVector3d(1, 0, 0));
  QeGeLineSeg3d segment(QeGePoint3d(), QeGePoint3d(1, 0, 0));
  const QeGeCircArc3d arc;
  QeGePoint3d p, q;
  QeGePointOnCurve3d a, b;
  double t = 0, u = 0;
  bool ok = false;
  // Each entry pairs a call with the method and type names its message must carry. The class in
  // the method name shows which level answered: the linear entity, the segment, or the general
  // curve for calls such as reverseParam on a line.
  const struct
  {
    std::function<void()> call;
    const char16_t* method;
    const char16_t* type;
  } cases[] = {
    {[&] { line.isOn(arc); }, u"QeGeLinearEnt3dImpl::isOn", u"kLine3d"},
    {[&] { line.projIntersectWith(segment, QeGeVector3d::kZAxis, p, q); }, u"QeGeLinearEnt3dImpl::projIntersectWith",
     u"kLine3d"},
    {[&] { line.overlap(segment, segment); }, u"QeGeLinearEnt3dImpl::overlap", u"kLine3d"},
    {[&] { segment.isParallelTo(arc); }, u"QeGeLinearEnt3dImpl::isParallelTo", u"kLineSeg3d"},
    {[&] { segment.isPerpendicularTo(arc); }, u"QeGeLinearEnt3dImpl::isPerpendicularTo", u"kLineSeg3d"},
    {[&] { line.isColinearTo(segment); }, u"QeGeLinearEnt3dImpl::isColinearTo", u"kLine3d"},
    {[&] { segment.set(arc, QeGePoint3d(), t, ok); }, u"QeGeLineSeg3dImpl::set", u"kLineSeg3d"},
    {[&] { segment.set(arc, line, t, u, ok); }, u"QeGeLineSeg3dImpl::set", u"kLineSeg3d"},
    {[&] { line.reverseParam(); }, u"QeGeCurve3dImpl::reverseParam", u"kLine3d"},
    {[&] { line.setInterval(QeGeInterval(0, 1)); }, u"QeGeCurve3dImpl::setInterval", u"kLine3d"},
    {[&] { line.getClosestPointTo(segment, a, b); }, u"QeGeCurve3dImpl::getClosestPointTo", u"kLine3d"},
    {[&] { double period; segment.isPeriodic(period); }, u"QeGeCurve3dImpl::isPeriodic", u"kLineSeg3d"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(notImplementedText(c.call), std::u16string(u"Not implemented yet method ") + c.method + u" for Ge type " + c.type);

  // With an error function that returns, the neutral answers, and nothing moves.
  RecordingErrors errors;
  // The four unsupported calls in this block add one code 3 each. The point at parameter 1 is
  // still (1,0,0), which shows that reverseParam did not turn the line.
  EXPECT_FALSE(line.isOn(arc));
  EXPECT_FALSE(line.overlap(segment, segment));
  EXPECT_FALSE(line.isColinearTo(segment));
  line.reverseParam();
  EXPECT_TRUE(line.evalPoint(1.0).isEqualTo(QeGePoint3d(1, 0, 0)));
  EXPECT_EQ(RecordingErrors::codes(), std::vector<int>({3, 3, 3, 3}));

  // A line without a direction cannot say what is on it: eQeInvalidInput, then
  // the test goes on with the vector as stored.
  RecordingErrors::codes().clear();
  const QeGeLine3d degenerate(QeGePoint3d(1, 1, 1), QeGeVector3d());
  EXPECT_TRUE(degenerate.isOn(QeGePoint3d(1, 1, 1)));
  // The list is read before direction() is called, so the check after it covers the returned
  // vector and not what may be reported.
  EXPECT_EQ(RecordingErrors::codes(), std::vector<int>({5}));
  EXPECT_TRUE(degenerate.direction().isEqualTo(QeGeVector3d()));
}
} // namespace
