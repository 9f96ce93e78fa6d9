/*
 * Implements rotation, affine transformation and distance-based comparison for 2D points.
 */
#include "geometry/QeGePoint2d.h"

#include "geometry/QeGeMatrix2d.h"

#include <cmath>

const QeGePoint2d QeGePoint2d::kOrigin(0.0, 0.0);

QeGePoint2d& QeGePoint2d::rotateBy(double angle, const QeGePoint2d& center)
{
  // Only the offset from the center is turned, so the center itself stays fixed.
  QeGeVector2d off = *this - center;
  off.rotateBy(angle);
  *this = center + off;
  return *this;
}

QeGePoint2d& QeGePoint2d::transformBy(const QeGeMatrix2d& m)
{
  *this = m * *this;
  return *this;
}

QeGePoint2d operator*(const QeGeMatrix2d& m, const QeGePoint2d& p)
{
  // The third column is the translation. The bottom row is not read, so there is no perspective
  // division here.
  return QeGePoint2d(m.entry[0][0] * p.x + m.entry[0][1] * p.y + m.entry[0][2],
                     m.entry[1][0] * p.x + m.entry[1][1] * p.y + m.entry[1][2]);
}

double QeGePoint2d::distanceTo(const QeGePoint2d& p) const
{
  const double dx = x - p.x, dy = y - p.y;
  return std::sqrt(dx * dx + dy * dy);
}

bool QeGePoint2d::isEqualTo(const QeGePoint2d& p, const QeGeTolerance& tol) const
{
  return distanceTo(p) <= tol.equalPoint();
}
