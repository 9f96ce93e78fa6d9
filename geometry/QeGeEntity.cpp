/*
 * Gives the 3D and 2D entity handles value semantics over heap implementations and forwards
 * queries and edits to their virtual methods. Copying or assigning a handle clones its
 * implementation, setImpl swaps the held one, and the destructor releases the last. The forwarding
 * methods dereference the pointer without a test, so they need a handle that holds an
 * implementation.
 */
#include "geometry/QeGeEntity2d.h"
#include "geometry/QeGeEntity2dImpl.h"
#include "geometry/QeGeEntity3d.h"
#include "geometry/QeGeEntity3dImpl.h"

// m_pImpl is already null from its member initialiser, so setImpl finds nothing to delete. An
// empty source gives an empty copy.
QeGeEntity3d::QeGeEntity3d(const QeGeEntity3d& other)
{
  setImpl(other.m_pImpl ? other.m_pImpl->copy() : nullptr);
}

QeGeEntity3d::~QeGeEntity3d()
{
  // The virtual destructor selects the operator delete of the object's real class: a pooled object
  // returns its cell, one with static storage releases nothing.
  delete m_pImpl;
}

QeGeEntity3d& QeGeEntity3d::operator=(const QeGeEntity3d& other)
{
  // The clone is made before setImpl deletes the old implementation, so a throwing copy() leaves
  // this handle as it was.
  if (this != &other)
    setImpl(other.m_pImpl ? other.m_pImpl->copy() : nullptr);
  return *this;
}

void QeGeEntity3d::setImpl(QeGeEntity3dImpl* impl)
{
  // Setting the pointer already held must not delete it, or m_pImpl would dangle.
  if (m_pImpl && m_pImpl != impl)
    delete m_pImpl;
  m_pImpl = impl;
}

bool QeGeEntity3d::bothOfType(const QeGeEntity3d& other, QeGeEntityId id) const
{
  return m_pImpl && other.m_pImpl && m_pImpl->type() == id && other.m_pImpl->type() == id;
}

QeGeEntityId QeGeEntity3d::type() const { return m_pImpl->type(); }
bool QeGeEntity3d::isDerivedFrom(QeGeEntityId id) const { return m_pImpl->isDerivedFrom(id); }

bool QeGeEntity3d::isEqualTo(const QeGeEntity3d& other, const QeGeTolerance& tol) const
{
  // Only implementations with the same type id reach the virtual comparison.
  if (m_pImpl->type() != other.m_pImpl->type())
    return false;
  return m_pImpl->isEqualTo(other.m_pImpl, tol);
}

bool QeGeEntity3d::isOn(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  return m_pImpl->isOn(point, tol);
}

QeGeEntity3d& QeGeEntity3d::transformBy(const QeGeMatrix3d& m)
{
  m_pImpl->transformBy(m);
  return *this;
}

QeGeEntity3d& QeGeEntity3d::translateBy(const QeGeVector3d& v)
{
  m_pImpl->translateBy(v);
  return *this;
}

QeGeEntity3d& QeGeEntity3d::rotateBy(double angle, const QeGeVector3d& axis, const QeGePoint3d& center)
{
  m_pImpl->rotateBy(angle, axis, center);
  return *this;
}

QeGeEntity3d& QeGeEntity3d::mirror(const QeGePlane& plane)
{
  m_pImpl->mirror(plane);
  return *this;
}

QeGeEntity3d& QeGeEntity3d::scaleBy(double factor, const QeGePoint3d& center)
{
  m_pImpl->scaleBy(factor, center);
  return *this;
}

QeGeEntity3d* QeGeEntity3d::copy() const
{
  // Yields a plain QeGeEntity3d even from a derived handle; the geometry's kind lives in the
  // cloned implementation.
  return new QeGeEntity3d(*this);
}

// ---------------------------------------------------------------------------

QeGeEntity2d::QeGeEntity2d(const QeGeEntity2d& other)
{
  setImpl(other.m_pImpl ? other.m_pImpl->copy() : nullptr);
}

QeGeEntity2d::~QeGeEntity2d()
{
  delete m_pImpl;
}

QeGeEntity2d& QeGeEntity2d::operator=(const QeGeEntity2d& other)
{
  if (this != &other)
    setImpl(other.m_pImpl ? other.m_pImpl->copy() : nullptr);
  return *this;
}

void QeGeEntity2d::setImpl(QeGeEntity2dImpl* impl)
{
  if (m_pImpl && m_pImpl != impl)
    delete m_pImpl;
  m_pImpl = impl;
}

bool QeGeEntity2d::bothOfType(const QeGeEntity2d& other, QeGeEntityId id) const
{
  return m_pImpl && other.m_pImpl && m_pImpl->type() == id && other.m_pImpl->type() == id;
}

QeGeEntityId QeGeEntity2d::type() const { return m_pImpl->type(); }
bool QeGeEntity2d::isDerivedFrom(QeGeEntityId id) const { return m_pImpl->isDerivedFrom(id); }

bool QeGeEntity2d::isEqualTo(const QeGeEntity2d& other, const QeGeTolerance& tol) const
{
  if (m_pImpl->type() != other.m_pImpl->type())
    return false;
  return m_pImpl->isEqualTo(other.m_pImpl, tol);
}

bool QeGeEntity2d::isOn(const QeGePoint2d& point, const QeGeTolerance& tol) const
{
  return m_pImpl->isOn(point, tol);
}

// Edits the held implementation in place and returns the handle so that calls can be chained.
QeGeEntity2d& QeGeEntity2d::transformBy(const QeGeMatrix2d& m)
{
  m_pImpl->transformBy(m);
  return *this;
}

QeGeEntity2d& QeGeEntity2d::translateBy(const QeGeVector2d& v)
{
  m_pImpl->translateBy(v);
  return *this;
}

QeGeEntity2d& QeGeEntity2d::rotateBy(double angle, const QeGePoint2d& center)
{
  m_pImpl->rotateBy(angle, center);
  return *this;
}

QeGeEntity2d& QeGeEntity2d::mirror(const QeGeLine2d& line)
{
  m_pImpl->mirror(line);
  return *this;
}

QeGeEntity2d& QeGeEntity2d::scaleBy(double factor, const QeGePoint2d& center)
{
  m_pImpl->scaleBy(factor, center);
  return *this;
}

QeGeEntity2d* QeGeEntity2d::copy() const
{
  return new QeGeEntity2d(*this);
}

QeGeEntity3d* QeGeEntity3d::wrapImpl(QeGeEntity3dImpl* impl)
{
  if (!impl)
    return nullptr;
  // Adopts the very object passed in, where copy() would clone it.
  return new QeGeEntity3d(impl);
}
