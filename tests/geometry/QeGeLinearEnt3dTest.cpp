#include "GeTestSupport.h"

#include "geometry/QeGeBoundBlock3d.h"
#include "geometry/QeGeLine3d.h"
#include "geometry/QeGeLineSeg3d.h"
#include "geometry/QeGePlane.h"

#include <gtest/gtest.h>

namespace {
TEST(QeGeLinearEnt3d, ClosedFormsOfTheDefaults)
{
  // An unbounded line answers these without being sampled.
  const QeGeLine3d line(QeGePoint3d(1, 2, 3), QeGeVector3d(0, 0, 2));
  QeGePlane plane;
  EXPECT_TRUE(line.isPlanar(plane));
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
  EXPECT_FALSE(seg.isOn(QeGePoint3d(4, -2, 8)));
}
} // namespace
