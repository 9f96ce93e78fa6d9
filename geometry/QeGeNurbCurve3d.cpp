/*
 * Lets callers build, read and edit a 3D spline whose data is kept in a QeGe_NurbCurve3dImpl. The
 * constructors fill that object from an elliptical arc, a line segment, another curve or a full
 * definition; after that each method fetches it and forwards the call. Two kinds of data pass
 * through: the definition (degree, knots, control points, weights) and the fit data (points,
 * tangents, tolerance, parameterization). Argument checks are left to the implementation, and
 * where overloads differ, the difference lies mostly in which flags the caller supplies or gets
 * back.
 */
#include "geometry/QeGeNurbCurve3d.h"

#include "geometry/QeGeLineSeg3d.h"
#include "geometry/curves/QeGe_NurbCurve3dImpl.h"
#include "kernel/QeError.h"

// The constructors that do not copy another curve pass the same leading 3 to the implementation; a
// new one should agree with them.
QeGeNurbCurve3d::QeGeNurbCurve3d() { setImpl(new QeGe_NurbCurve3dImpl(3)); }

QeGeNurbCurve3d::QeGeNurbCurve3d(const QeGeEllipArc3d& arc, int numSpans)
{
  auto* impl = new QeGe_NurbCurve3dImpl(3);
  // Installed before it is filled: if setFromEllipArc throws, the base class already has the
  // pointer, and it is not left with this local variable alone.
  setImpl(impl);
  impl->setFromEllipArc(arc, numSpans);
}

QeGeNurbCurve3d::QeGeNurbCurve3d(int degree, const QeGeKnotVector& knots, const QeGePoint3dArray& controlPoints,
                                 const QeGeDoubleArray& weights, bool isPeriodic)
{
  // Starts from an empty implementation and then takes the same path as set(), so building a curve
  // and redefining one treat their input alike.
  setImpl(new QeGe_NurbCurve3dImpl(3));
  implAs<QeGe_NurbCurve3dImpl>()->set(degree, knots, controlPoints, weights, isPeriodic);
}

QeGeNurbCurve3d::QeGeNurbCurve3d(const QeGeLineSeg3d& segment) { setImpl(new QeGe_NurbCurve3dImpl(3, segment)); }

QeGeNurbCurve3d::QeGeNurbCurve3d(int degree, const QeGeKnotVector& knots, const QeGePoint3d* controlPoints,
                                 int pointCount, const double* weights, int weightCount, bool isPeriodic)
{
  // Points and weights arrive as raw arrays, so neither count may exceed what its array really
  // holds.
  setImpl(new QeGe_NurbCurve3dImpl(3, degree, knots, controlPoints, pointCount, weights, weightCount, isPeriodic));
}

QeGeNurbCurve3d::QeGeNurbCurve3d(const QeGeNurbCurve3d& other)
{
  // Copies the implementation object itself, so the two curves do not share one pointer.
  setImpl(new QeGe_NurbCurve3dImpl(*other.implAs<QeGe_NurbCurve3dImpl>()));
}

QeGeNurbCurve3d& QeGeNurbCurve3d::operator=(const QeGeNurbCurve3d& other)
{
  // Copies into the existing implementation, so no new one is allocated here; self-assignment is
  // skipped.
  if (this != &other)
    *implAs<QeGe_NurbCurve3dImpl>() = *other.implAs<QeGe_NurbCurve3dImpl>();
  return *this;
}

QeGeNurbCurve3d& QeGeNurbCurve3d::set(int degree, const QeGeKnotVector& knots, const QeGePoint3dArray& controlPoints,
                                      const QeGeDoubleArray& weights, bool isPeriodic)
{
  implAs<QeGe_NurbCurve3dImpl>()->set(degree, knots, controlPoints, weights, isPeriodic);
  return *this;
}

QeGeNurbCurve3d& QeGeNurbCurve3d::set(int degree, const QeGePoint3dArray& controlPoints, const QeGeKnotVector& knots,
                                      const QeGeDoubleArray& weights, const QeGePoint3dArray& fitPoints,
                                      const QeGeVector3d& startTangent, const QeGeVector3d& endTangent,
                                      bool startTangentDefined, bool endTangentDefined, bool isPeriodic,
                                      const QeGeTolerance& fitTol)
{
  // Mind the argument order: control points come before knots here, the reverse of the shorter
  // set(). The three adjacent bools are start tangent, end tangent and periodic, and a mix-up
  // among them would compile silently.
  implAs<QeGe_NurbCurve3dImpl>()->setWithFitData(degree, controlPoints, knots, weights, fitPoints, startTangent,
                                                 endTangent, startTangentDefined, endTangentDefined, isPeriodic,
                                                 fitTol);
  return *this;
}

