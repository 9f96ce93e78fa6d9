#pragma once

#include "geometry/QeGeEntity2d.h"

// 2D bound block: an axis-aligned box or a parallelogram.
class QeGeBoundBlock2d : public QeGeEntity2d
{
public:
  // The box at the origin.
  QeGeBoundBlock2d();
  QeGeBoundBlock2d(const QeGeBoundBlock2d& other);
  // A box with the corners as passed.
  QeGeBoundBlock2d(const QeGePoint2d& point1, const QeGePoint2d& point2);
  QeGeBoundBlock2d& operator=(const QeGeBoundBlock2d& other);

  void getMinMaxPoints(QeGePoint2d& minPoint, QeGePoint2d& maxPoint) const;
  void get(QeGePoint2d& base, QeGeVector2d& side1, QeGeVector2d& side2) const;
  QeGeBoundBlock2d& set(const QeGePoint2d& point1, const QeGePoint2d& point2);
  QeGeBoundBlock2d& set(const QeGePoint2d& base, const QeGeVector2d& side1, const QeGeVector2d& side2);
  QeGeBoundBlock2d& extend(const QeGePoint2d& point);
  bool isBox() const;
  // Within the box or parallelogram (no tolerance).
  bool contains(const QeGePoint2d& point) const;
};
