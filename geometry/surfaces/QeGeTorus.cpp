#include "geometry/surfaces/QeGeTorus.h"

#include "geometry/surfaces/QeGeTorusImpl.h"

QeGeTorus::QeGeTorus() { setImpl(new QeGeTorusImpl()); }

QeGeTorus::QeGeTorus(double majorRadius, double minorRadius, const QeGePoint3d& center,
                     const QeGeVector3d& axisOfSymmetry)
{
  setImpl(new QeGeTorusImpl(majorRadius, minorRadius, center, axisOfSymmetry));
}

QeGeTorus::QeGeTorus(const QeGeTorus& other) { setImpl(new QeGeTorusImpl(*other.implAs<QeGeTorusImpl>())); }

QeGeTorus& QeGeTorus::operator=(const QeGeTorus& other)
{
  if (this != &other)
    *implAs<QeGeTorusImpl>() = *other.implAs<QeGeTorusImpl>();
  return *this;
}

double QeGeTorus::majorRadius() const { return implAs<QeGeTorusImpl>()->majorRadius(); }
double QeGeTorus::minorRadius() const { return implAs<QeGeTorusImpl>()->minorRadius(); }
void QeGeTorus::getAnglesInU(double& start, double& end) const { implAs<QeGeTorusImpl>()->getAnglesInU(start, end); }
void QeGeTorus::getAnglesInV(double& start, double& end) const { implAs<QeGeTorusImpl>()->getAnglesInV(start, end); }
QeGePoint3d QeGeTorus::center() const { return implAs<QeGeTorusImpl>()->center(); }
QeGeVector3d QeGeTorus::axisOfSymmetry() const { return implAs<QeGeTorusImpl>()->axisOfSymmetry(); }
QeGeVector3d QeGeTorus::refAxis() const { return implAs<QeGeTorusImpl>()->refAxis(); }
bool QeGeTorus::isOuterNormal() const { return implAs<QeGeTorusImpl>()->isOuterNormal(); }

QeGeTorus& QeGeTorus::setMajorRadius(double radius)
{
  implAs<QeGeTorusImpl>()->setMajorRadius(radius);
  return *this;
}

QeGeTorus& QeGeTorus::setMinorRadius(double radius)
{
  implAs<QeGeTorusImpl>()->setMinorRadius(radius);
  return *this;
}

QeGeTorus& QeGeTorus::setAnglesInU(double start, double end)
{
  implAs<QeGeTorusImpl>()->setAnglesInU(start, end);
  return *this;
}

QeGeTorus& QeGeTorus::setAnglesInV(double start, double end)
{
  implAs<QeGeTorusImpl>()->setAnglesInV(start, end);
  return *this;
}

QeGeTorus& QeGeTorus::set(double majorRadius, double minorRadius, const QeGePoint3d& center,
                          const QeGeVector3d& axisOfSymmetry)
{
  implAs<QeGeTorusImpl>()->set(majorRadius, minorRadius, center, axisOfSymmetry);
  return *this;
}

QeGeTorus& QeGeTorus::set(double majorRadius, double minorRadius, const QeGePoint3d& center,
                          const QeGeVector3d& axisOfSymmetry, const QeGeVector3d& refAxis, double startAngleU,
                          double endAngleU, double startAngleV, double endAngleV)
{
  implAs<QeGeTorusImpl>()->set(majorRadius, minorRadius, center, axisOfSymmetry, refAxis, startAngleU, endAngleU,
                               startAngleV, endAngleV);
  return *this;
}

bool QeGeTorus::intersectWith(const QeGeLinearEnt3d& line, int& numInt, QeGePoint3d& p1, QeGePoint3d& p2,
                              QeGePoint3d& p3, QeGePoint3d& p4, const QeGeTolerance& tol) const
{
  return implAs<QeGeTorusImpl>()->intersectWith(line, numInt, p1, p2, p3, p4, tol);
}

bool QeGeTorus::isLemon() const { return implAs<QeGeTorusImpl>()->isLemon(); }
bool QeGeTorus::isApple() const { return implAs<QeGeTorusImpl>()->isApple(); }
bool QeGeTorus::isVortex() const { return implAs<QeGeTorusImpl>()->isVortex(); }
bool QeGeTorus::isDoughnut() const { return implAs<QeGeTorusImpl>()->isDoughnut(); }
bool QeGeTorus::isDegenerate() const { return implAs<QeGeTorusImpl>()->isDegenerate(); }
