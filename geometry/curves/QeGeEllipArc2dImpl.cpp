/*
 * Evaluates, measures, edits and intersects a planar ellipse or elliptical arc stored as a center,
 * two unit axes, two radii, a start angle and a sweep. Public parameters run from 0 to the size of
 * the sweep; angleOfParam turns them into parametric angles and pointAtAngle turns those into
 * points, while parametricAngle goes the other way for paramOf, transformBy and isInside. Arc
 * length has no closed form, so length integrates speedAt and paramAtLength inverts that integral
 * iteratively. The angle-setting overloads end in setAngles, which keeps the end angle at or above
 * the start.
 */
#include "geometry/curves/QeGeEllipArc2dImpl.h"

#include "geometry/curves/QeGeArcLength.h"

#include "geometry/QeGePointOnCurve2d.h"
#include "geometry/curves/QeGeCircArc2dImpl.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Declared here by hand, so the parameter list has to match the definition in the other source, or
// linking fails.
double qeGeArcAngleStep(double relDeviation);

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double k2Pi = 2.0 * std::numbers::pi;
} // namespace

bool QeGeEllipArc2dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kEllipArc2d || QeGeCurve2dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeEllipArc2dImpl::type() const { return QeGe::kEllipArc2d; }

QeGeEntity2dImpl* QeGeEllipArc2dImpl::copy() const { return new QeGeEllipArc2dImpl(*this); }

// Compares the stored description, not the traced shape: the same arc described from start angle 0
// and from 2π is unequal, as angles are not reduced by whole turns.
bool QeGeEllipArc2dImpl::isEqualTo(const QeGeEntity2dImpl* other, const QeGeTolerance& tol) const
{
  if (!other || other->type() != type())
    return false;
  const auto* o = static_cast<const QeGeEllipArc2dImpl*>(other);
  return m_center.isEqualTo(o->m_center, tol) && m_majorAxis.isEqualTo(o->m_majorAxis, tol) &&
         m_minorAxis.isEqualTo(o->m_minorAxis, tol) &&
         std::fabs(m_majorRadius - o->m_majorRadius) <= tol.equalVector() &&
         std::fabs(m_minorRadius - o->m_minorRadius) <= tol.equalVector() &&
         std::fabs(m_startAng - o->m_startAng) <= tol.equalPoint() &&
         std::fabs(m_sweep - o->m_sweep) <= tol.equalPoint();
}

// The angle is parametric, not polar: with radii 2 and 1, angle π/4 gives (1.41, 0.71), which lies
// at about 26.6 degrees from the major axis.
QeGePoint2d QeGeEllipArc2dImpl::pointAtAngle(double angle) const
{
  return m_center + m_majorAxis * (m_majorRadius * std::cos(angle)) +
         m_minorAxis * (m_minorRadius * std::sin(angle));
}

double QeGeEllipArc2dImpl::parametricAngle(const QeGePoint2d& point) const
{
  // Solved in the frame of the two scaled axes, which holds for either
  // handedness and for axes that are not perpendicular.
  const QeGeVector2d u = m_majorAxis * m_majorRadius, w = m_minorAxis * m_minorRadius;
  const QeGeVector2d v = point - m_center;
  // With v = u cos θ + w sin θ, the cross products u×v and v×w equal det sin θ and det cos θ.
  // Radii 2 and 1 with the point (2, 1) give det 2 and atan2(1, 1) = π/4. The point need not lie
  // on the ellipse, since a common scale of both terms leaves the angle unchanged.
  const double det = u.crossProduct(w);
  if (det != 0.0)
    return std::atan2(u.crossProduct(v) / det, v.crossProduct(w) / det);
  // A zero radius or parallel axes leave no frame to solve in, so the polar angle from the major
  // axis is used, signed by the side on which the point lies.
  double theta = m_majorAxis.angleTo(v);
  if (m_majorAxis.crossProduct(v) <= 0.0)
    theta = -theta;
  return theta;
}

