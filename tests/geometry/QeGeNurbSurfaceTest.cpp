// NURBS surface: definition round trip, evaluation with derivatives,
// parameters and projection, iso-curves, closed directions, equality.
#include "GeTestSupport.h"

#include "geometry/QeGeNurbCurve3d.h"
#include "geometry/QeGePlane.h"
#include "geometry/surfaces/QeGeNurbSurface.h"
#include "geometry/surfaces/QeGePointOnSurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {
constexpr double kPi = std::numbers::pi;

// Degrees 3 and 2 over [0, 1] x [0, 2], a wavy net of 5 x 4 points.
QeGeNurbSurface wavy(const QeGeDoubleArray& weights = QeGeDoubleArray(),
                     const QeGeKnotVector& uKnots = knotsOf({0, 0, 0, 0, 0.5, 1, 1, 1, 1}))
{
  QeGePoint3dArray net;
  for (int iu = 0; iu < 5; ++iu)
    for (int iv = 0; iv < 4; ++iv)
      net.append(QeGePoint3d(iu, iv, 0.8 * std::sin(iu) * std::cos(iv)));
  QeGeNurbSurface s;
  s.set(3, 2, 0, 0, 5, 4, net, weights, uKnots, knotsOf({0, 0, 0, 1, 2, 2, 2}));
  return s;
}

TEST(QeGeNurbSurface, BilinearPatchAndDefinition)
{
  QeGePoint3dArray net;
  for (QeGePoint3d p : {QeGePoint3d(0, 0, 0), QeGePoint3d(0, 2, 1), QeGePoint3d(4, 0, 1), QeGePoint3d(4, 2, 4)})
    net.append(p);
  QeGeNurbSurface s;
  s.set(1, 1, 0, 0, 2, 2, net, QeGeDoubleArray(), knotsOf({0, 0, 1, 1}), knotsOf({0, 0, 1, 1}));
  EXPECT_EQ(s.numKnotsInU(), 4);
  EXPECT_FALSE(s.isRationalInU());
  QeGeVector3dArray d;
  const QeGePoint3d mid = s.evalPoint(QeGePoint2d(0.5, 0.5), 1, d);
  EXPECT_TRUE(mid.isEqualTo(QeGePoint3d(2, 1, 1.5)));
  ASSERT_EQ(d.length(), 2u);
  // Across u at v = 0.5: (4, 1, 2.5) - (0, 1, 0.5).
  EXPECT_TRUE(d[0].isEqualTo(QeGeVector3d(4, 0, 2)));
  EXPECT_TRUE(d[1].isEqualTo(QeGeVector3d(0, 2, 2)));

  // Weights all 1 make a rational surface; the net reads back by index.
  QeGeDoubleArray ones;
  for (int i = 0; i < 20; ++i)
    ones.append(1.0);
  const QeGeNurbSurface r = wavy(ones);
  EXPECT_TRUE(r.isRationalInU() && r.isRationalInV());
  QeGeDoubleArray w;
  ASSERT_TRUE(r.getWeights(w));
  ASSERT_EQ(w.length(), 20u);
  for (size_t i = 0; i < w.length(); ++i)
    EXPECT_EQ(w[i], 1.0);
  QeGePoint3dArray back;
  r.getControlPoints(back);
  EXPECT_TRUE(back[r.controlPointIndex(3, 2)].isEqualTo(QeGePoint3d(3, 2, 0.8 * std::sin(3) * std::cos(2))));
  EXPECT_TRUE(r.evalPoint(QeGePoint2d(0.3, 1.2)).isEqualTo(wavy().evalPoint(QeGePoint2d(0.3, 1.2))));
  int du, dv, pu, pv, nu, nv;
  QeGePoint3dArray pts;
  QeGeKnotVector ku, kv;
  r.getDefinition(du, dv, pu, pv, nu, nv, pts, w, ku, kv);
  EXPECT_EQ(du, 3);
  EXPECT_EQ(dv, 2);
  EXPECT_EQ(nu, 5);
  EXPECT_EQ(nv, 4);
  EXPECT_EQ(ku.length(), 9);
  EXPECT_EQ(kv.length(), 7);
  EXPECT_EQ(pu & 1, 1);  // open
}

