#pragma once

#include "geometry/QeGePoint2d.h"
#include "geometry/curves/QeGePointEnt3dImpl.h"

class QeGeSurface;

// A point given by a surface (not owned) and a parameter point on it.
class QeGePointOnSurfaceImpl : public QeGePointEnt3dImpl
{
  QEGE_POOLED_IMPL(QeGePointOnSurfaceImpl)

public:
  QeGePointOnSurfaceImpl() = default;

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  bool isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const override;
  QeGePoint3d point3d() const override { return point(); }

  const QeGeSurface* surface() const { return m_surface; }
  QeGePoint2d parameter() const { return m_param; }
  // The surface's point at the parameter; eQeNotInitializedYet without a surface.
  QeGePoint3d point() const;
  QeGePoint3d point(const QeGePoint2d& param);
  QeGePoint3d point(const QeGeSurface& surface, const QeGePoint2d& param);
  // Not implemented: each reports so and answers a zero vector.
  QeGeVector3d normal() const;
  QeGeVector3d uDeriv(int order) const;
  QeGeVector3d vDeriv(int order) const;
  QeGeVector3d mixedPartial() const;
  QeGeVector3d tangentVector(const QeGeVector2d& vector) const;
  QeGeVector2d inverseTangentVector(const QeGeVector3d& vector) const;
  QeGePointOnSurfaceImpl& setSurface(const QeGeSurface& surface);
  QeGePointOnSurfaceImpl& setParameter(const QeGePoint2d& param);

private:
  const QeGeSurface* m_surface = nullptr;
  QeGePoint2d m_param;
};
