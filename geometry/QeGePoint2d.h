/*
 * Declares a 2D point as a plain pair of doubles with value arithmetic. Points and vectors are
 * kept apart by type: subtracting two points gives a vector, and only a vector can be added to a
 * point.
 */
#pragma once

#include "geometry/QeGeVector2d.h"

class QeGeMatrix2d;

class QeGePoint2d
{
public:
  constexpr QeGePoint2d() = default;
  constexpr QeGePoint2d(double xx, double yy) : x(xx), y(yy) {}

  static const QeGePoint2d kOrigin;

  QeGePoint2d operator+(const QeGeVector2d& v) const { return QeGePoint2d(x + v.x, y + v.y); }
  QeGePoint2d& operator+=(const QeGeVector2d& v) { x += v.x; y += v.y; return *this; }
  QeGePoint2d operator-(const QeGeVector2d& v) const { return QeGePoint2d(x - v.x, y - v.y); }
  QeGePoint2d& operator-=(const QeGeVector2d& v) { x -= v.x; y -= v.y; return *this; }
  QeGeVector2d operator-(const QeGePoint2d& p) const { return QeGeVector2d(x - p.x, y - p.y); }
  // Refers to this point's own storage, so it follows later changes and must not outlive the
  // point.
  const QeGeVector2d& asVector() const { return reinterpret_cast<const QeGeVector2d&>(*this); }

  QeGePoint2d& rotateBy(double angle, const QeGePoint2d& center = kOrigin);
  QeGePoint2d& transformBy(const QeGeMatrix2d& m);

  double distanceTo(const QeGePoint2d& p) const;
  bool isEqualTo(const QeGePoint2d& p, const QeGeTolerance& tol = QeGeContext::gTol) const;
  // Equality is within gTol, hence not transitive: a may equal b and b equal c while a and c
  // differ.
  bool operator==(const QeGePoint2d& p) const { return isEqualTo(p); }
  bool operator!=(const QeGePoint2d& p) const { return !isEqualTo(p); }

  QeGePoint2d& set(double xx, double yy) { x = xx; y = yy; return *this; }

  double x = 0.0;
  double y = 0.0;
};

// x' = m00 x + m01 y + m02, y' = m10 x + m11 y + m12.
QeGePoint2d operator*(const QeGeMatrix2d& m, const QeGePoint2d& p);
