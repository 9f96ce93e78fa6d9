/*
 * Public face of a NURBS surface that keeps no data of its own: the constructors install a
 * QeGeNurbSurfaceImpl, and the other methods pass their arguments to it unchanged. Assignment
 * copies into the impl already there. Each method relies on the impl being of that type, so
 * argument checks and numerical work belong in the impl and not here.
 */
#include "geometry/surfaces/QeGeNurbSurface.h"

#include "geometry/surfaces/QeGeNurbSurfaceImpl.h"

QeGeNurbSurface::QeGeNurbSurface() { setImpl(new QeGeNurbSurfaceImpl()); }

// Gives the new surface its own impl, built from the other's, so the two wrappers do not share
// one.
QeGeNurbSurface::QeGeNurbSurface(const QeGeNurbSurface& other)
{
  setImpl(new QeGeNurbSurfaceImpl(*other.implAs<QeGeNurbSurfaceImpl>()));
}

// The impl object stays in place and only its contents are replaced, so a pointer to it remains
// valid.
QeGeNurbSurface& QeGeNurbSurface::operator=(const QeGeNurbSurface& other)
{
  if (this != &other)
    *implAs<QeGeNurbSurfaceImpl>() = *other.implAs<QeGeNurbSurfaceImpl>();
  return *this;
}

bool QeGeNurbSurface::isRationalInU() const { return implAs<QeGeNurbSurfaceImpl>()->isRationalInU(); }
bool QeGeNurbSurface::isRationalInV() const { return implAs<QeGeNurbSurfaceImpl>()->isRationalInV(); }
// The result comes in two parts, the returned flag and the period, which is passed through by
// reference.
bool QeGeNurbSurface::isPeriodicInU(double& period) const
{
  return implAs<QeGeNurbSurfaceImpl>()->isPeriodicInU(period);
}
bool QeGeNurbSurface::isPeriodicInV(double& period) const
{
  return implAs<QeGeNurbSurfaceImpl>()->isPeriodicInV(period);
}
int QeGeNurbSurface::propertiesInU() const { return implAs<QeGeNurbSurfaceImpl>()->propertiesInU(); }
int QeGeNurbSurface::propertiesInV() const { return implAs<QeGeNurbSurfaceImpl>()->propertiesInV(); }
int QeGeNurbSurface::degreeInU() const { return implAs<QeGeNurbSurfaceImpl>()->degreeInU(); }
int QeGeNurbSurface::degreeInV() const { return implAs<QeGeNurbSurfaceImpl>()->degreeInV(); }
int QeGeNurbSurface::numControlPointsInU() const { return implAs<QeGeNurbSurfaceImpl>()->numControlPointsInU(); }
int QeGeNurbSurface::numControlPointsInV() const { return implAs<QeGeNurbSurfaceImpl>()->numControlPointsInV(); }
void QeGeNurbSurface::getControlPoints(QeGePoint3dArray& points) const
{
  implAs<QeGeNurbSurfaceImpl>()->getControlPoints(points);
}
bool QeGeNurbSurface::getWeights(QeGeDoubleArray& weights) const
{
  return implAs<QeGeNurbSurfaceImpl>()->getWeights(weights);
}
int QeGeNurbSurface::numKnotsInU() const { return implAs<QeGeNurbSurfaceImpl>()->numKnotsInU(); }
int QeGeNurbSurface::numKnotsInV() const { return implAs<QeGeNurbSurfaceImpl>()->numKnotsInV(); }
void QeGeNurbSurface::getUKnots(QeGeKnotVector& knots) const { implAs<QeGeNurbSurfaceImpl>()->getUKnots(knots); }
void QeGeNurbSurface::getVKnots(QeGeKnotVector& knots) const { implAs<QeGeNurbSurfaceImpl>()->getVKnots(knots); }

// The outputs come in the same order as the inputs of set, so a definition read here can be handed
// back to it with a tolerance added.
void QeGeNurbSurface::getDefinition(int& degreeU, int& degreeV, int& propertiesU, int& propertiesV,
                                    int& numControlPointsU, int& numControlPointsV, QeGePoint3dArray& controlPoints,
                                    QeGeDoubleArray& weights, QeGeKnotVector& uKnots, QeGeKnotVector& vKnots) const
{
  implAs<QeGeNurbSurfaceImpl>()->getDefinition(degreeU, degreeV, propertiesU, propertiesV, numControlPointsU,
                                               numControlPointsV, controlPoints, weights, uKnots, vKnots);
}

// Six plain ints come first, so the compiler will not notice swapped U and V values or a degree in
// place of a count. Returns this surface, so calls can be chained.
QeGeNurbSurface& QeGeNurbSurface::set(int degreeU, int degreeV, int propertiesU, int propertiesV,
                                      int numControlPointsU, int numControlPointsV,
                                      const QeGePoint3dArray& controlPoints, const QeGeDoubleArray& weights,
                                      const QeGeKnotVector& uKnots, const QeGeKnotVector& vKnots,
                                      const QeGeTolerance& tol)
{
  implAs<QeGeNurbSurfaceImpl>()->set(degreeU, degreeV, propertiesU, propertiesV, numControlPointsU,
                                     numControlPointsV, controlPoints, weights, uKnots, vKnots, tol);
  return *this;
}

QeGePoint2d QeGeNurbSurface::closestParamTo(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  return implAs<QeGeNurbSurfaceImpl>()->closestParamTo(point, tol);
}

// Ask this for a position in the control point array instead of assuming whether U or V runs
// fastest; the impl alone decides the layout.
int QeGeNurbSurface::controlPointIndex(int indexU, int indexV) const
{
  return implAs<QeGeNurbSurfaceImpl>()->controlPointIndex(indexU, indexV);
}

// Not const, unlike the queries above, as it works on the impl of a modifiable surface.
void QeGeNurbSurface::computeProperties() { implAs<QeGeNurbSurfaceImpl>()->computeProperties(); }

// v is the parameter held fixed, and the result goes into the caller's curve object. isoCurveAtU
// is the counterpart with u fixed.
void QeGeNurbSurface::isoCurveAtV(double v, QeGeNurbCurve3d& curve) const
{
  implAs<QeGeNurbSurfaceImpl>()->isoCurveAtV(v, curve);
}

void QeGeNurbSurface::isoCurveAtU(double u, QeGeNurbCurve3d& curve) const
{
  implAs<QeGeNurbSurfaceImpl>()->isoCurveAtU(u, curve);
}
