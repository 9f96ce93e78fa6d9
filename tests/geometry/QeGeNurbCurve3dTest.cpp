// The B-spline basis routines, the spline-library adapter and the 3D NURBS
// curve: knot forms, fit-point interpolation, evaluation and the operations
// built on the library.
#include "GeTestSupport.h"

#include "geometry/QeGeBoundBlock3d.h"
#include "geometry/QeGeInterval.h"
#include "geometry/QeGeLine3d.h"
#include "geometry/QeGeLineSeg3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGeNurbCurve2d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "geometry/QeGePolyline2d.h"
#include "geometry/QeGePolyline3d.h"
#include "geometry/QeGePlane.h"
#include "geometry/QeGePosition3d.h"
#include "geometry/curves/QeGeBasisFunctions.h"
#include "geometry/curves/QeGeMatrix.h"
#include "geometry/curves/QeGe_NurbCurve3dImpl.h"
#include "geometry/spline/QeGeSislAdapter.h"
#include "kernel/QeError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

QeGe_NurbCurve3dImpl* implOf(const QeGeNurbCurve3d& c) { return static_cast<QeGe_NurbCurve3dImpl*>(c.impl()); }

TEST(QeGeBasisFunctions, KnotSpanSearch)
{
  const QeGeKnotVector k = knotsOf({0, 0, 0, 0, 1, 2, 3, 3, 3, 3});
  struct Case { double u; int span; } cases[] = {
    {3.0, 5}, {3.0 + 1e-11, 5}, {3.1, -1}, {0.0, 3}, {1.0, 4}, {2.5, 5}, {-1e-11, 3}, {-0.1, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(qeGeFindKnotSpan(c.u, k, 3), c.span) << "u=" << c.u;
}

// Over several knot vectors (clamped, repeated inner knots, unclamped):
// the nonzero functions sum to one, the single-function routines agree with
// the all-at-once routine, and derivatives match central differences.
TEST(QeGeBasisFunctions, PartitionOfUnityAndDerivatives)
{
  struct Case { std::vector<double> knots; int p; } cases[] = {
    {{0, 0, 0, 0, 1, 2, 3, 3, 3, 3}, 3},
    {{0, 0, 0, 1, 1, 2, 4, 4, 4}, 2},
    {{0, 0, 0, 0, 2, 2, 2, 5, 5, 5, 5}, 3},
    {{-2, -1, 0, 1, 2, 3, 4, 5, 6}, 2},
    {{0, 0, 1, 1}, 1},
  };
  for (const Case& c : cases) {
    const QeGeKnotVector k = knotsOf(c.knots);
    const int p = c.p;
    const double a = c.knots[p], b = c.knots[c.knots.size() - p - 1];
    for (int s = 0; s <= 40; ++s) {
      const double u = a + (b - a) * s / 40.0;
      double** m = nullptr;
      const int span = qeGeBasisFunctionsWithDerivs(k, p, u, std::min(p, 2), m);
      ASSERT_GE(span, p) << u;
      ASSERT_NE(m, nullptr);
      double sum = 0.0;
      for (int j = 0; j <= p; ++j) {
        sum += m[0][j];
        const int i = span - p + j;
        EXPECT_NEAR(m[0][j], qeGeBasisFunction(k, i, p, u), 1e-12);
        const bool interior = u > a + 1e-4 && u < b - 1e-4;
        bool nearKnot = false;
        for (double kv : c.knots)
          nearKnot = nearKnot || std::fabs(kv - u) < 1e-4;
        if (interior && !nearKnot) {
          const double h = 1e-6;
          const double fd = (qeGeBasisFunction(k, i, p, u + h) - qeGeBasisFunction(k, i, p, u - h)) / (2 * h);
          EXPECT_NEAR(m[1][j], fd, 1e-5) << "u=" << u << " i=" << i;
          EXPECT_NEAR(qeGeBasisFunctionDeriv(k, i, p, u), m[1][j], 1e-9);
          if (p >= 2) {
            const double fd2 =
              (qeGeBasisFunctionDeriv(k, i, p, u + h) - qeGeBasisFunctionDeriv(k, i, p, u - h)) / (2 * h);
            EXPECT_NEAR(qeGeBasisFunctionDeriv2(k, i, p, u), fd2, 1e-4);
            EXPECT_NEAR(m[2][j], qeGeBasisFunctionDeriv2(k, i, p, u), 1e-8);
          }
        }
      }
      EXPECT_NEAR(sum, 1.0, 1e-12) << "u=" << u;
      qeGeFreeRowMatrix(m);
      EXPECT_EQ(m, nullptr);
    }
  }
}

TEST(QeGeBasisFunctions, RefusesBadRequestsWithoutAMatrix)
{
  const QeGeKnotVector k = knotsOf({0, 0, 0, 0, 1, 1, 1, 1});
  double** m = nullptr;
  EXPECT_EQ(qeGeBasisFunctionsWithDerivs(k, 3, 1.5, 0, m), -1);
  EXPECT_EQ(qeGeBasisFunctionsWithDerivs(k, 3, 0.5, 4, m), -1);
  EXPECT_EQ(qeGeBasisFunctionsWithDerivs(k, 3, 0.5, -1, m), -1);
  EXPECT_EQ(m, nullptr);
  // The end parameter belongs to the last span; empty spans after it drop out.
  EXPECT_DOUBLE_EQ(qeGeBasisFunction(k, 3, 3, 1.0), 1.0);
  EXPECT_DOUBLE_EQ(qeGeBasisFunction(k, 4, 0, 1.0), 1.0);
  EXPECT_DOUBLE_EQ(qeGeBasisFunction(k, 4, 1, 1.0), 0.0);
  // A single-knot matrix still has p + 1 rows.
  ASSERT_EQ(qeGeBasisFunctionsWithDerivs(k, 3, 0.25, 0, m), 3);
  EXPECT_NE(m[3], nullptr);
  EXPECT_EQ(m[4], nullptr);
  qeGeFreeRowMatrix(m);
}

TEST(QeGeSislAdapter, ReportsFailuresAs144)
{
  RecordingErrors errors;
  const double knots[] = {0, 0, 1, 1};
  const double coefs[] = {0, 0, 0, 1, 1, 1};
  // More order than control points.
  EXPECT_EQ(QeGeSisl::makeCurve(2, 3, knots, coefs, false, 3), nullptr);
  ASSERT_EQ(errors.codes(), std::vector<int>({144}));
  SISLCurve* c = QeGeSisl::makeCurve(2, 2, knots, coefs, false, 3);
  ASSERT_NE(c, nullptr);
  double s = -1, e = -1;
  EXPECT_TRUE(QeGeSisl::parameterRange(c, s, e));
  EXPECT_EQ(s, 0.0);
  EXPECT_EQ(e, 1.0);
  double len = 0.0;
  EXPECT_TRUE(QeGeSisl::length(c, 1e-9, len));
  EXPECT_NEAR(len, std::sqrt(3.0), 1e-9);
  // Picking a part outside the range fails loudly rather than giving garbage.
  EXPECT_EQ(QeGeSisl::pickPart(c, 2.0, 3.0), nullptr);
  EXPECT_EQ(errors.codes().size(), 2u);
  QeGeSisl::release(c);
  EXPECT_EQ(c, nullptr);
}

// Knot vectors that describe no curve are refused before the library sees
// them: it would compact them in place with overlapping copies.
TEST(QeGeSislAdapter, RefusesKnotVectorsThatDescribeNoCurve)
{
  const double big = 61542845582653664.0; // an ellipse's interval at this magnitude collapses by rounding
  const double nan = std::nan("");
  struct Case {
    const char* what;
    std::vector<double> knots;
  } cases[] = {
      {"interior knot repeated past the order", {0, 0, 0, 1, 1, 1, 1, 2, 2, 2}},
      {"collapsed by rounding", {-big, -big, -big, -big, -big, -big, -big, -big + 8, -big + 8, -big + 8}},
      {"decreasing", {0, 0, 0, 2, 1, 3, 4, 5, 5, 5}},
      {"not a number", {0, 0, 0, nan, 1, 2, 3, 4, 4, 4}},
      {"empty domain", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
  };
  std::vector<double> coefs(7 * 3, 1.0);
  for (const Case& c : cases) {
    RecordingErrors errors;
    EXPECT_EQ(QeGeSisl::makeCurve(7, 3, c.knots.data(), coefs.data(), false, 3), nullptr) << c.what;
    EXPECT_EQ(errors.codes(), std::vector<int>({144})) << c.what;
  }
  // A knot repeated as often as the order is a corner, not a fault.
  const std::vector<double> corner = {0, 0, 0, 1, 1, 1, 2, 3, 3, 3};
  RecordingErrors errors;
  SISLCurve* c = QeGeSisl::makeCurve(7, 3, corner.data(), coefs.data(), false, 3);
  EXPECT_NE(c, nullptr);
  EXPECT_TRUE(errors.codes().empty());
  QeGeSisl::release(c);
}

// A control point or a point past the squares a closest-point search takes
// drives the library's searches into their error paths, which lose what
// they allocated (and say so on stderr): the question is refused instead.
TEST(QeGeSislAdapter, ClosestPointsOfHugeCoordinatesStayOutOfTheGlobalSearch)
{
  const double pi2 = std::acos(0.0);
  const std::vector<double> knots = {0, 0, 0, pi2, pi2, 24 + pi2, 24 + pi2, 24 + 3 * pi2, 24 + 3 * pi2, 118 + 3 * pi2,
                                     118 + 3 * pi2, 118 + 5 * pi2, 118 + 5 * pi2, 142 + 5 * pi2, 142 + 5 * pi2,
                                     142 + 7 * pi2, 142 + 7 * pi2, 236 + 7 * pi2, 236 + 7 * pi2, 236 + 7 * pi2};
  struct Case {
    const char* what;
    double coordinate;  // of the eighth control point
    double point;       // x of the point sought
    bool refused;
  } cases[] = {
      {"huge control point and point", 2.2e281, 1.5e279, true},
      {"huge point", 50, 1.5e279, true},
      {"ordinary", 50, 40, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<double> coefs = {3, 0, 12, 0, 0, 12, 0, 3, 12, 0, 15, 12, 0, 27, 12, 0, 30, 12,
                                       3, 30, 12, c.coordinate, 30, 12, 97, 30, 12, 100, 30, 12, 100, 27, 12,
                                       100, 15, 12, 100, 3, 12, 100, 0, 12, 97, 0, 12, 50, 0, 12, 3, 0, 12};
    SISLCurve* curve = QeGeSisl::makeCurve(17, 3, knots.data(), coefs.data(), false, 3);
    ASSERT_NE(curve, nullptr);
    const double point[3] = {c.point, 30, 12};
    double param = -1.0, distance = 0.0;
    RecordingErrors errors;
    testing::internal::CaptureStderr();
    EXPECT_EQ(QeGeSisl::closestParam(curve, point, 1e-10, param, distance), !c.refused);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(errors.codes(), c.refused ? std::vector<int>({144}) : std::vector<int>());
    if (!c.refused) {
      EXPECT_GE(param, 0.0);
      EXPECT_LE(param, knots.back());
    }
    QeGeSisl::release(curve);
  }
}

// A control point far beyond any drawing's size, though its square does not
// overflow, or a weight of 0 or next to it, overflows the searches, whose
// error paths lose what they allocated: the question is refused. Without
// them the point on the curve is found.
TEST(QeGeSislAdapter, ClosestPointsOfFarControlPointsOrPolesAreRefused)
{
  const double pi2 = std::acos(0.0);
  const std::vector<double> knots = {0, 0, 0, 94, 94, 94 + pi2, 94 + pi2, 118 + pi2, 118 + pi2, 118 + 2 * pi2,
                                     118 + 2 * pi2, 212 + 2 * pi2, 212 + 2 * pi2, 212 + 3 * pi2, 212 + 3 * pi2,
                                     236 + 3 * pi2, 236 + 3 * pi2, 236 + 4 * pi2, 236 + 4 * pi2, 236 + 4 * pi2};
  struct Case {
    double far;        // z of the fourteenth point
    bool zeroWeight;   // the thirteenth point at weight 0: a pole
    bool tinyWeight;   // the first point at weight 1.7e-307: as near one
  } cases[] = {{-1.4536774485912138e+135, false, false}, {-8.830091396589757e+100, false, false},
               {-5.063510404054987e+84, false, false}, {0.0, true, false}, {0.0, false, true},
               {0.0, false, false}};
  for (const Case& k : cases) {
    const double far = k.far;
    SCOPED_TRACE(testing::Message() << far << (k.zeroWeight ? ", pole" : "") << (k.tinyWeight ? ", tiny weight" : ""));
    // Homogeneous points, as a damaged file gave them: the corners' arcs
    // carry weight sqrt(1/2).
    const std::vector<double> coefs = {3, 0, 0, 1, 50.00004768371582, 0, 0, 1.0000009536743164, 97, 0, 0, 1,
                                       70.710699166544941, -1.1102233550964931e-16, 0, 0.70710699166544944,
                                       100, 3, 0, 1, 100, 15, 0, 1, 100, 27, 0, 1,
                                       70.710678118654755, 21.213203435596427, 0, 0.70710678118654757,
                                       97, 30, 0, 1, 50, 30, 0, 1, 3, 30, 0, 1,
                                       3.3306690738754696e-16, 21.213203435596427, 0, 0.70710678118654757,
                                       0, 27, 0, 1, 0, 15, far, 1, 0, 3.0000000000000004, 0, 1,
                                       -1.1102230246251565e-16, 3.3306690738754696e-16, 0, 0.70710678118654757,
                                       2.9999999999999996, 0, 0, 1};
    std::vector<double> weighted = coefs;
    if (k.zeroWeight) std::fill(weighted.begin() + 48, weighted.begin() + 52, 0.0);
    if (k.tinyWeight) {
      weighted[0] = 5.1739078558170412e-307;
      weighted[3] = 1.7246359519390137e-307;
    }
    SISLCurve* curve = QeGeSisl::makeCurve(17, 3, knots.data(), weighted.data(), true, 3);
    ASSERT_NE(curve, nullptr);
    const double point[3] = {38.030151085250772, 0, 0};
    double param = -1.0, distance = -1.0;
    const bool refused = far != 0.0 || k.zeroWeight || k.tinyWeight;
    RecordingErrors errors;
    testing::internal::CaptureStderr();
    EXPECT_EQ(QeGeSisl::closestParam(curve, point, 1e-10, param, distance), !refused);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(errors.codes(), refused ? std::vector<int>({144}) : std::vector<int>());
    if (!refused) {
      double at[3] = {};
      ASSERT_TRUE(QeGeSisl::evaluate(curve, param, 0, at));
      EXPECT_NEAR(at[0], point[0], 1e-6);
      EXPECT_NEAR(at[1], 0.0, 1e-9);
    }
    QeGeSisl::release(curve);
  }
}

// An infinite tolerance (a control box too wide to measure gives one) or a
// point that is not finite sends the searches into error paths that leak:
// a curve's question is refused with the spline error, a surface's local
// search fails quietly so that its global search can answer.
TEST(QeGeSislAdapter, SearchesRefuseQuestionsThatAreNotFinite)
{
  const double knots[] = {0, 0, 12, 12};
  const double coefs[] = {3, 0, 0, 3, 0, 12};
  SISLCurve* c = QeGeSisl::makeCurve(2, 2, knots, coefs, false, 3);
  ASSERT_NE(c, nullptr);
  const double inf = HUGE_VAL, nan = std::nan("");
  struct Case {
    const char* what;
    double tol;
    double x;
  } cases[] = {{"infinite tolerance", inf, 3}, {"tolerance not a number", nan, 3}, {"point not finite", 1e-10, nan}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const double point[3] = {k.x, 0, 0};
    RecordingErrors errors;
    double param = -1, distance = -1;
    EXPECT_FALSE(QeGeSisl::closestParam(c, point, k.tol, param, distance));
    EXPECT_EQ(errors.codes(), std::vector<int>({144}));
  }
  {
    RecordingErrors errors;
    double length = -1;
    bool degenerate = true;
    EXPECT_FALSE(QeGeSisl::length(c, inf, length));
    EXPECT_FALSE(QeGeSisl::isClosed(c, nan));
    EXPECT_FALSE(QeGeSisl::isDegenerate(c, inf, degenerate));
    EXPECT_EQ(errors.codes(), std::vector<int>({144, 144, 144}));
  }
  const double knotsU[] = {0, 0, 1, 1}, knotsV[] = {0, 0, 12, 12};
  const double net[] = {3, 0, 0, 50, 0, 0, 3, 0, 12, 50, 0, 12};
  SISLSurf* s = QeGeSisl::makeSurface(2, 2, 2, 2, knotsU, knotsV, net, false);
  ASSERT_NE(s, nullptr);
  const double point[3] = {3, 0, 0};
  double param[2] = {-1, -1}, distance = -1;
  RecordingErrors errors;
  EXPECT_FALSE(QeGeSisl::closestParamLocal(s, point, inf, param, distance));
  EXPECT_TRUE(errors.codes().empty());
  bool foundPoint = true, foundCurve = true;
  double a[2], b[2];
  EXPECT_FALSE(QeGeSisl::closestParamsAll(s, point, inf, foundPoint, a, foundCurve, b));
  EXPECT_FALSE(foundPoint || foundCurve);
  EXPECT_EQ(errors.codes(), std::vector<int>({144}));
  QeGeSisl::release(s);
  QeGeSisl::release(c);
}

// A domain as narrow as a damaged file's 1e-307 overflows the searches'
// Newton steps, whose error path leaks: a curve's question is refused, a
// surface's searches find nothing.
TEST(QeGeSislAdapter, SearchesStayOutOfDomainsTooNarrowToComputeOn)
{
  const double narrow = 6.6752226365194996e-308;
  const double knots[] = {0, 0, narrow, narrow};
  const double coefs[] = {3, 0, 0, 3, 0, 12};
  SISLCurve* c = QeGeSisl::makeCurve(2, 2, knots, coefs, false, 3);
  ASSERT_NE(c, nullptr);
  // A narrow span inside an ordinary domain.
  const double inner[] = {0, 0, 0, 5.2289235674919233e-307, 5.2289235674919233e-307, 95, 95, 95};
  const double inner3[] = {3, 0, 0, 50, 0, 0, 97, 0, 0, 100, 3, 0, 100, 15, 0};
  SISLCurve* d = QeGeSisl::makeCurve(5, 3, inner, inner3, false, 3);
  ASSERT_NE(d, nullptr);
  const double point[3] = {3, 0, 0};
  RecordingErrors errors;
  testing::internal::CaptureStderr();
  double param = -1, distance = -1;
  EXPECT_FALSE(QeGeSisl::closestParam(c, point, 1e-10, param, distance));
  EXPECT_FALSE(QeGeSisl::closestParam(d, point, 1e-10, param, distance));
  EXPECT_EQ(errors.codes(), std::vector<int>({144, 144}));
  QeGeSisl::release(d);
  errors.codes().clear();
  const double knotsU[] = {0, 0, 1, 1};
  const double net[] = {3, 0, 0, 50, 0, 0, 3, 0, 12, 50, 0, 12};
  SISLSurf* s = QeGeSisl::makeSurface(2, 2, 2, 2, knotsU, knots, net, false);
  ASSERT_NE(s, nullptr);
  double par[2] = {-1, -1};
  EXPECT_FALSE(QeGeSisl::closestParamLocal(s, point, 1e-10, par, distance));
  bool foundPoint = true, foundCurve = true;
  double a[2], b[2];
  EXPECT_TRUE(QeGeSisl::closestParamsAll(s, point, 1e-5, foundPoint, a, foundCurve, b));
  EXPECT_FALSE(foundPoint || foundCurve);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(errors.codes().empty());
  QeGeSisl::release(s);
  QeGeSisl::release(c);
}

// A surface's control point far beyond any drawing's size overflows the
// global search as a curve's does: it finds nothing, without an error, and
// the local answer stands.
TEST(QeGeSislAdapter, SurfacesOfFarControlPointsStayOutOfTheGlobalSearch)
{
  const double knotsU[] = {0, 0, 1, 1}, knotsV[] = {0, 0, 12, 12};
  const double net[] = {3, 0, 0, 50, 9.7597922412955997e+222, 0, 3, 0, 12, 50, 0, 12};
  SISLSurf* s = QeGeSisl::makeSurface(2, 2, 2, 2, knotsU, knotsV, net, false);
  ASSERT_NE(s, nullptr);
  const double point[3] = {3, 0, 0};
  bool foundPoint = true, foundCurve = true;
  double a[2], b[2];
  RecordingErrors errors;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(QeGeSisl::closestParamsAll(s, point, 1e-5, foundPoint, a, foundCurve, b));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(foundPoint || foundCurve);
  EXPECT_TRUE(errors.codes().empty());
  QeGeSisl::release(s);
}

// A parameter that is not a number drives the library into its error path,
// which loses what it allocated (and says so on stderr): it is refused first,
// and the parameters around it, out of range or infinite, still evaluate.
TEST(QeGeSislAdapter, EvaluatingAtNotANumberStaysOutOfTheLibrary)
{
  const double knots[] = {0, 0, 0, 2, 2, 5, 5, 5};
  const double coefs[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 2, 1, 0, 3, 0, 0};
  SISLCurve* c = QeGeSisl::makeCurve(5, 3, knots, coefs, false, 3);
  ASSERT_NE(c, nullptr);
  double out[6] = {};
  for (int deriv : {0, 1}) {
    RecordingErrors errors;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(QeGeSisl::evaluate(c, std::nan(""), deriv, out));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(errors.codes(), std::vector<int>({144}));
  }
  RecordingErrors errors;
  EXPECT_TRUE(QeGeSisl::evaluate(c, 5.0, 1, out));
  EXPECT_DOUBLE_EQ(out[0], 3.0);
  EXPECT_TRUE(QeGeSisl::evaluate(c, -1.0, 0, out));
  EXPECT_TRUE(QeGeSisl::evaluate(c, HUGE_VAL, 0, out));
  EXPECT_TRUE(errors.codes().empty());
  QeGeSisl::release(c);
}

TEST(QeGeNurbCurve3d, KnotForms)
{
  const QeGePoint3dArray P = pointsOf({{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}});
  {
    QeGeNurbCurve3d c;
    c.set(3, knotsOf({0, 0, 0, 0, 1, 1, 1, 1}), P, {});
    EXPECT_EQ(c.numKnots(), 8);
    EXPECT_EQ(c.startParam(), 0.0);
    EXPECT_EQ(c.endParam(), 1.0);
    const QeGePoint3d mid = c.evalPoint(0.5);
    EXPECT_NEAR(mid.x, 2.0, 1e-12);
    EXPECT_NEAR(mid.y, 1.5, 1e-12);
    // Past the end of an open curve: the end point.
    EXPECT_TRUE(c.evalPoint(7.0).isEqualTo(QeGePoint3d(4, 0, 0)));
  }
  {
    QeGeNurbCurve3d c;
    c.set(3, knotsOf({0, 1, 2, 3}), P, {});
    const std::vector<double> expected = {0, 0, 0, 0, 3, 3, 3, 3};
    ASSERT_EQ(c.numKnots(), 8);
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(c.knots()[i], expected[i]);
  }
  {
    QeGeNurbCurve3d c;
    c.set(2, knotsOf({0, 1, 2, 3, 4}), P, {}, true);
    EXPECT_EQ(c.numControlPoints(), 6);
    EXPECT_EQ(c.numKnots(), 9);
    double period = 0.0;
    EXPECT_TRUE(c.isPeriodic(period));
    EXPECT_NEAR(period, 4.0, 1e-12);
    // Beyond the end of a periodic curve: one period earlier.
    EXPECT_TRUE(c.evalPoint(5.0).isEqualTo(c.evalPoint(1.0), QeGeTolerance(1e-9, 1e-9)));
  }
  {
    // An unclamped vector is cut to its domain: same shape, clamped ends.
    const std::vector<double> raw = {0, 1, 2, 3.5, 4, 6, 7, 9};
    const QeGeKnotVector k = knotsOf(raw);
    QeGeNurbCurve3d c;
    c.set(3, k, P, {});
    EXPECT_EQ(c.startParam(), 3.0 + 0.5);
    EXPECT_EQ(c.endParam(), 4.0);
    EXPECT_EQ(c.knots()[0], c.knots()[3]);
    for (int s = 0; s <= 8; ++s) {
      const double u = 3.5 + 0.5 * s / 8;
      QeGePoint3d expect(0, 0, 0);
      for (int i = 0; i < 4; ++i) {
        const double b = qeGeBasisFunction(k, i, 3, u);
        expect += QeGeVector3d(P[i].x, P[i].y, P[i].z) * b;
      }
      EXPECT_TRUE(c.evalPoint(u).isEqualTo(expect, QeGeTolerance(1e-12, 1e-12))) << u;
    }
  }
  {
    RecordingErrors errors;
    QeGeNurbCurve3d c;
    c.set(2, knotsOf({0, 1, 2, 3, 4}), P, {}, false);
    c.set(3, knotsOf({0, 1, 0.5, 1, 1, 1, 1, 1}), P, {});
    QeGeDoubleArray w;
    w.append(1.0);
    c.set(3, knotsOf({0, 0, 0, 0, 1, 1, 1, 1}), P, w);
    EXPECT_EQ(errors.codes(), std::vector<int>({144, 144, 144}));
  }
}

TEST(QeGeNurbCurve3d, RationalQuarterCircle)
{
  const double h = std::sqrt(0.5);
  QeGeDoubleArray w;
  for (double x : {1.0, h, 1.0})
    w.append(x);
  QeGeNurbCurve3d c;
  c.set(2, knotsOf({0, 0, 0, 1, 1, 1}), pointsOf({{1, 0, 0}, {1, 1, 0}, {0, 1, 0}}), w);
  EXPECT_TRUE(c.isRational());
  EXPECT_NEAR(c.weightAt(1), h, 1e-15);
  for (int i = 0; i <= 10; ++i)
    EXPECT_NEAR(c.evalPoint(i / 10.0).distanceTo(QeGePoint3d::kOrigin), 1.0, 1e-12);
  EXPECT_NEAR(c.length(QeGeTolerance(1e-9, 1e-9)), std::acos(-1.0) / 2, 1e-6);
  EXPECT_EQ(thrownCode([&] { c.controlPointAt(3); }), eQeInvalidIndex);
}

// A length asked with no tolerance, or one finer than the default, is the
// default's: the subdivision stops there instead of going ever deeper.
TEST(QeGeNurbCurve3d, LengthToleranceHasAFloor)
{
  const double h = std::sqrt(0.5);
  QeGeDoubleArray w;
  for (double x : {1.0, h, 1.0})
    w.append(x);
  QeGeNurbCurve3d c;
  c.set(2, knotsOf({0, 0, 0, 1, 1, 1}), pointsOf({{1, 0, 0}, {1, 1, 0}, {0, 1, 0}}), w);
  const double floor = c.length(0.0, 1.0, QeGeTolerance(1e-10, 1e-10));
  for (double tol : {0.0, 1e-12})
    EXPECT_EQ(c.length(0.0, 1.0, QeGeTolerance(tol, tol)), floor) << tol;
  EXPECT_NEAR(floor, std::acos(-1.0) / 2, 1e-8);
}

// The fit cases: each row gives fit points and tangents and what the
// interpolated curve must show.
TEST(QeGeNurbCurve3d, InterpolatesFitPoints)
{
  {
    // No tangents: the ends are free.
    QeGeNurbCurve3d c;
    c.setFitData(3, pointsOf({{0, 0, 0}, {10, 0, 0}}), QeGeTolerance());
    EXPECT_TRUE(c.hasFitData());
    ASSERT_EQ(c.numKnots(), 8);
    const std::vector<double> expected = {0, 0, 0, 0, 10, 10, 10, 10};
    for (int i = 0; i < 8; ++i)
      EXPECT_NEAR(c.knots()[i], expected[i], 1e-12);
    ASSERT_EQ(c.numControlPoints(), 4);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(c.controlPointAt(i).y, 0.0, 1e-12);
      EXPECT_NEAR(c.controlPointAt(i).z, 0.0, 1e-12);
    }
    EXPECT_NEAR(c.evalPoint(2.5).x, 2.5, 1e-9);
  }
  {
    QeGeNurbCurve3d c;
    c.setFitData(pointsOf({{0, 0, 0}, {10, 0, 0}}), QeGeVector3d(0, 1, 0), {});
    ASSERT_EQ(c.numControlPoints(), 4);
    EXPECT_TRUE(c.controlPointAt(1).isEqualTo(QeGePoint3d(0, 10.0 / 3.0, 0)));
    // The zero end tangent given with it is honoured too: the curve comes
    // to rest at its end.
    EXPECT_TRUE(c.controlPointAt(2).isEqualTo(QeGePoint3d(10, 0, 0)));
    QeGeVector3d start, end;
    bool startDefined = false, endDefined = false;
    EXPECT_TRUE(c.getFitTangents(start, end, startDefined, endDefined));
    EXPECT_TRUE(startDefined && endDefined);
  }
  {
    const QeGePoint3dArray F = pointsOf({{0, 0, 0}, {3, 4, 0}, {7, 1, 2}, {9, 6, -1}, {12, 2, 0}});
    QeGeNurbCurve3d c;
    c.setFitData(F, QeGeVector3d(1, 0, 0), QeGeVector3d(0, -1, 0));
    for (std::uint32_t i = 0; i < F.length(); ++i) {
      const double t = c.paramOf(F[i]);
      EXPECT_TRUE(c.evalPoint(t).isEqualTo(F[i], QeGeTolerance(1e-9, 1e-9))) << i;
    }
    QeGeVector3dArray d;
    c.evalPoint(c.startParam(), 1, d);
    ASSERT_EQ(d.length(), 1);
    EXPECT_NEAR(d[0].y, 0.0, 1e-9);
    EXPECT_GT(d[0].x, 0.0);
  }
  {
    // Coincident neighbours leave no parameter span: reported, not garbage.
    RecordingErrors errors;
    QeGeNurbCurve3d c;
    c.setFitData(pointsOf({{0, 0, 0}, {0, 0, 0}, {1, 1, 0}}), {}, {});
    EXPECT_EQ(c.numControlPoints(), 0);
    EXPECT_EQ(errors.codes(), std::vector<int>({144}));
  }
}

// Each edit of the fit data makes the curve interpolate the new data.
TEST(QeGeNurbCurve3d, FitDataEditsRebuildTheCurve)
{
  const auto passesThrough = [](const QeGeNurbCurve3d& c, const QeGePoint3d& p) {
    return c.evalPoint(c.paramOf(p)).isEqualTo(p, QeGeTolerance(1e-9, 1e-9));
  };
  QeGeNurbCurve3d empty;
  QeGeTolerance tol;
  QeGeVector3d start, end;
  EXPECT_FALSE(empty.setFitTolerance(QeGeTolerance(0.1, 0.1)));
  EXPECT_FALSE(empty.setFitTangents(QeGeVector3d(1, 0, 0), QeGeVector3d(1, 0, 0)));
  EXPECT_FALSE(empty.getFitTolerance(tol));
  EXPECT_FALSE(empty.setFitPointAt(0, QeGePoint3d()));
  EXPECT_TRUE(empty.addFitPointAt(0, QeGePoint3d(1, 1, 1)));
  EXPECT_EQ(empty.numFitPoints(), 1);

  QeGeNurbCurve3d c;
  c.setFitData(3, pointsOf({{0, 0, 0}, {5, 3, 0}, {10, 0, 0}}), QeGeTolerance());
  ASSERT_GT(c.numControlPoints(), 0);

  // Moving a point: the curve passes through its new place.
  EXPECT_FALSE(c.setFitPointAt(3, QeGePoint3d()));
  EXPECT_TRUE(c.setFitPointAt(1, QeGePoint3d(5, -4, 1)));
  EXPECT_TRUE(passesThrough(c, QeGePoint3d(5, -4, 1)));

  // Adding: at an index up to the count; equal to its neighbour, nothing.
  EXPECT_FALSE(c.addFitPointAt(4, QeGePoint3d(20, 0, 0)));
  EXPECT_FALSE(c.addFitPointAt(-1, QeGePoint3d(20, 0, 0)));
  EXPECT_TRUE(c.addFitPointAt(3, QeGePoint3d(10, 0, 0)));
  EXPECT_EQ(c.numFitPoints(), 3);
  EXPECT_TRUE(c.addFitPointAt(3, QeGePoint3d(15, 5, 0)));
  EXPECT_EQ(c.numFitPoints(), 4);
  EXPECT_TRUE(c.endPoint().isEqualTo(QeGePoint3d(15, 5, 0), QeGeTolerance(1e-9, 1e-9)));
  EXPECT_TRUE(c.addFitPointAt(1, QeGePoint3d(2, 2, 0)));
  QeGePoint3d at;
  ASSERT_TRUE(c.getFitPointAt(1, at));
  EXPECT_EQ(at, QeGePoint3d(2, 2, 0));
  EXPECT_TRUE(passesThrough(c, QeGePoint3d(2, 2, 0)));

  // Deleting: the curve ends at the new last point.
  EXPECT_FALSE(c.deleteFitPointAt(5));
  EXPECT_TRUE(c.deleteFitPointAt(4));
  EXPECT_EQ(c.numFitPoints(), 4);
  EXPECT_TRUE(c.endPoint().isEqualTo(QeGePoint3d(10, 0, 0), QeGeTolerance(1e-9, 1e-9)));

  // Tangents: given ones set the end directions; both flags answered.
  EXPECT_FALSE(c.getFitTangents(start, end));
  ASSERT_TRUE(c.setFitTangents(QeGeVector3d(0, 1, 0), QeGeVector3d(0, -1, 0)));
  bool startDefined = false, endDefined = false;
  EXPECT_TRUE(c.getFitTangents(start, end, startDefined, endDefined));
  EXPECT_TRUE(startDefined && endDefined);
  QeGeVector3dArray d;
  c.evalPoint(c.startParam(), 1, d);
  ASSERT_EQ(d.length(), 1);
  EXPECT_NEAR(d[0].normal().y, 1.0, 1e-9);
  EXPECT_TRUE(c.setFitTangents(QeGeVector3d(0, 1, 0), QeGeVector3d(), true, false));
  EXPECT_TRUE(c.getFitTangents(start, end, startDefined, endDefined));
  EXPECT_TRUE(startDefined);
  EXPECT_FALSE(endDefined);

  // Tolerance and the whole data.
  EXPECT_TRUE(c.setFitTolerance(QeGeTolerance(0.5, 0.5)));
  ASSERT_TRUE(c.getFitTolerance(tol));
  EXPECT_EQ(tol.equalPoint(), 0.5);
  QeGePoint3dArray points;
  bool tangents = false;
  ASSERT_TRUE(c.getFitData(points, tol, tangents, start, end));
  EXPECT_EQ(points.length(), 4u);
  EXPECT_TRUE(tangents);
  EXPECT_EQ(start, QeGeVector3d(0, 1, 0));
  c.setFitData(3, pointsOf({{0, 0, 0}, {4, 4, 0}}), QeGeTolerance());
  EXPECT_EQ(c.numFitPoints(), 2);
  EXPECT_TRUE(c.getFitTangents(start, end)) << "the tangents stay";
  EXPECT_TRUE(c.endPoint().isEqualTo(QeGePoint3d(4, 4, 0), QeGeTolerance(1e-9, 1e-9)));
}

TEST(QeGeNurbCurve3d, FitToleranceSmoothsWithinIt)
{
  const QeGePoint3dArray F = pointsOf({{0, 0, 0}, {5, 3, 0}, {10, 0, 0}});
  QeGeNurbCurve3d loose;
  loose.setFitData(F, {}, {}, QeGeTolerance(1e-10, 0.5));
  const QeGePoint3d near = loose.closestPointTo(F[1]);
  EXPECT_LE(near.distanceTo(F[1]), 0.5 + 1e-9);
  EXPECT_GT(near.distanceTo(F[1]), 1e-3);
  EXPECT_EQ(loose.numFitPoints(), 3);
  QeGePoint3d stored;
  static_cast<QeGe_NurbCurve3dImpl*>(loose.impl())->getFitPointAt(1, stored);
  EXPECT_TRUE(stored.isEqualTo(F[1]));

  QeGeNurbCurve3d exact;
  exact.setFitData(F, {}, {});
  EXPECT_TRUE(exact.closestPointTo(F[1]).isEqualTo(F[1], QeGeTolerance(1e-8, 1e-8)));
}

TEST(QeGeNurbCurve3d, ClosedFitAndFitDataFromACurve)
{
  {
    QeGeNurbCurve3d c;
    c.setFitData(pointsOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}), {}, {});
    implOf(c)->convertToPeriodic();
    EXPECT_EQ(c.numFitPoints(), 4);
    EXPECT_TRUE(c.isClosed());
    double period = 0.0;
    EXPECT_TRUE(c.isPeriodic(period));
    const QeGeTolerance tol(1e-9, 1e-9);
    for (const QeGePoint3d& f : {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0), QeGePoint3d(1, 1, 0)})
      EXPECT_TRUE(c.evalPoint(c.paramOf(f)).isEqualTo(f, tol));
    // Smooth across the seam.
    QeGeVector3dArray d0, d1;
    c.evalPoint(c.startParam(), 1, d0);
    c.evalPoint(c.endParam(), 1, d1);
    EXPECT_TRUE(d0[0].isEqualTo(d1[0], QeGeTolerance(1e-8, 1e-8)));
  }
  {
    // Nothing to interpolate around: reported rather than a garbage curve.
    RecordingErrors errors;
    QeGeNurbCurve3d c;
    c.setFitData(pointsOf({{1, 1, 0}, {1, 1, 0}}), {}, {});
    implOf(c)->convertToPeriodic();
    EXPECT_EQ(c.numControlPoints(), 0);
    EXPECT_FALSE(errors.codes().empty());
    EXPECT_EQ(errors.codes().front(), 144);
  }
  {
    const QeGePoint3dArray P = pointsOf({{0, 0, 0}, {1, 2, 0}, {3, 3, 1}, {5, 1, 0}, {6, 0, 0}});
    QeGeNurbCurve3d c;
    c.set(3, knotsOf({1, 1, 1, 1, 2, 3, 3, 3, 3}), P, {});
    const QeGePoint3d atTwo = c.evalPoint(2.0);
    ASSERT_TRUE(implOf(c)->buildFitData(QeGe_NurbCurve3dImpl::kChord));
    ASSERT_EQ(c.numFitPoints(), 3);
    QeGePoint3d f;
    implOf(c)->getFitPointAt(1, f);
    EXPECT_TRUE(f.isEqualTo(atTwo));
    QeGeVector3d ts, te;
    bool sd = false, ed = false;
    implOf(c)->getFitTangents(ts, te, sd, ed);
    EXPECT_TRUE(sd && ed);
    EXPECT_TRUE(ts.isEqualTo(QeGeVector3d(3, 6, 0)));
  }
}

