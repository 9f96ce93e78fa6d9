/*
 * Fills and combines 3x3 matrices that act on column vectors, so in a product the right-hand
 * factor is applied first. The setTo methods overwrite the matrix and return it, and the static
 * functions wrap them around a fresh object. Products go through setToProduct, which preMultBy,
 * postMultBy, the operator and the mirroring share. The inverse, the scale and the orthogonality
 * test take the bottom row to be (0, 0, 1) and do not read it.
 */
#include "geometry/QeGeMatrix2d.h"

#include "geometry/QeGeLinearEnt2d.h"

#include <cmath>
#include <cstring>

const QeGeMatrix2d QeGeMatrix2d::kIdentity;

QeGeMatrix2d& QeGeMatrix2d::setToIdentity()
{
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      entry[i][j] = i == j ? 1.0 : 0.0;
  return *this;
}

// The axes become columns 0 and 1 as given, neither normalized nor checked: (1, 0) maps to origin
// + xAxis.
QeGeMatrix2d& QeGeMatrix2d::setCoordSystem(const QeGePoint2d& origin, const QeGeVector2d& xAxis,
                                           const QeGeVector2d& yAxis)
{
  entry[0][0] = xAxis.x;
  entry[1][0] = xAxis.y;
  entry[0][1] = yAxis.x;
  entry[1][1] = yAxis.y;
  entry[0][2] = origin.x;
  entry[1][2] = origin.y;
  entry[2][0] = entry[2][1] = 0.0;
  entry[2][2] = 1.0;
  return *this;
}

void QeGeMatrix2d::getCoordSystem(QeGePoint2d& origin, QeGeVector2d& xAxis, QeGeVector2d& yAxis) const
{
  origin.set(entry[0][2], entry[1][2]);
  xAxis.set(entry[0][0], entry[1][0]);
  yAxis.set(entry[0][1], entry[1][1]);
}

QeGeMatrix2d& QeGeMatrix2d::setToTranslation(const QeGeVector2d& v)
{
  setToIdentity();
  entry[0][2] = v.x;
  entry[1][2] = v.y;
  return *this;
}

QeGeMatrix2d& QeGeMatrix2d::setToRotation(double angle, const QeGePoint2d& center)
{
  const double c = std::cos(angle), s = std::sin(angle);
  const double cx = center.x, cy = center.y;
  entry[0][0] = c;
  entry[0][1] = -s;
  // The translation is center minus the rotated center, which keeps the center fixed. A quarter
  // turn about (1, 0) gets the translation (1, -1) and takes (2, 0) to (1, 1).
  entry[0][2] = cx - c * cx + s * cy;
  entry[1][0] = s;
  entry[1][1] = c;
  entry[1][2] = cy - s * cx - c * cy;
  entry[2][0] = entry[2][1] = 0.0;
  entry[2][2] = 1.0;
  return *this;
}

QeGeMatrix2d& QeGeMatrix2d::setToScaling(double factor, const QeGePoint2d& center)
{
  setToIdentity();
  entry[0][0] = entry[1][1] = factor;
  // Keeps the center fixed: factor 2 about x = 3 gives the translation -3, and 2 * 3 - 3 is 3
  // again.
  entry[0][2] = center.x - factor * center.x;
  entry[1][2] = center.y - factor * center.y;
  return *this;
}

// Moves the line onto the X axis with t, flips y with s and moves back with tinv. For the vertical
// line through (2, 0) the point (3, 0) goes to (2, -1), (2, 1) and then (1, 0).
QeGeMatrix2d& QeGeMatrix2d::setToMirroring(const QeGeLinearEnt2d& line)
{
  const QeGeVector2d u = line.direction().normal();
  const QeGePoint2d p = line.pointOnLine();
  QeGeMatrix2d s;
  s.entry[1][1] = -1.0;
  QeGeMatrix2d t, tinv;
  // The cross product with the X axis, which comes down to |u.y|. A line parallel to X never meets
  // that axis, and the division by u.y below would fail, so it is shifted instead of turned.
  if (std::fabs(u.x * 0.0 - u.y * 1.0) > 1e-10) {
    // Where the line meets the X axis.
    const QeGePoint2d q(p.x - u.x * (p.y / u.y), 0.0);
    double a = QeGeVector2d::kXAxis.angleTo(u);
    // The angle gets its sign from u.y, so that turning by -a lays the line on the X axis
    // whichever way it points.
    if (!(u.y > 0.0))
      a = -a;
    t.setToRotation(-a, q);
    tinv = t.inverse();
  } else {
    t.setToTranslation(-p.asVector());
    tinv.setToTranslation(p.asVector());
  }
  return setToProduct(tinv * s, t);
}

