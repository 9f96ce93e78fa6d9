// Intersections and fillets of the 3D arcs.
#include "geometry/QeGeCurve3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePlane.h"
#include "geometry/curves/QeGeCircArc3dImpl.h"
#include "geometry/curves/QeGeEllipArc3dImpl.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace {
constexpr double k2Pi = 2.0 * std::numbers::pi;

// Takes its argument by value, so the caller's vector is not changed. A vector within the global
// tolerance comes back as it was, not at unit length.
QeGeVector3d unit(QeGeVector3d v)
{
  v.normalize(QeGeContext::gTol);
  return v;
}

// Stores a point that passed its tests: the first in p1, the next in p2.
void keep(const QeGePoint3d& point, int& numInt, QeGePoint3d& p1, QeGePoint3d& p2)
{
  (numInt == 0 ? p1 : p2) = point;
  // There are only two output slots, so a third call would overwrite p2. Callers offer at most two
  // candidates.
  ++numInt;
}
} // namespace

// Solves a x^2 + b x + c = 0 and tells the case by its result. 2 means two real roots, 1 a double
// root stored twice, and 0 a complex pair with the real part in roots[0] and the imaginary part in
// roots[1]. With a zero, -1 means one root in roots[0], -2 no solution and -3 that every x solves
// it. For -2 and -3 the array is not written.
int qeGeSolveQuadratic(double roots[2], double a, double b, double c)
{
  if (a == 0.0) {
    if (b == 0.0)
      return c == 0.0 ? -3 : -2;
    roots[0] = -c / b;
    return -1;
  }
  const double d = b * b - 4.0 * a * c;
  if (d == 0.0) {
    roots[0] = roots[1] = -b / (2.0 * a);
    return 1;
  }
  if (d < 0.0) {
    roots[0] = -b / (2.0 * a);
    roots[1] = std::sqrt(-d) / (2.0 * a);
    return 0;
  }
  // Adding terms of equal sign avoids the loss of digits when b * b is much larger than 4ac; the
  // other root follows from the product of the roots, c / a. For 1, -3, 2: d = 1, q = 2, and the
  // roots are 2 and 1. q cannot be zero here because d is positive.
  const double q = b >= 0.0 ? -0.5 * (b + std::sqrt(d)) : -0.5 * (b - std::sqrt(d));
  roots[0] = q / a;
  roots[1] = c / q;
  return 2;
}

bool QeGeCircArc3dImpl::intersectWith(const QeGePlanarEnt& plane, int& numInt, QeGePoint3d& p1, QeGePoint3d& p2,
                                      const QeGeTolerance& tol) const
{
  numInt = 0;
  p1 = p2 = QeGePoint3d::kOrigin;
  const QeGeVector3d n = unit(m_normal), pn = plane.normal();
  // Parallel planes, coincident ones included, have no single common line, so no points are
  // reported. This also keeps the division by along below away from zero.
  if (n.isParallelTo(pn, tol))
    return false;
  // The line of this circle's plane that points at the other plane.
  QeGeVector3d towards = pn - n * pn.dotProduct(n);
  towards = unit(towards);
  const double along = towards.dotProduct(pn);
  const double dist = plane.signedDistanceTo(m_center);
  // Walks within the circle's plane from the center to the common line of both planes. along is
  // the sine of the angle between the planes: at 30 degrees it is 0.5, so a center at distance 2
  // from the plane is moved by 4.
  const QeGePoint3d x = m_center - towards * (dist / along);
  const double d = x.distanceTo(m_center);
  // A plane touching the circle within the tolerance is a tangent.
  if (m_radius + tol.equalPoint() < d)
    return false;
  // Half the chord on the common line. d may exceed the radius by up to the tolerance, and the
  // clamp then yields zero instead of the root of a negative number.
  const double h = std::sqrt(std::max(0.0, m_radius * m_radius - d * d));
  const QeGeVector3d u = unit(n.crossProduct(pn));
  const QeGePoint3d a = x + u * h, b = x - u * h;
  // The points were computed for the full circle; isOn drops those outside the arc's sweep.
  if (isOn(a, tol))
    keep(a, numInt, p1, p2);
  if (isOn(b, tol))
    keep(b, numInt, p1, p2);
  return numInt > 0;
}

