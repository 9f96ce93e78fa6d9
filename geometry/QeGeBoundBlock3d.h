/*
 * Declares a 3D bound block that can be given as two corner points or as a base point with three
 * side vectors, and read back in either way. The calls that change the block return a reference to
 * a block, so they can be chained. isBox tells which form is current and setToBox asks for the
 * other. The point and overlap tests take gTol when no tolerance is passed.
 */
#pragma once

#include "geometry/QeGeEntity3d.h"

class QeGeBoundBlock3d : public QeGeEntity3d
{
public:
  // An empty box.
  QeGeBoundBlock3d();
  QeGeBoundBlock3d(const QeGeBoundBlock3d& other) = default;
  QeGeBoundBlock3d(const QeGePoint3d& point1, const QeGePoint3d& point2);
  QeGeBoundBlock3d(const QeGePoint3d& base, const QeGeVector3d& side1, const QeGeVector3d& side2,
                   const QeGeVector3d& side3);

  QeGeBoundBlock3d& operator=(const QeGeBoundBlock3d& other);

  void getMinMaxPoints(QeGePoint3d& minPoint, QeGePoint3d& maxPoint) const;
  void get(QeGePoint3d& base, QeGeVector3d& side1, QeGeVector3d& side2, QeGeVector3d& side3) const;
  QeGeBoundBlock3d& set(const QeGePoint3d& point1, const QeGePoint3d& point2);
  QeGeBoundBlock3d& set(const QeGePoint3d& base, const QeGeVector3d& side1, const QeGeVector3d& side2,
                        const QeGeVector3d& side3);
  QeGeBoundBlock3d& extend(const QeGePoint3d& point);
  QeGeBoundBlock3d& swell(double distance);
  bool contains(const QeGePoint3d& point, const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool isDisjoint(const QeGeBoundBlock3d& block, const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool isBox() const;
  QeGeBoundBlock3d& setToBox(bool toBox);
  QeGePoint3d minPoint() const;
  QeGePoint3d maxPoint() const;
  QeGePoint3d center() const;
};
