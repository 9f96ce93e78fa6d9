/*
 * Checks plane fitting for point sets and curve chains, the signed area in XY, and the detection
 * of closed edges and poles on parametric surfaces. Point sets go in directly, while curves first
 * contribute points or a plane of their own. Two small implementation classes stand in for real
 * curves and surfaces: one replays a fixed point list, the other evaluates a plain function. The
 * status codes matter as much as the planes, since they tell coincident, collinear and
 * non-coplanar input apart.
 */
#include "GeTestSupport.h"

#include "geometry/QeGeCalculatePlane.h"
#include "geometry/QeGeCurve3dImpl.h"
#include "geometry/QeGeLineSeg3d.h"
#include "geometry/QeGePlane.h"
#include "geometry/QeGeSurface.h"
#include "geometry/QeGeSurfaceImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {
constexpr double kPi = std::numbers::pi;

TEST(QeGeCalculatePlane, StatusByPointSet)
{
  QeGePlane plane;
  const QeGePoint3d one[] = {{1, 2, 3}};
  const QeGePoint3d two[] = {{0, 0, 0}, {1, 1, 1}};
  const QeGePoint3d line[] = {{0, 0, 0}, {1, 1, 1}, {3, 3, 3}};
  const QeGePoint3d tri[] = {{0, 0, 0}, {4, 0, 0}, {0, 2, 0}};
  // The first three points span z = 0 and the fourth lies one unit above it, so this set has no
  // common plane.
  const QeGePoint3d skew[] = {{0, 0, 0}, {4, 0, 0}, {0, 2, 0}, {1, 1, 1}};
  // A null array and a count of zero both report collinear points, whereas a single point reports
  // coincident points.
  EXPECT_EQ(qeGeCalculatePlane(nullptr, 3, plane), QeGe::kPointsCollinear);
  EXPECT_EQ(qeGeCalculatePlane(one, 0, plane), QeGe::kPointsCollinear);
  EXPECT_EQ(qeGeCalculatePlane(one, 1, plane), QeGe::kPointsCoincident);
  EXPECT_EQ(qeGeCalculatePlane(two, 2, plane), QeGe::kPointsCollinear);
  EXPECT_EQ(qeGeCalculatePlane(line, 3, plane), QeGe::kPointsCollinear);
  EXPECT_EQ(qeGeCalculatePlane(skew, 4, plane), QeGe::kPointsNotCoplanar);
  EXPECT_EQ(qeGeCalculatePlane(tri, 3, plane), QeGe::kPlanarOk);
  // Through the midpoint of the pair spanning the largest extent (x).
  EXPECT_TRUE(plane.pointOnPlane().isEqualTo(QeGePoint3d(2, 0, 0)));
  // The parallel test accepts a normal along +Z or -Z, since this check is not about its sense.
  EXPECT_TRUE(plane.normal().isParallelTo(QeGeVector3d::kZAxis));
}

TEST(QeGeCalculatePlane, AxisChoiceOnTies)
{
  QeGePlane plane;
  // Equal x and y extents, smaller z: the pair along y.
  const QeGePoint3d a[] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
  EXPECT_EQ(qeGeCalculatePlane(a, 3, plane), QeGe::kPlanarOk);
  // The point shows which pair was chosen: (0, 0, 0) and (0, 2, 0) have their midpoint at (0, 1,
  // 0), while the pair along x would give (1, 0, 0).
  EXPECT_TRUE(plane.pointOnPlane().isEqualTo(QeGePoint3d(0, 1, 0)));
  // Equal x and y extents, z as large: the pair along z.
  const QeGePoint3d b[] = {{0, 0, 0}, {2, 0, 2}, {0, 2, 2}};
  EXPECT_EQ(qeGeCalculatePlane(b, 3, plane), QeGe::kPlanarOk);
  // Two points share the largest z. The result is the midpoint of (0, 0, 0) and (2, 0, 2), the
  // earlier of the two, since (0, 2, 2) would give (0, 1, 1).
  EXPECT_TRUE(plane.pointOnPlane().isEqualTo(QeGePoint3d(1, 0, 1)));
}

