/*
 * Answers questions about a spline's definition by passing each one to the implementation object
 * that spline() fetches. The same object serves the getters and setControlPointAt, so an edit goes
 * to the data that later reads ask for. Indexes are handed over unchecked.
 */
#include "geometry/QeGeSplineEnt3d.h"

#include "geometry/curves/QeGeSplineEnt3dImpl.h"

// Defined here because the header only forward-declares the implementation class. The pointer is
// non-const although the method is const, which lets the setter share it with the getters.
QeGeSplineEnt3dImpl* QeGeSplineEnt3d::spline() const { return implAs<QeGeSplineEnt3dImpl>(); }

bool QeGeSplineEnt3d::isRational() const { return spline()->isRational(); }
int QeGeSplineEnt3d::degree() const { return spline()->degree(); }
int QeGeSplineEnt3d::order() const { return spline()->order(); }
int QeGeSplineEnt3d::numKnots() const { return spline()->numKnots(); }
const QeGeKnotVector& QeGeSplineEnt3d::knots() const { return spline()->knots(); }
int QeGeSplineEnt3d::numControlPoints() const { return spline()->numControlPoints(); }
double QeGeSplineEnt3d::startParam() const { return spline()->startParam(); }
double QeGeSplineEnt3d::endParam() const { return spline()->endParam(); }
QeGePoint3d QeGeSplineEnt3d::startPoint() const { return spline()->startPoint(); }
QeGePoint3d QeGeSplineEnt3d::endPoint() const { return spline()->endPoint(); }
bool QeGeSplineEnt3d::hasFitData() const { return spline()->hasFitData(); }
double QeGeSplineEnt3d::knotAt(int index) const { return spline()->knotAt(index); }
QeGePoint3d QeGeSplineEnt3d::controlPointAt(int index) const { return spline()->controlPointAt(index); }

QeGeSplineEnt3d& QeGeSplineEnt3d::setControlPointAt(int index, const QeGePoint3d& point)
{
  spline()->setControlPointAt(index, point);
  return *this;
}