QeGeEntity2dImpl& QeGeEllipArc2dImpl::transformBy(const QeGeMatrix2d& m)
{
  const QeGePoint2d center = m * m_center;
  // The end points have to be taken before any member changes, because startPoint and endPoint
  // evaluate the current axes, radii and angles.
  const QeGePoint2d start = m * startPoint(), end = m * endPoint();
  const QeGeVector2d l = m * (m_center + m_majorAxis * m_majorRadius) - center;
  const QeGeVector2d mm = m * (m_center + m_minorAxis * m_minorRadius) - center;
  QeGeVector2d major = l, minor = mm;
  // Keeps the major axis the longer one. Radii 2 and 1 with y scaled by 4 give l = (2, 0) and mm =
  // (0, 4), so major becomes (0, 4) and minor (-2, 0). Negating l preserves the handedness, and
  // with it the direction of travel.
  if (mm.lengthSqrd() > l.lengthSqrd()) {
    major = mm;
    minor = -l;
  }
  m_center = center;
  const double lenMajor = major.length(), lenMinor = minor.length();
  // The threshold keeps the division away from a vanishing length.
  if (lenMajor > 1e-300) {
    m_majorAxis = major * (1.0 / lenMajor);
    m_majorRadius = lenMajor;
  }
  if (lenMinor > 1e-300) {
    m_minorAxis = minor * (1.0 / lenMinor);
    m_minorRadius = lenMinor;
  }
  if (std::fabs(std::fabs(m_sweep) - k2Pi) <= 1e-10)
    return *this;
  // Scaling and swapped axes change the parametric angles, so they are read again from the
  // transformed end points. Both move by one turn when the start is negative, and setAngles then
  // lifts the end above the start if atan2 placed it below.
  double s = parametricAngle(start), e = parametricAngle(end);
  if (s < 0.0) {
    s += k2Pi;
    e += k2Pi;
  }
  setAngles(s, e);
  return *this;
}

void QeGeEllipArc2dImpl::getInterval(QeGeInterval& interval) const { interval.set(0.0, std::fabs(m_sweep)); }

QeGeCurve2dImpl& QeGeEllipArc2dImpl::reverseParam()
{
  // Negating the minor axis makes angle a name the point formerly at -a. The new start is
  // therefore the negated old end plus one turn: an arc from 0 to π/2 then starts at 3π/2 and
  // still sweeps π/2, ending at 2π, the old start point.
  m_minorAxis.negate();
  m_startAng = k2Pi - (m_startAng + m_sweep);
  return *this;
}

bool QeGeEllipArc2dImpl::isOn(double param, const QeGeTolerance&) const
{
  return param >= 0.0 && param <= std::fabs(m_sweep);
}

// Measures how far past the start the point's parametric angle lies, in the direction of travel,
// as a value from 0 up to but excluding 2π. Starting at π/2, a point at -3π/4 gives -5π/4, which
// wraps to 3π/4. The result can exceed the sweep when the point is outside the arc; it is not
// clamped.
double QeGeEllipArc2dImpl::paramOf(const QeGePoint2d& point, const QeGeTolerance&) const
{
  double r = parametricAngle(point) - m_startAng;
  if (m_sweep < 0.0)
    r = -r;
  r = std::fmod(r, k2Pi);
  if (r < 0.0)
    r += k2Pi;
  // Adding a turn to a tiny negative value can round to exactly one turn, which belongs to the
  // start.
  if (r >= k2Pi)
    r -= k2Pi;
  // Rounding leaves the start point a hair before itself: it is the start.
  if (r > k2Pi - 1e-12)
    r = 0.0;
  return r;
}

bool QeGeEllipArc2dImpl::isClosed(const QeGeTolerance& tol) const
{
  // The missing angle is scaled by the larger radius so that it compares as a distance: a gap of
  // 1e-9 on a radius of 1000 counts as 1e-6.
  return std::max(m_majorRadius, m_minorRadius) * std::fabs(std::fabs(m_sweep) - k2Pi) <= tol.equalPoint();
}

// Length of the derivative by angle. A parameter moves the angle at unit rate either way, so this
// is also the speed by parameter.
double QeGeEllipArc2dImpl::speedAt(double param) const
{
  const double a = angleOfParam(param);
  return (m_majorAxis * (-m_majorRadius * std::sin(a)) + m_minorAxis * (m_minorRadius * std::cos(a))).length();
}

double QeGeEllipArc2dImpl::length(double fromParam, double toParam, const QeGeTolerance&) const
{
  if (fromParam == toParam)
    return 0.0;
  // Ordering the limits makes the result independent of the direction in which the range is given.
  const double lo = std::min(fromParam, toParam), hi = std::max(fromParam, toParam);
  const auto speed = [this](double t) { return speedAt(t); };
  // With unit axes the sum of the radii is an upper bound of the speed.
  return QeGeArcLength::integrate(speed, lo, hi, std::fabs(m_majorRadius) + std::fabs(m_minorRadius));
}

