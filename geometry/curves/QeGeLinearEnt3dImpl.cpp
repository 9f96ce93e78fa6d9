/*
 * Geometry of straight curves kept as a base point and an unnormalised vector, with the point at
 * parameter t being base + t * vector. The base class does the shared work of evaluation,
 * projection, sampling and intersection. It reaches the interval and the point test through
 * virtual calls, so an override of getInterval or isOn in the line or the segment also changes the
 * results of closestPointTo, distanceTo and intersectWith. The line leaves the parameter
 * unbounded, while the segment adds an interval from which its end points are evaluated. Since the
 * vector's length is the parameter scale, code that normalises it has to work on a copy.
 */
#include "geometry/curves/QeGeLinearEnt3dImpl.h"

#include "geometry/QeGeBoundBlock3d.h"
#include "geometry/QeGeBoundBlock3dImpl.h"
#include "geometry/QeGeLine3d.h"
#include "geometry/QeGeLineSeg3d.h"
#include "geometry/QeGePlanarEntImpl.h"
#include "geometry/QeGePlane.h"
#include "geometry/QeGePointOnCurve3d.h"

#include <cmath>

// Climbs the base-class chain, so an object answers to its own id and to those of its bases;
// type() gives the single exact id.
bool QeGeLinearEnt3dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kLinearEnt3d || QeGeCurve3dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeLinearEnt3dImpl::type() const { return QeGe::kLinearEnt3d; }

QeGeEntity3dImpl* QeGeLinearEnt3dImpl::copy() const
{
  notImplemented(u"QeGeLinearEnt3dImpl::copy");
  return nullptr;
}

bool QeGeLinearEnt3dImpl::isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const
{
  // The cast below relies on this exact type match, so a line and a segment with the same base and
  // vector are unequal.
  if (!other || other->type() != type())
    return false;
  const auto* o = static_cast<const QeGeLinearEnt3dImpl*>(other);
  // The base points are compared with the caller's tolerance, the vectors component by component
  // with the global one. The same carrier with a reversed or rescaled vector therefore counts as
  // different.
  const double e = QeGeContext::gTol.equalVector();
  return m_point.isEqualTo(o->m_point, tol) && std::fabs(m_vector.x - o->m_vector.x) <= e &&
         std::fabs(m_vector.y - o->m_vector.y) <= e && std::fabs(m_vector.z - o->m_vector.z) <= e;
}

QeGeEntity3dImpl& QeGeLinearEnt3dImpl::transformBy(const QeGeMatrix3d& m)
{
  m_point.transformBy(m);
  // The vector is not renormalised afterwards, so a scaling in the matrix also changes the length
  // that one unit of parameter covers.
  m_vector.transformBy(m);
  return *this;
}

QeGeInterval QeGeLinearEnt3dImpl::intervalOf() const
{
  // The tolerance has to be set before the call, because the line's getInterval keeps the
  // tolerance it finds in its argument.
  QeGeInterval interval(1e-12);
  getInterval(interval);
  return interval;
}

bool QeGeLinearEnt3dImpl::isOn(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  // Without a direction the cross product below would vanish for every point, so a zero vector is
  // tested as a single point.
  if (m_vector.isZeroLength(tol))
    return point.isEqualTo(m_point, tol);
  if (point.isEqualTo(m_point, tol))
    return true;
  const double ep = tol.equalPoint();
  // The distance to the carrier is |(point - base) x vector| / |vector|. Comparing squares, with
  // the divisor moved to the other side, avoids both the root and the division.
  return (point - m_point).crossProduct(m_vector).lengthSqrd() <= ep * ep * m_vector.lengthSqrd();
}

bool QeGeLinearEnt3dImpl::isOn(double param, const QeGeTolerance& tol) const
{
  // Goes through the virtual point test, so a segment rejects a parameter well past its ends: on a
  // segment 4 long over [0, 1], parameter 1.5 lies 2 beyond the end.
  return isOn(evalPoint(param), tol);
}

bool QeGeLinearEnt3dImpl::isOn(const QeGePoint3d& point, double& param, const QeGeTolerance& tol) const
{
  const bool on = isOn(point, tol);
  // Zero is also the parameter of the base point, so a caller has to check the returned flag
  // before using param.
  param = on ? paramOf(point, tol) : 0.0;
  return on;
}

