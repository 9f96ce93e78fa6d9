// The public surface classes: parameters round-trip through the holder,
// copies are independent, and implementations live in their class's pool.
#include "GeTestSupport.h"

#include "geometry/QeGeImplPool.h"
#include "geometry/QeGeLine3d.h"
#include "geometry/surfaces/QeGeCone.h"
#include "geometry/surfaces/QeGeConeImpl.h"
#include "geometry/surfaces/QeGeCylinder.h"
#include "geometry/surfaces/QeGeCylinderImpl.h"
#include "geometry/surfaces/QeGePointOnSurface.h"
#include "geometry/surfaces/QeGeSurfaceCurve2dTo3d.h"
#include "geometry/QeGeCircArc2d.h"
#include "geometry/surfaces/QeGeSphere.h"
#include "geometry/surfaces/QeGeSphereImpl.h"
#include "geometry/surfaces/QeGeTorus.h"
#include "geometry/surfaces/QeGeTorusImpl.h"

#include <gtest/gtest.h>

#include "geometry/QeGeNurbCurve2d.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {
constexpr double kPi = std::numbers::pi;

struct SurfaceCase
{
  std::string name;
  std::function<std::unique_ptr<QeGeSurface>()> make;
  QeGeEntityId type;
  double eps;
};

std::vector<SurfaceCase> surfaceCases()
{
  const QeGeInterval height(-2.0, 3.0, 1e-12);
  return {
    {"sphere", [] { return std::make_unique<QeGeSphere>(2.5, QeGePoint3d(1, -2, 3)); }, QeGeEntityId::kSphere, 1e-9},
    {"torus",
     [] { return std::make_unique<QeGeTorus>(3.0, 1.0, QeGePoint3d(0, 0, 1), QeGeVector3d(0, 1, 1)); },
     QeGeEntityId::kTorus, 1e-7},
    {"cylinder",
     [height] {
       return std::make_unique<QeGeCylinder>(2.0, QeGePoint3d(1, 1, 1), QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0),
                                             height, -kPi, kPi);
     },
     QeGeEntityId::kCylinder, 1e-9},
    {"cone",
     [] {
       return std::make_unique<QeGeCone>(std::cos(0.4), std::sin(0.4), QeGePoint3d(0, 0, 0), 4.0,
                                         QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), QeGeInterval(-0.5, 0.5, 1e-12),
                                         -kPi, kPi);
     },
     QeGeEntityId::kCone, 1e-9},
  };
}

// paramOf(evalPoint(u, v)) == (u, v) on the interior of a 5 x 5 grid of the
// envelope, and a copy made through the base holder answers alike. Cylinder
// and cone answer angles in (-pi, pi], so their ranges are given that way.
TEST(QeGeSurfaceClasses, ParamOfEvalRoundTripThroughPublicClass)
{
  const QeGeTolerance tol(1e-10, 1e-10);
  for (const SurfaceCase& c : surfaceCases()) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<QeGeSurface> s = c.make();
    EXPECT_EQ(s->type(), c.type);
    QeGeInterval iu, iv;
    s->getEnvelope(iu, iv);
    ASSERT_TRUE(iu.isBounded());
    ASSERT_TRUE(iv.isBounded());
    const std::unique_ptr<QeGeEntity3d> copy(s->copy());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->impl(), s->impl());
    const auto& other = static_cast<const QeGeSurface&>(*copy);
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 5; ++j) {
        const QeGePoint2d uv(iu.lowerBound() + iu.length() * (i + 0.5) / 5,
                             iv.lowerBound() + iv.length() * (j + 0.5) / 5);
        const QeGePoint3d p = s->evalPoint(uv);
        const QeGePoint2d back = s->paramOf(p, tol);
        EXPECT_NEAR(back.x, uv.x, c.eps) << i << "," << j;
        EXPECT_NEAR(back.y, uv.y, c.eps) << i << "," << j;
        EXPECT_TRUE(other.evalPoint(uv).isEqualTo(p));
      }
  }
}

