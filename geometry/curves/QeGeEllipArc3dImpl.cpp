/*
 * Evaluates, measures, transforms, projects and searches an elliptical arc stored as a center, two
 * unit axes, two radii, a start angle and a sweep. Points come from the scaled axes through
 * evalPoint, and frameAngle goes back from a point to an angle, which paramOf then shifts by whole
 * turns towards the arc's interval. The parameter is the angle in the scaled-axis frame, not the
 * geometric angle from the major axis. Code that replaces the axes must therefore also adjust the
 * start angle, or the arc slides along its ellipse.
 */
#include "geometry/curves/QeGeEllipArc3dImpl.h"

#include "geometry/QeGeBoundBlock3d.h"
#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeLineSeg3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePlanarEnt.h"
#include "geometry/QeGePlane.h"
#include "geometry/curves/QeGeArcLength.h"
#include "geometry/curves/QeGeCircArc3dImpl.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Gives the angle step for a permitted deviation relative to the radius; appendSamplePoints
// divides its absolute deviation by the major radius before calling it.
double qeGeArcAngleStep(double relDeviation);

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double k2Pi = 2.0 * std::numbers::pi;

// Shifts an angle by whole turns using floor, so negative angles work too: -pi/2 has floor(-0.25)
// = -1 and becomes 3pi/2.
double reduceToTurn(double a) { return a - std::floor(a / k2Pi) * k2Pi; }
} // namespace

// The virtual set called here resolves to this class's own version, since a derived part does not
// exist yet during construction.
QeGeEllipArc3dImpl::QeGeEllipArc3dImpl(const QeGePoint3d& center, const QeGeVector3d& majorAxis,
                                       const QeGeVector3d& minorAxis, double majorRadius, double minorRadius)
{
  set(center, majorAxis, minorAxis, majorRadius, minorRadius);
}

QeGeEllipArc3dImpl::QeGeEllipArc3dImpl(const QeGePoint3d& center, const QeGeVector3d& majorAxis,
                                       const QeGeVector3d& minorAxis, double majorRadius, double minorRadius,
                                       double startAngle, double endAngle)
{
  // Swapping differs from what setAngles does with a lower end: angles 3 and 1 give the interval
  // [1, 3] with sweep 2 here, while setAngles(3, 1) would wrap round to a sweep of about 4.28.
  if (endAngle < startAngle)
    std::swap(startAngle, endAngle);
  if (endAngle - startAngle < 1e-6)
    endAngle = startAngle;
  set(center, majorAxis, minorAxis, majorRadius, minorRadius, startAngle, endAngle);
}

bool QeGeEllipArc3dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kEllipArc3d || QeGeCurve3dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeEllipArc3dImpl::type() const { return QeGe::kEllipArc3d; }

QeGeEntity3dImpl* QeGeEllipArc3dImpl::copy() const { return new QeGeEllipArc3dImpl(*this); }

// Compares the stored representation, not the point set: the same ellipse with its interval
// shifted by 2pi, or described by other conjugate axes, tests unequal. Axes and radii are held to
// the tolerances for vectors and lengths, and the type check must come before the cast.
bool QeGeEllipArc3dImpl::isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const
{
  if (!other || other->type() != type())
    return false;
  const auto* o = static_cast<const QeGeEllipArc3dImpl*>(other);
  return m_center.isEqualTo(o->m_center, tol) && m_majorAxis.isEqualTo(o->m_majorAxis, tol) &&
         m_minorAxis.isEqualTo(o->m_minorAxis, tol) &&
         std::fabs(m_majorRadius - o->m_majorRadius) <= tol.equalVector() &&
         std::fabs(m_minorRadius - o->m_minorRadius) <= tol.equalVector() &&
         std::fabs(m_startAng - o->m_startAng) <= tol.equalPoint() &&
         std::fabs(m_sweep - o->m_sweep) <= tol.equalPoint();
}

QeGeEntity3dImpl& QeGeEllipArc3dImpl::transformBy(const QeGeMatrix3d& m)
{
  m_center.transformBy(m);
  // An affine map takes center + u cos t + v sin t to the same form with mapped u and v, so each
  // parameter still names the image of its old point. The scaled axes are mapped rather than the
  // unit ones, so that the new radii can be read off their lengths.
  QeGeVector3d u = scaledMajor().transformBy(m), v = scaledMinor().transformBy(m);
  if (u.lengthSqrd() < v.lengthSqrd()) {
    // The longer one becomes the major axis; the points and sweep stay.
    const QeGeVector3d oldU = u;
    u = v;
    v = -oldU;
    // With u' = v and v' = -u, the point at t is found at t - pi/2, so the start moves back a
    // quarter turn. A start of 0 becomes -pi/2 and is then lifted to 3pi/2; the sweep needs no
    // change.
    m_startAng -= kPi / 2.0;
    if (m_startAng < 0.0)
      m_startAng += k2Pi;
  }
  const auto store = [](const QeGeVector3d& w, QeGeVector3d& axis, double& radius) {
    const double len = w.length();
    // An axis flattened by the matrix gets radius 0 but keeps its previous unit direction, which
    // avoids dividing by zero and leaves a usable axis vector.
    radius = len > 1e-300 ? len : 0.0;
    if (len > 1e-300)
      axis = w / len;
  };
  store(u, m_majorAxis, m_majorRadius);
  store(v, m_minorAxis, m_minorRadius);
  return *this;
}

