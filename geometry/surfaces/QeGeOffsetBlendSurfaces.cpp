/*
 * Builds surfaces at a distance from others. One function offsets a B-spline surface by moving its
 * control points along normals estimated from the net. The other two make a rolling-ball blend:
 * qeGeRollingBallSectionArc finds the arc between the ball's feet on two surfaces at one spine
 * parameter, and qeGeRollingBallBlendSurface calls it along the spine and uses the arcs' control
 * points as a net. Both surface builders call set last, so a return of false leaves the given
 * surface unchanged.
 */
#include "geometry/surfaces/QeGeOffsetBlendSurfaces.h"

#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "geometry/QeGeSurface.h"
#include "geometry/surfaces/QeGeNurbSurface.h"
#include "kernel/QeError.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;

// The first difference from the point to the points of a row or column,
// walking from index `from` by `step` up to `end` (exclusive), that the
// test accepts.
template <class At, class Accept>
bool firstDifference(At at, const QeGePoint3d& p, int from, int end, int step, Accept accept, QeGeVector3d& out)
{
  // The loop ends on equality, so end has to be reachable by step; walking down with step -1 and
  // end -1 still visits index 0. out is not written when no point is accepted.
  for (int k = from; k != end; k += step) {
    const QeGeVector3d d = at(k) - p;
    if (accept(d)) {
      out = d;
      return true;
    }
  }
  return false;
}
} // namespace

bool qeGeOffsetNurbSurfaceByControlNet(QeGeNurbSurface& surface, double d)
{
  QeGePoint3dArray P;
  surface.getControlPoints(P);
  const int nu = surface.numControlPointsInU(), nv = surface.numControlPointsInV();
  QeGePoint3dArray moved(P.length(), 8);
  const auto nonZero = [](const QeGeVector3d& v) { return !v.isZeroLength(QeGeContext::gTol); };
  // A squared length above 1e-10 means a neighbour more than 1e-5 away.
  const auto farEnough = [](const QeGeVector3d& v) { return std::fabs(v.lengthSqrd()) > 1e-10; };
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      const QeGePoint3d& p = P[static_cast<size_t>(i) * nv + j];
      const auto alongU = [&](int k) { return P[static_cast<size_t>(k) * nv + j]; };
      const auto alongV = [&](int k) { return P[static_cast<size_t>(i) * nv + k]; };
      QeGeVector3d N, a, b;
      // The argument of add is evaluated before its body, and that is what fills a and b. Normals
      // are summed at unit length, so a distant neighbour weighs no more than a near one.
      const auto add = [&](bool found) {
        if (found) {
          QeGeVector3d n = a.crossProduct(b);
          n.normalize(QeGeContext::gTol);
          N += n;
        }
      };
      // Each pairing of neighbours is turned so that its normal is u x v.
      if (j < nv - 1 && i < nu - 1)
        add(firstDifference(alongU, p, i + 1, nu, 1, nonZero, a) &&
            firstDifference(alongV, p, j + 1, nv, 1, nonZero, b));
      if (j < nv - 1 && i >= 1)
        add(firstDifference(alongV, p, j + 1, nv, 1, nonZero, a) &&
            firstDifference(alongU, p, i - 1, -1, -1, nonZero, b));
      if (j >= 1 && i >= 1)
        add(firstDifference(alongU, p, i - 1, -1, -1, nonZero, a) &&
            firstDifference(alongV, p, j - 1, -1, -1, nonZero, b));
      if (j >= 1 && i < nu - 1)
        add(firstDifference(alongV, p, j - 1, -1, -1, farEnough, a) &&
            firstDifference(alongU, p, i + 1, nu, 1, farEnough, b));
      // No usable pairing, or normals that cancel out, leave no direction to move in.
      if (N.isZeroLength(QeGeContext::gTol))
        return false;
      N.normalize(QeGeContext::gTol);
      // The loops run i outside and j inside, so appending gives the net order that set expects.
      moved.append(p + N * d);
    }
  int degreeU = 0, degreeV = 0, propertiesU = 0, propertiesV = 0, countU = 0, countV = 0;
  QeGePoint3dArray points;
  QeGeDoubleArray weights;
  QeGeKnotVector uKnots(1e-9), vKnots(1e-9);
  surface.getDefinition(degreeU, degreeV, propertiesU, propertiesV, countU, countV, points, weights, uKnots, vKnots);
  surface.set(degreeU, degreeV, propertiesU, propertiesV, countU, countV, moved, weights, uKnots, vKnots,
              QeGeContext::gTol);
  return true;
}

