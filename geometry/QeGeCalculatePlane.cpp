/*
 * Fits planes to points and curves, tests curves against a plane, and classifies the parameter
 * edges of a surface. The point fit is the base: qeGeCalculateNormal takes its normal from it, and
 * qeGeCurvesPlane feeds it points gathered from the curves, then uses qeGeSignedAreaXY to choose
 * which way the plane faces. qeGeCalculateCurvesPlane runs that fit first and qeGeCurvesOnPlane
 * second, because the fit sees only part of each curve. No state is kept between calls.
 */
#include "geometry/QeGeCalculatePlane.h"

#include "geometry/QeGeCurve3d.h"
#include "geometry/QeGeCurve3dImpl.h"
#include "geometry/QeGePlane.h"
#include "geometry/QeGeSurface.h"
#include "geometry/QeGeSurfaceImpl.h"
#include "kernel/QeError.h"

#include <cmath>

// Uses the extreme points of the widest axis as a baseline and the point farthest from that
// baseline to get the normal. The plane stays untouched for coincident or collinear input, but
// kPointsNotCoplanar is returned after it has been set, so callers must check the status before
// using it.
int qeGeCalculatePlane(const QeGePoint3d* points, int count, QeGePlane& plane, const QeGeTolerance& tol)
{
  if (!points || count <= 0)
    return QeGe::kPointsCollinear;
  int minIdx[3] = {0, 0, 0}, maxIdx[3] = {0, 0, 0};
  for (int i = 1; i < count; ++i) {
    for (int k = 0; k < 3; ++k) {
      if (points[i][k] < points[minIdx[k]][k])
        minIdx[k] = i;
      if (points[i][k] > points[maxIdx[k]][k])
        maxIdx[k] = i;
    }
  }
  double ext[3];
  for (int k = 0; k < 3; ++k)
    ext[k] = points[maxIdx[k]][k] - points[minIdx[k]][k];
  int axis;
  // Strict comparisons send ties to the later axis: extents 5, 5, 1 pick axis 1, and 3, 3, 3 pick
  // axis 2.
  if (ext[0] > ext[1] && ext[0] > ext[2])
    axis = 0;
  else if (ext[1] > ext[2])
    axis = 1;
  else
    axis = 2;
  const QeGePoint3d p = points[minIdx[axis]];
  const QeGePoint3d q = points[maxIdx[axis]];
  // These two span the largest extent, so if even they coincide, the whole set does. A single
  // point also ends here.
  if (p.isEqualTo(q))
    return QeGe::kPointsCoincident;
  const QeGeVector3d d = q - p;
  QeGeVector3d best;
  // Starting below zero lets the first point fill best even when its cross product has zero
  // length.
  double bestLen = -1.0;
  for (int i = 0; i < count; ++i) {
    const QeGeVector3d c = d.crossProduct(points[i] - p);
    const double len = c.lengthSqrd();
    if (len > bestLen) {
      bestLen = len;
      best = c;
    }
  }
  // A cross product is as long as the baseline times the point's distance from it, so this test
  // really compares that distance with equalPoint. With a baseline of 10, a tolerance of 0.01 and
  // an offset of 0.005, bestLen is 0.0025 and limit is 0.01, so the points count as collinear.
  const double limit = d.lengthSqrd() * tol.equalPoint() * tol.equalPoint();
  if (bestLen <= limit)
    return QeGe::kPointsCollinear;
  const double r = std::sqrt(limit);
  best.normalize(QeGeTolerance(r, r));
  plane.set(p + d / 2.0, best);
  for (int i = 0; i < count; ++i)
    if (!plane.isOn(points[i], tol))
      return QeGe::kPointsNotCoplanar;
  return QeGe::kPlanarOk;
}

int qeGeCalculatePlane(const QeGePoint3dArray& points, QeGePlane& plane, const QeGeTolerance& tol)
{
  return qeGeCalculatePlane(points.getPtr(), static_cast<int>(points.length()), plane, tol);
}

int qeGeCalculateNormal(const QeGePoint3d* points, int count, QeGeVector3d* normal, const QeGeTolerance& tol)
{
  QeGePlane plane;
  const int status = qeGeCalculatePlane(points, count, plane, tol);
  if (status == QeGe::kPlanarOk && normal) {
    QeGeVector3d n = plane.normal();
    // Removes rounding noise for the +Z case only; a plane facing -Z keeps its computed normal.
    if (n.isEqualTo(QeGeVector3d::kZAxis, tol))
      n = QeGeVector3d::kZAxis;
    *normal = n;
  }
  return status;
}

int qeGeCalculateNormal(const QeGePoint3dArray& points, QeGeVector3d* normal, const QeGeTolerance& tol)
{
  return qeGeCalculateNormal(points.getPtr(), static_cast<int>(points.length()), normal, tol);
}