QeGeNurbCurve3d& QeGeNurbCurve3d::setFitData(const QeGePoint3dArray& fitPoints, const QeGeVector3d& startTangent,
                                             const QeGeVector3d& endTangent, const QeGeTolerance& fitTol)
{
  // This form has no flags for the tangents; a caller that wants one end left undefined can follow
  // it with the four-argument setFitTangents.
  implAs<QeGe_NurbCurve3dImpl>()->setFitData(fitPoints, startTangent, endTangent, fitTol);
  return *this;
}

bool QeGeNurbCurve3d::setFitPointAt(int index, const QeGePoint3d& point)
{
  return implAs<QeGe_NurbCurve3dImpl>()->setFitPointAt(index, point);
}

bool QeGeNurbCurve3d::addFitPointAt(int index, const QeGePoint3d& point)
{
  return implAs<QeGe_NurbCurve3dImpl>()->addFitPointAt(index, point);
}

bool QeGeNurbCurve3d::deleteFitPointAt(int index) { return implAs<QeGe_NurbCurve3dImpl>()->deleteFitPointAt(index); }

bool QeGeNurbCurve3d::setFitTolerance(const QeGeTolerance& fitTol)
{
  return implAs<QeGe_NurbCurve3dImpl>()->setFitTolerance(fitTol);
}

bool QeGeNurbCurve3d::setFitTangents(const QeGeVector3d& startTangent, const QeGeVector3d& endTangent)
{
  // Declares both ends defined. To fix only the start, call the longer overload with true, false.
  return setFitTangents(startTangent, endTangent, true, true);
}

bool QeGeNurbCurve3d::setFitTangents(const QeGeVector3d& startTangent, const QeGeVector3d& endTangent,
                                     bool startDefined, bool endDefined)
{
  return implAs<QeGe_NurbCurve3dImpl>()->setFitTangents(startTangent, endTangent, startDefined, endDefined);
}

QeGeNurbCurve3d& QeGeNurbCurve3d::setFitData(int, const QeGePoint3dArray& fitPoints, const QeGeTolerance& fitTol)
{
  // The first parameter is unnamed and ignored: passing 3 or 5 has the same effect. No tangents
  // are passed on either.
  implAs<QeGe_NurbCurve3dImpl>()->setFitPointsAndTolerance(fitPoints, fitTol);
  return *this;
}

bool QeGeNurbCurve3d::getFitPointAt(int index, QeGePoint3d& point) const
{
  return implAs<QeGe_NurbCurve3dImpl>()->getFitPointAt(index, point);
}

bool QeGeNurbCurve3d::getFitTolerance(QeGeTolerance& fitTol) const
{
  return implAs<QeGe_NurbCurve3dImpl>()->getFitTolerance(fitTol);
}

bool QeGeNurbCurve3d::getFitTangents(QeGeVector3d& startTangent, QeGeVector3d& endTangent) const
{
  // These flags only satisfy the longer overload and are then discarded. A caller that must know
  // whether each end is really defined should call that overload directly.
  bool startDefined = false, endDefined = false;
  return getFitTangents(startTangent, endTangent, startDefined, endDefined);
}

bool QeGeNurbCurve3d::getFitTangents(QeGeVector3d& startTangent, QeGeVector3d& endTangent, bool& startDefined,
                                     bool& endDefined) const
{
  return implAs<QeGe_NurbCurve3dImpl>()->getFitTangents(startTangent, endTangent, startDefined, endDefined);
}

bool QeGeNurbCurve3d::getFitData(QeGePoint3dArray& fitPoints, QeGeTolerance& fitTol, bool& tangentsExist,
                                 QeGeVector3d& startTangent, QeGeVector3d& endTangent) const
{
  // One flag, tangentsExist, covers both ends here; getFitTangents reports each end separately.
  return implAs<QeGe_NurbCurve3dImpl>()->getFitData(fitPoints, fitTol, tangentsExist, startTangent, endTangent);
}

bool QeGeNurbCurve3d::getFitData(QeGePoint3dArray& fitPoints, QeGeTolerance& fitTol, bool& tangentsExist,
                                 QeGeVector3d& startTangent, QeGeVector3d& endTangent, int& parameterization) const
{
  // Same data as the shorter overload plus the knot parameterization, so all the fit data can be
  // read in one call.
  return implAs<QeGe_NurbCurve3dImpl>()->getFitData(fitPoints, fitTol, tangentsExist, startTangent, endTangent,
                                                    parameterization);
}