bool QeGeEllipArc3dImpl::isOn(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  // The ends are tested first because the computed parameter of a point at an end can round to
  // just outside the interval and fail the range test below.
  if (point.isEqualTo(startPoint(), tol) || point.isEqualTo(endPoint(), tol))
    return true;
  // A point off the arc may get a parameter below the start, which the range test rejects. The
  // evaluation afterwards is still needed: paramOf ignores both the distance from the center and
  // the offset from the plane, so a point well off the curve can have a parameter in range.
  const double t = paramOf(point, QeGeContext::gTol);
  if (t < m_startAng || t > m_startAng + m_sweep)
    return false;
  return evalPoint(t).isEqualTo(point, tol);
}

bool QeGeEllipArc3dImpl::isOn(double param, const QeGeTolerance&) const
{
  return param >= m_startAng && param <= m_startAng + m_sweep;
}

void QeGeEllipArc3dImpl::getInterval(QeGeInterval& interval, QeGePoint3d& start, QeGePoint3d& end) const
{
  getInterval(interval);
  start = startPoint();
  end = endPoint();
}

void QeGeEllipArc3dImpl::getInterval(QeGeInterval& interval) const
{
  interval.set(m_startAng, m_startAng + m_sweep);
}

QeGeCurve3dImpl& QeGeEllipArc3dImpl::reverseParam()
{
  // Negating the major axis puts the point of t at pi - t, since -cos(pi - t) = cos t and sin(pi -
  // t) = sin t. The interval [s, e] thus becomes [pi - e, pi - s]: [0, pi/2] turns into [pi/2,
  // pi], with the old end now first. Both ends are read before anything changes.
  const double s = m_startAng, e = m_startAng + m_sweep;
  m_majorAxis.negate();
  setAngles(kPi - e, kPi - s);
  return *this;
}

bool QeGeEllipArc3dImpl::setInterval(const QeGeInterval& interval)
{
  // An interval open at either side is refused and the arc keeps its old angles.
  if (!interval.isBounded())
    return false;
  setAngles(interval.lowerBound(), interval.upperBound());
  return true;
}

QeGeBoundBlock3d QeGeEllipArc3dImpl::orthoBoundBlock() const
{
  QeGeExtents3d extents;
  getGeomExtents(extents);
  return QeGeBoundBlock3d(extents.minPoint(), extents.maxPoint());
}

bool QeGeEllipArc3dImpl::frameAngle(const QeGePoint3d& point, const QeGeVector3d& u, const QeGeVector3d& v,
                                    double& angle) const
{
  // Coordinates in the frame of the scaled axes (the point's component
  // off their plane dropped): the Gram system of u and v.
  const QeGeVector3d w = point - m_center;
  // Solves w = a u + b v by dot products, which also works for axes that are not perpendicular.
  // With u = (2, 0), v = (1, 1) and w = (3, 1): uu = 4, uv = 2, vv = 2, det = 4, wu = 6, wv = 4,
  // so a = b = 1 and the angle is pi/4.
  const double uu = u.dotProduct(u), uv = u.dotProduct(v), vv = v.dotProduct(v);
  const double det = uu * vv - uv * uv;
  // The determinant vanishes when the axes are parallel or one of them is zero; no angle exists
  // then and the output is left untouched.
  if (det <= 0.0)
    return false;
  const double wu = w.dotProduct(u), wv = w.dotProduct(v);
  const double a = (wu * vv - wv * uv) / det, b = (wv * uu - wu * uv) / det;
  // The coordinates a and b are relative to the scaled axes, so "at the center" is judged as a
  // fraction of the ellipse's size, not as a distance.
  if (a * a + b * b <= QeGeContext::gTol.equalVector() * QeGeContext::gTol.equalVector())
    return false;
  angle = reduceToTurn(std::atan2(b, a));
  return true;
}

