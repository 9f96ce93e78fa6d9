/*
 * Connects the public surface, planar entity, plane and bounding block classes to their
 * implementation objects. A call fetches this object's implementation with implAs, unwraps any
 * entity arguments to their implementations, and passes the rest on unchanged, so the geometry
 * itself is computed a level below. Constructors attach a new implementation, whereas the set
 * methods and same-type assignments overwrite the one already there. Methods that modify the
 * object return it, so calls can be chained.
 */
#include "geometry/QeGeBoundBlock3d.h"
#include "geometry/QeGeBoundBlock3dImpl.h"
#include "geometry/QeGeCurve3dImpl.h"
#include "geometry/QeGeLine3d.h"
#include "geometry/QeGeLineSeg3d.h"
#include "geometry/QeGePlanarEntImpl.h"
#include "geometry/QeGePlane.h"
#include "geometry/surfaces/QeGePointOnSurface.h"

#include <cmath>

QeGePoint2d QeGeSurface::paramOf(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  // The parameter search is the implementation's; QeGeSurfaceImpl's own version only reports that
  // it is not implemented and gives the 2D origin.
  return implAs<QeGeSurfaceImpl>()->paramOf(point, tol);
}

bool QeGeSurface::isOn(const QeGePoint3d& point, QeGePoint2d& param, const QeGeTolerance& tol) const
{
  // param is an output, filled by the implementation. The base implementation leaves it untouched,
  // so give it a value first if it is read regardless of the answer.
  return implAs<QeGeSurfaceImpl>()->isOn(point, param, tol);
}

QeGePoint3d QeGeSurface::closestPointTo(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  return implAs<QeGeSurfaceImpl>()->closestPointTo(point, tol);
}

void QeGeSurface::getClosestPointTo(const QeGePoint3d& point, QeGePointOnSurface& result,
                                    const QeGeTolerance& tol) const
{
  // Binding has to happen here, since the implementation is not handed this public object. It also
  // comes before the search, so the implementation receives a result that already refers to this
  // surface.
  result.setSurface(*this);
  implAs<QeGeSurfaceImpl>()->getClosestPointTo(point, result, tol);
}

double QeGeSurface::distanceTo(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  return implAs<QeGeSurfaceImpl>()->distanceTo(point, tol);
}

bool QeGeSurface::isNormalReversed() const { return implAs<QeGeSurfaceImpl>()->isNormalReversed(); }

QeGeSurface& QeGeSurface::reverseNormal()
{
  // The base implementation toggles a flag, so a second call restores the first state.
  implAs<QeGeSurfaceImpl>()->reverseNormal();
  return *this;
}

void QeGeSurface::getEnvelope(QeGeInterval& intervalU, QeGeInterval& intervalV) const
{
  // Both intervals are outputs, U first and V second; they have the same type, so the compiler
  // does not catch a swap.
  implAs<QeGeSurfaceImpl>()->getEnvelope(intervalU, intervalV);
}

bool QeGeSurface::isClosedInU(const QeGeTolerance& tol) const { return implAs<QeGeSurfaceImpl>()->isClosedInU(tol); }
bool QeGeSurface::isClosedInV(const QeGeTolerance& tol) const { return implAs<QeGeSurfaceImpl>()->isClosedInV(tol); }
QeGePoint3d QeGeSurface::evalPoint(const QeGePoint2d& param) const { return implAs<QeGeSurfaceImpl>()->evalPoint(param); }

QeGePoint3d QeGeSurface::evalPoint(const QeGePoint2d& param, int numDeriv, QeGeVector3dArray& derivatives) const
{
  // numDeriv and the array go down as they are; this level neither checks the count nor sizes the
  // array.
  return implAs<QeGeSurfaceImpl>()->evalPoint(param, numDeriv, derivatives);
}

QeGePoint3d QeGeSurface::evalPoint(const QeGePoint2d& param, int numDeriv, QeGeVector3dArray& derivatives,
                                   QeGeVector3d& normal) const
{
  // Same evaluation path as the overload above, with the normal as one more output.
  return implAs<QeGeSurfaceImpl>()->evalPoint(param, numDeriv, derivatives, normal);
}

bool QeGeSurface::project(const QeGePoint3d& point, QeGePoint3d& result, const QeGeTolerance& tol) const
{
  // The tolerance is passed on, but the base implementation ignores it and works with gTol.
  return implAs<QeGeSurfaceImpl>()->project(point, result, tol);
}

