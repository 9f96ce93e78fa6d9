#pragma once

#include "geometry/QeGeEntity3d.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGeVector2d.h"
#include "geometry/QeGeVector3d.h"

class QeGeSurface;

// A point given by a surface and a parameter on it. The surface is not
// owned and must outlive the point's use of it.
class QeGePointOnSurface : public QeGeEntity3d
{
public:
  QeGePointOnSurface();
  QeGePointOnSurface(const QeGeSurface& surface, const QeGePoint2d& param);

  const QeGeSurface* surface() const;
  QeGePoint2d parameter() const;
  QeGePoint3d point() const;
  QeGePoint3d point(const QeGePoint2d& param);
  QeGePoint3d point(const QeGeSurface& surface, const QeGePoint2d& param);
  // Derivatives at the point, each also taking a new parameter, or a new
  // surface and parameter, first: not implemented (reported, zero vectors).
  QeGeVector3d normal() const;
  QeGeVector3d normal(const QeGePoint2d& param);
  QeGeVector3d normal(const QeGeSurface& surface, const QeGePoint2d& param);
  QeGeVector3d uDeriv(int order) const;
  QeGeVector3d uDeriv(int order, const QeGePoint2d& param);
  QeGeVector3d uDeriv(int order, const QeGeSurface& surface, const QeGePoint2d& param);
  QeGeVector3d vDeriv(int order) const;
  QeGeVector3d vDeriv(int order, const QeGePoint2d& param);
  QeGeVector3d vDeriv(int order, const QeGeSurface& surface, const QeGePoint2d& param);
  QeGeVector3d mixedPartial() const;
  QeGeVector3d mixedPartial(const QeGePoint2d& param);
  QeGeVector3d mixedPartial(const QeGeSurface& surface, const QeGePoint2d& param);
  QeGeVector3d tangentVector(const QeGeVector2d& vector) const;
  QeGeVector3d tangentVector(const QeGeVector2d& vector, const QeGePoint2d& param);
  QeGeVector3d tangentVector(const QeGeVector2d& vector, const QeGeSurface& surface, const QeGePoint2d& param);
  QeGeVector2d inverseTangentVector(const QeGeVector3d& vector) const;
  QeGeVector2d inverseTangentVector(const QeGeVector3d& vector, const QeGePoint2d& param);
  QeGeVector2d inverseTangentVector(const QeGeVector3d& vector, const QeGeSurface& surface, const QeGePoint2d& param);
  QeGePointOnSurface& setSurface(const QeGeSurface& surface);
  QeGePointOnSurface& setParameter(const QeGePoint2d& param);
};