double QeGeEllipArc2dImpl::paramAtLength(double datumParam, double len, bool posParamDir,
                                         const QeGeTolerance& tol) const
{
  const double upper = std::fabs(m_sweep);
  const double total = posParamDir ? length(datumParam, upper, tol) : length(0.0, datumParam, tol);
  // A length that reaches the end of the curve yields the limit in the walking direction, so the
  // iteration below starts with a solution inside its bracket for any non-negative length.
  if (len >= total) {
    if (!posParamDir && total + tol.equalPoint() < len)
      qeGeReportError(QeGe::kInvalidInput);
    return posParamDir ? upper : 0.0;
  }
  // Newton steps on the arc length, kept inside a shrinking bracket.
  double lo = posParamDir ? datumParam : 0.0, hi = posParamDir ? upper : datumParam;
  const auto walked = [&](double t) { return posParamDir ? length(datumParam, t, tol) : length(t, datumParam, tol); };
  double t = posParamDir ? datumParam + len / std::max(speedAt(datumParam), 1e-300)
                         : datumParam - len / std::max(speedAt(datumParam), 1e-300);
  for (int i = 0; i < 60; ++i) {
    // A Newton step that leaves the bracket is replaced by bisection; the negated test also
    // catches a NaN.
    if (!(t > lo && t < hi))
      t = (lo + hi) / 2.0;
    const double diff = walked(t) - len;
    if (std::fabs(diff) <= 1e-12 * std::max(1.0, len))
      return t;
    // Walking forwards, the length grows with t, so a short result raises lo. Walking backwards,
    // it shrinks with t, so a short result lowers hi.
    if ((diff < 0.0) == posParamDir)
      lo = t;
    else
      hi = t;
    // The derivative of the walked length is +speed forwards and -speed backwards, hence the
    // opposite signs. A vanishing speed, possible with a zero radius, skips the step.
    const double speed = speedAt(t);
    if (speed > 1e-300)
      t += posParamDir ? -diff / speed : diff / speed;
    if (hi - lo <= 1e-15 * std::max(1.0, std::fabs(hi)))
      break;
  }
  return t;
}

bool QeGeEllipArc2dImpl::area(double startParam, double endParam, double& value, const QeGeTolerance&) const
{
  // The affine image of the circle's segment formula.
  double theta = std::fabs(endParam - startParam);
  if (theta > k2Pi)
    theta -= std::trunc(theta / k2Pi) * k2Pi;
  // An empty range stands for the whole arc.
  if (theta <= 1e-10)
    theta = m_sweep;
  // The determinant is the factor by which the unit circle's areas grow. Half a turn on radii 2
  // and 1 gives 2 * (π - 0) / 2 = π, half of the full ellipse's 2π.
  const double det = std::fabs((m_majorAxis * m_majorRadius).crossProduct(m_minorAxis * m_minorRadius));
  value = det * (theta - std::sin(theta)) / 2.0;
  return true;
}

void QeGeEllipArc2dImpl::getClosestPointTo(const QeGePoint2d& point, QeGePointOnCurve2d& pntOnCrv,
                                           const QeGeTolerance&) const
{
  const double upper = std::fabs(m_sweep);
  // The distance can have several local minima along an ellipse, and Newton finds only a nearby
  // stationary point, so sampling picks the starting region first.
  constexpr int kSamples = 128;
  double best = 0.0, bestDist = point.distanceTo(evalPoint(0.0));
  for (int i = 1; i <= kSamples; ++i) {
    const double t = upper * i / kSamples;
    const double d = point.distanceTo(evalPoint(t));
    if (d < bestDist) {
      bestDist = d;
      best = t;
    }
  }
  // Newton on (P(t) - q) . P'(t) = 0 from the nearest sample.
  const double sign = m_sweep >= 0.0 ? 1.0 : -1.0;
  double t = best;
  for (int i = 0; i < 30; ++i) {
    const double a = angleOfParam(t);
    const QeGeVector2d d1 = (m_majorAxis * (-m_majorRadius * std::sin(a)) + m_minorAxis * (m_minorRadius * std::cos(a))) * sign;
    const QeGeVector2d d2 = m_majorAxis * (-m_majorRadius * std::cos(a)) + m_minorAxis * (-m_minorRadius * std::sin(a));
    const QeGeVector2d r = pointAtAngle(a) - point;
    const double f = r.dotProduct(d1);
    // This is the derivative of f. Where it is not positive, the step would not head for a
    // minimum, so the sample found so far stands.
    const double fp = d1.dotProduct(d1) + r.dotProduct(d2);
    if (fp <= 0.0)
      break;
    const double next = std::clamp(t - f / fp, 0.0, upper);
    if (std::fabs(next - t) <= 1e-15)
      break;
    t = next;
  }
  // The refined value is taken only if it is no farther than the best sample, so a stray iteration
  // cannot worsen the answer.
  if (point.distanceTo(evalPoint(t)) <= bestDist)
    best = t;
  if (point.distanceTo(evalPoint(upper)) < point.distanceTo(evalPoint(best)))
    best = upper;
  pntOnCrv.setParameter(best);
}

