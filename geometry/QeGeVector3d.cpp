/*
 * Does the 3D vector work that needs tolerances, square roots, matrices or planes. Most direction
 * tests start from length(), treat a vector no longer than tol.equalVector() as having no
 * direction, and compare unit copies of the rest. The overloads with a status argument describe
 * such input through it, while the plain normalize reports an error instead. Matrix products all
 * end in setToProduct, so rotateBy, transformBy and the free operator share one formula.
 */
#include "geometry/QeGeVector3d.h"

#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePlanarEnt.h"

#include <algorithm>
#include <cmath>
#include <numbers>

const QeGeVector3d QeGeVector3d::kXAxis(1.0, 0.0, 0.0);
const QeGeVector3d QeGeVector3d::kYAxis(0.0, 1.0, 0.0);
const QeGeVector3d QeGeVector3d::kZAxis(0.0, 0.0, 1.0);

QeGeVector3d QeGeVector3d::operator/(double s) const
{
  if (s == 0.0) {
    qeGeReportError(QeGe::kInvalidInput);
    return *this;
  }
  return QeGeVector3d(x / s, y / s, z / s);
}

QeGeVector3d& QeGeVector3d::operator/=(double s)
{
  if (s == 0.0) {
    qeGeReportError(QeGe::kInvalidInput);
    return *this;
  }
  x /= s;
  y /= s;
  z /= s;
  return *this;
}

double QeGeVector3d::length() const
{
  // Scaling by the largest component keeps the squares in range. For (3e200, 4e200, 0), m is
  // 4e200, the root is sqrt(0.5625 + 1) = 1.25 and the result 5e200, where squaring directly would
  // overflow.
  const double m = std::max({std::fabs(x), std::fabs(y), std::fabs(z)});
  if (m == 0.0)
    return 0.0;
  const double a = x / m, b = y / m, c = z / m;
  return m * std::sqrt(a * a + b * b + c * c);
}

QeGeVector3d& QeGeVector3d::transformBy(const QeGeMatrix3d& m)
{
  return setToProduct(m, *this);
}

QeGeVector3d& QeGeVector3d::setToProduct(const QeGeMatrix3d& m, const QeGeVector3d& v)
{
  // The components are copied first because transformBy passes this same vector as v. Without the
  // copies, the new x would enter the sums for y and z.
  const double vx = v.x, vy = v.y, vz = v.z;
  x = m.entry[0][0] * vx + m.entry[0][1] * vy + m.entry[0][2] * vz;
  y = m.entry[1][0] * vx + m.entry[1][1] * vy + m.entry[1][2] * vz;
  z = m.entry[2][0] * vx + m.entry[2][1] * vy + m.entry[2][2] * vz;
  return *this;
}

QeGeVector3d operator*(const QeGeMatrix3d& m, const QeGeVector3d& v)
{
  QeGeVector3d r;
  return r.setToProduct(m, v);
}

QeGeVector3d& QeGeVector3d::rotateBy(double angle, const QeGeVector3d& axis)
{
  return transformBy(QeGeMatrix3d::rotation(angle, axis));
}

QeGeVector3d& QeGeVector3d::normalize(const QeGeTolerance& tol)
{
  const double len = length();
  if (len > tol.equalVector()) {
    x /= len;
    y /= len;
    z /= len;
  } else {
    // A vector too short to have a direction keeps its components, so the result has unit length
    // only when no error was reported.
    qeGeReportError(QeGe::kInvalidInput);
  }
  return *this;
}

QeGeVector3d& QeGeVector3d::normalize(const QeGeTolerance& tol, int& status)
{
  const double len = length();
  if (len > tol.equalVector()) {
    x /= len;
    y /= len;
    z /= len;
    status = 0;
  } else {
    // This overload tells the caller through status alone and reports no error. The vector is
    // unchanged.
    status = 1;
  }
  return *this;
}

QeGeVector3d QeGeVector3d::normal(const QeGeTolerance& tol) const
{
  QeGeVector3d v(*this);
  v.normalize(tol);
  return v;
}

double QeGeVector3d::normalizeGetLength(double threshold)
{
  const double len = length();
  if (len > threshold) {
    x /= len;
    y /= len;
    z /= len;
    return len;
  }
  // Zero means that nothing was divided. The vector then still holds its old, short value.
  return 0.0;
}

QeGeVector3d QeGeVector3d::perpVector() const
{
  QeGeVector3d out;
  QeGeContext::gOrthoVector(*this, out);
  return out;
}

QeGeVector3d QeGeVector3d::orthoProject(const QeGeVector3d& planeNormal) const
{
  // Subtracting u times the dot product removes the whole normal component only if u has unit
  // length, so the normal is normalized first.
  const QeGeVector3d u = planeNormal.normal();
  return *this - u * dotProduct(u);
}

