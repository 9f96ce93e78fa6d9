/*
 * Public face of the 3D elliptical arc: constructors create a QeGeEllipArc3dImpl, and the other
 * methods forward to it through implAs. Arguments that are themselves geometry objects, such as
 * circular arcs and lines, are first unwrapped to their implementation, while planes are passed on
 * whole. Setters change the implementation in place and return the arc for chaining.
 */
#include "geometry/QeGeEllipArc3d.h"

#include "geometry/QeGeCircArc3d.h"
#include "geometry/QeGeLinearEnt3d.h"
#include "geometry/QeGePlanarEnt.h"
#include "geometry/curves/QeGeCircArc3dImpl.h"
#include "geometry/curves/QeGeEllipArc3dImpl.h"

namespace {
// The cast is unchecked: it relies on a QeGeCircArc3d holding a QeGeCircArc3dImpl. The reference
// belongs to the given arc and is used only during the call.
const QeGeCircArc3dImpl& arcImpl(const QeGeCircArc3d& arc) { return *static_cast<const QeGeCircArc3dImpl*>(arc.impl()); }
} // namespace

QeGeEllipArc3d::QeGeEllipArc3d() { setImpl(new QeGeEllipArc3dImpl()); }

// Builds a second implementation object from the other's, so that later setters on one arc do not
// write to the other's object.
QeGeEllipArc3d::QeGeEllipArc3d(const QeGeEllipArc3d& other)
{
  setImpl(new QeGeEllipArc3dImpl(*other.implAs<QeGeEllipArc3dImpl>()));
}

// Converts by building a new elliptical implementation from the circular one; the circular arc is
// only read.
QeGeEllipArc3d::QeGeEllipArc3d(const QeGeCircArc3d& arc) { setImpl(new QeGeEllipArc3dImpl(arcImpl(arc))); }

QeGeEllipArc3d::QeGeEllipArc3d(const QeGePoint3d& center, const QeGeVector3d& majorAxis,
                               const QeGeVector3d& minorAxis, double majorRadius, double minorRadius)
{
  setImpl(new QeGeEllipArc3dImpl(center, majorAxis, minorAxis, majorRadius, minorRadius));
}

QeGeEllipArc3d::QeGeEllipArc3d(const QeGePoint3d& center, const QeGeVector3d& majorAxis,
                               const QeGeVector3d& minorAxis, double majorRadius, double minorRadius,
                               double startAngle, double endAngle)
{
  setImpl(new QeGeEllipArc3dImpl(center, majorAxis, minorAxis, majorRadius, minorRadius, startAngle, endAngle));
}

// When both sides are elliptical arcs the values are assigned into the existing implementation
// object. Otherwise the general entity assignment takes over, because implAs to the elliptical
// class would not fit. Self-assignment returns early.
QeGeEllipArc3d& QeGeEllipArc3d::operator=(const QeGeEllipArc3d& other)
{
  if (this == &other)
    return *this;
  if (bothOfType(other, QeGe::kEllipArc3d))
    *implAs<QeGeEllipArc3dImpl>() = *other.implAs<QeGeEllipArc3dImpl>();
  else
    QeGeEntity3d::operator=(other);
  return *this;
}

// The accessors return by value, so what a caller holds does not follow later changes to the arc.
QeGePoint3d QeGeEllipArc3d::center() const { return implAs<QeGeEllipArc3dImpl>()->center(); }
double QeGeEllipArc3d::majorRadius() const { return implAs<QeGeEllipArc3dImpl>()->majorRadius(); }
double QeGeEllipArc3d::minorRadius() const { return implAs<QeGeEllipArc3dImpl>()->minorRadius(); }
QeGeVector3d QeGeEllipArc3d::majorAxis() const { return implAs<QeGeEllipArc3dImpl>()->majorAxis(); }
QeGeVector3d QeGeEllipArc3d::minorAxis() const { return implAs<QeGeEllipArc3dImpl>()->minorAxis(); }
QeGeVector3d QeGeEllipArc3d::normal() const { return implAs<QeGeEllipArc3dImpl>()->normal(); }
double QeGeEllipArc3d::startAng() const { return implAs<QeGeEllipArc3dImpl>()->startAng(); }
double QeGeEllipArc3d::endAng() const { return implAs<QeGeEllipArc3dImpl>()->endAng(); }
QeGePoint3d QeGeEllipArc3d::startPoint() const { return implAs<QeGeEllipArc3dImpl>()->startPoint(); }
QeGePoint3d QeGeEllipArc3d::endPoint() const { return implAs<QeGeEllipArc3dImpl>()->endPoint(); }

bool QeGeEllipArc3d::isCircular(const QeGeTolerance& tol) const
{
  return implAs<QeGeEllipArc3dImpl>()->isCircular(tol);
}

// There are two results: the return value, and degenerateType, which is passed by reference for
// the implementation to fill.
bool QeGeEllipArc3d::isDegenerate(QeGeEntityId& degenerateType, const QeGeTolerance& tol) const
{
  return implAs<QeGeEllipArc3dImpl>()->isDegenerate(degenerateType, tol);
}

// The qualified name switches off virtual dispatch: the elliptical class's own evalPoint runs even
// if the object's class overrides it. The angle is passed as the curve parameter without any
// conversion here.
QeGePoint3d QeGeEllipArc3d::pointAtAngle(double angle) const
{
  return implAs<QeGeEllipArc3dImpl>()->QeGeEllipArc3dImpl::evalPoint(angle);
}

