/*
 * Supplies the fallback behaviour of the 3D and 2D implementation roots. Operations that need real
 * geometry report themselves as not implemented, except the 2D comparison, which answers false.
 * Translation, rotation, mirroring and scaling are reduced to a matrix and passed to the virtual
 * transformBy, so they work for a class that overrides it.
 */
#include "geometry/QeGeEntity2dImpl.h"
#include "geometry/QeGeEntity3dImpl.h"
#include "geometry/QeGeLine2d.h"
#include "geometry/QeGeNotImplemented.h"
#include "geometry/QeGePlane.h"

// Matches the root id alone; a derived class must override it to be recognised by its own id.
bool QeGeEntity3dImpl::isDerivedFrom(QeGeEntityId id) const { return id == QeGe::kEntity3d; }
QeGeEntityId QeGeEntity3dImpl::type() const { return QeGe::kEntity3d; }

void QeGeEntity3dImpl::notImplemented(const char16_t* method) const
{
  // type() is virtual, so the report carries the id of the object's real class, while method names
  // the root fallback that was reached.
  qeGeNotImplemented(method, type());
}

QeGeEntity3dImpl* QeGeEntity3dImpl::copy() const
{
  notImplemented(u"QeGeEntity3dImpl::copy");
  return nullptr;
}

bool QeGeEntity3dImpl::isEqualTo(const QeGeEntity3dImpl*, const QeGeTolerance&) const
{
  notImplemented(u"QeGeEntity3dImpl::isEqualTo");
  return false;
}

QeGeEntity3dImpl& QeGeEntity3dImpl::transformBy(const QeGeMatrix3d&)
{
  notImplemented(u"QeGeEntity3dImpl::transformBy");
  return *this;
}

QeGeEntity3dImpl& QeGeEntity3dImpl::translateBy(const QeGeVector3d& v)
{
  const QeGeMatrix3d m = QeGeMatrix3d::translation(v);
  // Dispatches to the derived transformBy; if that is not overridden either, the report names
  // transformBy, not translateBy.
  return transformBy(m);
}

QeGeEntity3dImpl& QeGeEntity3dImpl::rotateBy(double angle, const QeGeVector3d& axis, const QeGePoint3d& center)
{
  const QeGeMatrix3d m = QeGeMatrix3d::rotation(angle, axis, center);
  return transformBy(m);
}

QeGeEntity3dImpl& QeGeEntity3dImpl::mirror(const QeGePlane& plane)
{
  const QeGeMatrix3d m = QeGeMatrix3d::mirroring(plane);
  return transformBy(m);
}

QeGeEntity3dImpl& QeGeEntity3dImpl::scaleBy(double factor, const QeGePoint3d& center)
{
  const QeGeMatrix3d m = QeGeMatrix3d::scaling(factor, center);
  return transformBy(m);
}

bool QeGeEntity3dImpl::isOn(const QeGePoint3d&, const QeGeTolerance&) const
{
  notImplemented(u"QeGeEntity3dImpl::isOn");
  return false;
}

// ---------------------------------------------------------------------------

bool QeGeEntity2dImpl::isDerivedFrom(QeGeEntityId id) const { return id == QeGe::kEntity2d; }
QeGeEntityId QeGeEntity2dImpl::type() const { return QeGe::kEntity2d; }

void QeGeEntity2dImpl::notImplemented(const char16_t* method) const
{
  qeGeNotImplemented(method, type());
}

QeGeEntity2dImpl* QeGeEntity2dImpl::copy() const
{
  notImplemented(u"QeGeEntity2dImpl::copy");
  return nullptr;
}

bool QeGeEntity2dImpl::isEqualTo(const QeGeEntity2dImpl*, const QeGeTolerance&) const
{
  // No report is made here, unlike in 3D: 2D objects without their own comparison simply count as
  // unequal.
  return false;
}

QeGeEntity2dImpl& QeGeEntity2dImpl::transformBy(const QeGeMatrix2d&)
{
  notImplemented(u"QeGeEntity2dImpl::transformBy");
  return *this;
}

QeGeEntity2dImpl& QeGeEntity2dImpl::translateBy(const QeGeVector2d& v)
{
  const QeGeMatrix2d m = QeGeMatrix2d::translation(v);
  return transformBy(m);
}

QeGeEntity2dImpl& QeGeEntity2dImpl::rotateBy(double angle, const QeGePoint2d& center)
{
  const QeGeMatrix2d m = QeGeMatrix2d::rotation(angle, center);
  return transformBy(m);
}

QeGeEntity2dImpl& QeGeEntity2dImpl::mirror(const QeGeLine2d& line)
{
  const QeGeMatrix2d m = QeGeMatrix2d::mirroring(line);
  return transformBy(m);
}

QeGeEntity2dImpl& QeGeEntity2dImpl::scaleBy(double factor, const QeGePoint2d& center)
{
  const QeGeMatrix2d m = QeGeMatrix2d::scaling(factor, center);
  // The factor goes into the matrix unchecked, zero and negative values included.
  return transformBy(m);
}

bool QeGeEntity2dImpl::isOn(const QeGePoint2d&, const QeGeTolerance&) const
{
  notImplemented(u"QeGeEntity2dImpl::isOn");
  return false;
}
