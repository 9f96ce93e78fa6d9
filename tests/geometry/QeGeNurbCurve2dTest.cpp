// The 2D NURBS curve as the hatch reader builds it: from control points,
// with fit data beside them, or from fit data alone.
#include "GeTestSupport.h"

#include "geometry/QeGeNurbCurve2d.h"

#include <gtest/gtest.h>

#include "geometry/QeGeLine2d.h"
#include "geometry/QeGeMatrix2d.h"

#include <memory>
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
    // Kept, not given: the answer says no tangent is given.
    QeGeVector2d s, e;
    EXPECT_FALSE(c.getFitTangents(s, e));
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
    // An edge of fit points alone is interpolated with natural end
    // conditions, whatever tangents the file keeps beside them; fit data
    // set with tangents take them.
    QeGeNurbCurve2d c;
    c.setWithFitData(3, QeGeKnotVector(), {}, {}, false, points2d({{0, 0}, {10, 0}}), QeGeVector2d(0, 1), {});
    ASSERT_EQ(c.numControlPoints(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(c.controlPointAt(i).y, 0.0, 1e-12) << i;
    c.setFitData(points2d({{0, 0}, {10, 0}}), QeGeVector2d(0, 1), QeGeVector2d(1, 0));
    QeGeVector2d s, e;
    EXPECT_TRUE(c.getFitTangents(s, e));
    EXPECT_TRUE(c.controlPointAt(1).isEqualTo(QeGePoint2d(0, 10.0 / 3.0)));
  }
}

// The 2D curve edits its fit data and definition as the 3D one does.
TEST(QeGeNurbCurve2d, EditsReachTheCurveThroughItsThreeDimensionalWork)
{
  const QeGeTolerance tight(1e-9, 1e-9);
  QeGeNurbCurve2d c;
  c.setWithFitData(3, QeGeKnotVector(), {}, {}, false, points2d({{0, 0}, {2, 3}, {5, 1}}), {}, {});
  ASSERT_EQ(c.numFitPoints(), 3);
  EXPECT_TRUE(c.setFitPointAt(1, QeGePoint2d(2, -3)));
  EXPECT_TRUE(c.evalPoint(c.paramOf(QeGePoint2d(2, -3))).isEqualTo(QeGePoint2d(2, -3), tight));
  EXPECT_TRUE(c.addFitPointAt(3, QeGePoint2d(8, 0)));
  EXPECT_TRUE(c.evalPoint(c.endParam()).isEqualTo(QeGePoint2d(8, 0), tight));
  EXPECT_TRUE(c.deleteFitPointAt(0));
  EXPECT_TRUE(c.evalPoint(c.startParam()).isEqualTo(QeGePoint2d(2, -3), tight));
  EXPECT_FALSE(c.deleteFitPointAt(3));
  ASSERT_TRUE(c.setFitTangents(QeGeVector2d(1, 0), QeGeVector2d(1, 0)));
  QeGeVector2d s, e;
  EXPECT_TRUE(c.getFitTangents(s, e));
  EXPECT_TRUE(s.isEqualTo(QeGeVector2d(1, 0)));
  EXPECT_TRUE(c.setFitTolerance(QeGeTolerance(0.25, 0.25)));
  QeGeTolerance tol;
  EXPECT_TRUE(c.getFitTolerance(tol));
  EXPECT_EQ(tol.equalPoint(), 0.25);
  c.setFitData(points2d({{0, 0}, {4, 4}, {8, 0}}), QeGeVector2d(1, 1), QeGeVector2d(1, -1));
  EXPECT_EQ(c.numFitPoints(), 3);
  EXPECT_TRUE(c.getFitTangents(s, e));
  EXPECT_TRUE(e.isEqualTo(QeGeVector2d(1, -1)));

  // Purged: the same shape in control form.
  const QeGePoint2d mid = c.evalPoint((c.startParam() + c.endParam()) / 2);
  EXPECT_TRUE(c.purgeFitData());
  EXPECT_FALSE(c.hasFitData());
  EXPECT_FALSE(c.purgeFitData());
  EXPECT_TRUE(c.evalPoint((c.startParam() + c.endParam()) / 2).isEqualTo(mid, tight));

  // Knots and order: more of them, the same shape.
  const int knots = c.numKnots();
  const double t = (c.startParam() * 3 + c.endParam()) / 4;
  const QeGePoint2d at = c.evalPoint(t);
  c.addKnot(t);
  EXPECT_EQ(c.numKnots(), knots + 1);
  c.elevateOrder(1);
  EXPECT_EQ(c.degree(), 4);
  EXPECT_TRUE(c.evalPoint(t).isEqualTo(at, tight));

  // Weights: a rational curve with one per control point.
  EXPECT_EQ(c.numWeights(), 0);
  c.setWeightAt(1, 2.0);
  EXPECT_TRUE(c.isRational());
  EXPECT_EQ(c.numWeights(), c.numControlPoints());
  EXPECT_EQ(c.weightAt(1), 2.0);

  // Trimmed to the middle half of its range.
  const double from = c.startParam(), to = c.endParam();
  const double a = from + (to - from) / 4, b = to - (to - from) / 4;
  const QeGePoint2d pa = c.evalPoint(a), pb = c.evalPoint(b);
  c.hardTrimByParams(a, b);
  EXPECT_TRUE(c.evalPoint(c.startParam()).isEqualTo(pa, tight));
  EXPECT_TRUE(c.evalPoint(c.endParam()).isEqualTo(pb, tight));
}

