/*
 * Connects the public 2D arc, ellipse, polyline and segment chain classes to the implementation
 * objects that do the geometry. A constructor first installs an implementation of the matching
 * kind, and the other methods then cast to that kind and forward their arguments, so nothing can
 * be called before that step. Modifying methods change the implementation in place and return the
 * public object. Assignment between arcs copies values directly when both sides have the expected
 * type and otherwise falls back to the entity base, while polylines leave assignment to the base
 * and chains copy their own implementation.
 */
#include "geometry/QeGeCircArc2d.h"
#include "geometry/QeGeEllipArc2d.h"
#include "geometry/QeGeLinearEnt2d.h"
#include "geometry/QeGePolyline2d.h"
#include "geometry/curves/QeGeCircArc2dImpl.h"
#include "geometry/curves/QeGeEllipArc2dImpl.h"
#include "geometry/curves/QeGePolyline2dImpl.h"

namespace {
// Gives both intersectWith methods that take a line access to the implementation behind it. The
// cast is unchecked, so it relies on every QeGeLinearEnt2d holding an implementation derived from
// QeGeLinearEnt2dImpl.
const QeGeLinearEnt2dImpl& linearImpl(const QeGeLinearEnt2d& line)
{
  return *static_cast<const QeGeLinearEnt2dImpl*>(line.impl());
}
} // namespace

// Even an empty arc gets an implementation, because the forwarding methods use the pointer without
// testing it for null.
QeGeCircArc2d::QeGeCircArc2d() { setImpl(new QeGeCircArc2dImpl()); }

// The copy receives an implementation object of its own, so a later setRadius() on one arc does
// not show in the other.
QeGeCircArc2d::QeGeCircArc2d(const QeGeCircArc2d& other)
{
  setImpl(new QeGeCircArc2dImpl(*other.implAs<QeGeCircArc2dImpl>()));
}

QeGeCircArc2d::QeGeCircArc2d(const QeGePoint2d& center, double radius)
{
  setImpl(new QeGeCircArc2dImpl(center, radius));
}

QeGeCircArc2d::QeGeCircArc2d(const QeGePoint2d& center, double radius, double startAngle, double endAngle,
                             const QeGeVector2d& refVec, bool isClockWise)
{
  // A default implementation comes first and set() then fills it, so this constructor and the
  // public set() with the same arguments follow one set of rules.
  setImpl(new QeGeCircArc2dImpl());
  implAs<QeGeCircArc2dImpl>()->set(center, radius, startAngle, endAngle, refVec, isClockWise);
}

// The meaning of value depends on isRadius, which is passed on unchanged; with true it is the
// radius.
QeGeCircArc2d::QeGeCircArc2d(const QeGePoint2d& start, const QeGePoint2d& end, double value, bool isRadius)
{
  setImpl(new QeGeCircArc2dImpl());
  implAs<QeGeCircArc2dImpl>()->set(start, end, value, isRadius);
}

// The middle argument is the point passed on the way, not the end. All three have the same type,
// so exchanging two of them still compiles and describes a different arc.
QeGeCircArc2d::QeGeCircArc2d(const QeGePoint2d& start, const QeGePoint2d& point, const QeGePoint2d& end)
{
  setImpl(new QeGeCircArc2dImpl());
  implAs<QeGeCircArc2dImpl>()->set(start, point, end);
}

QeGeCircArc2d& QeGeCircArc2d::operator=(const QeGeCircArc2d& other)
{
  if (this == &other)
    return *this;
  // The direct copy needs both sides to be circular arcs, because implAs merely casts and would
  // misread another kind of implementation. It overwrites this arc's existing implementation
  // object rather than replacing it. Any other combination goes to the entity assignment.
  if (bothOfType(other, QeGe::kCircArc2d))
    *implAs<QeGeCircArc2dImpl>() = *other.implAs<QeGeCircArc2dImpl>();
  else
    QeGeEntity2d::operator=(other);
  return *this;
}

