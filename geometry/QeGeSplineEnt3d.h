#pragma once

#include "geometry/QeGeCurve3d.h"
#include "geometry/QeGeKnotVector.h"

class QeGeSplineEnt3dImpl;

// What every spline-like 3D curve (NURBS curves and polylines) answers
// about its definition; each answers through its own implementation.
class QeGeSplineEnt3d : public QeGeCurve3d
{
public:
  bool isRational() const;
  int degree() const;
  int order() const;
  int numKnots() const;
  const QeGeKnotVector& knots() const;
  int numControlPoints() const;
  double startParam() const;
  double endParam() const;
  QeGePoint3d startPoint() const;
  QeGePoint3d endPoint() const;
  bool hasFitData() const;
  double knotAt(int index) const;
  QeGePoint3d controlPointAt(int index) const;
  QeGeSplineEnt3d& setControlPointAt(int index, const QeGePoint3d& point);

protected:
  QeGeSplineEnt3d() = default;

private:
  QeGeSplineEnt3dImpl* spline() const;
};