double QeGeEllipArc3dImpl::paramOf(const QeGePoint3d& point, const QeGeTolerance&) const
{
  double a = 0.0;
  // Without a defined angle, at the center or on a flattened ellipse, the start parameter is the
  // answer, so callers get no sign of failure.
  if (!frameAngle(point, scaledMajor(), scaledMinor(), a))
    return m_startAng;
  // The angle is first raised to at or above the start, then lowered if it passes the end. For the
  // arc [pi/2, pi], a point at 3pi/2 exceeds the end and drops to -pi/2. A result below the start
  // therefore means that the angle lies in the gap; it is not clamped to an end.
  if (m_startAng > a)
    a += std::ceil((m_startAng - a) / k2Pi) * k2Pi;
  if (m_startAng + m_sweep < a)
    a -= std::ceil((a - m_startAng - m_sweep) / k2Pi) * k2Pi;
  // Rounding can leave the start point a hair before itself.
  if (a < m_startAng && m_startAng - a <= 1e-12)
    a = m_startAng;
  return a;
}

bool QeGeEllipArc3dImpl::isClosed(const QeGeTolerance& tol) const
{
  // The angular gap is multiplied by the larger radius to turn it into a bound on distance, which
  // can be compared with the point tolerance. The setters do not order the radii, so either can be
  // the larger.
  return std::max(m_majorRadius, m_minorRadius) * std::fabs(m_sweep - k2Pi) <= tol.equalPoint();
}

bool QeGeEllipArc3dImpl::isPlanar(QeGePlane& plane, const QeGeTolerance&) const
{
  plane.set(m_center, m_majorAxis, m_minorAxis);
  return true;
}

void QeGeEllipArc3dImpl::getPlane(QeGePlane& plane) const { plane.set(m_center, m_majorAxis, m_minorAxis); }

double QeGeEllipArc3dImpl::speedAt(double param) const
{
  // The length of the derivative -u sin t + v cos t, used as the integrand for arc length.
  return (scaledMajor() * -std::sin(param) + scaledMinor() * std::cos(param)).length();
}

double QeGeEllipArc3dImpl::length(double fromParam, double toParam, const QeGeTolerance&) const
{
  const auto speed = [this](double t) { return speedAt(t); };
  const double scale = std::fabs(m_majorRadius) + std::fabs(m_minorRadius);
  // Integration runs upwards in both cases; a reversed range gives the negated length.
  if (toParam >= fromParam)
    return QeGeArcLength::integrate(speed, fromParam, toParam, scale);
  return -QeGeArcLength::integrate(speed, toParam, fromParam, scale);
}

double QeGeEllipArc3dImpl::paramAtLength(double datumParam, double len, bool posParamDir,
                                         const QeGeTolerance& tol) const
{
  const double lower = m_startAng, upper = m_startAng + m_sweep;
  // The length available between the datum and the end being walked towards. A request for that
  // much or more stops at that end.
  const double total = posParamDir ? length(datumParam, upper, tol) : length(lower, datumParam, tol);
  if (len >= total) {
    if (!posParamDir && len - total > tol.equalPoint())
      qeGeReportError(QeGe::kInvalidInput);
    return posParamDir ? upper : lower;
  }
  // Length walked from the datum to t, counted positive in either direction. It goes through the
  // same length method as the total above, so the solver and the limit test measure alike. The
  // bracket passed to the solver is [datum, upper] going forwards and [lower, datum] going
  // backwards.
  const auto walked = [&](double t) {
    return posParamDir ? length(datumParam, t, tol) : length(t, datumParam, tol);
  };
  const auto speed = [this](double t) { return speedAt(t); };
  return QeGeArcLength::solve(walked, speed, datumParam, len, posParamDir, posParamDir ? datumParam : lower,
                              posParamDir ? upper : datumParam);
}

bool QeGeEllipArc3dImpl::area(double startParam, double endParam, double& value, const QeGeTolerance&) const
{
  const double d = endParam - startParam;
  if (std::fabs(d) > k2Pi)
    return false;
  // The area between the arc and its chord: the sector d/2 less the triangle sin(d)/2, scaled by
  // both radii. For perpendicular axes with radii 2 and 1, d = pi gives pi, half the ellipse, and
  // d = 2pi gives 2pi, all of it. A negative d gives a negative area.
  value = (d - std::sin(d)) * 0.5 * m_majorRadius * m_minorRadius;
  return true;
}

QeGePoint3d QeGeEllipArc3dImpl::evalPoint(double param, int numDeriv, QeGeVector3dArray& derivatives) const
{
  const QeGeVector3d x = scaledMajor(), y = scaledMinor();
  const double c = std::cos(param), s = std::sin(param);
  if (numDeriv >= 0)
    derivatives.resize(static_cast<uint32_t>(numDeriv));
  // Slot k holds derivative k + 1; the point itself is the return value. Differentiating sine and
  // cosine repeats after four steps, so k % 4 selects the formula for any order.
  for (int k = 0; k < numDeriv; ++k) {
    QeGeVector3d d;
    switch (k % 4) {
    case 0: d = x * -s + y * c; break;
    case 1: d = x * -c - y * s; break;
    case 2: d = x * s - y * c; break;
    default: d = x * c + y * s; break;
    }
    derivatives[static_cast<uint32_t>(k)] = d;
  }
  return m_center + x * c + y * s;
}

