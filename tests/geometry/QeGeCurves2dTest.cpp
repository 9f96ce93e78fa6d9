#include "GeTestSupport.h"

#include "geometry/QeGeBoundBlock2d.h"
#include "geometry/QeGeDerivedCurves.h"
#include "geometry/QeGeCircArc2d.h"
#include "geometry/QeGeEllipArc2d.h"
#include "geometry/QeGeImplPool.h"
#include "geometry/QeGeLine2d.h"
#include "geometry/QeGeLineSeg2d.h"
#include "geometry/QeGeNotImplemented.h"
#include "geometry/QeGePointOnCurve2d.h"
#include "geometry/QeGePolyline2d.h"
#include "geometry/curves/QeGeCircArc2dImpl.h"
#include "geometry/curves/QeGeEllipArc2dImpl.h"
#include "geometry/curves/QeGePointEnt2dImpl.h"
#include "geometry/curves/QeGePolyline2dImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;
const QeGeTolerance kTight(1e-12, 1e-12);

bool near(const QeGePoint2d& a, const QeGePoint2d& b, double tol = 1e-9)
{
  return a.distanceTo(b) <= tol;
}

// The text of the not-implemented report a call raises, or "" when none.
std::u16string notImplementedText(const std::function<void()>& f)
{
  try {
    f();
  } catch (const QeError_GeNotImplemted& e) {
    return e.description().c_str();
  } catch (const QeError&) {
    return u"other error";
  }
  return u"";
}

// A curve with nothing but its sampler: every other slot is the base's.
class SampledOnlyCurve : public QeGeCurve2dImpl
{
public:
  void appendSamplePoints(double, double, double, QeGePoint2dArray&, QeGeDoubleArray*) const override {}
};

// A quarter of the unit circle through the base's defaults only.
class QuarterCircle : public QeGeCurve2dImpl
{
public:
  void getInterval(QeGeInterval& interval) const override { interval.set(0.0, kPi / 2); }
  QeGePoint2d evalPoint(double t) const override { return QeGePoint2d(std::cos(t), std::sin(t)); }
  using QeGeCurve2dImpl::evalPoint;
  bool hasStartPoint(QeGePoint2d& p) const override { p = evalPoint(0.0); return true; }
  bool hasEndPoint(QeGePoint2d& p) const override { p = evalPoint(kPi / 2); return true; }
  double paramOf(const QeGePoint2d& p, const QeGeTolerance&) const override { return std::atan2(p.y, p.x); }
  bool isOn(double t, const QeGeTolerance&) const override { return t >= 0 && t <= kPi / 2; }
  using QeGeCurve2dImpl::isOn;
  void appendSamplePoints(double from, double to, double, QeGePoint2dArray& points,
                          QeGeDoubleArray* params) const override
  {
    for (int i = 0; i <= 1000; ++i) {
      const double t = from + (to - from) * i / 1000;
      points.append(evalPoint(t));
      if (params)
        params->append(t);
    }
  }
};