// Destroying a holder hands its cell back; the next object of the class
// takes that recycled cell instead of new memory.
template <class Impl>
void expectPoolReuse(const std::function<std::unique_ptr<QeGeSurface>()>& make)
{
  QeGeImplPool* pool = poolOf<Impl>();
  std::unique_ptr<QeGeSurface> first = make();
  const int32_t used = pool->usedCount();
  const void* cell = first->impl();
  first.reset();
  EXPECT_EQ(pool->usedCount(), used - 1);
  EXPECT_GE(pool->freeCount(), 1);
  const int32_t freeBefore = pool->freeCount();
  std::unique_ptr<QeGeSurface> second = make();
  EXPECT_EQ(second->impl(), cell);
  EXPECT_EQ(pool->freeCount(), freeBefore - 1);
  EXPECT_EQ(pool->usedCount(), used);
  // A copy takes a cell of the same pool.
  std::unique_ptr<QeGeEntity3d> copy(second->copy());
  EXPECT_EQ(pool->usedCount(), used + 1);
}

TEST(QeGeSurfaceClasses, ImplementationsLiveInTheirPools)
{
  const std::vector<SurfaceCase> cases = surfaceCases();
  expectPoolReuse<QeGeSphereImpl>(cases[0].make);
  expectPoolReuse<QeGeTorusImpl>(cases[1].make);
  expectPoolReuse<QeGeCylinderImpl>(cases[2].make);
  expectPoolReuse<QeGeConeImpl>(cases[3].make);
}

TEST(QeGeSurfaceClasses, CopiesAndAssignmentsAreIndependent)
{
  QeGeSphere a(2.0, QeGePoint3d(0, 0, 0));
  QeGeSphere b(a);
  b.setRadius(5.0);
  EXPECT_DOUBLE_EQ(a.radius(), 2.0);
  a = b;
  EXPECT_DOUBLE_EQ(a.radius(), 5.0);
  EXPECT_NE(a.impl(), b.impl());

  QeGeTorus t(3.0, 1.0, QeGePoint3d(0, 0, 0), QeGeVector3d(0, 0, 1));
  EXPECT_TRUE(t.isDoughnut());
  QeGeTorus apple;
  apple = t;
  apple.setMinorRadius(4.0);
  EXPECT_TRUE(apple.isApple());
  EXPECT_TRUE(t.isDoughnut());
  EXPECT_DOUBLE_EQ(t.minorRadius(), 1.0);
}

// The torus (3, 1) about z meets the x axis in four points, through the
// public class.
TEST(QeGeSurfaceClasses, TorusMeetsXAxisInFourPoints)
{
  const QeGeTorus t(3.0, 1.0, QeGePoint3d(0, 0, 0), QeGeVector3d(0, 0, 1));
  const QeGeLine3d xAxis(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 0));
  int n = 0;
  QeGePoint3d p[4];
  ASSERT_TRUE(t.intersectWith(xAxis, n, p[0], p[1], p[2], p[3]));
  ASSERT_EQ(n, 4);
  std::vector<double> xs;
  for (const QeGePoint3d& q : p)
    xs.push_back(q.x);
  std::sort(xs.begin(), xs.end());
  const double expected[] = {-4, -2, 2, 4};
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(xs[i], expected[i], 1e-9);
}
} // namespace

