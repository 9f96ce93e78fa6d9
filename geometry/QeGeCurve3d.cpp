#include "geometry/QeGeBoundBlock3d.h"
#include "geometry/QeGeBoundBlock3dImpl.h"
#include "geometry/QeGeCurve3d.h"
#include "geometry/QeGeCurve3dImpl.h"
#include "geometry/QeGeLine3d.h"
#include "geometry/QeGeLineSeg3d.h"
#include "geometry/QeGePlanarEnt.h"
#include "geometry/QeGePlanarEntImpl.h"
#include "geometry/QeGePlane.h"
#include "geometry/QeGePointOnCurve3d.h"

void QeGeCurve3d::getInterval(QeGeInterval& interval) const { implAs<QeGeCurve3dImpl>()->getInterval(interval); }
QeGePoint3d QeGeCurve3d::evalPoint(double param) const { return implAs<QeGeCurve3dImpl>()->evalPoint(param); }
bool QeGeCurve3d::hasStartPoint(QeGePoint3d& point) const { return implAs<QeGeCurve3dImpl>()->hasStartPoint(point); }
bool QeGeCurve3d::hasEndPoint(QeGePoint3d& point) const { return implAs<QeGeCurve3dImpl>()->hasEndPoint(point); }
bool QeGeCurve3d::isClosed(const QeGeTolerance& tol) const { return implAs<QeGeCurve3dImpl>()->isClosed(tol); }

double QeGeCurve3d::distanceTo(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  return implAs<QeGeCurve3dImpl>()->distanceTo(point, tol);
}

void QeGeCurve3d::getInterval(QeGeInterval& interval, QeGePoint3d& startPoint, QeGePoint3d& endPoint) const
{
  const auto* c = implAs<QeGeCurve3dImpl>();
  c->getInterval(interval);
  if (interval.isBoundedBelow())
    startPoint = c->evalPoint(interval.lowerBound());
  if (interval.isBoundedAbove())
    endPoint = c->evalPoint(interval.upperBound());
}

bool QeGeCurve3d::setInterval(const QeGeInterval& interval) { return implAs<QeGeCurve3dImpl>()->setInterval(interval); }

QeGeCurve3d& QeGeCurve3d::reverseParam()
{
  implAs<QeGeCurve3dImpl>()->reverseParam();
  return *this;
}

double QeGeCurve3d::paramOf(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  return implAs<QeGeCurve3dImpl>()->paramOf(point, tol);
}

QeGePoint3d QeGeCurve3d::closestPointTo(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  return implAs<QeGeCurve3dImpl>()->closestPointTo(point, tol);
}

bool QeGeCurve3d::isOn(const QeGePoint3d& point, double& param, const QeGeTolerance& tol) const
{
  return implAs<QeGeCurve3dImpl>()->isOn(point, param, tol);
}

bool QeGeCurve3d::isPeriodic(double& period) const { return implAs<QeGeCurve3dImpl>()->isPeriodic(period); }

double QeGeCurve3d::length(double fromParam, double toParam, const QeGeTolerance& tol) const
{
  return implAs<QeGeCurve3dImpl>()->length(fromParam, toParam, tol);
}

double QeGeCurve3d::length(const QeGeTolerance& tol) const
{
  QeGeInterval interval(1e-12);
  getInterval(interval);
  if (!interval.isBounded())
    qeGeReportError(QeGe::kNotImplemented);
  return length(interval.lowerBound(), interval.upperBound(), tol);
}

double QeGeCurve3d::paramAtLength(double datumParam, double length, bool posParamDir, const QeGeTolerance& tol) const
{
  return implAs<QeGeCurve3dImpl>()->paramAtLength(datumParam, length, posParamDir, tol);
}

void QeGeCurve3d::getSamplePoints(int numSample, QeGePoint3dArray& points) const
{
  implAs<QeGeCurve3dImpl>()->getSamplePoints(numSample, points);
}

void QeGeCurve3d::getSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint3dArray& points,
                                  QeGeDoubleArray& params) const
{
  implAs<QeGeCurve3dImpl>()->getSamplePoints(fromParam, toParam, approxEps, points, params);
}

void QeGeCurve3d::getSamplePoints(const QeGeInterval& interval, double approxEps, QeGePoint3dArray& points,
                                  QeGeDoubleArray& params) const
{
  getSamplePoints(interval.lowerBound(), interval.upperBound(), approxEps, points, params);
}

