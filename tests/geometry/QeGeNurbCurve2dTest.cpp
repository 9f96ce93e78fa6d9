// The 2D NURBS curve as the hatch reader builds it: from control points,
// with fit data beside them, or from fit data alone.
#include "GeTestSupport.h"

#include "geometry/QeGeNurbCurve2d.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

QeGePoint2dArray points2d(std::vector<QeGePoint2d> v)
{
  QeGePoint2dArray a;
  for (const QeGePoint2d& p : v)
    a.append(p);
  return a;
}

TEST(QeGeNurbCurve2d, HatchEdgeForms)
{
  const QeGePoint2dArray ctrl = points2d({{0, 0}, {1, 2}, {3, 2}, {4, 0}});
  const QeGeKnotVector bezier = knotsOf({0, 0, 0, 0, 1, 1, 1, 1});
  {
    QeGeNurbCurve2d c;
    c.setWithFitData(3, bezier, ctrl, {}, false, {}, {}, {});
    EXPECT_FALSE(c.hasFitData());
    EXPECT_TRUE(c.evalPoint(0.5).isEqualTo(QeGePoint2d(2, 1.5)));
  }
  {
    QeGeNurbCurve2d c;
    c.setWithFitData(3, bezier, ctrl, {}, false, points2d({{0, 0}, {2, 1.5}, {4, 0}}), QeGeVector2d(1, 0),
                     QeGeVector2d(0, -1));
    EXPECT_EQ(c.numFitPoints(), 3);
    QeGeVector2d s, e;
    EXPECT_TRUE(c.getFitTangents(s, e));
    EXPECT_TRUE(s.isEqualTo(QeGeVector2d(1, 0)));
    EXPECT_TRUE(e.isEqualTo(QeGeVector2d(0, -1)));
    EXPECT_TRUE(c.evalPoint(0.5).isEqualTo(QeGePoint2d(2, 1.5)));
  }
  {
    const QeGePoint2dArray fit = points2d({{0, 0}, {2, 3}, {5, 1}, {7, 4}});
    QeGeNurbCurve2d c;
    c.setWithFitData(3, QeGeKnotVector(), {}, {}, false, fit, {}, {});
    EXPECT_EQ(c.numControlPoints(), 6);
    for (size_t i = 0; i < fit.length(); ++i)
      EXPECT_TRUE(c.evalPoint(c.paramOf(fit[i])).isEqualTo(fit[i], QeGeTolerance(1e-9, 1e-9))) << i;
  }
  {
    // Tangents the file gives are honoured when the edge is interpolated.
    QeGeNurbCurve2d c;
    c.setWithFitData(3, QeGeKnotVector(), {}, {}, false, points2d({{0, 0}, {10, 0}}), QeGeVector2d(0, 1), {});
    EXPECT_TRUE(c.controlPointAt(1).isEqualTo(QeGePoint2d(0, 10.0 / 3.0)));
  }
}

} // namespace
