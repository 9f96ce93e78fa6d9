/*
 * Evaluates, inverts and projects onto a circular cylinder and intersects it with a line. Points
 * are split into an axial part along m_axis and a radial part measured from m_ref, which is how
 * paramOf undoes evalPoint. The sign of the stored radius carries the side of the normal, so the
 * geometry uses radius() for the size and setRadius keeps the sign. Heights are stored as
 * distances and divided by the radius only where u is needed.
 */
#include "geometry/surfaces/QeGeCylinderImpl.h"

#include "geometry/QeGeContext.h"
#include "geometry/QeGeLinearEnt3d.h"
#include "geometry/surfaces/QeGeEllipCylinderImpl.h"

#include <algorithm>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;
// Below this radius the axial parameter (distance in radii) has no meaning;
// it is then the distance itself rather than a division by zero.
double radiusScale(double r) { return r > 0.0 ? r : 1.0; }
} // namespace

QeGeCylinderImpl::QeGeCylinderImpl(double radius, const QeGePoint3d& origin, const QeGeVector3d& axisOfSymmetry,
                                   const QeGeVector3d& refAxis, const QeGeInterval& height, double startAngle,
                                   double endAngle)
{
  set(radius, origin, axisOfSymmetry, refAxis, height, startAngle, endAngle);
}

bool QeGeCylinderImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kCylinder || QeGeSurfaceImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeCylinderImpl::type() const { return QeGe::kCylinder; }
QeGeEntity3dImpl* QeGeCylinderImpl::copy() const { return new QeGeCylinderImpl(*this); }

bool QeGeCylinderImpl::isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const
{
  if (!other || other->type() != type())
    return false;
  const auto* c = static_cast<const QeGeCylinderImpl*>(other);
  const double e = tol.equalPoint();
  // The caller's tolerance governs radius, angles and heights; the axes and the origin are
  // compared under the global one.
  const QeGeTolerance& g = QeGeContext::gTol;
  auto same = [&](const QeGeVector3d& a, const QeGeVector3d& b) {
    return std::fabs(a.x - b.x) <= g.equalPoint() && std::fabs(a.y - b.y) <= g.equalPoint() &&
           std::fabs(a.z - b.z) <= g.equalPoint();
  };
  // The signed radii are compared, so two cylinders of radius 2 with opposite normals differ by 4
  // and are unequal.
  return std::fabs(m_radius - c->m_radius) <= e && std::fabs(m_startAngle - c->m_startAngle) <= e &&
         std::fabs(m_endAngle - c->m_endAngle) <= e &&
         std::fabs(m_height.lowerBound() - c->m_height.lowerBound()) <= e &&
         std::fabs(m_height.upperBound() - c->m_height.upperBound()) <= e && same(m_axis, c->m_axis) &&
         same(m_ref, c->m_ref) && m_origin.isEqualTo(c->m_origin, g);
}

QeGePoint2d QeGeCylinderImpl::paramOf(const QeGePoint3d& point, const QeGeTolerance&) const
{
  const QeGeVector3d d = point - m_origin;
  const double g = d.dotProduct(m_axis);
  const double u = g / radiusScale(radius());
  const QeGeVector3d r = d - m_axis * g;
  const double len = r.length();
  double v = 0.0;
  // A point on the axis has no angle and keeps v = 0.
  if (len != 0.0) {
    // The angle from both components: as exact near 0 and pi as elsewhere.
    const double side = m_ref.crossProduct(r).dotProduct(m_axis);
    v = std::atan2(std::fabs(side), m_ref.dotProduct(r));
    // Points on the negative side are reflected past pi and then brought back below zero: at a
    // quarter turn backwards v goes from pi/2 to 3pi/2 to -pi/2. The small margin keeps rounding
    // on the far meridian from turning pi into -pi.
    if (side < -1e-10 * len)
      v = 2 * kPi - v;
    if (v > kPi)
      v -= 2 * kPi;
  }
  return QeGePoint2d(u, v);
}

void QeGeCylinderImpl::getEnvelope(QeGeInterval& intervalU, QeGeInterval& intervalV) const
{
  if (m_height.isBounded())
    intervalU.set(m_height.lowerBound() / radiusScale(radius()), m_height.upperBound() / radiusScale(radius()));
  else
    intervalU = QeGeInterval(1e-12);
  intervalV.set(m_startAngle, m_endAngle);
}