// ---------------------------------------------------------------------------

namespace {
// Unwraps a line argument for the planar methods below. The cast is unchecked and relies on a
// linear entity carrying a QeGeLinearEnt3dImpl. The reference borrows the object, so it must not
// outlive the entity.
const QeGeLinearEnt3dImpl& linearImpl(const QeGeLinearEnt3d& line)
{
  return *static_cast<const QeGeLinearEnt3dImpl*>(line.impl());
}
// The planar counterpart of linearImpl, with the same unchecked cast and the same borrowed
// lifetime.
const QeGePlanarEntImpl& planarImpl(const QeGePlanarEnt& plane)
{
  return *static_cast<const QeGePlanarEntImpl*>(plane.impl());
}
} // namespace

bool QeGePlanarEnt::intersectWith(const QeGeLinearEnt3d& line, QeGePoint3d& point, const QeGeTolerance& tol) const
{
  // The bool tells whether an intersection was found; test it before using point.
  return implAs<QeGePlanarEntImpl>()->intersectWith(linearImpl(line), point, tol);
}

QeGePoint3d QeGePlanarEnt::closestPointTo(const QeGeLinearEnt3d& line, QeGePoint3d& pointOnLine,
                                          const QeGeTolerance& tol) const
{
  // Two points come back: one as the return value, the other through pointOnLine.
  return implAs<QeGePlanarEntImpl>()->closestPointTo(linearImpl(line), pointOnLine, tol);
}

QeGePoint3d QeGePlanarEnt::closestPointTo(const QeGePlanarEnt& other, QeGePoint3d& pointOnOther,
                                          const QeGeTolerance& tol) const
{
  // As with the line overload, the second point comes back through the reference, here
  // pointOnOther.
  return implAs<QeGePlanarEntImpl>()->closestPointTo(planarImpl(other), pointOnOther, tol);
}

bool QeGePlanarEnt::isParallelTo(const QeGeLinearEnt3d& line, const QeGeTolerance& tol) const
{
  return implAs<QeGePlanarEntImpl>()->isParallelTo(linearImpl(line), tol);
}

bool QeGePlanarEnt::isParallelTo(const QeGePlanarEnt& other, const QeGeTolerance& tol) const
{
  return implAs<QeGePlanarEntImpl>()->isParallelTo(planarImpl(other), tol);
}

bool QeGePlanarEnt::isPerpendicularTo(const QeGeLinearEnt3d& line, const QeGeTolerance& tol) const
{
  return implAs<QeGePlanarEntImpl>()->isPerpendicularTo(linearImpl(line), tol);
}

bool QeGePlanarEnt::isPerpendicularTo(const QeGePlanarEnt& other, const QeGeTolerance& tol) const
{
  return implAs<QeGePlanarEntImpl>()->isPerpendicularTo(planarImpl(other), tol);
}

bool QeGePlanarEnt::isCoplanarTo(const QeGePlanarEnt& other, const QeGeTolerance& tol) const
{
  // The other entity is unwrapped as a general planar one, so it need not be a QeGePlane.
  return implAs<QeGePlanarEntImpl>()->isCoplanarTo(planarImpl(other), tol);
}

void QeGePlanarEnt::get(QeGePoint3d& uPnt, QeGePoint3d& origin, QeGePoint3d& vPnt) const
{
  // The origin is the middle argument here but the first one in the overload with axes. All three
  // are points, so a wrong order still compiles.
  implAs<QeGePlanarEntImpl>()->get(uPnt, origin, vPnt);
}

void QeGePlanarEnt::get(QeGePoint3d& origin, QeGeVector3d& uAxis, QeGeVector3d& vAxis) const
{
  implAs<QeGePlanarEntImpl>()->get(origin, uAxis, vAxis);
}

QeGePoint3d QeGePlanarEnt::pointOnPlane() const { return implAs<QeGePlanarEntImpl>()->pointOnPlane(); }
QeGeVector3d QeGePlanarEnt::normal() const { return implAs<QeGePlanarEntImpl>()->normal(); }

void QeGePlanarEnt::getCoefficients(double& a, double& b, double& c, double& d) const
{
  // The coefficients come out in the order a, b, c, d, the same order the four-number constructor
  // and set of QeGePlane take.
  implAs<QeGePlanarEntImpl>()->getCoefficients(a, b, c, d);
}

