/*
 * Public face of the 2D spline: the curve data lives in a QeGe_NurbCurve2dImpl, and the methods
 * here pass calls to it. Calls take one of three paths. Definition, evaluation range and
 * intersection go to the 2D implementation itself; fit data edits, knot changes and trimming go on
 * to the 3D curve it holds, with points and tangents lifted to z = 0; the rest report through
 * qeGeNotImplemented and give a neutral result. Methods that return the curve can be chained but
 * carry no sign of failure, while the bool ones should be checked.
 */
#include "geometry/QeGeNurbCurve2d.h"

#include "geometry/QeGeLine2d.h"
#include "geometry/QeGeNotImplemented.h"
#include "geometry/curves/QeGe_NurbCurve2dImpl.h"
#include "geometry/curves/QeGe_NurbCurve3dImpl.h"

// Each constructor has to install an implementation, because the other methods dereference it
// without a null check.
QeGeNurbCurve2d::QeGeNurbCurve2d() { setImpl(new QeGe_NurbCurve2dImpl()); }

QeGeNurbCurve2d::QeGeNurbCurve2d(const QeGeNurbCurve2d& other)
{
  // The base class is default-constructed here, not copied, so the body must install an
  // implementation. It gets a new object copied from the other curve's, rather than the same
  // pointer.
  setImpl(new QeGe_NurbCurve2dImpl(*other.implAs<QeGe_NurbCurve2dImpl>()));
}

QeGeNurbCurve2d& QeGeNurbCurve2d::operator=(const QeGeNurbCurve2d& other)
{
  // Assigns into the implementation this curve already has instead of replacing it; assigning a
  // curve to itself does nothing.
  if (this != &other)
    *implAs<QeGe_NurbCurve2dImpl>() = *other.implAs<QeGe_NurbCurve2dImpl>();
  return *this;
}

QeGeNurbCurve2d& QeGeNurbCurve2d::set(int degree, const QeGeKnotVector& knots, const QeGePoint2dArray& controlPoints,
                                      const QeGeDoubleArray& weights, bool isPeriodic)
{
  implAs<QeGe_NurbCurve2dImpl>()->set(degree, knots, controlPoints, weights, isPeriodic);
  return *this;
}

QeGeNurbCurve2d& QeGeNurbCurve2d::setWithFitData(int degree, const QeGeKnotVector& knots,
                                                 const QeGePoint2dArray& controlPoints, const QeGeDoubleArray& weights,
                                                 bool isPeriodic, const QeGePoint2dArray& fitPoints,
                                                 const QeGeVector2d& startTangent, const QeGeVector2d& endTangent)
{
  implAs<QeGe_NurbCurve2dImpl>()->setWithFitData(degree, knots, controlPoints, weights, isPeriodic, fitPoints,
                                                 startTangent, endTangent);
  return *this;
}

int QeGeNurbCurve2d::degree() const { return implAs<QeGe_NurbCurve2dImpl>()->degree(); }
int QeGeNurbCurve2d::numKnots() const { return implAs<QeGe_NurbCurve2dImpl>()->numKnots(); }
// Returns a reference, not a copy: take a copy first if the old knots are still needed after an
// edit.
const QeGeKnotVector& QeGeNurbCurve2d::knots() const { return implAs<QeGe_NurbCurve2dImpl>()->knots(); }
QeGePoint2d QeGeNurbCurve2d::controlPointAt(int index) const
{
  return implAs<QeGe_NurbCurve2dImpl>()->controlPointAt(index);
}
bool QeGeNurbCurve2d::hasFitData() const { return implAs<QeGe_NurbCurve2dImpl>()->hasFitData(); }
int QeGeNurbCurve2d::numFitPoints() const { return implAs<QeGe_NurbCurve2dImpl>()->numFitPoints(); }
bool QeGeNurbCurve2d::getFitPointAt(int index, QeGePoint2d& point) const
{
  // Test the result before using the point, which is meaningful only on true.
  return implAs<QeGe_NurbCurve2dImpl>()->getFitPointAt(index, point);
}
double QeGeNurbCurve2d::weightAt(int index) const { return implAs<QeGe_NurbCurve2dImpl>()->weightAt(index); }
QeGeNurbCurve2d& QeGeNurbCurve2d::setWeightAt(int index, double weight)
{
  implAs<QeGe_NurbCurve2dImpl>()->setWeightAt(index, weight);
  return *this;
}
bool QeGeNurbCurve2d::getFitTangents(QeGeVector2d& start, QeGeVector2d& end) const
{
  return implAs<QeGe_NurbCurve2dImpl>()->getFitTangents(start, end);
}
double QeGeNurbCurve2d::startParam() const { return implAs<QeGe_NurbCurve2dImpl>()->startParam(); }
double QeGeNurbCurve2d::endParam() const { return implAs<QeGe_NurbCurve2dImpl>()->endParam(); }

