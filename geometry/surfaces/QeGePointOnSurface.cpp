#include "geometry/surfaces/QeGePointOnSurface.h"

#include "geometry/surfaces/QeGePointOnSurfaceImpl.h"

QeGePointOnSurface::QeGePointOnSurface() { setImpl(new QeGePointOnSurfaceImpl()); }

QeGePointOnSurface::QeGePointOnSurface(const QeGeSurface& surface, const QeGePoint2d& param)
{
  auto* impl = new QeGePointOnSurfaceImpl();
  setImpl(impl);
  impl->setSurface(surface).setParameter(param);
}

const QeGeSurface* QeGePointOnSurface::surface() const { return implAs<QeGePointOnSurfaceImpl>()->surface(); }
QeGePoint2d QeGePointOnSurface::parameter() const { return implAs<QeGePointOnSurfaceImpl>()->parameter(); }
QeGePoint3d QeGePointOnSurface::point() const { return implAs<QeGePointOnSurfaceImpl>()->point(); }

QeGePoint3d QeGePointOnSurface::point(const QeGePoint2d& param)
{
  return implAs<QeGePointOnSurfaceImpl>()->point(param);
}

QeGePoint3d QeGePointOnSurface::point(const QeGeSurface& surface, const QeGePoint2d& param)
{
  return implAs<QeGePointOnSurfaceImpl>()->point(surface, param);
}

QeGePointOnSurface& QeGePointOnSurface::setSurface(const QeGeSurface& surface)
{
  implAs<QeGePointOnSurfaceImpl>()->setSurface(surface);
  return *this;
}

QeGePointOnSurface& QeGePointOnSurface::setParameter(const QeGePoint2d& param)
{
  implAs<QeGePointOnSurfaceImpl>()->setParameter(param);
  return *this;
}