namespace {
// The cast is unchecked and the reference is borrowed, so it must not outlive the curve.
const QeGeCurve3dImpl& curveImpl(const QeGeCurve3d& curve)
{
  return *static_cast<const QeGeCurve3dImpl*>(curve.impl());
}
} // namespace

int qeGeCurvesPlane(const QeGeCurve3d* const* curves, int count, QeGePlane& plane, const QeGeTolerance& tol)
{
  // Grows as needed: a spline adds its samples on top of the start points.
  QeGePoint3dArray list;
  for (int i = 0; i < count; ++i) {
    const QeGeCurve3d* curve = curves[i];
    if (!curve)
      continue;
    const QeGeEntityId type = curve->type();
    // The first arc met decides the plane alone: points gathered so far are dropped, later curves
    // are not read, and the orientation step below is skipped.
    if (type == QeGe::kCircArc3d || type == QeGe::kEllipArc3d) {
      curveImpl(*curve).getPlane(plane);
      return QeGe::kPlanarOk;
    }
    if (type == QeGe::kNurbCurve3d)
      curveImpl(*curve).getSamplePoints(10, list);
    QeGePoint3d start;
    if (curve->hasStartPoint(start))
      list.append(start);
  }
  const int status = qeGeCalculatePlane(list, plane, tol);
  if (status != QeGe::kPlanarOk)
    return status;
  QeGePoint3d origin;
  QeGeVector3d u, v;
  plane.getCoordSystem(origin, u, v);
  QeGeMatrix3d toPlane;
  toPlane.setCoordSystem(origin, u, v, v.crossProduct(u));
  // The points are taken into the plane's coordinates before the area is
  // measured, so that the orientation holds for planes of any direction.
  toPlane.invert();
  QeGePoint3dArray local;
  for (const QeGePoint3d& p : list)
    local.append(QeGePoint3d(p).transformBy(toPlane));
  // A negative area means the points run clockwise as seen in the u, v axes. Negating v alone
  // reverses u x v, which turns the normal over while the origin stays put.
  if (qeGeSignedAreaXY(local) < 0.0)
    plane.set(origin, u, -v);
  return QeGe::kPlanarOk;
}

int qeGeCurvesOnPlane(const QeGeCurve3d* const* curves, int count, const QeGePlane& plane, const QeGeTolerance& tol)
{
  for (int i = 0; i < count; ++i) {
    const QeGeCurve3d* curve = curves[i];
    if (!curve)
      continue;
    switch (curve->type()) {
    case QeGe::kCircArc3d:
    case QeGe::kEllipArc3d: {
      QeGePlane arcPlane;
      curveImpl(*curve).getPlane(arcPlane);
      const bool on = curve->type() == QeGe::kCircArc3d ? plane.isOn(arcPlane.pointOnPlane())
                                                        : plane.isOn(arcPlane.pointOnPlane(), tol);
      if (!on || !arcPlane.normal().isParallelTo(plane.normal(), tol))
        return QeGe::kPointsNotCoplanar;
      break;
    }
    // A straight segment lies in the plane exactly when both of its ends do.
    case QeGe::kLineSeg3d: {
      QeGePoint3d start, end;
      curve->hasStartPoint(start);
      curve->hasEndPoint(end);
      if (!plane.isOn(start, tol) || !plane.isOn(end, tol))
        return QeGe::kPointsNotCoplanar;
      break;
    }
    case QeGe::kNurbCurve3d: {
      const QeGeCurve3dImpl& impl = curveImpl(*curve);
      // Points of the spline are weighted averages of its control points, so control points in the
      // plane keep the whole curve in it, with no sampling needed.
      for (int j = 0, n = impl.numControlPoints(); j < n; ++j)
        if (!plane.isOn(impl.controlPointAt(j), tol))
          return QeGe::kPointsNotCoplanar;
      break;
    }
    default:
      break;
    }
  }
  return QeGe::kPlanarOk;
}

int qeGeCalculateCurvesPlane(const QeGeCurve3d* const* curves, int count, QeGePlane& plane, const QeGeTolerance& tol)
{
  if (!curves)
    return QeGe::kPointsCollinear;
  // The fit takes only the start point of a line segment, for example, so the end of the last
  // segment in an open chain is first tested by the second pass.
  const int status = qeGeCurvesPlane(curves, count, plane, tol);
  if (status != QeGe::kPlanarOk)
    return status;
  return qeGeCurvesOnPlane(curves, count, plane, tol);
}