bool QeGeCircArc3dImpl::intersectWith(const QeGeCircArc3dImpl& other, int& numInt, QeGePoint3d& p1,
                                      QeGePoint3d& p2, const QeGeTolerance& tol) const
{
  numInt = 0;
  p1 = p2 = QeGePoint3d::kOrigin;
  const double r1 = std::fabs(m_radius), r2 = std::fabs(other.m_radius);
  // Cheap rejection before any transform: circles further apart than the sum of their radii cannot
  // meet.
  if (r1 + r2 + tol.equalPoint() < m_center.distanceTo(other.m_center))
    return false;
  // Into this arc's plane: its center at the origin, its plane z = 0.
  QeGePlane plane;
  getPlane(plane);
  QeGeMatrix3d toPlane;
  toPlane.setToWorldToPlane(plane);
  const QeGeMatrix3d toWorld = toPlane.inverse();
  QeGeCircArc3dImpl a(*this), b(other);
  a.transformBy(toPlane);
  b.transformBy(toPlane);
  const QeGePoint3d c1 = a.m_center, c2 = b.m_center;
  // The other circle's sphere does not reach this plane, so the circle itself cannot either.
  if (r2 < std::fabs(c2.z - c1.z))
    return false;
  // The other circle's sphere meets this plane in a circle of radius i.
  const double i = std::sqrt(std::max(0.0, r2 * r2 - (c2.z - c1.z) * (c2.z - c1.z)));
  const QeGeVector3d dv(c2.x - c1.x, c2.y - c1.y, 0.0);
  const double j = dv.lengthSqrd();
  // With equal centers and radii the two circles in this plane coincide, and there is no finite
  // set of points to return.
  if (std::fabs(j) <= tol.equalVector() && std::fabs(r1 - i) <= tol.equalVector())
    return false;
  const auto cmp = [](double x, double y, double t) { return std::fabs(x - y) <= t ? 0 : (x - y > t ? 1 : -1); };
  // j is a squared distance, so it is compared with squared radii. With r1 = 3 and i = 1, j = 25
  // is above 16 and the circles lie apart; j = 1 is below 4 and one lies inside the other.
  if (cmp(j, (r1 + i) * (r1 + i), 2 * tol.equalPoint()) > 0 || cmp(j, (r1 - i) * (r1 - i), 2 * tol.equalPoint()) < 0)
    return false;
  QeGePoint3d cands[2];
  int n = 0;
  if ((r1 - i) * (r1 - i) < j && j < (r1 + i) * (r1 + i)) {
    // k is the fraction of dv at which the common chord crosses it, and h is half the chord in
    // units of the length of dv. For r1 = i = 5 and dv = (6, 0), k = 0.5 and h = 2/3, which gives
    // (3, 4) and (3, -4) relative to c1.
    const double k = ((r1 * r1 - i * i) / j + 1.0) / 2.0;
    const QeGePoint3d p0 = c1 + dv * k;
    const double h = std::sqrt(std::max(0.0, r1 * r1 / j - k * k));
    const QeGeVector3d perp(-dv.y, dv.x, 0.0);
    cands[n++] = p0 + perp * h;
    cands[n++] = p0 - perp * h;
  } else {
    // Tangent circles touch on the line through the centers. The sign of r1 - i matters: with r1 =
    // 1, i = 3 and centers 2 apart, the factor is -1/2 and the point lies on the side of c1 away
    // from c2.
    const double r = j >= (r1 + i) * (r1 + i) ? r1 + i : r1 - i;
    if (r != 0.0)
      cands[n++] = c1 + dv * (r1 / r);
  }
  for (int k = 0; k < n; ++k) {
    double t = 0.0;
    // A candidate on the sphere need not lie on the tilted circle or within either sweep, so both
    // arcs must accept it. Only then is a copy taken back to world space.
    if (a.isOn(cands[k], t, tol) && b.isOn(cands[k], t, tol))
      keep(QeGePoint3d(cands[k]).transformBy(toWorld), numInt, p1, p2);
  }
  return numInt > 0;
}

