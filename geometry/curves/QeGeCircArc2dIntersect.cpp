// Intersections, tangents and fillets of the 2D circular arc.
#include "geometry/QeGeCurve2d.h"
#include "geometry/QeGeLine2d.h"
#include "geometry/curves/QeGeCircArc2dImpl.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
// One full turn in radians, used both as the sweep of a whole circle and as the wrap limit for arc
// parameters.
constexpr double k2Pi = 2.0 * std::numbers::pi;

QeGeVector2d unit(const QeGeVector2d& v)
{
  QeGeVector2d u(v);
  u.normalize(QeGeContext::gTol);
  return u;
}
} // namespace

// Finds the meeting points of the two full circles, then keeps those that isOn accepts for both
// arcs. The tests work on squared lengths, so e is compared with squares. Coincident circles share
// every point and give false with a count of 0.
bool QeGeCircArc2dImpl::intersectWith(const QeGeCircArc2dImpl& other, int& count, QeGePoint2d& p1, QeGePoint2d& p2,
                                      const QeGeTolerance& tol) const
{
  count = 0;
  p1 = p2 = QeGePoint2d::kOrigin;
  const QeGeVector2d d = other.m_center - m_center;
  const double dd = d.lengthSqrd();
  const double r1 = m_radius, r2 = other.m_radius;
  const double e = tol.equalVector();
  if (std::fabs(dd) <= e && std::fabs(r1 - r2) <= e)
    return false;
  // The first test rejects circles too far apart to meet, the second a circle lying wholly inside
  // the other. Misses within e pass and are handled below as a single touching point.
  if (dd - (r1 + r2) * (r1 + r2) > e || dd - (r1 - r2) * (r1 - r2) < -e)
    return false;
  QeGePoint2d candidates[2];
  int n = 0;
  if ((r1 + r2) * (r1 + r2) <= dd) {
    // Outer touch. Radii 3 and 1 with centers 4 apart give the factor 0.75, which puts the point 3
    // from this center.
    candidates[n++] = m_center + d * (r1 / (r1 + r2));
  } else if ((r1 - r2) * (r1 - r2) < dd) {
    // k is the fraction of d at which the common chord crosses it, and h is half the chord in
    // units of the length of d. Radii 5 and 5 with centers 6 apart give k = 0.5 and h = 2/3, so
    // the points lie 4 to either side of d.
    const double k = ((r1 * r1 - r2 * r2) / dd + 1.0) / 2.0;
    const QeGePoint2d m = m_center + d * k;
    const double h = std::sqrt(std::max(0.0, r1 * r1 / dd - k * k));
    const QeGeVector2d nrm(d.y, -d.x);
    candidates[n++] = m - nrm * h;
    candidates[n++] = m + nrm * h;
  } else {
    // Inner touch; the sign of r1 - r2 picks the side. Radii 1 and 3 with centers 2 apart give
    // -0.5, a point 1 from this center and away from the other. Equal radii would need dd = 0
    // here, which was rejected above.
    candidates[n++] = m_center + d * (r1 / (r1 - r2));
  }
  // Runs backwards, so if both points survive, p1 is the one to the right of d. In the example
  // with radii 5 and d = (6, 0), p1 is (3, -4) from this center.
  for (int i = n; i-- > 0;) {
    if (!isOn(candidates[i], tol) || !other.isOn(candidates[i], tol))
      continue;
    (count == 0 ? p1 : p2) = candidates[i];
    ++count;
  }
  return count > 0;
}

