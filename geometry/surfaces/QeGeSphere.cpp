/*
 * Gives the sphere its public face by forwarding to a QeGeSphereImpl that holds the radius, frame
 * and angle ranges. Each object creates its own implementation, and copying duplicates the values,
 * so two spheres do not share state. The setters return the sphere itself so that calls can be
 * chained.
 */
#include "geometry/surfaces/QeGeSphere.h"

#include "geometry/surfaces/QeGeSphereImpl.h"

QeGeSphere::QeGeSphere() { setImpl(new QeGeSphereImpl()); }

QeGeSphere::QeGeSphere(double radius, const QeGePoint3d& center) { setImpl(new QeGeSphereImpl(radius, center)); }

// Goes through the implementation's full set(), which normalizes both axes but does not make them
// perpendicular; the caller must pass them so.
QeGeSphere::QeGeSphere(double radius, const QeGePoint3d& center, const QeGeVector3d& northAxis,
                       const QeGeVector3d& refAxis, double startAngleU, double endAngleU, double startAngleV,
                       double endAngleV)
{
  auto* impl = new QeGeSphereImpl();
  setImpl(impl);
  impl->set(radius, center, northAxis, refAxis, startAngleU, endAngleU, startAngleV, endAngleV);
}

// Builds a second implementation from the first one's values, so later changes to either sphere
// leave the other alone.
QeGeSphere::QeGeSphere(const QeGeSphere& other) { setImpl(new QeGeSphereImpl(*other.implAs<QeGeSphereImpl>())); }

QeGeSphere& QeGeSphere::operator=(const QeGeSphere& other)
{
  // Assignment copies values into the implementation already attached rather than replacing it;
  // assigning a sphere to itself does nothing.
  if (this != &other)
    *implAs<QeGeSphereImpl>() = *other.implAs<QeGeSphereImpl>();
  return *this;
}

double QeGeSphere::radius() const { return implAs<QeGeSphereImpl>()->radius(); }
QeGePoint3d QeGeSphere::center() const { return implAs<QeGeSphereImpl>()->center(); }
void QeGeSphere::getAnglesInU(double& start, double& end) const { implAs<QeGeSphereImpl>()->getAnglesInU(start, end); }
void QeGeSphere::getAnglesInV(double& start, double& end) const { implAs<QeGeSphereImpl>()->getAnglesInV(start, end); }
QeGeVector3d QeGeSphere::northAxis() const { return implAs<QeGeSphereImpl>()->northAxis(); }
QeGeVector3d QeGeSphere::refAxis() const { return implAs<QeGeSphereImpl>()->refAxis(); }
QeGePoint3d QeGeSphere::northPole() const { return implAs<QeGeSphereImpl>()->northPole(); }
QeGePoint3d QeGeSphere::southPole() const { return implAs<QeGeSphereImpl>()->southPole(); }
bool QeGeSphere::isOuterNormal() const { return implAs<QeGeSphereImpl>()->isOuterNormal(); }

QeGeSphere& QeGeSphere::setRadius(double radius)
{
  implAs<QeGeSphereImpl>()->setRadius(radius);
  return *this;
}

QeGeSphere& QeGeSphere::setAnglesInU(double start, double end)
{
  implAs<QeGeSphereImpl>()->setAnglesInU(start, end);
  return *this;
}

QeGeSphere& QeGeSphere::setAnglesInV(double start, double end)
{
  implAs<QeGeSphereImpl>()->setAnglesInV(start, end);
  return *this;
}

// Resets more than the radius and centre: the axes and both angle ranges also return to the
// defaults of a full sphere.
QeGeSphere& QeGeSphere::set(double radius, const QeGePoint3d& center)
{
  implAs<QeGeSphereImpl>()->set(radius, center);
  return *this;
}

QeGeSphere& QeGeSphere::set(double radius, const QeGePoint3d& center, const QeGeVector3d& northAxis,
                            const QeGeVector3d& refAxis, double startAngleU, double endAngleU, double startAngleV,
                            double endAngleV)
{
  implAs<QeGeSphereImpl>()->set(radius, center, northAxis, refAxis, startAngleU, endAngleU, startAngleV, endAngleV);
  return *this;
}

// Read numInt before the points: p1 is written when it is 1 or 2, and p2 only when it is 2.
bool QeGeSphere::intersectWith(const QeGeLinearEnt3d& line, int& numInt, QeGePoint3d& p1, QeGePoint3d& p2,
                               const QeGeTolerance& tol) const
{
  return implAs<QeGeSphereImpl>()->intersectWith(line, numInt, p1, p2, tol);
}
