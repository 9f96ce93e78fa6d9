/*
 * Evaluates, edits and measures a circular arc in space from its center, two axes, radius, start
 * angle and signed sweep. Points come from the angle in the frame of the reference vector and its
 * cross product with the normal, so both axes must be unit length and perpendicular. The way back
 * runs through paramOf, which moves an angle by whole turns towards the stored interval; isOn and
 * closestPointTo then check whether it really falls inside. The three-point setter solves the arc
 * in its own plane with the 2D class and carries the result back to space.
 */
#include "geometry/curves/QeGeCircArc3dImpl.h"

#include "geometry/QeGeBoundBlock3d.h"
#include "geometry/QeGeLine3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePlane.h"
#include "geometry/curves/QeGeCircArc2dImpl.h"

#include <algorithm>
#include <cmath>
#include <numbers>

double qeGeArcAngleStep(double relDeviation);

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double k2Pi = 2.0 * std::numbers::pi;

QeGeVector3d unit(QeGeVector3d v, const QeGeTolerance& tol = QeGeContext::gTol)
{
  v.normalize(tol);
  return v;
}
} // namespace

QeGeCircArc3dImpl::QeGeCircArc3dImpl(const QeGePoint3d& center, const QeGeVector3d& normal, double radius)
{
  set(center, normal, radius);
}

QeGeCircArc3dImpl::QeGeCircArc3dImpl(const QeGePoint3d& center, const QeGeVector3d& normal,
                                     const QeGeVector3d& refVec, double radius, double startAngle, double endAngle)
{
  set(center, normal, refVec, radius, startAngle, endAngle);
}

QeGeCircArc3dImpl::QeGeCircArc3dImpl(const QeGePoint3d& startPoint, const QeGePoint3d& point,
                                     const QeGePoint3d& endPoint)
  : m_normal(), m_refVec()
{
  int status = 0;
  set(startPoint, point, endPoint, status);
  if (status != 0)
    qeGeReportError(QeGe::kInvalidInput);
}

bool QeGeCircArc3dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kCircArc3d || QeGeCurve3dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeCircArc3dImpl::type() const { return QeGe::kCircArc3d; }

QeGeEntity3dImpl* QeGeCircArc3dImpl::copy() const { return new QeGeCircArc3dImpl(*this); }

// Compares the stored values, not the point sets. Two full circles that cover the same points but
// have different reference vectors are unequal.
bool QeGeCircArc3dImpl::isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const
{
  if (!other || other->type() != type())
    return false;
  const auto* o = static_cast<const QeGeCircArc3dImpl*>(other);
  return std::fabs(m_startAng - o->m_startAng) <= tol.equalPoint() &&
         std::fabs(m_sweep - o->m_sweep) <= tol.equalPoint() && m_center.isEqualTo(o->m_center, tol) &&
         m_refVec.isEqualTo(o->m_refVec, tol) && m_normal.isEqualTo(o->m_normal, tol) &&
         std::fabs(m_radius - o->m_radius) <= tol.equalVector();
}

QeGeEntity3dImpl& QeGeCircArc3dImpl::transformBy(const QeGeMatrix3d& m)
{
  // The old axes are kept because the start direction has to be built in the old frame after the
  // members have changed.
  const QeGeVector3d n0 = m_normal, r0 = m_refVec;
  m_center.transformBy(m);
  m_normal.transformBy(m);
  m_refVec.transformBy(m);
  m_radius *= m.scale();
  // A mirroring matrix reverses the turning sense. Flipping the normal restores it, so the sweep
  // can stay as it is.
  if (m.det() < 0.0)
    m_normal.negate();
  m_normal.normalize(QeGeContext::gTol);
  m_refVec.normalize(QeGeContext::gTol);
  // Only a sweep of a whole turn becomes the full circle; a zero or
  // negative sweep is kept.
  if (std::fabs(m_sweep - k2Pi) <= 1e-10) {
    m_startAng = 0.0;
    m_sweep = k2Pi;
    return *this;
  }
  // Rebuilds the direction of the start point in the old frame, carries it over and measures it in
  // the new one. The sweep needs no change, since the radius takes up the scale.
  QeGeVector3d s = r0;
  s.rotateBy(m_startAng, n0);
  s.transformBy(m);
  m_startAng = m_refVec.angleTo(s, m_normal);
  return *this;
}

void QeGeCircArc3dImpl::getInterval(QeGeInterval& interval) const
{
  interval.set(m_startAng, m_startAng + m_sweep);
}