// Projects onto the carrier without clamping, so the result may lie outside the interval. With
// vector (4,0,0) and point - base = (1,3,0) it is 4 / 16 = 0.25. The zero test uses the global
// tolerance, not the caller's.
double QeGeLinearEnt3dImpl::paramOf(const QeGePoint3d& point, const QeGeTolerance&) const
{
  if (m_vector.isZeroLength(QeGeContext::gTol))
    return 0.0;
  return (point - m_point).dotProduct(m_vector) / m_vector.lengthSqrd();
}

QeGePoint3d QeGeLinearEnt3dImpl::closestPointTo(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  if (m_vector.isZeroLength(tol))
    return m_point;
  double t = (point - m_point).dotProduct(m_vector) / m_vector.lengthSqrd();
  const QeGeInterval interval = intervalOf();
  // Clamps to the nearer bound. For a segment from the origin with vector (2,0,0) and the point
  // (5,1,0), t = 10 / 4 = 2.5 becomes 1, which gives (2,0,0). On an unbounded line t is kept.
  if (!interval.contains(t)) {
    if (interval.isBoundedAbove() && interval.upperBound() < t)
      t = interval.upperBound();
    else
      t = interval.lowerBound();
  }
  return evalPoint(t);
}

double QeGeLinearEnt3dImpl::distanceTo(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  return point.distanceTo(closestPointTo(point, tol));
}

bool QeGeLinearEnt3dImpl::isPlanar(QeGePlane& plane, const QeGeTolerance&) const
{
  // A straight entity lies in infinitely many planes; this picks one through the base point whose
  // normal is orthogonal to the vector.
  QeGeVector3d normal;
  QeGeContext::gOrthoVector(m_vector, normal);
  plane.set(m_point, normal);
  return true;
}

bool QeGeLinearEnt3dImpl::isLinear(QeGeLine3d& line, const QeGeTolerance&) const
{
  // Hands over the vector as stored, so parameters on the resulting line match those here; getLine
  // passes a unit vector instead.
  line.set(m_point, m_vector);
  return true;
}

QeGeBoundBlock3d QeGeLinearEnt3dImpl::orthoBoundBlock() const
{
  return QeGeBoundBlock3d(m_point, m_point + m_vector);
}

double QeGeLinearEnt3dImpl::length(double fromParam, double toParam, const QeGeTolerance&) const
{
  return std::fabs(toParam - fromParam) * m_vector.length();
}

double QeGeLinearEnt3dImpl::paramAtLength(double datumParam, double length, bool posParamDir,
                                          const QeGeTolerance&) const
{
  // Converts a length to a parameter step by dividing by the vector's length. With length 2, datum
  // 0.5 and distance 3 the result is 2.0 forwards and -1.0 backwards. A zero vector has no such
  // step, so the datum comes back.
  const double len = m_vector.length();
  if (len == 0.0)
    return datumParam;
  return posParamDir ? datumParam + length / len : datumParam - length / len;
}

QeGePoint3d QeGeLinearEnt3dImpl::evalPoint(double param) const { return m_point + m_vector * param; }

QeGePoint3d QeGeLinearEnt3dImpl::evalPoint(double param, int numDeriv, QeGeVector3dArray& derivatives) const
{
  // Index 0 holds the first derivative, not the point. With numDeriv of zero or less the array is
  // left untouched.
  if (numDeriv > 0) {
    derivatives.resize(static_cast<uint32_t>(numDeriv));
    derivatives[0] = m_vector;
    for (int k = 1; k < numDeriv; ++k)
      derivatives[static_cast<uint32_t>(k)] = QeGeVector3d();
  }
  return evalPoint(param);
}

void QeGeLinearEnt3dImpl::appendSamplePoints(double fromParam, double toParam, double, QeGePoint3dArray& points,
                                             QeGeDoubleArray* params) const
{
  // Adds to what the arrays already hold, unlike getSamplePoints, which clears first. Equal
  // parameters give one point, so no duplicate is appended.
  points.append(evalPoint(fromParam));
  if (params)
    params->append(fromParam);
  if (toParam != fromParam) {
    points.append(evalPoint(toParam));
    if (params)
      params->append(toParam);
  }
}

