/*
 * Defines the process-wide geometry settings with their starting values, and the default rule for
 * picking a perpendicular vector.
 */
#include "geometry/QeGeContext.h"

#include "geometry/QeGeVector3d.h"
#include "kernel/QeError.h"

#include <cmath>

void qeGeDefaultOrthoVector(const QeGeVector3d& in, QeGeVector3d& out)
{
  const QeGeVector3d u = in.normal();
  // Near the Z axis, Z x u would almost vanish, so Y x u is used instead: the input (0,0,2) gives
  // (1,0,0).
  if (std::fabs(u.x) < 1.0 / 64.0 && std::fabs(u.y) < 1.0 / 64.0)
    out.set(u.z, 0.0, -u.x);
  else
    out.set(-u.y, u.x, 0.0);
  out.normalize();
}

QeGeErrorFunc QeGeContext::gErrorFunc = &QeThrowError;
QeGeOrthoVectorFunc QeGeContext::gOrthoVector = &qeGeDefaultOrthoVector;
QeGeTolerance QeGeContext::gTol(1e-10, 1e-10);
const QeGeTolerance QeGeContext::gZeroTol(0.0, 0.0);
