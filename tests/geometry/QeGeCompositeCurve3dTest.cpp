#include "GeTestSupport.h"

#include "geometry/QeGeCompositeCurve3d.h"
#include "geometry/QeGeLineSeg3d.h"

#include <gtest/gtest.h>

namespace {
QeGeCurve3dSharedPtrArray segments(std::initializer_list<QeGePoint3d> points)
{
  QeGeCurve3dSharedPtrArray list;
  const QeGePoint3d* prev = nullptr;
  for (const QeGePoint3d& p : points) {
    if (prev)
      list.append(std::make_shared<QeGeLineSeg3d>(*prev, p));
    prev = &p;
  }
  return list;
}

TEST(QeGeCompositeCurve3d, ParametersAcrossSegments)
{
  // Lengths 3 and 4.
  const QeGeCompositeCurve3d c(segments({QeGePoint3d(0, 0, 0), QeGePoint3d(3, 0, 0), QeGePoint3d(3, 4, 0)}));
  QeGeInterval interval;
  c.getInterval(interval);
  EXPECT_EQ(interval.upperBound(), 7.0);
  const struct
  {
    double param;
    int segment;
    double local;
  } cases[] = {
    {3.0, 0, 1.0},       // the end of the first, with equality
    {3.5, 1, 0.125},     // half a unit into a segment of length 4
    {7 + 1e-11, 1, 1.0}, // within the tolerance past the end
  };
  for (const auto& k : cases) {
    int index = -1;
    EXPECT_NEAR(c.globalToLocalParam(k.param, index), k.local, 1e-9) << k.param;
    EXPECT_EQ(index, k.segment) << k.param;
  }
  {
    RecordingErrors errors;
    int index = -1;
    EXPECT_EQ(c.globalToLocalParam(8.0, index), 0.0);
    EXPECT_EQ(index, 0); // written, not left to chance
    EXPECT_EQ(RecordingErrors::codes(), std::vector<int>{5});
  }
  EXPECT_TRUE(c.evalPoint(5.0).isEqualTo(QeGePoint3d(3, 2, 0)));
  EXPECT_NEAR(c.paramOf(QeGePoint3d(3, 2, 0)), 5.0, 1e-12);
  EXPECT_NEAR(c.localToGlobalParam(0.5, 1), 5.0, 1e-12);
  EXPECT_EQ(thrownCode([&] { c.localToGlobalParam(0.5, 2); }), 28);
  EXPECT_EQ(c.length(2, 5), 3.0);
  EXPECT_EQ(c.paramAtLength(5, 2, false), 3.0);

  // The junction is sampled by both segments.
  QeGePoint3dArray pts;
  QeGeDoubleArray params;
  c.getSamplePoints(0.0, 7.0, 0.01, pts, params);
  ASSERT_EQ(pts.length(), 4u);
  EXPECT_TRUE(pts[1].isEqualTo(pts[2]));
  EXPECT_NEAR(params[2], 3.0, 1e-12);
  EXPECT_NEAR(params[3], 7.0, 1e-12);

  // A zero-length segment is passed at the junction.
  const QeGeCompositeCurve3d z(segments({QeGePoint3d(0, 0, 0), QeGePoint3d(3, 0, 0), QeGePoint3d(3, 0, 0),
                                         QeGePoint3d(3, 4, 0)}));
  int index = -1;
  z.globalToLocalParam(3.0, index);
  EXPECT_EQ(index, 0);
  z.globalToLocalParam(3.0 + 1e-9, index);
  EXPECT_EQ(index, 2);

  // A closed composite wraps; reversal starts at the old end.
  const QeGeCompositeCurve3d square(segments({QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0), QeGePoint3d(1, 1, 0),
                                              QeGePoint3d(0, 1, 0), QeGePoint3d(0, 0, 0)}));
  EXPECT_TRUE(square.evalPoint(5.0).isEqualTo(square.evalPoint(1.0)));
  QeGeCompositeCurve3d reversed(c);
  reversed.reverseParam();
  EXPECT_TRUE(reversed.evalPoint(0.0).isEqualTo(QeGePoint3d(3, 4, 0)));
  // Copies own their segments; shared lists share them.
  QeGeCurve3dSharedPtrArray shared;
  c.getCurveList(shared);
  QeGeCurve3dSharedPtrArray copied;
  reversed.getCurveList(copied);
  EXPECT_NE(shared[0].get(), copied[1].get());
  EXPECT_EQ(shared.length(), 2u);
}
} // namespace
