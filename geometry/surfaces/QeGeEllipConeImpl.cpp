/*
 * Evaluates, inverts and projects onto an elliptical cone described by a base ellipse, an axis and
 * the sine and cosine of its half angle. The section at axial distance u is the base ellipse
 * scaled linearly, with slope giving the growth and apexOffset the distance at which it vanishes.
 * set stores the definition and ends in setHeight, which needs the other values in place. The
 * cosine's sign carries only orientation, so the shape formulas use its magnitude.
 */
#include "geometry/surfaces/QeGeEllipConeImpl.h"

#include "geometry/QeGeContext.h"
#include "geometry/surfaces/QeGeConeImpl.h"
#include "geometry/surfaces/QeGeEllipCylinderImpl.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;
// Guards divisions against a vanishing divisor; it is not a geometric tolerance, so even a very
// slight taper has an apex, only far away.
constexpr double kTiny = 1e-300;
} // namespace

QeGeEllipConeImpl::QeGeEllipConeImpl(double cosineAngle, double sineAngle, const QeGePoint3d& baseOrigin,
                                     double minorRadius, double majorRadius, const QeGeVector3d& axisOfSymmetry,
                                     const QeGeVector3d& majorAxis, const QeGeInterval& height, double startAngle,
                                     double endAngle)
{
  set(cosineAngle, sineAngle, baseOrigin, minorRadius, majorRadius, axisOfSymmetry, majorAxis, height, startAngle,
      endAngle);
}

bool QeGeEllipConeImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kEllipCone || QeGeSurfaceImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeEllipConeImpl::type() const { return QeGe::kEllipCone; }
QeGeEntity3dImpl* QeGeEllipConeImpl::copy() const { return new QeGeEllipConeImpl(*this); }

bool QeGeEllipConeImpl::hasApex() const { return std::fabs(m_sin) > kTiny; }

double QeGeEllipConeImpl::apexOffset() const
{
  // Solves m_major + u * slope() = 0 for u. With sine 0.6, cosine 0.8 and major radius 3 the slope
  // is 0.75 and the apex lies at u = -4, where 3 - 4 * 0.75 = 0.
  return hasApex() ? -(std::fabs(m_cos) * m_major / m_sin) : 0.0;
}

// Growth of the major radius per unit of height; a cosine of zero (a flat
// cone) counts as one.
double QeGeEllipConeImpl::slope() const
{
  const double c = std::fabs(m_cos);
  return m_sin / (c > kTiny ? c : 1.0);
}

double QeGeEllipConeImpl::majorAt(double u) const { return m_major + u * slope(); }

QeGePoint3d QeGeEllipConeImpl::apex() const { return m_baseCenter + m_axis * apexOffset(); }

double QeGeEllipConeImpl::radiusRatio() const { return m_major != 0.0 ? m_minor / m_major : 0.0; }

QeGePoint2d QeGeEllipConeImpl::paramOf(const QeGePoint3d& point, const QeGeTolerance&) const
{
  QeGeVector3d d = point - m_baseCenter;
  const double u = d.dotProduct(m_axis);
  // No angle is defined at the base centre, so v is fixed at zero.
  if (point.isEqualTo(m_baseCenter, QeGeContext::gTol))
    return QeGePoint2d(u, 0.0);
  d -= m_axis * u;
  // Beyond the apex the section is the base ellipse turned half a turn.
  if (majorAt(u) * m_major < 0.0)
    d = -d;
  // The base radii serve at any height, because scaling both by the same factor leaves the
  // parametric angle unchanged.
  return QeGePoint2d(u, qeGeEllipseAngle(d, m_majorAxis, minorAxis(), m_major, m_minor));
}

void QeGeEllipConeImpl::getEnvelope(QeGeInterval& intervalU, QeGeInterval& intervalV) const
{
  intervalU = m_height;
  intervalV.set(m_startAngle, m_endAngle);
}

bool QeGeEllipConeImpl::isClosedInV(const QeGeTolerance&) const { return m_endAngle - m_startAngle >= 2 * kPi; }

QeGePoint3d QeGeEllipConeImpl::evalPoint(const QeGePoint2d& param) const
{
  const QeGePoint3d centre = m_baseCenter + m_axis * param.x;
  // The radius goes negative beyond the apex, which puts the point on the opposite side of the
  // axis for the same v; paramOf turns its offset round to match. With major radius 3 and slope
  // 0.75, u = -8 gives 3 - 6 = -3.
  const double r = majorAt(param.x);
  if (std::fabs(r) <= 1e-10)
    return centre;
  return centre + (m_majorAxis * std::cos(param.y) + minorAxis() * (radiusRatio() * std::sin(param.y))) * r;
}

