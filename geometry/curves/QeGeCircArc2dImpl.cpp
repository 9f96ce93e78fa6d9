/*
 * Implements a 2D circular arc whose points come from turning a reference vector about the centre
 * by a start angle plus part of a signed sweep. Curve parameters count from the start in the
 * direction of travel, so evaluation, inversion and sampling first map them to stored angles by
 * the sign of the sweep. The set functions turn other descriptions, such as a bulge, three points
 * or a pair of angles, into that same state. Queries such as closest point, bounding block and
 * extents are then worked out from it in closed form.
 */
#include "geometry/curves/QeGeCircArc2dImpl.h"

#include "geometry/QeGeLine2d.h"
#include "geometry/QeGePointOnCurve2d.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double k2Pi = 2.0 * std::numbers::pi;

// Maps an angle into [0, 2pi): for -pi/2 the floor is -1, so one turn is added and 3pi/2 results.
double reduceToTurn(double a) { return a - std::floor(a / k2Pi) * k2Pi; }

// The angle step whose chord stays within a deviation relative to the radius.
double angleStep(double relDeviation)
{
  // A chord spanning angle s strays from the circle by r(1 - cos(s/2)), which solved for s gives
  // the acos formula below. A relative deviation of 0.01 gives about 0.283 rad. The earlier cases
  // give a step when no positive deviation is set, keep tiny deviations from producing endless
  // steps, and keep the acos argument from falling below -1.
  if (relDeviation <= 0.0)
    return kPi / 16.0;
  if (relDeviation < 5e-6)
    return k2Pi / 1000.0;
  if (relDeviation >= 2.0)
    return kPi / 2.0;
  return std::min(2.0 * std::acos(1.0 - relDeviation), kPi / 4.0);
}

QeGeVector2d unitOrReport(QeGeVector2d v)
{
  v.normalize(QeGeContext::gTol);
  return v;
}
} // namespace

double qeGeArcAngleStep(double relDeviation) { return angleStep(relDeviation); }

QeGeCircArc2dImpl::QeGeCircArc2dImpl(const QeGePoint2d& start, const QeGePoint2d& end, double value, bool isRadius)
{
  set(start, end, value, isRadius);
}

bool QeGeCircArc2dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kCircArc2d || QeGeCurve2dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeCircArc2dImpl::type() const { return QeGe::kCircArc2d; }

QeGeEntity2dImpl* QeGeCircArc2dImpl::copy() const { return new QeGeCircArc2dImpl(*this); }

bool QeGeCircArc2dImpl::isEqualTo(const QeGeEntity2dImpl* other, const QeGeTolerance& tol) const
{
  // Compares the stored form, not the drawn shape: the same arc described with another reference
  // vector and start angle is unequal.
  if (!other || other->type() != type())
    return false;
  const auto* o = static_cast<const QeGeCircArc2dImpl*>(other);
  return std::fabs(m_startAng - o->m_startAng) <= tol.equalPoint() &&
         std::fabs(m_sweep - o->m_sweep) <= tol.equalPoint() && m_center.isEqualTo(o->m_center, tol) &&
         m_refVec.isEqualTo(o->m_refVec, tol) && std::fabs(m_radius - o->m_radius) <= tol.equalVector();
}

QeGeEntity2dImpl& QeGeCircArc2dImpl::transformBy(const QeGeMatrix2d& m)
{
  m_center.transformBy(m);
  m_refVec = unitOrReport(m * m_refVec);
  // The lengths of the matrix columns are the scale factors of the axes. The larger one is
  // applied, so scaling x by 2 and y by 3 triples the radius and the result is still a circle.
  const QeGeVector2d xCol(m[0][0], m[1][0]), yCol(m[0][1], m[1][1]);
  m_radius *= std::max(xCol.length(), yCol.length());
  // A mirroring transform reverses the sense of rotation. The reference vector is already
  // mirrored, so both angles must change sign for the arc to pass through the mirrored points.
  if (xCol.crossProduct(yCol) < 0.0) {
    m_startAng = -m_startAng;
    m_sweep = -m_sweep;
  }
  return *this;
}