bool QeGeCircArc3dImpl::intersectWith(const QeGeLinearEnt3dImpl& line, int& numInt, QeGePoint3d& p1,
                                      QeGePoint3d& p2, const QeGeTolerance& tol) const
{
  numInt = 0;
  p1 = p2 = QeGePoint3d::kOrigin;
  // The line against the sphere of the circle, in the line's own order.
  // Measured from the foot of the center, so that a line touching the
  // sphere within the tolerance is a tangent, not a miss by rounding.
  const QeGePoint3d& base = line.pointOnLine();
  const QeGeVector3d& dir = line.directionVector();
  const double dd = dir.dotProduct(dir);
  if (dd == 0.0)
    return false;
  // Parameter of the line's point nearest the center. Dividing by dd makes it right for a
  // direction of any length.
  const double foot = -dir.dotProduct(base - m_center) / dd;
  const double gap = line.evalPoint(foot).distanceTo(m_center), r = std::fabs(m_radius);
  int count = 0;
  double ts[2];
  if (gap - r > tol.equalPoint())
    return false;
  if (std::fabs(gap - r) <= tol.equalPoint()) {
    ts[0] = foot;
    count = 1;
  } else {
    // Half the chord in line parameters. For r = 5, gap = 3 and a direction of length 2 it is
    // sqrt(2 * 8 / 4) = 2. The factored form loses fewer digits than r * r - gap * gap when the
    // two are close. The tangent case is already gone, so the root is of a positive number.
    const double half = std::sqrt((r - gap) * (r + gap) / dd);
    ts[0] = foot - half;
    ts[1] = foot + half;
    count = 2;
  }
  for (int k = 0; k < count; ++k) {
    const QeGePoint3d p = line.evalPoint(ts[k]);
    // The sphere only supplies candidates. The arc's test rejects those off its plane or outside
    // its sweep, and the line's test those beyond its ends.
    if (isOn(p, tol) && line.isOn(p, tol))
      keep(p, numInt, p1, p2);
  }
  return numInt > 0;
}

