/*
 * Forwards the arc interface to a QeGeCircArc3dImpl, which holds the geometry and does the
 * computing. Constructors create that object and pass it to setImpl; from then on each method
 * fetches it with implAs and calls its counterpart. Queries return what the implementation
 * returns, while setters change it in place and return the arc itself. A change in the mathematics
 * therefore belongs in the implementation class, and a new method here needs a partner there.
 */
#include "geometry/QeGeCircArc3d.h"

#include "geometry/QeGeLinearEnt3d.h"
#include "geometry/QeGePlanarEnt.h"
#include "geometry/curves/QeGeCircArc3dImpl.h"

QeGeCircArc3d::QeGeCircArc3d() { setImpl(new QeGeCircArc3dImpl()); }

// Builds a second implementation object from the other arc's one, so a later setRadius on the copy
// works on its own object and not on the source's. The source must hold a QeGeCircArc3dImpl.
QeGeCircArc3d::QeGeCircArc3d(const QeGeCircArc3d& other)
{
  setImpl(new QeGeCircArc3dImpl(*other.implAs<QeGeCircArc3dImpl>()));
}

QeGeCircArc3d::QeGeCircArc3d(const QeGePoint3d& center, const QeGeVector3d& normal, double radius)
{
  setImpl(new QeGeCircArc3dImpl(center, normal, radius));
}

QeGeCircArc3d::QeGeCircArc3d(const QeGePoint3d& center, const QeGeVector3d& normal, const QeGeVector3d& refVec,
                             double radius, double startAngle, double endAngle)
{
  setImpl(new QeGeCircArc3dImpl(center, normal, refVec, radius, startAngle, endAngle));
}

// The order of the points is passed on unchanged, with the middle argument as the point between
// the two ends.
QeGeCircArc3d::QeGeCircArc3d(const QeGePoint3d& startPoint, const QeGePoint3d& point, const QeGePoint3d& endPoint)
{
  setImpl(new QeGeCircArc3dImpl(startPoint, point, endPoint));
}

// Assigning an arc to itself returns early, before any copying.
QeGeCircArc3d& QeGeCircArc3d::operator=(const QeGeCircArc3d& other)
{
  if (this == &other)
    return *this;
  // Copying in place treats both implementations as QeGeCircArc3dImpl, which holds only when both
  // entities report kCircArc3d. Any other pairing goes to the base class assignment instead of
  // through that cast.
  if (bothOfType(other, QeGe::kCircArc3d))
    *implAs<QeGeCircArc3dImpl>() = *other.implAs<QeGeCircArc3dImpl>();
  else
    QeGeEntity3d::operator=(other);
  return *this;
}

QeGePoint3d QeGeCircArc3d::center() const { return implAs<QeGeCircArc3dImpl>()->center(); }
QeGeVector3d QeGeCircArc3d::normal() const { return implAs<QeGeCircArc3dImpl>()->normal(); }
QeGeVector3d QeGeCircArc3d::refVec() const { return implAs<QeGeCircArc3dImpl>()->refVec(); }
double QeGeCircArc3d::radius() const { return implAs<QeGeCircArc3dImpl>()->radius(); }
double QeGeCircArc3d::startAng() const { return implAs<QeGeCircArc3dImpl>()->startAng(); }
double QeGeCircArc3d::endAng() const { return implAs<QeGeCircArc3dImpl>()->endAng(); }
QeGePoint3d QeGeCircArc3d::startPoint() const { return implAs<QeGeCircArc3dImpl>()->startPoint(); }
QeGePoint3d QeGeCircArc3d::endPoint() const { return implAs<QeGeCircArc3dImpl>()->endPoint(); }
void QeGeCircArc3d::getPlane(QeGePlane& plane) const { implAs<QeGeCircArc3dImpl>()->getPlane(plane); }

bool QeGeCircArc3d::isInside(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  return implAs<QeGeCircArc3dImpl>()->isInside(point, tol);
}

bool QeGeCircArc3d::tangent(const QeGePoint3d& point, QeGeLine3d& line, const QeGeTolerance& tol) const
{
  return implAs<QeGeCircArc3dImpl>()->tangent(point, line, tol);
}

// Differs from the overload above only in handing status to the implementation, for callers that
// want more than the bool.
bool QeGeCircArc3d::tangent(const QeGePoint3d& point, QeGeLine3d& line, const QeGeTolerance& tol, int& status) const
{
  return implAs<QeGeCircArc3dImpl>()->tangent(point, line, tol, status);
}

void QeGeCircArc3d::getGeomExtents(QeGeExtents3d& extents) const
{
  implAs<QeGeCircArc3dImpl>()->getGeomExtents(extents);
}

// Like the other setters, it returns the arc so that calls can be chained, as in
// arc.setCenter(c).setRadius(2.0), where both calls act on the same implementation object.
QeGeCircArc3d& QeGeCircArc3d::setCenter(const QeGePoint3d& center)
{
  implAs<QeGeCircArc3dImpl>()->setCenter(center);
  return *this;
}

