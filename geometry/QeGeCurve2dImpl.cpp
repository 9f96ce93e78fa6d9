#include "geometry/QeGeCurve2dImpl.h"

#include "geometry/QeGeNotImplemented.h"

#include <algorithm>
#include <cmath>

bool QeGeCurve2dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kCurve2d || QeGeEntity2dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeCurve2dImpl::type() const { return QeGe::kCurve2d; }

void QeGeCurve2dImpl::getInterval(QeGeInterval&) const
{
  notImplemented(u"QeGeCurve2dImpl::getInterval");
}

QeGePoint2d QeGeCurve2dImpl::evalPoint(double) const
{
  notImplemented(u"QeGeCurve2dImpl::evalPoint");
  return QeGePoint2d::kOrigin;
}

double QeGeCurve2dImpl::paramOf(const QeGePoint2d&, const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve2dImpl::paramOf");
  return 0.0;
}

double QeGeCurve2dImpl::distanceTo(const QeGePoint2d&, const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve2dImpl::distanceTo");
  return 0.0;
}

bool QeGeCurve2dImpl::isClosed(const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve2dImpl::isClosed");
  return false;
}

bool QeGeCurve2dImpl::hasStartPoint(QeGePoint2d&) const
{
  notImplemented(u"QeGeCurve2dImpl::hasStartPoint");
  return false;
}

bool QeGeCurve2dImpl::hasEndPoint(QeGePoint2d&) const
{
  notImplemented(u"QeGeCurve2dImpl::hasEndPoint");
  return false;
}

bool QeGeCurve2dImpl::isWithinBounds(double, const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve2dImpl::isWithinBounds");
  return false;
}

double QeGeCurve2dImpl::length(double, double, const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve2dImpl::length");
  return 0.0;
}

void QeGeCurve2dImpl::appendSamplePoints(double, double, double, QeGePoint2dArray&, QeGeDoubleArray&) const
{
  notImplemented(u"QeGeCurve2dImpl::appendSamplePoints");
}

// ---------------------------------------------------------------------------

double QeGeLinearEnt2dImpl::length(double fromParam, double toParam, const QeGeTolerance&) const
{
  return std::fabs(toParam - fromParam) * m_direction.length();
}

void QeGeLinearEnt2dImpl::appendSamplePoints(double fromParam, double toParam, double, QeGePoint2dArray& points,
                                             QeGeDoubleArray& params) const
{
  points.append(evalPoint(fromParam));
  params.append(fromParam);
  if (toParam != fromParam) {
    points.append(evalPoint(toParam));
    params.append(toParam);
  }
}

bool QeGeLinearEnt2dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kLinearEnt2d || QeGeCurve2dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeLinearEnt2dImpl::type() const { return QeGe::kLinearEnt2d; }

bool QeGeLinearEnt2dImpl::isEqualTo(const QeGeEntity2dImpl* other, const QeGeTolerance& tol) const
{
  if (!other || other->type() != type())
    return false;
  const auto* o = static_cast<const QeGeLinearEnt2dImpl*>(other);
  return m_point.isEqualTo(o->m_point, tol) && m_direction.isEqualTo(o->m_direction, tol);
}

QeGeEntity2dImpl& QeGeLinearEnt2dImpl::transformBy(const QeGeMatrix2d& m)
{
  const QeGePoint2d end = m_point + m_direction;
  m_point.transformBy(m);
  m_direction = (m * end) - m_point;
  return *this;
}

QeGePoint2d QeGeLinearEnt2dImpl::evalPoint(double param) const
{
  return m_point + m_direction * param;
}

double QeGeLinearEnt2dImpl::paramOf(const QeGePoint2d& point, const QeGeTolerance&) const
{
  const double dd = m_direction.lengthSqrd();
  if (dd == 0.0)
    return 0.0;
  return (point - m_point).dotProduct(m_direction) / dd;
}

bool QeGeLinearEnt2dImpl::isOn(const QeGePoint2d& point, const QeGeTolerance& tol) const
{
  const double t = paramOf(point, tol);
  return evalPoint(t).isEqualTo(point, tol) && isWithinBounds(t, tol);
}

