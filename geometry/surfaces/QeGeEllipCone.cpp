/*
 * Gives callers a value-like handle to an elliptical cone whose data and geometry live in a
 * QeGeEllipConeImpl. Construction and copy construction allocate a fresh implementation object and
 * pass it to setImpl; the remaining methods fetch it through implAs and forward to it. setHeight
 * and set return this handle, not the implementation, so calls can be chained without exposing the
 * inner object.
 */
#include "geometry/surfaces/QeGeEllipCone.h"

#include "geometry/surfaces/QeGeEllipConeImpl.h"

QeGeEllipCone::QeGeEllipCone(double cosineAngle, double sineAngle, const QeGePoint3d& baseOrigin,
                             double minorRadius, double majorRadius, const QeGeVector3d& axisOfSymmetry,
                             const QeGeVector3d& majorAxis, const QeGeInterval& height, double startAngle,
                             double endAngle)
{
  setImpl(new QeGeEllipConeImpl(cosineAngle, sineAngle, baseOrigin, minorRadius, majorRadius, axisOfSymmetry,
                                majorAxis, height, startAngle, endAngle));
}

// The new cone gets its own implementation object, so a later set or setHeight on either cone
// leaves the other unchanged.
QeGeEllipCone::QeGeEllipCone(const QeGeEllipCone& other)
{
  setImpl(new QeGeEllipConeImpl(*other.implAs<QeGeEllipConeImpl>()));
}

QeGeEllipCone& QeGeEllipCone::operator=(const QeGeEllipCone& other)
{
  // Assignment overwrites the existing implementation in place rather than allocating another;
  // assigning a cone to itself skips the copy.
  if (this != &other)
    *implAs<QeGeEllipConeImpl>() = *other.implAs<QeGeEllipConeImpl>();
  return *this;
}

double QeGeEllipCone::minorRadius() const { return implAs<QeGeEllipConeImpl>()->minorRadius(); }
double QeGeEllipCone::majorRadius() const { return implAs<QeGeEllipConeImpl>()->majorRadius(); }
double QeGeEllipCone::radiusRatio() const { return implAs<QeGeEllipConeImpl>()->radiusRatio(); }
double QeGeEllipCone::halfAngle() const { return implAs<QeGeEllipConeImpl>()->halfAngle(); }

void QeGeEllipCone::getHalfAngle(double& cosineAngle, double& sineAngle) const
{
  implAs<QeGeEllipConeImpl>()->getHalfAngle(cosineAngle, sineAngle);
}

QeGePoint3d QeGeEllipCone::baseCenter() const { return implAs<QeGeEllipConeImpl>()->baseCenter(); }
QeGeVector3d QeGeEllipCone::axisOfSymmetry() const { return implAs<QeGeEllipConeImpl>()->axisOfSymmetry(); }
QeGeVector3d QeGeEllipCone::majorAxis() const { return implAs<QeGeEllipConeImpl>()->majorAxis(); }
QeGeVector3d QeGeEllipCone::minorAxis() const { return implAs<QeGeEllipConeImpl>()->minorAxis(); }
void QeGeEllipCone::getAngles(double& start, double& end) const { implAs<QeGeEllipConeImpl>()->getAngles(start, end); }
// The interval is copied out, so editing it afterwards does not alter the cone; that takes a call
// to setHeight.
void QeGeEllipCone::getHeight(QeGeInterval& height) const { height = implAs<QeGeEllipConeImpl>()->getHeight(); }
QeGePoint3d QeGeEllipCone::apex() const { return implAs<QeGeEllipConeImpl>()->apex(); }
bool QeGeEllipCone::isOuterNormal() const { return implAs<QeGeEllipConeImpl>()->isOuterNormal(); }
// Orientation is kept in the sign of the stored cosine, so this call can change the cosine that
// getHalfAngle reports.
void QeGeEllipCone::setIsOuterNormal(bool outer) { implAs<QeGeEllipConeImpl>()->setIsOuterNormal(outer); }

QeGeEllipCone& QeGeEllipCone::setHeight(const QeGeInterval& height)
{
  implAs<QeGeEllipConeImpl>()->setHeight(height);
  return *this;
}

// Replaces the whole definition, including the orientation sign, because the sign of cosineAngle
// is taken over as given.
QeGeEllipCone& QeGeEllipCone::set(double cosineAngle, double sineAngle, const QeGePoint3d& baseOrigin,
                                  double minorRadius, double majorRadius, const QeGeVector3d& axisOfSymmetry,
                                  const QeGeVector3d& majorAxis, const QeGeInterval& height, double startAngle,
                                  double endAngle)
{
  implAs<QeGeEllipConeImpl>()->set(cosineAngle, sineAngle, baseOrigin, minorRadius, majorRadius, axisOfSymmetry,
                                   majorAxis, height, startAngle, endAngle);
  return *this;
}
