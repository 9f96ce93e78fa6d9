/*
 * Implements 2D vector arithmetic, normalisation, tolerance tests and angles. Lengths go through
 * scaledLength, and the direction tests normalise copies so the operands stay unchanged. A vector
 * too short to normalise keeps its value, and the failure is reported as an error, a status or a
 * zero length, depending on the method.
 */
#include "geometry/QeGeVector2d.h"

#include "geometry/QeGeMatrix2d.h"

#include <algorithm>
#include <cmath>
#include <numbers>

const QeGeVector2d QeGeVector2d::kXAxis(1.0, 0.0);
const QeGeVector2d QeGeVector2d::kYAxis(0.0, 1.0);

namespace {
// Divides by the larger component before squaring, so big values do not overflow. For (3e200,
// 4e200), m is 4e200, the ratios are 0.75 and 1, the root is 1.25 and the length is 5e200.
double scaledLength(double x, double y)
{
  const double m = std::max(std::fabs(x), std::fabs(y));
  // Without this exit a zero vector would divide zero by zero.
  if (m == 0.0)
    return 0.0;
  const double a = x / m, b = y / m;
  return m * std::sqrt(a * a + b * b);
}
}

QeGeVector2d QeGeVector2d::operator/(double s) const
{
  // Only an exact zero is refused; the vector then comes back undivided after the error report.
  if (s == 0.0) {
    qeGeReportError(QeGe::kInvalidInput);
    return *this;
  }
  return QeGeVector2d(x / s, y / s);
}

QeGeVector2d& QeGeVector2d::operator/=(double s)
{
  if (s == 0.0) {
    qeGeReportError(QeGe::kInvalidInput);
    return *this;
  }
  x /= s;
  y /= s;
  return *this;
}

double QeGeVector2d::length() const { return scaledLength(x, y); }

QeGeVector2d& QeGeVector2d::rotateBy(double angle)
{
  const double c = std::cos(angle), s = std::sin(angle);
  // Both results are computed before either is stored, because ny still needs the old x. A
  // positive angle turns counter-clockwise: (1, 0) by pi/2 gives (0, 1) up to rounding.
  const double nx = x * c - y * s;
  const double ny = y * c + x * s;
  x = nx;
  y = ny;
  return *this;
}

QeGeVector2d& QeGeVector2d::transformBy(const QeGeMatrix2d& m)
{
  *this = m * *this;
  return *this;
}

QeGeVector2d operator*(const QeGeMatrix2d& m, const QeGeVector2d& v)
{
  // Reads only the upper-left 2x2 entries, so a translation in the matrix does not affect a
  // vector.
  return QeGeVector2d(m.entry[0][0] * v.x + m.entry[0][1] * v.y, m.entry[1][0] * v.x + m.entry[1][1] * v.y);
}

QeGeVector2d& QeGeVector2d::normalize(const QeGeTolerance& tol)
{
  const double len = length();
  if (len > tol.equalVector()) {
    x /= len;
    y /= len;
  } else {
    qeGeReportError(QeGe::kInvalidInput);
  }
  return *this;
}

// Signals failure through status, 1 for too short and 0 for success, and reports no error.
QeGeVector2d& QeGeVector2d::normalize(const QeGeTolerance& tol, int& status)
{
  const double len = length();
  if (len > tol.equalVector()) {
    x /= len;
    y /= len;
    status = 0;
  } else {
    status = 1;
  }
  return *this;
}

QeGeVector2d QeGeVector2d::normal(const QeGeTolerance& tol) const
{
  QeGeVector2d v(*this);
  v.normalize(tol);
  return v;
}

// Returns the length from before normalising. At or below the threshold it returns 0.0, leaves the
// vector alone and reports nothing.
double QeGeVector2d::normalizeGetLength(double threshold)
{
  const double len = length();
  if (len > threshold) {
    x /= len;
    y /= len;
    return len;
  }
  return 0.0;
}

bool QeGeVector2d::isZeroLength(const QeGeTolerance& tol) const
{
  // Compares squares, which avoids a square root.
  return x * x + y * y <= tol.equalVector() * tol.equalVector();
}

bool QeGeVector2d::isUnitLength(const QeGeTolerance& tol) const
{
  return std::fabs(length() - 1.0) <= tol.equalVector();
}

bool QeGeVector2d::isEqualTo(const QeGeVector2d& v, const QeGeTolerance& tol) const
{
  return scaledLength(x - v.x, y - v.y) <= tol.equalVector();
}

bool QeGeVector2d::isPerpendicularTo(const QeGeVector2d& v, const QeGeTolerance& tol) const
{
  return std::fabs(x * v.x + y * v.y) <= tol.equalVector();
}

bool QeGeVector2d::isParallelTo(const QeGeVector2d& v, const QeGeTolerance& tol) const
{
  const double t2 = tol.equalVector() * tol.equalVector();
  // Two near-zero vectors count as parallel, and leaving here avoids the error normalize would
  // report for them.
  if (lengthSqrd() <= t2 && v.lengthSqrd() <= t2)
    return true;
  QeGeVector2d a(*this), b(v);
  a.normalize(tol);
  b.normalize(tol);
  const QeGeVector2d d = a - b, s = a + b;
  // Unit vectors are parallel if their difference or their sum vanishes; the sum catches opposite
  // directions, such as (1, 0) and (-1, 0).
  return std::sqrt(d.lengthSqrd()) <= tol.equalVector() || std::sqrt(s.lengthSqrd()) <= tol.equalVector();
}

bool QeGeVector2d::isParallelTo(const QeGeVector2d& v, const QeGeTolerance& tol, int& status) const
{
  const double t2 = tol.equalVector() * tol.equalVector();
  // Status 1 means this vector is too short and 2 means the argument is; this one is tested first,
  // so it wins when both are.
  if (lengthSqrd() <= t2) {
    status = 1;
    return false;
  }
  if (v.lengthSqrd() <= t2) {
    status = 2;
    return false;
  }
  status = 0;
  return isParallelTo(v, tol);
}

bool QeGeVector2d::isCodirectionalTo(const QeGeVector2d& v, const QeGeTolerance& tol) const
{
  QeGeVector2d a(*this), b(v);
  a.normalize(tol);
  b.normalize(tol);
  const QeGeVector2d d = a - b;
  // Only the difference is tested, so opposite vectors fail here although isParallelTo accepts
  // them.
  return std::sqrt(d.lengthSqrd()) <= tol.equalVector();
}

double QeGeVector2d::angle() const
{
  constexpr double pi = std::numbers::pi;
  const double a = std::atan2(y, x);
  // Shifts the negative half of atan2's range up by a full turn: (0, -1) gives -pi/2 and so 3
  // pi/2.
  if (a < 0.0)
    return a + 2.0 * pi;
  if (a > 0.0)
    return a;
  if (x > 1e-10)
    return 0.0;
  if (x < -1e-10)
    return pi;
  return y > 1e-10 ? pi / 2.0 : 3.0 * pi / 2.0;
}

double QeGeVector2d::angleTo(const QeGeVector2d& v) const
{
  QeGeVector2d a(*this), b(v);
  a.normalize(QeGeContext::gZeroTol);
  b.normalize(QeGeContext::gZeroTol);
  const double d = a.dotProduct(b);
  // Rounding can push the dot product of unit vectors slightly past 1 or -1, where acos would give
  // NaN. The result runs from 0 to pi and does not tell the turning direction.
  if (d >= 1.0)
    return 0.0;
  if (d <= -1.0)
    return std::numbers::pi;
  return std::acos(d);
}
