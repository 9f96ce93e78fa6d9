#pragma once

#include "geometry/QeGeCurve2d.h"

// The spline-like 2D curves (NURBS curves and polylines, segment chains
// among them).
class QeGeSplineEnt2d : public QeGeCurve2d
{
public:
  int numControlPoints() const;

protected:
  QeGeSplineEnt2d() = default;
};