void QeGePlanarEnt::getCoordSystem(QeGePoint3d& origin, QeGeVector3d& axis1, QeGeVector3d& axis2) const
{
  implAs<QeGePlanarEntImpl>()->getCoordSystem(origin, axis1, axis2);
}

double QeGePlanarEnt::signedDistanceTo(const QeGePoint3d& point) const
{
  return implAs<QeGePlanarEntImpl>()->signedDistanceTo(point);
}

// Drops the sign, so points on either side count alike: a signed distance of -2.5 gives 2.5. No
// tolerance is involved.
double QeGePlanarEnt::distanceTo(const QeGePoint3d& point) const { return std::fabs(signedDistanceTo(point)); }

bool QeGePlanarEnt::project(const QeGePoint3d& point, const QeGeVector3d& direction, QeGePoint3d& result,
                            const QeGeTolerance& tol) const
{
  // This overload moves the point along the given direction, unlike the surface version, which
  // takes no direction. The bool comes from the implementation and should be tested before result
  // is used.
  return implAs<QeGePlanarEntImpl>()->project(point, direction, result, tol);
}

// ---------------------------------------------------------------------------

QeGePlane::QeGePlane() { setImpl(new QeGePlaneImpl()); }

QeGePlane::QeGePlane(const QeGePoint3d& point, const QeGeVector3d& normal)
{
  // A point and a normal fix the plane but not its in-plane axes; that choice is left to the
  // implementation.
  setImpl(new QeGePlaneImpl(point, normal));
}

QeGePlane::QeGePlane(const QeGePoint3d& point1, const QeGePoint3d& point2, const QeGePoint3d& point3)
{
  setImpl(new QeGePlaneImpl(point1, point2, point3));
}

QeGePlane::QeGePlane(const QeGePoint3d& origin, const QeGeVector3d& uAxis, const QeGeVector3d& vAxis)
{
  setImpl(new QeGePlaneImpl(origin, uAxis, vAxis));
}

QeGePlane::QeGePlane(double a, double b, double c, double d)
{
  // A default plane is attached first because set works on an existing implementation; calling
  // implAs before setImpl would leave it no plane to write to.
  setImpl(new QeGePlaneImpl());
  implAs<QeGePlaneImpl>()->set(a, b, c, d);
}

QeGePlane& QeGePlane::operator=(const QeGePlane& other)
{
  if (this == &other)
    return *this;
  // Only when both sides are planes can one implementation be assigned to the other; the base
  // class assignment deals with the rest.
  if (bothOfType(other, QeGe::kPlane))
    *implAs<QeGePlaneImpl>() = *other.implAs<QeGePlaneImpl>();
  else
    QeGeEntity3d::operator=(other);
  return *this;
}

bool QeGePlane::intersectWith(const QeGePlane& other, QeGeLine3d& line, const QeGeTolerance& tol) const
{
  // The result is written into the implementation the caller's line already owns, so no new object
  // is attached to it. The cast relies on that being a QeGeLine3dImpl.
  return implAs<QeGePlaneImpl>()->intersectWith(*other.implAs<QeGePlaneImpl>(),
                                                *static_cast<QeGeLine3dImpl*>(line.impl()), tol);
}

bool QeGePlane::intersectWith(const QeGePlanarEnt& other, QeGeLineSeg3d& result, const QeGeTolerance& tol) const
{
  // other may be any planar entity here, so it goes through planarImpl instead of being read as a
  // plane. The answer goes into the segment's existing implementation.
  return implAs<QeGePlaneImpl>()->intersectWith(planarImpl(other), *static_cast<QeGeLineSeg3dImpl*>(result.impl()),
                                                tol);
}

QeGePlane& QeGePlane::set(const QeGePoint3d& point, const QeGeVector3d& normal)
{
  // Redefines the plane inside its current implementation, as the other set overloads do, so
  // nothing is reallocated here.
  implAs<QeGePlaneImpl>()->set(point, normal);
  return *this;
}

QeGePlane& QeGePlane::set(const QeGePoint3d& point1, const QeGePoint3d& point2, const QeGePoint3d& point3)
{
  implAs<QeGePlaneImpl>()->set(point1, point2, point3);
  return *this;
}

QeGePlane& QeGePlane::set(const QeGePoint3d& origin, const QeGeVector3d& uAxis, const QeGeVector3d& vAxis)
{
  implAs<QeGePlaneImpl>()->set(origin, uAxis, vAxis);
  return *this;
}

