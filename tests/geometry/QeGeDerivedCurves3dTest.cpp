#include "GeTestSupport.h"

#include "geometry/QeGeCircArc3d.h"
#include "geometry/QeGeDerivedCurve3dImpl.h"
#include "geometry/QeGeDerivedCurves.h"
#include "geometry/QeGeLineSeg3d.h"
#include "geometry/QeGeLine3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePlane.h"
#include "geometry/QeGePolyline3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {
TEST(QeGeDerivedCurves3d, OffsetAndCaching)
{
  // Offset of a segment: normal x tangent is +Y.
  const QeGeLineSeg3d seg(QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0));
  const QeGeOffsetCurve3dImpl offset(seg, QeGeVector3d(0, 0, 1), 2.0);
  EXPECT_TRUE(offset.evalPoint(0.5).isEqualTo(QeGePoint3d(0.5, 2, 0)));
  QeGeVector3dArray d;
  EXPECT_TRUE(offset.evalPoint(0.5, 1, d).isEqualTo(QeGePoint3d(0.5, 2, 0)));
  ASSERT_EQ(d.length(), 1u);
  EXPECT_TRUE(d[0].isEqualTo(QeGeVector3d(1, 0, 0)));
  // Of a circle: the radius grows by the distance, the derivatives agree
  // with differences.
  const QeGeCircArc3d circle(QeGePoint3d(), QeGeVector3d::kZAxis, 1.0);
  const QeGeOffsetCurve3dImpl ring(circle, QeGeVector3d(0, 0, -1), 0.5);
  const double t = 0.7, h = 1e-5;
  EXPECT_NEAR(ring.evalPoint(t).distanceTo(QeGePoint3d()), 1.5, 1e-12);
  ring.evalPoint(t, 2, d);
  const QeGeVector3d fd = (ring.evalPoint(t + h) - ring.evalPoint(t - h)) / (2 * h);
  const QeGeVector3d sd = ((ring.evalPoint(t + h) - ring.evalPoint(t)) - (ring.evalPoint(t) - ring.evalPoint(t - h))) / (h * h);
  EXPECT_TRUE(d[0].isEqualTo(fd, QeGeTolerance(1e-6, 1e-6)));
  EXPECT_TRUE(d[1].isEqualTo(sd, QeGeTolerance(1e-3, 1e-3)));
  // A source without a tangent: its own point, no division by zero.
  const QeGeLineSeg3d dot(QeGePoint3d(1, 1, 1), QeGePoint3d(1, 1, 1));
  const QeGeOffsetCurve3dImpl still(dot, QeGeVector3d(0, 0, 1), 2.0);
  EXPECT_TRUE(still.evalPoint(0.5).isEqualTo(QeGePoint3d(1, 1, 1)));
  EXPECT_TRUE(still.evalPoint(0.5, 2, d).isEqualTo(QeGePoint3d(1, 1, 1)));
  EXPECT_FALSE(std::isnan(d[0].x) || std::isnan(d[1].x));

  // Caching a straight segment: two samples, interpolation, extrapolation.
  const QeGeLineSeg3d two(QeGePoint3d(0, 0, 0), QeGePoint3d(2, 0, 0));
  const QeGeCachingCurve3dImpl cached(two, 0.01);
  EXPECT_EQ(cached.samplePoints().length(), 2u);
  EXPECT_TRUE(cached.evalPoint(0.25).isEqualTo(QeGePoint3d(0.5, 0, 0)));
  EXPECT_NEAR(cached.length(0.25, 0.75, QeGeContext::gTol), 1.0, 1e-12);
  EXPECT_NEAR(cached.paramAtLength(0.25, 1.0, true, QeGeContext::gTol), 0.75, 1e-12);
  EXPECT_TRUE(cached.evalPoint(1.5).isEqualTo(QeGePoint3d(3, 0, 0)));
  // With more samples: clamped within the tolerance, 147 beyond.
  const QeGeCachingCurve3dImpl arc(circle, 1e-3);
  ASSERT_GT(arc.samplePoints().length(), 3u);
  const double last = arc.sampleParams().last();
  EXPECT_TRUE(arc.evalPoint(last + 1e-11).isEqualTo(arc.samplePoints().last()));
  EXPECT_EQ(thrownCode([&] { arc.evalPoint(last + 1.0); }), 147);
  // The chords of a 1e-3 sampling, a little short of the circle.
  EXPECT_NEAR(arc.length(0, last, QeGeContext::gTol), 2 * std::numbers::pi, 3e-3);
  EXPECT_LT(arc.length(0, last, QeGeContext::gTol), 2 * std::numbers::pi);
  // A single sample is the whole curve, with zero derivatives.
  const QeGePolyline3d single(QeGePoint3dArray{QeGePoint3d(4, 5, 6)});
  const QeGeCachingCurve3dImpl one(single, 0.01);
  EXPECT_TRUE(one.evalPoint(0.0, 1, d).isEqualTo(QeGePoint3d(4, 5, 6)));
  EXPECT_TRUE(d[0].isZeroLength());
  EXPECT_EQ(one.length(0, 0, QeGeContext::gTol), 0.0);
}