bool QeGeEllipArc3dImpl::isDegenerate(QeGeEntityId& degenerateType, const QeGeTolerance& tol) const
{
  const bool noMajor = scaledMajor().length() <= tol.equalPoint();
  const bool noMinor = scaledMinor().length() <= tol.equalPoint();
  if (!noMajor && !noMinor)
    return false;
  degenerateType = noMajor && noMinor ? QeGe::kPointEnt3d : QeGe::kLineSeg3d;
  return true;
}

QeGePoint3d QeGeEllipArc3dImpl::evalPoint(double param) const
{
  return m_center + scaledMajor() * std::cos(param) + scaledMinor() * std::sin(param);
}

void QeGeEllipArc3dImpl::appendSamplePoints(double fromParam, double toParam, double approxEps,
                                            QeGePoint3dArray& points, QeGeDoubleArray* params) const
{
  int n = 0;
  // A zero major radius would divide by zero, so n stays 0 and a single point at fromParam is
  // appended. The clamp limits the count to a million steps before the conversion to int, which
  // could otherwise overflow for a tiny deviation.
  if (m_majorRadius != 0.0) {
    const double steps = std::ceil(std::fabs(toParam - fromParam) / qeGeArcAngleStep(approxEps / m_majorRadius));
    n = static_cast<int>(std::clamp(steps, 0.0, 1e6));
  }
  const double step = n > 0 ? (toParam - fromParam) / n : toParam - fromParam;
  const double cs = std::cos(step), ss = std::sin(step);
  double c = std::cos(fromParam), s = std::sin(fromParam);
  const QeGeVector3d x = scaledMajor(), y = scaledMinor();
  points.reserve(points.length() + n + 1);
  if (params)
    params->reserve(params->length() + n + 1);
  for (int k = 0; k <= n; ++k) {
    points.append(m_center + x * c + y * s);
    if (params)
      params->append(fromParam + k * step);
    // Advances the angle by one step with the addition formulas instead of calling sin and cos for
    // each point. The new cosine waits in nc because the sine update still needs the old one.
    const double nc = c * cs - s * ss;
    s = s * cs + c * ss;
    c = nc;
  }
}

QeGePoint3d QeGeEllipArc3dImpl::closestPointTo(const QeGePoint3d& point, const QeGeTolerance&) const
{
  const double lower = m_startAng, upper = m_startAng + m_sweep;
  constexpr int kSamples = 128;
  // An ellipse can have several local minima of distance, so a coarse scan of the whole interval
  // picks the valley that the iteration then refines.
  double best = lower, bestDist = point.distanceTo(evalPoint(lower));
  for (int i = 1; i <= kSamples; ++i) {
    const double t = lower + m_sweep * i / kSamples;
    const double d = point.distanceTo(evalPoint(t));
    if (d < bestDist) {
      bestDist = d;
      best = t;
    }
  }
  // Newton on (P(t) - q) . P'(t) = 0 from the nearest sample.
  double t = best;
  QeGeVector3dArray d;
  for (int i = 0; i < 30; ++i) {
    const QeGeVector3d r = evalPoint(t, 2, d) - point;
    const double f = r.dotProduct(d[0]);
    // The derivative of f: P' . P' + (P - q) . P''. Where it is not positive, the squared distance
    // is not convex and a Newton step could head for a maximum, so the iteration stops.
    const double fp = d[0].dotProduct(d[0]) + r.dotProduct(d[1]);
    if (fp <= 0.0)
      break;
    // Clamping keeps the iterate on the arc; when the true foot lies beyond an end, t settles at
    // that end and the step test stops the loop.
    const double next = std::clamp(t - f / fp, lower, upper);
    if (std::fabs(next - t) <= 1e-15)
      break;
    t = next;
  }
  // The refined parameter is accepted if it is no farther away than the best sample, so the
  // iteration cannot worsen the answer.
  if (point.distanceTo(evalPoint(t)) <= bestDist)
    best = t;
  if (point.distanceTo(evalPoint(upper)) < point.distanceTo(evalPoint(best)))
    best = upper;
  return evalPoint(best);
}

bool QeGeEllipArc3dImpl::isCircular(const QeGeTolerance& tol) const
{
  // Equal radii are not enough, because conjugate axes of equal length that are not perpendicular
  // still describe a true ellipse.
  return std::fabs(m_majorAxis.dotProduct(m_minorAxis)) <= tol.equalVector() &&
         std::fabs(m_majorRadius - m_minorRadius) <= tol.equalPoint();
}

