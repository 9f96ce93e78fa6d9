/*
 * Checks 3d and 2d curves through their public classes, using lines, rays and segments whose
 * answers can be worked out by hand. Failures are tested in two ways: thrownCode catches the error
 * and gives its code, while a RecordingErrors object in scope lets the call return a neutral value
 * and keeps the code in a list. The last test covers curves built on another curve, which refer to
 * it by address, so the base segment has to outlive them.
 */
#include "GeTestSupport.h"

#include "geometry/QeGeBoundBlock3d.h"
#include "geometry/QeGeDerivedCurve3dImpl.h"
#include "geometry/QeGeDerivedCurves.h"
#include "geometry/QeGeImplPool.h"
#include "geometry/QeGeLine2d.h"
#include "geometry/QeGeLine3d.h"
#include "geometry/QeGeLineSeg2d.h"
#include "geometry/QeGeLineSeg3d.h"

#include <gtest/gtest.h>

namespace {
// The segment is 4 long over parameters 0 to 1, so one unit of length is 0.25 of parameter. The
// order of the steps matters: the box and the samples are read before setInterval and reverseParam
// change the segment itself.
TEST(QeGeCurve3d, SegmentForwarders)
{
  QeGeLineSeg3d seg(QeGePoint3d(0, 0, 0), QeGePoint3d(4, 0, 0));
  EXPECT_EQ(seg.length(), 4.0);
  EXPECT_EQ(seg.length(0.25, 0.75), 2.0);
  EXPECT_EQ(seg.paramAtLength(0.5, 1.0), 0.75);
  EXPECT_EQ(seg.paramAtLength(0.5, 1.0, false), 0.25);
  EXPECT_TRUE(seg.closestPointTo(QeGePoint3d(9, 3, 0)).isEqualTo(QeGePoint3d(4, 0, 0)));
  // The nearest point is the start, not the foot on the extended line, which would give 4.
  EXPECT_EQ(seg.distanceTo(QeGePoint3d(-3, 4, 0)), 5.0);
  double param = -1;
  EXPECT_TRUE(seg.isOn(QeGePoint3d(1, 0, 0), param));
  EXPECT_EQ(param, 0.25);
  // The point is on the segment's line but past its end.
  EXPECT_FALSE(seg.isOn(QeGePoint3d(5, 0, 0), param));
  double period = 7;
  EXPECT_EQ(thrownCode([&] { seg.isPeriodic(period); }), 3); // a segment has no period to tell
  QeGeInterval interval;
  QeGePoint3d s, e;
  seg.getInterval(interval, s, e);
  EXPECT_TRUE(interval.isBounded());
  EXPECT_TRUE(e.isEqualTo(QeGePoint3d(4, 0, 0)));
  QeGePoint3dArray pts;
  seg.getSamplePoints(5, pts);
  ASSERT_EQ(pts.length(), 5u);
  EXPECT_TRUE(pts[1].isEqualTo(QeGePoint3d(1, 0, 0)));
  QeGeDoubleArray params;
  // A stray point left in the array shows whether the next call clears it.
  pts.append(QeGePoint3d(9, 9, 9));
  seg.getSamplePoints(0.0, 1.0, 0.01, pts, params);
  EXPECT_EQ(pts.length(), 2u); // cleared first
  // Appending keeps the two entries already there and adds the two ends again, which makes four.
  seg.appendSamplePoints(interval, 0.01, pts, params);
  EXPECT_EQ(params.length(), 4u);
  QeGeBoundBlock3d block;
  seg.boundBlock(block);
  EXPECT_TRUE(block.maxPoint().isEqualTo(QeGePoint3d(4, 0, 0)));
  // The segment is trimmed to the piece from 0.25 to 0.5, that is from x = 1 to x = 2.
  EXPECT_TRUE(seg.setInterval(QeGeInterval(0.25, 0.5)));
  EXPECT_TRUE(seg.startPoint().isEqualTo(QeGePoint3d(1, 0, 0)));
  EXPECT_TRUE(seg.endPoint().isEqualTo(QeGePoint3d(2, 0, 0)));
  seg.reverseParam();
  EXPECT_TRUE(seg.startPoint().isEqualTo(QeGePoint3d(2, 0, 0)));
  EXPECT_TRUE(seg.midPoint().isEqualTo(QeGePoint3d(1.5, 0, 0)));
}

TEST(QeGeCurve3d, UnboundedLengthReportsNotImplemented)
{
  const QeGeLine3d line(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 0));
  EXPECT_EQ(thrownCode([&] { line.length(); }), 3);
  RecordingErrors errors;
  // The same call that threw above now returns 0 and leaves its code in the list.
  EXPECT_EQ(line.length(), 0.0);
  EXPECT_EQ(RecordingErrors::codes(), std::vector<int>{3});
  QeGeBoundBlock3d block;
  line.boundBlock(block); // an infinite line has no box
  EXPECT_EQ(RecordingErrors::codes().size(), 2u);
}

