#include "geometry/QeGeCurve3dImpl.h"

#include "geometry/QeGeBoundBlock3dImpl.h"
#include "geometry/QeGeCurve3d.h"
#include "geometry/QeGeNotImplemented.h"
#include "geometry/QeGePlanarEntImpl.h"

#include <algorithm>
#include <cmath>

bool QeGeCurve3dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kCurve3d || QeGeEntity3dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeCurve3dImpl::type() const { return QeGe::kCurve3d; }

void QeGeCurve3dImpl::getInterval(QeGeInterval&) const
{
  notImplemented(u"QeGeCurve3dImpl::getInterval");
}

QeGePoint3d QeGeCurve3dImpl::evalPoint(double) const
{
  notImplemented(u"QeGeCurve3dImpl::evalPoint");
  return QeGePoint3d::kOrigin;
}

bool QeGeCurve3dImpl::hasStartPoint(QeGePoint3d&) const
{
  notImplemented(u"QeGeCurve3dImpl::hasStartPoint");
  return false;
}

bool QeGeCurve3dImpl::hasEndPoint(QeGePoint3d&) const
{
  notImplemented(u"QeGeCurve3dImpl::hasEndPoint");
  return false;
}

bool QeGeCurve3dImpl::isClosed(const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve3dImpl::isClosed");
  return false;
}

double QeGeCurve3dImpl::distanceTo(const QeGePoint3d&, const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve3dImpl::distanceTo");
  return 0.0;
}

bool QeGeCurve3dImpl::setInterval(const QeGeInterval&)
{
  notImplemented(u"QeGeCurve3dImpl::setInterval");
  return false;
}

QeGeCurve3dImpl& QeGeCurve3dImpl::reverseParam()
{
  notImplemented(u"QeGeCurve3dImpl::reverseParam");
  return *this;
}

double QeGeCurve3dImpl::paramOf(const QeGePoint3d&, const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve3dImpl::paramOf");
  return 0.0;
}

QeGePoint3d QeGeCurve3dImpl::closestPointTo(const QeGePoint3d& point, const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve3dImpl::closestPointTo");
  return point;
}

bool QeGeCurve3dImpl::isOn(const QeGePoint3d&, double&, const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve3dImpl::isOn");
  return false;
}

bool QeGeCurve3dImpl::isPeriodic(double&) const
{
  notImplemented(u"QeGeCurve3dImpl::isPeriodic");
  return false;
}

double QeGeCurve3dImpl::length(double, double, const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve3dImpl::length");
  return 0.0;
}

double QeGeCurve3dImpl::paramAtLength(double datumParam, double, bool, const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve3dImpl::paramAtLength");
  return datumParam;
}

void QeGeCurve3dImpl::getSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint3dArray& points,
                                      QeGeDoubleArray& params) const
{
  points.clear();
  params.clear();
  appendSamplePoints(fromParam, toParam, approxEps, points, params);
}

void QeGeCurve3dImpl::appendSamplePoints(double, double, double, QeGePoint3dArray&, QeGeDoubleArray&) const
{
  notImplemented(u"QeGeCurve3dImpl::appendSamplePoints");
}

void QeGeCurve3dImpl::boundBlock(QeGeBoundBlock3dImpl&) const
{
  notImplemented(u"QeGeCurve3dImpl::boundBlock");
}

void QeGeCurve3dImpl::getSamplePoints(int, QeGePoint3dArray&) const
{
  notImplemented(u"QeGeCurve3dImpl::getSamplePoints");
}

void QeGeCurve3dImpl::getPlane(QeGePlane&) const
{
  notImplemented(u"QeGeCurve3dImpl::getPlane");
}

int QeGeCurve3dImpl::numControlPoints() const
{
  notImplemented(u"QeGeCurve3dImpl::numControlPoints");
  return 0;
}

QeGePoint3d QeGeCurve3dImpl::controlPointAt(int) const
{
  notImplemented(u"QeGeCurve3dImpl::controlPointAt");
  return QeGePoint3d::kOrigin;
}

// ---------------------------------------------------------------------------

bool QeGeLinearEnt3dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kLinearEnt3d || QeGeCurve3dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeLinearEnt3dImpl::type() const { return QeGe::kLinearEnt3d; }