bool QeGeEllipArc3dImpl::isInside(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  const double d = point.distanceTo(m_center);
  if (d <= tol.equalPoint())
    return true;
  QeGePlane plane;
  getPlane(plane);
  if (!plane.isOn(point, tol))
    return false;
  // paramOf shifts by whole turns without clamping, so this evaluates the ellipse on the ray from
  // the center through the point even outside the sweep. The test is thus against the full
  // ellipse, and points within the tolerance outside it count as inside.
  const QeGePoint3d e = evalPoint(paramOf(point, tol));
  return e.distanceTo(m_center) + tol.equalPoint() > d;
}

QeGeVector3d QeGeEllipArc3dImpl::normal() const
{
  const QeGeVector3d n = m_majorAxis.crossProduct(m_minorAxis);
  const double len = n.length();
  // Parallel or zero axes define no plane, so some perpendicular of the major axis stands in and
  // the division by zero is avoided.
  if (len < 1e-300)
    return m_majorAxis.perpVector();
  return n / len;
}

QeGeEllipArc3dImpl& QeGeEllipArc3dImpl::setCenter(const QeGePoint3d& center)
{
  m_center = center;
  return *this;
}

QeGeEllipArc3dImpl& QeGeEllipArc3dImpl::setMinorRadius(double radius)
{
  m_minorRadius = radius;
  return *this;
}

QeGeEllipArc3dImpl& QeGeEllipArc3dImpl::setMajorRadius(double radius)
{
  m_majorRadius = radius;
  return *this;
}

// Lengths of the given vectors are dropped, as size lives in the radii. Perpendicularity is not
// enforced, so conjugate axes are kept as they are.
QeGeEllipArc3dImpl& QeGeEllipArc3dImpl::setAxes(const QeGeVector3d& majorAxis, const QeGeVector3d& minorAxis)
{
  m_majorAxis = majorAxis;
  m_majorAxis.normalize(QeGeContext::gTol);
  m_minorAxis = minorAxis;
  m_minorAxis.normalize(QeGeContext::gTol);
  return *this;
}

QeGeEllipArc3dImpl& QeGeEllipArc3dImpl::setAngles(double startAngle, double endAngle)
{
  m_startAng = startAngle;
  // An end of 1 with a start of 6 becomes about 7.28, a sweep of 1.28. Equal angles give a zero
  // sweep, not a full turn, and a sweep above one turn is not cut down.
  if (endAngle < startAngle) // whole turns at once: a far-off end cannot spin
    endAngle += std::ceil((startAngle - endAngle) / k2Pi) * k2Pi;
  m_sweep = endAngle - startAngle;
  return *this;
}

QeGeEllipArc3dImpl& QeGeEllipArc3dImpl::set(const QeGeCircArc3dImpl& arc)
{
  m_center = arc.center();
  m_majorAxis = arc.refVec();
  m_majorAxis.normalize(QeGeContext::gTol);
  // Normal cross reference vector gives the direction a quarter turn ahead, so the circle's angles
  // carry over unchanged.
  m_minorAxis = arc.normal().crossProduct(arc.refVec());
  m_minorAxis.normalize(QeGeContext::gTol);
  m_majorRadius = m_minorRadius = arc.radius();
  m_startAng = arc.startAng();
  m_sweep = arc.endAng() - arc.startAng();
  return *this;
}

QeGeEllipArc3dImpl& QeGeEllipArc3dImpl::set(const QeGePoint3d& center, const QeGeVector3d& majorAxis,
                                            const QeGeVector3d& minorAxis, double majorRadius, double minorRadius,
                                            double startAngle, double endAngle)
{
  set(center, majorAxis, minorAxis, majorRadius, minorRadius);
  // The angles must come last, because the set without angles resets the interval to a full turn
  // from 0.
  return setAngles(startAngle, endAngle);
}

QeGeEllipArc3dImpl& QeGeEllipArc3dImpl::set(const QeGePoint3d& center, const QeGeVector3d& majorAxis,
                                            const QeGeVector3d& minorAxis, double majorRadius, double minorRadius)
{
  m_center = center;
  setAxes(majorAxis, minorAxis);
  m_majorRadius = majorRadius;
  m_minorRadius = minorRadius;
  m_startAng = 0.0;
  m_sweep = k2Pi;
  return *this;
}