TEST(QeGeNurbCurve3d, KnotInsertionAndOrderRaisingKeepTheShape)
{
  QeGeNurbCurve3d c;
  c.set(2, knotsOf({0, 0, 0, 1, 2, 2, 2}), pointsOf({{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 0}}), {});
  const QeGeNurbCurve3d before(c);
  implOf(c)->addKnot(1.0 + 1e-10);
  EXPECT_EQ(c.numKnots(), 7);
  implOf(c)->addKnot(0.5);
  EXPECT_EQ(c.numKnots(), 8);
  implOf(c)->elevateOrder(1);
  EXPECT_EQ(c.degree(), 3);
  for (int i = 0; i <= 20; ++i)
    EXPECT_TRUE(c.evalPoint(i / 10.0).isEqualTo(before.evalPoint(i / 10.0), QeGeTolerance(1e-9, 1e-9))) << i;
}

TEST(QeGeNurbCurve3d, KnotsLeaveCustomFitKnotsAlone)
{
  QeGeNurbCurve3d c;
  c.setFitData(pointsOf({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}), {}, {});
  QeGe_NurbCurve3dImpl* impl = implOf(c);
  impl->setFitKnots(knotsOf({0, 0, 0, 0, 2, 10, 10, 10, 10}));
  EXPECT_TRUE(c.evalPoint(2.0).isEqualTo(QeGePoint3d(1, 1, 0), QeGeTolerance(1e-9, 1e-9)));
  // Reversed, the curve's inner knot sits at 8; reading the knots must not
  // make that the parameter of the next interpolation.
  impl->reverseParam();
  EXPECT_NEAR(c.knots()[4], 8.0, 1e-12);
  impl->setFitData(pointsOf({{0, 0, 0}, {1, 2, 0}, {2, 0, 0}}), {}, {}, QeGeTolerance());
  EXPECT_NEAR(c.endParam(), 10.0, 1e-12);
  EXPECT_TRUE(c.evalPoint(2.0).isEqualTo(QeGePoint3d(1, 2, 0), QeGeTolerance(1e-9, 1e-9)));
}

