/*
 * Declares the plane that callers hold, as a class over an implementation object that it passes to
 * its base. It can be given by a point and normal, three points, an origin with axes, or
 * coefficients, either at construction or later through set.
 */
#pragma once

#include "geometry/QeGePlanarEnt.h"

class QeGeLine3d;
class QeGeLineSeg3d;

class QeGePlane : public QeGePlanarEnt
{
public:
  // The XY plane.
  QeGePlane();
  QeGePlane(const QeGePlane& other) = default;
  QeGePlane(const QeGePoint3d& point, const QeGeVector3d& normal);
  QeGePlane(const QeGePoint3d& point1, const QeGePoint3d& point2, const QeGePoint3d& point3);
  QeGePlane(const QeGePoint3d& origin, const QeGeVector3d& uAxis, const QeGeVector3d& vAxis);
  // The plane a x + b y + c z + d = 0.
  QeGePlane(double a, double b, double c, double d);
  // Explicit, so that a raw implementation pointer does not silently convert to a plane.
  explicit QeGePlane(QeGeEntity3dImpl* impl) : QeGePlanarEnt(impl) {}

  static const QeGePlane kXYPlane;
  static const QeGePlane kYZPlane;
  static const QeGePlane kZXPlane;

  // Plane to plane copies the data in place; anything else replaces the
  // implementation.
  QeGePlane& operator=(const QeGePlane& other);

  using QeGePlanarEnt::intersectWith;
  // The default tolerance is looked up at each call, so a change to gTol affects later calls.
  bool intersectWith(const QeGePlane& other, QeGeLine3d& line, const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool intersectWith(const QeGePlanarEnt& other, QeGeLineSeg3d& result,
                     const QeGeTolerance& tol = QeGeContext::gTol) const;

  QeGePlane& set(const QeGePoint3d& point, const QeGeVector3d& normal);
  // In the matching QeGePlaneImpl overload point2 becomes the origin.
  QeGePlane& set(const QeGePoint3d& point1, const QeGePoint3d& point2, const QeGePoint3d& point3);
  QeGePlane& set(const QeGePoint3d& origin, const QeGeVector3d& uAxis, const QeGeVector3d& vAxis);
  QeGePlane& set(double a, double b, double c, double d);
};