void QeGeCurve3d::appendSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint3dArray& points,
                                     QeGeDoubleArray& params) const
{
  implAs<QeGeCurve3dImpl>()->appendSamplePoints(fromParam, toParam, approxEps, points, &params);
}

void QeGeCurve3d::appendSamplePoints(const QeGeInterval& interval, double approxEps, QeGePoint3dArray& points,
                                     QeGeDoubleArray& params) const
{
  appendSamplePoints(interval.lowerBound(), interval.upperBound(), approxEps, points, params);
}

QeGeBoundBlock3d& QeGeCurve3d::boundBlock(QeGeBoundBlock3d& block) const
{
  implAs<QeGeCurve3dImpl>()->boundBlock(*static_cast<QeGeBoundBlock3dImpl*>(block.impl()));
  return block;
}

// ---------------------------------------------------------------------------

namespace {
const QeGeLinearEnt3dImpl& linearImpl(const QeGeLinearEnt3d& line)
{
  return *static_cast<const QeGeLinearEnt3dImpl*>(line.impl());
}
} // namespace

bool QeGeLinearEnt3d::isOn(const QeGeEntity3d& entity, const QeGeTolerance& tol) const
{
  return implAs<QeGeLinearEnt3dImpl>()->isOn(entity, tol);
}

bool QeGeLinearEnt3d::intersectWith(const QeGeLinearEnt3d& line, QeGePoint3d& point, const QeGeTolerance& tol) const
{
  return implAs<QeGeLinearEnt3dImpl>()->intersectWith(linearImpl(line), point, tol);
}

bool QeGeLinearEnt3d::intersectWith(const QeGePlanarEnt& plane, QeGePoint3d& point, const QeGeTolerance& tol) const
{
  return implAs<QeGeLinearEnt3dImpl>()->intersectWith(*static_cast<QeGePlanarEntImpl*>(plane.impl()), point, tol);
}

bool QeGeLinearEnt3d::projIntersectWith(const QeGeLinearEnt3d& line, const QeGeVector3d& projDir,
                                        QeGePoint3d& pntOnThis, QeGePoint3d& pntOnOther,
                                        const QeGeTolerance& tol) const
{
  return implAs<QeGeLinearEnt3dImpl>()->projIntersectWith(line, projDir, pntOnThis, pntOnOther, tol);
}

bool QeGeLinearEnt3d::overlap(const QeGeLinearEnt3d& line, QeGeLineSeg3d& overlap, const QeGeTolerance& tol) const
{
  return implAs<QeGeLinearEnt3dImpl>()->overlap(line, overlap, tol);
}

bool QeGeLinearEnt3d::isParallelTo(const QeGeEntity3d& entity, const QeGeTolerance& tol) const
{
  return implAs<QeGeLinearEnt3dImpl>()->isParallelTo(entity, tol);
}

bool QeGeLinearEnt3d::isParallelTo(const QeGePlanarEnt& plane, const QeGeTolerance& tol) const
{
  return implAs<QeGeLinearEnt3dImpl>()->isParallelTo(*static_cast<QeGePlanarEntImpl*>(plane.impl()), tol);
}

bool QeGeLinearEnt3d::isParallelTo(const QeGeLinearEnt3d& line, const QeGeTolerance& tol) const
{
  return implAs<QeGeLinearEnt3dImpl>()->isParallelTo(linearImpl(line), tol);
}

bool QeGeLinearEnt3d::isPerpendicularTo(const QeGeEntity3d& entity, const QeGeTolerance& tol) const
{
  return implAs<QeGeLinearEnt3dImpl>()->isPerpendicularTo(entity, tol);
}

bool QeGeLinearEnt3d::isPerpendicularTo(const QeGeLinearEnt3d& line, const QeGeTolerance& tol) const
{
  return implAs<QeGeLinearEnt3dImpl>()->isPerpendicularTo(line, tol);
}

bool QeGeLinearEnt3d::isColinearTo(const QeGeLinearEnt3d& line, const QeGeTolerance& tol) const
{
  return implAs<QeGeLinearEnt3dImpl>()->isColinearTo(line, tol);
}

QeGePlane& QeGeLinearEnt3d::getPerpPlane(const QeGePoint3d& point, QeGePlane& plane) const
{
  implAs<QeGeLinearEnt3dImpl>()->getPerpPlane(point, plane);
  return plane;
}

