/*
 * Forwards the public cone interface to a QeGeConeImpl, which holds the data and does the
 * geometry. The constructors create that object and hand it to setImpl; later calls fetch it back
 * through implAs and so rely on it being a QeGeConeImpl. Setters change it in place and return the
 * public object, so calls can be chained.
 */
#include "geometry/surfaces/QeGeCone.h"

#include "geometry/surfaces/QeGeConeImpl.h"

QeGeCone::QeGeCone(double cosineAngle, double sineAngle, const QeGePoint3d& baseOrigin, double baseRadius,
                   const QeGeVector3d& axisOfSymmetry, const QeGeVector3d& refAxis, const QeGeInterval& height,
                   double startAngle, double endAngle)
{
  setImpl(new QeGeConeImpl(cosineAngle, sineAngle, baseOrigin, baseRadius, axisOfSymmetry, refAxis, height,
                           startAngle, endAngle));
}

// Builds a second implementation object from the other's values, so a later setter on one cone
// leaves the other unchanged.
QeGeCone::QeGeCone(const QeGeCone& other) { setImpl(new QeGeConeImpl(*other.implAs<QeGeConeImpl>())); }

// Copies the values into the implementation object this cone already has instead of replacing it;
// assigning a cone to itself skips the copy.
QeGeCone& QeGeCone::operator=(const QeGeCone& other)
{
  if (this != &other)
    *implAs<QeGeConeImpl>() = *other.implAs<QeGeConeImpl>();
  return *this;
}

double QeGeCone::baseRadius() const { return implAs<QeGeConeImpl>()->baseRadius(); }
QeGePoint3d QeGeCone::baseCenter() const { return implAs<QeGeConeImpl>()->baseCenter(); }
void QeGeCone::getAngles(double& start, double& end) const { implAs<QeGeConeImpl>()->getAngles(start, end); }
double QeGeCone::halfAngle() const { return implAs<QeGeConeImpl>()->halfAngle(); }
void QeGeCone::getHalfAngle(double& cosineAngle, double& sineAngle) const
{
  implAs<QeGeConeImpl>()->getHalfAngle(cosineAngle, sineAngle);
}
// The interval holds axial distances from the base centre, not u values; heightAt turns a u into
// such a distance.
void QeGeCone::getHeight(QeGeInterval& height) const { height = implAs<QeGeConeImpl>()->getHeight(); }
double QeGeCone::heightAt(double u) const { return implAs<QeGeConeImpl>()->heightAt(u); }
QeGeVector3d QeGeCone::axisOfSymmetry() const { return implAs<QeGeConeImpl>()->axisOfSymmetry(); }
QeGeVector3d QeGeCone::refAxis() const { return implAs<QeGeConeImpl>()->refAxis(); }
QeGePoint3d QeGeCone::apex() const { return implAs<QeGeConeImpl>()->apex(); }
bool QeGeCone::isClosed() const { return implAs<QeGeConeImpl>()->isClosed(); }
bool QeGeCone::isOuterNormal() const { return implAs<QeGeConeImpl>()->isOuterNormal(); }

QeGeCone& QeGeCone::setBaseRadius(double radius)
{
  implAs<QeGeConeImpl>()->setBaseRadius(radius);
  return *this;
}

QeGeCone& QeGeCone::setAngles(double start, double end)
{
  implAs<QeGeConeImpl>()->setAngles(start, end);
  return *this;
}

// The request is not always stored as given: a bounded one that crosses the apex is cut there, and
// one bounded on a single side leaves the height as it was.
QeGeCone& QeGeCone::setHeight(const QeGeInterval& height)
{
  implAs<QeGeConeImpl>()->setHeight(height);
  return *this;
}

// Replaces the whole definition in one call, so the height is clipped against the new angle and
// radius rather than the old ones.
QeGeCone& QeGeCone::set(double cosineAngle, double sineAngle, const QeGePoint3d& baseOrigin, double baseRadius,
                        const QeGeVector3d& axisOfSymmetry, const QeGeVector3d& refAxis, const QeGeInterval& height,
                        double startAngle, double endAngle)
{
  implAs<QeGeConeImpl>()->set(cosineAngle, sineAngle, baseOrigin, baseRadius, axisOfSymmetry, refAxis, height,
                              startAngle, endAngle);
  return *this;
}

QeGeCone& QeGeCone::set(double cosineAngle, double sineAngle, const QeGePoint3d& baseOrigin, double baseRadius,
                        const QeGeVector3d& axisOfSymmetry)
{
  implAs<QeGeConeImpl>()->set(cosineAngle, sineAngle, baseOrigin, baseRadius, axisOfSymmetry);
  return *this;
}

bool QeGeCone::intersectWith(const QeGeLinearEnt3d& line, int& numInt, QeGePoint3d& p1, QeGePoint3d& p2,
                             const QeGeTolerance& tol) const
{
  return implAs<QeGeConeImpl>()->intersectWith(line, numInt, p1, p2, tol);
}