bool QeGeEllipArc3dImpl::intersectWith(const QeGeLinearEnt3dImpl& line, int& numInt, QeGePoint3d& p1,
                                       QeGePoint3d& p2, const QeGeTolerance& tol) const
{
  numInt = 0;
  p1 = p2 = QeGePoint3d::kOrigin;
  // Flat or empty ellipses are refused because later steps divide by the radii. Writing the sweep
  // test as a negated comparison also refuses NaN.
  if (!(std::fabs(m_sweep) > 1e-10) || m_majorAxis.isZeroLength(tol) || std::fabs(m_majorRadius) <= tol.equalVector() ||
      m_minorAxis.isZeroLength(tol) || std::fabs(m_minorRadius) <= tol.equalVector())
    return false;
  QeGePlane plane;
  getPlane(plane);
  QeGeMatrix3d toPlane;
  toPlane.setToWorldToPlane(plane);
  const QeGeMatrix3d toWorld = toPlane.inverse();
  QeGeEllipArc3dImpl e(*this);
  // A copy is moved into its own plane, where the formulas below rely on the center at the origin
  // and the major axis along x.
  e.transformBy(toPlane);
  const double r = e.m_minorRadius, rr = e.m_majorRadius, eps = tol.equalPoint();
  QeGePoint3d q0 = QeGePoint3d(line.pointOnLine()).transformBy(toPlane);
  QeGePoint3d q1 = QeGePoint3d(line.pointOnLine() + line.direction()).transformBy(toPlane);
  // Keeps the line with its real z values, while q0 and q1 are flattened next. Candidates are
  // found from the flat line, and take then rejects those where the real line is off the plane.
  const QeGeLine3dImpl mapped(q0, q1);
  q0.z = q1.z = 0.0;
  QeGePoint3d cands[2];
  int n = 0;
  const auto take = [&](const QeGePoint3d& c) {
    if (mapped.isOn(c, tol))
      cands[n++] = c;
  };
  // A line perpendicular to the plane flattens to one point, which is the only possible hit.
  if (q0.isEqualTo(q1, tol)) {
    if (e.isOn(q0, tol))
      take(q0);
  } else if (std::fabs(q0.x - q1.x) <= eps) {
    const double x0 = q0.x;
    if (-(rr + eps) <= x0 && x0 <= rr + eps) {
      // Solves the ellipse equation for y at a fixed x. With radii 5 and 3 and x0 = 4, y = 3 * 3 /
      // 5 = 1.8. The clamp covers an x0 just past the vertex but within tolerance.
      const double y = std::sqrt(std::max(rr * rr - x0 * x0, 0.0)) * r / rr;
      take(QeGePoint3d(x0, y, 0.0));
      // At a vertex y and -y are the same point within tolerance, so it is offered once.
      if (std::fabs(y) > eps)
        take(QeGePoint3d(x0, -y, 0.0));
    }
  } else if (std::fabs(q0.y - q1.y) <= eps) {
    const double y0 = q0.y;
    if (-(r + eps) <= y0 && y0 <= r + eps) {
      const double x = std::fabs(std::sqrt(std::max(1.0 - y0 * y0 / (r * r), 0.0)) * rr);
      take(QeGePoint3d(x, y0, 0.0));
      if (std::fabs(x) > eps)
        take(QeGePoint3d(-x, y0, 0.0));
    }
  } else {
    // Slope form is possible because lines close to vertical were handled above. Putting y = a x +
    // b into the ellipse equation and multiplying by r * r gives the coefficients qa, qb and b * b
    // - r * r.
    const double a = (q0.y - q1.y) / (q0.x - q1.x), b = q0.y - a * q0.x;
    double roots[2];
    const double qa = r * r / (rr * rr) + a * a, qb = 2.0 * a * b;
    const int k = qeGeSolveQuadratic(roots, qa, qb, b * b - r * r);
    // Where the middle of the chord lies on the ellipse the line touches it:
    // one point, whatever sign rounding gave the discriminant.
    const double mx = -qb / (2.0 * qa);
    const QeGePoint3d mid(mx, a * mx + b, 0.0);
    if (e.isOn(mid, tol))
      take(mid);
    else
      for (int i = 0; i < (k == 2 ? 2 : 0); ++i)
        take(QeGePoint3d(roots[i], a * roots[i] + b, 0.0));
  }
  for (int i = 0; i < n; ++i) {
    if (!e.isOn(cands[i], tol))
      continue;
    const QeGePoint3d w = QeGePoint3d(cands[i]).transformBy(toWorld);
    // mapped was built from two points alone, so the original line is asked again in world space
    // to apply its own limits.
    if (line.isOn(w, tol))
      keep(w, numInt, p1, p2);
  }
  return numInt > 0;
}

