#pragma once

#include "geometry/QeGeCurve3d.h"

class QeGeCurve2d;
class QeGeSurface;

// A 3D curve given by a 2D curve in a surface's parameter space.
class QeGeSurfaceCurve2dTo3d : public QeGeCurve3d
{
public:
  // Keeps copies of both.
  QeGeSurfaceCurve2dTo3d(const QeGeCurve2d& curve, const QeGeSurface& surface);
  QeGeSurfaceCurve2dTo3d(const QeGeSurfaceCurve2dTo3d& other);
};