QeGePoint3d QeGeEllipConeImpl::evalPoint(const QeGePoint2d& param, int, QeGeVector3dArray& derivatives,
                                         QeGeVector3d& normal) const
{
  derivatives.setLogicalLength(0);
  const QeGePoint3d p = evalPoint(param);
  // At the apex dS/dv vanishes and the cross product with it, so the axis is returned instead,
  // whatever the orientation.
  if (p.isEqualTo(apex(), QeGeContext::gTol)) {
    normal = m_axis;
    return p;
  }
  // dS/dv x dS/du: away from the axis on both sides of the apex.
  const double c = std::cos(param.y), s = std::sin(param.y), k = radiusRatio();
  const QeGeVector3d section = m_majorAxis * c + minorAxis() * (k * s);
  const QeGeVector3d du = m_axis + section * slope();
  const QeGeVector3d dv = (m_majorAxis * -s + minorAxis() * (k * c)) * majorAt(param.x);
  normal = dv.crossProduct(du);
  // The point sits at section * majorAt(u) from the axis, so a negative product means the normal
  // faces inwards. Orientation has to be applied after this step, which would otherwise undo it.
  if (normal.dotProduct(section * majorAt(param.x)) < 0.0)
    normal = -normal;
  if (!isOuterNormal())
    normal = -normal;
  normal.normalize(QeGeContext::gZeroTol);
  return p;
}

bool QeGeEllipConeImpl::project(const QeGePoint3d& point, QeGePoint3d& result, const QeGeTolerance&) const
{
  const QeGePoint3d top = apex();
  if (point.isEqualTo(top, QeGeContext::gTol)) {
    result = point;
    return true;
  }
  const QeGeVector3d d = point - top;
  QeGeVector3d w = d - m_axis * d.dotProduct(m_axis);
  if (w.isZeroLength(QeGeContext::gTol))
    return false;
  w.normalize(QeGeContext::gTol);
  QeGeVector3d m = m_majorAxis.crossProduct(m_axis);
  m.normalize(QeGeContext::gTol);
  // The cosine and sine of the point's direction about the axis pick the point X on the base
  // ellipse. m runs opposite to minorAxis(), which cancels out because b is measured along m too.
  double a = m_majorAxis.dotProduct(w), b = m.dotProduct(w);
  if (d.dotProduct(m_axis) < 0) {
    a = -a;
    b = -b;
  }
  const QeGePoint3d X = m_baseCenter + m_majorAxis * (a * m_major) + m * (b * m_minor);
  QeGeVector3d g = X - top;
  if (g.isZeroLength(QeGeContext::gTol))
    return false;
  g.normalize(QeGeContext::gTol);
  // Drops a perpendicular onto the generator line; height and angle limits are not applied. With
  // both radii 3, the apex at height -4 and a point 5 straight out from the apex, g is 0.6 out and
  // 0.8 up, d.g is 3, and the result lies 1.8 out at height -1.6.
  result = top + g * d.dotProduct(g);
  return true;
}

// Rounding can push a sine just past 1, where asin yields NaN, hence the clamp. A negative sine
// gives a negative angle.
double QeGeEllipConeImpl::halfAngle() const { return std::asin(std::clamp(m_sin, -1.0, 1.0)); }

void QeGeEllipConeImpl::getHalfAngle(double& cosineAngle, double& sineAngle) const
{
  cosineAngle = m_cos;
  sineAngle = m_sin;
}

void QeGeEllipConeImpl::getAngles(double& start, double& end) const
{
  start = m_startAngle;
  end = m_endAngle;
}

bool QeGeEllipConeImpl::isOuterNormal() const { return m_normalReversed ? m_cos < 0.0 : m_cos >= 0.0; }

// Only the sign changes; slope and apexOffset take the magnitude, so the shape stays the same.
void QeGeEllipConeImpl::setIsOuterNormal(bool outer) { m_cos = outer ? std::fabs(m_cos) : -std::fabs(m_cos); }

QeGeEllipConeImpl& QeGeEllipConeImpl::setHeight(const QeGeInterval& height)
{
  m_height = qeGeConeHeight(height, m_height, apexOffset(), hasApex());
  return *this;
}

QeGeEllipConeImpl& QeGeEllipConeImpl::set(double cosineAngle, double sineAngle, const QeGePoint3d& baseOrigin,
                                          double minorRadius, double majorRadius, const QeGeVector3d& axisOfSymmetry,
                                          const QeGeVector3d& majorAxis, const QeGeInterval& height,
                                          double startAngle, double endAngle)
{
  m_cos = cosineAngle;
  m_sin = sineAngle;
  m_baseCenter = baseOrigin;
  m_minor = minorRadius;
  m_major = majorRadius;
  // Stored in ascending order, which the subtraction in isClosedInV relies on: 3 and 1 are kept as
  // 1 and 3.
  m_startAngle = std::min(startAngle, endAngle);
  m_endAngle = std::max(startAngle, endAngle);
  qeGeSurfaceFrame(majorAxis, axisOfSymmetry, m_majorAxis, m_axis);
  // Comes last because setHeight reads the sine, cosine and major radius through apexOffset;
  // called earlier, it would work with the previous cone's apex.
  return setHeight(height);
}
