#pragma once

#include "geometry/QeGeEntity3d.h"
#include "geometry/QeGePoint2d.h"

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
  QeGePointOnSurface& setSurface(const QeGeSurface& surface);
  QeGePointOnSurface& setParameter(const QeGePoint2d& param);
};
