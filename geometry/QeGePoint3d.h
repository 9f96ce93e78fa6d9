/*
 * Keeps a position in space apart from a direction: adding or subtracting a vector moves the
 * point, while subtracting two points gives the vector from the right operand to the left one. The
 * simple arithmetic is inline, while transforms, tolerance comparison and projection are only
 * declared here. Calls that move or transform the point return the point itself, so they can be
 * chained.
 */
#pragma once

#include "geometry/QeGeVector3d.h"
#include "geometry/QeGePoint2d.h"

class QeGeMatrix3d;
class QeGeSurface;
class QeGePlanarEnt;

class QeGePoint3d
{
public:
  constexpr QeGePoint3d() = default;
  constexpr QeGePoint3d(double xx, double yy, double zz) : x(xx), y(yy), z(zz) {}

  static const QeGePoint3d kOrigin;

  QeGePoint3d operator+(const QeGeVector3d& v) const { return QeGePoint3d(x + v.x, y + v.y, z + v.z); }
  QeGePoint3d& operator+=(const QeGeVector3d& v) { x += v.x; y += v.y; z += v.z; return *this; }
  QeGePoint3d operator-(const QeGeVector3d& v) const { return QeGePoint3d(x - v.x, y - v.y, z - v.z); }
  QeGePoint3d& operator-=(const QeGeVector3d& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
  QeGeVector3d operator-(const QeGePoint3d& p) const { return QeGeVector3d(x - p.x, y - p.y, z - p.z); }
  // Views the point's own memory as a vector, so both classes must keep the same layout of x, y
  // and z as doubles in this order. The reference lasts only as long as the point and shows later
  // changes to it.
  const QeGeVector3d& asVector() const { return reinterpret_cast<const QeGeVector3d&>(*this); }
  QeGePoint2d convert2d() const { return QeGePoint2d(x, y); }

  // Full 4x4 product with division by the perspective row. A perspective row
  // that maps the point to w = 0 is reported (eQeDegenerateGeometry) and leaves
  // the point unchanged.
  QeGePoint3d& transformBy(const QeGeMatrix3d& m);
  QeGePoint3d& setToProduct(const QeGeMatrix3d& m, const QeGePoint3d& p);
  QeGePoint3d& rotateBy(double angle, const QeGeVector3d& axis, const QeGePoint3d& center = kOrigin);

  double distanceTo(const QeGePoint3d& p) const;
  bool isEqualTo(const QeGePoint3d& p, const QeGeTolerance& tol = QeGeContext::gTol) const;
  // Per coordinate against the default equal-vector tolerance.
  bool operator==(const QeGePoint3d& p) const;
  bool operator!=(const QeGePoint3d& p) const { return !(*this == p); }

  QeGePoint3d project(const QeGeSurface& surface) const;
  QeGePoint3d project(const QeGePlanarEnt& plane, const QeGeVector3d& direction) const;
  QeGePoint3d orthoProject(const QeGePlanarEnt& plane) const;

  QeGePoint3d& set(double xx, double yy, double zz) { x = xx; y = yy; z = zz; return *this; }
  // The index is not checked: any value other than 0 and 1 selects z.
  double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }

  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

QeGePoint3d operator*(const QeGeMatrix3d& m, const QeGePoint3d& p);
