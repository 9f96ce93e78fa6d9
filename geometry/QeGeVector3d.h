/*
 * Represents a 3D vector as three public doubles, with plain arithmetic inline and the
 * tolerance-based operations declared for the source file. Default tolerances come from
 * QeGeContext::gTol, and the equality operators use them too. Methods that modify the vector
 * mostly return it, so calls can be chained; normalizeGetLength returns the old length instead.
 * Matrix and plane classes are forward declared, as they appear only by reference.
 */
#pragma once

#include "geometry/QeGeContext.h"
#include "geometry/QeGeVector2d.h"

class QeGeMatrix3d;
class QeGePlanarEnt;

class QeGeVector3d
{
public:
  constexpr QeGeVector3d() = default;
  constexpr QeGeVector3d(double xx, double yy, double zz) : x(xx), y(yy), z(zz) {}

  static const QeGeVector3d kXAxis;
  static const QeGeVector3d kYAxis;
  static const QeGeVector3d kZAxis;

  QeGeVector3d operator*(double s) const { return QeGeVector3d(x * s, y * s, z * s); }
  friend QeGeVector3d operator*(double s, const QeGeVector3d& v) { return QeGeVector3d(v.x * s, v.y * s, v.z * s); }
  QeGeVector3d& operator*=(double s) { x *= s; y *= s; z *= s; return *this; }
  // A zero divisor is reported (eQeInvalidInput) and leaves the vector unchanged.
  QeGeVector3d operator/(double s) const;
  QeGeVector3d& operator/=(double s);
  QeGeVector3d operator+(const QeGeVector3d& v) const { return QeGeVector3d(x + v.x, y + v.y, z + v.z); }
  QeGeVector3d& operator+=(const QeGeVector3d& v) { x += v.x; y += v.y; z += v.z; return *this; }
  QeGeVector3d operator-(const QeGeVector3d& v) const { return QeGeVector3d(x - v.x, y - v.y, z - v.z); }
  QeGeVector3d& operator-=(const QeGeVector3d& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
  QeGeVector3d operator-() const { return QeGeVector3d(-x, -y, -z); }
  QeGeVector3d& negate() { x = -x; y = -y; z = -z; return *this; }

  double dotProduct(const QeGeVector3d& v) const { return x * v.x + y * v.y + z * v.z; }
  QeGeVector3d crossProduct(const QeGeVector3d& v) const
  {
    // Right-handed: X cross Y gives Z, and swapping the operands flips the sign. The length is
    // zero for parallel vectors.
    return QeGeVector3d(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
  }
  double lengthSqrd() const { return x * x + y * y + z * z; }
  double length() const;

  // Upper-left 3x3 part only.
  QeGeVector3d& transformBy(const QeGeMatrix3d& m);
  // Overwrites this vector with m * v. v may be this same vector.
  QeGeVector3d& setToProduct(const QeGeMatrix3d& m, const QeGeVector3d& v);
  QeGeVector3d& rotateBy(double angle, const QeGeVector3d& axis);

  QeGeVector3d& normalize(const QeGeTolerance& tol = QeGeContext::gTol);
  // Sets status to 0 on success, or to 1 when the length is within tolerance, in which case the
  // vector is unchanged.
  QeGeVector3d& normalize(const QeGeTolerance& tol, int& status);
  QeGeVector3d normal(const QeGeTolerance& tol = QeGeContext::gTol) const;
  // Returns the length from before the division, or 0.0 with the vector unchanged when the length
  // does not exceed the threshold.
  double normalizeGetLength(double threshold = 1e-10);

  QeGeVector3d perpVector() const;
  // Removes the component along planeNormal, which need not have unit length: (1, 2, 3) with
  // normal (0, 0, 5) gives (1, 2, 0).
  QeGeVector3d orthoProject(const QeGeVector3d& planeNormal) const;

  bool isZeroLength(const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool isUnitLength(const QeGeTolerance& tol = QeGeContext::gTol) const;
  // Per component, not Euclidean.
  bool isEqualTo(const QeGeVector3d& v, const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool operator==(const QeGeVector3d& v) const { return isEqualTo(v); }
  bool operator!=(const QeGeVector3d& v) const { return !isEqualTo(v); }
  bool isParallelTo(const QeGeVector3d& v, const QeGeTolerance& tol = QeGeContext::gTol) const;
  // status is 0 when both vectors have a direction, 1 when this one is too short and 2 when just v
  // is.
  bool isParallelTo(const QeGeVector3d& v, const QeGeTolerance& tol, int& status) const;
  bool isCodirectionalTo(const QeGeVector3d& v, const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool isCodirectionalTo(const QeGeVector3d& v, const QeGeTolerance& tol, int& status) const;
  bool isPerpendicularTo(const QeGeVector3d& v, const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool isPerpendicularTo(const QeGeVector3d& v, const QeGeTolerance& tol, int& status) const;

  // Unsigned angle from 0 to pi. It is 0 if either vector is zero.
  double angleTo(const QeGeVector3d& v) const;
  // The reference picks the side from which the turn is counted, so the result can go beyond pi.
  double angleTo(const QeGeVector3d& v, const QeGeVector3d& reference) const;
  QeGeVector2d convert2d(const QeGePlanarEnt& plane) const;
  double angleOnPlane(const QeGePlanarEnt& plane) const;

  QeGeVector3d& set(double xx, double yy, double zz) { x = xx; y = yy; z = zz; return *this; }
  double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  // Returns a reference, so components can be assigned by index. Index 0 is x, 1 is y and any
  // other value selects z.
  double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }

  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

QeGeVector3d operator*(const QeGeMatrix3d& m, const QeGeVector3d& v);