QeGePlane& QeGePlane::set(double a, double b, double c, double d)
{
  implAs<QeGePlaneImpl>()->set(a, b, c, d);
  return *this;
}

// ---------------------------------------------------------------------------

QeGeBoundBlock3d::QeGeBoundBlock3d() { setImpl(new QeGeBoundBlock3dImpl()); }

QeGeBoundBlock3d::QeGeBoundBlock3d(const QeGePoint3d& point1, const QeGePoint3d& point2)
{
  // Defines the block by two points; the overload below takes a base point and three side vectors
  // instead.
  setImpl(new QeGeBoundBlock3dImpl(point1, point2));
}

QeGeBoundBlock3d::QeGeBoundBlock3d(const QeGePoint3d& base, const QeGeVector3d& side1, const QeGeVector3d& side2,
                                   const QeGeVector3d& side3)
{
  setImpl(new QeGeBoundBlock3dImpl(base, side1, side2, side3));
}

QeGeBoundBlock3d& QeGeBoundBlock3d::operator=(const QeGeBoundBlock3d& other)
{
  if (this == &other)
    return *this;
  // Follows the same pattern as the plane's assignment: a direct copy between two blocks,
  // otherwise the base class version.
  if (bothOfType(other, QeGe::kBoundBlock3d))
    *implAs<QeGeBoundBlock3dImpl>() = *other.implAs<QeGeBoundBlock3dImpl>();
  else
    QeGeEntity3d::operator=(other);
  return *this;
}

void QeGeBoundBlock3d::getMinMaxPoints(QeGePoint3d& minPoint, QeGePoint3d& maxPoint) const
{
  // Reports two corner points, while get returns the base point and the three sides.
  implAs<QeGeBoundBlock3dImpl>()->getMinMaxPoints(minPoint, maxPoint);
}

void QeGeBoundBlock3d::get(QeGePoint3d& base, QeGeVector3d& side1, QeGeVector3d& side2, QeGeVector3d& side3) const
{
  implAs<QeGeBoundBlock3dImpl>()->get(base, side1, side2, side3);
}

QeGeBoundBlock3d& QeGeBoundBlock3d::set(const QeGePoint3d& point1, const QeGePoint3d& point2)
{
  implAs<QeGeBoundBlock3dImpl>()->set(point1, point2);
  return *this;
}

QeGeBoundBlock3d& QeGeBoundBlock3d::set(const QeGePoint3d& base, const QeGeVector3d& side1,
                                        const QeGeVector3d& side2, const QeGeVector3d& side3)
{
  implAs<QeGeBoundBlock3dImpl>()->set(base, side1, side2, side3);
  return *this;
}

QeGeBoundBlock3d& QeGeBoundBlock3d::extend(const QeGePoint3d& point)
{
  // Changes the block in place. In a chain such as extend(p).swell(d) the point is taken in first
  // and the swelling applies to the extended block.
  implAs<QeGeBoundBlock3dImpl>()->extend(point);
  return *this;
}

QeGeBoundBlock3d& QeGeBoundBlock3d::swell(double distance)
{
  implAs<QeGeBoundBlock3dImpl>()->swell(distance);
  return *this;
}

bool QeGeBoundBlock3d::contains(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  return implAs<QeGeBoundBlock3dImpl>()->contains(point, tol);
}

bool QeGeBoundBlock3d::isDisjoint(const QeGeBoundBlock3d& block, const QeGeTolerance& tol) const
{
  // Both blocks are read through their implementations and neither is changed.
  return implAs<QeGeBoundBlock3dImpl>()->isDisjoint(*block.implAs<QeGeBoundBlock3dImpl>(), tol);
}

bool QeGeBoundBlock3d::isBox() const { return implAs<QeGeBoundBlock3dImpl>()->isBox(); }

QeGeBoundBlock3d& QeGeBoundBlock3d::setToBox(bool toBox)
{
  // The flag is passed on as given: true asks for a box and false for the opposite, and isBox
  // reads the state back.
  implAs<QeGeBoundBlock3dImpl>()->setToBox(toBox);
  return *this;
}

QeGePoint3d QeGeBoundBlock3d::minPoint() const { return implAs<QeGeBoundBlock3dImpl>()->minPoint(); }
QeGePoint3d QeGeBoundBlock3d::maxPoint() const { return implAs<QeGeBoundBlock3dImpl>()->maxPoint(); }
QeGePoint3d QeGeBoundBlock3d::center() const { return implAs<QeGeBoundBlock3dImpl>()->center(); }