void QeGeLinearEnt3dImpl::getSamplePoints(int numSample, QeGePoint3dArray& points) const
{
  const QeGeInterval interval = intervalOf();
  if (!interval.isBounded()) {
    notImplemented(u"QeGeLinearEnt3dImpl::getSamplePoints");
    return;
  }
  points.clear();
  if (numSample <= 0)
    return;
  // A single sample is taken at the lower bound; the spacing below would divide by zero for it.
  if (numSample == 1) {
    points.append(evalPoint(interval.lowerBound()));
    return;
  }
  // The samples are evenly spaced with both ends included: three of them over [0, 1] fall at 0,
  // 0.5 and 1.
  for (int i = 0; i < numSample; ++i)
    points.append(evalPoint(interval.lowerBound() + interval.length() * i / (numSample - 1)));
}

bool QeGeLinearEnt3dImpl::isOn(const QeGeEntity3d&, const QeGeTolerance&) const
{
  notImplemented(u"QeGeLinearEnt3dImpl::isOn");
  return false;
}

bool QeGeLinearEnt3dImpl::intersectWith(const QeGePlanarEntImpl& plane, QeGePoint3d& point,
                                        const QeGeTolerance& tol) const
{
  return plane.intersectWith(*this, point, tol);
}

bool QeGeLinearEnt3dImpl::intersectWith(const QeGeLinearEnt3dImpl& other, QeGePoint3d& point,
                                        const QeGeTolerance& tol) const
{
  // Parallel entities report no point, even when they share a carrier. Zero vectors are not
  // parallel to anything here, so they pass on to the tests below.
  if (isParallelTo(other, tol))
    return false;
  if (isOn(other.m_point, tol)) {
    point = other.m_point;
    return true;
  }
  if (m_vector.isZeroLength(tol) || other.m_vector.isZeroLength(tol))
    return false;
  // Unit vectors are crossed so that the length of n is the sine of the angle between the
  // carriers, whatever the parameter scales.
  QeGeVector3d n = m_vector.normal().crossProduct(other.m_vector.normal());
  if (n.isZeroLength())
    return false; // parallel by the global tolerance though not by the caller's
  // Only with a unit n is its dot product with w the distance between the two carriers, which is
  // what equalPoint is compared with.
  n.normalize();
  const QeGeVector3d w = other.m_point - m_point;
  if (std::fabs(w.dotProduct(n)) > tol.equalPoint())
    return false; // skew
  // The carriers meet where w + t2 d2 - t1 d1 vanishes within their plane.
  const QeGeVector3d cross = m_vector.crossProduct(other.m_vector);
  // Crossing w = t1 d1 - t2 d2 with d2 removes t2. For d1 = (2,0,0), d2 = (0,1,0) and w = (1,-1,0)
  // this gives (0,0,1) . (0,0,2) / 4 = 0.5, that is base + (1,0,0).
  const double t1 = w.crossProduct(other.m_vector).dotProduct(cross) / cross.lengthSqrd();
  point = evalPoint(t1);
  // An unbounded line holds every point of its carrier, so it needs no test; other entities are
  // asked through their own isOn.
  const auto holds = [&](const QeGeLinearEnt3dImpl& e) { return e.type() == QeGe::kLine3d || e.isOn(point, tol); };
  return holds(*this) && holds(other);
}

bool QeGeLinearEnt3dImpl::projIntersectWith(const QeGeLinearEnt3d&, const QeGeVector3d&, QeGePoint3d&, QeGePoint3d&,
                                            const QeGeTolerance&) const
{
  notImplemented(u"QeGeLinearEnt3dImpl::projIntersectWith");
  return false;
}

bool QeGeLinearEnt3dImpl::overlap(const QeGeLinearEnt3d&, QeGeLineSeg3d&, const QeGeTolerance&) const
{
  notImplemented(u"QeGeLinearEnt3dImpl::overlap");
  return false;
}