// Sums the cross products of successive points, positive for counterclockwise order. The unit
// square (0,0), (1,0), (1,1), (0,1) gives 0 + 1 + 1 + 0 = 2, twice its area.
double qeGeSignedAreaXY(const QeGePoint3dArray& points)
{
  const int n = static_cast<int>(points.length());
  if (n == 0)
    throw QeError_InvalidIndex();
  const QeGePoint3d* p = points.getPtr();
  double s = 0.0;
  for (int i = 0; i + 1 < n; ++i)
    s += p[i].x * p[i + 1].y - p[i].y * p[i + 1].x;
  // The closing edge is added only if the list does not already repeat its first point at the end.
  if (!p[n - 1].isEqualTo(p[0]))
    s += p[n - 1].x * p[0].y - p[n - 1].y * p[0].x;
  return s;
}

bool qeGeClassifySurfaceEdges(const QeGeSurface& surface, int& uFlags, int& vFlags, const QeGeTolerance& tol)
{
  int uf = 0, vf = 0;
  const auto* impl = static_cast<const QeGeSurfaceImpl*>(surface.impl());
  // The type test must come first, since the weights are read only for a NURBS surface. Variation
  // along v at a fixed i goes to vf, and variation along u at a fixed j goes to uf.
  if (surface.type() == QeGe::kNurbSurface && impl->isRational()) {
    const int nu = impl->numControlPointsInU(), nv = impl->numControlPointsInV();
    for (int i = 0; i < nu; ++i)
      for (int j = 1; j < nv; ++j)
        if (std::fabs(impl->weightAt(i, j) - impl->weightAt(i, 0)) > 1e-10)
          vf |= QeGe::kWeightsVary;
    for (int j = 0; j < nv; ++j)
      for (int i = 1; i < nu; ++i)
        if (std::fabs(impl->weightAt(i, j) - impl->weightAt(0, j)) > 1e-10)
          uf |= QeGe::kWeightsVary;
  }
  QeGeInterval iu(1e-12), iv(1e-12);
  surface.getEnvelope(iu, iv);
  if (!iu.isBounded() || !iv.isBounded())
    return false;
  double u[6], v[6];
  u[0] = iu.lowerBound();
  v[0] = iv.lowerBound();
  for (int i = 1; i <= 4; ++i) {
    u[i] = u[i - 1] + iu.length() / 5;
    v[i] = v[i - 1] + iv.length() / 5;
  }
  // The last sample is taken from the bound itself rather than by a fifth addition, so rounding
  // cannot move it off the edge. A range of 0 to 10 gives 0, 2, 4, 6, 8, 10.
  u[5] = iu.upperBound();
  v[5] = iv.upperBound();
  const auto S = [&](double a, double b) { return surface.evalPoint(QeGePoint2d(a, b)); };

  // Closure in v means the two v edges meet at all six u samples; the loop stops at the first
  // mismatch. The u direction is tested the same way below.
  bool closed = true;
  for (int i = 0; i < 6 && closed; ++i)
    closed = S(u[i], v[0]).isEqualTo(S(u[i], v[5]), tol);
  vf |= closed ? QeGe::kEdgesClosed : QeGe::kEdgesOpen;
  closed = true;
  for (int j = 0; j < 6 && closed; ++j)
    closed = S(u[0], v[j]).isEqualTo(S(u[5], v[j]), tol);
  uf |= closed ? QeGe::kEdgesClosed : QeGe::kEdgesOpen;

  // Opposite corners are enough as references: a lies on both lower edges and b on both upper
  // ones. An edge is a pole when all its samples coincide with its corner.
  const QeGePoint3d a = S(u[0], v[0]), b = S(u[5], v[5]);
  const auto poleFlags = [](bool first, bool second) {
    if (first && second)
      return static_cast<int>(QeGe::kBothPoles);
    if (first)
      return static_cast<int>(QeGe::kFirstPole);
    if (second)
      return static_cast<int>(QeGe::kSecondPole);
    return static_cast<int>(QeGe::kNoPole);
  };
  bool first = true, second = true;
  for (int i = 0; i < 6 && (first || second); ++i) {
    if (first)
      first = S(u[i], v[0]).isEqualTo(a, tol);
    if (second)
      second = S(u[i], v[5]).isEqualTo(b, tol);
  }
  // The flags combine by OR. A sphere with v running from pole to pole gets 1 + 128 = 129 in v,
  // and 2 + 16 = 18 in u, where the seam closes without collapsing.
  vf |= poleFlags(first, second);
  first = second = true;
  for (int j = 0; j < 6 && (first || second); ++j) {
    if (first)
      first = S(u[0], v[j]).isEqualTo(a, tol);
    if (second)
      second = S(u[5], v[j]).isEqualTo(b, tol);
  }
  uf |= poleFlags(first, second);
  uFlags = uf;
  vFlags = vf;
  return true;
}
