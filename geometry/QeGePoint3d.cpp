/*
 * Implements 3D point transformation, comparison and projection. Matrix work, rotation included,
 * funnels into setToProduct, which handles the homogeneous divide; the projection methods delegate
 * to the surface and differ in what they return when it gives no point.
 */
#include "geometry/QeGePoint3d.h"

#include "geometry/QeGeLine3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePlanarEnt.h"
#include "geometry/QeGeSurface.h"

#include <cmath>

const QeGePoint3d QeGePoint3d::kOrigin(0.0, 0.0, 0.0);

QeGePoint3d& QeGePoint3d::transformBy(const QeGeMatrix3d& m)
{
  return setToProduct(m, *this);
}

QeGePoint3d& QeGePoint3d::setToProduct(const QeGeMatrix3d& m, const QeGePoint3d& p)
{
  // Copied first because transformBy passes this same point as p.
  const double px = p.x, py = p.y, pz = p.z;
  double nx = m.entry[0][0] * px + m.entry[0][1] * py + m.entry[0][2] * pz + m.entry[0][3];
  double ny = m.entry[1][0] * px + m.entry[1][1] * py + m.entry[1][2] * pz + m.entry[1][3];
  double nz = m.entry[2][0] * px + m.entry[2][1] * py + m.entry[2][2] * pz + m.entry[2][3];
  const double w = m.entry[3][0] * px + m.entry[3][1] * py + m.entry[3][2] * pz + m.entry[3][3];
  // Affine matrices give w = 1 and skip the division; otherwise w = 2 with nx = 4 yields x = 2.
  if (w != 1.0) {
    if (w == 0.0) {
      // The point goes to infinity: report instead of producing inf/NaN.
      qeGeReportError(QeGe::kDegenerateGeometry);
      return *this;
    }
    nx /= w;
    ny /= w;
    nz /= w;
  }
  x = nx;
  y = ny;
  z = nz;
  return *this;
}

QeGePoint3d operator*(const QeGeMatrix3d& m, const QeGePoint3d& p)
{
  // Starting from p means that a zero w returns p unchanged if the error report returns.
  QeGePoint3d r(p);
  return r.setToProduct(m, p);
}

QeGePoint3d& QeGePoint3d::rotateBy(double angle, const QeGeVector3d& axis, const QeGePoint3d& center)
{
  return transformBy(QeGeMatrix3d::rotation(angle, axis, center));
}

double QeGePoint3d::distanceTo(const QeGePoint3d& p) const
{
  const double dx = x - p.x, dy = y - p.y, dz = z - p.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool QeGePoint3d::isEqualTo(const QeGePoint3d& p, const QeGeTolerance& tol) const
{
  const double dx = x - p.x, dy = y - p.y, dz = z - p.z;
  // Comparing squares avoids the root. This tests a sphere, while operator== tests each coordinate
  // separately against another tolerance, so the two can disagree.
  return dx * dx + dy * dy + dz * dz <= tol.equalPoint() * tol.equalPoint();
}

bool QeGePoint3d::operator==(const QeGePoint3d& p) const
{
  const double t = QeGeContext::gTol.equalVector();
  return std::fabs(x - p.x) <= t && std::fabs(y - p.y) <= t && std::fabs(z - p.z) <= t;
}

QeGePoint3d QeGePoint3d::project(const QeGeSurface& surface) const
{
  QeGePoint3d out(0.0, 0.0, 0.0);
  surface.project(*this, out);
  return out;
}

QeGePoint3d QeGePoint3d::project(const QeGePlanarEnt& plane, const QeGeVector3d& direction) const
{
  QeGePoint3d out(0.0, 0.0, 0.0);
  QeGeLine3d line(*this, direction);
  // For a direction parallel to the plane out is not written, so (0,0,0) is returned after the
  // report.
  if (!plane.intersectWith(line, out))
    qeGeReportError(QeGe::kInvalidAxis);
  return out;
}

QeGePoint3d QeGePoint3d::orthoProject(const QeGePlanarEnt& plane) const
{
  // Starts as the point itself, which is what comes back if project writes nothing.
  QeGePoint3d out(*this);
  plane.project(*this, out);
  return out;
}
