/*
 * Keeps a point in an implementation object that the constructors allocate and the other methods
 * read or overwrite. Copying builds a second implementation from the other's, while assignment
 * writes into the one already attached, so neither shares a pointer between two positions. Both
 * set overloads return the object itself, so calls can be chained.
 */
#include "geometry/QeGePosition3d.h"

#include "geometry/curves/QeGePointEnt3dImpl.h"

QeGePosition3d::QeGePosition3d() { setImpl(new QeGePosition3dImpl()); }
QeGePosition3d::QeGePosition3d(const QeGePoint3d& point) { setImpl(new QeGePosition3dImpl(point)); }
QeGePosition3d::QeGePosition3d(double x, double y, double z) { setImpl(new QeGePosition3dImpl(QeGePoint3d(x, y, z))); }

QeGePosition3d::QeGePosition3d(const QeGePosition3d& other)
  : QeGeEntity3d(new QeGePosition3dImpl(*other.implAs<QeGePosition3dImpl>()))
{
}

QeGePosition3d& QeGePosition3d::operator=(const QeGePosition3d& other)
{
  if (this != &other)
    *implAs<QeGePosition3dImpl>() = *other.implAs<QeGePosition3dImpl>();
  return *this;
}

QeGePoint3d QeGePosition3d::point3d() const { return implAs<QeGePosition3dImpl>()->point3d(); }

QeGePosition3d& QeGePosition3d::set(double x, double y, double z)
{
  implAs<QeGePosition3dImpl>()->set(x, y, z);
  return *this;
}

QeGePosition3d& QeGePosition3d::set(const QeGePoint3d& point)
{
  implAs<QeGePosition3dImpl>()->set(point);
  return *this;
}