QeGePoint2d QeGeCircArc2d::center() const { return implAs<QeGeCircArc2dImpl>()->center(); }
double QeGeCircArc2d::radius() const { return implAs<QeGeCircArc2dImpl>()->radius(); }
double QeGeCircArc2d::startAng() const { return implAs<QeGeCircArc2dImpl>()->startAng(); }
double QeGeCircArc2d::endAng() const { return implAs<QeGeCircArc2dImpl>()->endAng(); }
double QeGeCircArc2d::startAngFromXAxis() const { return implAs<QeGeCircArc2dImpl>()->startAngFromXAxis(); }
double QeGeCircArc2d::endAngFromXAxis() const { return implAs<QeGeCircArc2dImpl>()->endAngFromXAxis(); }
bool QeGeCircArc2d::isClockWise() const { return implAs<QeGeCircArc2dImpl>()->isClockWise(); }
QeGeVector2d QeGeCircArc2d::refVec() const { return implAs<QeGeCircArc2dImpl>()->refVec(); }
QeGePoint2d QeGeCircArc2d::startPoint() const { return implAs<QeGeCircArc2dImpl>()->startPoint(); }
QeGePoint2d QeGeCircArc2d::endPoint() const { return implAs<QeGeCircArc2dImpl>()->endPoint(); }

bool QeGeCircArc2d::isInside(const QeGePoint2d& point, const QeGeTolerance& tol) const
{
  return implAs<QeGeCircArc2dImpl>()->isInside(point, tol);
}

// A line that is not part of the circle's outline can meet it in two points at most, so a count
// and two output points cover every case.
bool QeGeCircArc2d::intersectWith(const QeGeLinearEnt2d& line, int& count, QeGePoint2d& p1, QeGePoint2d& p2,
                                  const QeGeTolerance& tol) const
{
  return implAs<QeGeCircArc2dImpl>()->intersectWith(linearImpl(line), count, p1, p2, tol);
}

// Two different circles share at most two points, which fits p1 and p2. Coincident circles share
// infinitely many, and two points cannot list those.
bool QeGeCircArc2d::intersectWith(const QeGeCircArc2d& arc, int& count, QeGePoint2d& p1, QeGePoint2d& p2,
                                  const QeGeTolerance& tol) const
{
  return implAs<QeGeCircArc2dImpl>()->intersectWith(*arc.implAs<QeGeCircArc2dImpl>(), count, p1, p2, tol);
}

// The number of tangents depends on where the point lies: none from inside the circle, one at a
// point on it and two from outside. The caller receives a single line.
bool QeGeCircArc2d::tangent(const QeGePoint2d& point, QeGeLine2d& line, const QeGeTolerance& tol) const
{
  return implAs<QeGeCircArc2dImpl>()->tangent(point, line, tol);
}

bool QeGeCircArc2d::tangent(const QeGePoint2d& point, QeGeLine2d& line, const QeGeTolerance& tol, int& status) const
{
  return implAs<QeGeCircArc2dImpl>()->tangent(point, line, tol, status);
}

void QeGeCircArc2d::getGeomExtents(QeGeExtents2d& extents) const
{
  implAs<QeGeCircArc2dImpl>()->getGeomExtents(extents);
}

// Returning the object itself allows chained calls such as arc.setCenter(c).setRadius(2.0), where
// both changes reach the same implementation.
QeGeCircArc2d& QeGeCircArc2d::setCenter(const QeGePoint2d& center)
{
  implAs<QeGeCircArc2dImpl>()->setCenter(center);
  return *this;
}

QeGeCircArc2d& QeGeCircArc2d::setRadius(double radius)
{
  implAs<QeGeCircArc2dImpl>()->setRadius(radius);
  return *this;
}

// Both angles travel in one call, so no caller sees an arc that combines a new start with an old
// end.
QeGeCircArc2d& QeGeCircArc2d::setAngles(double startAngle, double endAngle)
{
  implAs<QeGeCircArc2dImpl>()->setAngles(startAngle, endAngle);
  return *this;
}

QeGeCircArc2d& QeGeCircArc2d::setToComplement()
{
  implAs<QeGeCircArc2dImpl>()->setToComplement();
  return *this;
}

QeGeCircArc2d& QeGeCircArc2d::setRefVec(const QeGeVector2d& vec)
{
  implAs<QeGeCircArc2dImpl>()->setRefVec(vec);
  return *this;
}

QeGeCircArc2d& QeGeCircArc2d::set(const QeGePoint2d& center, double radius)
{
  implAs<QeGeCircArc2dImpl>()->set(center, radius);
  return *this;
}

QeGeCircArc2d& QeGeCircArc2d::set(const QeGePoint2d& center, double radius, double startAngle, double endAngle,
                                  const QeGeVector2d& refVec, bool isClockWise)
{
  implAs<QeGeCircArc2dImpl>()->set(center, radius, startAngle, endAngle, refVec, isClockWise);
  return *this;
}

