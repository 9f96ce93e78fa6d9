#pragma once

#include "geometry/QeGeEntity3dImpl.h"

// Bounding volume: an axis-aligned box (point A = minimum, point B =
// maximum) or a parallelepiped (point A = center, point B = half-lengths
// along three unit directions).
class QeGeBoundBlock3dImpl : public QeGeEntity3dImpl
{
  QEGE_POOLED_IMPL(QeGeBoundBlock3dImpl)
public:
  // An empty box: minimum 1e20, maximum -1e20 on every axis.
  QeGeBoundBlock3dImpl();
  QeGeBoundBlock3dImpl(const QeGeBoundBlock3dImpl&) = default;
  QeGeBoundBlock3dImpl& operator=(const QeGeBoundBlock3dImpl&) = default;
  QeGeBoundBlock3dImpl(const QeGePoint3d& point1, const QeGePoint3d& point2);
  QeGeBoundBlock3dImpl(const QeGePoint3d& base, const QeGeVector3d& side1, const QeGeVector3d& side2,
                       const QeGeVector3d& side3);

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity3dImpl* copy() const override;
  bool isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const override;
  QeGeEntity3dImpl& transformBy(const QeGeMatrix3d& m) override;
  QeGeEntity3dImpl& translateBy(const QeGeVector3d& v) override;
  QeGeEntity3dImpl& rotateBy(double angle, const QeGeVector3d& axis, const QeGePoint3d& center) override;
  QeGeEntity3dImpl& mirror(const QeGePlane& plane) override;
  QeGeEntity3dImpl& scaleBy(double factor, const QeGePoint3d& center) override;

  virtual void getMinMaxPoints(QeGePoint3d& minPoint, QeGePoint3d& maxPoint) const;
  virtual void get(QeGePoint3d& base, QeGeVector3d& side1, QeGeVector3d& side2, QeGeVector3d& side3) const;
  // Raises eQeInvalidInput for parallel or coplanar sides.
  virtual QeGeBoundBlock3dImpl& set(const QeGePoint3d& base, const QeGeVector3d& side1,
                                    const QeGeVector3d& side2, const QeGeVector3d& side3);
  // The box between the two points (sorted per axis).
  virtual QeGeBoundBlock3dImpl& set(const QeGePoint3d& point1, const QeGePoint3d& point2);
  virtual QeGeBoundBlock3dImpl& extend(const QeGePoint3d& point);
  virtual QeGeBoundBlock3dImpl& swell(double distance);
  virtual bool contains(const QeGePoint3d& point, const QeGeTolerance& tol) const;
  virtual bool isDisjoint(const QeGeBoundBlock3dImpl& other, const QeGeTolerance& tol) const;
  virtual bool isBox() const { return m_isBox; }
  virtual QeGeBoundBlock3dImpl& setToBox(bool toBox);

  QeGePoint3d minPoint() const;
  QeGePoint3d maxPoint() const;
  QeGePoint3d center() const;
  const QeGeVector3d& direction(int j) const { return m_dir[j]; }
  // Half-lengths of the parallelepiped form.
  const QeGePoint3d& halfLengths() const { return m_b; }

private:
  QeGeVector3d extent() const;
  void applyKeepingParallelepiped(const QeGeMatrix3d& m);

  bool m_isBox = true;
  QeGePoint3d m_a;
  QeGePoint3d m_b;
  QeGeVector3d m_dir[3];
};