// Makes this arc a fillet between two curves: arc and arc, arc and line, or line and line. On
// entry param1 and param2 are hints for the wanted spot; on success they become the parameters of
// the touching points. The center comes from intersecting offset copies of the curves. Every
// failure returns before the arc or the parameters are written, with success false, and so does
// any other pair of curve types.
QeGeCircArc3dImpl& QeGeCircArc3dImpl::set(const QeGeCurve3d& curve1, const QeGeCurve3d& curve2, double radius,
                                          double& param1, double& param2, bool& success)
{
  success = false;
  const QeGeTolerance& gtol = QeGeContext::gTol;
  const bool arc1 = curve1.isKindOf(QeGe::kCircArc3d), arc2 = curve2.isKindOf(QeGe::kCircArc3d);
  const bool lin1 = curve1.isKindOf(QeGe::kLinearEnt3d), lin2 = curve2.isKindOf(QeGe::kLinearEnt3d);
  const double absR = std::fabs(radius);
  // The ray from the arc's center through x lies within its range.
  const auto inRange = [&](const QeGeCurve3d& c, const QeGeCircArc3dImpl& arc, const QeGePoint3d& x, double s) {
    const QeGePoint3d t = x + unit(x - arc.m_center) * s;
    QeGeInterval interval(1e-12);
    c.getInterval(interval);
    return interval.contains(c.paramOf(t, gtol));
  };

  if (arc1 && arc2) {
    const auto& a1 = *static_cast<const QeGeCircArc3dImpl*>(curve1.impl());
    const auto& a2 = *static_cast<const QeGeCircArc3dImpl*>(curve2.impl());
    const double s = radius > 1e-10 ? -radius : radius;
    QeGePlane unused;
    // A circular arc can touch both curves in this way only within one common plane.
    if (!curve1.isCoplanarWith(curve2, unused, gtol))
      return *this;
    const QeGeCircArc3dImpl oa(a1.m_center, a1.m_normal, a1.m_radius + s);
    const QeGeCircArc3dImpl ob(a2.m_center, a2.m_normal, a2.m_radius + s);
    int n = 0;
    QeGePoint3d c[2];
    if (!oa.intersectWith(ob, n, c[0], c[1], gtol))
      return *this;
    int best = -1;
    double bestScore = 0.0;
    const QeGePoint3d h1 = curve1.evalPoint(param1), h2 = curve2.evalPoint(param2);
    for (int i = 0; i < n; ++i) {
      if (!inRange(curve1, a1, c[i], s) || !inRange(curve2, a2, c[i], s))
        continue;
      const QeGePoint3d t1 = c[i] + unit(c[i] - a1.m_center) * s, t2 = c[i] + unit(c[i] - a2.m_center) * s;
      // Of the valid centers, the one whose points lie nearest to the two hints in total distance
      // wins; on a tie the earlier stays.
      const double score = t1.distanceTo(h1) + t2.distanceTo(h2);
      if (best < 0 || score < bestScore) {
        best = i;
        bestScore = score;
      }
    }
    if (best < 0)
      return *this;
    const QeGePoint3d x = c[best];
    const QeGePoint3d t1 = x + unit(x - a1.m_center) * s, t2 = x + unit(x - a2.m_center) * s;
    set(x, a1.m_normal, unit(x - a1.m_center), std::fabs(s), 0.0, k2Pi);
    // With s negative, t2 lies from x towards the center of a2, and the half turn leads to the
    // opposite point, where the arc ends. The wrap keeps the angle within one turn: 3pi/2 becomes
    // 5pi/2 and then pi/2.
    double e = paramOf(t2, gtol) + std::numbers::pi;
    if (e > k2Pi)
      e -= k2Pi;
    setAngles(0.0, e);
    param1 = curve1.paramOf(t1, gtol);
    param2 = curve2.paramOf(t2, gtol);
    success = true;
    return *this;
  }

  if ((arc1 && lin2) || (lin1 && arc2)) {
    // These references let one body serve both argument orders, and the results still reach the
    // caller's matching parameter.
    const QeGeCurve3d& arcCurve = arc1 ? curve1 : curve2;
    const QeGeCurve3d& linCurve = arc1 ? curve2 : curve1;
    double& arcParam = arc1 ? param1 : param2;
    double& linParam = arc1 ? param2 : param1;
    const auto& arc = *static_cast<const QeGeCircArc3dImpl*>(arcCurve.impl());
    const auto& lin = *static_cast<const QeGeLinearEnt3dImpl*>(linCurve.impl());
    const QeGeVector3d n = arc.m_normal, d = lin.direction();
    // The line must run parallel to the arc's plane.
    if (!n.isPerpendicularTo(d, gtol))
      return *this;
    QeGeVector3d m = unit(n.crossProduct(d));
    // m is turned towards the arc's center, so the line is offset to that side.
    if ((arc.m_center - lin.pointOnLine()).dotProduct(m) < -1e-10)
      m.negate();
    const double delta = arc.m_center.distanceTo(lin.closestPointTo(arc.m_center, gtol));
    const QeGeCircArc3dImpl offset(arc.m_center, n, delta > radius ? arc.m_radius - radius : arc.m_radius + radius);
    // The offset works on an owned copy, as translateBy changes the object and the caller's curve
    // must stay put.
    std::unique_ptr<QeGeEntity3dImpl> moved(lin.copy());
    moved->translateBy(m * absR);
    int count = 0;
    QeGePoint3d c[2];
    if (!offset.intersectWith(*static_cast<const QeGeLinearEnt3dImpl*>(moved.get()), count, c[0], c[1], gtol))
      return *this;
    const QeGePoint3d hint = linCurve.evalPoint(linParam);
    int best = -1;
    for (int i = 0; i < count; ++i) {
      if (!inRange(arcCurve, arc, c[i], radius))
        continue;
      if (best < 0 || c[i].distanceTo(hint) < c[best].distanceTo(hint))
        best = i;
    }
    if (best < 0)
      return *this;
    const QeGePoint3d x = c[best];
    const QeGePoint3d t1 = x - unit(x - arc.m_center) * absR, t2 = x - m * absR;
    set(x, n, unit(x - arc.m_center), absR, 0.0, k2Pi);
    setAngles(0.0, paramOf(t2, gtol));
    arcParam = arcCurve.paramOf(t1, gtol);
    linParam = linCurve.paramOf(t2, gtol);
    success = true;
    return *this;
  }

  if (lin1 && lin2) {
    const auto& l1 = *static_cast<const QeGeLinearEnt3dImpl*>(curve1.impl());
    const auto& l2 = *static_cast<const QeGeLinearEnt3dImpl*>(curve2.impl());
    // Parallel lines have no corner to round, and their cross product would give no usable normal.
    if (l1.isParallelTo(l2, gtol))
      return *this;
    const QeGeVector3d d1 = l1.direction(), d2 = l2.direction();
    const QeGeVector3d n = unit(d1.crossProduct(d2));
    QeGeVector3d m1 = unit(d1.crossProduct(n)), m2 = unit(d2.crossProduct(n));
    const QeGePoint3d h1 = curve1.evalPoint(param1), h2 = curve2.evalPoint(param2);
    // Each offset direction is turned towards the other line's hint, which selects one of the four
    // corners. For the X and Y axes with hints (5, 0) and (0, 5), m1 becomes +Y and m2 +X, so
    // radius 1 puts the center at (1, 1).
    if ((h2 - h1).dotProduct(m1) < -1e-10)
      m1.negate();
    if ((h1 - h2).dotProduct(m2) < -1e-10)
      m2.negate();
    const QeGeLine3dImpl o1(l1.pointOnLine() + m1 * absR, l1.directionVector());
    const QeGeLine3dImpl o2(l2.pointOnLine() + m2 * absR, l2.directionVector());
    QeGePoint3d x;
    if (!o1.intersectWith(o2, x, gtol))
      return *this;
    const QeGePoint3d t1 = x - m1 * absR, t2 = x - m2 * absR;
    // The offsets are built as unlimited lines, so the touching points are checked against the
    // real curves, which may end earlier.
    if (!curve1.isOn(t1, gtol) || !curve2.isOn(t2, gtol))
      return *this;
    set(x, n, unit(t1 - x), absR, 0.0, k2Pi);
    setAngles(0.0, paramOf(t2, gtol));
    param1 = curve1.paramOf(t1, gtol);
    param2 = curve2.paramOf(t2, gtol);
    success = true;
  }
  return *this;
}