// A point on a surface follows its surface and parameter; without a surface it
// reports "Not initialized yet" (eQeNotInitializedYet) instead of reading
// through null.
TEST(QeGePointOnSurface, PointFollowsSurfaceAndParameter)
{
  const QeGeSphere sphere(2.0, QeGePoint3d(1, 0, 0));
  const QeGeSphere other(3.0, QeGePoint3d(0, 0, 0));
  QeGePointOnSurface pos;
  EXPECT_EQ(pos.type(), QeGeEntityId::kPointOnSurface);
  EXPECT_TRUE(pos.isKindOf(QeGeEntityId::kPointEnt3d));
  EXPECT_EQ(pos.surface(), nullptr);
  EXPECT_EQ(thrownCode([&] { (void)pos.point(); }), 254);

  const QeGePoint2d uv(0.3, -1.1);
  EXPECT_TRUE(pos.point(sphere, uv).isEqualTo(sphere.evalPoint(uv)));
  EXPECT_EQ(pos.surface(), &sphere);
  const QeGePoint2d uv2(-0.2, 2.0);
  EXPECT_TRUE(pos.point(uv2).isEqualTo(sphere.evalPoint(uv2)));
  EXPECT_TRUE(pos.parameter().isEqualTo(uv2));

  // Equality: same parameter and an equal (not necessarily the same) surface.
  const QeGeSphere twin(sphere);
  QeGePointOnSurface a(sphere, uv), b(twin, uv), c(other, uv), d(sphere, uv2);
  EXPECT_TRUE(a.isEqualTo(b));
  EXPECT_FALSE(a.isEqualTo(c));
  EXPECT_FALSE(a.isEqualTo(d));
  EXPECT_FALSE(a.isEqualTo(sphere));
  a.setSurface(other).setParameter(uv);
  EXPECT_TRUE(a.isEqualTo(c));
}

// The derivatives at a point on a surface are not implemented: each keeps the
// surface and parameter it is given, reports eQeNotImplementedYet and answers
// zero.
TEST(QeGePointOnSurface, DerivativesStoreTheirArgumentsAndReportNotImplemented)
{
  const QeGeSphere sphere(2.0, QeGePoint3d(1, 0, 0));
  const QeGePoint2d uv(0.3, -1.1);
  const std::vector<std::function<double(QeGePointOnSurface&)>> calls = {
      [&](QeGePointOnSurface& p) { return p.normal(sphere, uv).length(); },
      [&](QeGePointOnSurface& p) { return p.uDeriv(1, sphere, uv).length(); },
      [&](QeGePointOnSurface& p) { return p.vDeriv(2, sphere, uv).length(); },
      [&](QeGePointOnSurface& p) { return p.mixedPartial(sphere, uv).length(); },
      [&](QeGePointOnSurface& p) { return p.tangentVector(QeGeVector2d(1, 0), sphere, uv).length(); },
      [&](QeGePointOnSurface& p) { return p.inverseTangentVector(QeGeVector3d(1, 0, 0), sphere, uv).length(); },
  };
  for (std::size_t i = 0; i < calls.size(); ++i) {
    RecordingErrors errors;
    QeGePointOnSurface p;
    EXPECT_EQ(calls[i](p), 0.0) << i;
    EXPECT_EQ(errors.codes(), std::vector<int>({3})) << i;
    EXPECT_EQ(p.surface(), &sphere) << i;
    EXPECT_TRUE(p.parameter().isEqualTo(uv)) << i;
  }
  RecordingErrors errors;
  QeGePointOnSurface p(sphere, uv);
  EXPECT_EQ(p.normal(QeGePoint2d(1, 1)).length(), 0.0);
  EXPECT_TRUE(p.parameter().isEqualTo(QeGePoint2d(1, 1)));
  EXPECT_EQ(thrownCode([] {
              QeGePointOnSurface q;
              (void)q.uDeriv(1);
            }),
            -1)
      << "the recorded error function returns";
}

