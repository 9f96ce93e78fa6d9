/*
 * Supplies fallback behaviour for surface implementations. Most methods report through
 * notImplemented, naming themselves, and then return a neutral value such as the origin, zero or
 * false. Two do real work here: reverseNormal toggles the stored flag, and project combines
 * paramOf with evalPoint. Concrete surfaces are expected to override what they support.
 */
#include "geometry/QeGeSurfaceImpl.h"

#include "geometry/QeGeNotImplemented.h"

bool QeGeSurfaceImpl::isDerivedFrom(QeGeEntityId id) const
{
  // Accepts its own id, then asks the parent, so a chain of such overrides covers every ancestor.
  return id == QeGe::kSurface || QeGeEntity3dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeSurfaceImpl::type() const { return QeGe::kSurface; }

QeGeEntity3dImpl* QeGeSurfaceImpl::copy() const
{
  notImplemented(u"QeGeSurfaceImpl::copy");
  // No surface can be made here, so a concrete class must override copy before anyone relies on
  // the result being non-null.
  return nullptr;
}

QeGePoint2d QeGeSurfaceImpl::paramOf(const QeGePoint3d&, const QeGeTolerance&) const
{
  notImplemented(u"QeGeSurfaceImpl::paramOf");
  return QeGePoint2d::kOrigin;
}

bool QeGeSurfaceImpl::isOn(const QeGePoint3d&, QeGePoint2d&, const QeGeTolerance&) const
{
  notImplemented(u"QeGeSurfaceImpl::isOn");
  // The parameter output is not written.
  return false;
}

QeGePoint3d QeGeSurfaceImpl::closestPointTo(const QeGePoint3d&, const QeGeTolerance&) const
{
  notImplemented(u"QeGeSurfaceImpl::closestPointTo");
  return QeGePoint3d::kOrigin;
}

void QeGeSurfaceImpl::getClosestPointTo(const QeGePoint3d&, QeGePointOnSurface&, const QeGeTolerance&) const
{
  notImplemented(u"QeGeSurfaceImpl::getClosestPointTo");
}

double QeGeSurfaceImpl::distanceTo(const QeGePoint3d&, const QeGeTolerance&) const
{
  notImplemented(u"QeGeSurfaceImpl::distanceTo");
  // This 0.0 only stands in for a result; it does not mean that the point lies on the surface.
  return 0.0;
}

QeGeSurfaceImpl& QeGeSurfaceImpl::reverseNormal()
{
  // Toggles instead of setting, so two calls cancel out.
  m_normalReversed = !m_normalReversed;
  return *this;
}

void QeGeSurfaceImpl::getEnvelope(QeGeInterval&, QeGeInterval&) const
{
  // Neither interval is written, so callers keep the values they passed in.
  notImplemented(u"QeGeSurfaceImpl::getEnvelope");
}

bool QeGeSurfaceImpl::isClosedInU(const QeGeTolerance&) const
{
  notImplemented(u"QeGeSurfaceImpl::isClosedInU");
  return false;
}

bool QeGeSurfaceImpl::isClosedInV(const QeGeTolerance&) const
{
  notImplemented(u"QeGeSurfaceImpl::isClosedInV");
  return false;
}

QeGePoint3d QeGeSurfaceImpl::evalPoint(const QeGePoint2d&) const
{
  notImplemented(u"QeGeSurfaceImpl::evalPoint");
  return QeGePoint3d::kOrigin;
}

QeGePoint3d QeGeSurfaceImpl::evalPoint(const QeGePoint2d&, int, QeGeVector3dArray&) const
{
  notImplemented(u"QeGeSurfaceImpl::evalPoint");
  return QeGePoint3d::kOrigin;
}

QeGePoint3d QeGeSurfaceImpl::evalPoint(const QeGePoint2d&, int, QeGeVector3dArray&, QeGeVector3d&) const
{
  notImplemented(u"QeGeSurfaceImpl::evalPoint");
  return QeGePoint3d::kOrigin;
}

bool QeGeSurfaceImpl::project(const QeGePoint3d& point, QeGePoint3d& result, const QeGeTolerance&) const
{
  // Both calls are virtual, so a surface that overrides paramOf and this evalPoint gets projection
  // without overriding project.
  result = evalPoint(paramOf(point, QeGeContext::gTol));
  return true;
}

int QeGeSurfaceImpl::numControlPointsInU() const
{
  notImplemented(u"QeGeSurfaceImpl::numControlPointsInU");
  return 0;
}

int QeGeSurfaceImpl::numControlPointsInV() const
{
  notImplemented(u"QeGeSurfaceImpl::numControlPointsInV");
  return 0;
}

bool QeGeSurfaceImpl::isRational() const
{
  notImplemented(u"QeGeSurfaceImpl::isRational");
  return false;
}

double QeGeSurfaceImpl::weightAt(int, int) const
{
  notImplemented(u"QeGeSurfaceImpl::weightAt");
  // A weight of 1 is the neutral one, as in a non-rational surface.
  return 1.0;
}