void QeGeEllipArc3dImpl::getGeomExtents(QeGeExtents3d& extents) const
{
  const bool majorGone = m_majorAxis.isZeroLength() || std::fabs(m_majorRadius) <= 1e-10;
  const bool minorGone = m_minorAxis.isZeroLength() || std::fabs(m_minorRadius) <= 1e-10;
  // Eight slots suffice: two extremes for each of three coordinates, plus the two ends.
  double params[8];
  int n = 0;
  if (majorGone && minorGone) {
    extents.addPoint(m_center);
    return;
  }
  if (majorGone) {
    params[n++] = kPi / 2.0;
    params[n++] = -kPi / 2.0;
  } else if (minorGone) {
    params[n++] = 0.0;
    params[n++] = kPi;
  } else {
    const QeGeVector3d x = scaledMajor(), y = scaledMinor();
    const double s = m_startAng, e = m_startAng + m_sweep;
    for (const QeGeVector3d& d : {QeGeVector3d::kXAxis, QeGeVector3d::kYAxis, QeGeVector3d::kZAxis}) {
      const double px = x.dotProduct(d), py = y.dotProduct(d);
      // The ellipse has no extent along this coordinate, so there is no extreme to find; the ends
      // supply its constant value.
      if (px == 0.0 && py == 0.0)
        continue;
      // A coordinate varies as px cos t + py sin t, which peaks at atan2(py, px) and is lowest
      // half a turn away.
      const double a = std::atan2(py, px);
      for (const double cand : {a, a + kPi}) {
        // The turn of the extreme that lies at or after the start.
        const double t = cand + std::ceil((s - cand) / k2Pi) * k2Pi;
        // Extremes beyond the arc's end are skipped, otherwise the box would cover parts of the
        // ellipse that the arc does not reach.
        if (t <= e)
          params[n++] = t;
      }
    }
    params[n++] = s;
    params[n++] = e;
  }
  for (int i = 0; i < n; ++i)
    extents.addPoint(evalPoint(params[i]));
}

void QeGeEllipArc3dImpl::toPrincipalAxes(const QeGeTolerance& tol, int& status)
{
  const double eps = tol.equalPoint();
  const QeGeVector3d p0 = scaledMajor(), q0 = scaledMinor();
  // The ends are taken as points before any member changes; their angles in the new frame are
  // worked out from them further down.
  const QeGePoint3d start = startPoint(), end = endPoint();
  const auto degenerate = [&](const QeGeVector3d& p, const QeGeVector3d& q) {
    return p.crossProduct(q).lengthSqrd() <= eps * eps * p.lengthSqrd() * q.lengthSqrd() ||
           p.lengthSqrd() <= eps * eps || q.lengthSqrd() <= eps * eps;
  };
  if (degenerate(p0, q0)) {
    status = 13;
    return;
  }
  if (std::fabs(p0.dotProduct(q0)) <= eps) {
    status = 0;
    return;
  }
  QeGeVector3d p, q;
  const double pp = p0.lengthSqrd(), qq = q0.lengthSqrd();
  // At equal lengths the formula below would divide by about zero; the principal axes are then the
  // bisectors, a parameter shift of 45 degrees.
  if (std::fabs(pp - qq) <= eps) {
    const double h = std::sqrt(0.5);
    p = p0 * h + q0 * h;
    q = p0 * h - q0 * h;
  } else {
    // The axes lie at the parameter where tan 2t = 2 p.q / (pp - qq). The half-angle roots lose
    // the signs, so all four combinations are tried and the longest and shortest kept. For p0 =
    // (2, 0) and q0 = (1, 1), t = 2, and the squared lengths are about 4.34, 0.76, 5.24 and 1.66;
    // 5.24 and 0.76 win, their sum 6 matching pp + qq.
    const double t = 2.0 * p0.dotProduct(q0) / (pp - qq);
    const double k = 1.0 / std::sqrt(t * t + 1.0);
    const double c = std::sqrt(0.5 + 0.5 * k), s = std::sqrt(std::max(0.0, 1.0 - c * c));
    const double s2 = std::sqrt(std::max(0.0, 0.5 - 0.5 * k)), c2 = std::sqrt(std::max(0.0, 1.0 - s2 * s2));
    const QeGeVector3d cands[4] = {q0 * c + p0 * s, q0 * c - p0 * s, q0 * s2 + p0 * c2, q0 * s2 - p0 * c2};
    p = q = cands[0];
    for (int i = 1; i < 4; ++i) {
      if (cands[i].lengthSqrd() > p.lengthSqrd())
        p = cands[i];
      if (cands[i].lengthSqrd() < q.lengthSqrd())
        q = cands[i];
    }
  }
  if (q.lengthSqrd() > p.lengthSqrd())
    std::swap(p, q);
  // The new pair must turn the same way as the old one, or the sweep would run over the other side
  // of the ellipse. The bisector case above comes out reversed and gets its minor axis negated
  // here.
  const QeGeVector3d n0 = p0.crossProduct(q0), n1 = p.crossProduct(q);
  if (n0.lengthSqrd() > eps * eps && n1.lengthSqrd() > eps * eps && n0.isCodirectionalTo(-n1, QeGeTolerance(eps, eps)))
    q.negate();
  if (degenerate(p, q)) {
    status = 13;
    return;
  }
  // isClosed reads the radii, so it is asked before they are overwritten.
  const bool closed = isClosed(QeGeContext::gTol);
  const double lp = p.length(), lq = q.length();
  m_majorAxis = p / lp;
  m_majorRadius = lp;
  m_minorAxis = q / lq;
  m_minorRadius = lq;
  double s = 0.0, e = 0.0;
  frameAngle(start, p, q, s);
  frameAngle(end, p, q, e);
  m_startAng = s;
  // On a closed ellipse both ends have the same angle up to rounding, so their difference would
  // give a sweep near 0 or 2pi by chance; the full turn is set outright.
  if (closed) {
    m_sweep = k2Pi;
  } else {
    if (s > e)
      e += k2Pi;
    m_sweep = e - s;
  }
  status = 0;
}