TEST(QeGeNurbCurve3d, SplitTrimReverseAndCopy)
{
  QeGeNurbCurve3d c;
  c.set(3, knotsOf({0, 0, 0, 0, 1, 2, 2, 2, 2}), pointsOf({{0, 0, 0}, {1, 2, 0}, {2, -1, 1}, {4, 2, 0}, {5, 0, 0}}),
        {});
  QeGeCurve3d* a = nullptr;
  QeGeCurve3d* b = nullptr;
  // Through the public curve, as callers have it.
  static_cast<const QeGeCurve3d&>(c).getSplitCurves(0.7, a, b);
  ASSERT_TRUE(a && b);
  std::unique_ptr<QeGeCurve3d> ua(a), ub(b);
  EXPECT_TRUE(a->evalPoint(0.3).isEqualTo(c.evalPoint(0.3), QeGeTolerance(1e-12, 1e-12)));
  EXPECT_TRUE(b->evalPoint(1.5).isEqualTo(c.evalPoint(1.5), QeGeTolerance(1e-12, 1e-12)));
  const QeGeTolerance tol(1e-9, 1e-9);
  EXPECT_NEAR(a->length(tol) + b->length(tol), c.length(tol), 1e-6);
  {
    RecordingErrors errors;
    QeGeCurve3d* x = &c;
    QeGeCurve3d* y = x;
    implOf(c)->getSplitCurves(3.0, x, y);
    EXPECT_EQ(x, nullptr);
    EXPECT_EQ(y, nullptr);
    EXPECT_EQ(errors.codes(), std::vector<int>({5}));
  }
  QeGeNurbCurve3d r(c);
  implOf(r)->reverseParam();
  EXPECT_EQ(r.startParam(), c.startParam());
  EXPECT_EQ(r.endParam(), c.endParam());
  EXPECT_TRUE(r.evalPoint(r.startParam()).isEqualTo(c.evalPoint(c.endParam())));
  // The copy is deep: reversing it left the original alone.
  EXPECT_TRUE(c.evalPoint(0.0).isEqualTo(QeGePoint3d(0, 0, 0)));

  implOf(r)->hardTrimByParams(0.5, 0.5);
  EXPECT_EQ(r.numControlPoints(), 0);
  EXPECT_TRUE(r.evalPoint(1.0).isEqualTo(QeGePoint3d::kOrigin));
}

} // namespace

