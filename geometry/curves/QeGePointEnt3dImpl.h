/*
 * Declares the common base of 3D point entities and the position entity that stores a point
 * directly. Callers reach the coordinates through the virtual point3d, which each concrete kind of
 * point overrides.
 */
#pragma once

#include "geometry/QeGeEntity3dImpl.h"

// Base of the 3D point entities.
class QeGePointEnt3dImpl : public QeGeEntity3dImpl
{
  QEGE_POOLED_IMPL(QeGePointEnt3dImpl)
public:
  QeGePointEnt3dImpl() = default;

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity3dImpl* copy() const override;
  virtual QeGePoint3d point3d() const;
  // Not virtual itself; it follows whatever point3d the derived class supplies.
  QeGePoint3d toPoint3d() const { return point3d(); }

protected:
  // Copying is protected so that code outside the hierarchy cannot copy only the base part of a
  // derived point. QeGePosition3dImpl makes it public again for whole objects.
  QeGePointEnt3dImpl(const QeGePointEnt3dImpl&) = default;
  QeGePointEnt3dImpl& operator=(const QeGePointEnt3dImpl&) = default;
};

// A plain point as a geometry entity.
class QeGePosition3dImpl : public QeGePointEnt3dImpl
{
  QEGE_POOLED_IMPL(QeGePosition3dImpl)
public:
  QeGePosition3dImpl() = default;
  explicit QeGePosition3dImpl(const QeGePoint3d& point) : m_point(point) {}
  QeGePosition3dImpl(const QeGePosition3dImpl&) = default;
  QeGePosition3dImpl& operator=(const QeGePosition3dImpl&) = default;

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity3dImpl* copy() const override;
  bool isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const override;
  // Returned by value, so the caller cannot change the stored point through it; set() is the way
  // to do that.
  QeGePoint3d point3d() const override { return m_point; }
  virtual QeGePosition3dImpl& set(double x, double y, double z);
  virtual QeGePosition3dImpl& set(const QeGePoint3d& point);

private:
  QeGePoint3d m_point;
};