QeGePoint3d QeGeLinearEnt3d::pointOnLine() const { return implAs<QeGeLinearEnt3dImpl>()->pointOnLine(); }
QeGeVector3d QeGeLinearEnt3d::direction() const { return implAs<QeGeLinearEnt3dImpl>()->direction(); }

QeGeLine3d& QeGeLinearEnt3d::getLine(QeGeLine3d& line) const
{
  implAs<QeGeLinearEnt3dImpl>()->getLine(line);
  return line;
}

// ---------------------------------------------------------------------------

QeGeLine3d::QeGeLine3d() { setImpl(new QeGeLine3dImpl()); }

QeGeLine3d::QeGeLine3d(const QeGePoint3d& point, const QeGeVector3d& vector)
{
  setImpl(new QeGeLine3dImpl(point, vector));
}

QeGeLine3d::QeGeLine3d(const QeGePoint3d& point1, const QeGePoint3d& point2)
{
  setImpl(new QeGeLine3dImpl(point1, point2));
}

QeGeLine3d& QeGeLine3d::operator=(const QeGeLine3d& other)
{
  if (this == &other)
    return *this;
  if (bothOfType(other, QeGe::kLine3d))
    *implAs<QeGeLine3dImpl>() = *other.implAs<QeGeLine3dImpl>();
  else
    QeGeEntity3d::operator=(other);
  return *this;
}

QeGeLine3d& QeGeLine3d::set(const QeGePoint3d& point, const QeGeVector3d& vector)
{
  implAs<QeGeLine3dImpl>()->set(point, vector);
  return *this;
}

QeGeLine3d& QeGeLine3d::set(const QeGePoint3d& point1, const QeGePoint3d& point2)
{
  implAs<QeGeLine3dImpl>()->set(point1, point2);
  return *this;
}

QeGePointOnCurve3d QeGeLine3d::getClosestPointTo(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  QeGePointOnCurve3d result(*this);
  implAs<QeGeLine3dImpl>()->getClosestPointTo(point, result, tol);
  return result;
}

// ---------------------------------------------------------------------------

QeGeLineSeg3d::QeGeLineSeg3d() { setImpl(new QeGeLineSeg3dImpl()); }

QeGeLineSeg3d::QeGeLineSeg3d(const QeGePoint3d& start, const QeGePoint3d& end)
{
  setImpl(new QeGeLineSeg3dImpl(start, end));
}

QeGeLineSeg3d::QeGeLineSeg3d(const QeGePoint3d& point, const QeGeVector3d& vector)
{
  setImpl(new QeGeLineSeg3dImpl(point, vector));
}

QeGeLineSeg3d& QeGeLineSeg3d::set(const QeGePoint3d& start, const QeGePoint3d& end)
{
  implAs<QeGeLineSeg3dImpl>()->set(start, end);
  return *this;
}

QeGeLineSeg3d& QeGeLineSeg3d::set(const QeGePoint3d& point, const QeGeVector3d& vector)
{
  implAs<QeGeLineSeg3dImpl>()->set(point, vector);
  return *this;
}

QeGeLineSeg3d& QeGeLineSeg3d::set(const QeGeCurve3d& curve, const QeGePoint3d& point, double& param, bool& success)
{
  implAs<QeGeLineSeg3dImpl>()->set(curve, point, param, success);
  return *this;
}

QeGeLineSeg3d& QeGeLineSeg3d::set(const QeGeCurve3d& curve1, const QeGeCurve3d& curve2, double& param1,
                                  double& param2, bool& success)
{
  implAs<QeGeLineSeg3dImpl>()->set(curve1, curve2, param1, param2, success);
  return *this;
}

QeGePlane& QeGeLineSeg3d::getBisector(QeGePlane& plane) const
{
  implAs<QeGeLineSeg3dImpl>()->getBisector(plane);
  return plane;
}

QeGePoint3d QeGeLineSeg3d::startPoint() const { return implAs<QeGeLineSeg3dImpl>()->startPoint(); }
QeGePoint3d QeGeLineSeg3d::midPoint() const { return implAs<QeGeLineSeg3dImpl>()->midPoint(); }
QeGePoint3d QeGeLineSeg3d::endPoint() const { return implAs<QeGeLineSeg3dImpl>()->endPoint(); }

// ---------------------------------------------------------------------------