QeGeCircArc2d& QeGeCircArc2d::set(const QeGePoint2d& start, const QeGePoint2d& end, double value, bool isRadius)
{
  implAs<QeGeCircArc2dImpl>()->set(start, end, value, isRadius);
  return *this;
}

QeGeCircArc2d& QeGeCircArc2d::set(const QeGePoint2d& start, const QeGePoint2d& point, const QeGePoint2d& end)
{
  implAs<QeGeCircArc2dImpl>()->set(start, point, end);
  return *this;
}

// Three collinear points have no circle through them. This form hands the implementation's status
// back to the caller, while the form without it returns nothing but the arc.
QeGeCircArc2d& QeGeCircArc2d::set(const QeGePoint2d& start, const QeGePoint2d& point, const QeGePoint2d& end,
                                  int& status)
{
  implAs<QeGeCircArc2dImpl>()->set(start, point, end, status);
  return *this;
}

// The return value is this arc whatever happens, so success is the caller's sign of the outcome.
// param1 and param2 are passed by reference, which lets the implementation read the caller's
// values as well as write new ones.
QeGeCircArc2d& QeGeCircArc2d::set(const QeGeCurve2d& curve1, const QeGeCurve2d& curve2, double radius,
                                  double& param1, double& param2, bool& success)
{
  implAs<QeGeCircArc2dImpl>()->set(curve1, curve2, radius, param1, param2, success);
  return *this;
}

// ---------------------------------------------------------------------------

QeGeEllipArc2d::QeGeEllipArc2d() { setImpl(new QeGeEllipArc2dImpl()); }

QeGeEllipArc2d::QeGeEllipArc2d(const QeGeEllipArc2d& other)
{
  setImpl(new QeGeEllipArc2dImpl(*other.implAs<QeGeEllipArc2dImpl>()));
}

QeGeEllipArc2d::QeGeEllipArc2d(const QeGeCircArc2d& arc)
{
  // The implementation has to exist before set(arc) runs, because set() forwards to it at once.
  setImpl(new QeGeEllipArc2dImpl());
  set(arc);
}

QeGeEllipArc2d::QeGeEllipArc2d(const QeGePoint2d& center, const QeGeVector2d& majorAxis,
                               const QeGeVector2d& minorAxis, double majorRadius, double minorRadius,
                               double startAngle, double endAngle)
{
  setImpl(new QeGeEllipArc2dImpl());
  set(center, majorAxis, minorAxis, majorRadius, minorRadius, startAngle, endAngle);
}

QeGeEllipArc2d& QeGeEllipArc2d::operator=(const QeGeEllipArc2d& other)
{
  if (this == &other)
    return *this;
  // Follows the same rule as the circular arc: a direct value copy when both sides are elliptical
  // arcs, and the entity assignment otherwise.
  if (bothOfType(other, QeGe::kEllipArc2d))
    *implAs<QeGeEllipArc2dImpl>() = *other.implAs<QeGeEllipArc2dImpl>();
  else
    QeGeEntity2d::operator=(other);
  return *this;
}

QeGePoint2d QeGeEllipArc2d::center() const { return implAs<QeGeEllipArc2dImpl>()->center(); }
double QeGeEllipArc2d::majorRadius() const { return implAs<QeGeEllipArc2dImpl>()->majorRadius(); }
double QeGeEllipArc2d::minorRadius() const { return implAs<QeGeEllipArc2dImpl>()->minorRadius(); }
QeGeVector2d QeGeEllipArc2d::majorAxis() const { return implAs<QeGeEllipArc2dImpl>()->majorAxis(); }
QeGeVector2d QeGeEllipArc2d::minorAxis() const { return implAs<QeGeEllipArc2dImpl>()->minorAxis(); }
double QeGeEllipArc2d::startAng() const { return implAs<QeGeEllipArc2dImpl>()->startAng(); }
double QeGeEllipArc2d::endAng() const { return implAs<QeGeEllipArc2dImpl>()->endAng(); }
QeGePoint2d QeGeEllipArc2d::startPoint() const { return implAs<QeGeEllipArc2dImpl>()->startPoint(); }
QeGePoint2d QeGeEllipArc2d::endPoint() const { return implAs<QeGeEllipArc2dImpl>()->endPoint(); }
bool QeGeEllipArc2d::isClockWise() const { return implAs<QeGeEllipArc2dImpl>()->isClockWise(); }

bool QeGeEllipArc2d::isCircular(const QeGeTolerance& tol) const
{
  return implAs<QeGeEllipArc2dImpl>()->isCircular(tol);
}

