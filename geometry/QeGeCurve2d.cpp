/*
 * Implements the 2D curve base class and its line and segment types as thin wrappers over
 * implementation objects. Curve queries go through QeGeCurve2dImpl, so they serve any derived
 * curve, while linear queries use QeGeLinearEnt2dImpl. The little logic kept here concerns
 * clearing output arrays, tying a result point to its curve, deriving directions from points, and
 * making sure an object holds the right implementation before it is changed.
 */
#include "geometry/QeGeCurve2d.h"
#include "geometry/QeGeCurve2dImpl.h"
#include "geometry/QeGeLine2d.h"
#include "geometry/QeGeLineSeg2d.h"
#include "geometry/QeGePointOnCurve2d.h"

void QeGeCurve2d::getInterval(QeGeInterval& interval) const { implAs<QeGeCurve2dImpl>()->getInterval(interval); }
QeGePoint2d QeGeCurve2d::evalPoint(double param) const { return implAs<QeGeCurve2dImpl>()->evalPoint(param); }

double QeGeCurve2d::paramOf(const QeGePoint2d& point, const QeGeTolerance& tol) const
{
  return implAs<QeGeCurve2dImpl>()->paramOf(point, tol);
}

double QeGeCurve2d::distanceTo(const QeGePoint2d& point, const QeGeTolerance& tol) const
{
  return implAs<QeGeCurve2dImpl>()->distanceTo(point, tol);
}

bool QeGeCurve2d::isClosed(const QeGeTolerance& tol) const { return implAs<QeGeCurve2dImpl>()->isClosed(tol); }
bool QeGeCurve2d::hasStartPoint(QeGePoint2d& point) const { return implAs<QeGeCurve2dImpl>()->hasStartPoint(point); }
bool QeGeCurve2d::hasEndPoint(QeGePoint2d& point) const { return implAs<QeGeCurve2dImpl>()->hasEndPoint(point); }

// Measures between two parameters; the overload below takes no range and leaves its choice to the
// implementation.
double QeGeCurve2d::length(double fromParam, double toParam, const QeGeTolerance& tol) const
{
  return implAs<QeGeCurve2dImpl>()->length(fromParam, toParam, tol);
}

double QeGeCurve2d::length(const QeGeTolerance& tol) const { return implAs<QeGeCurve2dImpl>()->length(tol); }

// Replaces the contents of both arrays, whereas appendSamplePoints adds to them. Use the append
// form to collect several curves or intervals into one list.
void QeGeCurve2d::getSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint2dArray& points,
                                  QeGeDoubleArray& params) const
{
  points.clear();
  params.clear();
  appendSamplePoints(fromParam, toParam, approxEps, points, params);
}

void QeGeCurve2d::appendSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint2dArray& points,
                                     QeGeDoubleArray& params) const
{
  // The implementation takes the parameter list by pointer, while this interface always supplies
  // one.
  implAs<QeGeCurve2dImpl>()->appendSamplePoints(fromParam, toParam, approxEps, points, &params);
}

void QeGeCurve2d::appendSamplePoints(const QeGeInterval& interval, double approxEps, QeGePoint2dArray& points,
                                     QeGeDoubleArray& params) const
{
  // Both bounds are read directly, so the interval should be bounded at each end.
  appendSamplePoints(interval.lowerBound(), interval.upperBound(), approxEps, points, params);
}

// Unlike the range-based form, this one does not clear the array here; how existing points are
// treated is up to the implementation.
void QeGeCurve2d::getSamplePoints(int numSample, QeGePoint2dArray& points) const
{
  implAs<QeGeCurve2dImpl>()->getSamplePoints(numSample, points);
}

// Changes this curve itself rather than returning a reversed copy. Parameters obtained before the
// call should be computed again.
QeGeCurve2d& QeGeCurve2d::reverseParam()
{
  implAs<QeGeCurve2dImpl>()->reverseParam();
  return *this;
}