namespace {
TEST(QeGeNurbCurve3d, SamplingStaysBounded)
{
  QeGeNurbCurve3d point;
  point.set(3, knotsOf({0, 0, 0, 0, 1, 1, 1, 1}), pointsOf({{2, 2, 2}, {2, 2, 2}, {2, 2, 2}, {2, 2, 2}}), {});
  QeGePoint3dArray pts;
  QeGeDoubleArray params;
  static_cast<QeGe_NurbCurve3dImpl*>(point.impl())->appendSamplePoints(0.0, 1.0, 0.0, pts, &params);
  EXPECT_EQ(pts.length(), 2);
  EXPECT_EQ(params.length(), 2);

  QeGeNurbCurve3d big;
  big.set(3, knotsOf({0, 0, 0, 0, 1, 1, 1, 1}), pointsOf({{0, 0, 0}, {1e6, 2e6, 0}, {3e6, -1e6, 0}, {4e6, 0, 0}}), {});
  pts.setLogicalLength(0);
  static_cast<QeGe_NurbCurve3dImpl*>(big.impl())->appendSamplePoints(0.0, 1.0, 1e-15, pts, nullptr);
  EXPECT_GT(pts.length(), 2);
  EXPECT_LT(pts.length(), 200000);
}
} // namespace

namespace {
TEST(QeGeNurbCurve3d, TransformKeepsOrPurgesFitData)
{
  const QeGePoint3dArray fit = pointsOf({{0, 0, 0}, {2, 1, 0}, {4, 0, 1}});
  QeGeNurbCurve3d moved;
  moved.setFitData(fit, {}, {});
  moved.transformBy(QeGeMatrix3d::translation(QeGeVector3d(1, 2, 3)));
  EXPECT_TRUE(moved.hasFitData());
  EXPECT_TRUE(moved.evalPoint(moved.startParam()).isEqualTo(QeGePoint3d(1, 2, 3)));

  QeGeNurbCurve3d stretched;
  stretched.setFitData(fit, {}, {});
  const QeGePoint3d mid = stretched.evalPoint(1.0);
  QeGeMatrix3d m;
  m(0, 0) = 2.0;
  stretched.transformBy(m);
  EXPECT_FALSE(stretched.hasFitData());
  EXPECT_TRUE(stretched.evalPoint(1.0).isEqualTo(QeGePoint3d(2 * mid.x, mid.y, mid.z), QeGeTolerance(1e-9, 1e-9)));

  // A rational arc under an affine map keeps its weights.
  const double h = std::sqrt(0.5);
  QeGeDoubleArray w;
  for (double x : {1.0, h, 1.0})
    w.append(x);
  QeGeNurbCurve3d arc;
  arc.set(2, knotsOf({0, 0, 0, 1, 1, 1}), pointsOf({{1, 0, 0}, {1, 1, 0}, {0, 1, 0}}), w);
  arc.transformBy(QeGeMatrix3d::translation(QeGeVector3d(0, 0, 5)));
  EXPECT_NEAR(arc.weightAt(1), h, 1e-15);
  EXPECT_NEAR(arc.evalPoint(0.5).distanceTo(QeGePoint3d(0, 0, 5)), 1.0, 1e-12);
}
} // namespace