QeGePoint2d QeGeCircArc2dImpl::pointAtAngle(double angle) const
{
  QeGeVector2d offset = m_refVec * m_radius;
  offset.rotateBy(angle);
  return m_center + offset;
}

double QeGeCircArc2dImpl::angleOfPoint(const QeGePoint2d& point) const
{
  // The cross product supplies the side of the reference vector on which the point lies, which
  // angleTo alone does not settle here.
  const QeGeVector2d v = point - m_center;
  double a = m_refVec.angleTo(v);
  if (m_refVec.crossProduct(v) <= 0.0)
    a = -a;
  if (a < 0.0)
    a += k2Pi;
  return a;
}

bool QeGeCircArc2dImpl::isOn(const QeGePoint2d& point, const QeGeTolerance& tol) const
{
  const double d = point.distanceTo(m_center);
  if (std::fabs(d - m_radius) > tol.equalPoint())
    return false;
  // With a radius this small the angle has no meaning, and the distance test alone decides.
  if (std::fabs(m_radius) <= tol.equalVector())
    return true;
  // Turns the length tolerance into an angle at this radius, so points just beyond either end
  // still count as on the arc.
  const double slack = tol.equalPoint() / m_radius;
  const double a = angleOfPoint(point);
  const double e = m_startAng + m_sweep;
  const double lo = (m_sweep > 0.0 ? m_startAng : e) - slack;
  const double hi = (m_sweep > 0.0 ? e : m_startAng) + slack;
  // Stored angles may lie more than a turn from [0, 2pi) (a clockwise arc
  // past zero reaches below -2pi): the point's angle is taken in the turn
  // that starts at the lower end.
  return lo + (a - lo - std::floor((a - lo) / k2Pi) * k2Pi) <= hi;
}

void QeGeCircArc2dImpl::getInterval(QeGeInterval& interval) const { interval.set(0.0, std::fabs(m_sweep)); }

QeGeCurve2dImpl& QeGeCircArc2dImpl::reverseParam()
{
  // The old end becomes the new start: start 0 with sweep pi/2 turns into start pi/2 with sweep
  // -pi/2. Reducing the angle stops it from drifting as reversals repeat.
  m_startAng = reduceToTurn(m_startAng + m_sweep);
  m_sweep = -m_sweep;
  return *this;
}

double QeGeCircArc2dImpl::paramOf(const QeGePoint2d& point, const QeGeTolerance&) const
{
  const QeGeVector2d v = point - m_center;
  double a = m_refVec.angleTo(v);
  if (m_refVec.crossProduct(v) < 0.0)
    a = -a;
  // From here r is the angle travelled from the start point, positive in the arc's own direction.
  double r = a - m_startAng;
  if (m_sweep < 0.0)
    r = -r;
  // Adds enough whole turns to leave the negative range: r = -7 gets two turns and becomes about
  // 5.57. For r = -2pi this yields exactly 2pi, which the next step brings back to 0.
  if (r < 0.0)
    r = (std::floor(std::fabs(r) / k2Pi) + 1.0) * k2Pi + r;
  if (r >= k2Pi)
    r -= k2Pi;
  // Rounding leaves the start point a hair before itself: it is the start.
  if (r > k2Pi - 1e-12)
    r = 0.0;
  return r;
}

bool QeGeCircArc2dImpl::isClosed(const QeGeTolerance& tol) const
{
  // The angle missing from or exceeding a full turn is multiplied by the radius, so the tolerance
  // is compared with a gap along the circle.
  return std::fabs(std::fabs(m_sweep) - k2Pi) * m_radius <= tol.equalPoint();
}

double QeGeCircArc2dImpl::length(double fromParam, double toParam, const QeGeTolerance&) const
{
  return std::fabs(m_radius * (toParam - fromParam));
}

