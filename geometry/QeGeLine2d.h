/*
 * Declares a 2D line given by a point and a vector or by two points; it adds no data members of
 * its own, so what an object holds lives in the base classes.
 */
#pragma once

#include "geometry/QeGeLinearEnt2d.h"

class QeGeLine2d : public QeGeLinearEnt2d
{
public:
  QeGeLine2d();
  QeGeLine2d(const QeGeLine2d& other) = default;
  QeGeLine2d(const QeGePoint2d& point, const QeGeVector2d& vector);
  QeGeLine2d(const QeGePoint2d& point1, const QeGePoint2d& point2);
  explicit QeGeLine2d(QeGeEntity2dImpl* impl) : QeGeLinearEnt2d(impl) {}

  static const QeGeLine2d kXAxis;
  static const QeGeLine2d kYAxis;

  QeGeLine2d& operator=(const QeGeLine2d& other) = default;
  QeGeLine2d& set(const QeGePoint2d& point, const QeGeVector2d& vector);
  QeGeLine2d& set(const QeGePoint2d& point1, const QeGePoint2d& point2);
};
