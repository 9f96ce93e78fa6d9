/*
 * Holds the state behind a point on a surface: a borrowed surface pointer and a parameter pair.
 * The point is not cached; point() evaluates the surface afresh, so a change to the surface shows
 * up in the next call. The setters and the longer point() forms overwrite the state and do not
 * evaluate until it is complete.
 */
#include "geometry/surfaces/QeGePointOnSurfaceImpl.h"

#include "geometry/QeGeSurface.h"

bool QeGePointOnSurfaceImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGeEntityId::kPointOnSurface || QeGePointEnt3dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGePointOnSurfaceImpl::type() const { return QeGeEntityId::kPointOnSurface; }

// Equality is by surface and parameter, not by position: two parameters that map to the same 3D
// point, as at a pole, still compare unequal.
bool QeGePointOnSurfaceImpl::isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const
{
  if (!other || other->type() != QeGeEntityId::kPointOnSurface)
    return false;
  const auto* o = static_cast<const QeGePointOnSurfaceImpl*>(other);
  if (!m_param.isEqualTo(o->m_param, tol))
    return false;
  // The same address settles it without comparing shapes, and two points that both lack a surface
  // also count as equal here.
  if (m_surface == o->m_surface)
    return true;
  // Surfaces compare by shape with the global tolerance, not the caller's.
  return m_surface && o->m_surface && m_surface->isEqualTo(*o->m_surface, QeGeContext::gTol);
}

QeGePoint3d QeGePointOnSurfaceImpl::point() const
{
  // Without a surface the answer is the origin, which a caller cannot tell from a real point by
  // its value alone.
  if (!m_surface) {
    qeGeReportError(254);
    return QeGePoint3d::kOrigin;
  }
  return m_surface->evalPoint(m_param);
}

QeGePoint3d QeGePointOnSurfaceImpl::point(const QeGePoint2d& param)
{
  // Stored before evaluation, so the new parameter stays even when there is no surface to
  // evaluate.
  m_param = param;
  return point();
}

QeGePoint3d QeGePointOnSurfaceImpl::point(const QeGeSurface& surface, const QeGePoint2d& param)
{
  m_surface = &surface;
  m_param = param;
  return point();
}

QeGePointOnSurfaceImpl& QeGePointOnSurfaceImpl::setSurface(const QeGeSurface& surface)
{
  m_surface = &surface;
  return *this;
}

QeGePointOnSurfaceImpl& QeGePointOnSurfaceImpl::setParameter(const QeGePoint2d& param)
{
  m_param = param;
  return *this;
}

QeGeVector3d QeGePointOnSurfaceImpl::normal() const
{
  notImplemented(u"QeGePointOnSurfaceImpl::normal");
  return QeGeVector3d(0.0, 0.0, 0.0);
}

QeGeVector3d QeGePointOnSurfaceImpl::uDeriv(int) const
{
  notImplemented(u"QeGePointOnSurfaceImpl::uDeriv");
  return QeGeVector3d(0.0, 0.0, 0.0);
}

QeGeVector3d QeGePointOnSurfaceImpl::vDeriv(int) const
{
  notImplemented(u"QeGePointOnSurfaceImpl::vDeriv");
  return QeGeVector3d(0.0, 0.0, 0.0);
}

QeGeVector3d QeGePointOnSurfaceImpl::mixedPartial() const
{
  notImplemented(u"QeGePointOnSurfaceImpl::mixedPartial");
  return QeGeVector3d(0.0, 0.0, 0.0);
}

QeGeVector3d QeGePointOnSurfaceImpl::tangentVector(const QeGeVector2d&) const
{
  notImplemented(u"QeGePointOnSurfaceImpl::tangentVector");
  return QeGeVector3d(0.0, 0.0, 0.0);
}

QeGeVector2d QeGePointOnSurfaceImpl::inverseTangentVector(const QeGeVector3d&) const
{
  notImplemented(u"QeGePointOnSurfaceImpl::inverseTangentVector");
  return QeGeVector2d(0.0, 0.0);
}
