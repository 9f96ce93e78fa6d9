/*
 * Turns three axis factors into a scaling matrix about the origin and reads them back as the
 * lengths of a matrix's axes. removeScale builds on extractScale, then writes the matrix back with
 * the factors divided out. Comparisons go factor by factor within the equal-vector tolerance.
 */
#include "geometry/QeGeScale3d.h"

#include <cmath>

const QeGeScale3d QeGeScale3d::kIdentity(1.0, 1.0, 1.0);

QeGeScale3d::operator QeGeMatrix3d() const
{
  return QeGeMatrix3d::scaling(*this, QeGePoint3d::kOrigin);
}

QeGeMatrix3d& QeGeScale3d::getMatrix(QeGeMatrix3d& m) const
{
  m = QeGeMatrix3d::scaling(*this, QeGePoint3d::kOrigin);
  return m;
}

QeGeScale3d& QeGeScale3d::extractScale(const QeGeMatrix3d& m)
{
  // Lengths carry no sign, so a mirrored matrix still yields positive factors here; removeScale
  // adds the sign afterwards.
  sx = m.getCsXAxis().length();
  sy = m.getCsYAxis().length();
  sz = m.getCsZAxis().length();
  return *this;
}

QeGeScale3d& QeGeScale3d::removeScale(QeGeMatrix3d& m)
{
  QeGePoint3d origin;
  QeGeVector3d x, y, z;
  m.getCoordSystem(origin, x, y, z);
  extractScale(m);
  // With axes (-2,0,0), (0,3,0), (0,0,4) the determinant is -24, so sx goes from 2 to -2 and the x
  // axis becomes (1,0,0), which leaves a right-handed frame.
  if (m.det() <= 0.0)
    sx = -sx;
  // A zero-length axis has nothing to divide; it stays zero.
  if (sx != 0.0)
    x *= 1.0 / sx;
  if (sy != 0.0)
    y *= 1.0 / sy;
  if (sz != 0.0)
    z *= 1.0 / sz;
  m.setCoordSystem(origin, x, y, z);
  return *this;
}

bool QeGeScale3d::isEqualTo(const QeGeScale3d& s, const QeGeTolerance& tol) const
{
  const double t = tol.equalVector();
  return std::fabs(sx - s.sx) <= t && std::fabs(sy - s.sy) <= t && std::fabs(sz - s.sz) <= t;
}

bool QeGeScale3d::isUniformUpToSign(const QeGeTolerance& tol) const
{
  const double t = tol.equalVector();
  // Signs are dropped before comparing, so (2, -2, 2) counts as uniform.
  return std::fabs(std::fabs(sx) - std::fabs(sy)) <= t && std::fabs(std::fabs(sy) - std::fabs(sz)) <= t;
}