double QeGeCircArc2dImpl::paramAtLength(double datumParam, double len, bool posParamDir,
                                        const QeGeTolerance& tol) const
{
  const double upper = std::fabs(m_sweep);
  const double r = std::fabs(m_radius);
  // A zero radius has no length to walk, so the walk goes straight to the end it heads for.
  if (r == 0.0)
    return posParamDir ? upper : 0.0;
  // Walking forward stops silently at the end of the arc, while walking back past the start
  // reports an error once the overshoot exceeds the tolerance. With radius 2, datum 1 and length
  // 3, the backward parameter is -0.5, the overshoot is 1, and 0 is returned.
  if (posParamDir)
    return std::min(datumParam + len / r, upper);
  const double t = datumParam - len / r;
  if (t >= 0.0)
    return t;
  if (len - datumParam * r > tol.equalPoint())
    qeGeReportError(QeGe::kInvalidInput);
  return 0.0;
}

bool QeGeCircArc2dImpl::area(double startParam, double endParam, double& value, const QeGeTolerance&) const
{
  double theta = std::fabs(endParam - startParam);
  if (theta > k2Pi)
    theta -= std::trunc(theta / k2Pi) * k2Pi;
  // No angle left means the whole arc. It also catches a full turn that rounding pushed slightly
  // over 2pi and the reduction above cut to almost nothing.
  if (std::fabs(theta) <= 1e-10)
    theta = m_sweep;
  // The area between the arc and its chord, a sector less a triangle; for radius 1 and theta = pi
  // it is pi/2, half the disc.
  value = m_radius * m_radius * (theta - std::sin(theta)) / 2.0;
  return true;
}

QeGeBoundBlock2d QeGeCircArc2dImpl::boundBlock() const
{
  const QeGePoint2d s = startPoint(), e = endPoint();
  const QeGeVector2d chord = e - s;
  const double absSweep = std::fabs(m_sweep);
  QeGeBoundBlock2d block;
  // On a half circle the chord passes through the centre, so the midpoint gives no outward
  // direction; the side is taken from the start radius and the sense of the sweep instead.
  if (std::fabs(absSweep - kPi) <= 1e-10) {
    const QeGeVector2d out = s - m_center;
    const QeGeVector2d side = m_sweep > 0.0 ? out.perpVector() : -out.perpVector();
    return block.set(s, chord, side);
  }
  const QeGePoint2d mid = s + chord * 0.5;
  const double h = mid.distanceTo(m_center);
  // A minor arc rises above its chord by the radius less the chord's distance from the centre: for
  // a quarter of the unit circle, 1 - 0.707 = 0.293.
  if (absSweep < kPi) {
    QeGeVector2d u = mid - m_center;
    u.normalize(QeGeContext::gZeroTol);
    return block.set(s, chord, u * (m_radius - h));
  }
  // A major arc is wider than its chord, so the block spans a full diameter and reaches past the
  // centre. For radius 1 and sweep 3pi/2 the chord is 1.414, the corner moves back by 0.293, and
  // the height is 1.707.
  const double w = chord.length();
  QeGeVector2d c = chord;
  QeGeVector2d v = m_center - mid;
  if (w > 1e-300)
    c *= 1.0 / w;
  else // A closed circle: any chord direction and the side towards the centre.
    c = m_refVec.perpVector() * (m_sweep < 0.0 ? -1.0 : 1.0);
  if (v.length() > 1e-300)
    v.normalize(QeGeContext::gZeroTol);
  else
    v = c.perpVector();
  return block.set(s - c * (m_radius - w / 2.0), c * (2.0 * m_radius), v * (h + m_radius));
}