// A quarter turn keeps the fit data (turned with the curve); a stretch
// keeps only the control form, stretched.
TEST(QeGeNurbCurve2d, TransformTurnsOrStretchesTheCurve)
{
  const QeGePoint2dArray ctrl = points2d({{0, 0}, {1, 2}, {3, 2}, {4, 0}});
  const QeGeKnotVector bezier = knotsOf({0, 0, 0, 0, 1, 1, 1, 1});
  QeGeNurbCurve2d c;
  c.setWithFitData(3, bezier, ctrl, {}, false, points2d({{0, 0}, {2, 1.5}, {4, 0}}), QeGeVector2d(1, 0),
                   QeGeVector2d(0, -1));
  QeGeMatrix2d turn = QeGeMatrix2d::rotation(1.5707963267948966);
  c.transformBy(turn);
  ASSERT_EQ(c.numFitPoints(), 3);
  QeGePoint2d fit;
  ASSERT_TRUE(c.getFitPointAt(1, fit));
  EXPECT_TRUE(fit.isEqualTo(QeGePoint2d(-1.5, 2)));
  QeGeVector2d s, e;
  c.getFitTangents(s, e);
  EXPECT_TRUE(s.isEqualTo(QeGeVector2d(0, 1)));
  EXPECT_TRUE(c.evalPoint(c.endParam()).isEqualTo(QeGePoint2d(0, 4)));

  QeGeNurbCurve2d plain;
  plain.set(3, bezier, ctrl, {}, false);
  QeGeMatrix2d stretch;
  stretch(0, 0) = 2.0;
  plain.transformBy(stretch);
  EXPECT_FALSE(plain.hasFitData());
  EXPECT_TRUE(plain.controlPointAt(1).isEqualTo(QeGePoint2d(2, 2)));
  EXPECT_TRUE(plain.evalPoint(0.5).isEqualTo(QeGePoint2d(4, 1.5)));
}

// Weights through the public class: setting one makes the curve rational.
TEST(QeGeNurbCurve2d, WeightsThroughThePublicClass)
{
  QeGeNurbCurve2d c;
  c.set(3, QeGeKnotVector(8, std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}.data()),
        points2d({{0, 0}, {1, 2}, {3, 2}, {4, 0}}), {});
  EXPECT_FALSE(c.isRational());
  c.setWeightAt(2, 3.0);
  ASSERT_TRUE(c.isRational());
  EXPECT_EQ(c.weightAt(2), 3.0);
  EXPECT_EQ(c.weightAt(0), 1.0);
  EXPECT_TRUE(c.controlPointAt(2).isEqualTo(QeGePoint2d(3, 2)));
}

} // namespace

