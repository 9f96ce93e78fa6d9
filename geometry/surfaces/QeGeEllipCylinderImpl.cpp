/*
 * Maps between points and (u, v) parameters on an elliptical cylinder, and supplies two helpers
 * that the elliptical cone uses as well. qeGeSurfaceFrame makes the stored axes unit length and
 * perpendicular, which the dot products in paramOf and the sums in evalPoint depend on.
 * qeGeEllipseAngle turns an offset into v, and projectWithinHeight chains the two mappings. The
 * sign of m_major holds orientation, so geometry goes through majorRadius().
 */
#include "geometry/surfaces/QeGeEllipCylinderImpl.h"

#include "geometry/QeGeContext.h"

#include <algorithm>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;
double nonZero(double r) { return r != 0.0 ? r : 1.0; }
} // namespace

double qeGeEllipseAngle(const QeGeVector3d& d, const QeGeVector3d& majorAxis, const QeGeVector3d& minorAxis,
                        double majorRadius, double minorRadius)
{
  // Dividing by the radii turns the ellipse into a unit circle, so the result is parametric and
  // not the plane angle. With radii 4 and 2, the offset (4, 2) becomes (1, 1) and gives pi/4, not
  // about 0.46.
  const double x = d.dotProduct(majorAxis) / nonZero(majorRadius);
  const double y = d.dotProduct(minorAxis) / nonZero(minorRadius);
  if (x == 0.0 && y == 0.0)
    return 0.0;
  const double v = std::atan2(y, x);
  // atan2 returns -pi for a negative zero y with a negative x; folding it onto pi gives the seam a
  // single value.
  return v <= -kPi ? kPi : v;
}

void qeGeSurfaceFrame(const QeGeVector3d& refAxis, const QeGeVector3d& axisOfSymmetry, QeGeVector3d& ref,
                      QeGeVector3d& axis)
{
  // ref is written before axisOfSymmetry is read, so the two must not be the same object.
  ref = refAxis;
  ref.normalize(QeGeContext::gTol);
  axis = axisOfSymmetry;
  // For parallel directions the cross product vanishes, so perpVector supplies an axis. Otherwise
  // the double product removes the part along ref: ref (1, 0, 0) and axis (1, 0, 1) give (0, 0,
  // 1).
  if (axis.isParallelTo(ref, QeGeContext::gTol))
    axis = ref.perpVector();
  else
    axis = ref.crossProduct(axis).crossProduct(ref);
  axis.normalize(QeGeContext::gTol);
}

QeGeEllipCylinderImpl::QeGeEllipCylinderImpl(double minorRadius, double majorRadius, const QeGePoint3d& origin,
                                             const QeGeVector3d& axisOfSymmetry, const QeGeVector3d& majorAxis,
                                             const QeGeInterval& height, double startAngle, double endAngle)
{
  set(minorRadius, majorRadius, origin, axisOfSymmetry, majorAxis, height, startAngle, endAngle);
}

bool QeGeEllipCylinderImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kEllipCylinder || QeGeSurfaceImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeEllipCylinderImpl::type() const { return QeGe::kEllipCylinder; }
QeGeEntity3dImpl* QeGeEllipCylinderImpl::copy() const { return new QeGeEllipCylinderImpl(*this); }

QeGePoint2d QeGeEllipCylinderImpl::paramOf(const QeGePoint3d& point, const QeGeTolerance&) const
{
  const QeGeVector3d d = point - m_origin;
  const double u = d.dotProduct(m_axis);
  return QeGePoint2d(u, qeGeEllipseAngle(d - m_axis * u, m_majorAxis, minorAxis(), majorRadius(), m_minor));
}

void QeGeEllipCylinderImpl::getEnvelope(QeGeInterval& intervalU, QeGeInterval& intervalV) const
{
  intervalU = m_height;
  intervalV.set(m_startAngle, m_endAngle);
}

bool QeGeEllipCylinderImpl::isClosedInV(const QeGeTolerance&) const
{
  // A sweep up to 1e-10 short of a full turn still counts as closed, which absorbs rounding in the
  // angles.
  return !(m_endAngle - m_startAngle - 2 * kPi < -1e-10);
}

QeGePoint3d QeGeEllipCylinderImpl::evalPoint(const QeGePoint2d& param) const
{
  return m_origin + m_axis * param.x + m_majorAxis * (majorRadius() * std::cos(param.y)) +
         minorAxis() * (m_minor * std::sin(param.y));
}

QeGePoint3d QeGeEllipCylinderImpl::evalPoint(const QeGePoint2d& param, int, QeGeVector3dArray& derivatives,
                                             QeGeVector3d& normal) const
{
  derivatives.setLogicalLength(0);
  // Gradient of (x/a)^2 + (y/b)^2 at (a cos v, b sin v).
  normal = m_majorAxis * (m_minor * std::cos(param.y)) + minorAxis() * (majorRadius() * std::sin(param.y));
  if (!isOuterNormal())
    normal = -normal;
  normal.normalize(QeGeContext::gZeroTol);
  return evalPoint(param);
}

bool QeGeEllipCylinderImpl::projectWithinHeight(const QeGePoint3d& point, QeGePoint3d& result) const
{
  // The result lies where the ray from the axis through the point meets the ellipse, which for
  // unequal radii need not be the nearest point. A point on the axis gets v = 0, the end of the
  // major axis.
  const QeGePoint2d uv = paramOf(point, QeGeContext::gTol);
  if (!m_height.contains(uv.x))
    return false;
  result = evalPoint(uv);
  return true;
}

double QeGeEllipCylinderImpl::radiusRatio() const { return m_major != 0.0 ? m_minor / majorRadius() : 0.0; }

void QeGeEllipCylinderImpl::getAngles(double& start, double& end) const
{
  start = m_startAngle;
  end = m_endAngle;
}

bool QeGeEllipCylinderImpl::isOuterNormal() const { return m_normalReversed ? m_major < 0.0 : m_major >= 0.0; }

void QeGeEllipCylinderImpl::setIsOuterNormal(bool outer) { m_major = outer ? std::fabs(m_major) : -std::fabs(m_major); }

QeGeEllipCylinderImpl& QeGeEllipCylinderImpl::setHeight(const QeGeInterval& height)
{
  m_height = height;
  // A reversed bounded interval is swapped, 10 to 2 becoming 2 to 10; an interval open at an end
  // is stored as given.
  if (height.isBounded() && height.upperBound() < height.lowerBound())
    m_height.set(height.upperBound(), height.lowerBound());
  return *this;
}

QeGeEllipCylinderImpl& QeGeEllipCylinderImpl::set(double minorRadius, double majorRadius, const QeGePoint3d& origin,
                                                  const QeGeVector3d& axisOfSymmetry, const QeGeVector3d& majorAxis,
                                                  const QeGeInterval& height, double startAngle, double endAngle)
{
  m_origin = origin;
  m_minor = std::fabs(minorRadius);
  // The old sign is read before it is overwritten, so set keeps it; a new object starts from zero
  // and gets a non-negative radius.
  m_major = m_major < 0.0 ? -std::fabs(majorRadius) : std::fabs(majorRadius);
  setHeight(height);
  m_startAngle = std::min(startAngle, endAngle);
  m_endAngle = std::max(startAngle, endAngle);
  qeGeSurfaceFrame(majorAxis, axisOfSymmetry, m_majorAxis, m_axis);
  return *this;
}