namespace {
TEST(QeGeNurbCurve3d, DegenerateCurveGivesItsPoint)
{
  QeGeNurbCurve3d dot;
  dot.set(3, knotsOf({0, 0, 0, 0, 1, 1, 1, 1}), pointsOf({{2, 2, 2}, {2, 2, 2}, {2, 2, 2}, {2, 2, 2}}), {});
  // A held entity is released, not leaked, when the answer replaces it.
  QeGeEntity3d* entity = new QeGePosition3d(0, 0, 0);
  ASSERT_TRUE(static_cast<QeGe_NurbCurve3dImpl*>(dot.impl())->isDegenerate(entity, QeGeTolerance()));
  ASSERT_NE(entity, nullptr);
  EXPECT_EQ(entity->type(), QeGe::kPosition3d);
  delete entity;
  QeGeEntityId dotType = QeGe::kEntity3d;
  EXPECT_TRUE(implOf(dot)->isDegenerate(dotType, QeGeTolerance()));
  EXPECT_EQ(dotType, QeGe::kPosition3d);

  QeGeNurbCurve3d line;
  line.setFitData(pointsOf({{0, 0, 0}, {1, 0, 0}}), {}, {});
  QeGeEntityId type = QeGe::kEntity3d;
  EXPECT_FALSE(implOf(line)->isDegenerate(type, QeGeTolerance()));
}
} // namespace

