#pragma once

#include "geometry/QeGeSplineEnt3d.h"

// 3D polyline of straight pieces, parameterised by arc length.
class QeGePolyline3d : public QeGeSplineEnt3d
{
public:
  QeGePolyline3d();
  QeGePolyline3d(const QeGePolyline3d& other);
  explicit QeGePolyline3d(const QeGePoint3dArray& vertices);
  QeGePolyline3d(int count, const QeGePoint3d* points);
  // The sample points of a bounded curve.
  QeGePolyline3d(const QeGeCurve3d& curve, double approxEps);
  QeGePolyline3d& operator=(const QeGePolyline3d& other);

  int numFitPoints() const;
  QeGePoint3d fitPointAt(int index) const;
  QeGePolyline3d& setFitPointAt(int index, const QeGePoint3d& point);
  const QeGePoint3dArray& vertices() const;
  // The point at a parameter and the index of its segment; a negative
  // parameter reports invalid input and gives the origin.
  using QeGeCurve3d::evalPoint;
  QeGePoint3d evalPoint(double param, int& segmentIndex) const;
};