void QeGeCircArc2dImpl::getClosestPointTo(const QeGePoint2d& point, QeGePointOnCurve2d& pntOnCrv,
                                          const QeGeTolerance& tol) const
{
  // The circle's nearest point when its angle lies on the arc, else the
  // nearer end.
  const double upper = std::fabs(m_sweep);
  // The ends are tried first, and only a strictly smaller distance replaces the choice, so a tie
  // stays with the start point.
  double best = 0.0;
  double bestDist = point.distanceTo(startPoint());
  if (point.distanceTo(endPoint()) < bestDist) {
    best = upper;
    bestDist = point.distanceTo(endPoint());
  }
  // The centre has no direction to project along, so there the choice between the ends stands.
  // Elsewhere paramOf may return a value beyond the sweep, which is why t is checked against
  // upper.
  if (!point.isEqualTo(m_center, QeGeContext::gZeroTol)) {
    const double t = paramOf(point, tol);
    if (t <= upper && point.distanceTo(evalPoint(t)) < bestDist)
      best = t;
  }
  pntOnCrv.setParameter(best);
}

QeGePoint2d QeGeCircArc2dImpl::evalPoint(double param) const
{
  return pointAtAngle(m_sweep >= 0.0 ? m_startAng + param : m_startAng - param);
}

void QeGeCircArc2dImpl::appendSamplePoints(double fromParam, double toParam, double approxEps,
                                           QeGePoint2dArray& points, QeGeDoubleArray* params) const
{
  double first, span;
  // Two zero parameters request the whole arc. Otherwise first and span are stored angles, with
  // span negative when an increasing parameter runs clockwise.
  if (fromParam == 0.0 && toParam == 0.0) {
    first = m_startAng;
    span = m_sweep;
  } else if (m_sweep >= 0.0) {
    span = toParam - fromParam;
    first = m_startAng + fromParam;
  } else {
    span = fromParam - toParam;
    first = m_startAng - fromParam;
  }
  int n = 1;
  // A quarter of the unit circle with approxEps 0.01 needs 1.571 / 0.283 = 5.55 steps, so 6 steps
  // and 7 points. A vanishing radius keeps one step and two points.
  if (std::fabs(m_radius) > 1e-10) {
    const double steps = std::ceil(std::fabs(span) / angleStep(approxEps / m_radius));
    // Bounded so that a huge span cannot exhaust memory.
    n = static_cast<int>(std::clamp(steps, 1.0, 1e6));
  }
  const double step = span / n;
  // One rotation matrix carries each offset to the next, so sines and cosines are not evaluated
  // per point.
  const QeGeMatrix2d rotation = QeGeMatrix2d::rotation(step);
  QeGeVector2d offset = m_refVec * m_radius;
  offset.rotateBy(first);
  points.reserve(points.length() + n + 1);
  if (params)
    params->reserve(params->length() + n + 1);
  double angle = first;
  for (int i = 0; i <= n; ++i) {
    points.append(m_center + offset);
    if (params)
      params->append(angle);
    offset = rotation * offset;
    angle += step;
  }
}

bool QeGeCircArc2dImpl::isInside(const QeGePoint2d& point, const QeGeTolerance& tol) const
{
  // Tests against the full disc, so the angles of a partial arc play no part.
  return point.distanceTo(m_center) < m_radius + tol.equalPoint();
}

double QeGeCircArc2dImpl::startAng() const
{
  // Clockwise arcs store negated angles, and undoing the sign gives an angle counted clockwise.
  // Stored start -pi/2 with sweep -pi reads as start pi/2 and end 3pi/2.
  if (m_sweep > 0.0)
    return m_startAng;
  return reduceToTurn(-m_startAng);
}

double QeGeCircArc2dImpl::endAng() const { return startAng() + std::fabs(m_sweep); }

QeGePoint2d QeGeCircArc2dImpl::startPoint() const { return pointAtAngle(m_startAng); }

QeGePoint2d QeGeCircArc2dImpl::endPoint() const { return pointAtAngle(m_startAng + m_sweep); }

QeGeCircArc2dImpl& QeGeCircArc2dImpl::setCenter(const QeGePoint2d& center)
{
  m_center = center;
  return *this;
}