TEST(QeGeCalculatePlane, NormalSnapsToPlusZOnly)
{
  // The fit runs along y from (0,0,0); the third point's side sets the sign.
  QeGeVector3d n;
  // The direction (0, 1, 1e-12) crossed with (-1, 0, 0) gives (0, -1e-12, 1). The exact
  // comparisons below hold only if that tiny y is replaced by zero.
  const QeGePoint3d up[] = {{0, 0, 0}, {-1, 0, 0}, {0, 1, 1e-12}};
  ASSERT_EQ(qeGeCalculateNormal(up, 3, &n), QeGe::kPlanarOk);
  EXPECT_EQ(n.x, 0.0);
  EXPECT_EQ(n.y, 0.0);
  EXPECT_EQ(n.z, 1.0);
  // With the other point on the opposite side the cross product is (0, 1e-12, -1). A normal close
  // to -Z is not snapped, so its small y remains.
  const QeGePoint3d down[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 1e-12}};
  ASSERT_EQ(qeGeCalculateNormal(down, 3, &n), QeGe::kPlanarOk);
  EXPECT_LT(n.z, 0.0);
  EXPECT_NE(n.y, 0.0); // left as fitted
  const QeGePoint3dArray pts{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // The normal is an optional output: passing null still yields the status.
  EXPECT_EQ(qeGeCalculateNormal(pts, nullptr), QeGe::kPlanarOk);
}

TEST(QeGeSignedArea, TwiceTheArea)
{
  // The square has area 4 and runs counter-clockwise, so the result is +8. The next list runs
  // clockwise and repeats its first point, which adds an edge of zero length and changes nothing
  // but the sign.
  EXPECT_EQ(qeGeSignedAreaXY(QeGePoint3dArray{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}), 8.0);
  EXPECT_EQ(qeGeSignedAreaXY(QeGePoint3dArray{{0, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 0, 0}, {0, 0, 0}}), -8.0);
  // An empty list has no first point to start from, and the call throws 28.
  EXPECT_EQ(thrownCode([] { qeGeSignedAreaXY(QeGePoint3dArray()); }), 28);
}

// A curve implementation standing for an arc or a spline of the curve
// subsystem.
class FakeCurveImpl : public QeGeCurve3dImpl
{
public:
  // The id decides how the code under test treats the curve, and the same points serve as its
  // start point, samples and control points.
  FakeCurveImpl(QeGeEntityId id, std::vector<QeGePoint3d> pts) : m_id(id), m_pts(std::move(pts)) {}
  QeGeEntityId type() const override { return m_id; }
  bool hasStartPoint(QeGePoint3d& p) const override
  {
    p = m_pts.front();
    return true;
  }
  // Needs at least three points that are not collinear. The first becomes the origin, and the
  // steps to the next two become the axes.
  void getPlane(QeGePlane& plane) const override { plane.set(m_pts[0], m_pts[1] - m_pts[0], m_pts[2] - m_pts[0]); }
  // The requested count is ignored and the stored points are appended, so a caller may receive
  // more points than it asked for.
  void getSamplePoints(int, QeGePoint3dArray& points) const override
  {
    for (const QeGePoint3d& p : m_pts)
      points.append(p);
  }
  int numControlPoints() const override { return static_cast<int>(m_pts.size()); }
  QeGePoint3d controlPointAt(int i) const override { return m_pts[static_cast<size_t>(i)]; }

private:
  QeGeEntityId m_id;
  std::vector<QeGePoint3d> m_pts;
};

QeGeLineSeg3d seg(const QeGePoint3d& a, const QeGePoint3d& b)
{
  return QeGeLineSeg3d(a, b);
}