// What the NURBS curves keep is reachable through the public classes: the
// definition by constructor, the fit data, and the weights, whose setter
// drops the fit data and makes the curve rational first.
TEST(QeGeNurbCurve3d, DefinitionAndFitDataThroughThePublicClass)
{
  const QeGeKnotVector knots = knotsOf({0, 0, 0, 0, 1, 2, 2, 2, 2});
  const QeGePoint3dArray points = pointsOf({{0, 0, 0}, {1, 2, 0}, {2, -1, 1}, {4, 2, 0}, {5, 0, 0}});
  QeGeNurbCurve3d c(3, knots, points, {});
  EXPECT_EQ(c.order(), 4);
  EXPECT_EQ(c.knotAt(4), 1.0);
  EXPECT_EQ(c.numWeights(), 0);
  c.setControlPointAt(2, QeGePoint3d(2, -2, 1));
  EXPECT_TRUE(c.controlPointAt(2).isEqualTo(QeGePoint3d(2, -2, 1)));
  QeGeTolerance fitTol;
  EXPECT_FALSE(c.getFitTolerance(fitTol));
  EXPECT_FALSE(c.purgeFitData());

  QeGeNurbCurve3d fit;
  const QeGePoint3dArray F = pointsOf({{0, 0, 0}, {3, 4, 0}, {7, 1, 2}});
  fit.setFitData(F, QeGeVector3d(1, 0, 0), QeGeVector3d(), QeGeTolerance(0.5, 0.5));
  QeGePoint3d p;
  ASSERT_TRUE(fit.getFitPointAt(1, p));
  EXPECT_TRUE(p.isEqualTo(F[1]));
  EXPECT_FALSE(fit.getFitPointAt(3, p));
  QeGeVector3d start, end;
  EXPECT_TRUE(fit.getFitTangents(start, end));
  EXPECT_TRUE(start.isEqualTo(QeGeVector3d(1, 0, 0)));
  ASSERT_TRUE(fit.getFitTolerance(fitTol));
  EXPECT_EQ(fitTol.equalPoint(), 0.5);
  EXPECT_EQ(fit.getFitKnotParameterization(), 0);
  fit.setWeightAt(1, 2.0);
  EXPECT_FALSE(fit.hasFitData());
  ASSERT_TRUE(fit.isRational());
  EXPECT_EQ(fit.numWeights(), fit.numControlPoints());
  EXPECT_EQ(fit.weightAt(1), 2.0);
  EXPECT_EQ(fit.weightAt(0), 1.0);
  EXPECT_FALSE(fit.getFitTangents(start, end));
}

