#pragma once

#include "geometry/QeGeEntityId.h"
#include "geometry/QeGeImplPool.h"
#include "geometry/QeGeMatrix3d.h"

class QeGePlane;

// Root of the 3D implementation classes. Operations a class does not
// supply answer "not implemented" (QeGeNotImplemented.h).
class QeGeEntity3dImpl
{
public:
  virtual ~QeGeEntity3dImpl() = default;
  virtual bool isDerivedFrom(QeGeEntityId id) const;
  virtual QeGeEntityId type() const;
  virtual QeGeEntity3dImpl* copy() const;
  virtual bool isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const;
  virtual QeGeEntity3dImpl& transformBy(const QeGeMatrix3d& m);
  virtual QeGeEntity3dImpl& translateBy(const QeGeVector3d& v);
  virtual QeGeEntity3dImpl& rotateBy(double angle, const QeGeVector3d& axis, const QeGePoint3d& center);
  virtual QeGeEntity3dImpl& mirror(const QeGePlane& plane);
  virtual QeGeEntity3dImpl& scaleBy(double factor, const QeGePoint3d& center);
  virtual bool isOn(const QeGePoint3d& point, const QeGeTolerance& tol) const;

protected:
  QeGeEntity3dImpl() = default;
  QeGeEntity3dImpl(const QeGeEntity3dImpl&) = default;
  QeGeEntity3dImpl& operator=(const QeGeEntity3dImpl&) = default;
  // The not-implemented protocol for this object's type.
  void notImplemented(const char16_t* method) const;
};

// Read-only implementation object with static storage (coordinate planes
// and axes): deleting it releases nothing.
template <class T>
class QeGeStaticImpl : public T
{
public:
  explicit QeGeStaticImpl(const T& prototype) : T(prototype) {}
  QEGE_STATIC_IMPL_ALLOC
};
