/*
 * Forwards the public cylinder interface to a QeGeCylinderImpl, which keeps the data and does the
 * geometry. The constructors create that object and pass it to setImpl, and the other methods
 * reach it through implAs, relying on that exact type. Setters modify it in place and return the
 * public object for chaining.
 */
#include "geometry/surfaces/QeGeCylinder.h"

#include "geometry/surfaces/QeGeCylinderImpl.h"

QeGeCylinder::QeGeCylinder(double radius, const QeGePoint3d& origin, const QeGeVector3d& axisOfSymmetry,
                           const QeGeVector3d& refAxis, const QeGeInterval& height, double startAngle,
                           double endAngle)
{
  setImpl(new QeGeCylinderImpl(radius, origin, axisOfSymmetry, refAxis, height, startAngle, endAngle));
}

// Gives the new cylinder its own implementation object, filled from the other's values, so the two
// can change separately.
QeGeCylinder::QeGeCylinder(const QeGeCylinder& other)
{
  setImpl(new QeGeCylinderImpl(*other.implAs<QeGeCylinderImpl>()));
}

// Overwrites the values inside the existing implementation object; assigning a cylinder to itself
// does nothing.
QeGeCylinder& QeGeCylinder::operator=(const QeGeCylinder& other)
{
  if (this != &other)
    *implAs<QeGeCylinderImpl>() = *other.implAs<QeGeCylinderImpl>();
  return *this;
}

double QeGeCylinder::radius() const { return implAs<QeGeCylinderImpl>()->radius(); }
QeGePoint3d QeGeCylinder::origin() const { return implAs<QeGeCylinderImpl>()->origin(); }
void QeGeCylinder::getAngles(double& start, double& end) const { implAs<QeGeCylinderImpl>()->getAngles(start, end); }
// Axial distances from the origin, not u values: with radius 2 a height of 0 to 6 spans u from 0
// to 3.
void QeGeCylinder::getHeight(QeGeInterval& height) const { height = implAs<QeGeCylinderImpl>()->getHeight(); }
double QeGeCylinder::heightAt(double u) const { return implAs<QeGeCylinderImpl>()->heightAt(u); }
QeGeVector3d QeGeCylinder::axisOfSymmetry() const { return implAs<QeGeCylinderImpl>()->axisOfSymmetry(); }
QeGeVector3d QeGeCylinder::refAxis() const { return implAs<QeGeCylinderImpl>()->refAxis(); }
bool QeGeCylinder::isOuterNormal() const { return implAs<QeGeCylinderImpl>()->isOuterNormal(); }
bool QeGeCylinder::isClosed(const QeGeTolerance& tol) const { return implAs<QeGeCylinderImpl>()->isClosed(tol); }

// Takes the size only. The side the normal points to is kept, and a negative argument does not
// turn it.
QeGeCylinder& QeGeCylinder::setRadius(double radius)
{
  implAs<QeGeCylinderImpl>()->setRadius(radius);
  return *this;
}

QeGeCylinder& QeGeCylinder::setAngles(double start, double end)
{
  implAs<QeGeCylinderImpl>()->setAngles(start, end);
  return *this;
}

QeGeCylinder& QeGeCylinder::setHeight(const QeGeInterval& height)
{
  implAs<QeGeCylinderImpl>()->setHeight(height);
  return *this;
}

QeGeCylinder& QeGeCylinder::set(double radius, const QeGePoint3d& origin, const QeGeVector3d& axisOfSymmetry)
{
  implAs<QeGeCylinderImpl>()->set(radius, origin, axisOfSymmetry);
  return *this;
}

// Redefines the shape but keeps the normal side chosen earlier, since the radius goes through the
// same path as setRadius.
QeGeCylinder& QeGeCylinder::set(double radius, const QeGePoint3d& origin, const QeGeVector3d& axisOfSymmetry,
                                const QeGeVector3d& refAxis, const QeGeInterval& height, double startAngle,
                                double endAngle)
{
  implAs<QeGeCylinderImpl>()->set(radius, origin, axisOfSymmetry, refAxis, height, startAngle, endAngle);
  return *this;
}

// Changes the orientation without altering what radius() returns.
void QeGeCylinder::setIsOuterNormal(bool outer) { implAs<QeGeCylinderImpl>()->setIsOuterNormal(outer); }

bool QeGeCylinder::intersectWith(const QeGeLinearEnt3d& line, int& numInt, QeGePoint3d& p1, QeGePoint3d& p2,
                                 const QeGeTolerance& tol) const
{
  return implAs<QeGeCylinderImpl>()->intersectWith(line, numInt, p1, p2, tol);
}