// The spline queries every spline-like curve shares, asked through the
// common class: a NURBS curve answers its definition and takes a control
// point through it; polylines and 2D curves stand under the same classes.
TEST(QeGeSplineEnt3d, SplineLikeCurvesAnswerThroughTheirCommonClass)
{
  const QeGeKnotVector knots = knotsOf({0, 0, 0, 0, 1, 2, 2, 2, 2});
  const QeGePoint3dArray points = pointsOf({{0, 0, 0}, {1, 2, 0}, {2, -1, 1}, {4, 2, 0}, {5, 0, 0}});
  QeGeNurbCurve3d nurb(3, knots, points, {});
  QeGeSplineEnt3d& spline = nurb;
  EXPECT_TRUE(spline.isKindOf(QeGe::kSplineEnt3d));
  EXPECT_FALSE(spline.isRational());
  EXPECT_EQ(spline.degree(), 3);
  EXPECT_EQ(spline.order(), 4);
  EXPECT_EQ(spline.numKnots(), 9);
  EXPECT_EQ(spline.knots().length(), 9);
  EXPECT_EQ(spline.knotAt(4), 1.0);
  EXPECT_EQ(spline.numControlPoints(), 5);
  EXPECT_EQ(spline.startParam(), 0.0);
  EXPECT_EQ(spline.endParam(), 2.0);
  EXPECT_TRUE(spline.startPoint().isEqualTo(points[0]));
  EXPECT_TRUE(spline.endPoint().isEqualTo(points[4]));
  EXPECT_FALSE(spline.hasFitData());
  // Clamped: the end point follows the last control point.
  spline.setControlPointAt(4, QeGePoint3d(6, 1, 0)).setControlPointAt(0, QeGePoint3d(-1, 0, 0));
  EXPECT_TRUE(spline.controlPointAt(4).isEqualTo(QeGePoint3d(6, 1, 0)));
  EXPECT_TRUE(nurb.evalPoint(2.0).isEqualTo(QeGePoint3d(6, 1, 0)));
  EXPECT_TRUE(nurb.evalPoint(0.0).isEqualTo(QeGePoint3d(-1, 0, 0)));

  QeGePolyline3d polyline(pointsOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));
  const QeGeSplineEnt3d& asSpline = polyline;
  EXPECT_EQ(asSpline.type(), QeGe::kPolyline3d);
  EXPECT_TRUE(asSpline.isKindOf(QeGe::kSplineEnt3d));

  QeGeNurbCurve2d flat;
  flat.set(2, knotsOf({0, 0, 0, 1, 1, 1}), QeGePoint2dArray({{0, 0}, {1, 1}, {2, 0}}), {});
  const QeGeSplineEnt2d& flatSpline = flat;
  EXPECT_EQ(flatSpline.numControlPoints(), 3);
  EXPECT_TRUE(flatSpline.isKindOf(QeGe::kSplineEnt2d));
  QeGeSegmentChain2d chain(QeGePoint2dArray({{0, 0}, {1, 0}, {1, 1}}), QeGeDoubleArray(), false);
  const QeGeSplineEnt2d& chainSpline = chain;
  EXPECT_TRUE(chainSpline.isKindOf(QeGe::kSplineEnt2d));
}

// The other ways in: a definition from buffers (weights too few refused),
// a definition stored with the fit data it came from, and a segment.
TEST(QeGeNurbCurve3d, BuffersFitDataAndSegmentsThroughThePublicClass)
{
  const QeGeKnotVector knots = knotsOf({0, 0, 0, 0, 1, 2, 2, 2, 2});
  const QeGePoint3d points[] = {{0, 0, 0}, {1, 2, 0}, {2, -1, 1}, {4, 2, 0}, {5, 0, 0}};
  const double weights[] = {1, 2, 1, 3, 1};
  const QeGeNurbCurve3d fromArrays(3, knots, pointsOf({{0, 0, 0}, {1, 2, 0}, {2, -1, 1}, {4, 2, 0}, {5, 0, 0}}),
                                   QeGeDoubleArray{1, 2, 1, 3, 1});
  const QeGeNurbCurve3d fromBuffers(3, knots, points, 5, weights, 5);
  EXPECT_TRUE(fromBuffers.isRational());
  EXPECT_EQ(fromBuffers.weightAt(3), 3.0);
  for (double t : {0.0, 0.3, 1.0, 1.7, 2.0})
    EXPECT_TRUE(fromBuffers.evalPoint(t).isEqualTo(fromArrays.evalPoint(t))) << t;
  EXPECT_FALSE(QeGeNurbCurve3d(3, knots, points, 5, nullptr, 0).isRational());
  EXPECT_THROW(QeGeNurbCurve3d(3, knots, points, 5, weights, 4), QeError_InvalidIndex);

  // Fit data kept as given beside the definition, which is not rebuilt.
  const QeGePoint3dArray F = pointsOf({{0, 0, 0}, {2, 1, 0}, {5, 0, 0}});
  QeGeNurbCurve3d both;
  both.set(3, pointsOf({{0, 0, 0}, {1, 2, 0}, {2, -1, 1}, {4, 2, 0}, {5, 0, 0}}), knots, {}, F,
           QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), true, false, false, QeGeTolerance(0.25, 0.25));
  EXPECT_EQ(both.numFitPoints(), 3);
  EXPECT_EQ(both.numControlPoints(), 5);
  const QeGeNurbCurve3d definition(3, knots, pointsOf({{0, 0, 0}, {1, 2, 0}, {2, -1, 1}, {4, 2, 0}, {5, 0, 0}}), {});
  for (double t : {0.3, 1.7})
    EXPECT_TRUE(both.evalPoint(t).isEqualTo(definition.evalPoint(t))) << t;
  EXPECT_TRUE(both.controlPointAt(2).isEqualTo(QeGePoint3d(2, -1, 1)));
  QeGeVector3d start, end;
  bool startDefined = false, endDefined = true;
  EXPECT_TRUE(both.getFitTangents(start, end, startDefined, endDefined));
  EXPECT_TRUE(startDefined);
  EXPECT_FALSE(endDefined);
  EXPECT_TRUE(end.isEqualTo(QeGeVector3d(0, 1, 0)));
  QeGeTolerance fitTol;
  ASSERT_TRUE(both.getFitTolerance(fitTol));
  EXPECT_EQ(fitTol.equalPoint(), 0.25);

  const QeGeNurbCurve3d segment(QeGeLineSeg3d(QeGePoint3d(1, 1, 0), QeGePoint3d(4, 5, 0)));
  EXPECT_EQ(segment.degree(), 1);
  EXPECT_EQ(segment.numControlPoints(), 2);
  EXPECT_TRUE(segment.startPoint().isEqualTo(QeGePoint3d(1, 1, 0)));
  EXPECT_TRUE(segment.endPoint().isEqualTo(QeGePoint3d(4, 5, 0)));
  EXPECT_EQ(segment.knotAt(0), 0.0);
  EXPECT_EQ(segment.knotAt(3), 1.0);
  EXPECT_TRUE(segment.evalPoint(0.5).isEqualTo(QeGePoint3d(2.5, 3, 0)));
}

// Planarity and straightness are decided by the control points, not by a
// polyline through the curve; the box is the sampled curve's, not the
// control points'.
TEST(QeGeNurbCurve3d, PlaneLineAndBoxComeFromTheCurveItself)
{
  const QeGeKnotVector bezier = knotsOf({0, 0, 0, 0, 1, 1, 1, 1});
  const struct {
    const char* what;
    std::vector<QeGePoint3d> points;
    bool planar;
    bool linear;
  } cases[] = {
      // The plane fit finds no single plane through points on a line.
      {"control points on one line", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, false, true},
      {"control points back and forth along the line", {{0, 0, 0}, {3, 0, 0}, {1, 0, 0}, {4, 0, 0}}, false, true},
      {"a slight hump", {{0, 0, 0}, {1, 1e-3, 0}, {2, -1e-3, 0}, {3, 0, 0}}, true, false},
      {"bent in a plane", {{0, 0, 2}, {1, 2, 2}, {3, 2, 2}, {4, 0, 2}}, true, false},
      {"twisted", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}}, false, false},
      {"closed", {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {0, 0, 0}}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QeGeNurbCurve3d curve(3, bezier, pointsOf(c.points), {});
    QeGePlane plane;
    EXPECT_EQ(curve.isPlanar(plane), c.planar);
    QeGeLine3d line;
    EXPECT_EQ(curve.isLinear(line, QeGeTolerance(1e-6, 1e-6)), c.linear);
    if (c.linear) {
      EXPECT_TRUE(line.isOn(c.points.front()));
      EXPECT_TRUE(line.isOn(c.points.back()));
    }
  }

  // A planar (two-dimensional) curve answers true and leaves the plane.
  QeGe_NurbCurve3dImpl flat(2);
  flat.set(3, bezier, pointsOf({{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}}), {}, false);
  QeGePlane untouched(QeGePoint3d(0, 0, 7), QeGeVector3d(1, 0, 0));
  EXPECT_TRUE(flat.isPlanar(untouched, QeGeContext::gTol));
  EXPECT_TRUE(untouched.pointOnPlane().isEqualTo(QeGePoint3d(0, 0, 7)));

  // The arch rises to 1.5, its control points to 2.
  QeGeNurbCurve3d arch(3, bezier, pointsOf({{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}}), {});
  const QeGeBoundBlock3d box = arch.orthoBoundBlock();
  QeGePoint3d low, high;
  box.getMinMaxPoints(low, high);
  EXPECT_NEAR(high.y, 1.5, 1e-6);
  EXPECT_NEAR(low.y, 0.0, 1e-9);
  EXPECT_NEAR(high.x, 4.0, 1e-9);
}

