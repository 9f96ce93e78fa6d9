/*
 * Declares the virtual interface behind the 2D entity handles. By default translating, rotating,
 * mirroring and scaling build a matrix and call transformBy, so overriding that one method serves
 * all four.
 */
#pragma once

#include "geometry/QeGeEntityId.h"
#include "geometry/QeGeImplPool.h"
#include "geometry/QeGeMatrix2d.h"

class QeGeLine2d;

// Root of the 2D implementation classes.
class QeGeEntity2dImpl
{
public:
  // Handles delete through this base pointer, so the destructor must be virtual.
  virtual ~QeGeEntity2dImpl() = default;
  virtual bool isDerivedFrom(QeGeEntityId id) const;
  virtual QeGeEntityId type() const;
  virtual QeGeEntity2dImpl* copy() const;
  virtual bool isEqualTo(const QeGeEntity2dImpl* other, const QeGeTolerance& tol) const;
  virtual QeGeEntity2dImpl& transformBy(const QeGeMatrix2d& m);
  virtual QeGeEntity2dImpl& translateBy(const QeGeVector2d& v);
  virtual QeGeEntity2dImpl& rotateBy(double angle, const QeGePoint2d& center);
  virtual QeGeEntity2dImpl& mirror(const QeGeLine2d& line);
  virtual QeGeEntity2dImpl& scaleBy(double factor, const QeGePoint2d& center);
  virtual bool isOn(const QeGePoint2d& point, const QeGeTolerance& tol) const;

protected:
  // Protected construction and assignment keep outside code from slicing; it clones through
  // copy().
  QeGeEntity2dImpl() = default;
  QeGeEntity2dImpl(const QeGeEntity2dImpl&) = default;
  QeGeEntity2dImpl& operator=(const QeGeEntity2dImpl&) = default;
  void notImplemented(const char16_t* method) const;
};