TEST(QeGeCurve2d, LinesAndRays)
{
  const QeGeLineSeg2d seg(QeGePoint2d(0, 0), QeGePoint2d(3, 4));
  EXPECT_EQ(seg.length(), 5.0);
  EXPECT_TRUE(seg.midPoint().isEqualTo(QeGePoint2d(1.5, 2)));
  QeGePoint2dArray pts;
  QeGeDoubleArray params;
  seg.getSamplePoints(0.0, 1.0, 0.1, pts, params);
  EXPECT_EQ(pts.length(), 2u);
  const QeGeLine2d line(QeGePoint2d(0, 1), QeGePoint2d(2, 1));
  QeGePoint2d x;
  EXPECT_TRUE(line.intersectWith(QeGeLine2d(QeGePoint2d(5, 0), QeGeVector2d(0, 1)), x));
  EXPECT_TRUE(x.isEqualTo(QeGePoint2d(5, 1)));
  // The lines would cross at (5, 1), but the segment only begins at y = 2.
  EXPECT_FALSE(line.intersectWith(QeGeLineSeg2d(QeGePoint2d(5, 2), QeGePoint2d(5, 3)), x));
  // Opposite directions of different length still count as parallel.
  EXPECT_TRUE(line.isParallelTo(QeGeLine2d(QeGePoint2d(0, 0), QeGeVector2d(-7, 0))));
  QeGeLine2d perp;
  line.getPerpLine(QeGePoint2d(1, 1), perp);
  // The line runs along +X, so the perpendicular is its direction turned a quarter clockwise.
  EXPECT_TRUE(perp.direction().isEqualTo(QeGeVector2d(0, -1)));
  EXPECT_EQ(thrownCode([&] { line.length(); }), 3);
  const QeGeRay2d ray(QeGePoint2d(0, 0), QeGeVector2d(1, 0));
  EXPECT_EQ(ray.type(), QeGe::kRay2d);
  EXPECT_TRUE(ray.isOn(QeGePoint2d(5, 0)));
  EXPECT_FALSE(ray.isOn(QeGePoint2d(-5, 0)));
  // The point is behind the start, so the distance is measured to the start: sqrt(9 + 16) = 5.
  EXPECT_EQ(ray.distanceTo(QeGePoint2d(-3, 4)), 5.0);
  EXPECT_FALSE(ray.intersectWith(QeGeLine2d(QeGePoint2d(-1, 0), QeGeVector2d(0, 1)), x));
  QeGeInterval interval;
  ray.getInterval(interval);
  EXPECT_TRUE(interval.isBoundedBelow() && !interval.isBoundedAbove());
}

TEST(QeGeDerivedCurves, KeepTheirCurveByPointer)
{
  const QeGeLineSeg3d seg(QeGePoint3d(0, 0, 0), QeGePoint3d(2, 0, 0));
  const QeGeOffsetCurve3d offset(seg, QeGeVector3d(0, 0, 3), 0.5);
  // Comparing addresses shows that the segment was not copied.
  EXPECT_EQ(offset.curve(), &seg);
  EXPECT_TRUE(offset.normal().isEqualTo(QeGeVector3d(0, 0, 1)));
  EXPECT_EQ(offset.offsetDistance(), 0.5);
  EXPECT_EQ(offset.type(), QeGe::kOffsetCurve3d);
  QeGeInterval interval;
  offset.getInterval(interval);
  EXPECT_TRUE(interval.isEqualTo(QeGeInterval(0, 1)));
  // A zero normal: eQeInvalidInput, and the cell goes back to its pool.
  QeGeImplPool* pool = poolOf<QeGeOffsetCurve3dImpl>();
  const int used = pool->usedCount();
  EXPECT_EQ(thrownCode([&] { QeGeOffsetCurve3d bad(seg, QeGeVector3d(0, 0, 0), 1.0); }), 5);
  // A constructor that throws gets no destructor call for its object, so the cell must be given
  // back on the way out for the count to match.
  EXPECT_EQ(pool->usedCount(), used);

  const QeGeCachingCurve3d caching(seg, 0.01);
  EXPECT_EQ(caching.originalCurve(), &seg);
  // A straight segment needs no more than its two ends to stay within the deviation.
  EXPECT_EQ(caching.samplePoints().length(), 2u);

  const QeGeLengthScaledCurve3d scaled(seg, 3.0);
  // The segment is 2 long and the factor is 3, so the whole measures 6, and a scaled length of 3
  // is reached at parameter 0.5.
  EXPECT_EQ(scaled.length(0.0, 1.0), 6.0);
  EXPECT_EQ(scaled.paramAtLength(0.0, 3.0), 0.5);
  const QeGeLengthScaledCurve3d copy(scaled);
  // Half the segment is 1 long, so 3 shows that the copy kept the factor.
  EXPECT_EQ(copy.length(0.0, 0.5), 3.0);
}
} // namespace
