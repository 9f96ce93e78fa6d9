/*
 * Evaluates, inverts and projects onto a cone held as a base circle, the sine and cosine of its
 * half angle, and a frame of axis and reference axis. The local radius at u is radius * (1 + u *
 * sine) and the axial height is radius * u * cosine; evalPoint applies this and paramOf undoes it.
 * Heights are stored as axial distances and become u only in getEnvelope. The apex position
 * follows from radius, sine and cosine, so set() stores those before it passes the height on for
 * clipping.
 */
#include "geometry/surfaces/QeGeConeImpl.h"

#include "geometry/QeGeContext.h"
#include "geometry/QeGeNotImplemented.h"
#include "geometry/surfaces/QeGeEllipCylinderImpl.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;
// Guards divisions against zero and is no geometric tolerance: a sine of 1e-10 still counts as
// having an apex, only a very distant one.
constexpr double kTiny = 1e-300;
} // namespace

QeGeConeImpl::QeGeConeImpl(double cosineAngle, double sineAngle, const QeGePoint3d& baseOrigin, double baseRadius,
                           const QeGeVector3d& axisOfSymmetry, const QeGeVector3d& refAxis,
                           const QeGeInterval& height, double startAngle, double endAngle)
{
  set(cosineAngle, sineAngle, baseOrigin, baseRadius, axisOfSymmetry, refAxis, height, startAngle, endAngle);
}

bool QeGeConeImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kCone || QeGeSurfaceImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeConeImpl::type() const { return QeGe::kCone; }
QeGeEntity3dImpl* QeGeConeImpl::copy() const { return new QeGeConeImpl(*this); }

bool QeGeConeImpl::isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const
{
  // The type must match before the static_cast below is valid; a null other is simply unequal.
  if (!other || other->type() != type())
    return false;
  const auto* c = static_cast<const QeGeConeImpl*>(other);
  const double e = tol.equalPoint();
  return std::fabs(m_sin - c->m_sin) <= e && std::fabs(m_cos - c->m_cos) <= e &&
         std::fabs(m_baseRadius - c->m_baseRadius) <= e && std::fabs(m_startAngle - c->m_startAngle) <= e &&
         std::fabs(m_endAngle - c->m_endAngle) <= e &&
         std::fabs(m_height.lowerBound() - c->m_height.lowerBound()) <= e &&
         std::fabs(m_height.upperBound() - c->m_height.upperBound()) <= e && m_axis.isEqualTo(c->m_axis, tol) &&
         m_ref.isEqualTo(c->m_ref, tol) && m_baseCenter.isEqualTo(c->m_baseCenter, tol);
}

double QeGeConeImpl::apexOffset() const
{
  // The radius shrinks to zero at u = -1 / sine. With radius 2, cosine 0.8 and sine 0.6 that is
  // 2.67 below the base; a negative sine puts the apex above it.
  return std::fabs(m_sin) > kTiny ? -(m_baseRadius * m_cos / m_sin) : 0.0;
}

double QeGeConeImpl::axialScale() const
{
  const double s = m_baseRadius * m_cos;
  // The fallback of 1 keeps the divisions in paramOf and getEnvelope finite when the radius or the
  // cosine is zero.
  return std::fabs(s) > kTiny ? s : 1.0;
}

QeGePoint3d QeGeConeImpl::apex() const { return m_baseCenter + m_axis * apexOffset(); }

QeGePoint2d QeGeConeImpl::paramOf(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  const QeGeVector3d d = point - m_baseCenter;
  const double h = d.dotProduct(m_axis);
  const double u = h / axialScale();
  // Local radius as a multiple of the base radius: with radius 2, cosine 0.8, sine 0.6 and a point
  // at height 1.6, u is 1 and c is 1.6, so the cone is 3.2 wide there. It is zero at the apex,
  // where v stays 0, and negative beyond it.
  const double c = 1.0 + u * m_sin;
  double v = 0.0;
  if (std::fabs(c) > 1e-10 && m_baseRadius > kTiny) {
    // Removes the axial part and divides by c, which gives a unit radial vector for a point on the
    // cone. Beyond the apex the negative c turns the vector round, so v matches what evalPoint
    // expects for that side.
    const QeGeVector3d q = (d / m_baseRadius - m_axis * (u * m_cos)) / c;
    if (!q.isZeroLength(tol)) {
      const double side = m_ref.crossProduct(q).dotProduct(m_axis);
      v = std::atan2(side, m_ref.dotProduct(q));
      // The far meridian is pi, as the angle walk from the reference gives it.
      if (v <= -kPi + 1e-15)
        v = kPi;
    }
  }
  return QeGePoint2d(u, v);
}