TEST(QeGeCurvesPlane, ChainOfSegmentsIsOrientedCounterClockwise)
{
  // A clockwise square seen from +Z in the plane z = 1.
  const QeGeLineSeg3d s1 = seg({0, 0, 1}, {0, 1, 1}), s2 = seg({0, 1, 1}, {1, 1, 1}), s3 = seg({1, 1, 1}, {1, 0, 1}),
                      s4 = seg({1, 0, 1}, {0, 0, 1});
  const QeGeCurve3d* cw[] = {&s1, &s2, &s3, &s4};
  QeGePlane plane;
  // The normal is chosen so that the chain runs counter-clockwise around it. This square is
  // clockwise from above, so its normal points down.
  EXPECT_EQ(qeGeCalculateCurvesPlane(cw, 4, plane), QeGe::kPlanarOk);
  EXPECT_TRUE(plane.normal().isEqualTo(QeGeVector3d(0, 0, -1)));
  const QeGeLineSeg3d r1 = seg({0, 0, 1}, {1, 0, 1}), r2 = seg({1, 0, 1}, {1, 1, 1}), r3 = seg({1, 1, 1}, {0, 1, 1}),
                      r4 = seg({0, 1, 1}, {0, 0, 1});
  const QeGeCurve3d* ccw[] = {&r1, &r2, &r3, &r4};
  EXPECT_EQ(qeGeCalculateCurvesPlane(ccw, 4, plane), QeGe::kPlanarOk);
  EXPECT_TRUE(plane.normal().isEqualTo(QeGeVector3d(0, 0, 1)));
  // The same in a vertical plane x = 3 (orientation measured in the plane).
  const QeGeLineSeg3d v1 = seg({3, 0, 0}, {3, 1, 0}), v2 = seg({3, 1, 0}, {3, 1, 1}), v3 = seg({3, 1, 1}, {3, 0, 1}),
                      v4 = seg({3, 0, 1}, {3, 0, 0});
  const QeGeCurve3d* vertical[] = {&v1, &v2, &v3, &v4};
  // Projected to XY this square collapses to a line with no area, so its sense has to come from
  // coordinates within the plane. Running from +Y to +Z gives a normal along +X.
  EXPECT_EQ(qeGeCalculateCurvesPlane(vertical, 4, plane), QeGe::kPlanarOk);
  EXPECT_TRUE(plane.normal().isEqualTo(QeGeVector3d(1, 0, 0)));
  const QeGeLineSeg3d w1 = seg({3, 0, 0}, {3, 0, 1}), w2 = seg({3, 0, 1}, {3, 1, 1}), w3 = seg({3, 1, 1}, {3, 1, 0}),
                      w4 = seg({3, 1, 0}, {3, 0, 0});
  const QeGeCurve3d* verticalCw[] = {&w1, &w2, &w3, &w4};
  EXPECT_EQ(qeGeCalculateCurvesPlane(verticalCw, 4, plane), QeGe::kPlanarOk);
  EXPECT_TRUE(plane.normal().isEqualTo(QeGeVector3d(-1, 0, 0)));
  EXPECT_EQ(qeGeCalculateCurvesPlane(nullptr, 4, plane), QeGe::kPointsCollinear);
  // This segment lies at z = 5, while the three before it lie at z = 1.
  const QeGeLineSeg3d off = seg({0, 0, 5}, {1, 0, 5});
  const QeGeCurve3d* notFlat[] = {&r1, &r2, &r3, &off};
  EXPECT_EQ(qeGeCalculateCurvesPlane(notFlat, 4, plane), QeGe::kPointsNotCoplanar);
}

TEST(QeGeCurvesPlane, ArcGivesItsPlaneAndSplinesAddSamples)
{
  const QeGeCurve3d arc(new FakeCurveImpl(QeGe::kCircArc3d, {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}));
  const QeGeLineSeg3d far = seg({0, 0, 9}, {5, 5, 5});
  const QeGeCurve3d* chain[] = {&arc, &far};
  QeGePlane plane;
  // The arc's own plane is taken as it is, and the segment that leaves z = 2 does not change the
  // status. The stricter call below tests the rest of the chain against the plane and refuses it.
  EXPECT_EQ(qeGeCurvesPlane(chain, 2, plane), QeGe::kPlanarOk);
  EXPECT_TRUE(plane.pointOnPlane().isEqualTo(QeGePoint3d(0, 0, 2)));
  EXPECT_EQ(qeGeCurvesOnPlane(chain, 2, plane), QeGe::kPointsNotCoplanar);
  // Many samples from a spline: the list grows beyond the curve count.
  std::vector<QeGePoint3d> samples;
  // The samples follow the unit circle at z = 4 from 0 to 4.9 radians, counter-clockwise and short
  // of a full turn. That sense is what makes the normal point up.
  for (int i = 0; i < 50; ++i)
    samples.emplace_back(std::cos(i * 0.1), std::sin(i * 0.1), 4.0);
  const QeGeCurve3d spline(new FakeCurveImpl(QeGe::kNurbCurve3d, samples));
  const QeGeCurve3d* one[] = {&spline};
  EXPECT_EQ(qeGeCalculateCurvesPlane(one, 1, plane), QeGe::kPlanarOk);
  EXPECT_TRUE(plane.isOn(QeGePoint3d(7, 7, 4)));
  EXPECT_GT(plane.normal().z, 0.0);
}

