/*
 * Implements the sphere's geometry on a frame of centre, north axis and reference axis. evalPoint
 * turns latitude and longitude into a point, and paramOf inverts it, so the two must keep the same
 * sign convention for longitude. Constructors and the short set() all end in the full set(), the
 * place where the axes are normalized. Positions use the absolute radius, while its sign serves
 * the normal alone.
 */
#include "geometry/surfaces/QeGeSphereImpl.h"

#include "geometry/QeGeContext.h"
#include "geometry/QeGeLinearEnt3d.h"
#include "geometry/QeGeMatrix3d.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;
}

QeGeSphereImpl::QeGeSphereImpl() { set(1.0, QeGePoint3d::kOrigin); }

QeGeSphereImpl::QeGeSphereImpl(double radius, const QeGePoint3d& center) { set(radius, center); }

bool QeGeSphereImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kSphere || QeGeSurfaceImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeSphereImpl::type() const { return QeGe::kSphere; }
QeGeEntity3dImpl* QeGeSphereImpl::copy() const { return new QeGeSphereImpl(*this); }

// Compares the description, not just the shape: two full spheres of the same size and centre but
// with different axes are unequal. radius() includes the reversal flag, so spheres with opposite
// normals differ too. Angles are checked against the point tolerance.
bool QeGeSphereImpl::isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const
{
  if (!other || other->type() != type())
    return false;
  const auto* s = static_cast<const QeGeSphereImpl*>(other);
  const double e = tol.equalPoint();
  return m_center.isEqualTo(s->m_center, tol) && std::fabs(radius() - s->radius()) <= e &&
         m_north.isEqualTo(s->m_north, tol) && m_ref.isEqualTo(s->m_ref, tol) &&
         std::fabs(m_startU - s->m_startU) <= e && std::fabs(m_endU - s->m_endU) <= e &&
         std::fabs(m_startV - s->m_startV) <= e && std::fabs(m_endV - s->m_endV) <= e;
}

// Projects the point radially and returns its angles, so the point need not lie on the sphere. The
// result is not fitted to the stored angle ranges.
QeGePoint2d QeGeSphereImpl::paramOf(const QeGePoint3d& point, const QeGeTolerance&) const
{
  QeGeMatrix3d frame;
  // Local x is the reference axis, y is north and z is their cross product, the e of evalPoint.
  frame.setCoordSystem(m_center, m_ref, m_north, m_ref.crossProduct(m_north));
  QeGePoint3d local = point;
  local.transformBy(frame.inverse());
  QeGeVector3d d(local.x, local.y, local.z);
  d.normalize(QeGeContext::gTol);
  // Rounding can push the ratio just past 1, where asin would give NaN, hence the clamp.
  const double u = std::asin(std::clamp(d.y, -1.0, 1.0));
  const double b = std::hypot(d.x, d.z);
  double v = 0.0;
  // Near a pole longitude has no meaning, so v stays 0.
  if (b > 1e-10) {
    v = std::acos(std::clamp(d.x / b, -1.0, 1.0));
    if (v >= kPi - 1e-10)
      v -= 2 * kPi;
    // evalPoint subtracts the e term, so positive longitudes have negative local z. On the seam,
    // with x = -1 and z = 0, acos gives pi, the step above makes it -pi, and this negation returns
    // +pi.
    if (!(d.z < -1e-10))
      v = -v;
  }
  return QeGePoint2d(u, v);
}

void QeGeSphereImpl::getEnvelope(QeGeInterval& intervalU, QeGeInterval& intervalV) const
{
  intervalU.set(m_startU, m_endU);
  intervalV.set(m_startV, m_endV);
}

bool QeGeSphereImpl::isClosedInU(const QeGeTolerance&) const { return false; }
// Compared without a tolerance: the default range from -pi to pi is closed, while 0 to pi is open.
bool QeGeSphereImpl::isClosedInV(const QeGeTolerance&) const { return m_endV - m_startV >= 2 * kPi; }