bool QeGeCircArc2dImpl::intersectWith(const QeGeLinearEnt2dImpl& line, int& count, QeGePoint2d& p1,
                                      QeGePoint2d& p2, const QeGeTolerance& tol) const
{
  QeGePoint2d a, b;
  const bool isSegment = line.hasStartPoint(a) && line.hasEndPoint(b);
  if (isSegment) {
    if (a.isEqualTo(b, QeGeContext::gTol))
      return false;
    // Strictly inside: the ends of a chord lie on the circle and must not
    // hide its crossings.
    const double inner = m_radius - tol.equalPoint();
    // A disc is convex, so a segment with both ends inside it cannot reach the circle.
    if (a.distanceTo(m_center) < inner && b.distanceTo(m_center) < inner)
      return false;
  } else {
    a = line.pointOnLine();
    b = a + line.direction() * 10.0;
    if (a.isEqualTo(b, QeGeContext::gTol))
      return false;
  }
  const double f = b.y - a.y, g = a.x - b.x;
  const double cx = m_center.x, cy = m_center.y, r = m_radius;
  // The foot of the center on the line within the tolerance of the circle
  // is a tangent (one root), whatever sign rounding gave the discriminant.
  const auto touches = [&](const QeGePoint2d& foot, double disc, double& sq) {
    if (std::fabs(foot.distanceTo(m_center) - std::fabs(r)) <= tol.equalPoint()) {
      sq = 0.0;
      return true;
    }
    sq = disc > 0.0 ? std::sqrt(disc) : 0.0;
    return disc >= 0.0;
  };
  QeGePoint2d p, q;
  // Solving along the axis in which the line runs further keeps the slope k within -1 to 1. The
  // divisor cannot be zero, because a and b differ.
  if (std::fabs(g) > std::fabs(f)) {
    // y as a function of x: y - cy = k (x - cx) + mp.
    const double k = -f / g;
    // The unknown is measured from the center, which keeps large world coordinates out of the
    // quadratic. For radius 5 and the line y = 3 above a center at the origin, k = 0, mp = 3 and C
    // = -16, which gives roots -4 and 4.
    const double mp = a.y + k * (cx - a.x) - cy;
    const double A = 1.0 + k * k, B = 2.0 * k * mp, C = mp * mp - r * r;
    // The midpoint of the two roots is the foot of the center on the line, the point that touches
    // needs.
    const double mid = -B / (2.0 * A);
    double sq = 0.0;
    if (!touches(QeGePoint2d(cx + mid, cy + k * mid + mp), B * B - 4.0 * A * C, sq)) {
      count = 0;
      return false;
    }
    const double u1 = (-B - sq) / (2.0 * A), u2 = (-B + sq) / (2.0 * A);
    p.set(cx + u1, cy + k * u1 + mp);
    q.set(cx + u2, cy + k * u2 + mp);
  } else {
    // The same solution with x and y exchanged, so a vertical line has k = 0.
    const double k = -g / f;
    const double xAtC = a.x + (cy - a.y) * (-g / f);
    const double mp = xAtC - cx;
    const double A = 1.0 + k * k, B = 2.0 * k * mp, C = mp * mp - r * r;
    const double mid = -B / (2.0 * A);
    double sq = 0.0;
    if (!touches(QeGePoint2d(cx + k * mid + mp, cy + mid), B * B - 4.0 * A * C, sq)) {
      count = 0;
      return false;
    }
    const double v1 = (-B - sq) / (2.0 * A), v2 = (-B + sq) / (2.0 * A);
    p.set(cx + k * v1 + mp, cy + v1);
    q.set(cx + k * v2 + mp, cy + v2);
  }
  count = 0;
  const double upper = std::fabs(m_sweep);
  // Turns the point tolerance into an angle: 0.001 at radius 10 is 0.0001 radians. A zero radius
  // gets no slack.
  const double endSlack = std::fabs(m_radius) > 0.0 ? tol.equalPoint() / std::fabs(m_radius) : 0.0;
  const auto accepted = [&](const QeGePoint2d& x) {
    // The parameter is compared with the size of the sweep. A value just under a full turn is a
    // point slightly before the start and counts as the start.
    const double t = std::fabs(paramOf(x, QeGeContext::gTol));
    // The end itself counts, within the tolerance.
    const bool inRange = t <= upper + endSlack || t >= k2Pi - endSlack;
    if (!inRange)
      return false;
    // The distances to both ends add up to the segment length just for points between them. On a
    // segment of length 10, a point 2 past the end gives 12 + 2 - 10 = 4 and is refused.
    if (isSegment && x.distanceTo(a) + x.distanceTo(b) - a.distanceTo(b) >= tol.equalPoint())
      return false;
    return true;
  };
  if (accepted(p)) {
    p1 = p;
    ++count;
  }
  if (accepted(q)) {
    (count == 0 ? p1 : p2) = q;
    ++count;
  }
  // A tangent makes both roots equal, so the pair is reported as one point.
  if (count > 1 && p.isEqualTo(q, tol))
    count = 1;
  return count > 0;
}

