#include "geometry/surfaces/QeGeTorusImpl.h"

#include "geometry/QeGeContext.h"
#include "geometry/QeGeLinearEnt3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/curves/QeGePolynomialRoots.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;
constexpr int kOutOfRange = 145;

bool containsModulo(const QeGeInterval& range, double x)
{
  return range.contains(x) || range.contains(x + 2 * kPi) || range.contains(x - 2 * kPi);
}
} // namespace

QeGeTorusImpl::QeGeTorusImpl()
{
  m_spine.setAngles(-kPi, kPi);
  setAnglesInU(-kPi, kPi);
}

QeGeTorusImpl::QeGeTorusImpl(double majorRadius, double minorRadius, const QeGePoint3d& center,
                             const QeGeVector3d& axis)
{
  set(majorRadius, minorRadius, center, axis);
}

bool QeGeTorusImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kTorus || QeGeSurfaceImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeTorusImpl::type() const { return QeGe::kTorus; }
QeGeEntity3dImpl* QeGeTorusImpl::copy() const { return new QeGeTorusImpl(*this); }

bool QeGeTorusImpl::isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const
{
  if (!other || other->type() != type())
    return false;
  const auto* t = static_cast<const QeGeTorusImpl*>(other);
  const double e = tol.equalPoint();
  return m_spine.isEqualTo(&t->m_spine, tol) && std::fabs(m_minorRadius - t->m_minorRadius) <= e &&
         std::fabs(m_startU - t->m_startU) <= e && std::fabs(m_endU - t->m_endU) <= e;
}

QeGeVector3d QeGeTorusImpl::radial(const QeGePoint3d& s) const
{
  QeGeVector3d a = s - m_spine.center();
  a.normalize(QeGeTolerance(0.0, 0.0));
  return isLemon() ? -a : a;
}

QeGePoint2d QeGeTorusImpl::paramOf(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  // The spine's angle measure ignores the sign of its radius: a negative one
  // puts the spine point opposite the point's direction, so unless the tube
  // wraps through the axis (lemon) the angle is that of the mirrored point.
  const bool mirrored = m_spine.radius() < 0 && !isLemon();
  const QeGePoint3d c = m_spine.center();
  const double v = m_spine.paramOf(mirrored ? c + (c - point) : point, tol);
  const QeGePoint3d s = m_spine.evalPoint(v);
  const QeGeVector3d a = radial(s);
  const QeGeVector3d axis = m_spine.normal();
  const QeGeCircArc3dImpl tube(s, a.crossProduct(axis), a, std::fabs(m_minorRadius), m_startU, m_endU);
  return QeGePoint2d(tube.paramOf(point, tol), v);
}

void QeGeTorusImpl::getEnvelope(QeGeInterval& intervalU, QeGeInterval& intervalV) const
{
  intervalU.set(m_startU, m_endU);
  intervalV.set(m_spine.startAng(), m_spine.endAng());
}

bool QeGeTorusImpl::isClosedInU(const QeGeTolerance& tol) const
{
  return m_endU - m_startU > 2 * kPi - tol.equalVector();
}

bool QeGeTorusImpl::isClosedInV(const QeGeTolerance& tol) const
{
  return m_spine.endAng() - m_spine.startAng() > 2 * kPi - tol.equalVector();
}

QeGePoint3d QeGeTorusImpl::evalPoint(const QeGePoint2d& param) const
{
  const QeGePoint3d s = m_spine.evalPoint(param.y);
  const QeGeVector3d a = radial(s);
  return s + (a * std::cos(param.x) + m_spine.normal() * std::sin(param.x)) * std::fabs(m_minorRadius);
}

QeGePoint3d QeGeTorusImpl::evalPoint(const QeGePoint2d& param, int, QeGeVector3dArray& derivatives,
                                     QeGeVector3d& normal) const
{
  const QeGePoint3d p = evalPoint(param);
  const QeGePoint3d s = m_spine.evalPoint(param.y);
  normal = isOuterNormal() ? p - s : s - p;
  normal.normalize(QeGeTolerance(0.0, 0.0));
  derivatives.setLogicalLength(0);
  return p;
}

void QeGeTorusImpl::getAnglesInU(double& start, double& end) const
{
  start = m_startU;
  end = m_endU;
}

void QeGeTorusImpl::getAnglesInV(double& start, double& end) const
{
  start = m_spine.startAng();
  end = m_spine.endAng();
}

QeGeTorusImpl& QeGeTorusImpl::setMajorRadius(double radius)
{
  m_spine.setRadius(radius);
  return *this;
}

QeGeTorusImpl& QeGeTorusImpl::setMinorRadius(double radius)
{
  m_minorRadius = radius;
  return *this;
}