QeGeNurbCurve3d& QeGeNurbCurve3d::setFitData(const QeGeKnotVector& fitKnots, const QeGePoint3dArray& fitPoints,
                                             const QeGeVector3d& startTangent, const QeGeVector3d& endTangent,
                                             const QeGeTolerance& fitTol, bool isPeriodic)
{
  // The first argument picks among the setFitData overloads: a knot vector here, a point array for
  // the form with tangents alone, an int for points and tolerance. Only this one takes the
  // periodic flag.
  implAs<QeGe_NurbCurve3dImpl>()->setFitData(fitKnots, fitPoints, startTangent, endTangent, fitTol, isPeriodic);
  return *this;
}

bool QeGeNurbCurve3d::evalMode() const { return implAs<QeGe_NurbCurve3dImpl>()->evalMode(); }

QeGeNurbCurve3d& QeGeNurbCurve3d::setEvalMode(bool on)
{
  // The mode is stored through the implementation and can be read back with evalMode, whereas the
  // 2D curve offers neither call.
  implAs<QeGe_NurbCurve3dImpl>()->setEvalMode(on);
  return *this;
}

bool QeGeNurbCurve3d::setFitKnotParameterization(int parameterization)
{
  return implAs<QeGe_NurbCurve3dImpl>()->setFitKnotParameterization(parameterization);
}

double QeGeNurbCurve3d::weightAt(int index) const { return implAs<QeGe_NurbCurve3dImpl>()->weightAt(index); }
int QeGeNurbCurve3d::numFitPoints() const { return implAs<QeGe_NurbCurve3dImpl>()->numFitPoints(); }
int QeGeNurbCurve3d::numWeights() const { return implAs<QeGe_NurbCurve3dImpl>()->numWeights(); }
int QeGeNurbCurve3d::getFitKnotParameterization() const
{
  // Returns the value directly, unlike the 2D method of the same name, which has an output
  // parameter and a bool result.
  return implAs<QeGe_NurbCurve3dImpl>()->fitKnotParameterization();
}
QeGeNurbCurve3d& QeGeNurbCurve3d::setControlPointAt(int index, const QeGePoint3d& point)
{
  // The index is not checked here, and the returned curve gives no sign of whether the point was
  // changed.
  implAs<QeGe_NurbCurve3dImpl>()->setControlPointAt(index, point);
  return *this;
}
bool QeGeNurbCurve3d::purgeFitData() { return implAs<QeGe_NurbCurve3dImpl>()->purgeFitData(); }

void QeGeNurbCurve3d::getDefinitionData(int& degree, bool& rational, bool& periodic, QeGeKnotVector& knots,
                                        QeGePoint3dArray& controlPoints, QeGeDoubleArray& weights) const
{
  // Hands out all six parts in one call, so they describe the same state of the curve; reading
  // them separately around an edit could mix two states.
  implAs<QeGe_NurbCurve3dImpl>()->getDefinitionData(degree, rational, periodic, knots, controlPoints, weights);
}

QeGeNurbCurve3d& QeGeNurbCurve3d::setWeightAt(int index, double weight)
{
  implAs<QeGe_NurbCurve3dImpl>()->setWeightAt(index, weight);
  return *this;
}

QeGeNurbCurve3d& QeGeNurbCurve3d::makeRational(double weight)
{
  implAs<QeGe_NurbCurve3dImpl>()->makeRational(weight);
  return *this;
}

bool QeGeNurbCurve3d::addControlPointAt(double t, const QeGePoint3d& point, double weight)
{
  // The position is given as a curve parameter, not as an index, unlike deletion below; the bool
  // result says whether the point was added.
  return implAs<QeGe_NurbCurve3dImpl>()->addControlPointAt(t, point, weight);
}

bool QeGeNurbCurve3d::deleteControlPointAt(int index)
{
  return implAs<QeGe_NurbCurve3dImpl>()->deleteControlPointAt(index);
}

QeGeNurbCurve3d& QeGeNurbCurve3d::joinWith(const QeGeNurbCurve3d& other)
{
  // The other curve is passed as const and only read; this curve is the one that changes and is
  // returned.
  implAs<QeGe_NurbCurve3dImpl>()->joinWith(*other.implAs<QeGe_NurbCurve3dImpl>());
  return *this;
}

QeGeNurbCurve3d& QeGeNurbCurve3d::makeClosed()
{
  implAs<QeGe_NurbCurve3dImpl>()->makeClosed();
  return *this;
}

QeGeNurbCurve3d& QeGeNurbCurve3d::makePeriodic()
{
  // Changes this curve in place, so copy it first if the non-periodic form is still needed.
  implAs<QeGe_NurbCurve3dImpl>()->makePeriodic();
  return *this;
}
