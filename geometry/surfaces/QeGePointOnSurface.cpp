/*
 * Forwards each call to a QeGePointOnSurfaceImpl, which holds the surface pointer and the
 * parameter. The queries come in three forms: the plain one reads the stored state, the one with a
 * parameter stores that first, and the one with a surface and a parameter stores both. The longer
 * forms therefore move this point for good, and later plain calls work from the new place. A
 * default-constructed point has no surface until a call supplies one.
 */
#include "geometry/surfaces/QeGePointOnSurface.h"

#include "geometry/surfaces/QeGePointOnSurfaceImpl.h"

QeGePointOnSurface::QeGePointOnSurface() { setImpl(new QeGePointOnSurfaceImpl()); }

QeGePointOnSurface::QeGePointOnSurface(const QeGeSurface& surface, const QeGePoint2d& param)
{
  // The implementation is attached first and filled afterwards through its setters. It keeps the
  // address of the surface, so a temporary must not be passed here.
  auto* impl = new QeGePointOnSurfaceImpl();
  setImpl(impl);
  impl->setSurface(surface).setParameter(param);
}

// Null until a surface has been given, so callers must test the result.
const QeGeSurface* QeGePointOnSurface::surface() const { return implAs<QeGePointOnSurfaceImpl>()->surface(); }
QeGePoint2d QeGePointOnSurface::parameter() const { return implAs<QeGePointOnSurfaceImpl>()->parameter(); }
QeGePoint3d QeGePointOnSurface::point() const { return implAs<QeGePointOnSurfaceImpl>()->point(); }

// Not const because the implementation stores param before it evaluates: after point(p),
// parameter() answers p.
QeGePoint3d QeGePointOnSurface::point(const QeGePoint2d& param)
{
  return implAs<QeGePointOnSurfaceImpl>()->point(param);
}

QeGePoint3d QeGePointOnSurface::point(const QeGeSurface& surface, const QeGePoint2d& param)
{
  return implAs<QeGePointOnSurfaceImpl>()->point(surface, param);
}

// Replaces the surface alone. The stored parameter is kept and is read in the new surface's
// parameter space from then on.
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

QeGeVector3d QeGePointOnSurface::normal() const { return implAs<QeGePointOnSurfaceImpl>()->normal(); }

// Stores param and then runs the const overload, so both forms go through the same implementation
// call.
QeGeVector3d QeGePointOnSurface::normal(const QeGePoint2d& param)
{
  setParameter(param);
  return normal();
}

QeGeVector3d QeGePointOnSurface::normal(const QeGeSurface& surface, const QeGePoint2d& param)
{
  setSurface(surface).setParameter(param);
  return normal();
}

QeGeVector3d QeGePointOnSurface::uDeriv(int order) const { return implAs<QeGePointOnSurfaceImpl>()->uDeriv(order); }

QeGeVector3d QeGePointOnSurface::uDeriv(int order, const QeGePoint2d& param)
{
  setParameter(param);
  return uDeriv(order);
}

// Both setters run before the const overload, so the new parameter is not paired with the previous
// surface.
QeGeVector3d QeGePointOnSurface::uDeriv(int order, const QeGeSurface& surface, const QeGePoint2d& param)
{
  setSurface(surface).setParameter(param);
  return uDeriv(order);
}

QeGeVector3d QeGePointOnSurface::vDeriv(int order) const { return implAs<QeGePointOnSurfaceImpl>()->vDeriv(order); }

QeGeVector3d QeGePointOnSurface::vDeriv(int order, const QeGePoint2d& param)
{
  setParameter(param);
  return vDeriv(order);
}

QeGeVector3d QeGePointOnSurface::vDeriv(int order, const QeGeSurface& surface, const QeGePoint2d& param)
{
  setSurface(surface).setParameter(param);
  return vDeriv(order);
}

QeGeVector3d QeGePointOnSurface::mixedPartial() const { return implAs<QeGePointOnSurfaceImpl>()->mixedPartial(); }

QeGeVector3d QeGePointOnSurface::mixedPartial(const QeGePoint2d& param)
{
  setParameter(param);
  return mixedPartial();
}

QeGeVector3d QeGePointOnSurface::mixedPartial(const QeGeSurface& surface, const QeGePoint2d& param)
{
  setSurface(surface).setParameter(param);
  return mixedPartial();
}

QeGeVector3d QeGePointOnSurface::tangentVector(const QeGeVector2d& vector) const { return implAs<QeGePointOnSurfaceImpl>()->tangentVector(vector); }

// Only the parameter is stored; vector serves this one call and is not remembered.
QeGeVector3d QeGePointOnSurface::tangentVector(const QeGeVector2d& vector, const QeGePoint2d& param)
{
  setParameter(param);
  return tangentVector(vector);
}

QeGeVector3d QeGePointOnSurface::tangentVector(const QeGeVector2d& vector, const QeGeSurface& surface, const QeGePoint2d& param)
{
  setSurface(surface).setParameter(param);
  return tangentVector(vector);
}

QeGeVector2d QeGePointOnSurface::inverseTangentVector(const QeGeVector3d& vector) const { return implAs<QeGePointOnSurfaceImpl>()->inverseTangentVector(vector); }

QeGeVector2d QeGePointOnSurface::inverseTangentVector(const QeGeVector3d& vector, const QeGePoint2d& param)
{
  setParameter(param);
  return inverseTangentVector(vector);
}

// As with the other long forms, the surface and parameter stay set after the call, while vector
// does not.
QeGeVector2d QeGePointOnSurface::inverseTangentVector(const QeGeVector3d& vector, const QeGeSurface& surface, const QeGePoint2d& param)
{
  setSurface(surface).setParameter(param);
  return inverseTangentVector(vector);
}
