#pragma once

#include "geometry/QeGeLinearEnt3d.h"

class QeGePointOnCurve3d;

class QeGeLine3d : public QeGeLinearEnt3d
{
public:
  // Zero base point and zero vector.
  QeGeLine3d();
  QeGeLine3d(const QeGeLine3d& other) = default;
  QeGeLine3d(const QeGePoint3d& point, const QeGeVector3d& vector);
  QeGeLine3d(const QeGePoint3d& point1, const QeGePoint3d& point2);
  explicit QeGeLine3d(QeGeEntity3dImpl* impl) : QeGeLinearEnt3d(impl) {}

  static const QeGeLine3d kXAxis;
  static const QeGeLine3d kYAxis;
  static const QeGeLine3d kZAxis;

  QeGeLine3d& operator=(const QeGeLine3d& other);
  QeGeLine3d& set(const QeGePoint3d& point, const QeGeVector3d& vector);
  QeGeLine3d& set(const QeGePoint3d& point1, const QeGePoint3d& point2);
  // Of two lines: the parameters of the closest points; any other curve is
  // reported as not implemented.
  using QeGeCurve3d::getClosestPointTo;
  QeGePointOnCurve3d getClosestPointTo(const QeGePoint3d& point, const QeGeTolerance& tol = QeGeContext::gTol) const;
};
