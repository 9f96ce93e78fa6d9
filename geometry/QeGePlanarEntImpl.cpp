/*
 * Implements flat surface geometry on one stored frame: an origin, two spanning axes and a normal.
 * Evaluation walks along the axes, while projection, plane tests and intersections work from the
 * origin and normal, so each set overload has to leave the two descriptions in step. The shared
 * algorithms sit in the base class and call signedDistanceTo, which the unbounded plane supplies.
 * Coefficients and point triples are first turned into an origin with a normal or with axes, then
 * stored by the matching set overload.
 */
#include "geometry/QeGePlanarEntImpl.h"

#include "geometry/QeGeCurve3dImpl.h"
#include "geometry/QeGeNotImplemented.h"

#include <cmath>

QeGePlanarEntImpl::QeGePlanarEntImpl()
  : m_origin(0, 0, 0), m_uAxis(0, 0, 0), m_vAxis(0, 0, 0), m_normal(0, 0, 0), m_uInterval(1e-12),
    m_vInterval(1e-12)
{
}

bool QeGePlanarEntImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kPlanarEnt || QeGeSurfaceImpl::isDerivedFrom(id);
}

QeGeEntityId QeGePlanarEntImpl::type() const { return QeGe::kPlanarEnt; }

QeGeEntity3dImpl* QeGePlanarEntImpl::copy() const
{
  notImplemented(u"QeGePlanarEntImpl::copy");
  return nullptr;
}

bool QeGePlanarEntImpl::isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const
{
  if (!other || other->type() != type())
    return false;
  const auto* o = static_cast<const QeGePlanarEntImpl*>(other);
  // Frames are compared, not planes: at a tolerance below 1, two frames on z = 0 with origins
  // (0,0,0) and (1,0,0) are unequal here, though isCoplanarTo accepts them. The envelopes are not
  // compared.
  return m_origin.isEqualTo(o->m_origin, tol) && m_uAxis.isEqualTo(o->m_uAxis, tol) &&
         m_vAxis.isEqualTo(o->m_vAxis, tol) && m_normal.isEqualTo(o->m_normal, tol);
}

QeGeEntity3dImpl& QeGePlanarEntImpl::transformBy(const QeGeMatrix3d& m)
{
  m_origin.transformBy(m);
  m_uAxis.transformBy(m);
  m_vAxis.transformBy(m);
  // Comes last because it is computed from the moved axes. A normal carried through a non-uniform
  // scale would stop being perpendicular to them.
  m_normal = m_uAxis.crossProduct(m_vAxis).normal();
  return *this;
}

bool QeGePlanarEntImpl::isOn(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  return std::fabs(signedDistanceTo(point)) <= tol.equalPoint();
}

QeGePoint2d QeGePlanarEntImpl::paramOf(const QeGePoint3d& point, const QeGeTolerance&) const
{
  const QeGeVector3d d = point - m_origin;
  // Dividing by the squared length undoes the axis scale: for a u axis of (2,0,0) and an offset of
  // (6,0,0), 12 / 4 gives u = 3, which evalPoint turns back into 6.
  const double uu = m_uAxis.lengthSqrd(), vv = m_vAxis.lengthSqrd();
  // Degenerate axes have no parameter; answer 0 rather than NaN.
  return QeGePoint2d(uu != 0.0 ? d.dotProduct(m_uAxis) / uu : 0.0, vv != 0.0 ? d.dotProduct(m_vAxis) / vv : 0.0);
}

bool QeGePlanarEntImpl::isNormalReversed() const
{
  QeGeVector3d n = m_uAxis.crossProduct(m_vAxis);
  int status;
  n.normalize(QeGeContext::gTol, status);
  return QeGePoint3d(m_normal.x, m_normal.y, m_normal.z) != QeGePoint3d(n.x, n.y, n.z);
}

QeGeSurfaceImpl& QeGePlanarEntImpl::reverseNormal()
{
  // The axes stay, so a parameter pair still names the same point, but the sign of the
  // coefficients changes and isNormalReversed, which compares against u x v, notices.
  m_normal = -m_normal;
  return *this;
}