QeGePoint2d QeGeCurve2d::closestPointTo(const QeGePoint2d& point, const QeGeTolerance& tol) const
{
  return implAs<QeGeCurve2dImpl>()->closestPointTo(point, tol);
}

void QeGeCurve2d::getClosestPointTo(const QeGePoint2d& point, QeGePointOnCurve2d& pntOnCrv,
                                    const QeGeTolerance& tol) const
{
  // The result must be tied to this curve before the search fills it in. In the other order, the
  // found position would be stored while the object still referred to its previous curve.
  pntOnCrv.setCurve(*this);
  implAs<QeGeCurve2dImpl>()->getClosestPointTo(point, pntOnCrv, tol);
}

// Takes a point and also reports a parameter through param, whereas the overload below starts from
// a parameter and only answers yes or no.
bool QeGeCurve2d::isOn(const QeGePoint2d& point, double& param, const QeGeTolerance& tol) const
{
  return implAs<QeGeCurve2dImpl>()->isOn(point, param, tol);
}

bool QeGeCurve2d::isOn(double param, const QeGeTolerance& tol) const
{
  return implAs<QeGeCurve2dImpl>()->isOn(param, tol);
}

double QeGeCurve2d::paramAtLength(double datumParam, double length, bool posParamDir,
                                  const QeGeTolerance& tol) const
{
  return implAs<QeGeCurve2dImpl>()->paramAtLength(datumParam, length, posParamDir, tol);
}

// The area comes back through value, leaving the return value free to report success; test it
// before using the number.
bool QeGeCurve2d::area(double startParam, double endParam, double& value, const QeGeTolerance& tol) const
{
  return implAs<QeGeCurve2dImpl>()->area(startParam, endParam, value, tol);
}

bool QeGeCurve2d::isLinear(QeGeLine2d& line, const QeGeTolerance& tol) const
{
  return implAs<QeGeCurve2dImpl>()->isLinear(line, tol);
}

bool QeGeCurve2d::isPeriodic(double& period) const { return implAs<QeGeCurve2dImpl>()->isPeriodic(period); }
QeGeBoundBlock2d QeGeCurve2d::boundBlock() const { return implAs<QeGeCurve2dImpl>()->boundBlock(); }
QeGeBoundBlock2d QeGeCurve2d::orthoBoundBlock() const { return implAs<QeGeCurve2dImpl>()->orthoBoundBlock(); }

// Both pointers are passed by reference and overwritten by the implementation, so they should not
// hold the only pointer to an existing curve on entry.
void QeGeCurve2d::getSplitCurves(double param, QeGeCurve2d*& piece1, QeGeCurve2d*& piece2) const
{
  implAs<QeGeCurve2dImpl>()->getSplitCurves(param, piece1, piece2);
}

// ---------------------------------------------------------------------------

bool QeGeLinearEnt2d::intersectWith(const QeGeLinearEnt2d& line, QeGePoint2d& point, const QeGeTolerance& tol) const
{
  // Both lines are handled as QeGeLinearEnt2dImpl, so lines and segments can be mixed freely. The
  // cast relies on the parameter type and checks nothing at run time.
  return implAs<QeGeLinearEnt2dImpl>()->intersectWith(*static_cast<QeGeLinearEnt2dImpl*>(line.impl()), point, tol);
}

bool QeGeLinearEnt2d::isParallelTo(const QeGeLinearEnt2d& line, const QeGeTolerance& tol) const
{
  return implAs<QeGeLinearEnt2dImpl>()->isParallelTo(*static_cast<QeGeLinearEnt2dImpl*>(line.impl()), tol);
}

QeGePoint2d QeGeLinearEnt2d::pointOnLine() const { return implAs<QeGeLinearEnt2dImpl>()->pointOnLine(); }
QeGeVector2d QeGeLinearEnt2d::direction() const { return implAs<QeGeLinearEnt2dImpl>()->direction(); }