QeGePoint2d QeGeEllipArc2dImpl::evalPoint(double param) const { return pointAtAngle(angleOfParam(param)); }

void QeGeEllipArc2dImpl::appendSamplePoints(double fromParam, double toParam, double approxEps,
                                            QeGePoint2dArray& points, QeGeDoubleArray* params) const
{
  if (approxEps <= 0.0)
    approxEps = m_minorRadius / 500.0;
  // Equal limits request the whole curve.
  if (fromParam == toParam) {
    fromParam = 0.0;
    toParam = std::fabs(m_sweep);
  }
  const double first = angleOfParam(fromParam), last = angleOfParam(toParam);
  const double span = last - first;
  int n = 1;
  if (std::fabs(m_minorRadius) > 1e-10) {
    // Clamping comes before the cast, because converting a double beyond the int range is
    // undefined. If the permitted step were 0.5, a full turn would give ceil(2π / 0.1) = 63
    // intervals and 64 points.
    const double steps = std::ceil(std::fabs(span) / (qeGeArcAngleStep(approxEps / m_minorRadius) / 5.0));
    n = static_cast<int>(std::clamp(steps, 1.0, 1e6));
  }
  const double h = span / n;
  const double ch = std::cos(h), sh = std::sin(h);
  // The unit-circle point is rotated step by step and placed on the axes.
  double c = std::cos(first), s = std::sin(first);
  points.reserve(points.length() + n + 1);
  if (params)
    params->reserve(params->length() + n + 1);
  double angle = first;
  for (int i = 0; i <= n; ++i) {
    points.append(m_center + m_majorAxis * (m_majorRadius * c) + m_minorAxis * (m_minorRadius * s));
    if (params)
      params->append(angle);
    // The angle addition formulas replace a sine and cosine call per point. The new cosine waits
    // in nc because the sine update still needs the old one.
    const double nc = c * ch - s * sh;
    s = s * ch + c * sh;
    c = nc;
    angle += h;
  }
}