void QeGePlanarEntImpl::getEnvelope(QeGeInterval& intervalU, QeGeInterval& intervalV) const
{
  intervalU = m_uInterval;
  intervalV = m_vInterval;
}

void QeGePlanarEntImpl::setEnvelope(const QeGeInterval& intervalU, const QeGeInterval& intervalV)
{
  m_uInterval = intervalU;
  m_vInterval = intervalV;
}

QeGePoint3d QeGePlanarEntImpl::evalPoint(const QeGePoint2d& param) const
{
  return m_origin + m_uAxis * param.x + m_vAxis * param.y;
}

QeGePoint3d QeGePlanarEntImpl::evalPoint(const QeGePoint2d& param, int, QeGeVector3dArray& derivatives,
                                         QeGeVector3d& normal) const
{
  derivatives.clear();
  normal = m_normal;
  normal.normalize(QeGeContext::gZeroTol);
  return evalPoint(param);
}

bool QeGePlanarEntImpl::project(const QeGePoint3d& point, QeGePoint3d& result, const QeGeTolerance&) const
{
  // Moves the point along the normal by its offset: for z = 2 with normal (0,0,1) and point
  // (1,1,5) the factor is -3 and the result (1,1,2).
  result = point + m_normal * (m_origin - point).dotProduct(m_normal);
  return true;
}

bool QeGePlanarEntImpl::intersectWith(const QeGeLinearEnt3dImpl& line, QeGePoint3d& point,
                                      const QeGeTolerance& tol) const
{
  const QeGePoint3d p0 = line.pointOnLine();
  const QeGeVector3d d = line.direction();
  const double r = d.dotProduct(m_normal);
  // Without a single meeting point the output stays as it was, even for a line lying in the plane.
  if (std::fabs(r) <= tol.equalPoint())
    return false;
  const double t = (m_origin - p0).dotProduct(m_normal);
  // The length of d cancels out: with the plane z = 2, p0 = (0,0,5) and d = (0,0,-2), t is -3, r
  // is -2 and the step of 1.5 lands on (0,0,2).
  point = p0 + d * (t / r);
  return line.isOn(point, tol);
}

QeGePoint3d QeGePlanarEntImpl::closestPointTo(const QeGeLinearEnt3dImpl& line, QeGePoint3d& pointOnLine,
                                              const QeGeTolerance& tol) const
{
  QeGePoint3d p;
  if (intersectWith(line, p, tol)) {
    pointOnLine = p;
    return p;
  }
  QeGeInterval interval(1e-12);
  line.getInterval(interval);
  const QeGePoint3d lo = line.evalPoint(interval.lowerBound());
  const QeGePoint3d hi = line.evalPoint(interval.upperBound());
  // Distance to the plane varies linearly along the line, so on a stretch that does not cross it
  // one of the ends is nearest. A tie takes the upper end.
  pointOnLine = std::fabs(signedDistanceTo(lo)) < std::fabs(signedDistanceTo(hi)) ? lo : hi;
  QeGePoint3d result;
  project(pointOnLine, result, tol);
  return result;
}