bool QeGeEllipArc2d::isInside(const QeGePoint2d& point, const QeGeTolerance& tol) const
{
  return implAs<QeGeEllipArc2dImpl>()->isInside(point, tol);
}

bool QeGeEllipArc2d::intersectWith(const QeGeLinearEnt2d& line, int& count, QeGePoint2d& p1, QeGePoint2d& p2,
                                   const QeGeTolerance& tol) const
{
  return implAs<QeGeEllipArc2dImpl>()->intersectWith(linearImpl(line), count, p1, p2, tol);
}

void QeGeEllipArc2d::getGeomExtents(QeGeExtents2d& extents) const
{
  implAs<QeGeEllipArc2dImpl>()->getGeomExtents(extents);
}

QeGeEllipArc2d& QeGeEllipArc2d::setCenter(const QeGePoint2d& center)
{
  implAs<QeGeEllipArc2dImpl>()->setCenter(center);
  return *this;
}

QeGeEllipArc2d& QeGeEllipArc2d::setMinorRadius(double radius)
{
  implAs<QeGeEllipArc2dImpl>()->setMinorRadius(radius);
  return *this;
}

QeGeEllipArc2d& QeGeEllipArc2d::setMajorRadius(double radius)
{
  implAs<QeGeEllipArc2dImpl>()->setMajorRadius(radius);
  return *this;
}

// The axes are passed as a pair because turning one alone would leave them no longer
// perpendicular.
QeGeEllipArc2d& QeGeEllipArc2d::setAxes(const QeGeVector2d& majorAxis, const QeGeVector2d& minorAxis)
{
  implAs<QeGeEllipArc2dImpl>()->setAxes(majorAxis, minorAxis);
  return *this;
}

QeGeEllipArc2d& QeGeEllipArc2d::setAngles(double startAngle, double endAngle)
{
  implAs<QeGeEllipArc2dImpl>()->setAngles(startAngle, endAngle);
  return *this;
}

QeGeEllipArc2d& QeGeEllipArc2d::set(const QeGeCircArc2d& arc)
{
  // The unchecked cast holds because the circular arc constructors above install a
  // QeGeCircArc2dImpl. A circle is the ellipse whose two radii are equal, so the conversion loses
  // no shape.
  implAs<QeGeEllipArc2dImpl>()->set(*static_cast<const QeGeCircArc2dImpl*>(arc.impl()));
  return *this;
}

// Passes no angles at all instead of filling in defaults here, so the resulting angular range is
// decided by the implementation's five-argument set().
QeGeEllipArc2d& QeGeEllipArc2d::set(const QeGePoint2d& center, const QeGeVector2d& majorAxis,
                                    const QeGeVector2d& minorAxis, double majorRadius, double minorRadius)
{
  implAs<QeGeEllipArc2dImpl>()->set(center, majorAxis, minorAxis, majorRadius, minorRadius);
  return *this;
}

// Major comes before minor for both the axes and the radii. Each pair shares one type, so a
// swapped pair compiles without complaint.
QeGeEllipArc2d& QeGeEllipArc2d::set(const QeGePoint2d& center, const QeGeVector2d& majorAxis,
                                    const QeGeVector2d& minorAxis, double majorRadius, double minorRadius,
                                    double startAngle, double endAngle)
{
  implAs<QeGeEllipArc2dImpl>()->set(center, majorAxis, minorAxis, majorRadius, minorRadius, startAngle, endAngle);
  return *this;
}

// ---------------------------------------------------------------------------

QeGePolyline2d::QeGePolyline2d() { setImpl(new QeGePolyline2dImpl()); }

// Asks the implementation to copy itself instead of constructing a QeGePolyline2dImpl. A polyline
// reference may refer to a segment chain, whose implementation is of a more specific type, and a
// plain copy construction would keep just its polyline part.
QeGePolyline2d::QeGePolyline2d(const QeGePolyline2d& other)
{
  setImpl(static_cast<QeGeEntity2dImpl*>(other.impl()->copy()));
}

QeGePolyline2d::QeGePolyline2d(const QeGePoint2dArray& vertices, const QeGeDoubleArray& bulges)
{
  setImpl(new QeGePolyline2dImpl(vertices, bulges));
}

// The source curve is read through its implementation during construction, with approxEps passed
// along as the approximation tolerance. The cast relies on every public 2D curve holding a
// QeGeCurve2dImpl.
QeGePolyline2d::QeGePolyline2d(const QeGeCurve2d& curve, double approxEps)
{
  setImpl(new QeGePolyline2dImpl(*static_cast<const QeGeCurve2dImpl*>(curve.impl()), approxEps));
}