QeGePointOnCurve3d::QeGePointOnCurve3d() { setImpl(new QeGePointOnCurve3dImpl()); }

QeGePointOnCurve3d::QeGePointOnCurve3d(const QeGeCurve3d& curve, double param)
{
  setImpl(new QeGePointOnCurve3dImpl());
  implAs<QeGePointOnCurve3dImpl>()->setCurve(&curve);
  implAs<QeGePointOnCurve3dImpl>()->setParameter(param);
}

const QeGeCurve3d* QeGePointOnCurve3d::curve() const { return implAs<QeGePointOnCurve3dImpl>()->curve(); }
double QeGePointOnCurve3d::parameter() const { return implAs<QeGePointOnCurve3dImpl>()->parameter(); }
QeGePoint3d QeGePointOnCurve3d::point() const { return implAs<QeGePointOnCurve3dImpl>()->point(); }

QeGePoint3d QeGePointOnCurve3d::point(double param)
{
  setParameter(param);
  return point();
}

QeGePointOnCurve3d& QeGePointOnCurve3d::setCurve(const QeGeCurve3d& curve)
{
  implAs<QeGePointOnCurve3dImpl>()->setCurve(&curve);
  return *this;
}

QeGePointOnCurve3d& QeGePointOnCurve3d::setParameter(double param)
{
  implAs<QeGePointOnCurve3dImpl>()->setParameter(param);
  return *this;
}

bool QeGeCurve3d::isPlanar(QeGePlane& plane, const QeGeTolerance& tol) const
{
  return implAs<QeGeCurve3dImpl>()->isPlanar(plane, tol);
}

bool QeGeCurve3d::isLinear(QeGeLine3d& line, const QeGeTolerance& tol) const
{
  return implAs<QeGeCurve3dImpl>()->isLinear(line, tol);
}

bool QeGeCurve3d::isCoplanarWith(const QeGeCurve3d& curve, QeGePlane& plane, const QeGeTolerance& tol) const
{
  return implAs<QeGeCurve3dImpl>()->isCoplanarWith(curve, plane, tol);
}

bool QeGeCurve3d::area(double startParam, double endParam, double& value, const QeGeTolerance& tol) const
{
  return implAs<QeGeCurve3dImpl>()->area(startParam, endParam, value, tol);
}

QeGeBoundBlock3d QeGeCurve3d::orthoBoundBlock() const { return implAs<QeGeCurve3dImpl>()->orthoBoundBlock(); }

QeGeBoundBlock3d QeGeCurve3d::orthoBoundBlock(const QeGeInterval& range) const
{
  return implAs<QeGeCurve3dImpl>()->orthoBoundBlock(range);
}

void QeGeCurve3d::getSplitCurves(double param, QeGeCurve3d*& piece1, QeGeCurve3d*& piece2) const
{
  implAs<QeGeCurve3dImpl>()->getSplitCurves(param, piece1, piece2);
}

void QeGeCurve3d::getClosestPointTo(const QeGePoint3d& point, QeGePointOnCurve3d& pntOnCrv,
                                    const QeGeTolerance& tol) const
{
  pntOnCrv.setCurve(*this);
  implAs<QeGeCurve3dImpl>()->getClosestPointTo(point, pntOnCrv, tol);
}

void QeGeCurve3d::getClosestPointTo(const QeGeCurve3d& other, QeGePointOnCurve3d& pntOnThis,
                                    QeGePointOnCurve3d& pntOnOther, const QeGeTolerance& tol) const
{
  pntOnThis.setCurve(*this);
  pntOnOther.setCurve(other);
  implAs<QeGeCurve3dImpl>()->getClosestPointTo(other, pntOnThis, pntOnOther, tol);
}

QeGePoint3d QeGeCurve3d::evalPoint(double param, int numDeriv, QeGeVector3dArray& derivatives) const
{
  return implAs<QeGeCurve3dImpl>()->evalPoint(param, numDeriv, derivatives);
}

QeGeEntity3d* QeGeCurve3d::project(const QeGePlane& plane, const QeGeVector3d& projectDirection,
                                   const QeGeTolerance& tol) const
{
  return implAs<QeGeCurve3dImpl>()->project(plane, projectDirection, tol);
}

QeGeEntity3d* QeGeCurve3d::orthoProject(const QeGePlane& plane, const QeGeTolerance& tol) const
{
  return implAs<QeGeCurve3dImpl>()->orthoProject(plane, tol);
}