QeGePoint3d QeGePlanarEntImpl::closestPointTo(const QeGePlanarEntImpl& other, QeGePoint3d& pointOnOther,
                                              const QeGeTolerance& tol) const
{
  double a1, b1, c1, d1, a2, b2, c2, d2;
  getCoefficients(a1, b1, c1, d1);
  other.getCoefficients(a2, b2, c2, d2);
  const QeGeVector3d n1(a1, b1, c1), n2(a2, b2, c2);
  const double f = n1.dotProduct(n1), m = n2.dotProduct(n2), c = n1.dotProduct(n2);
  // This is the squared length of n1 x n2, zero for parallel normals, where there is no unique
  // common line to solve for.
  const double o = f * m - c * c;
  if (std::fabs(o) > tol.equalPoint()) {
    const double a = (f * d2 - c * d1) / o;
    const double b = (m * d1 - c * d2) / o;
    // A combination of the two normals gives the point of the common line nearest the world
    // origin. For z = 2 and x = 3, d1 is -2, d2 is -3, a is -3 and b is -2, so r is (3,0,2).
    const QeGeVector3d r = -(n2 * a + n1 * b);
    pointOnOther = QeGePoint3d(r.x, r.y, r.z);
    return pointOnOther;
  }
  const double s1 = std::fabs(signedDistanceTo(other.m_origin));
  const double s2 = std::fabs(other.signedDistanceTo(m_origin));
  QeGePoint3d result;
  // Each origin is a candidate and the shorter distance wins; a tie within tolerance takes the
  // other plane's origin. In both branches the returned point belongs to this plane and
  // pointOnOther to the other.
  if (s1 - s2 < -tol.equalPoint()) {
    other.project(m_origin, pointOnOther, tol);
    result = m_origin;
  } else {
    pointOnOther = other.m_origin;
    project(other.m_origin, result, tol);
  }
  return result;
}

bool QeGePlanarEntImpl::isParallelTo(const QeGePlanarEntImpl& other, const QeGeTolerance& tol) const
{
  return m_normal.isParallelTo(other.m_normal, tol);
}

bool QeGePlanarEntImpl::isParallelTo(const QeGeLinearEnt3dImpl& line, const QeGeTolerance& tol) const
{
  return m_normal.isPerpendicularTo(line.direction(), tol);
}

bool QeGePlanarEntImpl::isPerpendicularTo(const QeGePlanarEntImpl& other, const QeGeTolerance& tol) const
{
  return m_normal.isPerpendicularTo(other.m_normal, tol);
}

bool QeGePlanarEntImpl::isPerpendicularTo(const QeGeLinearEnt3dImpl& line, const QeGeTolerance& tol) const
{
  return m_normal.isParallelTo(line.direction(), tol);
}

bool QeGePlanarEntImpl::isCoplanarTo(const QeGePlanarEntImpl& other, const QeGeTolerance& tol) const
{
  return m_normal.isParallelTo(other.m_normal, tol) &&
         std::fabs((m_origin - other.m_origin).dotProduct(m_normal)) <= tol.equalPoint();
}

void QeGePlanarEntImpl::get(QeGePoint3d& uPnt, QeGePoint3d& origin, QeGePoint3d& vPnt) const
{
  uPnt = m_origin + m_uAxis;
  origin = m_origin;
  vPnt = m_origin + m_vAxis;
}

void QeGePlanarEntImpl::get(QeGePoint3d& origin, QeGeVector3d& uAxis, QeGeVector3d& vAxis) const
{
  origin = m_origin;
  uAxis = m_uAxis;
  vAxis = m_vAxis;
}

void QeGePlanarEntImpl::getCoefficients(double& a, double& b, double& c, double& d) const
{
  a = m_normal.x;
  b = m_normal.y;
  c = m_normal.z;
  // Makes a x + b y + c z + d equal to the offset from the origin along the normal: origin (0,0,2)
  // and normal (0,0,1) give d = -2.
  d = -m_normal.dotProduct(m_origin.asVector());
}

void QeGePlanarEntImpl::getCoordSystem(QeGePoint3d& origin, QeGeVector3d& axis1, QeGeVector3d& axis2) const
{
  origin = m_origin;
  axis1 = m_uAxis.normal();
  // Taken from the normal rather than the v axis, so it is perpendicular to axis1 even when the
  // stored axes are skewed.
  axis2 = m_normal.crossProduct(axis1);
}

bool QeGePlanarEntImpl::project(const QeGePoint3d& point, const QeGeVector3d& direction, QeGePoint3d& result,
                                const QeGeTolerance& tol) const
{
  const double k = direction.dotProduct(m_normal);
  if (std::fabs(k) < tol.equalVector())
    return false;
  result = point + direction * ((m_origin - point).dotProduct(m_normal) / k);
  return true;
}

// ---------------------------------------------------------------------------