QeGeCircArc2dImpl& QeGeCircArc2dImpl::setRadius(double radius)
{
  m_radius = radius;
  return *this;
}

QeGeCircArc2dImpl& QeGeCircArc2dImpl::setAngles(double startAngle, double endAngle)
{
  // The order of the angles picks the direction: (0, pi/2) sweeps counterclockwise, (pi/2, 0)
  // clockwise. Neither is reduced to a turn.
  m_startAng = startAngle;
  m_sweep = endAngle - startAngle;
  return *this;
}

QeGeCircArc2dImpl& QeGeCircArc2dImpl::setToComplement()
{
  // The complement leaves from the same start point the other way round and
  // stays within one turn in both orientations.
  if (isClosed(QeGeContext::gTol))
    m_sweep = -m_sweep;
  else if (m_sweep >= 0.0)
    m_sweep -= k2Pi;
  else {
    m_sweep += k2Pi;
    m_startAng = reduceToTurn(m_startAng);
  }
  return *this;
}

QeGeCircArc2dImpl& QeGeCircArc2dImpl::setRefVec(const QeGeVector2d& vec)
{
  // The stored angles stay as they are, so a new reference vector turns the arc about its centre.
  m_refVec = unitOrReport(vec);
  return *this;
}

QeGeCircArc2dImpl& QeGeCircArc2dImpl::set(const QeGePoint2d& start, const QeGePoint2d& end, double value,
                                          bool isRadius)
{
  // Coincident points leave the chord without a direction, and a zero value would be divided by
  // below; both are reported and leave the arc unchanged.
  if (start.isEqualTo(end, QeGeContext::gTol)) {
    qeGeReportError(QeGe::kInvalidInput);
    return *this;
  }
  const QeGeVector2d h = (start - end) * 0.5;
  double b = value;
  if (isRadius)
    b /= h.length();
  if (std::fabs(b) <= QeGeContext::gTol.equalVector()) {
    qeGeReportError(QeGe::kInvalidInput);
    return *this;
  }
  // The bulge is the tangent of a quarter of the sweep, so its sign sets the direction. Bulge 1
  // drops the perpendicular part, which puts the centre at mid-chord with sweep pi. Bulge 0.414
  // makes that part as long as h, for a quarter arc.
  QeGeVector2d ref = h + h.perpVector() * ((1.0 / b - b) / 2.0);
  m_center = start - ref;
  m_radius = ref.length();
  if (m_radius > 1e-300)
    ref *= 1.0 / m_radius;
  m_refVec = ref;
  m_startAng = 0.0;
  m_sweep = 4.0 * std::atan(b);
  return *this;
}

QeGeCircArc2dImpl& QeGeCircArc2dImpl::set(const QeGePoint2d& start, const QeGePoint2d& point,
                                          const QeGePoint2d& end, int& status)
{
  const QeGeVector2d c1 = point - start, c2 = end - point;
  // The centre is equally far from all three points, so it lies where the perpendicular bisectors
  // of the two chords meet.
  const QeGeLine2dImpl bis1(start + c1 * 0.5, c1.perpVector());
  const QeGeLine2dImpl bis2(point + c2 * 0.5, c2.perpVector());
  QeGePoint2d center;
  if (!bis1.intersectWith(bis2, center, QeGeContext::gTol)) {
    status = 8;
    return *this;
  }
  m_center = center;
  QeGeVector2d ref = start - center;
  m_radius = ref.length();
  if (m_radius > 1e-300)
    ref *= 1.0 / m_radius;
  m_refVec = ref;
  m_startAng = 0.0;
  const QeGeVector2d sc = start - center, ec = end - center;
  // atan2 yields the shorter way from start to end. The turn from the first chord to the second
  // tells the real direction, and a full turn is added or taken off when the signs disagree. For
  // (1,0), (0,1), (0,-1) the -pi/2 becomes 3pi/2.
  m_sweep = std::atan2(sc.crossProduct(ec), sc.dotProduct(ec));
  if (c1.crossProduct(c2) > 0.0) {
    if (m_sweep < 0.0)
      m_sweep += k2Pi;
  } else if (m_sweep > 0.0) {
    m_sweep -= k2Pi;
  }
  status = 0;
  return *this;
}