bool QeGeLinearEnt3dImpl::isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const
{
  if (!other || other->type() != type())
    return false;
  const auto* o = static_cast<const QeGeLinearEnt3dImpl*>(other);
  return m_point.isEqualTo(o->m_point, tol) && m_direction.isEqualTo(o->m_direction, tol);
}

QeGeEntity3dImpl& QeGeLinearEnt3dImpl::transformBy(const QeGeMatrix3d& m)
{
  const QeGePoint3d end = m_point + m_direction;
  m_point.transformBy(m);
  m_direction = QeGePoint3d(end).transformBy(m) - m_point;
  return *this;
}

QeGeLinearEnt3dImpl& QeGeLinearEnt3dImpl::set(const QeGePoint3d& point, const QeGeVector3d& vector)
{
  m_point = point;
  m_direction = vector;
  return *this;
}

QeGeLinearEnt3dImpl& QeGeLinearEnt3dImpl::set(const QeGePoint3d& point1, const QeGePoint3d& point2)
{
  m_point = point1;
  m_direction = point2 - point1;
  return *this;
}

double QeGeLinearEnt3dImpl::paramOf(const QeGePoint3d& point, const QeGeTolerance&) const
{
  const double dd = m_direction.lengthSqrd();
  if (dd == 0.0)
    return 0.0;
  return (point - m_point).dotProduct(m_direction) / dd;
}

QeGePoint3d QeGeLinearEnt3dImpl::evalPoint(double param) const
{
  return m_point + m_direction * param;
}

bool QeGeLinearEnt3dImpl::isWithinBounds(double, const QeGeTolerance&) const
{
  return true;
}

bool QeGeLinearEnt3dImpl::isOn(const QeGePoint3d& point, double& param, const QeGeTolerance& tol) const
{
  param = paramOf(point, tol);
  return isOn(point, tol);
}

QeGePoint3d QeGeLinearEnt3dImpl::closestPointTo(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  return evalPoint(clampParam(paramOf(point, tol)));
}

double QeGeLinearEnt3dImpl::length(double fromParam, double toParam, const QeGeTolerance&) const
{
  return std::fabs(toParam - fromParam) * m_direction.length();
}

double QeGeLinearEnt3dImpl::paramAtLength(double datumParam, double length, bool posParamDir,
                                          const QeGeTolerance&) const
{
  const double len = m_direction.length();
  if (len == 0.0)
    return datumParam;
  return posParamDir ? datumParam + length / len : datumParam - length / len;
}

void QeGeLinearEnt3dImpl::appendSamplePoints(double fromParam, double toParam, double, QeGePoint3dArray& points,
                                             QeGeDoubleArray& params) const
{
  // A straight piece needs its two ends only.
  points.append(evalPoint(fromParam));
  params.append(fromParam);
  if (toParam != fromParam) {
    points.append(evalPoint(toParam));
    params.append(toParam);
  }
}

void QeGeLinearEnt3dImpl::getSamplePoints(int numSample, QeGePoint3dArray& points) const
{
  QeGeInterval interval(1e-12);
  getInterval(interval);
  if (!interval.isBounded()) {
    notImplemented(u"QeGeLinearEnt3dImpl::getSamplePoints");
    return;
  }
  points.clear();
  if (numSample <= 0)
    return;
  if (numSample == 1) {
    points.append(evalPoint(interval.lowerBound()));
    return;
  }
  for (int i = 0; i < numSample; ++i)
    points.append(evalPoint(interval.lowerBound() + interval.length() * i / (numSample - 1)));
}

bool QeGeLinearEnt3dImpl::isOn(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  const double t = paramOf(point, tol);
  if (!evalPoint(t).isEqualTo(point, tol))
    return false;
  return isWithinBounds(t, tol);
}

double QeGeLinearEnt3dImpl::distanceTo(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  return point.distanceTo(closestPointTo(point, tol));
}

bool QeGeLinearEnt3dImpl::intersectWith(const QeGeLinearEnt3dImpl& other, QeGePoint3d& point,
                                        const QeGeTolerance& tol) const
{
  const QeGeVector3d& d1 = m_direction;
  const QeGeVector3d& d2 = other.m_direction;
  const QeGeVector3d n = d1.crossProduct(d2);
  const double nn = n.lengthSqrd();
  if (d1.isParallelTo(d2, tol) || nn == 0.0)
    return false;
  // Closest points of the two carrier lines.
  const QeGeVector3d w = other.m_point - m_point;
  const double t1 = w.crossProduct(d2).dotProduct(n) / nn;
  const double t2 = w.crossProduct(d1).dotProduct(n) / nn;
  const QeGePoint3d p1 = evalPoint(t1), p2 = other.evalPoint(t2);
  if (!p1.isEqualTo(p2, tol))
    return false;
  if (!isWithinBounds(t1, tol) || !other.isWithinBounds(t2, tol))
    return false;
  point = p1;
  return true;
}