// Negating both axes leaves their cross product unchanged, so the point at angle t is now found at
// pi - t. An arc from 0 to pi/2 becomes pi/2 to pi, and its new start is the old end.
QeGeCurve3dImpl& QeGeCircArc3dImpl::reverseParam()
{
  const double s = m_startAng, e = m_startAng + m_sweep;
  m_normal.negate();
  m_refVec.negate();
  setAngles(kPi - e, kPi - s);
  return *this;
}

// An unbounded interval is refused and leaves the arc unchanged.
bool QeGeCircArc3dImpl::setInterval(const QeGeInterval& interval)
{
  if (!interval.isBounded())
    return false;
  setAngles(interval.lowerBound(), interval.upperBound());
  return true;
}

QeGeBoundBlock3d QeGeCircArc3dImpl::orthoBoundBlock() const
{
  QeGeExtents3d extents;
  getGeomExtents(extents);
  return QeGeBoundBlock3d(extents.minPoint(), extents.maxPoint());
}

// The angle must fall in the interval and the arc point at that angle must match within tol. The
// caller's param is written on success only.
bool QeGeCircArc3dImpl::isOn(const QeGePoint3d& point, double& param, const QeGeTolerance& tol) const
{
  QeGeInterval interval(1e-12);
  getInterval(interval);
  const double t = paramOf(point, QeGeContext::gTol);
  if (!interval.contains(t))
    return false;
  if (!evalPoint(t).isEqualTo(point, tol))
    return false;
  param = t;
  return true;
}

// Drops the part of the point along the normal, measures the angle from the reference vector and
// moves it by whole turns towards the interval. With an interval from 3 pi to 4 pi, an angle of 3
// pi/2 becomes 7 pi/2.
double QeGeCircArc3dImpl::paramOf(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  const QeGeVector3d n = unit(m_normal);
  QeGeVector3d w = point - m_center;
  w -= n * w.dotProduct(n);
  // A point on the axis has no direction, so 0.0 is returned whatever the interval is.
  if (w.isZeroLength(tol))
    return 0.0;
  double a = m_refVec.angleTo(w, n);
  const double s = m_startAng, e = m_startAng + m_sweep;
  // Whole turns at once, then the last step as the walk would take it.
  if (a < s - 1e-10)
    a += std::floor((s - a) / k2Pi) * k2Pi;
  // The margin of 1e-10 keeps a point at the start from being pushed a turn further by rounding.
  while (std::fabs(a - s) > 1e-10 && a < s)
    a += k2Pi;
  if (a > e + 1e-10)
    a -= std::floor((a - e) / k2Pi) * k2Pi;
  // A point in the gap of the arc ends up below the start. For an arc from 0 to pi/2, the angle 3
  // pi/2 becomes -pi/2, which callers detect with interval.contains.
  while (std::fabs(a - e) > 1e-10 && a > e)
    a -= k2Pi;
  return a;
}

bool QeGeCircArc3dImpl::isClosed(const QeGeTolerance& tol) const
{
  // The gap is measured as a length along the circle, so the same angle weighs more on a large
  // arc. A shortfall of 1e-6 radians at radius 1000 is a gap of 0.001.
  return m_radius * std::fabs(m_sweep - k2Pi) <= tol.equalPoint();
}

bool QeGeCircArc3dImpl::isPlanar(QeGePlane& plane, const QeGeTolerance&) const
{
  getPlane(plane);
  return true;
}

void QeGeCircArc3dImpl::getPlane(QeGePlane& plane) const { plane.set(m_center, m_normal); }

double QeGeCircArc3dImpl::length(double fromParam, double toParam, const QeGeTolerance&) const
{
  // The result is signed: it is negative when toParam lies before fromParam.
  return (toParam - fromParam) * m_radius;
}

double QeGeCircArc3dImpl::paramAtLength(double datumParam, double len, bool posParamDir, const QeGeTolerance&) const
{
  return posParamDir ? datumParam + len / m_radius : datumParam - len / m_radius;
}