QeGeTorusImpl& QeGeTorusImpl::setAnglesInU(double start, double end)
{
  m_startU = start;
  m_endU = end;
  return *this;
}

QeGeTorusImpl& QeGeTorusImpl::setAnglesInV(double start, double end)
{
  m_spine.setAngles(start, end);
  return *this;
}

QeGeTorusImpl& QeGeTorusImpl::set(double majorRadius, double minorRadius, const QeGePoint3d& center,
                                  const QeGeVector3d& axis, const QeGeVector3d& refAxis, double startAngleU,
                                  double endAngleU, double startAngleV, double endAngleV)
{
  m_spine = QeGeCircArc3dImpl(center, axis, refAxis, majorRadius, startAngleV, endAngleV);
  m_minorRadius = minorRadius;
  return setAnglesInU(startAngleU, endAngleU);
}

QeGeTorusImpl& QeGeTorusImpl::set(double majorRadius, double minorRadius, const QeGePoint3d& center,
                                  const QeGeVector3d& axis)
{
  m_spine = QeGeCircArc3dImpl(center, axis, majorRadius);
  m_spine.setAngles(-kPi, kPi);
  m_minorRadius = minorRadius;
  return setAnglesInU(-kPi, kPi);
}

bool QeGeTorusImpl::intersectWith(const QeGeLinearEnt3d& line, int& numInt, QeGePoint3d& p1, QeGePoint3d& p2,
                                  QeGePoint3d& p3, QeGePoint3d& p4, const QeGeTolerance& tol) const
{
  numInt = 0;
  p1 = p2 = p3 = p4 = QeGePoint3d::kOrigin;
  QeGeVector3d z = m_spine.normal();
  z.normalize(QeGeContext::gTol);
  QeGeVector3d x = m_spine.refVec();
  x.normalize(QeGeContext::gTol);
  QeGeMatrix3d frame;
  frame.setCoordSystem(m_spine.center(), x, z.crossProduct(x), z);
  const QeGeMatrix3d toLocal = frame.inverse();
  QeGePoint3d q = line.pointOnLine();
  q.transformBy(toLocal);
  QeGeVector3d d = line.direction();
  d.transformBy(toLocal);
  const QeGeVector3d qv(q.x, q.y, q.z);
  const double R2 = m_spine.radius() * m_spine.radius();
  const double r2 = m_minorRadius * m_minorRadius;
  const double a = d.dotProduct(d);
  const double b = qv.dotProduct(d);
  const double c = qv.dotProduct(qv) - (r2 + R2);
  QeGeDoubleArray coef;
  coef.append(c * c - 4 * R2 * (r2 - q.z * q.z));
  coef.append(4 * b * c + 8 * R2 * d.z * q.z);
  coef.append(4 * R2 * d.z * d.z + 4 * b * b + 2 * a * c);
  coef.append(4 * a * b);
  coef.append(a * a);
  QeGeDoubleArray roots;
  QeGePolynomialRoots::realRoots(coef, roots);

  QeGeInterval uRange(std::min(m_startU, m_endU), std::max(m_startU, m_endU), tol.equalVector());
  QeGeInterval vRange;
  m_spine.getInterval(vRange);
  QeGePoint3d* outs[4] = {&p1, &p2, &p3, &p4};
  for (size_t i = 0; i < roots.length(); ++i) {
    QeGePoint3d pt = q + d * roots[i];
    pt.transformBy(frame);
    const QeGePoint2d uv = paramOf(pt, tol);
    if (!containsModulo(uRange, uv.x) || !containsModulo(vRange, uv.y) || !line.isOn(pt, tol))
      continue;
    if (numInt < 4)
      *outs[numInt] = pt;
    else
      qeGeReportError(kOutOfRange);
    ++numInt;
  }
  return numInt > 0;
}

bool QeGeTorusImpl::isLemon() const
{
  const double R = m_spine.radius(), r = minorRadius();
  return R < 0 && std::fabs(r) + 1e-10 > std::fabs(R);
}

bool QeGeTorusImpl::isApple() const
{
  const double R = m_spine.radius(), r = minorRadius();
  return std::fabs(r) > R && R > 0;
}

bool QeGeTorusImpl::isVortex() const
{
  return std::fabs(std::fabs(m_spine.radius()) - std::fabs(minorRadius())) <= 1e-10;
}

bool QeGeTorusImpl::isDoughnut() const { return std::fabs(minorRadius()) + 1e-10 < std::fabs(m_spine.radius()); }

bool QeGeTorusImpl::isDegenerate() const
{
  const double r = minorRadius();
  return r - 1e-10 < 0 || std::fabs(r) + 1e-10 > m_spine.radius();
}