// The point must lie on the circle within the tolerance; the sweep is not looked at. The line is
// set just when the result is true, while status is set on both outcomes.
bool QeGeCircArc2dImpl::tangent(const QeGePoint2d& point, QeGeLine2d& line, const QeGeTolerance& tol,
                                int& status) const
{
  const double d = point.distanceTo(m_center);
  if (std::fabs(d - m_radius) > tol.equalPoint()) {
    status = d < m_radius ? 11 : 9;
    return false;
  }
  line.set(point, (point - m_center).perpVector());
  status = 10;
  return true;
}

bool QeGeCircArc2dImpl::tangent(const QeGePoint2d& point, QeGeLine2d& line, const QeGeTolerance& tol) const
{
  int status = 0;
  return tangent(point, line, tol, status);
}

// Builds a fillet by moving both curves by the radius and taking a meeting point of the moved
// curves as center. The parameters are read as hints to choose among solutions and overwritten
// with the touching parameters on success. The three branches cover arc with arc, arc with line
// and line with line; other pairs leave success false.
QeGeCircArc2dImpl& QeGeCircArc2dImpl::set(const QeGeCurve2d& curve1, const QeGeCurve2d& curve2, double radius,
                                          double& param1, double& param2, bool& success)
{
  success = false;
  const QeGeTolerance& gtol = QeGeContext::gTol;
  const bool arc1 = curve1.isKindOf(QeGe::kCircArc2d), arc2 = curve2.isKindOf(QeGe::kCircArc2d);
  const bool lin1 = curve1.isKindOf(QeGe::kLinearEnt2d), lin2 = curve2.isKindOf(QeGe::kLinearEnt2d);
  const double absR = std::fabs(radius);

  // Places this arc at c with the given reference and closes it at the
  // second tangent point.
  const auto place = [&](const QeGePoint2d& c, const QeGeVector2d& ref, const QeGePoint2d& second) {
    set(c, absR, 0.0, k2Pi, ref, false);
    // paramOf is asked on this arc, so the center, reference and full turn must be set before the
    // end angle is known.
    setAngles(0.0, paramOf(second, gtol));
  };

  if (arc1 && arc2) {
    const auto& a1 = *static_cast<const QeGeCircArc2dImpl*>(curve1.impl());
    const auto& a2 = *static_cast<const QeGeCircArc2dImpl*>(curve2.impl());
    const double s = radius > 1e-10 ? -radius : radius;
    const QeGeCircArc2dImpl w1(a1.m_center, a1.m_radius + s), w2(a2.m_center, a2.m_radius + s);
    int count = 0;
    QeGePoint2d c[2];
    if (!w1.intersectWith(w2, count, c[0], c[1], gtol))
      return *this;
    int best = -1;
    double bestScore = -1e300;
    for (int i = 0; i < count; ++i) {
      const QeGeVector2d u1 = unit(c[i] - a1.m_center), u2 = unit(c[i] - a2.m_center);
      // The moved curves are full circles, so a center counts only if its touching points lie on
      // the real arcs.
      if (!curve1.isOn(c[i] - u1 * s, gtol) || !curve2.isOn(c[i] - u2 * s, gtol))
        continue;
      // Each term is the cosine between the direction to the candidate and the direction to the
      // hint. A center lying exactly towards both hints scores 2.
      const double score = u1.dotProduct(unit(curve1.evalPoint(param1) - a1.m_center)) +
                           u2.dotProduct(unit(curve2.evalPoint(param2) - a2.m_center));
      if (score > bestScore) {
        bestScore = score;
        best = i;
      }
    }
    if (best < 0)
      return *this;
    const QeGePoint2d cc = c[best];
    const QeGeVector2d u1 = unit(cc - a1.m_center), u2 = unit(cc - a2.m_center);
    const QeGePoint2d q = cc + u1 * s, a = cc + u2 * s;
    set(cc, std::fabs(s), 0.0, k2Pi, u1, false);
    double end = paramOf(a, gtol) + std::numbers::pi;
    if (end > k2Pi)
      end -= k2Pi;
    setAngles(0.0, end);
    param1 = curve1.paramOf(q, gtol);
    param2 = curve2.paramOf(a, gtol);
    success = true;
    return *this;
  }

  if ((arc1 && lin2) || (lin1 && arc2)) {
    const QeGeCurve2d& arcCurve = arc1 ? curve1 : curve2;
    const QeGeCurve2d& linCurve = arc1 ? curve2 : curve1;
    // The references lead back to the caller's variables, so the results land in the right
    // parameter whichever curve came first.
    double& arcParam = arc1 ? param1 : param2;
    double& linParam = arc1 ? param2 : param1;
    const auto& arc = *static_cast<const QeGeCircArc2dImpl*>(arcCurve.impl());
    const auto& lin = *static_cast<const QeGeLinearEnt2dImpl*>(linCurve.impl());
    QeGeVector2d n = unit(lin.direction().perpVector());
    const QeGePoint2d arcHint = arcCurve.evalPoint(arcParam);
    // Turns the normal towards the side of the line on which the arc hint lies.
    if ((arcHint - lin.pointOnLine()).dotProduct(n) < -1e-10)
      n.negate();
    const QeGePoint2d foot = lin.evalPoint(lin.paramOf(arc.m_center, gtol));
    const double dist = foot.distanceTo(arc.m_center);
    const QeGeCircArc2dImpl working(arc.m_center, dist > radius ? arc.m_radius - radius : arc.m_radius + radius);
    QeGeLineSeg2dImpl movedSeg;
    QeGeLine2dImpl movedLine;
    const QeGeLinearEnt2dImpl* moved = nullptr;
    QeGePoint2d s0, s1;
    // A moved segment keeps its extent, so intersectWith drops centers whose foot would fall
    // beyond its ends.
    if (lin.hasStartPoint(s0) && lin.hasEndPoint(s1)) {
      movedSeg.set(s0 + n * absR, s1 + n * absR);
      moved = &movedSeg;
    } else {
      movedLine.set(lin.pointOnLine() + n * absR, lin.directionVector());
      moved = &movedLine;
    }
    int count = 0;
    QeGePoint2d c[2];
    if (!working.intersectWith(*moved, count, c[0], c[1], gtol))
      return *this;
    const double sp = radius > dist ? radius : -radius;
    const QeGePoint2d linHint = linCurve.evalPoint(linParam);
    int best = -1;
    double bestDist = 1e300;
    for (int i = 0; i < count; ++i) {
      if (!arcCurve.isOn(c[i] - unit(c[i] - arc.m_center) * sp, gtol))
        continue;
      // The center nearest the hint on the line wins, and on a tie the first one found stays.
      const double d = c[i].distanceTo(linHint);
      if (d < bestDist) {
        bestDist = d;
        best = i;
      }
    }
    if (best < 0)
      return *this;
    const QeGePoint2d cc = c[best];
    const QeGeVector2d u = unit(cc - arc.m_center);
    const QeGePoint2d p = cc - u * absR, q = cc - n * absR;
    place(cc, radius > 1e-10 ? u : -u, q);
    arcParam = arcCurve.paramOf(p, gtol);
    linParam = linCurve.paramOf(q, gtol);
    success = true;
    return *this;
  }

  if (lin1 && lin2) {
    const auto& l1 = *static_cast<const QeGeLinearEnt2dImpl*>(curve1.impl());
    const auto& l2 = *static_cast<const QeGeLinearEnt2dImpl*>(curve2.impl());
    if (l1.isParallelTo(l2, gtol))
      return *this;
    QeGeVector2d u1 = l1.direction().perpVector(), u2 = l2.direction().perpVector();
    // Each normal is turned towards the hint on the other line, which selects one of the four
    // corners. For the x and y axes with hints (4, 0) and (0, 4) and radius 1, the center is (1,
    // 1) and the touching points are (1, 0) and (0, 1).
    if ((curve2.evalPoint(param2) - l1.pointOnLine()).dotProduct(u1) < -1e-10)
      u1.negate();
    if ((curve1.evalPoint(param1) - l2.pointOnLine()).dotProduct(u2) < -1e-10)
      u2.negate();
    const QeGeLine2dImpl m1(l1.pointOnLine() + u1 * absR, l1.directionVector());
    const QeGeLine2dImpl m2(l2.pointOnLine() + u2 * absR, l2.directionVector());
    QeGePoint2d cc;
    if (!m1.intersectWith(m2, cc, gtol))
      return *this;
    const QeGePoint2d p1 = cc - u1 * absR, p2 = cc - u2 * absR;
    // The moved lines are unbounded, so the touching points are tested against the real curves
    // here.
    if (!curve1.isOn(p1, gtol) || !curve2.isOn(p2, gtol))
      return *this;
    place(cc, unit(p1 - cc), p2);
    param1 = curve1.paramOf(p1, gtol);
    param2 = curve2.paramOf(p2, gtol);
    success = true;
  }
  return *this;
}