QeGePoint3d QeGeSphereImpl::evalPoint(const QeGePoint2d& param) const
{
  const double u = param.x, v = param.y;
  const QeGeVector3d e = m_ref.crossProduct(m_north);
  // With u = 0 and v = 0 this is the reference axis; with u = pi/2 it is north whatever v is.
  const QeGeVector3d d =
    m_ref * (std::cos(u) * std::cos(v)) + m_north * std::sin(u) - e * (std::cos(u) * std::sin(v));
  return m_center + d * std::fabs(m_radius);
}

QeGePoint3d QeGeSphereImpl::evalPoint(const QeGePoint2d& param, int, QeGeVector3dArray& derivatives,
                                      QeGeVector3d& normal) const
{
  const QeGePoint3d p = evalPoint(param);
  // The sign of the radius turns the normal, not the point, which evalPoint has already placed
  // using the absolute radius.
  normal = isOuterNormal() ? p - m_center : m_center - p;
  normal.normalize(QeGeTolerance(0.0, 0.0));
  derivatives.setLogicalLength(0);
  return p;
}

void QeGeSphereImpl::getAnglesInU(double& start, double& end) const
{
  start = m_startU;
  end = m_endU;
}

void QeGeSphereImpl::getAnglesInV(double& start, double& end) const
{
  start = m_startV;
  end = m_endV;
}

QeGePoint3d QeGeSphereImpl::northPole() const { return m_center + m_north * std::fabs(m_radius); }
QeGePoint3d QeGeSphereImpl::southPole() const { return m_center - m_north * std::fabs(m_radius); }

QeGeSphereImpl& QeGeSphereImpl::setRadius(double radius)
{
  m_radius = radius;
  return *this;
}

QeGeSphereImpl& QeGeSphereImpl::setAnglesInU(double start, double end)
{
  m_startU = start;
  m_endU = end;
  return *this;
}

QeGeSphereImpl& QeGeSphereImpl::setAnglesInV(double start, double end)
{
  m_startV = start;
  m_endV = end;
  return *this;
}

QeGeSphereImpl& QeGeSphereImpl::set(double radius, const QeGePoint3d& center, const QeGeVector3d& northAxis,
                                    const QeGeVector3d& refAxis, double startAngleU, double endAngleU,
                                    double startAngleV, double endAngleV)
{
  m_radius = radius;
  m_center = center;
  m_north = northAxis;
  m_north.normalize(QeGeContext::gTol);
  m_ref = refAxis;
  m_ref.normalize(QeGeContext::gTol);
  setAnglesInU(startAngleU, endAngleU);
  return setAnglesInV(startAngleV, endAngleV);
}

QeGeSphereImpl& QeGeSphereImpl::set(double radius, const QeGePoint3d& center)
{
  return set(radius, center, QeGeVector3d(0, 1, 0), QeGeVector3d(1, 0, 0), -kPi / 2, kPi / 2, -kPi, kPi);
}

bool QeGeSphereImpl::intersectWith(const QeGeLinearEnt3d& line, int& numInt, QeGePoint3d& p1, QeGePoint3d& p2,
                                   const QeGeTolerance& tol) const
{
  // Solves for the distance along the line, taking dir as a unit vector; g is the square of half
  // the chord. For radius 1 about the origin, q = (-3,0,0) and dir = (1,0,0), e is -3 and g is 1,
  // so p1 is (1,0,0) and p2 is (-1,0,0). p1 is the one further along dir.
  numInt = 0;
  const QeGePoint3d q = line.pointOnLine();
  const QeGeVector3d dir = line.direction();
  const QeGeVector3d d = q - m_center;
  const double e = dir.dotProduct(d);
  const double g = e * e - (d.dotProduct(d) - m_radius * m_radius);
  if (g <= -tol.equalPoint())
    return false;
  if (g > tol.equalPoint()) {
    numInt = 2;
    const double s = std::sqrt(g);
    p1 = q + dir * (s - e);
    p2 = q + dir * (-e - s);
    return true;
  }
  // With g within the tolerance of zero the line counts as tangent, and p1 is the point of the
  // line nearest the centre. p2 is left untouched.
  numInt = 1;
  p1 = q - dir * e;
  return true;
}