QeGeVector3d QeGeEllipArc3dImpl::unitTangentAt(double param) const
{
  QeGeVector3d t = m_minorAxis * (m_minorRadius * std::cos(param)) - m_majorAxis * (m_majorRadius * std::sin(param));
  t.normalize(QeGeContext::gTol);
  return t;
}

int QeGeEllipArc3dImpl::getTangentParams(const QeGeVector3d& direction, QeGeDoubleArray& params) const
{
  // The tangent -R1 sin t U + R2 cos t V is parallel to the direction
  // where it is perpendicular to m, the in-plane normal of the direction.
  const QeGeVector3d m = normal().crossProduct(direction);
  if (m.isZeroLength(QeGeContext::gTol))
    return QeGe::kDegenerateGeometry;
  // Setting the tangent's dot product with m to zero gives tan t = R2 V.m / (R1 U.m), with a
  // second solution half a turn on.
  const double o = reduceToTurn(std::atan2(m_minorRadius * m_minorAxis.dotProduct(m),
                                           m_majorRadius * m_majorAxis.dotProduct(m)));
  const double s = reduceToTurn(m_startAng);
  for (const double value : {o, reduceToTurn(o + kPi)}) {
    // Measures how far the solution lies past the start, so an interval crossing 2pi is handled:
    // for [5.5, 7.5], the value 1 is about 1.78 past the start and within the sweep of 2. The
    // appended values are reduced to one turn, so this one is reported as 1, not 7.28.
    const double t = reduceToTurn(value - s);
    if (t <= m_sweep)
      params.append(value);
  }
  return 0;
}

QeGeEntity3d* QeGeEllipArc3dImpl::project(const QeGePlane& plane, const QeGeVector3d& dir,
                                          const QeGeTolerance& tol) const
{
  QeGePoint3d c;
  // The center decides whether the projection exists at all; the other points use the same
  // direction, so their results are not checked.
  if (!plane.project(m_center, dir, c, QeGeContext::gTol)) {
    qeGeReportError(QeGe::kInvalidAxis);
    return nullptr;
  }
  const auto proj = [&](const QeGePoint3d& p) {
    QeGePoint3d out;
    plane.project(p, dir, out, QeGeContext::gTol);
    return out;
  };
  if (dir.isPerpendicularTo(normal(), tol)) {
    // Seen edge-on: the segment between the silhouette points.
    QeGeDoubleArray params;
    getTangentParams(dir, params);
    const QeGePoint3d ps = proj(startPoint()), pe = proj(endPoint());
    if (params.isEmpty())
      return new QeGeLineSeg3d(ps, pe);
    // The image runs out to one turning point and back, so it spans from there to whichever
    // projected end is farther away.
    if (params.length() == 1) {
      const QeGePoint3d p = proj(evalPoint(params[0]));
      return p.distanceTo(pe) > p.distanceTo(ps) ? new QeGeLineSeg3d(p, pe) : new QeGeLineSeg3d(ps, p);
    }
    if (params.length() == 2)
      return new QeGeLineSeg3d(proj(evalPoint(params[0])), proj(evalPoint(params[1])));
    return new QeGeLineSeg3d();
  }
  const QeGePoint3d a = proj(m_center + scaledMajor()), b = proj(m_center + scaledMinor());
  QeGeVector3d u, v;
  // Parallel projection keeps the two images conjugate but may reverse which is longer. Taking u =
  // b - c and v = c - a is a quarter turn that keeps the sense of rotation, where a plain swap
  // would flip it.
  if (b.distanceTo(c) >= a.distanceTo(c)) {
    u = b - c;
    v = c - a;
  } else {
    u = a - c;
    v = b - c;
  }
  auto* result = new QeGeEllipArc3d(c, u, v, u.length(), v.length());
  // The projected ends are given new parameters on the result, because the choice of u and v may
  // have shifted the angles.
  if (!isClosed(QeGeContext::gTol)) {
    double s = result->paramOf(proj(startPoint())), e = result->paramOf(proj(endPoint()));
    if (s < 0.0) {
      s += k2Pi;
      e += k2Pi;
    }
    result->setAngles(s, e);
  }
  return result;
}