QeGePlaneImpl::QeGePlaneImpl()
{
  m_origin.set(0, 0, 0);
  m_uAxis = QeGeVector3d::kXAxis;
  m_vAxis = QeGeVector3d::kYAxis;
  m_normal = QeGeVector3d::kZAxis;
}

QeGePlaneImpl::QeGePlaneImpl(const QeGePoint3d& point, const QeGeVector3d& normal) { set(point, normal); }

QeGePlaneImpl::QeGePlaneImpl(const QeGePoint3d& point1, const QeGePoint3d& point2, const QeGePoint3d& point3)
{
  set(point1, point2, point3);
}

QeGePlaneImpl::QeGePlaneImpl(const QeGePoint3d& origin, const QeGeVector3d& uAxis, const QeGeVector3d& vAxis)
{
  set(origin, uAxis, vAxis);
}

bool QeGePlaneImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kPlane || QeGePlanarEntImpl::isDerivedFrom(id);
}

QeGeEntityId QeGePlaneImpl::type() const { return QeGe::kPlane; }

QeGeEntity3dImpl* QeGePlaneImpl::copy() const { return new QeGePlaneImpl(*this); }

double QeGePlaneImpl::signedDistanceTo(const QeGePoint3d& point) const
{
  return (point - m_origin).dotProduct(m_normal);
}

bool QeGePlaneImpl::intersectWith(const QeGePlanarEntImpl&, QeGeLineSeg3dImpl&, const QeGeTolerance&) const
{
  notImplemented(u"QeGePlaneImpl::intersectWith");
  return false;
}

bool QeGePlaneImpl::intersectWith(const QeGePlaneImpl& other, QeGeLine3dImpl& line, const QeGeTolerance& tol) const
{
  const QeGeVector3d d = m_normal.crossProduct(other.m_normal);
  if (d.isZeroLength(tol))
    return false;
  // w lies in this plane at right angles to the common line. For z = 0 with its origin at zero and
  // the plane x = 3, d is (0,1,0), w is (-1,0,0) and the factor is -3, giving (3,0,0).
  const QeGeVector3d w = m_normal.crossProduct(d).normal();
  const QeGePoint3d p = m_origin + w * ((other.m_origin - m_origin).dotProduct(other.m_normal) /
                                        other.m_normal.dotProduct(w));
  line.set(p, d);
  return true;
}

QeGePlaneImpl& QeGePlaneImpl::set(const QeGePoint3d& origin, const QeGeVector3d& uAxis, const QeGeVector3d& vAxis)
{
  m_origin = origin;
  m_uAxis = uAxis;
  m_vAxis = vAxis;
  m_normal = uAxis.normal().crossProduct(vAxis.normal());
  return *this;
}

QeGePlaneImpl& QeGePlaneImpl::set(double a, double b, double c, double d)
{
  // The point of a x + b y + c z + d = 0 nearest the world origin, so that
  // getCoefficients gives the same plane back.
  const double nn = a * a + b * b + c * c;
  QeGePoint3d origin(0, 0, 0);
  // For 2z - 4 = 0, nn is 4 and the origin becomes (0,0,2). With a, b and c all zero the test
  // avoids the division and the origin stays at zero.
  if (nn != 0.0)
    origin.set(-d * a / nn, -d * b / nn, -d * c / nn);
  return set(origin, QeGeVector3d(a, b, c));
}

QeGePlaneImpl& QeGePlaneImpl::set(const QeGePoint3d& point1, const QeGePoint3d& point2, const QeGePoint3d& point3)
{
  // The middle point becomes the origin, in the order in which get hands back uPnt, origin and
  // vPnt. Swapping the outer two points reverses the normal.
  return set(point2, point1 - point2, point3 - point2);
}

QeGePlaneImpl& QeGePlaneImpl::set(const QeGePoint3d& point, const QeGeVector3d& normal)
{
  m_origin = point;
  m_normal = normal.normal();
  m_uAxis = normal.perpVector();
  // Taking normal x u, in this order, makes u x v point along the normal, so isNormalReversed
  // starts out false.
  m_vAxis = normal.crossProduct(m_uAxis);
  return *this;
}
