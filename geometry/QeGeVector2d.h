/*
 * Represents a plane vector as two public doubles with no rule between them, so every pair of
 * values is allowed, zero included. Simple arithmetic is inline and exact up to rounding, while
 * comparisons and direction tests take a tolerance that falls back to QeGeContext::gTol. Compound
 * operators change the vector and return it, so calls can be chained. QeGeMatrix2d is just forward
 * declared, which is enough for the references used here.
 */
#pragma once

#include "geometry/QeGeContext.h"

class QeGeMatrix2d;

class QeGeVector2d
{
public:
  constexpr QeGeVector2d() = default;
  constexpr QeGeVector2d(double xx, double yy) : x(xx), y(yy) {}

  static const QeGeVector2d kXAxis;
  static const QeGeVector2d kYAxis;

  QeGeVector2d operator*(double s) const { return QeGeVector2d(x * s, y * s); }
  friend QeGeVector2d operator*(double s, const QeGeVector2d& v) { return QeGeVector2d(v.x * s, v.y * s); }
  QeGeVector2d& operator*=(double s) { x *= s; y *= s; return *this; }
  // A zero divisor is reported (eQeInvalidInput) and leaves the vector unchanged.
  QeGeVector2d operator/(double s) const;
  QeGeVector2d& operator/=(double s);
  QeGeVector2d operator+(const QeGeVector2d& v) const { return QeGeVector2d(x + v.x, y + v.y); }
  QeGeVector2d& operator+=(const QeGeVector2d& v) { x += v.x; y += v.y; return *this; }
  QeGeVector2d operator-(const QeGeVector2d& v) const { return QeGeVector2d(x - v.x, y - v.y); }
  QeGeVector2d& operator-=(const QeGeVector2d& v) { x -= v.x; y -= v.y; return *this; }
  QeGeVector2d operator-() const { return QeGeVector2d(-x, -y); }
  // Changes this vector in place, whereas unary minus leaves it alone and returns a new one.
  QeGeVector2d& negate() { x = -x; y = -y; return *this; }
  // Turns the vector a quarter turn counter-clockwise and keeps its length: (1, 0) gives (0, 1).
  QeGeVector2d perpVector() const { return QeGeVector2d(-y, x); }

  double dotProduct(const QeGeVector2d& v) const { return x * v.x + y * v.y; }
  // A signed scalar, the z component of the 3D cross product. It is positive when v lies
  // counter-clockwise from this vector: (1, 0) with (0, 1) gives 1.
  double crossProduct(const QeGeVector2d& v) const { return x * v.y - y * v.x; }
  double lengthSqrd() const { return x * x + y * y; }
  double length() const;

  QeGeVector2d& rotateBy(double angle);
  QeGeVector2d& transformBy(const QeGeMatrix2d& m);

  QeGeVector2d& normalize(const QeGeTolerance& tol = QeGeContext::gTol);
  QeGeVector2d& normalize(const QeGeTolerance& tol, int& status);
  QeGeVector2d normal(const QeGeTolerance& tol = QeGeContext::gTol) const;
  double normalizeGetLength(double threshold = 1e-10);

  bool isZeroLength(const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool isUnitLength(const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool isEqualTo(const QeGeVector2d& v, const QeGeTolerance& tol = QeGeContext::gTol) const;
  // Equality is within the default tolerance, so it is not transitive: a == b and b == c do not
  // imply a == c.
  bool operator==(const QeGeVector2d& v) const { return isEqualTo(v); }
  bool operator!=(const QeGeVector2d& v) const { return !isEqualTo(v); }
  bool isPerpendicularTo(const QeGeVector2d& v, const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool isParallelTo(const QeGeVector2d& v, const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool isParallelTo(const QeGeVector2d& v, const QeGeTolerance& tol, int& status) const;
  bool isCodirectionalTo(const QeGeVector2d& v, const QeGeTolerance& tol = QeGeContext::gTol) const;

  // Angle from the X axis in [0, 2pi); the zero vector gives 3pi/2.
  double angle() const;
  double angleTo(const QeGeVector2d& v) const;

  QeGeVector2d& set(double xx, double yy) { x = xx; y = yy; return *this; }

  double x = 0.0;
  double y = 0.0;
};

// Linear part of the matrix only.
QeGeVector2d operator*(const QeGeMatrix2d& m, const QeGeVector2d& v);