// The caching and length-scaled curves are made to be walked and measured:
// what would change them, split them or read their shape is raised as
// eQeNotImplementedYet, and a projection is reported with it and gives nothing.
TEST(QeGeDerivedCurves3d, MeasureOnlyCurvesRaiseWhatTheyCannotAnswer)
{
  const QeGeLineSeg3d seg(QeGePoint3d(0, 0, 0), QeGePoint3d(3, 0, 0));
  QeGeCachingCurve3d cached(seg, 0.01);
  QeGeLengthScaledCurve3d scaled(seg, 2.0);
  const std::vector<std::pair<const char*, std::function<void(QeGeCurve3d&)>>> refused = {
    {"transformBy", [](QeGeCurve3d& c) { c.transformBy(QeGeMatrix3d::translation(QeGeVector3d(1, 0, 0))); }},
    {"reverseParam", [](QeGeCurve3d& c) { c.reverseParam(); }},
    {"setInterval", [](QeGeCurve3d& c) { c.setInterval(QeGeInterval(0.0, 0.5)); }},
    {"paramOf", [](QeGeCurve3d& c) { c.paramOf(QeGePoint3d(1, 0, 0)); }},
    {"isPlanar", [](QeGeCurve3d& c) { QeGePlane p; c.isPlanar(p); }},
    {"isLinear", [](QeGeCurve3d& c) { QeGeLine3d l; c.isLinear(l); }},
    {"isPeriodic", [](QeGeCurve3d& c) { double p; c.isPeriodic(p); }},
    {"getSplitCurves", [](QeGeCurve3d& c) { QeGeCurve3d *a = nullptr, *b = nullptr; c.getSplitCurves(0.5, a, b); }},
    {"getSamplePoints", [](QeGeCurve3d& c) { QeGePoint3dArray pts; QeGeDoubleArray ps; c.getSamplePoints(0.0, 1.0, 0.1, pts, ps); }},
  };
  for (QeGeCurve3d* curve : {static_cast<QeGeCurve3d*>(&cached), static_cast<QeGeCurve3d*>(&scaled)})
    for (const auto& [name, entry] : refused) {
      SCOPED_TRACE(name);
      // A name of its own: clang takes no binding into a lambda.
      const auto& call = entry;
      EXPECT_EQ(thrownCode([&] { call(*curve); }), 3);
      // Raised, not reported: the error function is never asked.
      RecordingErrors errors;
      EXPECT_EQ(thrownCode([&] { call(*curve); }), 3);
      EXPECT_TRUE(RecordingErrors::codes().empty());
    }
  // The length-scaled curve has no points of its own either.
  QeGePoint3d end;
  EXPECT_EQ(thrownCode([&] { scaled.evalPoint(0.5); }), 3);
  EXPECT_EQ(thrownCode([&] { scaled.hasStartPoint(end); }), 3);
  EXPECT_EQ(thrownCode([&] { scaled.hasEndPoint(end); }), 3);
  // The caching curve still answers from its samples.
  EXPECT_TRUE(cached.evalPoint(0.5).isEqualTo(QeGePoint3d(1.5, 0, 0)));
  EXPECT_TRUE(cached.hasEndPoint(end) && end.isEqualTo(QeGePoint3d(3, 0, 0)));
  {
    RecordingErrors errors;
    EXPECT_EQ(cached.project(QeGePlane::kXYPlane, QeGeVector3d::kZAxis), nullptr);
    EXPECT_EQ(scaled.project(QeGePlane::kXYPlane, QeGeVector3d::kZAxis), nullptr);
    EXPECT_EQ(RecordingErrors::codes(), (std::vector<int>{3, 3}));
  }

  // Equal when made of equal curves the same way.
  const QeGeLineSeg3d twin(QeGePoint3d(0, 0, 0), QeGePoint3d(3, 0, 0));
  const QeGeLineSeg3d other(QeGePoint3d(0, 0, 0), QeGePoint3d(4, 0, 0));
  EXPECT_TRUE(cached.isEqualTo(QeGeCachingCurve3d(twin, 0.01)));
  EXPECT_FALSE(cached.isEqualTo(QeGeCachingCurve3d(other, 0.01)));
  EXPECT_TRUE(scaled.isEqualTo(QeGeLengthScaledCurve3d(twin, 2.0)));
  EXPECT_FALSE(scaled.isEqualTo(QeGeLengthScaledCurve3d(twin, 2.5)));
  EXPECT_FALSE(scaled.isEqualTo(QeGeLengthScaledCurve3d(other, 2.0)));
  EXPECT_FALSE(scaled.isEqualTo(cached));
}

TEST(QeGeDerivedCurves3d, OffsetTakesANewCurveNormalAndDistance)
{
  const QeGeLineSeg3d seg(QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0));
  const QeGeLineSeg3d longer(QeGePoint3d(0, 0, 0), QeGePoint3d(10, 0, 0));
  QeGeOffsetCurve3d offset(seg, QeGeVector3d(0, 0, 1), 2.0);
  const QeGeOffsetCurve3d same(seg, QeGeVector3d(0, 0, 5), 2.0);
  EXPECT_TRUE(offset.isEqualTo(same));
  offset.setCurve(longer).setNormal(QeGeVector3d(0, 0, -2)).setOffsetDistance(0.5);
  EXPECT_EQ(offset.curve(), &longer);
  // The normal is kept as given: its length scales the offset.
  EXPECT_TRUE(offset.normal().isEqualTo(QeGeVector3d(0, 0, -2)));
  EXPECT_EQ(offset.offsetDistance(), 0.5);
  EXPECT_TRUE(offset.evalPoint(0.5).isEqualTo(QeGePoint3d(5, -1, 0)));
  // The interval is still the first curve's.
  QeGeInterval interval;
  offset.getInterval(interval);
  EXPECT_TRUE(interval.isEqualTo(QeGeInterval(0, 1)));
  EXPECT_FALSE(offset.isEqualTo(same));
  RecordingErrors errors;
  EXPECT_FALSE(offset.paramDirection());
  EXPECT_TRUE(offset.transformation().isEqualTo(QeGeMatrix3d::kIdentity));
  EXPECT_EQ(RecordingErrors::codes(), (std::vector<int>{3, 3}));
}
} // namespace