// Parametric test surfaces: S(u, v) given by a function.
class FunctionSurfaceImpl : public QeGeSurfaceImpl
{
public:
  using Fn = QeGePoint3d (*)(double, double);
  // The function is a plain pointer, so the lambdas passed in cannot capture anything. The two
  // intervals are returned unchanged as the envelope.
  FunctionSurfaceImpl(Fn fn, QeGeInterval u, QeGeInterval v) : m_fn(fn), m_u(u), m_v(v) {}
  void getEnvelope(QeGeInterval& u, QeGeInterval& v) const override
  {
    u = m_u;
    v = m_v;
  }
  QeGePoint3d evalPoint(const QeGePoint2d& p) const override { return m_fn(p.x, p.y); }

private:
  Fn m_fn;
  QeGeInterval m_u, m_v;
};

TEST(QeGeClassifySurfaceEdges, ClosureAndPoles)
{
  const QeGeSurface cylinder(new FunctionSurfaceImpl(
    [](double u, double v) { return QeGePoint3d(std::cos(u), std::sin(u), v); }, QeGeInterval(0, 2 * kPi),
    QeGeInterval(0, 1)));
  int uf = -1, vf = -1;
  const QeGeTolerance tol(1e-9, 1e-9);
  ASSERT_TRUE(qeGeClassifySurfaceEdges(cylinder, uf, vf, tol));
  // The edges u = 0 and u = 2*pi are the same line on the cylinder, up to rounding that the
  // tolerance absorbs. The v edges are two separate circles, at heights 0 and 1.
  EXPECT_EQ(uf, QeGe::kEdgesClosed | QeGe::kNoPole);
  EXPECT_EQ(vf, QeGe::kEdgesOpen | QeGe::kNoPole);

  const QeGeSurface sphere(new FunctionSurfaceImpl(
    [](double u, double v) { return QeGePoint3d(std::cos(u) * std::sin(v), std::sin(u) * std::sin(v), std::cos(v)); },
    QeGeInterval(0, 2 * kPi), QeGeInterval(0, kPi)));
  ASSERT_TRUE(qeGeClassifySurfaceEdges(sphere, uf, vf, tol));
  EXPECT_EQ(uf, QeGe::kEdgesClosed | QeGe::kNoPole);
  // At v = 0 and v = pi the sine vanishes, so a whole edge shrinks to (0, 0, 1) or (0, 0, -1). The
  // poles are reported with v because they lie at the ends of its range.
  EXPECT_EQ(vf, QeGe::kEdgesOpen | QeGe::kBothPoles);

  const QeGeSurface cone(new FunctionSurfaceImpl(
    [](double u, double v) { return QeGePoint3d(v * std::cos(u), v * std::sin(u), v); }, QeGeInterval(0, 2 * kPi),
    QeGeInterval(0, 1)));
  ASSERT_TRUE(qeGeClassifySurfaceEdges(cone, uf, vf, tol));
  // The radius equals v, so the edge at v = 0 is the apex while the edge at v = 1 is a full
  // circle. Just the first end is a pole.
  EXPECT_EQ(vf, QeGe::kEdgesOpen | QeGe::kFirstPole);

  const QeGeSurface unbounded(new FunctionSurfaceImpl(
    [](double u, double v) { return QeGePoint3d(u, v, 0); }, QeGeInterval(1e-12), QeGeInterval(0, 1)));
  // The marker value 77 shows that a failed call leaves both outputs untouched.
  uf = vf = 77;
  EXPECT_FALSE(qeGeClassifySurfaceEdges(unbounded, uf, vf, tol));
  EXPECT_EQ(uf, 77);
  EXPECT_EQ(vf, 77);
}
} // namespace