QeGePoint3d QeGeCircArc3dImpl::closestPointToPlane(const QeGePlanarEnt& plane, QeGePoint3d& pointOnPlane,
                                                   const QeGeTolerance& tol) const
{
  const QeGeVector3d n = plane.normal(), c = unit(m_normal);
  const QeGePoint3d p0 = plane.pointOnPlane();
  const auto foot = [&](const QeGePoint3d& p) { return p - n * (p - p0).dotProduct(n); };
  // The plane normal projected into the circle's plane: the direction in which the distance to the
  // plane changes fastest. It vanishes when the planes are parallel; then every arc point is
  // equally far away and the start point is returned.
  QeGeVector3d m = n - c * n.dotProduct(c);
  if (m.isZeroLength(tol)) {
    pointOnPlane = foot(startPoint());
    return startPoint();
  }
  m = unit(m);
  const QeGePoint3d aPlus = m_center + m * m_radius, aMinus = m_center - m * m_radius;
  const double f = n.dotProduct(aPlus - p0), g = n.dotProduct(aMinus - p0);
  // Equal signs mean that the circle does not cross the plane, so its nearest point is one of
  // these two extremes.
  if ((f >= 0.0 && g >= 0.0) || (f <= 0.0 && g <= 0.0)) {
    const QeGePoint3d a = std::fabs(f) < std::fabs(g) ? aPlus : aMinus;
    if (isOn(a, tol)) {
      pointOnPlane = foot(a);
      return a;
    }
    const QeGeVector3d dir = std::fabs(f) < std::fabs(g) ? m : -m;
    // The nearest point of the circle is outside the sweep. Distance grows with the angle from it,
    // so the end with the smaller angle is nearer.
    const double a1 = (startPoint() - m_center).angleTo(dir), a2 = (endPoint() - m_center).angleTo(dir);
    const QeGePoint3d best = a2 < a1 ? endPoint() : startPoint();
    pointOnPlane = foot(best);
    return best;
  }
  // The plane cuts the circle: where the two planes meet, on the arc.
  QeGePlane own;
  getPlane(own);
  const QeGeVector3d lineDir = c.crossProduct(n);
  const QeGeLine3dImpl across(m_center, m);
  if (!lineDir.isZeroLength(tol)) {
    // Point where the line from the center along m meets the plane; the common line of both planes
    // runs through it.
    const QeGePoint3d x = m_center + m * (-(m_center - p0).dotProduct(n) / m.dotProduct(n));
    const QeGeLine3dImpl meet(x, lineDir);
    int count = 0;
    QeGePoint3d q1, q2;
    if (intersectWith(meet, count, q1, q2, tol)) {
      // An intersection lies on the arc and on the plane at once, so both results are the same
      // point at distance zero.
      pointOnPlane = q1;
      return q1;
    }
  }
  // The crossings lie outside the sweep, so the arc stays on one side of the plane and its
  // smallest distance is at an end.
  const double ds = std::fabs((startPoint() - p0).dotProduct(n)), de = std::fabs((endPoint() - p0).dotProduct(n));
  const QeGePoint3d best = de < ds ? endPoint() : startPoint();
  pointOnPlane = foot(best);
  return best;
}