QeGeCircArc3d& QeGeCircArc3d::setAxes(const QeGeVector3d& normal, const QeGeVector3d& refVec)
{
  implAs<QeGeCircArc3dImpl>()->setAxes(normal, refVec);
  return *this;
}

QeGeCircArc3d& QeGeCircArc3d::setRadius(double radius)
{
  implAs<QeGeCircArc3dImpl>()->setRadius(radius);
  return *this;
}

QeGeCircArc3d& QeGeCircArc3d::setAngles(double startAngle, double endAngle)
{
  implAs<QeGeCircArc3dImpl>()->setAngles(startAngle, endAngle);
  return *this;
}

QeGeCircArc3d& QeGeCircArc3d::set(const QeGePoint3d& center, const QeGeVector3d& normal, double radius)
{
  implAs<QeGeCircArc3dImpl>()->set(center, normal, radius);
  return *this;
}

QeGeCircArc3d& QeGeCircArc3d::set(const QeGePoint3d& center, const QeGeVector3d& normal, const QeGeVector3d& refVec,
                                  double radius, double startAngle, double endAngle)
{
  implAs<QeGeCircArc3dImpl>()->set(center, normal, refVec, radius, startAngle, endAngle);
  return *this;
}

QeGeCircArc3d& QeGeCircArc3d::set(const QeGePoint3d& startPoint, const QeGePoint3d& point,
                                  const QeGePoint3d& endPoint)
{
  implAs<QeGeCircArc3dImpl>()->set(startPoint, point, endPoint);
  return *this;
}

// This form passes status through to the implementation; the three-point form without it gives the
// caller no result code.
QeGeCircArc3d& QeGeCircArc3d::set(const QeGePoint3d& startPoint, const QeGePoint3d& point,
                                  const QeGePoint3d& endPoint, int& status)
{
  implAs<QeGeCircArc3dImpl>()->set(startPoint, point, endPoint, status);
  return *this;
}

// The count and both points are passed by reference straight to the implementation, and nothing
// here presets them. Read the return value and numInt before relying on p1 or p2.
bool QeGeCircArc3d::intersectWith(const QeGePlanarEnt& plane, int& numInt, QeGePoint3d& p1, QeGePoint3d& p2,
                                  const QeGeTolerance& tol) const
{
  return implAs<QeGeCircArc3dImpl>()->intersectWith(plane, numInt, p1, p2, tol);
}

bool QeGeCircArc3d::intersectWith(const QeGeCircArc3d& arc, int& numInt, QeGePoint3d& p1, QeGePoint3d& p2,
                                  const QeGeTolerance& tol) const
{
  // The other arc is unwrapped as well, because the implementation works on implementation
  // objects. It must therefore hold a QeGeCircArc3dImpl.
  return implAs<QeGeCircArc3dImpl>()->intersectWith(*arc.implAs<QeGeCircArc3dImpl>(), numInt, p1, p2, tol);
}

bool QeGeCircArc3d::intersectWith(const QeGeLinearEnt3d& line, int& numInt, QeGePoint3d& p1, QeGePoint3d& p2,
                                  const QeGeTolerance& tol) const
{
  // QeGeLinearEnt3dImpl is the common base for linear entities, so one overload accepts the
  // different kinds of line. The static_cast makes no check at run time.
  return implAs<QeGeCircArc3dImpl>()->intersectWith(*static_cast<const QeGeLinearEnt3dImpl*>(line.impl()), numInt,
                                                    p1, p2, tol);
}

QeGeCircArc3d& QeGeCircArc3d::set(const QeGeCurve3d& curve1, const QeGeCurve3d& curve2, double radius,
                                  double& param1, double& param2, bool& success)
{
  // param1 and param2 travel in both directions, so the caller's starting values matter and are
  // overwritten by whatever the implementation stores. Since the return value is just this arc,
  // success is the sign of whether the call worked.
  implAs<QeGeCircArc3dImpl>()->set(curve1, curve2, radius, param1, param2, success);
  return *this;
}

QeGePoint3d QeGeCircArc3d::closestPointToPlane(const QeGePlanarEnt& plane, QeGePoint3d& pointOnPlane,
                                               const QeGeTolerance& tol) const
{
  // Gives two results: one point as the return value and its partner through pointOnPlane.
  return implAs<QeGeCircArc3dImpl>()->closestPointToPlane(plane, pointOnPlane, tol);
}

bool QeGeCircArc3d::projIntersectWith(const QeGeLinearEnt3d& line, const QeGeVector3d& projDir, int& numInt,
                              QeGePoint3d& pntOnArc1, QeGePoint3d& pntOnArc2, QeGePoint3d& pntOnLine1,
                              QeGePoint3d& pntOnLine2, const QeGeTolerance& tol) const
{
  // Arc points and line points are separate outputs because the two curves need only cross when
  // viewed along projDir; in space, each pair may lie apart.
  return implAs<QeGeCircArc3dImpl>()->projIntersectWith(*static_cast<const QeGeLinearEnt3dImpl*>(line.impl()), projDir, numInt,
                                              pntOnArc1, pntOnArc2, pntOnLine1, pntOnLine2, tol);
}