QeGeLine2d& QeGeLinearEnt2d::getPerpLine(const QeGePoint2d& point, QeGeLine2d& perpLine) const
{
  // Swapping the components and negating one gives a zero dot product with d: the direction (1,0)
  // becomes (0,-1), a clockwise quarter turn. Because d is a copy, perpLine may even be this same
  // line.
  const QeGeVector2d d = direction();
  return perpLine.set(point, QeGeVector2d(d.y, -d.x));
}

// ---------------------------------------------------------------------------

QeGeLine2d::QeGeLine2d() { setImpl(new QeGeLine2dImpl()); }
QeGeLine2d::QeGeLine2d(const QeGePoint2d& point, const QeGeVector2d& vector) { setImpl(new QeGeLine2dImpl(point, vector)); }

QeGeLine2d::QeGeLine2d(const QeGePoint2d& point1, const QeGePoint2d& point2)
{
  // The direction is the difference of the points and is not scaled here: (1,1) and (4,5) give
  // (3,4). Equal points pass on a zero vector.
  setImpl(new QeGeLine2dImpl(point1, point2 - point1));
}

QeGeLine2d& QeGeLine2d::set(const QeGePoint2d& point, const QeGeVector2d& vector)
{
  // The object may hold an implementation that is not a line, and casting that to QeGeLine2dImpl
  // would be invalid. In that case a new one is installed; otherwise the existing one is updated
  // in place.
  if (!isDerivedFrom(QeGe::kLine2d))
    setImpl(new QeGeLine2dImpl(point, vector));
  else
    implAs<QeGeLine2dImpl>()->set(point, vector);
  return *this;
}

QeGeLine2d& QeGeLine2d::set(const QeGePoint2d& point1, const QeGePoint2d& point2)
{
  // Going through the other overload keeps the check of the implementation type in one place.
  return set(point1, point2 - point1);
}

// ---------------------------------------------------------------------------

QeGeLineSeg2d::QeGeLineSeg2d() { setImpl(new QeGeLineSeg2dImpl()); }

// Accepts any linear entity and lets the segment implementation derive its ends from it.
QeGeLineSeg2d::QeGeLineSeg2d(const QeGeLinearEnt2d& line)
{
  setImpl(new QeGeLineSeg2dImpl(*static_cast<QeGeLinearEnt2dImpl*>(line.impl())));
}

QeGeLineSeg2d::QeGeLineSeg2d(const QeGePoint2d& start, const QeGePoint2d& end)
{
  setImpl(new QeGeLineSeg2dImpl(start, end));
}

QeGeLineSeg2d& QeGeLineSeg2d::operator=(const QeGeLineSeg2d& other)
{
  if (this == &other)
    return *this;
  // The direct copy needs a segment implementation on both sides, so other combinations are left
  // to the base class assignment.
  if (bothOfType(other, QeGe::kLineSeg2d))
    *implAs<QeGeLineSeg2dImpl>() = *other.implAs<QeGeLineSeg2dImpl>();
  else
    QeGeEntity2d::operator=(other);
  return *this;
}

QeGeLineSeg2d& QeGeLineSeg2d::set(const QeGePoint2d& start, const QeGePoint2d& end)
{
  // Here the implementation is cast without a type test, so the object must already hold a
  // QeGeLineSeg2dImpl.
  implAs<QeGeLineSeg2dImpl>()->set(start, end);
  return *this;
}

QeGePoint2d QeGeLineSeg2d::startPoint() const { return implAs<QeGeLineSeg2dImpl>()->startPoint(); }
QeGePoint2d QeGeLineSeg2d::midPoint() const { return implAs<QeGeLineSeg2dImpl>()->midPoint(); }
QeGePoint2d QeGeLineSeg2d::endPoint() const { return implAs<QeGeLineSeg2dImpl>()->endPoint(); }