bool QeGeLinearEnt3dImpl::isParallelTo(const QeGeEntity3d&, const QeGeTolerance&) const
{
  notImplemented(u"QeGeLinearEnt3dImpl::isParallelTo");
  return false;
}

bool QeGeLinearEnt3dImpl::isParallelTo(const QeGePlanarEntImpl& plane, const QeGeTolerance& tol) const
{
  return plane.isParallelTo(*this, tol);
}

bool QeGeLinearEnt3dImpl::isParallelTo(const QeGeLinearEnt3dImpl& other, const QeGeTolerance& tol) const
{
  // Both vectors are normalised as copies. Then the difference is short when they point the same
  // way and the sum is short when they point opposite ways. A non-zero status, as for a vector too
  // short to normalise, answers false.
  QeGeVector3d u1(m_vector), u2(other.m_vector);
  int s1 = 0, s2 = 0;
  u1.normalize(tol, s1);
  u2.normalize(tol, s2);
  if (s1 != 0 || s2 != 0)
    return false;
  return (u1 - u2).length() <= tol.equalVector() || (u1 + u2).length() <= tol.equalVector();
}

bool QeGeLinearEnt3dImpl::isPerpendicularTo(const QeGeEntity3d&, const QeGeTolerance&) const
{
  notImplemented(u"QeGeLinearEnt3dImpl::isPerpendicularTo");
  return false;
}

bool QeGeLinearEnt3dImpl::isPerpendicularTo(const QeGeLinearEnt3d& other, const QeGeTolerance& tol) const
{
  return m_vector.isPerpendicularTo(other.direction(), tol);
}

bool QeGeLinearEnt3dImpl::isColinearTo(const QeGeLinearEnt3d&, const QeGeTolerance&) const
{
  notImplemented(u"QeGeLinearEnt3dImpl::isColinearTo");
  return false;
}

void QeGeLinearEnt3dImpl::getPerpPlane(const QeGePoint3d& point, QeGePlane& plane) const { plane.set(point, m_vector); }

QeGeVector3d QeGeLinearEnt3dImpl::direction() const
{
  if (m_vector.isZeroLength(QeGeContext::gTol))
    return m_vector;
  return m_vector.normal();
}

void QeGeLinearEnt3dImpl::getLine(QeGeLine3d& line) const { line.set(pointOnLine(), direction()); }

// ---------------------------------------------------------------------------

bool QeGeLine3dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kLine3d || QeGeLinearEnt3dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeLine3dImpl::type() const { return QeGe::kLine3d; }

QeGeEntity3dImpl* QeGeLine3dImpl::copy() const { return new QeGeLine3dImpl(*this); }

bool QeGeLine3dImpl::isOn(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  QeGeVector3d u(m_vector);
  if (u.isZeroLength(QeGeContext::gTol))
    qeGeReportError(QeGe::kInvalidInput); // returning: the test goes on with the vector as stored
  else
    u.normalize();
  const double ep = tol.equalPoint();
  // With a unit direction the cross product's length is the distance to the line itself, so no
  // scaling by the vector is needed.
  return u.crossProduct(point - m_point).lengthSqrd() <= ep * ep;
}

void QeGeLine3dImpl::getInterval(QeGeInterval& interval) const
{
  // The caller's tolerance survives; the bounds are replaced.
  const double keep = interval.tolerance();
  interval = QeGeInterval(keep);
}

double QeGeLine3dImpl::closestParam(const QeGePoint3d& point) const
{
  const QeGeVector3d v = point - m_point;
  const double a = v.length(), b = m_vector.length();
  if (std::fabs(a) <= 1e-10 || std::fabs(b) <= 1e-10)
    return 0.0;
  // This is |v| cos(angle) / |vector|. With vector (2,0,0) and v = (3,4,0) it is 5 * (6 / 10) / 2
  // = 1.5. The guard above keeps both divisors away from zero and answers the base point's
  // parameter.
  return a * (m_vector.dotProduct(v) / (b * a)) / b;
}

void QeGeLine3dImpl::getClosestPointTo(const QeGePoint3d& point, QeGePointOnCurve3d& pntOnCrv,
                                       const QeGeTolerance&) const
{
  pntOnCrv.setParameter(closestParam(point));
}