QeGePoint3d QeGeCircArc3dImpl::evalPoint(double param, int numDeriv, QeGeVector3dArray& derivatives) const
{
  const QeGeVector3d x = unit(m_refVec), y = unit(yAxis());
  const double c = m_radius * std::cos(param), s = m_radius * std::sin(param);
  derivatives.resize(static_cast<uint32_t>(std::max(0, numDeriv)));
  // Entry k holds derivative k + 1. Sine and cosine repeat after four derivatives, so the fifth,
  // at k = 4, equals the first.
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

QeGePoint3d QeGeCircArc3dImpl::evalPoint(double param) const
{
  return m_center + m_refVec * (m_radius * std::cos(param)) + yAxis() * (m_radius * std::sin(param));
}

// Appends both ends of the range and evenly spaced points between them. An arc of zero radius adds
// a single point.
void QeGeCircArc3dImpl::appendSamplePoints(double fromParam, double toParam, double approxEps,
                                           QeGePoint3dArray& points, QeGeDoubleArray* params) const
{
  int n = 0;
  if (m_radius != 0.0) {
    const double steps = std::ceil(std::fabs(toParam - fromParam) / qeGeArcAngleStep(approxEps / m_radius));
    // The limit is applied before the cast, because a double too large for an int has no defined
    // conversion. At least one step is kept, so an empty range on a real arc gives its point
    // twice.
    n = static_cast<int>(std::clamp(steps, 1.0, 1e6));
  }
  points.reserve(points.length() + n + 1);
  for (int i = 0; i <= n; ++i) {
    const double t = n == 0 ? fromParam : fromParam + (toParam - fromParam) * i / n;
    points.append(evalPoint(t));
    if (params)
      params->append(t);
  }
}

// Starts from the nearer end and replaces it only if the point at the projected angle is on the
// arc and strictly nearer. For a point on the axis all distances agree, so an end is normally
// kept.
QeGePoint3d QeGeCircArc3dImpl::closestPointTo(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  QeGePoint3d best = startPoint();
  const QeGePoint3d end = endPoint();
  if (point.distanceTo(end) < point.distanceTo(best))
    best = end;
  double t = paramOf(point, tol);
  QeGeInterval interval(1e-12);
  getInterval(interval);
  if (interval.contains(t)) {
    const QeGePoint3d c = evalPoint(t);
    if (point.distanceTo(c) < point.distanceTo(best))
      best = c;
  }
  return best;
}

bool QeGeCircArc3dImpl::tangent(const QeGePoint3d& point, QeGeLine3d& line, const QeGeTolerance& tol,
                                int& status) const
{
  const double d = (point - m_center).length();
  if (std::fabs(d - m_radius) > tol.equalPoint()) {
    status = d < m_radius ? 11 : 9;
    return false;
  }
  QeGeVector3d dir = point - m_center;
  // A quarter turn about the normal makes the line run in the direction of increasing angle.
  dir.rotateBy(kPi / 2.0, m_normal);
  line.set(point, dir);
  status = 10;
  return true;
}

bool QeGeCircArc3dImpl::tangent(const QeGePoint3d& point, QeGeLine3d& line, const QeGeTolerance& tol) const
{
  int status = 0;
  return tangent(point, line, tol, status);
}

// Tests the whole disc in the plane of the arc; the sweep plays no part. The rim counts as inside
// within the tolerance.
bool QeGeCircArc3dImpl::isInside(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  QeGePlane plane;
  getPlane(plane);
  if (!plane.isOn(point, tol))
    return false;
  return m_radius + tol.equalPoint() > point.distanceTo(m_center);
}

QeGeCircArc3dImpl& QeGeCircArc3dImpl::setCenter(const QeGePoint3d& center)
{
  m_center = center;
  return *this;
}

// evalPoint(param) multiplies these vectors by the radius without normalizing them, so pass unit
// vectors at right angles or the points leave the circle.
QeGeCircArc3dImpl& QeGeCircArc3dImpl::setAxes(const QeGeVector3d& normal, const QeGeVector3d& refVec)
{
  m_normal = normal;
  m_refVec = refVec;
  return *this;
}

QeGeCircArc3dImpl& QeGeCircArc3dImpl::setRadius(double radius)
{
  m_radius = radius;
  return *this;
}

// From 3 pi/2 to pi/2 the end is raised to 5 pi/2 and the sweep is pi. Equal angles give a sweep
// of zero, not a full circle.
QeGeCircArc3dImpl& QeGeCircArc3dImpl::setAngles(double startAngle, double endAngle)
{
  m_startAng = startAngle;
  if (startAngle > endAngle)
    endAngle += k2Pi;
  m_sweep = endAngle - startAngle;
  return *this;
}

QeGeCircArc3dImpl& QeGeCircArc3dImpl::set(const QeGePoint3d& startPoint, const QeGePoint3d& point,
                                          const QeGePoint3d& endPoint, int& status)
{
  // The cross product of the two chords gives a normal about which the three points run
  // counterclockwise. It vanishes for collinear or repeated points, which report status 8.
  const QeGeVector3d u = point - startPoint, w = endPoint - point;
  m_normal = u.crossProduct(w);
  const double len = m_normal.length();
  if (len <= QeGeContext::gTol.equalVector()) {
    status = 8;
    return *this;
  }
  m_normal = m_normal / len;
  const QeGeMatrix3d toWorld = QeGeMatrix3d::planeToWorld(m_normal);
  const QeGeMatrix3d toPlane = toWorld.inverse();
  const QeGePoint3d a = QeGePoint3d(startPoint).transformBy(toPlane);
  const QeGePoint3d b = QeGePoint3d(point).transformBy(toPlane);
  const QeGePoint3d c = QeGePoint3d(endPoint).transformBy(toPlane);
  QeGeCircArc2dImpl flat;
  flat.set(QeGePoint2d(a.x, a.y), QeGePoint2d(b.x, b.y), QeGePoint2d(c.x, c.y), status);
  if (status != 0)
    return *this;
  const QeGePoint2d c2 = flat.center();
  // The plane need not pass through the origin. All three points share the same height after
  // toPlane, so that of a is given back to the center.
  m_center = QeGePoint3d(c2.x, c2.y, a.z).transformBy(toWorld);
  const QeGeVector2d r2 = flat.refVec();
  m_refVec = QeGeVector3d(r2.x, r2.y, 0.0).transformBy(toWorld);
  m_radius = flat.radius();
  m_startAng = flat.storedStartAng();
  m_sweep = std::fabs(flat.sweep());
  status = 0;
  return *this;
}

QeGeCircArc3dImpl& QeGeCircArc3dImpl::set(const QeGePoint3d& startPoint, const QeGePoint3d& point,
                                          const QeGePoint3d& endPoint)
{
  int status = 0;
  set(startPoint, point, endPoint, status);
  if (status != 0)
    qeGeReportError(QeGe::kInvalidInput);
  return *this;
}

// Scales both axes to unit length but does not make them perpendicular; refVec must already be at
// right angles to the normal.
QeGeCircArc3dImpl& QeGeCircArc3dImpl::set(const QeGePoint3d& center, const QeGeVector3d& normal,
                                          const QeGeVector3d& refVec, double radius, double startAngle,
                                          double endAngle)
{
  m_center = center;
  m_normal = unit(normal, QeGeContext::gZeroTol);
  m_refVec = unit(refVec, QeGeContext::gZeroTol);
  m_radius = radius;
  return setAngles(startAngle, endAngle);
}

// A full circle whose start point is wherever perpVector of the normal points.
QeGeCircArc3dImpl& QeGeCircArc3dImpl::set(const QeGePoint3d& center, const QeGeVector3d& normal, double radius)
{
  m_center = center;
  m_normal = unit(normal);
  m_refVec = m_normal.perpVector();
  m_radius = radius;
  m_startAng = 0.0;
  m_sweep = k2Pi;
  return *this;
}

void QeGeCircArc3dImpl::getGeomExtents(QeGeExtents3d& extents) const
{
  if (std::fabs(m_radius) <= 1e-10) {
    extents.set(m_center, m_center);
    return;
  }
  const QeGeVector3d x = m_refVec * m_radius, y = yAxis() * m_radius;
  const double s = m_startAng, e = m_startAng + m_sweep;
  // For a start of 3 pi/2 and an end of 5 pi/2, the angle 0 is raised to 2 pi and counts as on the
  // arc.
  const auto onArc = [&](double a) {
    // The turn of a that lies at or after the start.
    const double t = a + std::ceil((s - a) / k2Pi) * k2Pi;
    return t <= e;
  };
  const auto add = [&](double a) { extents.addPoint(m_center + x * std::cos(a) + y * std::sin(a)); };
  for (const QeGeVector3d& d : {QeGeVector3d::kXAxis, QeGeVector3d::kYAxis, QeGeVector3d::kZAxis}) {
    const double px = x.dotProduct(d), py = y.dotProduct(d);
    // The arc is flat along this axis, so its end points already give the extent.
    if (px == 0.0 && py == 0.0)
      continue;
    // Along d the arc runs as px cos a + py sin a, which has its maximum at this angle and its
    // minimum half a turn later. Extremes outside the sweep are skipped, and the two ends added
    // last cover that case.
    const double a = std::atan2(py, px);
    for (const double cand : {a, a + kPi})
      if (onArc(cand))
        add(cand);
  }
  add(s);
  add(e);
}