bool QeGeLinearEnt2dImpl::intersectWith(const QeGeLinearEnt2dImpl& other, QeGePoint2d& point,
                                        const QeGeTolerance& tol) const
{
  const QeGeVector2d& d1 = m_direction;
  const QeGeVector2d& d2 = other.m_direction;
  const double den = d1.crossProduct(d2);
  if (den == 0.0 || isParallelTo(other, tol))
    return false;
  const QeGeVector2d w = other.m_point - m_point;
  const double t1 = w.crossProduct(d2) / den;
  const double t2 = w.crossProduct(d1) / den;
  if (!isWithinBounds(t1, tol) || !other.isWithinBounds(t2, tol))
    return false;
  point = evalPoint(t1);
  return true;
}

bool QeGeLinearEnt2dImpl::overlap(const QeGeLinearEnt2dImpl&, const QeGeTolerance&) const
{
  notImplemented(u"QeGeLinearEnt2dImpl::overlap");
  return false;
}

bool QeGeLinearEnt2dImpl::isParallelTo(const QeGeLinearEnt2dImpl& other, const QeGeTolerance& tol) const
{
  int status;
  QeGeVector2d a(m_direction), b(other.m_direction);
  a.normalize(tol, status);
  if (status)
    return false;
  b.normalize(tol, status);
  if (status)
    return false;
  return (a - b).length() <= tol.equalVector() || (a + b).length() <= tol.equalVector();
}

QeGeVector2d QeGeLinearEnt2dImpl::direction() const
{
  QeGeVector2d d(m_direction);
  int status;
  d.normalize(QeGeContext::gTol, status);
  return d;
}

// ---------------------------------------------------------------------------

bool QeGeLine2dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kLine2d || QeGeLinearEnt2dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeLine2dImpl::type() const { return QeGe::kLine2d; }

QeGeEntity2dImpl* QeGeLine2dImpl::copy() const { return new QeGeLine2dImpl(*this); }

void QeGeLine2dImpl::getInterval(QeGeInterval& interval) const { interval.set(); }

double QeGeLine2dImpl::distanceTo(const QeGePoint2d& point, const QeGeTolerance& tol) const
{
  return point.distanceTo(evalPoint(paramOf(point, tol)));
}

QeGeLine2dImpl& QeGeLine2dImpl::set(const QeGePoint2d& point1, const QeGePoint2d& point2)
{
  m_point = point1;
  m_direction = point2 - point1;
  return *this;
}

QeGeLine2dImpl& QeGeLine2dImpl::set(const QeGePoint2d& point, const QeGeVector2d& vector)
{
  m_point = point;
  m_direction = vector;
  return *this;
}

// ---------------------------------------------------------------------------

bool QeGeLineSeg2dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kLineSeg2d || QeGeLinearEnt2dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeLineSeg2dImpl::type() const { return QeGe::kLineSeg2d; }

QeGeEntity2dImpl* QeGeLineSeg2dImpl::copy() const { return new QeGeLineSeg2dImpl(*this); }

void QeGeLineSeg2dImpl::getInterval(QeGeInterval& interval) const { interval.set(0.0, 1.0); }

double QeGeLineSeg2dImpl::distanceTo(const QeGePoint2d& point, const QeGeTolerance& tol) const
{
  const double t = std::clamp(paramOf(point, tol), 0.0, 1.0);
  return point.distanceTo(evalPoint(t));
}

bool QeGeLineSeg2dImpl::isWithinBounds(double param, const QeGeTolerance& tol) const
{
  if (param >= 0.0 && param <= 1.0)
    return true;
  const QeGePoint2d p = evalPoint(param);
  return p.isEqualTo(startPoint(), tol) || p.isEqualTo(endPoint(), tol);
}

QeGeLineSeg2dImpl& QeGeLineSeg2dImpl::set(const QeGePoint2d& start, const QeGePoint2d& end)
{
  m_point = start;
  m_direction = end - start;
  return *this;
}

// ---------------------------------------------------------------------------

bool QeGeRay2dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kRay2d || QeGeLinearEnt2dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeRay2dImpl::type() const { return QeGe::kRay2d; }

QeGeEntity2dImpl* QeGeRay2dImpl::copy() const { return new QeGeRay2dImpl(*this); }

void QeGeRay2dImpl::getInterval(QeGeInterval& interval) const
{
  interval.set();
  interval.setLower(0.0);
}

double QeGeRay2dImpl::distanceTo(const QeGePoint2d& point, const QeGeTolerance& tol) const
{
  return point.distanceTo(evalPoint(std::max(0.0, paramOf(point, tol))));
}

bool QeGeRay2dImpl::isWithinBounds(double param, const QeGeTolerance& tol) const
{
  return param >= 0.0 || evalPoint(param).isEqualTo(m_point, tol);
}
