/*
 * Supplies the fallback behaviour for spline queries on 2D curves. Apart from the two type
 * queries, each method reports itself through notImplemented and then returns a neutral value, so
 * a call reaches this code only where the concrete curve has no override. Callers cannot tell such
 * a value from a real answer by looking at it.
 */
#include "geometry/curves/QeGeSplineEnt2dImpl.h"

// Accepts its own id and otherwise asks the base, so a derived class that chains here the same way
// matches its whole ancestry.
bool QeGeSplineEnt2dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kSplineEnt2d || QeGeCurve2dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeSplineEnt2dImpl::type() const { return QeGe::kSplineEnt2d; }

QeGeEntity2dImpl* QeGeSplineEnt2dImpl::copy() const
{
  notImplemented(u"QeGeSplineEnt2dImpl::copy");
  // Null because this level has no concrete object to duplicate; each concrete curve has to
  // override copy.
  return nullptr;
}

bool QeGeSplineEnt2dImpl::isRational() const
{
  notImplemented(u"QeGeSplineEnt2dImpl::isRational");
  return false;
}

int QeGeSplineEnt2dImpl::degree() const
{
  notImplemented(u"QeGeSplineEnt2dImpl::degree");
  return 0;
}

int QeGeSplineEnt2dImpl::order() const
{
  notImplemented(u"QeGeSplineEnt2dImpl::order");
  return 0;
}

int QeGeSplineEnt2dImpl::numKnots() const
{
  notImplemented(u"QeGeSplineEnt2dImpl::numKnots");
  return 0;
}

const QeGeKnotVector& QeGeSplineEnt2dImpl::knots() const
{
  notImplemented(u"QeGeSplineEnt2dImpl::knots");
  // The result is a reference, so the empty vector must outlive the call; a static does, and all
  // callers share it.
  static const QeGeKnotVector kNone;
  return kNone;
}

int QeGeSplineEnt2dImpl::numControlPoints() const
{
  notImplemented(u"QeGeSplineEnt2dImpl::numControlPoints");
  return 0;
}

int QeGeSplineEnt2dImpl::continuityAtKnot(int, const QeGeTolerance&) const
{
  notImplemented(u"QeGeSplineEnt2dImpl::continuityAtKnot");
  return 0;
}

// QeGePolyline2dImpl overrides this along with endParam, startPoint and endPoint, so those calls
// do not end here for a polyline.
double QeGeSplineEnt2dImpl::startParam() const
{
  notImplemented(u"QeGeSplineEnt2dImpl::startParam");
  return 0.0;
}

double QeGeSplineEnt2dImpl::endParam() const
{
  notImplemented(u"QeGeSplineEnt2dImpl::endParam");
  return 0.0;
}

QeGePoint2d QeGeSplineEnt2dImpl::startPoint() const
{
  notImplemented(u"QeGeSplineEnt2dImpl::startPoint");
  return QeGePoint2d::kOrigin;
}

QeGePoint2d QeGeSplineEnt2dImpl::endPoint() const
{
  notImplemented(u"QeGeSplineEnt2dImpl::endPoint");
  return QeGePoint2d::kOrigin;
}

bool QeGeSplineEnt2dImpl::hasFitData() const
{
  notImplemented(u"QeGeSplineEnt2dImpl::hasFitData");
  return false;
}

double QeGeSplineEnt2dImpl::knotAt(int) const
{
  notImplemented(u"QeGeSplineEnt2dImpl::knotAt");
  return 0.0;
}

QeGeSplineEnt2dImpl& QeGeSplineEnt2dImpl::setKnotAt(int, double)
{
  notImplemented(u"QeGeSplineEnt2dImpl::setKnotAt");
  // The setters return the object unchanged, which keeps chained calls valid.
  return *this;
}

QeGePoint2d QeGeSplineEnt2dImpl::controlPointAt(int) const
{
  notImplemented(u"QeGeSplineEnt2dImpl::controlPointAt");
  return QeGePoint2d::kOrigin;
}

QeGeSplineEnt2dImpl& QeGeSplineEnt2dImpl::setControlPointAt(int, const QeGePoint2d&)
{
  notImplemented(u"QeGeSplineEnt2dImpl::setControlPointAt");
  return *this;
}