namespace {
// The angles where a cos t + b sin t + c = 0, in [0, 2pi); a double root
// (tangent contact) is given twice.
int solveTrig(double a, double b, double c, double tol, double t[2])
{
  // Rewrites the sum as r cos(t - phi) = -c, which has solutions only if c is no larger than r in
  // size. For a = 1, b = 0, c = -0.5, phi is 0 and delta pi/3, giving pi/3 and, after wrapping,
  // 5pi/3.
  const double r = std::hypot(a, b);
  if (r <= tol || std::fabs(c) > r * (1.0 + 1e-12))
    return 0;
  const double phi = std::atan2(b, a);
  // The range check above allows a slight excess over r, which the clamp removes before acos.
  const double delta = std::acos(std::clamp(-c / r, -1.0, 1.0));
  t[0] = phi + delta;
  t[1] = phi - delta;
  for (int i = 0; i < 2; ++i)
    t[i] -= std::floor(t[i] / k2Pi) * k2Pi;
  return 2;
}
} // namespace

bool QeGeEllipArc3dImpl::intersectWith(const QeGePlanarEnt& plane, int& numInt, QeGePoint3d& p1, QeGePoint3d& p2,
                                       const QeGeTolerance& tol) const
{
  numInt = 0;
  p1 = p2 = QeGePoint3d::kOrigin;
  if (std::fabs(m_minorRadius) <= tol.equalPoint() || std::fabs(m_majorRadius) <= tol.equalPoint())
    return false;
  if (normal().isParallelTo(plane.normal(), tol))
    return false;
  // n . (P(t) - origin) = 0 along the arc.
  const QeGeVector3d n = plane.normal();
  double t[2];
  // The point at t is the center plus cos t times the scaled major axis plus sin t times the
  // scaled minor one, so the plane equation becomes the form that solveTrig handles.
  const int count = solveTrig(n.dotProduct(scaledMajor()), n.dotProduct(scaledMinor()),
                              n.dotProduct(m_center - plane.pointOnPlane()), QeGeContext::gTol.equalVector(), t);
  for (int i = 0; i < count; ++i) {
    const QeGePoint3d p = evalPoint(t[i]);
    if (isOn(p, tol))
      keep(p, numInt, p1, p2);
  }
  return numInt > 0;
}

