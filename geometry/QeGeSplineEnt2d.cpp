/*
 * Gets the control point count from the attached implementation object.
 */
#include "geometry/QeGeSplineEnt2d.h"

#include "geometry/curves/QeGeSplineEnt2dImpl.h"

int QeGeSplineEnt2d::numControlPoints() const { return implAs<QeGeSplineEnt2dImpl>()->numControlPoints(); }