bool QeGeNurbCurve2d::isRational() const { return implAs<QeGe_NurbCurve2dImpl>()->isRational(); }

bool QeGeNurbCurve2d::addControlPointAt(double t, const QeGePoint2d& point, double weight)
{
  return implAs<QeGe_NurbCurve2dImpl>()->addControlPointAt(t, point, weight);
}

bool QeGeNurbCurve2d::deleteControlPointAt(int index)
{
  return implAs<QeGe_NurbCurve2dImpl>()->deleteControlPointAt(index);
}

QeGeNurbCurve2d& QeGeNurbCurve2d::joinWith(const QeGeNurbCurve2d& other)
{
  implAs<QeGe_NurbCurve2dImpl>()->joinWith(*other.implAs<QeGe_NurbCurve2dImpl>());
  return *this;
}

QeGeNurbCurve2d& QeGeNurbCurve2d::makeRational(double weight)
{
  implAs<QeGe_NurbCurve2dImpl>()->makeRational(weight);
  return *this;
}

QeGeNurbCurve2d& QeGeNurbCurve2d::makeClosed()
{
  implAs<QeGe_NurbCurve2dImpl>()->makeClosed();
  return *this;
}

QeGeNurbCurve2d& QeGeNurbCurve2d::makePeriodic()
{
  implAs<QeGe_NurbCurve2dImpl>()->makePeriodic();
  return *this;
}

bool QeGeNurbCurve2d::intersectWith(const QeGeLine2d& line, QeGePoint2dArray& points, const QeGeTolerance& tol,
                                    QeGeDoubleArray* params) const
{
  // A null params, the default, means the caller wants the points without their curve parameters.
  return implAs<QeGe_NurbCurve2dImpl>()->intersectWith(line, points, tol, params);
}

namespace {
// Lifts a 2D point into the plane z = 0, so (3, 4) becomes (3, 4, 0). The fit edits below rely on
// this to keep the underlying 3D curve planar, as its z is not visible through the 2D interface.
QeGePoint3d in(const QeGePoint2d& p) { return QeGePoint3d(p.x, p.y, 0.0); }
} // namespace

bool QeGeNurbCurve2d::setFitPointAt(int index, const QeGePoint2d& point)
{
  // Edits the 3D curve held by the implementation directly; the index goes through unchanged, so
  // its range is judged there.
  return implAs<QeGe_NurbCurve2dImpl>()->curve3d().setFitPointAt(index, in(point));
}

bool QeGeNurbCurve2d::addFitPointAt(int index, const QeGePoint2d& point)
{
  return implAs<QeGe_NurbCurve2dImpl>()->curve3d().addFitPointAt(index, in(point));
}

bool QeGeNurbCurve2d::deleteFitPointAt(int index)
{
  return implAs<QeGe_NurbCurve2dImpl>()->curve3d().deleteFitPointAt(index);
}

bool QeGeNurbCurve2d::setFitTolerance(const QeGeTolerance& fitTol)
{
  return implAs<QeGe_NurbCurve2dImpl>()->curve3d().setFitTolerance(fitTol);
}

bool QeGeNurbCurve2d::setFitTangents(const QeGeVector2d& startTangent, const QeGeVector2d& endTangent)
{
  // The two true flags mark both tangents as defined, even zero ones. The 2D interface therefore
  // has no way to define the tangent at one end only.
  return implAs<QeGe_NurbCurve2dImpl>()->curve3d().setFitTangents(
      QeGeVector3d(startTangent.x, startTangent.y, 0.0), QeGeVector3d(endTangent.x, endTangent.y, 0.0), true, true);
}

QeGeNurbCurve2d& QeGeNurbCurve2d::setFitData(const QeGePoint2dArray& fitPoints, const QeGeVector2d& startTangent,
                                             const QeGeVector2d& endTangent, const QeGeTolerance& fitTol)
{
  // The 3D call needs its own array type, so the points are lifted one by one; order and
  // duplicates are kept, and an empty input is passed on as an empty array.
  QeGePoint3dArray points;
  for (const QeGePoint2d& p : fitPoints)
    points.append(in(p));
  implAs<QeGe_NurbCurve2dImpl>()->curve3d().setFitData(points, QeGeVector3d(startTangent.x, startTangent.y, 0.0),
                                                       QeGeVector3d(endTangent.x, endTangent.y, 0.0), fitTol);
  return *this;
}

QeGeNurbCurve2d& QeGeNurbCurve2d::setFitData(int, const QeGePoint2dArray&, const QeGeTolerance&)
{
  // The leading int selects this overload; the supported one starts with the point array. If the
  // error function returns instead of throwing, the chain continues with an unchanged curve.
  qeGeNotImplemented(u"QeGe_NurbCurve2dImpl::setFitData", type());
  return *this;
}