bool QeGeEllipArc2dImpl::intersectWith(const QeGeLinearEnt2dImpl& line, int& count, QeGePoint2d& p1,
                                       QeGePoint2d& p2, const QeGeTolerance& tol) const
{
  // Degenerate input returns before count is written, so callers should read count only after a
  // true result.
  if (std::fabs(m_sweep) <= 1e-10 || m_majorAxis.isZeroLength(QeGeContext::gZeroTol) ||
      std::fabs(m_majorRadius) <= tol.equalVector() || m_minorAxis.isZeroLength(QeGeContext::gZeroTol) ||
      std::fabs(m_minorRadius) <= tol.equalVector())
    return false;
  count = 0;
  const double e = tol.equalPoint();
  // Dot products give local coordinates only while the axes are perpendicular unit vectors.
  const auto toLocal = [&](const QeGePoint2d& p) {
    const QeGeVector2d v = p - m_center;
    return QeGePoint2d(v.dotProduct(m_majorAxis), v.dotProduct(m_minorAxis));
  };
  const auto toWorld = [&](const QeGePoint2d& p) { return m_center + m_majorAxis * p.x + m_minorAxis * p.y; };
  const QeGePoint2d a = toLocal(line.pointOnLine());
  const QeGePoint2d b = toLocal(line.pointOnLine() + line.direction());
  const double ra = m_majorRadius, rb = m_minorRadius;
  // Range of the linear entity, tested in world coordinates.
  const auto onLine = [&](const QeGePoint2d& local) { return line.isInRange(toWorld(local), tol); };
  QeGePoint2d found[2];
  int n = 0;
  const auto take = [&](const QeGePoint2d& local) {
    if (n < 2 && onLine(local))
      found[n++] = local;
  };
  if (a.isEqualTo(b, tol)) {
    take(a);
  } else if (std::fabs(a.x - b.x) <= e) {
    const double x = a.x;
    // Within the tolerance x may lie slightly beyond the radius; the max then turns the negative
    // root argument into y = 0, a single touching point.
    if (std::fabs(x) <= ra + e) {
      const double y = rb / ra * std::sqrt(std::max(0.0, ra * ra - x * x));
      take(QeGePoint2d(x, y));
      if (std::fabs(y) > e)
        take(QeGePoint2d(x, -y));
    }
  } else if (std::fabs(a.y - b.y) <= e) {
    const double y = a.y;
    if (std::fabs(y) <= rb + e) {
      const double x = std::fabs(ra * std::sqrt(std::max(0.0, 1.0 - y * y / (rb * rb))));
      take(QeGePoint2d(x, y));
      if (std::fabs(x) > e)
        take(QeGePoint2d(-x, y));
    }
  } else {
    const double k = (a.y - b.y) / (a.x - b.x);
    const double c = a.y - k * a.x;
    // Substituting y = kx + c into the ellipse equation times rb² gives this quadratic. With ra =
    // 2, rb = 1, k = 0.5 and c = 1, qa is 0.5, qb 1, qc 0 and disc 1, so x is -2 and 0, meeting
    // the ellipse at (-2, 0) and (0, 1).
    const double qa = k * k + rb * rb / (ra * ra), qb = 2.0 * k * c, qc = c * c - rb * rb;
    const double disc = qb * qb - 4.0 * qa * qc;
    // Where the middle of the chord lies on the ellipse the line touches it:
    // one point, whatever sign rounding gave the discriminant.
    const double mx = -qb / (2.0 * qa);
    if (isOn(toWorld(QeGePoint2d(mx, k * mx + c)), tol)) {
      take(QeGePoint2d(mx, k * mx + c));
    } else if (disc >= 0.0) {
      const double sq = std::sqrt(disc);
      const double x1 = (-qb - sq) / (2.0 * qa), x2 = (-qb + sq) / (2.0 * qa);
      take(QeGePoint2d(x1, k * x1 + c));
      if (disc > 0.0)
        take(QeGePoint2d(x2, k * x2 + c));
    }
  }
  // The candidates were solved on the full ellipse; this pass drops those outside the arc. With a
  // single hit p2 is left unwritten.
  for (int i = 0; i < n; ++i) {
    const QeGePoint2d w = toWorld(found[i]);
    if (!isOn(w, tol))
      continue;
    (count == 0 ? p1 : p2) = w;
    ++count;
  }
  return count > 0;
}

bool QeGeEllipArc2dImpl::isCircular(const QeGeTolerance& tol) const
{
  return std::fabs(m_majorAxis.dotProduct(m_minorAxis)) <= tol.equalVector() &&
         std::fabs(m_majorRadius - m_minorRadius) <= tol.equalPoint();
}

// Tests against the full ellipse, ignoring the arc's angles, and counts the boundary as inside
// within the tolerance. The two radii settle most distances cheaply.
bool QeGeEllipArc2dImpl::isInside(const QeGePoint2d& point, const QeGeTolerance& tol) const
{
  const double e = tol.equalPoint();
  const double d = point.distanceTo(m_center);
  if (d < m_minorRadius + e)
    return true;
  if (d >= m_majorRadius + e)
    return false;
  // The boundary point at this angle lies on the ray from the center through the point, so
  // distances compare directly. For radii 2 and 1 and the point (1.5, 0.5), the distance 1.58 is
  // below the boundary's 1.75.
  const double t = parametricAngle(point);
  return (pointAtAngle(t) - m_center).length() + e > d;
}

double QeGeEllipArc2dImpl::startAng() const
{
  if (m_sweep > 0.0)
    return m_startAng;
  const double a = -m_startAng;
  return a - std::floor(a / k2Pi) * k2Pi;
}

// Can exceed 2π: a start of 3π/2 with a sweep of π ends at 5π/2.
double QeGeEllipArc2dImpl::endAng() const { return startAng() + std::fabs(m_sweep); }

QeGeEllipArc2dImpl& QeGeEllipArc2dImpl::setCenter(const QeGePoint2d& center)
{
  m_center = center;
  return *this;
}

// Stored as given, without reordering; isInside takes the minor radius as the smaller one.
QeGeEllipArc2dImpl& QeGeEllipArc2dImpl::setMinorRadius(double radius)
{
  m_minorRadius = radius;
  return *this;
}

QeGeEllipArc2dImpl& QeGeEllipArc2dImpl::setMajorRadius(double radius)
{
  m_majorRadius = radius;
  return *this;
}

