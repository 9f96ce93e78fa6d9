/*
 * Checks a point bound to a curve by a parameter, a plain position, and how the two answer
 * equality and type queries. The curve point is tried unbound, bound to a segment, and through its
 * implementation object, whose unsupported calls are recorded rather than thrown.
 */
#include "GeTestSupport.h"

#include "geometry/QeGeCurve3dImpl.h"
#include "geometry/QeGeLineSeg3d.h"
#include "geometry/QeGePointOnCurve3d.h"
#include "geometry/QeGePosition3d.h"

#include <gtest/gtest.h>

namespace {
TEST(QeGePointEnt3d, PointsOnCurvesAndPositions)
{
  QeGePointOnCurve3d free;
  EXPECT_EQ(free.parameter(), 0.0);
  EXPECT_EQ(free.curve(), nullptr);
  EXPECT_EQ(thrownCode([&] { free.point(); }), 254);

  const QeGeLineSeg3d seg(QeGePoint3d(0, 0, 0), QeGePoint3d(2, 0, 0));
  QeGePointOnCurve3d on(seg);
  // Evaluating at 0.5 also stores that parameter in the object, as the next check reads back.
  EXPECT_TRUE(on.point(0.5).isEqualTo(QeGePoint3d(1, 0, 0)));
  EXPECT_EQ(on.parameter(), 0.5);

  // A separate object with equal geometry: curves are compared by value, not by address, and a
  // parameter gap of 1e-11 passes while 1e-9 fails.
  const QeGeLineSeg3d same(QeGePoint3d(0, 0, 0), QeGePoint3d(2, 0, 0));
  const struct
  {
    double a, b;
    bool equal;
  } params[] = {{1.0, 1.0 + 1e-11, true}, {1.0, 1.0 + 1e-9, false}};
  for (const auto& p : params)
    EXPECT_EQ(QeGePointOnCurve3d(seg, p.a).isEqualTo(QeGePointOnCurve3d(same, p.b)), p.equal) << p.b;

  const QeGePosition3d position(1, 2, 3);
  EXPECT_TRUE(position.point3d().isEqualTo(QeGePoint3d(1, 2, 3)));
  const struct
  {
    const QeGeEntity3d* entity;
    QeGeEntityId id;
    bool derived;
  } kinds[] = {{&position, QeGe::kPointEnt3d, true}, {&on, QeGe::kPointEnt3d, true},
               {&position, QeGe::kPointOnCurve3d, false}, {&position, QeGe::kEntity3d, true}};
  for (const auto& k : kinds)
    EXPECT_EQ(k.entity->isDerivedFrom(k.id), k.derived) << k.id;
  EXPECT_TRUE(position.isEqualTo(QeGePosition3d(QeGePoint3d(1, 2, 3))));

  QeGePointOnCurve3dImpl impl;
  // Must live before the two failing calls, so that each leaves a 3 in codes().
  RecordingErrors errors;
  EXPECT_TRUE(impl.deriv(1, &seg, 0.5).isZeroLength());
  double k = 7;
  EXPECT_FALSE(impl.curvature(k));
  EXPECT_EQ(RecordingErrors::codes(), (std::vector<int>{3, 3}));
}
} // namespace