QeGePoint3d QeGeCylinderImpl::evalPoint(const QeGePoint2d& param) const
{
  const QeGeVector3d y = m_axis.crossProduct(m_ref);
  // The radius scales the axial term too, since u counts radii: with radius 2, u = 3 and v = 0 the
  // point is 6 along the axis and 2 along the reference axis.
  return m_origin + (m_axis * param.x + m_ref * std::cos(param.y) + y * std::sin(param.y)) * radius();
}

QeGePoint3d QeGeCylinderImpl::evalPoint(const QeGePoint2d& param, int, QeGeVector3dArray&, QeGeVector3d& normal) const
{
  const QeGeVector3d y = m_axis.crossProduct(m_ref);
  const QeGeVector3d radial = m_ref * std::cos(param.y) + y * std::sin(param.y);
  // Only the sign of the factor survives the normalising below.
  normal = radial * (isOuterNormal() ? radius() : -radius());
  normal.normalize(QeGeTolerance(0.0, 0.0));
  return evalPoint(param);
}

bool QeGeCylinderImpl::project(const QeGePoint3d& point, QeGePoint3d& result, const QeGeTolerance&) const
{
  const QeGeVector3d d = point - m_origin;
  const double a = d.dotProduct(m_axis);
  // A point beyond the ends is refused rather than moved to the nearest end; the angle range is
  // not checked.
  if (!m_height.contains(a))
    return false;
  QeGeVector3d r = d - m_axis * a;
  // On the axis each direction is equally near, so there is no single answer.
  if (r.isZeroLength(QeGeContext::gTol))
    return false;
  r.normalize(QeGeContext::gTol);
  result = m_origin + m_axis * a + r * radius();
  return true;
}

void QeGeCylinderImpl::getAngles(double& start, double& end) const
{
  start = m_startAngle;
  end = m_endAngle;
}

bool QeGeCylinderImpl::isOuterNormal() const { return m_normalReversed ? m_radius < 0.0 : m_radius >= 0.0; }

// A span up to 1e-10 short of a full turn still counts as closed.
bool QeGeCylinderImpl::isClosed(const QeGeTolerance&) const { return !(m_endAngle - m_startAngle - 2 * kPi < -1e-10); }

QeGeCylinderImpl& QeGeCylinderImpl::setRadius(double radius)
{
  // Carries the stored sign over to the new size: -2 set to 5 becomes -5, and 2 set to -5 becomes
  // 5.
  m_radius = m_radius < 0.0 ? -std::fabs(radius) : std::fabs(radius);
  return *this;
}

QeGeCylinderImpl& QeGeCylinderImpl::setAngles(double start, double end)
{
  m_startAngle = std::min(start, end);
  m_endAngle = std::max(start, end);
  return *this;
}

QeGeCylinderImpl& QeGeCylinderImpl::setHeight(const QeGeInterval& height)
{
  m_height = height;
  // Only an interval bounded at both ends can be reversed and swapped; others are kept as given.
  if (height.isBounded() && height.upperBound() < height.lowerBound())
    m_height.set(height.upperBound(), height.lowerBound());
  return *this;
}

QeGeCylinderImpl& QeGeCylinderImpl::set(double radius, const QeGePoint3d& origin, const QeGeVector3d& axisOfSymmetry,
                                        const QeGeVector3d& refAxis, const QeGeInterval& height, double startAngle,
                                        double endAngle)
{
  m_origin = origin;
  // Reads the sign of the old m_radius, so the normal side outlives a redefinition; the
  // constructor starts from 0.0 and gets a positive radius.
  setRadius(radius);
  setHeight(height);
  setAngles(startAngle, endAngle);
  qeGeSurfaceFrame(refAxis, axisOfSymmetry, m_ref, m_axis);
  return *this;
}

QeGeCylinderImpl& QeGeCylinderImpl::set(double radius, const QeGePoint3d& origin, const QeGeVector3d& axisOfSymmetry)
{
  return set(radius, origin, axisOfSymmetry, axisOfSymmetry.perpVector(), QeGeInterval(1e-12), -kPi, kPi);
}