QeGeEntity3d* QeGeEllipArc3dImpl::orthoProject(const QeGePlane& plane, const QeGeTolerance& tol) const
{
  return project(plane, plane.normal(), tol);
}

namespace {
// The least and greatest of cos(t + shift) for t in [from, to].
void cosineRange(double from, double to, double shift, double& lo, double& hi)
{
  lo = std::min(std::cos(from + shift), std::cos(to + shift));
  hi = std::max(std::cos(from + shift), std::cos(to + shift));
  // Besides the ends, cosine can peak only at multiples of pi. From 2 to 4 the ends give about
  // -0.42 and -0.65, but pi lies between them and lowers the least value to -1.
  for (double k = std::ceil((from + shift) / kPi); k * kPi <= to + shift; k += 1.0) {
    const double c = std::cos(k * kPi);
    lo = std::min(lo, c);
    hi = std::max(hi, c);
  }
}
} // namespace

QeGePoint3d QeGeEllipArc3dImpl::closestPointToPlane(const QeGePlanarEnt& plane, QeGePoint3d& pointOnPlane,
                                                    const QeGeTolerance& tol) const
{
  const QeGeVector3d n = plane.normal();
  const QeGePoint3d p0 = plane.pointOnPlane();
  // Signed distance from the plane, positive on the side the normal points to; it and the foot
  // computed below rely on a normal of unit length.
  const auto distance = [&](const QeGePoint3d& p) { return (p - p0).dotProduct(n); };
  const auto answer = [&](const QeGePoint3d& p) {
    pointOnPlane = p - n * distance(p);
    return p;
  };
  const double eps = tol.equalPoint();
  const bool majorFlat = std::fabs(m_majorRadius) <= eps, minorFlat = std::fabs(m_minorRadius) <= eps;
  if (majorFlat && minorFlat)
    return answer(m_center);
  if (majorFlat || minorFlat) {
    // A segment along the other axis; only the piece the arc sweeps counts.
    const QeGeVector3d axis = minorFlat ? scaledMajor() : scaledMinor();
    double lo = 0.0, hi = 0.0;
    // On a flattened ellipse a point's place along the remaining axis is cos t for the major axis
    // and sin t, that is cos(t - pi/2), for the minor one.
    cosineRange(m_startAng, m_startAng + m_sweep, minorFlat ? 0.0 : -kPi / 2.0, lo, hi);
    const QeGeLineSeg3d piece(m_center + axis * lo, m_center + axis * hi);
    QeGePoint3d onPiece;
    pointOnPlane = plane.closestPointTo(piece, onPiece, tol);
    return onPiece;
  }
  // Every point is as near as any other: the start point, as the circular arc answers.
  if (normal().isParallelTo(n, tol))
    return answer(startPoint());

  // The distance along the arc is k + a cos t + b sin t.
  const double k = distance(m_center), a = n.dotProduct(scaledMajor()), b = n.dotProduct(scaledMinor());
  // a cos t + b sin t swings between plus and minus this value, so the full ellipse meets the
  // plane exactly when |k| does not exceed it.
  const double amplitude = std::hypot(a, b);
  const double dS = std::fabs(distance(startPoint())), dE = std::fabs(distance(endPoint()));
  const QeGePoint3d nearerEnd = dE <= dS ? endPoint() : startPoint();
  if (std::fabs(k) > amplitude) {
    // The plane misses the ellipse: its extreme point towards the plane, when the arc has it.
    const double s = k > 0.0 ? -1.0 / amplitude : 1.0 / amplitude;
    const QeGePoint3d extreme = m_center + scaledMajor() * (a * s) + scaledMinor() * (b * s);
    const double m = std::fabs(distance(extreme));
    // If the arc does not contain the extreme point, the distance has no other minimum along it,
    // so one of the ends is nearest.
    if (m <= dS && m <= dE && isOn(extreme, tol))
      return answer(extreme);
    return answer(nearerEnd);
  }
  int count = 0;
  QeGePoint3d p1, p2;
  // A crossing point is its own foot on the plane. Without one the arc stays on one side, where
  // the distance rises and then falls between crossings, so the nearer end is the answer.
  if (intersectWith(plane, count, p1, p2, tol)) {
    pointOnPlane = p1;
    return p1;
  }
  return answer(nearerEnd);
}