QeGeMatrix2d& QeGeMatrix2d::setToProduct(const QeGeMatrix2d& a, const QeGeMatrix2d& b)
{
  // Worked out in a local array, because a or b may be this very matrix, as in preMultBy and
  // postMultBy.
  double r[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r[i][j] = a.entry[i][0] * b.entry[0][j] + a.entry[i][1] * b.entry[1][j] + a.entry[i][2] * b.entry[2][j];
  std::memcpy(entry, r, sizeof r);
  return *this;
}

QeGeMatrix2d& QeGeMatrix2d::preMultBy(const QeGeMatrix2d& m)
{
  return setToProduct(m, *this);
}

QeGeMatrix2d& QeGeMatrix2d::postMultBy(const QeGeMatrix2d& m)
{
  return setToProduct(*this, m);
}

QeGeMatrix2d QeGeMatrix2d::translation(const QeGeVector2d& v)
{
  QeGeMatrix2d m;
  // The setter returns a reference to the local matrix; returning by value copies it before the
  // local goes away.
  return m.setToTranslation(v);
}

QeGeMatrix2d QeGeMatrix2d::rotation(double angle, const QeGePoint2d& center)
{
  QeGeMatrix2d m;
  return m.setToRotation(angle, center);
}

QeGeMatrix2d QeGeMatrix2d::scaling(double factor, const QeGePoint2d& center)
{
  QeGeMatrix2d m;
  return m.setToScaling(factor, center);
}

QeGeMatrix2d QeGeMatrix2d::mirroring(const QeGeLinearEnt2d& line)
{
  QeGeMatrix2d m;
  return m.setToMirroring(line);
}

QeGeMatrix2d QeGeMatrix2d::inverse() const
{
  QeGeMatrix2d r;
  const auto& m = entry;
  const double d = det();
  if (std::fabs(d) > 1e-100) {
    r.entry[0][0] = m[1][1] / d;
    r.entry[0][1] = -m[0][1] / d;
    // The translation is the inverted 2x2 part applied to the old translation and negated. The
    // bottom row stays as the default constructor left it.
    r.entry[0][2] = (m[1][2] * m[0][1] - m[1][1] * m[0][2]) / d;
    r.entry[1][0] = -m[1][0] / d;
    r.entry[1][1] = m[0][0] / d;
    r.entry[1][2] = -(m[0][0] * m[1][2] - m[1][0] * m[0][2]) / d;
  } else {
    qeGeReportError(QeGe::kInvalidInput);
  }
  return r;
}

QeGeMatrix2d& QeGeMatrix2d::invert()
{
  *this = inverse();
  return *this;
}

// The longer of the two axis columns: axes of length 2 and 3 give 3. Being a length, it does not
// show a mirroring.
double QeGeMatrix2d::scale() const
{
  const double a = QeGeVector2d(entry[0][0], entry[1][0]).length();
  const double b = QeGeVector2d(entry[0][1], entry[1][1]).length();
  return a > b ? a : b;
}

// Looks at the 2x2 part alone, so translation has no influence and a mirrored matrix passes too.
bool QeGeMatrix2d::isUniScaledOrtho(const QeGeTolerance& tol) const
{
  const QeGeVector2d c0(entry[0][0], entry[1][0]), c1(entry[0][1], entry[1][1]);
  if (c0.isZeroLength(tol) || c1.isZeroLength(tol))
    return false;
  if (!c0.isPerpendicularTo(c1, tol))
    return false;
  return std::fabs(c0.length() - c1.length()) <= tol.equalVector();
}

bool QeGeMatrix2d::isEqualTo(const QeGeMatrix2d& m, const QeGeTolerance& tol) const
{
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (std::fabs(entry[i][j] - m.entry[i][j]) > tol.equalVector())
        return false;
  return true;
}

QeGeMatrix2d operator*(const QeGeMatrix2d& a, const QeGeMatrix2d& b)
{
  QeGeMatrix2d m;
  return m.setToProduct(a, b);
}