TEST(QeGeCurve2dImpl, NotImplementedTextsAndPoolReuse)
{
  SampledOnlyCurve bare;
  QeGeLineSeg2dImpl seg(QeGePoint2d(0, 0), QeGePoint2d(1, 0));
  QeGeCircArc2dImpl arc;
  QeGePolyline2dImpl poly;
  QeGePointOnCurve2dImpl poc;
  QeGePointOnCurve2d onCurve;
  QeGeLine2d line;
  const QeGeInterval range(0, 1);
  const struct
  {
    const char* what;
    std::function<void()> call;
    const char16_t* text;
  } cases[] = {
    {"base copy", [&] { bare.copy(); }, u"Not implemented yet method QeGeCurve2dImpl::copy for Ge type kCurve2d"},
    {"base interval", [&] { QeGeInterval i; bare.getInterval(i); },
     u"Not implemented yet method QeGeCurve2dImpl::getInterval for Ge type kCurve2d"},
    {"base paramOf", [&] { bare.paramOf(QeGePoint2d(), QeGeContext::gTol); },
     u"Not implemented yet method QeGeCurve2dImpl::paramOf for Ge type kCurve2d"},
    {"base boundBlock", [&] { bare.boundBlock(range); },
     u"Not implemented yet method QeGeCurve2dImpl::boundBlock for Ge type kCurve2d"},
    {"base evalPoint", [&] { bare.evalPoint(0.0); },
     u"Not implemented yet method QeGeCurve2dImpl::evalPoint for Ge type kCurve2d"},
    {"segment overlap", [&] { seg.overlap(seg, QeGeContext::gTol); },
     u"Not implemented yet method QeGeLinearEnt2dImpl::overlap for Ge type kLineSeg2d"},
    {"segment split", [&] { QeGeCurve2d *a, *b; seg.getSplitCurves(0.5, a, b); },
     u"Not implemented yet method QeGeCurve2dImpl::getSplitCurves for Ge type kLineSeg2d"},
    {"arc distance", [&] { arc.distanceTo(QeGePoint2d(), QeGeContext::gTol); },
     u"Not implemented yet method QeGeCurve2dImpl::distanceTo for Ge type kCircArc2d"},
    {"arc orthoBoundBlock", [&] { arc.orthoBoundBlock(); },
     u"Not implemented yet method QeGeCurve2dImpl::orthoBoundBlock for Ge type kCircArc2d"},
    {"polyline reverse", [&] { poly.reverseParam(); },
     u"Not implemented yet method QeGeCurve2dImpl::reverseParam for Ge type kPolyline2d"},
    {"polyline knots", [&] { poly.knots(); },
     u"Not implemented yet method QeGeSplineEnt2dImpl::knots for Ge type kPolyline2d"},
    {"point on curve deriv", [&] { poc.deriv(1); },
     u"Not implemented yet method QeGePointOnCurve2dImpl::deriv for Ge type kPointOnCurve2d"},
    {"unbounded length", [&] { line.length(); },
     u"Not implemented yet method QeGeCurve2dImpl::length for Ge type kLine2d"},
    {"point without curve", [&] { onCurve.point(); }, u"other error"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(notImplementedText(c.call), std::u16string(c.text)) << c.what;

  // Neutral results when the error function returns.
  {
    RecordingErrors errors;
    EXPECT_EQ(bare.copy(), nullptr);
    EXPECT_EQ(bare.paramOf(QeGePoint2d(1, 1), QeGeContext::gTol), 0.0);
    QeGePoint2d minPoint(5, 5), maxPoint(5, 5);
    bare.boundBlock().getMinMaxPoints(minPoint, maxPoint);
    EXPECT_TRUE(minPoint.isEqualTo(QeGePoint2d::kOrigin) && maxPoint.isEqualTo(QeGePoint2d::kOrigin));
    EXPECT_TRUE(bare.evalPoint(3.0).isEqualTo(QeGePoint2d::kOrigin));
    EXPECT_TRUE(onCurve.point().isEqualTo(QeGePoint2d::kOrigin));
    EXPECT_EQ(RecordingErrors::codes(), (std::vector<int>{3, 3, 3, 3, 254}));
  }

  // Pool cells: a released cell is the next one taken; two live objects
  // hold two cells.
  const auto cellOf = [](const QeGeCurve2d& c) { return static_cast<const void*>(c.impl()); };
  const void* first = nullptr;
  {
    const QeGeCircArc2d a;
    first = cellOf(a);
  }
  const QeGeCircArc2d again;
  EXPECT_EQ(cellOf(again), first);
  const int used = poolOf<QeGeCircArc2dImpl>()->usedCount();
  {
    const QeGeCircArc2d other;
    EXPECT_NE(cellOf(other), first);
    EXPECT_EQ(poolOf<QeGeCircArc2dImpl>()->usedCount(), used + 1);
  }
  EXPECT_EQ(poolOf<QeGeCircArc2dImpl>()->usedCount(), used);
  const QeGeSegmentChain2d chain;
  const QeGeSegmentChain2d copied(chain);
  EXPECT_NE(copied.impl(), chain.impl());
  EXPECT_GE(poolOf<QeGeSegmentChain2dImpl>()->usedCount(), 2);
  const QeGeBoundBlock2d block;
  EXPECT_GE(poolOf<QeGeBoundBlock2dImpl>()->usedCount(), 1);
}

TEST(QeGeCurve2dImpl, DefaultsOverTheSamples)
{
  const QuarterCircle q;
  // Chord sums of the class's finest sampling; the tolerance is not read.
  const double len = q.length(QeGeContext::gTol);
  EXPECT_NEAR(len, kPi / 2, 1e-6);
  EXPECT_EQ(q.length(0, kPi / 2, QeGeTolerance(1, 1)), q.length(0, kPi / 2, kTight));
  // Walks: strict comparison, the upper bound past the end, eQeInvalidInput
  // before the start.
  EXPECT_NEAR(q.paramAtLength(0.0, kPi / 4, true, kTight), kPi / 4, 1e-6);
  EXPECT_EQ(q.paramAtLength(0.0, 10.0, true, kTight), kPi / 2);
  EXPECT_NEAR(q.paramAtLength(kPi / 2, kPi / 4, false, kTight), kPi / 4, 1e-6);
  EXPECT_EQ(thrownCode([&] { q.paramAtLength(kPi / 2, 10.0, false, kTight); }), 5);
  // Samples by count: an open curve keeps its end.
  QeGePoint2dArray pts;
  q.getSamplePoints(5, pts);
  EXPECT_EQ(pts.length(), 5u);
  q.getSamplePoints(1, pts);
  EXPECT_EQ(pts.length(), 0u);
  // A closed curve does not repeat its start.
  const QeGeCircArc2d circle(QeGePoint2d(0, 0), 1.0);
  circle.getSamplePoints(5, pts);
  ASSERT_EQ(pts.length(), 4u);
  EXPECT_TRUE(near(pts[2], QeGePoint2d(-1, 0)));
  // isOn with a parameter writes it even when the answer is no.
  double param = -1;
  EXPECT_FALSE(q.isOn(QeGePoint2d(-1, 0), param, kTight));
  EXPECT_NEAR(param, kPi, 1e-12);
  EXPECT_TRUE(q.isOn(QeGePoint2d(1, 0), param, kTight));
  EXPECT_TRUE(q.isClosed(QeGeTolerance(2, 2)));
  EXPECT_FALSE(q.isEqualTo(&q, QeGeContext::gTol));
  // The area through the polyline approximation: the segment of a quarter.
  double area = 0;
  EXPECT_TRUE(q.area(0, kPi / 2, area, QeGeTolerance(1e-6, 1e-6)));
  EXPECT_NEAR(area, (kPi / 2 - 1) / 2, 1e-5);
  QeGeLine2d line;
  EXPECT_FALSE(q.isLinear(line, QeGeContext::gTol));
}

TEST(QeGeCircArc2d, EdgeCases)
{
  // Hatch arcs: counterclockwise 350 to 10 degrees sweeps 20; clockwise it
  // keeps the start negated and sweeps -20.
  QeGeCircArc2dImpl ccw, cw;
  ccw.set(QeGePoint2d(0, 0), 1.0, 350 * kDeg, 10 * kDeg, QeGeVector2d(1, 0), false);
  cw.set(QeGePoint2d(0, 0), 1.0, 350 * kDeg, 10 * kDeg, QeGeVector2d(1, 0), true);
  const struct
  {
    const char* what;
    double got, expected;
  } values[] = {
    {"ccw sweep", ccw.sweep(), 20 * kDeg},
    {"cw stored start", cw.storedStartAng(), -350 * kDeg},
    {"cw sweep", cw.sweep(), -20 * kDeg},
    {"cw public start", cw.startAng(), 350 * kDeg},
    {"cw length", cw.length(QeGeContext::gTol), 20 * kDeg},
    {"unit circle length is exact", QeGeCircArc2d().length(), 2 * kPi},
    {"paramAtLength agrees", QeGeCircArc2d().paramAtLength(0.0, 1.0), 1.0},
  };
  for (const auto& v : values)
    EXPECT_NEAR(v.got, v.expected, 1e-12) << v.what;
  EXPECT_TRUE(near(cw.startPoint(), QeGePoint2d(std::cos(10 * kDeg), std::sin(10 * kDeg))));

  // Equal angles: a zero sweep, not a circle.
  QeGeCircArc2dImpl zero;
  zero.set(QeGePoint2d(0, 0), 1.0, 1.0, 1.0, QeGeVector2d(1, 0), false);
  EXPECT_EQ(zero.sweep(), 0.0);
  EXPECT_FALSE(zero.isClosed(QeGeContext::gTol));

  // Bulges: 1 from (0,0) to (2,0) is a half circle about (1,0).
  const QeGeCircArc2dImpl half(QeGePoint2d(0, 0), QeGePoint2d(2, 0), 1.0, false);
  EXPECT_TRUE(near(half.center(), QeGePoint2d(1, 0)));
  EXPECT_NEAR(half.radius(), 1.0, 1e-12);
  EXPECT_TRUE(half.refVec().isEqualTo(QeGeVector2d(-1, 0)));
  EXPECT_NEAR(half.sweep(), kPi, 1e-12);
  EXPECT_NEAR(QeGeCircArc2dImpl(QeGePoint2d(0, 0), QeGePoint2d(2, 0), -1.0, false).sweep(), -kPi, 1e-12);
  {
    RecordingErrors errors;
    QeGeCircArc2dImpl same(QeGePoint2d(0, 0), QeGePoint2d(0, 0), 1.0, false);
    EXPECT_EQ(RecordingErrors::codes(), std::vector<int>{5});
    EXPECT_NEAR(same.radius(), 1.0, 0.0); // left as it was
  }

  // Sampling: deviation 0 gives steps of pi/16; 0.01 on radius 10 uses the
  // chord rule.
  QeGePoint2dArray pts;
  QeGeDoubleArray angles;
  QeGeCircArc2d().getSamplePoints(0, 0, 0.0, pts, angles);
  EXPECT_EQ(pts.length(), 33u);
  const double step = std::min(2 * std::acos(0.999), kPi / 4);
  QeGeCircArc2d(QeGePoint2d(0, 0), 10.0).getSamplePoints(0, 0, 0.01, pts, angles);
  EXPECT_EQ(pts.length(), static_cast<uint32_t>(std::ceil(2 * kPi / step)) + 1);

  // isOn: slack at the ends, a tiny circle takes every point at its radius.
  const QeGeCircArc2d quarter(QeGePoint2d(0, 0), 1.0, 0.0, kPi / 2);
  EXPECT_TRUE(quarter.isOn(QeGePoint2d(std::cos(-1e-11), std::sin(-1e-11))));
  EXPECT_FALSE(quarter.isOn(QeGePoint2d(std::cos(-1e-3), std::sin(-1e-3))));
  // paramOf of the start is 0, of a point just before it nearly a turn.
  EXPECT_EQ(quarter.paramOf(QeGePoint2d(1, 0)), 0.0);
  EXPECT_NEAR(quarter.paramOf(QeGePoint2d(std::cos(-1e-3), std::sin(-1e-3))), 2 * kPi - 1e-3, 1e-9);

  // The area between equal parameters is the whole arc's, signed.
  double area = 0;
  cw.area(0, 0, area, QeGeContext::gTol);
  EXPECT_LT(area, 0.0);

  // The complement of a clockwise arc stays within one turn, and isOn finds
  // all of it.
  QeGeCircArc2dImpl comp(cw);
  comp.setToComplement();
  EXPECT_NEAR(comp.sweep(), 340 * kDeg, 1e-12);
  EXPECT_TRUE(near(comp.startPoint(), cw.startPoint()));
  EXPECT_TRUE(comp.isOn(QeGePoint2d(-1, 0), QeGeContext::gTol));
  EXPECT_FALSE(comp.isOn(QeGePoint2d(1, 0), QeGeContext::gTol));

  // Three points; collinear ones report 8.
  QeGeCircArc2d three;
  int status = -1;
  three.set(QeGePoint2d(1, 0), QeGePoint2d(0, 1), QeGePoint2d(-1, 0), status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(near(three.center(), QeGePoint2d(0, 0)));
  EXPECT_NEAR(three.length(), kPi, 1e-12);
  three.set(QeGePoint2d(0, 0), QeGePoint2d(1, 1), QeGePoint2d(2, 2), status);
  EXPECT_EQ(status, 8);

  // Mirroring negates the angles; a non-uniform scale keeps the larger
  // factor.
  QeGeCircArc2d mirrored(QeGePoint2d(0, 0), 1.0, 0.0, kPi / 2);
  QeGeMatrix2d flip;
  flip[1][1] = -1;
  mirrored.transformBy(flip);
  EXPECT_TRUE(mirrored.isClockWise());
  EXPECT_TRUE(near(mirrored.endPoint(), QeGePoint2d(0, -1)));
  QeGeMatrix2d stretch;
  stretch[0][0] = 3;
  mirrored.transformBy(stretch);
  EXPECT_EQ(mirrored.radius(), 3.0);

  // Extents of a clockwise arc across the X axis take (1, 0).
  QeGeExtents2d ext;
  QeGeCircArc2d(QeGePoint2d(0, 0), 1.0, 350 * kDeg, 10 * kDeg, QeGeVector2d(1, 0), true).getGeomExtents(ext);
  EXPECT_NEAR(ext.maxPoint().x, 1.0, 1e-12);
  EXPECT_NEAR(ext.maxPoint().y, std::sin(10 * kDeg), 1e-12);

  // The bound block holds the arc.
  for (const double sweep : {kPi / 3, kPi, 1.5 * kPi}) {
    const QeGeCircArc2d a(QeGePoint2d(2, 3), 2.0, 0.3, 0.3 + sweep);
    const QeGeBoundBlock2d block = a.boundBlock();
    for (int k = 0; k <= 20; ++k) {
      const QeGePoint2d p = a.evalPoint(sweep * k / 20);
      EXPECT_TRUE(block.contains(p)) << sweep << " " << k;
    }
  }
}

// Through three points: the middle one decides the way round.
TEST(QeGeCircArc2d, ThroughThreePoints)
{
  const QeGeCircArc2d upper(QeGePoint2d(1, 0), QeGePoint2d(0, 1), QeGePoint2d(-1, 0));
  EXPECT_TRUE(near(upper.center(), QeGePoint2d(0, 0)));
  EXPECT_NEAR(upper.radius(), 1.0, 1e-12);
  EXPECT_TRUE(near(upper.startPoint(), QeGePoint2d(1, 0)));
  EXPECT_TRUE(near(upper.endPoint(), QeGePoint2d(-1, 0)));
  EXPECT_TRUE(upper.isOn(QeGePoint2d(0, 1)));
  EXPECT_FALSE(upper.isOn(QeGePoint2d(0, -1)));
  const QeGeCircArc2d lower(QeGePoint2d(1, 0), QeGePoint2d(0, -1), QeGePoint2d(-1, 0));
  EXPECT_TRUE(lower.isOn(QeGePoint2d(0, -1)));
  EXPECT_FALSE(lower.isOn(QeGePoint2d(0, 1)));
}

TEST(QeGeCircArc2d, IntersectionsTangentsFillets)
{
  const QeGeCircArc2d unit(QeGePoint2d(0, 0), 1.0);
  int count = -1;
  QeGePoint2d p1, p2;
  // Tangent line: one point.
  EXPECT_TRUE(unit.intersectWith(QeGeLine2d(QeGePoint2d(-5, 1), QeGeVector2d(1, 0)), count, p1, p2));
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(near(p1, QeGePoint2d(0, 1)));
  // A chord whose ends lie on the circle is found.
  EXPECT_TRUE(unit.intersectWith(QeGeLineSeg2d(QeGePoint2d(-1, 0), QeGePoint2d(1, 0)), count, p1, p2));
  EXPECT_EQ(count, 2);
  // A segment wholly inside does not meet the circle.
  EXPECT_FALSE(unit.intersectWith(QeGeLineSeg2d(QeGePoint2d(-0.5, 0), QeGePoint2d(0.5, 0)), count, p1, p2));
  // A line that misses the circle reports no point, whatever the count held.
  count = 7;
  EXPECT_FALSE(unit.intersectWith(QeGeLine2d(QeGePoint2d(0, 3), QeGeVector2d(1, 0)), count, p1, p2));
  EXPECT_EQ(count, 0);
  count = 7;
  EXPECT_FALSE(unit.intersectWith(QeGeLine2d(QeGePoint2d(3, 0), QeGeVector2d(0, 1)), count, p1, p2));
  EXPECT_EQ(count, 0);
  // A crossing at the arc's end parameter counts.
  const QeGeCircArc2d quarter(QeGePoint2d(0, 0), 1.0, 0.0, kPi / 2);
  EXPECT_TRUE(quarter.intersectWith(QeGeLine2d(QeGePoint2d(0, -3), QeGeVector2d(0, 1)), count, p1, p2));
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(near(p1, QeGePoint2d(0, 1)));

  // Circles touching from outside meet once; equal concentric ones never.
  const QeGeCircArc2d right(QeGePoint2d(3, 0), 2.0);
  EXPECT_TRUE(unit.intersectWith(right, count, p1, p2));
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(near(p1, QeGePoint2d(1, 0)));
  EXPECT_FALSE(unit.intersectWith(QeGeCircArc2d(QeGePoint2d(0, 0), 1.0), count, p1, p2));
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(unit.intersectWith(QeGeCircArc2d(QeGePoint2d(1, 0), 1.0), count, p1, p2));
  EXPECT_EQ(count, 2);

  // Tangents: on the circle, inside (11), outside (9).
  QeGeLine2d tangentLine(QeGePoint2d(7, 7), QeGeVector2d(1, 0));
  int status = 0;
  EXPECT_TRUE(unit.tangent(QeGePoint2d(0, 1), tangentLine, QeGeContext::gTol, status));
  EXPECT_EQ(status, 10);
  EXPECT_TRUE(tangentLine.direction().isEqualTo(QeGeVector2d(-1, 0)));
  EXPECT_FALSE(unit.tangent(QeGePoint2d(0, 0.5), tangentLine, QeGeContext::gTol, status));
  EXPECT_EQ(status, 11);
  EXPECT_FALSE(unit.tangent(QeGePoint2d(0, 2), tangentLine, QeGeContext::gTol, status));
  EXPECT_EQ(status, 9);
  EXPECT_TRUE(tangentLine.pointOnLine().isEqualTo(QeGePoint2d(0, 1)));

  // Fillets: parallel lines do nothing; two perpendicular segments give a
  // quarter of radius 1 tangent to both.
  QeGeCircArc2d fillet;
  bool ok = true;
  double a = 0.5, b = 0.5;
  fillet.set(QeGeLine2d(QeGePoint2d(0, 0), QeGeVector2d(1, 0)), QeGeLine2d(QeGePoint2d(0, 1), QeGeVector2d(1, 0)),
             1.0, a, b, ok);
  EXPECT_FALSE(ok);
  a = 0.9, b = 0.9;
  fillet.set(QeGeLineSeg2d(QeGePoint2d(0, 0), QeGePoint2d(5, 0)), QeGeLineSeg2d(QeGePoint2d(0, 0), QeGePoint2d(0, 5)),
             1.0, a, b, ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(near(fillet.center(), QeGePoint2d(1, 1)));
  EXPECT_NEAR(fillet.radius(), 1.0, 1e-12);
  EXPECT_NEAR(a, 0.2, 1e-12);
  EXPECT_NEAR(b, 0.2, 1e-12);
}

// Fillets that involve arcs. Two overlapping circles of radius 3 take a
// fillet of radius 0.5 inside both, on the side their hints point to; a
// circle and a line that cuts it take one inside the circle, on the line's
// side nearest its hint, in either order of the two curves.
TEST(QeGeCircArc2d, FilletsBetweenArcsAndLines)
{
  const QeGeCircArc2d left(QeGePoint2d(0, 0), 3.0), right(QeGePoint2d(4, 0), 3.0);
  QeGeCircArc2d fillet;
  bool ok = false;
  double a = kPi / 4, b = 3 * kPi / 4;
  fillet.set(left, right, 0.5, a, b, ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(near(fillet.center(), QeGePoint2d(2, 1.5)));
  EXPECT_NEAR(fillet.radius(), 0.5, 1e-12);
  EXPECT_NEAR(a, std::atan2(1.8, 2.4), 1e-12);
  EXPECT_NEAR(b, std::atan2(1.8, -2.4), 1e-12);
  // It starts where it touches the first circle.
  EXPECT_TRUE(near(fillet.startPoint(), QeGePoint2d(2.4, 1.8)));
  EXPECT_TRUE(left.isOn(fillet.startPoint()));
  // Hints below take the fillet below.
  a = -kPi / 4, b = -3 * kPi / 4;
  fillet.set(left, right, 0.5, a, b, ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(near(fillet.center(), QeGePoint2d(2, -1.5)));

  const QeGeCircArc2d circle(QeGePoint2d(0, 0), 3.0);
  const QeGeLine2d line(QeGePoint2d(0, -2), QeGeVector2d(1, 0));
  for (bool arcFirst : {true, false}) {
    SCOPED_TRACE(arcFirst ? "arc, line" : "line, arc");
    double arcParam = kPi / 2, lineParam = 5.0;
    ok = false;
    if (arcFirst)
      fillet.set(circle, line, 0.5, arcParam, lineParam, ok);
    else
      fillet.set(line, circle, 0.5, lineParam, arcParam, ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(near(fillet.center(), QeGePoint2d(2, -1.5)));
    EXPECT_NEAR(fillet.radius(), 0.5, 1e-12);
    EXPECT_TRUE(near(circle.evalPoint(arcParam), QeGePoint2d(2.4, -1.8)));
    EXPECT_TRUE(near(line.evalPoint(lineParam), QeGePoint2d(2, -2)));
    // From the circle round to the line.
    EXPECT_TRUE(near(fillet.startPoint(), QeGePoint2d(2.4, -1.8)));
    EXPECT_TRUE(near(fillet.endPoint(), QeGePoint2d(2, -2)));
  }
  // A line the working circle never reaches leaves the arc as it was.
  const QeGePoint2d before = fillet.center();
  double arcParam = kPi / 2, lineParam = 0.0;
  fillet.set(circle, QeGeLine2d(QeGePoint2d(0, -9), QeGeVector2d(1, 0)), 0.5, arcParam, lineParam, ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(near(fillet.center(), before));
}

// A clockwise arc as hatch loops store it: from 5 clockwise to 1 radian,
// its angles a turn and more below zero. Every point of it is on it, and
// another circle through one of them meets it there.
TEST(QeGeCircArc2d, ClockwiseArcsReachingPastATurnHoldTheirPoints)
{
  const QeGeCircArc2d arc(QeGePoint2d(1, 2), 3.0, 5.0, 1.0, QeGeVector2d(1, 0), true);
  ASSERT_TRUE(arc.isClockWise());
  QeGeInterval range;
  arc.getInterval(range);
  for (int k = 0; k <= 20; ++k) {
    const double t = range.lowerBound() + (range.upperBound() - range.lowerBound()) * k / 20;
    const QeGePoint2d p = arc.evalPoint(t);
    EXPECT_TRUE(arc.isOn(p)) << t;
    EXPECT_NEAR(arc.paramOf(p), t, 1e-9) << t;
  }
  const QeGePoint2d far = arc.evalPoint(2.0);
  const QeGeCircArc2d across(far + QeGeVector2d(1, 0), 1.0);
  int count = 0;
  QeGePoint2d p1, p2;
  EXPECT_TRUE(arc.intersectWith(across, count, p1, p2));
  EXPECT_TRUE(near(p1, far, 1e-6) || near(p2, far, 1e-6));
  // Off its span it is not on it.
  EXPECT_FALSE(arc.isOn(QeGePoint2d(1, 2) + QeGeVector2d(std::cos(3.0), std::sin(3.0)) * 3.0));
}

// A line touching a circle or an ellipse off its axes meets it once, though
// rounding may push the discriminant either side of zero; a line a micron
// clear still misses.
TEST(QeGeCircArc2d, TouchingLinesSurviveRounding)
{
  const QeGePoint2d c(3, 4);
  const QeGeCircArc2d circle(c, 7.3);
  const QeGeEllipArc2d ellipse(QeGePoint2d(0, 0), QeGeVector2d(1, 0), QeGeVector2d(0, 1), 2, 1, 0, 2 * kPi);
  int count = -1;
  QeGePoint2d p1, p2;
  for (const double t : {0.2, 0.47, 1.2, 2.2, 2.7, 3.7, 4.2, 5.02, 5.7}) {
    const QeGeVector2d radial(std::cos(t), std::sin(t));
    const QeGePoint2d onCircle = c + radial * 7.3;
    EXPECT_TRUE(circle.intersectWith(QeGeLine2d(onCircle, QeGeVector2d(-radial.y, radial.x)), count, p1, p2)) << t;
    EXPECT_EQ(count, 1) << t;
    EXPECT_TRUE(near(p1, onCircle, 1e-6)) << t;
    const QeGePoint2d onEllipse(2 * std::cos(t), std::sin(t));
    EXPECT_TRUE(
        ellipse.intersectWith(QeGeLine2d(onEllipse, QeGeVector2d(-2 * std::sin(t), std::cos(t))), count, p1, p2))
        << t;
    EXPECT_EQ(count, 1) << t;
    EXPECT_TRUE(near(p1, onEllipse, 1e-6)) << t;
  }
  const QeGeLine2d clear(QeGePoint2d(0, 1 + 1e-6), QeGeVector2d(1, 1e-7));
  EXPECT_FALSE(QeGeCircArc2d(QeGePoint2d(0, 0), 1.0).intersectWith(clear, count, p1, p2));
  EXPECT_FALSE(ellipse.intersectWith(clear, count, p1, p2));
}

TEST(QeGeLinearEnt2d, EdgeCases)
{
  QeGePoint2d x(9, 9);
  const QeGeLineSeg2d first(QeGePoint2d(0, 0), QeGePoint2d(1, 1.0 / 3));
  const QeGeLineSeg2d touching(QeGePoint2d(1, 1.0 / 3), QeGePoint2d(2, 0));
  const QeGeLineSeg2d overlapping(QeGePoint2d(0.5, 0.5 / 3), QeGePoint2d(3, 1));
  const struct
  {
    const char* what;
    bool got, expected;
  } cases[] = {
    {"touching ends intersect", first.intersectWith(touching, x), true},
    {"parallel overlapping do not", first.intersectWith(overlapping, x), false},
    {"beyond the end is off the segment", first.isOn(QeGePoint2d(3, 1)), false},
    {"but on its line", QeGeLine2d(QeGePoint2d(0, 0), QeGePoint2d(3, 1)).isOn(QeGePoint2d(6, 2)), true},
    {"a ray misses a line behind it",
     QeGeRay2d(QeGePoint2d(0, 0), QeGeVector2d(1, 0)).intersectWith(QeGeLine2d(QeGePoint2d(-1, 0), QeGeVector2d(0, 1)),
                                                                     x),
     false},
    {"a zero-length segment is not closed", QeGeLineSeg2d(QeGePoint2d(1, 1), QeGePoint2d(1, 1)).isClosed(), false},
    {"sine of exactly equalVector counts as parallel",
     QeGeLine2d(QeGePoint2d(0, 0), QeGeVector2d(1, 0))
       .isParallelTo(QeGeLine2d(QeGePoint2d(0, 0), QeGeVector2d(std::sqrt(1 - 1e-20), 1e-10))),
     true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.got, c.expected) << c.what;
  EXPECT_TRUE(near(x, QeGePoint2d(1, 1.0 / 3)));
  EXPECT_GT(first.paramOf(QeGePoint2d(3, 1)), 1.0);
  EXPECT_GT(first.length(1.0, 0.0), 0.0);
  QeGePoint2dArray pts;
  QeGeDoubleArray params;
  first.getSamplePoints(0.3, 0.3, 5.0, pts, params);
  EXPECT_EQ(pts.length(), 2u);
  // A zero direction has one point, at parameter 0.
  EXPECT_EQ(QeGeLineSeg2d(QeGePoint2d(1, 1), QeGePoint2d(1, 1)).paramOf(QeGePoint2d(5, 5)), 0.0);
  // Closest points clamp to the segment.
  EXPECT_TRUE(near(first.closestPointTo(QeGePoint2d(9, 0)), QeGePoint2d(1, 1.0 / 3)));
}

TEST(QeGeEllipArc2d, EdgeCases)
{
  QeGeEllipArc2dImpl e;
  const struct
  {
    double start, end, sweep;
  } angles[] = {{5, 1, 1 + 2 * kPi - 5}, {1, 1, 0}, {0, 7, 7}, {1, -30, 2 * kPi * 5 - 31}};
  for (const auto& a : angles) {
    e.setAngles(a.start, a.end);
    EXPECT_NEAR(e.sweep(), a.sweep, 1e-9) << a.start << " " << a.end;
  }

  // A clockwise circular arc as an ellipse: left-handed axes, same points.
  const QeGeCircArc2d cwArc(QeGePoint2d(1, 2), 2.0, 350 * kDeg, 10 * kDeg, QeGeVector2d(0, 1), true);
  const QeGeEllipArc2d converted(cwArc);
  EXPECT_TRUE(converted.isClockWise());
  EXPECT_TRUE(converted.minorAxis().isEqualTo(QeGeVector2d(0, -1)));
  EXPECT_TRUE(near(converted.startPoint(), cwArc.startPoint()));
  EXPECT_TRUE(near(converted.endPoint(), cwArc.endPoint()));

  // Reversal keeps the points and runs them from the former end.
  QeGeEllipArc2d arc(QeGePoint2d(0, 0), QeGeVector2d(1, 0), QeGeVector2d(0, 1), 1, 1, 0, kPi / 2);
  arc.reverseParam();
  EXPECT_TRUE(arc.minorAxis().isEqualTo(QeGeVector2d(0, -1)));
  EXPECT_NEAR(arc.startAng(), 1.5 * kPi, 1e-12);
  EXPECT_TRUE(near(arc.startPoint(), QeGePoint2d(0, 1)));

  // paramOf round-trips on both sides and for left-handed ellipses.
  for (const bool left : {false, true}) {
    const QeGeEllipArc2d full(QeGePoint2d(3, -1), QeGeVector2d(1, 1), QeGeVector2d(-1, 1) * (left ? -1.0 : 1.0), 4,
                              1.5, 0, 2 * kPi);
    for (int k = 0; k < 40; ++k) {
      const double t = 2 * kPi * k / 40;
      EXPECT_NEAR(full.paramOf(full.evalPoint(t)), t, 1e-12) << left << " " << t;
    }
  }

  // Sampling a full ellipse of minor radius 1 at deviation 0.
  QeGePoint2dArray pts;
  QeGeDoubleArray params;
  QeGeEllipArc2d(QeGePoint2d(0, 0), QeGeVector2d(1, 0), QeGeVector2d(0, 1), 3, 1, 0, 2 * kPi)
    .getSamplePoints(0, 0, 0.0, pts, params);
  EXPECT_EQ(pts.length(), 250u);

  // Inside: the centre, a point on it, one between the radii.
  const QeGeEllipArc2d flat(QeGePoint2d(0, 0), QeGeVector2d(1, 0), QeGeVector2d(0, 1), 2, 1, 0, 2 * kPi);
  EXPECT_TRUE(flat.isInside(QeGePoint2d(0, 0)));
  EXPECT_TRUE(flat.isInside(QeGePoint2d(2, 0)));
  EXPECT_TRUE(flat.isInside(QeGePoint2d(1.5, 0)));
  EXPECT_FALSE(flat.isInside(QeGePoint2d(0, 1.5)));

  // Line intersections, also away from the origin.
  for (const double cx : {0.0, 10.0}) {
    const QeGeEllipArc2d circle(QeGePoint2d(cx, 0), QeGeVector2d(1, 0), QeGeVector2d(0, 1), 1, 1, 0, 2 * kPi);
    int count = 0;
    QeGePoint2d p1, p2;
    EXPECT_TRUE(circle.intersectWith(QeGeLine2d(QeGePoint2d(0, 0.5), QeGeVector2d(1, 0)), count, p1, p2));
    EXPECT_EQ(count, 2);
    const double h = std::sqrt(0.75);
    EXPECT_TRUE((near(p1, QeGePoint2d(cx + h, 0.5)) && near(p2, QeGePoint2d(cx - h, 0.5))) ||
                (near(p2, QeGePoint2d(cx + h, 0.5)) && near(p1, QeGePoint2d(cx - h, 0.5))));
  }
  EXPECT_TRUE(QeGeEllipArc2d().isCircular());
  EXPECT_FALSE(flat.isCircular());

  // Length is integrated to the tolerance: a circle's is 2 pi, and the
  // walk by length agrees with it.
  EXPECT_NEAR(QeGeEllipArc2d().length(), 2 * kPi, 1e-12);
  const double quarterLen = flat.length(0, kPi / 2);
  EXPECT_NEAR(flat.paramAtLength(0, quarterLen), kPi / 2, 1e-10);
  EXPECT_NEAR(flat.paramAtLength(kPi, quarterLen, false), kPi / 2, 1e-10);
  double area = 0;
  flat.area(0, 0, area);
  EXPECT_NEAR(area, 2 * kPi, 1e-12);
}

TEST(QeGeSegmentChain2d, EdgeCases)
{
  // A bulge of exactly 1e-10 is straight; 2e-10 is an arc.
  const QeGePoint2dArray two{QeGePoint2d(0, 0), QeGePoint2d(2, 0)};
  EXPECT_FALSE(QeGePolyline2d(two, QeGeDoubleArray{1e-10}).hasBulges());
  EXPECT_TRUE(QeGePolyline2d(two, QeGeDoubleArray{2e-10}).hasBulges());

  // Half circle of radius 1: the midpoint at pi/2 and back.
  const QeGePolyline2d half(two, QeGeDoubleArray{1.0});
  EXPECT_NEAR(half.length(), kPi, 1e-12);
  const QeGePoint2d mid = half.evalPoint(kPi / 2);
  EXPECT_TRUE(near(mid, QeGePoint2d(1, -1)));
  EXPECT_NEAR(half.paramOf(mid), kPi / 2, 1e-12);

  // The unit square, five vertices the last equal to the first, either way
  // round; no extra closing stretch.
  const QeGePoint2dArray square{QeGePoint2d(0, 0), QeGePoint2d(1, 0), QeGePoint2d(1, 1), QeGePoint2d(0, 1),
                                QeGePoint2d(0, 0)};
  const QeGePoint2dArray reversed{QeGePoint2d(0, 0), QeGePoint2d(0, 1), QeGePoint2d(1, 1), QeGePoint2d(1, 0),
                                  QeGePoint2d(0, 0)};
  for (const auto* pts : {&square, &reversed}) {
    const QeGePolyline2d p(*pts);
    double area = 0;
    EXPECT_TRUE(p.area(0, 0, area));
    EXPECT_NEAR(area, 1.0, 1e-12);
    EXPECT_NEAR(p.length(), 4.0, 1e-12);
  }

  // A chain closed by its flag adds the closing stretch, and wraps.
  const QeGePoint2dArray open{QeGePoint2d(0, 0), QeGePoint2d(1, 0), QeGePoint2d(1, 1), QeGePoint2d(0, 1)};
  const QeGeSegmentChain2d chain(open, QeGeDoubleArray(), true);
  EXPECT_NEAR(chain.length(), 4.0, 1e-12);
  EXPECT_TRUE(near(chain.evalPoint(4.0 + 1.0), QeGePoint2d(1, 0)));
  EXPECT_TRUE(near(chain.evalPoint(4.0), QeGePoint2d(0, 0)));
  EXPECT_NEAR(QeGeSegmentChain2d(open, QeGeDoubleArray(), false).length(), 3.0, 1e-12);
  // The flags word is the closed flag.
  QeGeSegmentChain2d flagged(open, QeGeDoubleArray(), false);
  EXPECT_NEAR(flagged.setFlags(1).length(), 4.0, 1e-12);
  EXPECT_TRUE(flagged.isClosed());
  EXPECT_NEAR(flagged.setFlags(0).length(), 3.0, 1e-12);
  // Partial area: the piece from 0.5 to 2.5 and its chord.
  double partial = 0;
  EXPECT_TRUE(chain.area(0.5, 2.5, partial));
  EXPECT_NEAR(partial, 0.5, 1e-12);

  // Faults: a negative length, no vertices.
  {
    RecordingErrors errors;
    EXPECT_TRUE(near(chain.evalPoint(-1.0), QeGePoint2d(0, 0)));
    EXPECT_EQ(RecordingErrors::codes(), std::vector<int>{5});
  }
  const QeGeSegmentChain2d empty;
  EXPECT_EQ(thrownCode([&] { empty.startPoint(); }), 28);
  EXPECT_EQ(thrownCode([&] { empty.endPoint(); }), 28);
  EXPECT_EQ(thrownCode([&] { empty.evalPoint(0.0); }), 28);
  QeGePoint2d p;
  EXPECT_FALSE(empty.hasStartPoint(p));

  // Mirroring negates the bulges; a rotation keeps them; copies share the
  // buffers until one writes.
  QeGePolyline2d bulged(two, QeGeDoubleArray{0.5});
  const QeGePolyline2d copy(bulged);
  EXPECT_TRUE(copy.vertices().sharesBufferWith(bulged.vertices()));
  QeGeMatrix2d flip;
  flip[0][0] = -1;
  bulged.transformBy(flip);
  EXPECT_EQ(bulged.bulges()[0], -0.5);
  EXPECT_EQ(copy.bulges()[0], 0.5);
  bulged.rotateBy(1.0);
  EXPECT_EQ(bulged.bulges()[0], -0.5);

  // A bulge of more than a half turn: the corpus's -2.84.
  const QeGePolyline2d big(two, QeGeDoubleArray{-2.844377477405743});
  const double sweep = 4 * std::atan(2.844377477405743);
  const double r = 1.0 / std::sin(sweep / 2);
  EXPECT_NEAR(big.length(), r * sweep, 1e-12);
  double cap = 0;
  big.area(0, 0, cap);
  EXPECT_NEAR(cap, r * r * (sweep - std::sin(sweep)) / 2, 1e-12);
  QeGeExtents2d ext;
  big.getGeomExtents(ext);
  for (int k = 0; k <= 100; ++k) {
    const QeGePoint2d q = big.evalPoint(big.length() * k / 100);
    EXPECT_TRUE(q.y >= ext.minPoint().y - 1e-12 && q.y <= ext.maxPoint().y + 1e-12);
  }

  // A point off the chain is simply not on it.
  EXPECT_FALSE(chain.isOn(QeGePoint2d(5, 5)));
  EXPECT_TRUE(chain.isOn(QeGePoint2d(0, 0.5)));
}

TEST(QeGeBoundBlock2d, BoxesAndParallelograms)
{
  QeGePoint2d lo(7, 7), hi(7, 7);
  QeGeBoundBlock2d block;
  block.getMinMaxPoints(lo, hi);
  EXPECT_TRUE(lo.isEqualTo(QeGePoint2d::kOrigin) && hi.isEqualTo(QeGePoint2d::kOrigin));
  block.set(QeGePoint2d(3, 4), QeGePoint2d(1, 2));
  block.getMinMaxPoints(lo, hi);
  EXPECT_TRUE(lo.isEqualTo(QeGePoint2d(3, 4)) && hi.isEqualTo(QeGePoint2d(1, 2)));

  // A rotated box stays a rectangle; a sheared one becomes the box around it.
  QeGeBoundBlock2d box(QeGePoint2d(0, 0), QeGePoint2d(2, 1));
  box.rotateBy(kPi / 2);
  EXPECT_FALSE(box.isBox());
  box.getMinMaxPoints(lo, hi);
  EXPECT_TRUE(near(lo, QeGePoint2d(-1, 0)) && near(hi, QeGePoint2d(0, 2)));
  QeGeBoundBlock2d sheared(QeGePoint2d(0, 0), QeGePoint2d(1, 1));
  QeGeMatrix2d shear;
  shear[0][1] = 1;
  sheared.transformBy(shear);
  EXPECT_TRUE(sheared.isBox());
  sheared.getMinMaxPoints(lo, hi);
  EXPECT_TRUE(near(lo, QeGePoint2d(0, 0)) && near(hi, QeGePoint2d(2, 1)));

  // Translating a parallelogram keeps its sides.
  QeGeBoundBlock2d para;
  para.set(QeGePoint2d(1, 1), QeGeVector2d(1, 1), QeGeVector2d(-1, 1));
  para.translateBy(QeGeVector2d(1, 0));
  QeGePoint2d base;
  QeGeVector2d s1, s2;
  para.get(base, s1, s2);
  EXPECT_TRUE(base.isEqualTo(QeGePoint2d(2, 1)) && s1.isEqualTo(QeGeVector2d(1, 1)));
  EXPECT_TRUE(para.contains(QeGePoint2d(2, 2)));
  EXPECT_FALSE(para.contains(QeGePoint2d(4, 1)));

  // Points on curves are equal only on equal curves at equal parameters.
  const QeGeCircArc2d c1, c2(QeGePoint2d(1, 0), 1.0);
  QeGePointOnCurve2d a(c1, 1.0), b(c1, 1.0), c(c2, 1.0);
  EXPECT_TRUE(a.isEqualTo(b));
  EXPECT_FALSE(a.isEqualTo(c));
  b.setParameter(1.1);
  EXPECT_FALSE(a.isEqualTo(b));
  EXPECT_TRUE(near(a.point(), c1.evalPoint(1.0)));
}
} // namespace

TEST(QeGeLinearEnt2d, RaysStartingOnALineMeetItDespiteRounding)
{
  // Oblique rays whose start lies on a line: rounding puts the meeting a hair behind the start.
  for (int i = 1; i < 200; ++i) {
    const double a = i * 0.0731, b = i * 0.413;
    const QeGePoint2d q(std::cos(b) * 7.3, std::sin(a) * 3.1);
    const QeGeVector2d v(std::cos(a), std::sin(a));
    const QeGePoint2d start = q + v * (0.37 * i - 20);
    const QeGeVector2d u(std::cos(a + 1.1 + 0.01 * i), std::sin(a + 1.1 + 0.01 * i));
    QeGePoint2d x;
    EXPECT_TRUE(QeGeRay2d(start, u).intersectWith(QeGeLine2d(q, v), x)) << i;
    EXPECT_TRUE(near(x, start, 1e-9)) << i;
    // A start really behind the line still misses it.
    EXPECT_FALSE(QeGeRay2d(start + u * 1e-6, u).intersectWith(QeGeLine2d(q, v), x)) << i;
  }
}