bool QeGeLinearEnt3dImpl::intersectWith(const QeGePlanarEntImpl& plane, QeGePoint3d& point,
                                        const QeGeTolerance& tol) const
{
  return plane.intersectWith(*this, point, tol);
}

bool QeGeLinearEnt3dImpl::isParallelTo(const QeGePlanarEntImpl& plane, const QeGeTolerance& tol) const
{
  return plane.isParallelTo(*this, tol);
}

bool QeGeLinearEnt3dImpl::isParallelTo(const QeGeLinearEnt3dImpl& line, const QeGeTolerance& tol) const
{
  return m_direction.isParallelTo(line.m_direction, tol);
}

QeGeVector3d QeGeLinearEnt3dImpl::direction() const
{
  QeGeVector3d d(m_direction);
  int status;
  d.normalize(QeGeContext::gTol, status);
  return d;
}

// ---------------------------------------------------------------------------

bool QeGeLine3dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kLine3d || QeGeLinearEnt3dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeLine3dImpl::type() const { return QeGe::kLine3d; }

QeGeEntity3dImpl* QeGeLine3dImpl::copy() const { return new QeGeLine3dImpl(*this); }

void QeGeLine3dImpl::getInterval(QeGeInterval& interval) const { interval.set(); }

QeGeCurve3dImpl& QeGeLine3dImpl::reverseParam()
{
  m_direction = -m_direction;
  return *this;
}

// ---------------------------------------------------------------------------

bool QeGeLineSeg3dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kLineSeg3d || QeGeLinearEnt3dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeLineSeg3dImpl::type() const { return QeGe::kLineSeg3d; }

QeGeEntity3dImpl* QeGeLineSeg3dImpl::copy() const { return new QeGeLineSeg3dImpl(*this); }

void QeGeLineSeg3dImpl::getInterval(QeGeInterval& interval) const { interval.set(0.0, 1.0); }

bool QeGeLineSeg3dImpl::hasStartPoint(QeGePoint3d& point) const
{
  point = startPoint();
  return true;
}

bool QeGeLineSeg3dImpl::hasEndPoint(QeGePoint3d& point) const
{
  point = endPoint();
  return true;
}

bool QeGeLineSeg3dImpl::isWithinBounds(double param, const QeGeTolerance& tol) const
{
  if (param >= 0.0 && param <= 1.0)
    return true;
  const QeGePoint3d p = evalPoint(param);
  return p.isEqualTo(startPoint(), tol) || p.isEqualTo(endPoint(), tol);
}

double QeGeLineSeg3dImpl::clampParam(double param) const
{
  return std::clamp(param, 0.0, 1.0);
}

bool QeGeLineSeg3dImpl::setInterval(const QeGeInterval& interval)
{
  if (!interval.isBounded())
    return false;
  const QeGePoint3d start = evalPoint(interval.lowerBound()), end = evalPoint(interval.upperBound());
  set(start, end);
  return true;
}

QeGeCurve3dImpl& QeGeLineSeg3dImpl::reverseParam()
{
  m_point = endPoint();
  m_direction = -m_direction;
  return *this;
}

void QeGeLineSeg3dImpl::boundBlock(QeGeBoundBlock3dImpl& block) const
{
  block.set(startPoint(), endPoint());
}

// ---------------------------------------------------------------------------

bool QeGePointOnCurve3dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kPointOnCurve3d || id == QeGe::kPointEnt3d || QeGeEntity3dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGePointOnCurve3dImpl::type() const { return QeGe::kPointOnCurve3d; }

QeGeEntity3dImpl* QeGePointOnCurve3dImpl::copy() const { return new QeGePointOnCurve3dImpl(*this); }

QeGePoint3d QeGePointOnCurve3dImpl::point() const
{
  if (!m_curve) {
    qeGeReportError(QeGe::kNotInitialized);
    return QeGePoint3d(0.0, 0.0, 0.0);
  }
  return m_curve->evalPoint(m_param);
}