// An end knot repeated into the domain gives a row of control points whose
// basis functions vanish on it: the surface is that of the others, and the
// knots given stay as they are (the spline library would drop the row by
// compacting the arrays it is handed, in place).
TEST(QeGeNurbSurface, RowsThatVanishOnTheDomainChangeNothing)
{
  auto netOf = [](int first, int nu) {
    QeGePoint3dArray net;
    for (int iu = first; iu < first + nu; ++iu)
      for (int iv = 0; iv < 2; ++iv)
        net.append(QeGePoint3d(iu, iv, 0.5 * iu * iu - iv));
    return net;
  };
  const std::vector<double> given = {0, 1, 1, 1, 2, 3, 3, 4};
  const QeGeKnotVector knots = knotsOf({0, 1, 1, 1, 2, 3, 3, 4});
  QeGeNurbSurface withRow, without;
  withRow.set(2, 1, 0, 0, 5, 2, netOf(0, 5), QeGeDoubleArray(), knots, knotsOf({0, 0, 1, 1}));
  without.set(2, 1, 0, 0, 4, 2, netOf(1, 4), QeGeDoubleArray(), knotsOf({1, 1, 1, 2, 3, 3, 4}),
              knotsOf({0, 0, 1, 1}));
  ASSERT_EQ(knots.length(), static_cast<int>(given.size()));
  for (int i = 0; i < knots.length(); ++i)
    EXPECT_EQ(knots[i], given[static_cast<size_t>(i)]) << i;
  for (const QeGePoint2d uv : {QeGePoint2d(1, 0), QeGePoint2d(1.5, 0.25), QeGePoint2d(2.75, 1)})
    EXPECT_TRUE(withRow.evalPoint(uv).isEqualTo(without.evalPoint(uv))) << uv.x << " " << uv.y;
}

TEST(QeGeNurbSurface, SecondDerivativesInTheirOrder)
{
  const QeGeNurbSurface s = wavy();
  const QeGePoint2d p(0.35, 0.7);
  QeGeVector3dArray d;
  QeGeVector3d n;
  s.evalPoint(p, 2, d, n);
  ASSERT_EQ(d.length(), 5u);
  const double h = 1e-4;
  auto S = [&](double du, double dv) { return s.evalPoint(QeGePoint2d(p.x + du, p.y + dv)); };
  const QeGeVector3d uu = (S(h, 0) - S(0, 0)) - (S(0, 0) - S(-h, 0));
  const QeGeVector3d vv = (S(0, h) - S(0, 0)) - (S(0, 0) - S(0, -h));
  const QeGeVector3d uv = (S(h, h) - S(h, -h)) - (S(-h, h) - S(-h, -h));
  // u, uu, v, vv, uv
  EXPECT_LT((d[1] - uu / (h * h)).length(), 1e-4);
  EXPECT_LT((d[3] - vv / (h * h)).length(), 1e-4);
  EXPECT_LT((d[4] - uv / (4 * h * h)).length(), 1e-4);
  EXPECT_NEAR(n.length(), 1.0, 1e-12);
  EXPECT_NEAR(n.dotProduct(d[0]), 0.0, 1e-12);
  EXPECT_NEAR(n.dotProduct(d[2]), 0.0, 1e-12);
}

TEST(QeGeNurbSurface, ParametersProjectionAndIsoCurves)
{
  const QeGeNurbSurface s = wavy();
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) {
      const QeGePoint2d uv(0.25 * i, 0.5 * j);
      const QeGePoint2d back = s.paramOf(s.evalPoint(uv));
      EXPECT_NEAR(back.x, uv.x, 1e-7) << i << "," << j;
      EXPECT_NEAR(back.y, uv.y, 1e-7) << i << "," << j;
    }

  // Off the surface: the library's answer and the Newton refinement agree,
  // on the surface normal through the point.
  for (QeGePoint2d uv : {QeGePoint2d(0.4, 0.6), QeGePoint2d(0.7, 1.5), QeGePoint2d(0.15, 0.3)}) {
    QeGeVector3dArray d;
    QeGeVector3d n;
    const QeGePoint3d foot = s.evalPoint(uv, 0, d, n);
    const QeGePoint3d off = foot + n * 0.05;
    QeGePoint3d bySpline, byNewton;
    EXPECT_TRUE(s.project(off, bySpline, QeGeTolerance(1e-6, 1e-6)));
    EXPECT_TRUE(s.project(off, byNewton, QeGeTolerance(1e-3, 1e-3)));
    EXPECT_LT(bySpline.distanceTo(byNewton), 1e-6);
    EXPECT_LT(byNewton.distanceTo(foot), 1e-6);
  }

  QeGeNurbCurve3d atU, atV;
  s.isoCurveAtU(0.3, atU);
  s.isoCurveAtV(1.4, atV);
  EXPECT_EQ(atU.degree(), 2);
  EXPECT_EQ(atV.degree(), 3);
  for (int k = 0; k <= 20; ++k) {
    const double v = atU.startParam() + (atU.endParam() - atU.startParam()) * k / 20.0;
    EXPECT_LT(atU.evalPoint(v).distanceTo(s.evalPoint(QeGePoint2d(0.3, v))), 1e-12) << "v=" << v;
    const double u = atV.startParam() + (atV.endParam() - atV.startParam()) * k / 20.0;
    EXPECT_LT(atV.evalPoint(u).distanceTo(s.evalPoint(QeGePoint2d(u, 1.4))), 1e-12) << "u=" << u;
  }
}