QeGePolyline2d& QeGePolyline2d::operator=(const QeGePolyline2d& other)
{
  // Has no typed shortcut like the arcs: both sides may hold either a plain polyline or a chain
  // implementation, so the base assignment handles every pairing.
  if (this != &other)
    QeGeEntity2d::operator=(other);
  return *this;
}

// Fit points and vertices are the same thing here: the public name says fit point, and the
// implementation counts its vertices.
int QeGePolyline2d::numFitPoints() const { return implAs<QeGePolyline2dImpl>()->vertexCount(); }
QeGePoint2d QeGePolyline2d::fitPointAt(int index) const { return implAs<QeGePolyline2dImpl>()->vertexAt(index); }

// Replaces an existing vertex and does not insert one. The index is passed on without a range
// check at this level.
QeGePolyline2d& QeGePolyline2d::setFitPointAt(int index, const QeGePoint2d& point)
{
  implAs<QeGePolyline2dImpl>()->setVertexAt(index, point);
  return *this;
}

bool QeGePolyline2d::hasBulges() const { return implAs<QeGePolyline2dImpl>()->hasBulges(); }
// Returns a reference, not a copy, and bulges() does the same. A caller that needs the values
// after changing, assigning to or destroying the polyline has to copy the array first.
const QeGePoint2dArray& QeGePolyline2d::vertices() const { return implAs<QeGePolyline2dImpl>()->vertices(); }
const QeGeDoubleArray& QeGePolyline2d::bulges() const { return implAs<QeGePolyline2dImpl>()->bulges(); }
QeGePoint2d QeGePolyline2d::startPoint() const { return implAs<QeGePolyline2dImpl>()->startPoint(); }
QeGePoint2d QeGePolyline2d::endPoint() const { return implAs<QeGePolyline2dImpl>()->endPoint(); }

void QeGePolyline2d::getGeomExtents(QeGeExtents2d& extents) const
{
  implAs<QeGePolyline2dImpl>()->getGeomExtents(extents);
}

// ---------------------------------------------------------------------------

QeGeSegmentChain2d::QeGeSegmentChain2d() : QeGePolyline2d(new QeGeSegmentChain2dImpl()) {}

// Hands a ready chain implementation to the polyline base constructor. Leaving that out would make
// the base's default constructor install a plain polyline implementation, which the casts in the
// chain methods could not use.
QeGeSegmentChain2d::QeGeSegmentChain2d(const QeGeSegmentChain2d& other)
  : QeGePolyline2d(new QeGeSegmentChain2dImpl(*other.implAs<QeGeSegmentChain2dImpl>()))
{
}

QeGeSegmentChain2d::QeGeSegmentChain2d(const QeGePoint2dArray& vertices, const QeGeDoubleArray& bulges, bool closed)
  : QeGePolyline2d(new QeGeSegmentChain2dImpl(vertices, bulges, closed))
{
}

// Needs no type test, because every chain constructor here installs a QeGeSegmentChain2dImpl. The
// whole implementation value is copied in place, and self-assignment is skipped.
QeGeSegmentChain2d& QeGeSegmentChain2d::operator=(const QeGeSegmentChain2d& other)
{
  if (this != &other)
    *implAs<QeGeSegmentChain2dImpl>() = *other.implAs<QeGeSegmentChain2dImpl>();
  return *this;
}

QeGeSegmentChain2d& QeGeSegmentChain2d::setClosed(bool closed)
{
  implAs<QeGeSegmentChain2dImpl>()->setClosed(closed);
  return *this;
}

// Just zero and non-zero are told apart: 0 opens the chain, while 1, 2 and -1 all close it.
// Individual bits are not kept.
QeGeSegmentChain2d& QeGeSegmentChain2d::setFlags(int value) { return setClosed(value != 0); }

QeGeSegmentChain2d& QeGeSegmentChain2d::set(const QeGePoint2dArray& vertices, const QeGeDoubleArray& bulges)
{
  // Replaces the whole vertex array and does not pass a closed flag, so a chain that was closed
  // before the call is not reopened here.
  implAs<QeGeSegmentChain2dImpl>()->verticesForWrite() = vertices;
  // Until this line has run, the new vertices stand beside the old bulges, so nothing should read
  // the chain between the two assignments.
  implAs<QeGeSegmentChain2dImpl>()->bulgesForWrite() = bulges;
  return *this;
}