// The other ways to make a curve: a straight segment becomes an order-2
// curve over the segment's own interval; buffers need a weight per point
// when they give weights at all.
TEST(QeGeNurbCurve3d, MadeFromASegmentOrFromBuffers)
{
  QeGeLineSeg3d segment(QeGePoint3d(1, 1, 0), QeGePoint3d(5, 4, 0));
  QeGeNurbCurve3d line(segment);
  EXPECT_EQ(line.degree(), 1);
  ASSERT_EQ(line.numKnots(), 4);
  QeGeInterval interval;
  segment.getInterval(interval);
  EXPECT_EQ(line.knotAt(0), interval.lowerBound());
  EXPECT_EQ(line.knotAt(1), interval.lowerBound());
  EXPECT_EQ(line.knotAt(2), interval.upperBound());
  EXPECT_EQ(line.knotAt(3), interval.upperBound());
  EXPECT_TRUE(line.evalPoint(interval.upperBound()).isEqualTo(QeGePoint3d(5, 4, 0)));
  const double mid = (interval.lowerBound() + interval.upperBound()) / 2;
  EXPECT_TRUE(line.evalPoint(mid).isEqualTo(QeGePoint3d(3, 2.5, 0)));

  const QeGeKnotVector bezier = knotsOf({0, 0, 0, 1, 1, 1});
  const QeGePoint3d points[3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const double weights[3] = {1, std::sqrt(0.5), 1};
  QeGeNurbCurve3d arc(2, bezier, points, 3, weights, 3);
  EXPECT_TRUE(arc.isRational());
  EXPECT_NEAR(arc.evalPoint(0.5).asVector().length(), 1.0, 1e-12);
  QeGeNurbCurve3d plain(2, bezier, points, 3, nullptr, 0);
  EXPECT_FALSE(plain.isRational());
  EXPECT_EQ(thrownCode([&] { QeGeNurbCurve3d short_(2, bezier, points, 3, weights, 2); }), eQeInvalidIndex);
}

// Fit data given with their own knots (n + 6 of them) keep them and say so
// in the parameterisation the six-output query reports; a wrong count
// changes nothing. The evaluation mode is only kept; the slots the curve
// does not offer say so by name.
TEST(QeGeNurbCurve3d, FitDataWithKnotsAndTheSlotsItOnlyKeeps)
{
  QeGeNurbCurve3d c;
  QeGePoint3dArray points;
  QeGeTolerance tol;
  bool tangents = true;
  QeGeVector3d start, end;
  int parameterization = -1;
  EXPECT_FALSE(c.getFitData(points, tol, tangents, start, end, parameterization));
  EXPECT_EQ(parameterization, -1);

  const QeGePoint3dArray F = pointsOf({{0, 0, 0}, {2, 1, 0}, {4, 0, 0}});
  const QeGeKnotVector knots = knotsOf({0, 0, 0, 0, 1, 3, 3, 3, 3});
  {
    RecordingErrors errors;
    c.setFitData(knotsOf({0, 0, 0, 0, 3, 3, 3, 3}), F, QeGeVector3d(), QeGeVector3d(), QeGeTolerance(), false);
    EXPECT_EQ(errors.codes(), std::vector<int>({5}));
    EXPECT_EQ(c.numFitPoints(), 0);
  }
  c.setFitData(knots, F, QeGeVector3d(1, 0, 0), QeGeVector3d(1, 0, 0), QeGeTolerance(0.25, 0.25), false);
  ASSERT_TRUE(c.getFitData(points, tol, tangents, start, end, parameterization));
  EXPECT_EQ(points.length(), 3u);
  EXPECT_EQ(parameterization, QeGe_NurbCurve3dImpl::kCustom);
  EXPECT_TRUE(tangents);
  EXPECT_EQ(tol.equalPoint(), 0.25);
  EXPECT_TRUE(c.evalPoint(c.startParam()).isEqualTo(F[0]));
  EXPECT_TRUE(c.evalPoint(c.endParam()).isEqualTo(F[2]));

  EXPECT_FALSE(c.evalMode());
  c.setEvalMode(true);
  EXPECT_TRUE(c.evalMode());
  EXPECT_TRUE(QeGeNurbCurve3d(c).evalMode());

  QeGeDoubleArray params;
  const struct {
    const char16_t* text;
    std::function<void()> call;
  } slots[] = {
      {u"QeGe_NurbCurve3dImpl::getParamsOfC1Discontinuity",
       [&] { implOf(c)->getParamsOfC1Discontinuity(params, QeGeContext::gTol); }},
      {u"QeGe_NurbCurve3dImpl::getParamsOfG1Discontinuity",
       [&] { implOf(c)->getParamsOfG1Discontinuity(params, QeGeContext::gTol); }},
      {u"QeGe_NurbCurve3dImpl::makeNonPeriodic", [&] { implOf(c)->makeNonPeriodic(); }},
      {u"QeGe_NurbCurve3dImpl::makeOpen", [&] { implOf(c)->makeOpen(); }},
  };
  for (const auto& slot : slots)
    EXPECT_NE(notImplementedText(slot.call).find(slot.text), std::u16string::npos);
}

// The dense system of closed interpolation: inverted with full pivoting (a
// zero on the diagonal needs it), applied to points; a singular matrix says
// so and holds 1e300 where the elimination had not reached.
TEST(QeGeMatrix, InvertsWithFullPivotingAndAppliesToPoints)
{
  QeGeMatrix m(3);
  m.setToIdentity();
  EXPECT_EQ(m.at(1, 1), 1.0);
  EXPECT_EQ(m.at(2, 1), 0.0);
  const double a[3][3] = {{0, 2, 1}, {1, 1, 0}, {3, 0, 1}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      m.at(c, r) = a[r][c];
  const QeGePoint3d x[3] = {{1, 0, 0}, {2, 1, 0}, {3, -1, 1}};
  QeGePoint3dArray b, solved;
  for (int r = 0; r < 3; ++r) {
    QeGePoint3d sum(0, 0, 0);
    for (int c = 0; c < 3; ++c)
      sum.set(sum.x + a[r][c] * x[c].x, sum.y + a[r][c] * x[c].y, sum.z + a[r][c] * x[c].z);
    b.append(sum);
    solved.append(QeGePoint3d(0, 0, 0));
  }
  ASSERT_TRUE(m.invert());
  ASSERT_TRUE(m.multiply(b, solved));
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(solved[static_cast<QeGePoint3dArray::size_type>(i)].isEqualTo(x[i], QeGeTolerance(1e-12, 1e-12))) << i;
  QeGePoint3dArray shorter;
  shorter.append(QeGePoint3d(0, 0, 0));
  EXPECT_FALSE(m.multiply(b, shorter));
  EXPECT_THROW(m.at(0, 3), QeError_InvalidIndex);
  EXPECT_THROW(m.at(-1, 0), QeError_InvalidIndex);

  QeGeMatrix singular(2);
  singular.at(0, 0) = 1;
  singular.at(1, 0) = 2;
  singular.at(0, 1) = 2;
  singular.at(1, 1) = 4;
  EXPECT_FALSE(singular.invert());
  EXPECT_EQ(singular.at(0, 0), 1e300);
  EXPECT_EQ(singular.at(1, 0), 1e300);
}

// The open interpolation's band: 3n - 2 values, solved in one sweep; a zero
// pivot is refused.
TEST(QeGeTridiagonalSystem, SolvesItsBandAndRefusesAZeroPivot)
{
  QeGeTridiagonalSystem t(3);
  EXPECT_EQ(t.bandLength(), 7);
  for (int i = 0; i < 3; ++i)
    t.diagonal(i) = 2.0;
  t.upper(0) = t.lower(1) = t.upper(1) = t.lower(2) = 1.0;
  EXPECT_THROW(t.lower(0), QeError_InvalidIndex);
  QeGePoint3dArray rhs, x;
  for (const QeGePoint3d& p : {QeGePoint3d(4, 0, 1), QeGePoint3d(8, 0, 2), QeGePoint3d(8, 1, 1)})
    rhs.append(p);
  ASSERT_TRUE(t.solve(rhs, x));
  ASSERT_EQ(x.length(), 3u);
  const QeGeTolerance tight(1e-12, 1e-12);
  EXPECT_TRUE(x[0].isEqualTo(QeGePoint3d(1, 0.25, 0), tight));
  EXPECT_TRUE(x[1].isEqualTo(QeGePoint3d(2, -0.5, 1), tight));
  EXPECT_TRUE(x[2].isEqualTo(QeGePoint3d(3, 0.75, 0), tight));
  t.diagonal(0) = 0.0;
  t.upper(0) = 0.0;
  EXPECT_FALSE(t.solve(rhs, x));
  rhs.append(QeGePoint3d(0, 0, 0));
  EXPECT_FALSE(t.solve(rhs, x));
}
