/*
 * Supplies the fallback behaviour for spline queries on 3D curves, matching the 2D variant method
 * for method. Apart from the type queries, each method names itself to notImplemented and then
 * returns zero, false, null, the origin or the object itself. A concrete curve overrides what it
 * supports, and anything it leaves out ends up here.
 */
#include "geometry/curves/QeGeSplineEnt3dImpl.h"

bool QeGeSplineEnt3dImpl::isDerivedFrom(QeGeEntityId id) const
{
  // The base is asked only when the id is not this class's own.
  return id == QeGe::kSplineEnt3d || QeGeCurve3dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeSplineEnt3dImpl::type() const { return QeGe::kSplineEnt3d; }

QeGeEntity3dImpl* QeGeSplineEnt3dImpl::copy() const
{
  notImplemented(u"QeGeSplineEnt3dImpl::copy");
  // Code that copies through a base pointer gets null here if notImplemented returns.
  return nullptr;
}

bool QeGeSplineEnt3dImpl::isRational() const
{
  notImplemented(u"QeGeSplineEnt3dImpl::isRational");
  return false;
}

int QeGeSplineEnt3dImpl::degree() const
{
  notImplemented(u"QeGeSplineEnt3dImpl::degree");
  return 0;
}

int QeGeSplineEnt3dImpl::order() const
{
  notImplemented(u"QeGeSplineEnt3dImpl::order");
  return 0;
}

int QeGeSplineEnt3dImpl::numKnots() const
{
  notImplemented(u"QeGeSplineEnt3dImpl::numKnots");
  return 0;
}

const QeGeKnotVector& QeGeSplineEnt3dImpl::knots() const
{
  notImplemented(u"QeGeSplineEnt3dImpl::knots");
  // Static so that the returned reference stays valid after the call; it is built on first use.
  static const QeGeKnotVector kNone;
  return kNone;
}

int QeGeSplineEnt3dImpl::numControlPoints() const
{
  notImplemented(u"QeGeSplineEnt3dImpl::numControlPoints");
  return 0;
}

int QeGeSplineEnt3dImpl::continuityAtKnot(int, const QeGeTolerance&) const
{
  notImplemented(u"QeGeSplineEnt3dImpl::continuityAtKnot");
  return 0;
}

// QeGePolyline3dImpl overrides neither this nor endParam, startPoint and endPoint; its range comes
// from getInterval and its end vertices from hasStartPoint and hasEndPoint.
double QeGeSplineEnt3dImpl::startParam() const
{
  notImplemented(u"QeGeSplineEnt3dImpl::startParam");
  return 0.0;
}

double QeGeSplineEnt3dImpl::endParam() const
{
  notImplemented(u"QeGeSplineEnt3dImpl::endParam");
  return 0.0;
}

QeGePoint3d QeGeSplineEnt3dImpl::startPoint() const
{
  notImplemented(u"QeGeSplineEnt3dImpl::startPoint");
  return QeGePoint3d::kOrigin;
}

QeGePoint3d QeGeSplineEnt3dImpl::endPoint() const
{
  notImplemented(u"QeGeSplineEnt3dImpl::endPoint");
  return QeGePoint3d::kOrigin;
}

bool QeGeSplineEnt3dImpl::hasFitData() const
{
  notImplemented(u"QeGeSplineEnt3dImpl::hasFitData");
  return false;
}

double QeGeSplineEnt3dImpl::knotAt(int) const
{
  notImplemented(u"QeGeSplineEnt3dImpl::knotAt");
  return 0.0;
}

QeGeSplineEnt3dImpl& QeGeSplineEnt3dImpl::setKnotAt(int, double)
{
  notImplemented(u"QeGeSplineEnt3dImpl::setKnotAt");
  // Nothing is stored, but the reference still lets a call chain continue.
  return *this;
}

QeGePoint3d QeGeSplineEnt3dImpl::controlPointAt(int) const
{
  notImplemented(u"QeGeSplineEnt3dImpl::controlPointAt");
  return QeGePoint3d::kOrigin;
}

QeGeSplineEnt3dImpl& QeGeSplineEnt3dImpl::setControlPointAt(int, const QeGePoint3d&)
{
  notImplemented(u"QeGeSplineEnt3dImpl::setControlPointAt");
  return *this;
}