void QeGeConeImpl::getEnvelope(QeGeInterval& intervalU, QeGeInterval& intervalV) const
{
  const double a = m_height.lowerBound() / axialScale();
  const double b = m_height.upperBound() / axialScale();
  // A negative cosine reverses the order of the two quotients, so they are sorted again.
  intervalU = QeGeInterval(std::min(a, b), std::max(a, b), 1e-12);
  intervalV.set(m_startAngle, m_endAngle);
}

QeGePoint3d QeGeConeImpl::evalPoint(const QeGePoint2d& param) const
{
  const QeGeVector3d y = m_axis.crossProduct(m_ref);
  const QeGeVector3d rv = m_ref * std::cos(param.y) + y * std::sin(param.y);
  // Starts on the base circle and moves along the slant direction, whose radial part is the sine
  // and axial part the cosine.
  return m_baseCenter + rv * m_baseRadius + (rv * m_sin + m_axis * m_cos) * (param.x * m_baseRadius);
}

QeGePoint3d QeGeConeImpl::evalPoint(const QeGePoint2d& param, int, QeGeVector3dArray& derivatives,
                                    QeGeVector3d& normal) const
{
  const QeGePoint3d p = evalPoint(param);
  const QeGePoint3d top = apex();
  derivatives.setLogicalLength(0);
  // The meridians meet at the apex, so there is no single radial direction; the axis serves as
  // normal there and skips the orientation flip below.
  if (p.isEqualTo(top, QeGeContext::gTol)) {
    normal = m_axis;
    return p;
  }
  // Outward radial direction tilted by the half angle.
  const QeGeVector3d y = m_axis.crossProduct(m_ref);
  const QeGeVector3d rv = m_ref * std::cos(param.y) + y * std::sin(param.y);
  // Perpendicular to the slant rv * sine + axis * cosine, since the two products cancel in the dot
  // product.
  normal = rv * m_cos - m_axis * m_sin;
  if (!isOuterNormal())
    normal = -normal;
  normal.normalize(QeGeTolerance(0.0, 0.0));
  return p;
}

bool QeGeConeImpl::project(const QeGePoint3d& point, QeGePoint3d& result, const QeGeTolerance&) const
{
  const QeGePoint3d top = apex();
  if (point.isEqualTo(top, QeGeContext::gTol)) {
    result = point;
    return true;
  }
  // Direction from the apex to the surface point at the same height and angle; the result is the
  // foot of the perpendicular on that straight line. Height and angle ranges are not applied to
  // it.
  QeGeVector3d g = evalPoint(paramOf(point, QeGeContext::gTol)) - top;
  // A point level with the apex maps onto the apex itself and gives no direction, so its angle is
  // measured from the base centre and the line is taken through the base circle.
  if (g.isZeroLength(QeGeContext::gTol)) {
    const QeGeVector3d w = (point - m_baseCenter) / (m_baseRadius > kTiny ? m_baseRadius : 1.0);
    const double v = w.isZeroLength(QeGeContext::gTol)
                       ? 0.0
                       : std::atan2(m_ref.crossProduct(w).dotProduct(m_axis), m_ref.dotProduct(w));
    g = evalPoint(QeGePoint2d(0.0, v)) - top;
  }
  if (g.isZeroLength(QeGeContext::gTol))
    return false;
  g.normalize(QeGeContext::gTol);
  const double t = (point - top).dotProduct(g);
  if (t < 0)
    return false;
  result = top + g * t;
  return true;
}

