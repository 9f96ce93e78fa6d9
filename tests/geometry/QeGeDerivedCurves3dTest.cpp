#include "GeTestSupport.h"

#include "geometry/QeGeCircArc3d.h"
#include "geometry/QeGeDerivedCurve3dImpl.h"
#include "geometry/QeGeDerivedCurves.h"
#include "geometry/QeGeLineSeg3d.h"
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
} // namespace