// Lengths are discarded because the radii carry the size. The order of the axes sets the direction
// of travel, and perpendicularity is not enforced.
QeGeEllipArc2dImpl& QeGeEllipArc2dImpl::setAxes(const QeGeVector2d& majorAxis, const QeGeVector2d& minorAxis)
{
  m_majorAxis = majorAxis;
  m_majorAxis.normalize(QeGeContext::gTol);
  m_minorAxis = minorAxis;
  m_minorAxis.normalize(QeGeContext::gTol);
  return *this;
}

// An end below the start is raised by whole turns: 3π/2 to π/2 becomes 3π/2 to 5π/2, a sweep of π.
// Equal angles give a zero sweep rather than a full turn, and an end already above the start is
// not reduced.
QeGeEllipArc2dImpl& QeGeEllipArc2dImpl::setAngles(double startAngle, double endAngle)
{
  m_startAng = startAngle;
  if (endAngle < startAngle) // Whole turns at once: a far-off end cannot spin.
    endAngle += std::ceil((startAngle - endAngle) / k2Pi) * k2Pi;
  // Catches a remainder that rounding in the division may leave.
  while (endAngle < startAngle)
    endAngle += k2Pi;
  m_sweep = endAngle - startAngle;
  return *this;
}

QeGeEllipArc2dImpl& QeGeEllipArc2dImpl::set(const QeGeCircArc2dImpl& arc)
{
  m_center = arc.center();
  m_majorAxis.set(1.0, 0.0);
  m_minorAxis.set(0.0, 1.0);
  m_majorRadius = m_minorRadius = arc.radius();
  // The axes are fixed to x and y, so the direction of the reference vector moves into the angles.
  // For a clockwise arc the flipped minor axis reverses the angles, so a reference at 90 degrees
  // becomes -π/2, which still evaluates to (0, 1) on a unit circle.
  double a = arc.refVec().angle();
  if (arc.isClockWise()) {
    m_minorAxis.set(0.0, -1.0);
    a = -a;
  }
  return setAngles(arc.startAng() + a, arc.endAng() + a);
}

QeGeEllipArc2dImpl& QeGeEllipArc2dImpl::set(const QeGePoint2d& center, const QeGeVector2d& majorAxis,
                                            const QeGeVector2d& minorAxis, double majorRadius, double minorRadius,
                                            double startAngle, double endAngle)
{
  m_center = center;
  m_majorRadius = majorRadius;
  m_minorRadius = minorRadius;
  m_majorAxis = majorAxis;
  m_majorAxis.normalize(QeGeContext::gZeroTol);
  m_minorAxis = minorAxis;
  m_minorAxis.normalize(QeGeContext::gZeroTol);
  return setAngles(startAngle, endAngle);
}

QeGeEllipArc2dImpl& QeGeEllipArc2dImpl::set(const QeGePoint2d& center, const QeGeVector2d& majorAxis,
                                            const QeGeVector2d& minorAxis, double majorRadius, double minorRadius)
{
  m_center = center;
  m_majorRadius = majorRadius;
  m_minorRadius = minorRadius;
  setAxes(majorAxis, minorAxis);
  // A sweep of exactly one turn is what isClosed recognises as a closed curve.
  return setAngles(0.0, k2Pi);
}

void QeGeEllipArc2dImpl::getGeomExtents(QeGeExtents2d& extents) const
{
  const QeGeVector2d u = m_majorAxis * m_majorRadius, v = m_minorAxis * m_minorRadius;
  const double upper = std::fabs(m_sweep);
  // Room for two extremes per coordinate plus the two ends.
  double params[6];
  int n = 0;
  for (const QeGeVector2d& d : {QeGeVector2d(1.0, 0.0), QeGeVector2d(0.0, 1.0)}) {
    // The coordinate along d is extreme where its derivative vanishes.
    const double base = std::atan2(v.dotProduct(d), u.dotProduct(d));
    // The opposite extreme lies half a turn away. Each angle is converted to a parameter as in
    // paramOf, and kept only if the arc reaches it.
    for (const double angle : {base, base + kPi}) {
      double p = angle - m_startAng;
      if (m_sweep < 0.0)
        p = -p;
      p = std::fmod(p, k2Pi);
      if (p < 0.0)
        p += k2Pi;
      if (p <= upper)
        params[n++] = p;
    }
  }
  // The ends are added in every case, since a short arc may contain no extreme at all. The box is
  // extended, not reset first.
  params[n++] = 0.0;
  params[n++] = upper;
  for (int i = 0; i < n; ++i)
    extents.addPoint(evalPoint(params[i]));
}