bool QeGeEllipArc3d::isInside(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  return implAs<QeGeEllipArc3dImpl>()->isInside(point, tol);
}

void QeGeEllipArc3d::getPlane(QeGePlane& plane) const { implAs<QeGeEllipArc3dImpl>()->getPlane(plane); }

void QeGeEllipArc3d::getGeomExtents(QeGeExtents3d& extents) const
{
  implAs<QeGeEllipArc3dImpl>()->getGeomExtents(extents);
}

// Returning the arc allows setCenter(c).setMajorRadius(5.0) on one object; each call in such a
// chain takes effect before the next.
QeGeEllipArc3d& QeGeEllipArc3d::setCenter(const QeGePoint3d& center)
{
  implAs<QeGeEllipArc3dImpl>()->setCenter(center);
  return *this;
}

QeGeEllipArc3d& QeGeEllipArc3d::setMinorRadius(double radius)
{
  implAs<QeGeEllipArc3dImpl>()->setMinorRadius(radius);
  return *this;
}

// The radius is handed on as given; nothing at this level compares it with the minor one.
QeGeEllipArc3d& QeGeEllipArc3d::setMajorRadius(double radius)
{
  implAs<QeGeEllipArc3dImpl>()->setMajorRadius(radius);
  return *this;
}

QeGeEllipArc3d& QeGeEllipArc3d::setAxes(const QeGeVector3d& majorAxis, const QeGeVector3d& minorAxis)
{
  implAs<QeGeEllipArc3dImpl>()->setAxes(majorAxis, minorAxis);
  return *this;
}

QeGeEllipArc3d& QeGeEllipArc3d::setAngles(double startAngle, double endAngle)
{
  implAs<QeGeEllipArc3dImpl>()->setAngles(startAngle, endAngle);
  return *this;
}

// Reuses the implementation object this arc already has, where the constructor from a circular arc
// creates one.
QeGeEllipArc3d& QeGeEllipArc3d::set(const QeGeCircArc3d& arc)
{
  implAs<QeGeEllipArc3dImpl>()->set(arcImpl(arc));
  return *this;
}

// No angles are passed, so the resulting range is settled by the implementation's overload; use
// the next overload to give it explicitly.
QeGeEllipArc3d& QeGeEllipArc3d::set(const QeGePoint3d& center, const QeGeVector3d& majorAxis,
                                    const QeGeVector3d& minorAxis, double majorRadius, double minorRadius)
{
  implAs<QeGeEllipArc3dImpl>()->set(center, majorAxis, minorAxis, majorRadius, minorRadius);
  return *this;
}

QeGeEllipArc3d& QeGeEllipArc3d::set(const QeGePoint3d& center, const QeGeVector3d& majorAxis,
                                    const QeGeVector3d& minorAxis, double majorRadius, double minorRadius,
                                    double startAngle, double endAngle)
{
  implAs<QeGeEllipArc3dImpl>()->set(center, majorAxis, minorAxis, majorRadius, minorRadius, startAngle, endAngle);
  return *this;
}

// The return value is the arc itself, for chaining, so the outcome has to be read from status.
QeGeEllipArc3d& QeGeEllipArc3d::toPrincipalAxes(const QeGeTolerance& tol, int& status)
{
  implAs<QeGeEllipArc3dImpl>()->toPrincipalAxes(tol, status);
  return *this;
}

bool QeGeEllipArc3d::intersectWith(const QeGeLinearEnt3d& line, int& numInt, QeGePoint3d& p1, QeGePoint3d& p2,
                                   const QeGeTolerance& tol) const
{
  // A static_cast does no run-time check, so line must hold a QeGeLinearEnt3dImpl.
  return implAs<QeGeEllipArc3dImpl>()->intersectWith(*static_cast<const QeGeLinearEnt3dImpl*>(line.impl()), numInt,
                                                     p1, p2, tol);
}

// Takes a projection direction besides the line, and has separate outputs for the points on the
// arc and on the line, since points that meet only in projection need not coincide in space.
bool QeGeEllipArc3d::projIntersectWith(const QeGeLinearEnt3d& line, const QeGeVector3d& projDir, int& numInt,
                              QeGePoint3d& pntOnArc1, QeGePoint3d& pntOnArc2, QeGePoint3d& pntOnLine1,
                              QeGePoint3d& pntOnLine2, const QeGeTolerance& tol) const
{
  return implAs<QeGeEllipArc3dImpl>()->projIntersectWith(*static_cast<const QeGeLinearEnt3dImpl*>(line.impl()), projDir, numInt,
                                              pntOnArc1, pntOnArc2, pntOnLine1, pntOnLine2, tol);
}

// The plane goes to the implementation as a public object, with no cast, unlike the line overload.
bool QeGeEllipArc3d::intersectWith(const QeGePlanarEnt& plane, int& numInt, QeGePoint3d& p1, QeGePoint3d& p2,
                                   const QeGeTolerance& tol) const
{
  return implAs<QeGeEllipArc3dImpl>()->intersectWith(plane, numInt, p1, p2, tol);
}

// Yields a pair of points: one is returned and its partner comes back through pointOnPlane.
QeGePoint3d QeGeEllipArc3d::closestPointToPlane(const QeGePlanarEnt& plane, QeGePoint3d& pointOnPlane,
                                                const QeGeTolerance& tol) const
{
  return implAs<QeGeEllipArc3dImpl>()->closestPointToPlane(plane, pointOnPlane, tol);
}