bool QeGeVector3d::isZeroLength(const QeGeTolerance& tol) const
{
  // Squares are compared on both sides, which saves the square root.
  return lengthSqrd() <= tol.equalVector() * tol.equalVector();
}

bool QeGeVector3d::isUnitLength(const QeGeTolerance& tol) const
{
  return std::fabs(length() - 1.0) <= tol.equalVector();
}

bool QeGeVector3d::isEqualTo(const QeGeVector3d& v, const QeGeTolerance& tol) const
{
  const double t = tol.equalVector();
  return std::fabs(x - v.x) <= t && std::fabs(y - v.y) <= t && std::fabs(z - v.z) <= t;
}

namespace {
// One worker for the parallel and codirectional tests.
bool directionTest(const QeGeVector3d& a, const QeGeVector3d& b, const QeGeTolerance& tol, int& status,
                   bool parallel)
{
  const double la = a.length(), lb = b.length();
  if (la <= tol.equalVector()) {
    // This vector is checked first, so two zero vectors give status 1 and count as parallel and
    // codirectional, while a single zero vector gives false.
    status = 1;
    return lb <= tol.equalVector();
  }
  if (lb <= tol.equalVector()) {
    status = 2;
    return false;
  }
  status = 0;
  const QeGeVector3d ua = a / la, ub = b / lb;
  if (ua.isEqualTo(ub, tol))
    return true;
  // Opposite directions count for the parallel test only: X and -X are parallel but not
  // codirectional.
  return parallel && ua.isEqualTo(-ub, tol);
}
}

bool QeGeVector3d::isParallelTo(const QeGeVector3d& v, const QeGeTolerance& tol) const
{
  int status;
  return directionTest(*this, v, tol, status, true);
}

bool QeGeVector3d::isParallelTo(const QeGeVector3d& v, const QeGeTolerance& tol, int& status) const
{
  return directionTest(*this, v, tol, status, true);
}

bool QeGeVector3d::isCodirectionalTo(const QeGeVector3d& v, const QeGeTolerance& tol) const
{
  int status;
  return directionTest(*this, v, tol, status, false);
}

bool QeGeVector3d::isCodirectionalTo(const QeGeVector3d& v, const QeGeTolerance& tol, int& status) const
{
  return directionTest(*this, v, tol, status, false);
}

bool QeGeVector3d::isPerpendicularTo(const QeGeVector3d& v, const QeGeTolerance& tol, int& status) const
{
  const double la = length(), lb = v.length();
  if (la <= tol.equalVector()) {
    status = 1;
    // A zero vector counts as perpendicular to everything; status tells the caller which operand
    // was short.
    return true;
  }
  if (lb <= tol.equalVector()) {
    status = 2;
    return true;
  }
  status = 0;
  // With both vectors at unit length the dot product is the cosine of the angle, so the tolerance
  // does not depend on their lengths.
  return std::fabs((*this / la).dotProduct(v / lb)) <= tol.equalVector();
}

bool QeGeVector3d::isPerpendicularTo(const QeGeVector3d& v, const QeGeTolerance& tol) const
{
  int status;
  return isPerpendicularTo(v, tol, status);
}

double QeGeVector3d::angleTo(const QeGeVector3d& v) const
{
  const double g = std::sqrt(lengthSqrd() * v.lengthSqrd());
  if (g > 0.0) {
    const double c = dotProduct(v) / g;
    // Rounding can push the quotient just past 1 or -1, where acos would return NaN.
    if (c > 1.0)
      return 0.0;
    if (c < -1.0)
      return std::numbers::pi;
    return std::acos(c);
  }
  return 0.0;
}

double QeGeVector3d::angleTo(const QeGeVector3d& v, const QeGeVector3d& reference) const
{
  const double a = angleTo(v);
  // A cross product pointing against the reference means the turn is more than half a circle. From
  // X to Y with reference -Z, a is pi/2, the product with the reference is -1 and the result
  // 3pi/2.
  if (crossProduct(v).dotProduct(reference) < -1e-10)
    return 2.0 * std::numbers::pi - a;
  return a;
}

QeGeVector2d QeGeVector3d::convert2d(const QeGePlanarEnt& plane) const
{
  QeGePoint3d origin;
  QeGeVector3d u, v;
  plane.getCoordSystem(origin, u, v);
  // The origin is fetched but plays no part, since a vector has no position.
  return QeGeVector2d(dotProduct(u), dotProduct(v));
}

double QeGeVector3d::angleOnPlane(const QeGePlanarEnt& plane) const
{
  return convert2d(plane).angle();
}