bool qeGeRollingBallSectionArc(const QeGeSurface& surface1, const QeGeSurface& surface2, const QeGeCurve3d& spine,
                               double t, double r, double zeroTol, QeGeCircArc3d& arc, double& startAngle,
                               double& endAngle)
{
  const double eps = std::fabs(zeroTol) <= 1e-10 ? 1e-10 : zeroTol;
  r = std::fabs(r);
  QeGeVector3dArray d;
  const QeGePoint3d C = spine.evalPoint(t, 1, d);
  // If the spine returns no derivative, T is the zero vector and the normal below keeps the sign
  // it has.
  const QeGeVector3d T = d.length() ? d[0] : QeGeVector3d();
  // The tolerance scales with the radius and so picks the method in a B-spline's project: r = 0.5
  // gives 5e-6 and a direct search, r = 10 gives 1e-4 and the Newton refinement.
  const QeGeTolerance footTol(r * 1e-5, r * 1e-5);
  QeGePoint3d A, B;
  if (!surface1.project(C, A, footTol) || !surface2.project(C, B, footTol))
    return false;
  QeGeVector3d n = (C - A).crossProduct(C - B);
  // Feet in line with the centre span no plane, so the section is taken across the spine instead.
  if (n.isZeroLength(QeGeTolerance(eps, eps))) {
    n = T;
  } else {
    n.normalize(QeGeContext::gTol);
    // Facing along the tangent gives neighbouring sections the same sense of rotation.
    if (n.dotProduct(T) < 0)
      n = -n;
  }
  arc.set(C, n, r);
  double start = arc.paramOf(A, QeGeContext::gTol);
  double end = arc.paramOf(B, QeGeContext::gTol);
  // At most half a turn, running from the first foot to the second.
  if (end < start && start - end > kPi) {
    // The arc crosses the zero angle: a start of 6.0 and an end of 0.5 become 6.0 and 6.78, a
    // sweep of about 0.78.
    end += 2 * kPi;
  } else if (end < start || end - start > kPi) {
    // Forward the arc would take more than half a turn, as from 0.5 to 5.0, so its direction is
    // reversed and both angles are measured again.
    arc.reverseParam();
    start = arc.paramOf(A, QeGeContext::gTol);
    end = arc.paramOf(B, QeGeContext::gTol);
    if (end < start)
      end += 2 * kPi;
  }
  // Feet that nearly coincide would give an arc of almost no length; equal angles of 1 become
  // 0.999 and 1.001.
  if (start <= end && end - start < 0.001) {
    start -= 0.001;
    end += 0.001;
  }
  arc.setAngles(start, end);
  startAngle = start;
  endAngle = end;
  return true;
}

bool qeGeRollingBallBlendSurface(QeGeNurbSurface& surface, const QeGeCurve3d& spine, const QeGeSurface& surface1,
                                 const QeGeSurface& surface2, double r, bool spineInU)
{
  QeGeInterval range;
  spine.getInterval(range);
  QeGePoint3dArray points;
  QeGeDoubleArray params;
  spine.getSamplePoints(range, 0.01 * r, points, params);
  // Runs backwards so that a removal does not shift the indices still to be visited. The first
  // sample is never removed, and params is kept in step with points.
  for (size_t i = points.length(); i-- > 1;)
    if (points[i].isEqualTo(points[i - 1], QeGeContext::gTol)) {
      points.removeAt(i);
      params.removeAt(i);
    }
  if (points.length() < 2 || params.length() != points.length())
    throw QeError_InvalidIndex();
  // Adds the middle of the first and of the last interval, because the knot vector below leaves
  // out the second and the second-last parameter. Samples at 0 and 10 become 0, 5, 7.5 and 10, the
  // four sections a cubic needs at least.
  params.insertAt(1, (params[0] + params[1]) / 2);
  const size_t last = params.length() - 1;
  params.insertAt(last, (params[last - 1] + params[last]) / 2);
  const int m = static_cast<int>(params.length());

  QeGeCircArc3dArray arcs;
  arcs.setLogicalLength(static_cast<size_t>(m));
  double sweep = 0.0;
  for (int i = 0; i < m; ++i) {
    double start = 0.0, end = 0.0;
    if (!qeGeRollingBallSectionArc(surface1, surface2, spine, params[i], r, 0.0, arcs[i], start, end))
      return false;
    sweep = std::max(sweep, end - start);
  }
  if (sweep > kPi)
    sweep = 2 * kPi - sweep;
  // One quadratic span for each quarter turn begun, taken from the widest section so that the rows
  // have equal length. A sweep of 1.0 gives 1 span and 3 points, a sweep of 2.0 gives 2 spans and
  // 5 points.
  const int spans = static_cast<int>(sweep / (kPi / 2) + 1);
  const int across = 2 * spans + 1;

  QeGePoint3dArray net;
  QeGeDoubleArray weights;
  net.setLogicalLength(static_cast<size_t>(m) * across);
  weights.setLogicalLength(static_cast<size_t>(m) * across);
  QeGeKnotVector acrossKnots(1e-9);
  for (int i = 0; i < m; ++i) {
    const QeGeNurbCurve3d section(QeGeEllipArc3d(arcs[i]), spans);
    if (section.numControlPoints() != across)
      return false;
    // The first section's knots, scaled to run from 0 to 1, serve for the whole surface.
    if (i == 0) {
      acrossKnots = section.knots();
      const double k0 = acrossKnots[0], k1 = acrossKnots[acrossKnots.length() - 1];
      for (int k = 0; k < acrossKnots.length(); ++k)
        acrossKnots[k] = k1 > k0 ? (acrossKnots[k] - k0) / (k1 - k0) : 0.0;
    }
    for (int j = 0; j < across; ++j) {
      // With m = 4 and across = 3, point 1 of section 2 is element 2 * 3 + 1 = 7 when the spine
      // runs in U, else 1 * 4 + 2 = 6.
      const size_t at = spineInU ? static_cast<size_t>(i) * across + j : static_cast<size_t>(j) * m + i;
      net[at] = section.controlPointAt(j);
      weights[at] = section.weightAt(j);
    }
  }
  // Four equal knots at either end and m - 4 between them make m + 4, as a cubic with m points
  // needs. The surface therefore starts and ends on the first and last section.
  QeGeKnotVector alongKnots(1e-9);
  for (int k = 0; k < 4; ++k)
    alongKnots.append(params[0]);
  for (int k = 2; k <= m - 3; ++k)
    alongKnots.append(params[static_cast<size_t>(k)]);
  for (int k = 0; k < 4; ++k)
    alongKnots.append(params[static_cast<size_t>(m - 1)]);

  const QeGeTolerance tol(1e-5 * r, 1e-5 * r);
  if (spineInU)
    surface.set(3, 2, 0, 0, m, across, net, weights, alongKnots, acrossKnots, tol);
  else
    surface.set(2, 3, 0, 0, across, m, net, weights, acrossKnots, alongKnots, tol);
  return true;
}