// The plane curve answers straightness and splits through its 3D work; the
// pieces are plane curves again and meet where the curve was split.
TEST(QeGeNurbCurve2d, StraightnessAndSplitPiecesAreTwoDimensional)
{
  const QeGeKnotVector bezier = knotsOf({0, 0, 0, 0, 1, 1, 1, 1});
  QeGeNurbCurve2d straight;
  straight.set(3, bezier, points2d({{0, 1}, {1, 2}, {2, 3}, {3, 4}}), {}, false);
  QeGeLine2d line;
  ASSERT_TRUE(straight.isLinear(line));
  EXPECT_TRUE(line.isOn(QeGePoint2d(10, 11)));
  QeGeNurbCurve2d arch;
  arch.set(3, bezier, points2d({{0, 0}, {1, 2}, {3, 2}, {4, 0}}), {}, false);
  EXPECT_FALSE(arch.isLinear(line));

  QeGeCurve2d* first = nullptr;
  QeGeCurve2d* second = nullptr;
  arch.getSplitCurves(0.5, first, second);
  std::unique_ptr<QeGeCurve2d> a(first), b(second);
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(a->isKindOf(QeGe::kNurbCurve2d) && b->isKindOf(QeGe::kNurbCurve2d));
  const auto* na = static_cast<const QeGeNurbCurve2d*>(a.get());
  const auto* nb = static_cast<const QeGeNurbCurve2d*>(b.get());
  QeGePoint2d aStart, aEnd, bStart, bEnd;
  ASSERT_TRUE(na->hasStartPoint(aStart) && na->hasEndPoint(aEnd) && nb->hasStartPoint(bStart) &&
              nb->hasEndPoint(bEnd));
  EXPECT_TRUE(aStart.isEqualTo(QeGePoint2d(0, 0)));
  EXPECT_TRUE(aEnd.isEqualTo(QeGePoint2d(2, 1.5)));
  EXPECT_TRUE(bStart.isEqualTo(QeGePoint2d(2, 1.5)));
  EXPECT_TRUE(bEnd.isEqualTo(QeGePoint2d(4, 0)));
  // Outside the curve: no pieces, and the 3D curve's error.
  RecordingErrors errors;
  arch.getSplitCurves(1.5, first, second);
  EXPECT_FALSE(first);
  EXPECT_FALSE(second);
  EXPECT_EQ(errors.codes(), std::vector<int>({5}));
}

namespace {

// What the 2D curve does not offer reports "not implemented" by name; with
// the error function returning, it answers false and changes nothing.
TEST(QeGeNurbCurve2d, OperationsItDoesNotOfferReportThemselves)
{
  QeGeNurbCurve2d curve;
  curve.set(1, knotsOf({0, 0, 1, 1}), points2d({{0, 0}, {4, 0}}), QeGeDoubleArray());
  QeGePoint2dArray fit;
  QeGeTolerance tol;
  bool tangents = false;
  QeGeVector2d start, end;
  int parameterization = 0;
  QeGeDoubleArray params;
  const struct
  {
    std::function<void()> call;
    const char16_t* method;
  } cases[] = {
    {[&] { curve.getFitData(fit, tol, tangents, start, end); }, u"getFitData"},
    {[&] { curve.getFitData(fit, tol, tangents, start, end, parameterization); }, u"getFitData"},
    {[&] { curve.getFitKnotParameterization(parameterization); }, u"getFitKnotParameterization"},
    {[&] { curve.evalMode(); }, u"evalMode"},
    {[&] { curve.getParamsOfC1Discontinuity(params); }, u"getParamsOfC1Discontinuity"},
    {[&] { curve.getParamsOfG1Discontinuity(params); }, u"getParamsOfG1Discontinuity"},
    {[&] { curve.setEvalMode(true); }, u"setEvalMode"},
    {[&] { curve.makeNonPeriodic(); }, u"makeNonPeriodic"},
    {[&] { curve.makeOpen(); }, u"makeOpen"},
    {[&] { curve.setFitData(3, points2d({{0, 0}, {1, 1}}), tol); }, u"setFitData"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(notImplementedText(c.call),
              std::u16string(u"Not implemented yet method QeGe_NurbCurve2dImpl::") + c.method + u" for Ge type kNurbCurve2d");
  RecordingErrors errors;
  EXPECT_FALSE(curve.getFitData(fit, tol, tangents, start, end));
  EXPECT_FALSE(curve.evalMode());
  curve.makeOpen();
  curve.setFitData(3, points2d({{0, 0}, {1, 1}}), tol);
  EXPECT_FALSE(curve.hasFitData());
  EXPECT_EQ(curve.numControlPoints(), 2);
  EXPECT_TRUE(curve.evalPoint(1.0).isEqualTo(QeGePoint2d(4, 0)));
}

}  // namespace