QeGeCircArc2dImpl& QeGeCircArc2dImpl::set(const QeGePoint2d& start, const QeGePoint2d& point,
                                          const QeGePoint2d& end)
{
  int status = 0;
  set(start, point, end, status);
  if (status != 0)
    qeGeReportError(QeGe::kInvalidInput);
  return *this;
}

QeGeCircArc2dImpl& QeGeCircArc2dImpl::set(const QeGePoint2d& center, double radius, double startAngle,
                                          double endAngle, const QeGeVector2d& refVec, bool isClockWise)
{
  m_center = center;
  m_radius = radius;
  m_refVec = unitOrReport(refVec);
  // An end before the start wraps through zero: 350 to 10 degrees gives a difference of -340 and a
  // sweep of 20. The clockwise branch mirrors this with negated angles and gives -20.
  if (!isClockWise) {
    m_startAng = startAngle;
    m_sweep = endAngle - startAngle;
    if (m_sweep < 0.0)
      m_sweep = std::fmod(endAngle - startAngle, k2Pi) + k2Pi;
  } else {
    m_startAng = -startAngle;
    m_sweep = startAngle - endAngle;
    if (m_sweep > 0.0)
      m_sweep = std::fmod(startAngle - endAngle, k2Pi) - k2Pi;
  }
  return *this;
}

QeGeCircArc2dImpl& QeGeCircArc2dImpl::set(const QeGePoint2d& center, double radius)
{
  // Only centre and radius change; an object holding a partial arc keeps its angles and reference
  // vector.
  setCenter(center);
  return setRadius(radius);
}

double QeGeCircArc2dImpl::startAngFromXAxis() const
{
  // For a clockwise arc the sum is negated, giving an angle counted clockwise from the x axis, as
  // getGeomExtents expects.
  double a = m_refVec.angle() + m_startAng;
  if (isClockWise())
    a = -a;
  return reduceToTurn(a);
}

double QeGeCircArc2dImpl::endAngFromXAxis() const { return startAngFromXAxis() + std::fabs(m_sweep); }

void QeGeCircArc2dImpl::getGeomExtents(QeGeExtents2d& extents) const
{
  const double s = startAngFromXAxis();
  const double e = s + std::fabs(m_sweep);
  // Room for the four axis directions and the two ends, the only places where a circular arc can
  // reach an extreme x or y.
  double angles[6];
  int n = 0;
  for (int q = 0; q < 4; ++q) {
    const double a = q * kPi / 2.0;
    bool inside = s < a && a < e;
    for (double lo = s, hi = e; !inside && lo < 0.0; lo += k2Pi, hi += k2Pi)
      inside = lo + k2Pi < a && a < hi + k2Pi;
    // The end may pass 2pi, so the range is moved back by turns. An arc from 3pi/2 to 5pi/2
    // becomes -pi/2 to pi/2 and is found to contain angle 0, its rightmost point.
    for (double lo = s, hi = e; !inside && hi > k2Pi; lo -= k2Pi, hi -= k2Pi)
      inside = lo - k2Pi < a && a < hi - k2Pi;
    if (inside)
      angles[n++] = a;
  }
  angles[n++] = s;
  angles[n++] = e;
  // Clockwise angles run towards negative y, so the sine is flipped to get real coordinates.
  const double ySign = isClockWise() ? -1.0 : 1.0;
  for (int i = 0; i < n; ++i)
    extents.addPoint(QeGePoint2d(m_center.x + m_radius * std::cos(angles[i]),
                                 m_center.y + ySign * m_radius * std::sin(angles[i])));
}