bool QeGeEllipArc3dImpl::projIntersectWith(const QeGeLinearEnt3dImpl& line, const QeGeVector3d& projDir, int& numInt,
                                           QeGePoint3d& pntOnArc1, QeGePoint3d& pntOnArc2, QeGePoint3d& pntOnLine1,
                                           QeGePoint3d& pntOnLine2, const QeGeTolerance& tol) const
{
  numInt = 0;
  pntOnArc1 = pntOnArc2 = pntOnLine1 = pntOnLine2 = QeGePoint3d::kOrigin;
  const QeGeVector3d d = unit(projDir);
  // Everything seen along d: the components along it dropped.
  const auto flat = [&](const QeGeVector3d& v) { return v - d * v.dotProduct(d); };
  // Flattening is linear, so the same t describes the arc and its projection. u and v need not be
  // perpendicular any more, which the trigonometric form does not require.
  const QeGeVector3d u = flat(scaledMajor()), v = flat(scaledMinor());
  if (u.crossProduct(v).isZeroLength(tol))
    return false; // seen edge-on
  const QeGeVector3d dir = flat(line.directionVector());
  if (dir.isZeroLength(tol))
    return false; // the line is seen as a point
  const QeGeVector3d w = flat(m_center - line.pointOnLine());
  // (w + cos t u + sin t v) x dir has no component along d.
  const auto along = [&](const QeGeVector3d& x) { return x.crossProduct(dir).dotProduct(d); };
  double t[2];
  // Each coefficient carries the length of dir as a factor, so the tolerance is scaled by it as
  // well.
  const int count = solveTrig(along(u), along(v), along(w), QeGeContext::gTol.equalVector() * dir.length(), t);
  for (int i = 0; i < count; ++i) {
    if (count == 2 && i == 1 && std::fabs(t[1] - t[0]) <= 1e-12)
      break; // a tangent contact counts once
    const QeGePoint3d onArc = evalPoint(t[i]);
    const QeGeVector3d seen = flat(onArc - line.pointOnLine());
    // The parameter found on the flattened line is valid for the real one too, again because
    // flattening is linear. The two points may differ in depth along d, hence the separate
    // outputs.
    const QeGePoint3d onLine = line.evalPoint(seen.dotProduct(dir) / dir.lengthSqrd());
    // A hit counts only within the limits of both curves, and arc and line points are stored under
    // the same index as a pair.
    if (!isOn(onArc, tol) || !line.isOn(onLine, tol))
      continue;
    (numInt == 0 ? pntOnArc1 : pntOnArc2) = onArc;
    (numInt == 0 ? pntOnLine1 : pntOnLine2) = onLine;
    ++numInt;
  }
  return numInt > 0;
}

bool QeGeCircArc3dImpl::projIntersectWith(const QeGeLinearEnt3dImpl& line, const QeGeVector3d& projDir, int& numInt,
                                          QeGePoint3d& pntOnArc1, QeGePoint3d& pntOnArc2, QeGePoint3d& pntOnLine1,
                                          QeGePoint3d& pntOnLine2, const QeGeTolerance& tol) const
{
  // A circle seen at an angle is an ellipse, so a temporary ellipse built from this arc does the
  // work.
  return QeGeEllipArc3dImpl(*this).projIntersectWith(line, projDir, numInt, pntOnArc1, pntOnArc2, pntOnLine1,
                                                     pntOnLine2, tol);
}