// The public closest-point query hands back a point bound to the surface;
// bound also where the surface cannot answer.
TEST(QeGeNurbSurface, ClosestPointComesBackBoundToTheSurface)
{
  const QeGeNurbSurface s = wavy();
  const QeGePoint2d uv(0.4, 0.6);
  QeGeVector3dArray d;
  QeGeVector3d n;
  const QeGePoint3d foot = s.evalPoint(uv, 0, d, n);
  QeGePointOnSurface result;
  s.getClosestPointTo(foot + n * 0.05, result);
  EXPECT_EQ(result.surface(), &s);
  EXPECT_LT(result.point().distanceTo(foot), 1e-6);
  EXPECT_NEAR(result.parameter().x, uv.x, 1e-6);
  EXPECT_NEAR(result.parameter().y, uv.y, 1e-6);

  const QeGePlane plane;
  QeGePointOnSurface onPlane;
  EXPECT_FALSE(notImplementedText([&] { plane.getClosestPointTo(QeGePoint3d(1, 2, 3), onPlane); }).empty());
  EXPECT_EQ(onPlane.surface(), &plane);
}

TEST(QeGeNurbSurface, ClosedDirectionWrapsAndKeepsPeriodicWord)
{
  // A quadratic tube closed around u: the last ring of points repeats the first.
  QeGePoint3dArray net;
  const int nu = 7;
  for (int iu = 0; iu < nu; ++iu)
    for (int iv = 0; iv < 3; ++iv) {
      const double a = 2 * kPi * (iu % (nu - 1)) / (nu - 1);
      net.append(QeGePoint3d(std::cos(a), std::sin(a), iv));
    }
  QeGeNurbSurface s;
  s.set(2, 1, 4, 0, nu, 3, net, QeGeDoubleArray(), knotsOf({0, 0, 0, 1, 2, 3, 4, 5, 5, 5}),
        knotsOf({0, 0, 0.5, 1.5, 2, 2}));
  EXPECT_TRUE(s.isClosedInU());
  EXPECT_FALSE(s.isClosedInV());
  double period = 0.0;
  EXPECT_TRUE(s.isPeriodicInU(period));
  EXPECT_DOUBLE_EQ(period, 5.0);
  EXPECT_FALSE(s.isPeriodicInV(period));
  EXPECT_TRUE(s.evalPoint(QeGePoint2d(5 + 1.25, 0.8)).isEqualTo(s.evalPoint(QeGePoint2d(1.25, 0.8))));
  EXPECT_TRUE(s.evalPoint(QeGePoint2d(-1.25, 0.8)).isEqualTo(s.evalPoint(QeGePoint2d(3.75, 0.8))));
  // An open direction ends at its boundary.
  EXPECT_TRUE(s.evalPoint(QeGePoint2d(1, 7)).isEqualTo(s.evalPoint(QeGePoint2d(1, 2))));
}