bool QeGeNurbCurve2d::setFitKnotParameterization(int parameterization)
{
  return implAs<QeGe_NurbCurve2dImpl>()->curve3d().setFitKnotParameterization(parameterization);
}

bool QeGeNurbCurve2d::purgeFitData() { return implAs<QeGe_NurbCurve2dImpl>()->curve3d().purgeFitData(); }

bool QeGeNurbCurve2d::getFitTolerance(QeGeTolerance& fitTol) const
{
  return implAs<QeGe_NurbCurve2dImpl>()->curve3d().getFitTolerance(fitTol);
}

QeGeNurbCurve2d& QeGeNurbCurve2d::addKnot(double t)
{
  implAs<QeGe_NurbCurve2dImpl>()->curve3d().addKnot(t);
  return *this;
}

QeGeNurbCurve2d& QeGeNurbCurve2d::insertKnot(double t)
{
  implAs<QeGe_NurbCurve2dImpl>()->curve3d().insertKnot(t);
  return *this;
}

QeGeNurbCurve2d& QeGeNurbCurve2d::elevateOrder(int times)
{
  implAs<QeGe_NurbCurve2dImpl>()->curve3d().elevateOrder(times);
  return *this;
}

QeGeNurbCurve2d& QeGeNurbCurve2d::hardTrimByParams(double from, double to)
{
  implAs<QeGe_NurbCurve2dImpl>()->curve3d().hardTrimByParams(from, to);
  return *this;
}

int QeGeNurbCurve2d::numWeights() const { return implAs<QeGe_NurbCurve2dImpl>()->curve3d().numWeights(); }

bool QeGeNurbCurve2d::getFitData(QeGePoint2dArray&, QeGeTolerance&, bool&, QeGeVector2d&, QeGeVector2d&) const
{
  // A false here means "not offered", not "no fit data", and the outputs are untouched. The same
  // data can be read piecewise with hasFitData, getFitPointAt, getFitTolerance and getFitTangents.
  qeGeNotImplemented(u"QeGe_NurbCurve2dImpl::getFitData", type());
  return false;
}

bool QeGeNurbCurve2d::getFitData(QeGePoint2dArray&, QeGeTolerance&, bool&, QeGeVector2d&, QeGeVector2d&,
                                 int&) const
{
  // Reports the same method name as the shorter overload, so the error text does not tell which of
  // the two was called.
  qeGeNotImplemented(u"QeGe_NurbCurve2dImpl::getFitData", type());
  return false;
}

bool QeGeNurbCurve2d::getFitKnotParameterization(int&) const
{
  // The parameterization can be set on a 2D curve but not read back, so a caller that needs it
  // later must remember it.
  qeGeNotImplemented(u"QeGe_NurbCurve2dImpl::getFitKnotParameterization", type());
  return false;
}

bool QeGeNurbCurve2d::evalMode() const
{
  // The false that follows is only a neutral value and says nothing about a mode set on the curve.
  qeGeNotImplemented(u"QeGe_NurbCurve2dImpl::evalMode", type());
  return false;
}

QeGeNurbCurve2d& QeGeNurbCurve2d::setEvalMode(bool)
{
  qeGeNotImplemented(u"QeGe_NurbCurve2dImpl::setEvalMode", type());
  return *this;
}

bool QeGeNurbCurve2d::getParamsOfC1Discontinuity(QeGeDoubleArray&, const QeGeTolerance&) const
{
  // The array stays as the caller passed it, so an unchanged array with a false result is no proof
  // that the curve is smooth.
  qeGeNotImplemented(u"QeGe_NurbCurve2dImpl::getParamsOfC1Discontinuity", type());
  return false;
}

bool QeGeNurbCurve2d::getParamsOfG1Discontinuity(QeGeDoubleArray&, const QeGeTolerance&) const
{
  qeGeNotImplemented(u"QeGe_NurbCurve2dImpl::getParamsOfG1Discontinuity", type());
  return false;
}

QeGeNurbCurve2d& QeGeNurbCurve2d::makeNonPeriodic()
{
  // When this returns at all, a periodic curve is still periodic; callers must not rely on the
  // change having happened.
  qeGeNotImplemented(u"QeGe_NurbCurve2dImpl::makeNonPeriodic", type());
  return *this;
}

QeGeNurbCurve2d& QeGeNurbCurve2d::makeOpen()
{
  // As with makeNonPeriodic, the curve comes back exactly as it was.
  qeGeNotImplemented(u"QeGe_NurbCurve2dImpl::makeOpen", type());
  return *this;
}
