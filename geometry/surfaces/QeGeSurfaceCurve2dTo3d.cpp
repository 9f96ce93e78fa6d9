/*
 * Wraps a QeGeSurfaceCurve2dTo3dImpl as a 3D curve; copying builds a new implementation with its
 * own curve and surface.
 */
#include "geometry/surfaces/QeGeSurfaceCurve2dTo3d.h"

#include "geometry/surfaces/QeGeSurfaceCurve2dTo3dImpl.h"

QeGeSurfaceCurve2dTo3d::QeGeSurfaceCurve2dTo3d(const QeGeCurve2d& curve, const QeGeSurface& surface)
{
  setImpl(new QeGeSurfaceCurve2dTo3dImpl(curve, surface));
}

QeGeSurfaceCurve2dTo3d::QeGeSurfaceCurve2dTo3d(const QeGeSurfaceCurve2dTo3d& other)
{
  setImpl(new QeGeSurfaceCurve2dTo3dImpl(*other.implAs<QeGeSurfaceCurve2dTo3dImpl>()));
}
