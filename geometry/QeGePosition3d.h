/*
 * Declares a point entity whose coordinates live in the implementation object and are handed out
 * by value.
 */
#pragma once

#include "geometry/QeGeEntity3d.h"

// A plain point as a geometry entity.
class QeGePosition3d : public QeGeEntity3d
{
public:
  QeGePosition3d();
  // Explicit, so a bare point does not silently turn into an entity.
  explicit QeGePosition3d(const QeGePoint3d& point);
  QeGePosition3d(double x, double y, double z);
  QeGePosition3d(const QeGePosition3d& other);
  QeGePosition3d& operator=(const QeGePosition3d& other);

  QeGePoint3d point3d() const;
  QeGePosition3d& set(double x, double y, double z);
  QeGePosition3d& set(const QeGePoint3d& point);
};
