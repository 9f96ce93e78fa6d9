/*
 * Presents an elliptical cylinder as a copyable handle over a QeGeEllipCylinderImpl. Constructors
 * allocate the implementation and install it with setImpl, after which queries and changes are
 * forwarded to it. No geometry is computed here, so a change in behaviour belongs in the
 * implementation class.
 */
#include "geometry/surfaces/QeGeEllipCylinder.h"

#include "geometry/surfaces/QeGeEllipCylinderImpl.h"

QeGeEllipCylinder::QeGeEllipCylinder(double minorRadius, double majorRadius, const QeGePoint3d& origin,
                                     const QeGeVector3d& axisOfSymmetry, const QeGeVector3d& majorAxis,
                                     const QeGeInterval& height, double startAngle, double endAngle)
{
  setImpl(new QeGeEllipCylinderImpl(minorRadius, majorRadius, origin, axisOfSymmetry, majorAxis, height, startAngle,
                                    endAngle));
}

// Copies the other cylinder's implementation instead of sharing it, which keeps the two
// independent under later changes.
QeGeEllipCylinder::QeGeEllipCylinder(const QeGeEllipCylinder& other)
{
  setImpl(new QeGeEllipCylinderImpl(*other.implAs<QeGeEllipCylinderImpl>()));
}

QeGeEllipCylinder& QeGeEllipCylinder::operator=(const QeGeEllipCylinder& other)
{
  // Self-assignment needs no work; otherwise the values are written into the implementation this
  // handle already has.
  if (this != &other)
    *implAs<QeGeEllipCylinderImpl>() = *other.implAs<QeGeEllipCylinderImpl>();
  return *this;
}

double QeGeEllipCylinder::minorRadius() const { return implAs<QeGeEllipCylinderImpl>()->minorRadius(); }
// Reported without a sign: the implementation keeps orientation in the sign of its stored major
// radius and strips it for this query.
double QeGeEllipCylinder::majorRadius() const { return implAs<QeGeEllipCylinderImpl>()->majorRadius(); }
double QeGeEllipCylinder::radiusRatio() const { return implAs<QeGeEllipCylinderImpl>()->radiusRatio(); }
QeGePoint3d QeGeEllipCylinder::origin() const { return implAs<QeGeEllipCylinderImpl>()->origin(); }
QeGeVector3d QeGeEllipCylinder::axisOfSymmetry() const { return implAs<QeGeEllipCylinderImpl>()->axisOfSymmetry(); }
QeGeVector3d QeGeEllipCylinder::majorAxis() const { return implAs<QeGeEllipCylinderImpl>()->majorAxis(); }
QeGeVector3d QeGeEllipCylinder::minorAxis() const { return implAs<QeGeEllipCylinderImpl>()->minorAxis(); }

void QeGeEllipCylinder::getAngles(double& start, double& end) const
{
  implAs<QeGeEllipCylinderImpl>()->getAngles(start, end);
}

void QeGeEllipCylinder::getHeight(QeGeInterval& height) const { height = implAs<QeGeEllipCylinderImpl>()->getHeight(); }
// u already is the axial distance, so it comes back unchanged: 2.5 gives 2.5, even outside the
// height interval.
double QeGeEllipCylinder::heightAt(double u) const { return implAs<QeGeEllipCylinderImpl>()->heightAt(u); }
bool QeGeEllipCylinder::isOuterNormal() const { return implAs<QeGeEllipCylinderImpl>()->isOuterNormal(); }
void QeGeEllipCylinder::setIsOuterNormal(bool outer) { implAs<QeGeEllipCylinderImpl>()->setIsOuterNormal(outer); }

QeGeEllipCylinder& QeGeEllipCylinder::setHeight(const QeGeInterval& height)
{
  implAs<QeGeEllipCylinderImpl>()->setHeight(height);
  return *this;
}

// The orientation sign survives this call, because the implementation keeps the sign its stored
// major radius had; a negative radius passed in loses its own.
QeGeEllipCylinder& QeGeEllipCylinder::set(double minorRadius, double majorRadius, const QeGePoint3d& origin,
                                          const QeGeVector3d& axisOfSymmetry, const QeGeVector3d& majorAxis,
                                          const QeGeInterval& height, double startAngle, double endAngle)
{
  implAs<QeGeEllipCylinderImpl>()->set(minorRadius, majorRadius, origin, axisOfSymmetry, majorAxis, height,
                                       startAngle, endAngle);
  return *this;
}

// On false, result is left as the caller passed it.
bool QeGeEllipCylinder::projectWithinHeight(const QeGePoint3d& point, QeGePoint3d& result) const
{
  return implAs<QeGeEllipCylinderImpl>()->projectWithinHeight(point, result);
}