void QeGeLine3dImpl::getClosestPointTo(const QeGeCurve3d& curve, QeGePointOnCurve3d& pntOnThis,
                                       QeGePointOnCurve3d& pntOnOther, const QeGeTolerance& tol) const
{
  if (curve.type() != QeGe::kLine3d) {
    QeGeLinearEnt3dImpl::getClosestPointTo(curve, pntOnThis, pntOnOther, tol);
    return;
  }
  const auto& other = *static_cast<const QeGeLine3dImpl*>(curve.impl());
  const double e = tol.equalVector();
  // A degenerate other line is just its base point, which is projected onto this one. This comes
  // before the parallel test, since isParallelTo answers false for such vectors.
  if (other.m_vector.length() < e) {
    pntOnOther.setParameter(0.0);
    pntOnThis.setParameter(closestParam(other.m_point));
    return;
  }
  // Parallel lines have no unique closest pair, so this line's base point is taken and projected
  // onto the other. A degenerate line here is handled the same way.
  if (m_vector.length() < e || isParallelTo(other, tol)) {
    pntOnThis.setParameter(0.0);
    pntOnOther.setParameter(other.closestParam(m_point));
    return;
  }
  const QeGeVector3d& d1 = m_vector;
  const QeGeVector3d& d2 = other.m_vector;
  const QeGeVector3d w = other.m_point - m_point;
  const double a = d1.dotProduct(d1), b = d1.dotProduct(d2), c = d2.dotProduct(d2);
  const double x = d1.dotProduct(w), y = d2.dotProduct(w);
  // Minimising |w + t2 d2 - t1 d1| gives a t1 - b t2 = x and b t1 - c t2 = y, solved by Cramer's
  // rule. For d1 = (1,0,0), d2 = (0,2,0) and w = (3,-4,5), det = -4, t1 = 3 and t2 = 2. det equals
  // -|d1 x d2|^2, so it nears zero as the lines become parallel.
  const double det = b * b - a * c;
  if (std::fabs(det) < 1e-16) {
    pntOnOther.setParameter(0.0);
    pntOnThis.setParameter(closestParam(other.m_point));
    return;
  }
  pntOnThis.setParameter((b * y - c * x) / det);
  pntOnOther.setParameter((a * y - b * x) / det);
}

QeGeLine3dImpl& QeGeLine3dImpl::set(const QeGePoint3d& point1, const QeGePoint3d& point2)
{
  // The difference is kept at full length, so point1 sits at parameter 0 and point2 at 1.
  return set(point1, point2 - point1);
}

QeGeLine3dImpl& QeGeLine3dImpl::set(const QeGePoint3d& point, const QeGeVector3d& vector)
{
  m_point = point;
  m_vector = vector;
  return *this;
}

// ---------------------------------------------------------------------------

bool QeGeLineSeg3dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kLineSeg3d || QeGeLinearEnt3dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeLineSeg3dImpl::type() const { return QeGe::kLineSeg3d; }

// Rebuilds from the end points, so parameters may differ from the source: vector (4,0,0) over [0,
// 0.5] is copied as (2,0,0) over [0, 1].
QeGeEntity3dImpl* QeGeLineSeg3dImpl::copy() const { return new QeGeLineSeg3dImpl(startPoint(), endPoint()); }

QeGeEntity3dImpl& QeGeLineSeg3dImpl::transformBy(const QeGeMatrix3d& m)
{
  m_point.transformBy(m);
  if (!m_vector.isZeroLength(QeGeContext::gTol))
    m_vector.transformBy(m);
  return *this;
}

bool QeGeLineSeg3dImpl::isOn(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  // The qualified call tests the carrier without dispatching back to this override.
  if (!QeGeLinearEnt3dImpl::isOn(point, tol))
    return false;
  const QeGePoint3d start = startPoint(), end = endPoint();
  if (point.isEqualTo(start, tol) || point.isEqualTo(end, tol))
    return true;
  // On the carrier the product is negative just between the ends: with ends at 0 and 4, position 1
  // gives -3 and position 5 gives 5. It is zero at an end, hence the tolerance tests first.
  return (point - start).dotProduct(point - end) < 0.0;
}