// A surface curve is the surface's point at the 2D curve's point; it owns
// copies of both, wraps a closed curve's parameter and inverts through the
// surface and the 2D curve.
TEST(QeGeSurfaceCurve2dTo3d, EvaluatesThroughCurveAndSurface)
{
  QeGeCylinder cyl(2.0, QeGePoint3d(0, 0, 0), QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0),
                   QeGeInterval(-10, 10, 1e-12), -kPi, kPi);
  QeGeCircArc2d loop(QeGePoint2d(0.5, 0.0), 1.0);
  const QeGeSurfaceCurve2dTo3d sc(loop, cyl);
  EXPECT_EQ(sc.type(), QeGeEntityId::kSurfaceCurve2dTo3d);
  loop.setRadius(0.25);
  cyl.setRadius(7.0);
  const QeGeTolerance tol(1e-10, 1e-10);
  const QeGeCylinder keptCyl(2.0, QeGePoint3d(0, 0, 0), QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0),
                             QeGeInterval(-10, 10, 1e-12), -kPi, kPi);
  const QeGeCircArc2d keptLoop(QeGePoint2d(0.5, 0.0), 1.0);
  for (double t : {0.1, 1.0, 2.5, 4.0, 5.9}) {
    SCOPED_TRACE(t);
    const QeGePoint3d p = sc.evalPoint(t);
    EXPECT_TRUE(p.isEqualTo(keptCyl.evalPoint(keptLoop.evalPoint(t))));
    EXPECT_TRUE(sc.evalPoint(t + 2 * kPi).isEqualTo(p, QeGeTolerance(1e-9, 1e-9)));
    EXPECT_TRUE(sc.evalPoint(t - 6 * kPi).isEqualTo(p, QeGeTolerance(1e-9, 1e-9)));
    EXPECT_NEAR(sc.paramOf(p, tol), t, 1e-7);
    QeGeVector3dArray d;
    sc.evalPoint(t, 1, d);
    ASSERT_EQ(d.length(), 1);
    EXPECT_NEAR(d.at(0).length(), 1.0, 1e-12);
  }
  EXPECT_TRUE(sc.isClosed());
  EXPECT_EQ(thrownCode([&] {
              QeGeVector3dArray d;
              sc.evalPoint(0.0, 2, d);
            }),
            3);

  // Sampling: a zero deviation takes a hundredth of the extent; an empty
  // range is invalid input.
  QeGePoint3dArray pts;
  QeGeDoubleArray params;
  sc.getSamplePoints(0.0, 2 * kPi, 0.0, pts, params);
  ASSERT_GT(pts.length(), 8);
  ASSERT_EQ(pts.length(), params.length());
  for (std::uint32_t i = 0; i < pts.length(); ++i)
    EXPECT_TRUE(pts.at(i).isEqualTo(sc.evalPoint(params.at(i))));
  // Halved from the middle until neighbours lie within the deviation, in
  // order: a range already within it gives its ends and its middle.
  const QeGeTolerance within(0.5, 0.5);
  for (std::uint32_t i = 1; i < pts.length(); ++i) {
    EXPECT_LT(params.at(i - 1), params.at(i));
    EXPECT_TRUE(pts.at(i - 1).isEqualTo(pts.at(i), within)) << i;
  }
  QeGePoint3dArray three;
  QeGeDoubleArray threeParams;
  sc.getSamplePoints(1.0, 1.001, 0.5, three, threeParams);
  ASSERT_EQ(three.length(), 3u);
  EXPECT_EQ(threeParams.at(1), 1.0005);
  EXPECT_EQ(thrownCode([&] { sc.getSamplePoints(1.0, 1.0, 0.0, pts, params); }), 5);
  EXPECT_EQ(thrownCode([&] { sc.getSamplePoints(2.0, 1.0, 0.5, pts, params); }), 5);

  // Its interval is the parameter-space curve's.
  QeGeNurbCurve2d path;
  QeGePoint2dArray control;
  for (const QeGePoint2d& p : {QeGePoint2d(0, 0), QeGePoint2d(1, 1), QeGePoint2d(2, 1), QeGePoint2d(3, 0)})
    control.append(p);
  path.set(3, knotsOf({0, 0, 0, 0, 1, 1, 1, 1}), control, QeGeDoubleArray());
  QeGeSurfaceCurve2dTo3d part(path, keptCyl);
  EXPECT_TRUE(part.setInterval(QeGeInterval(0.25, 0.75)));
  QeGeInterval range;
  part.getInterval(range);
  EXPECT_EQ(range.lowerBound(), 0.25);
  EXPECT_EQ(range.upperBound(), 0.75);
  EXPECT_FALSE(part.setInterval(QeGeInterval(0.5, 2.0))) << "outside the curve's own range";

  // A copy holds copies of its own.
  const QeGeSurfaceCurve2dTo3d copy(sc);
  EXPECT_TRUE(copy.evalPoint(1.0).isEqualTo(sc.evalPoint(1.0)));
  EXPECT_NE(copy.impl(), sc.impl());
}