void QeGeCylinderImpl::setIsOuterNormal(bool outer) { m_radius = outer ? std::fabs(m_radius) : -std::fabs(m_radius); }

bool QeGeCylinderImpl::intersectWith(const QeGeLinearEnt3d& line, int& numInt, QeGePoint3d& p1, QeGePoint3d& p2,
                                     const QeGeTolerance& tol) const
{
  numInt = 0;
  p1 = p2 = QeGePoint3d::kOrigin;
  QeGeVector3d Y = m_axis.crossProduct(m_ref);
  Y.normalize(QeGeContext::gTol);
  const QeGeVector3d D = line.direction();
  // The line direction in the cylinder's frame, where the axis is z and the cross-section is a
  // circle in x and y.
  QeGeVector3d w(D.dotProduct(m_ref), D.dotProduct(Y), D.dotProduct(m_axis));
  // Converts a distance along the unit w into a multiple of D: if D has length 2, k is 0.5. It
  // needs a direction of nonzero length.
  const double k = 1.0 / w.length();
  w.normalize(QeGeContext::gTol);
  const QeGePoint3d Q = line.pointOnLine();
  const QeGeVector3d q = Q - m_origin;
  const double qR = q.dotProduct(m_ref), qY = q.dotProduct(Y), qA = q.dotProduct(m_axis);
  QeGeInterval angles(m_startAngle, m_endAngle, 1e-12);
  // A full turn accepts every angle, so rounding at the seam cannot reject a point. The test is
  // exact and matches the values the short set() passes.
  if (m_startAngle == -kPi && m_endAngle == kPi)
    angles = QeGeInterval(1e-12);
  const double r = radius();

  // A line parallel to the axis either misses the surface or runs along it. In the second case the
  // answers are its points at the two height bounds, so the height must be bounded.
  if (std::fabs(w.z) >= 1.0 - tol.equalVector()) {
    // On the surface within tolerance, not by exact equality of squares.
    if (std::fabs(std::hypot(qR, qY) - r) > tol.equalPoint() || !m_height.isBounded())
      return false;
    // Turns an axial distance into a multiple of D: with D = (0, 0, 4), E is 0.25, and a bound 1
    // below the line's point gives -0.25.
    const double E = k / w.z;
    QeGePoint3d X = Q + D * ((m_height.lowerBound() - qA) * E);
    // One angle test serves both ends, because they lie on the same meridian.
    if (!angles.contains(paramOf(X, tol).y))
      return false;
    if (line.isOn(X, tol)) {
      p1 = X;
      numInt = 1;
    }
    X = Q + D * ((m_height.upperBound() - qA) * E);
    if (line.isOn(X, tol)) {
      (numInt == 1 ? p2 : p1) = X;
      ++numInt;
    }
    return numInt > 0;
  }
  // Puts the line into the circle equation, giving a*t*t + 2*b*t + c = 0. For radius 2 and a line
  // from (-5, 0, 0) along x, a = 1, b = -5 and c = 21, so disc is 4 and the roots 3 and 7 reach x
  // = -2 and x = 2. The parallel case has returned already, so a is not zero.
  const double a = w.x * w.x + w.y * w.y;
  const double b = qR * w.x + qY * w.y;
  const double c = qR * qR + qY * qY - r * r;
  const double disc = b * b - a * c;
  if (disc < -tol.equalPoint())
    return false;
  double ts[2];
  int n = 0;
  // Close to zero the two roots merge, and the tangent line yields one point instead of two almost
  // equal ones.
  if (disc <= tol.equalPoint()) {
    ts[n++] = -(b / a) * k;
  } else {
    const double s = std::sqrt(disc);
    ts[n++] = (-b - s) / a * k;
    ts[n++] = (s - b) / a * k;
  }
  for (int i = 0; i < n; ++i) {
    const QeGePoint3d X = Q + D * ts[i];
    const QeGePoint2d uv = paramOf(X, tol);
    // Multiplying u by the scale paramOf divided by restores the axial distance in which m_height
    // is held. The isOn test drops points past the ends of a bounded line entity.
    if (!m_height.contains(uv.x * radiusScale(r)) || !angles.contains(uv.y) || !line.isOn(X, tol))
      continue;
    (numInt == 0 ? p1 : p2) = X;
    ++numInt;
  }
  return numInt > 0;
}