void QeGeConeImpl::getAngles(double& start, double& end) const
{
  start = m_startAngle;
  end = m_endAngle;
}

// The clamp keeps a sine that rounding has pushed just past 1 from making asin return NaN.
double QeGeConeImpl::halfAngle() const { return std::asin(std::clamp(m_sin, -1.0, 1.0)); }

void QeGeConeImpl::getHalfAngle(double& cosineAngle, double& sineAngle) const
{
  cosineAngle = m_cos;
  sineAngle = m_sin;
}

bool QeGeConeImpl::isClosed() const { return m_endAngle - m_startAngle >= 2 * kPi; }
// The sign of the cosine decides the side, and the reversal flag swaps the answer.
bool QeGeConeImpl::isOuterNormal() const { return m_normalReversed ? m_cos < 0.0 : m_cos >= 0.0; }

QeGeConeImpl& QeGeConeImpl::setBaseRadius(double radius)
{
  m_baseRadius = std::fabs(radius);
  return *this;
}

QeGeConeImpl& QeGeConeImpl::setAngles(double start, double end)
{
  m_startAngle = std::min(start, end);
  m_endAngle = std::max(start, end);
  return *this;
}

QeGeInterval qeGeConeHeight(const QeGeInterval& requested, const QeGeInterval& current, double p, bool hasApex)
{
  if (!requested.isBoundedBelow() && !requested.isBoundedAbove())
    return QeGeInterval(std::min(p, 0.0), std::max(p, 0.0), 1e-12);
  if (!requested.isBounded())
    return current;
  double lo = requested.lowerBound(), hi = requested.upperBound();
  if (hasApex) {
    // Both bounds are held on the base's side of the apex. With p = -2.67 a request of -5 to 3
    // becomes -2.67 to 3, and one wholly below the apex shrinks to the apex itself.
    if (p < 0) {
      lo = std::max(lo, p);
      hi = std::max(hi, p);
    } else {
      lo = std::min(lo, p);
      hi = std::min(hi, p);
    }
  }
  return QeGeInterval(std::min(lo, hi), std::max(lo, hi), requested.tolerance());
}

QeGeConeImpl& QeGeConeImpl::setHeight(const QeGeInterval& height)
{
  // Uses the same sine test as apexOffset, so the 0 returned for a missing apex is not taken as a
  // place to clip.
  m_height = qeGeConeHeight(height, m_height, apexOffset(), std::fabs(m_sin) > kTiny);
  return *this;
}

QeGeConeImpl& QeGeConeImpl::set(double cosineAngle, double sineAngle, const QeGePoint3d& baseOrigin,
                                double baseRadius, const QeGeVector3d& axisOfSymmetry, const QeGeVector3d& refAxis,
                                const QeGeInterval& height, double startAngle, double endAngle)
{
  m_cos = cosineAngle;
  m_sin = sineAngle;
  m_baseCenter = baseOrigin;
  setBaseRadius(baseRadius);
  qeGeSurfaceFrame(refAxis, axisOfSymmetry, m_ref, m_axis);
  // Must follow the sine, cosine and radius, because apexOffset reads all three.
  setHeight(height);
  return setAngles(startAngle, endAngle);
}

QeGeConeImpl& QeGeConeImpl::set(double cosineAngle, double sineAngle, const QeGePoint3d& baseOrigin,
                                double baseRadius, const QeGeVector3d& axisOfSymmetry)
{
  return set(cosineAngle, sineAngle, baseOrigin, baseRadius, axisOfSymmetry, axisOfSymmetry.perpVector(),
             QeGeInterval(1e-12), -std::numbers::pi, std::numbers::pi);
}

bool QeGeConeImpl::intersectWith(const QeGeLinearEnt3d&, int& numInt, QeGePoint3d&, QeGePoint3d&,
                                 const QeGeTolerance&) const
{
  numInt = 0;
  qeGeNotImplemented(u"QeGeConeImpl::intersectWith", type());
  return false;
}