TEST(QeGeNurbSurface, EqualityCopiesAndBadDefinitions)
{
  EXPECT_TRUE(QeGeNurbSurface().isEqualTo(QeGeNurbSurface()));
  const QeGeNurbSurface a = wavy();
  QeGeNurbSurface b = a;
  EXPECT_TRUE(a.isEqualTo(b));
  // The same net over other knots is another surface.
  const QeGeNurbSurface c = wavy(QeGeDoubleArray(), knotsOf({0, 0, 0, 0, 0.3, 1, 1, 1, 1}));
  EXPECT_FALSE(a.isEqualTo(c));
  EXPECT_FALSE(c.evalPoint(QeGePoint2d(0.4, 1)).isEqualTo(a.evalPoint(QeGePoint2d(0.4, 1))));
  b = c;
  EXPECT_TRUE(b.isEqualTo(c));
  EXPECT_FALSE(b.isEqualTo(a));

  QeGePoint3dArray net;
  for (int i = 0; i < 4; ++i)
    net.append(QeGePoint3d(i % 2, i / 2, 0));
  QeGeNurbSurface s;
  EXPECT_EQ(thrownCode([&] {
              s.set(1, 1, 0, 0, 2, 2, net, QeGeDoubleArray(), knotsOf({0, 0, 1}), knotsOf({0, 0, 1, 1}));
            }),
            28);
  EXPECT_EQ(thrownCode([&] {
              s.set(1, 1, 0, 0, 3, 2, net, QeGeDoubleArray(), knotsOf({0, 0, 1, 1, 1}), knotsOf({0, 0, 1, 1}));
            }),
            28);
  EXPECT_EQ(thrownCode([&] {
              s.set(1, 1, 0, 0, 2, 2, net, QeGeDoubleArray(), knotsOf({0, 1, 0, 1}), knotsOf({0, 0, 1, 1}));
            }),
            144);
  QeGeDoubleArray w;
  for (double x : {1.0, 0.0, 1.0, 1.0})
    w.append(x);
  EXPECT_EQ(thrownCode([&] {
              s.set(1, 1, 0, 0, 2, 2, net, w, knotsOf({0, 0, 1, 1}), knotsOf({0, 0, 1, 1}));
            }),
            144);
  // Nothing was made: an empty surface answers neutral values.
  EXPECT_EQ(s.numControlPointsInU(), 0);
  EXPECT_TRUE(s.evalPoint(QeGePoint2d(0.5, 0.5)).isEqualTo(QeGePoint3d::kOrigin));
}

} // namespace

TEST(QeGeNurbSurface, ParametersOfARationalCylinderComeBackToTheirPoints)
{
  // A whole cylinder of radius 5 and height 10: a rational circle in u.
  const double w = std::sqrt(0.5);
  const double ring[9][3] = {{5, 0, 1}, {5, 5, w}, {0, 5, 1}, {-5, 5, w}, {-5, 0, 1},
                             {-5, -5, w}, {0, -5, 1}, {5, -5, w}, {5, 0, 1}};
  QeGePoint3dArray net;
  QeGeDoubleArray weights;
  for (const auto& c : ring)
    for (double z : {0.0, 10.0}) {
      net.append(QeGePoint3d(c[0], c[1], z));
      weights.append(c[2]);
    }
  QeGeNurbSurface s;
  s.set(2, 1, 0, 0, 9, 2, net, weights, knotsOf({0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4}), knotsOf({0, 0, 1, 1}));
  int worst = 0;
  double far = 0;
  for (int i = 0; i <= 40; ++i)
    for (double v : {0.05, 0.5, 0.95}) {
      const QeGePoint3d p = s.evalPoint(QeGePoint2d(0.1 * i, v));
      ASSERT_NEAR(std::hypot(p.x, p.y), 5.0, 1e-9);
      const double d = s.evalPoint(s.paramOf(p)).distanceTo(p);
      if (d > far) far = d, worst = i;
    }
  EXPECT_LT(far, 1e-6) << "at u = " << 0.1 * worst;
}

// Weighted and divided back, -1.5700928805421294e-16 at weight 1/sqrt(2)
// comes out a unit in the last place away; a reader that writes the net
// back would change the file.
TEST(QeGeNurbSurface, RationalControlPointsComeBackAsGiven)
{
  const double tiny = -1.5700928805421294e-16, w = 0.70710678118654757;
  QeGePoint3dArray net;
  QeGeDoubleArray weights;
  for (QeGePoint3d p : {QeGePoint3d(0, 0, 0), QeGePoint3d(2.9050758497735832e+184, tiny, 0), QeGePoint3d(4, 0, 1),
                        QeGePoint3d(tiny, 4.7102773760513248e-16, 4)}) {
    net.append(p);
    weights.append(w);
  }
  QeGeNurbSurface s;
  s.set(1, 1, 0, 0, 2, 2, net, weights, knotsOf({0, 0, 1, 1}), knotsOf({0, 0, 1, 1}));
  QeGePoint3dArray back;
  s.getControlPoints(back);
  ASSERT_EQ(back.length(), net.length());
  for (size_t i = 0; i < net.length(); ++i) {
    EXPECT_EQ(back[i].x, net[i].x) << i;
    EXPECT_EQ(back[i].y, net[i].y) << i;
    EXPECT_EQ(back[i].z, net[i].z) << i;
  }
}