void QeGeLineSeg3dImpl::getInterval(QeGeInterval& interval, QeGePoint3d& start, QeGePoint3d& end) const
{
  getInterval(interval);
  start = startPoint();
  end = endPoint();
}

void QeGeLineSeg3dImpl::getInterval(QeGeInterval& interval) const { interval = m_interval; }

QeGeCurve3dImpl& QeGeLineSeg3dImpl::reverseParam()
{
  // The interval stays; the base moves so that its bounds swap end points
  // (for [0, 1] the base becomes the end point).
  m_point = evalPoint(m_interval.lowerBound() + m_interval.upperBound());
  m_vector = -m_vector;
  return *this;
}

bool QeGeLineSeg3dImpl::setInterval(const QeGeInterval& interval)
{
  // Base and vector stay, so changing the interval moves the end points along the carrier.
  m_interval = interval;
  return true;
}

QeGeCurve3dImpl& QeGeLineSeg3dImpl::setInterval()
{
  m_interval = QeGeInterval(0.0, 1.0, 1e-12);
  return *this;
}

double QeGeLineSeg3dImpl::length(const QeGeTolerance&) const { return startPoint().distanceTo(endPoint()); }

double QeGeLineSeg3dImpl::length(double fromParam, double toParam, const QeGeTolerance&) const
{
  return m_vector.length() * (toParam - fromParam);
}

QeGeBoundBlock3d QeGeLineSeg3dImpl::orthoBoundBlock() const { return QeGeBoundBlock3d(startPoint(), endPoint()); }

bool QeGeLineSeg3dImpl::hasStartPoint(QeGePoint3d& point) const
{
  point = startPoint();
  return true;
}

bool QeGeLineSeg3dImpl::hasEndPoint(QeGePoint3d& point) const
{
  point = endPoint();
  return true;
}

void QeGeLineSeg3dImpl::boundBlock(QeGeBoundBlock3dImpl& block) const { block.set(startPoint(), endPoint()); }

bool QeGeLineSeg3dImpl::overlap(const QeGeLinearEnt3d& other, QeGeLineSeg3d&, const QeGeTolerance& tol) const
{
  const QeGePoint3d start = startPoint(), end = endPoint();
  if (start.isEqualTo(end, tol))
    return false;
  const QeGeVector3d v = other.direction();
  if (v.isZeroLength(tol) || !direction().isParallelTo(v, tol))
    return false;
  // When neither end lies on the other entity, it may still lie wholly inside this segment: 3 to 5
  // within 0 to 10 is found by testing its base point below.
  if (other.isOn(start, tol) || other.isOn(end, tol))
    return true;
  return isOn(other.pointOnLine(), tol);
}

QeGeVector3d QeGeLineSeg3dImpl::direction() const
{
  QeGeVector3d d(m_vector);
  int status = 0;
  // The zero tolerance lets a very short vector still yield a unit direction, where the base class
  // would return it as stored. The status argument takes the outcome for a zero vector.
  d.normalize(QeGeTolerance(0.0, 0.0), status);
  return d;
}

void QeGeLineSeg3dImpl::getBisector(QeGePlane& plane) const { plane.set(midPoint(), direction()); }

QeGeLineSeg3dImpl& QeGeLineSeg3dImpl::set(const QeGeCurve3d&, const QeGePoint3d&, double&, bool&)
{
  notImplemented(u"QeGeLineSeg3dImpl::set");
  return *this;
}

QeGeLineSeg3dImpl& QeGeLineSeg3dImpl::set(const QeGeCurve3d&, const QeGeCurve3d&, double&, double&, bool&)
{
  notImplemented(u"QeGeLineSeg3dImpl::set");
  return *this;
}

QeGeLineSeg3dImpl& QeGeLineSeg3dImpl::set(const QeGePoint3d& start, const QeGePoint3d& end)
{
  return set(start, end - start);
}

QeGeLineSeg3dImpl& QeGeLineSeg3dImpl::set(const QeGePoint3d& point, const QeGeVector3d& vector)
{
  m_point = point;
  m_vector = vector;
  // Restores [0, 1] so that the given point and point + vector become the ends, even if another
  // interval was set before.
  setInterval();
  return *this;
}
