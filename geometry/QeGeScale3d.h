/*
 * Holds three axis factors, 1 by default, that combine by multiplication and convert to and from
 * matrices. extractScale and removeScale overwrite this object's factors, and removeScale also
 * changes the matrix it is given. Equality goes by tolerance, not by exact value.
 */
#pragma once

#include "geometry/QeGeMatrix3d.h"

class QeGeScale3d
{
public:
  constexpr QeGeScale3d() = default;
  constexpr explicit QeGeScale3d(double s) : sx(s), sy(s), sz(s) {}
  constexpr QeGeScale3d(double x, double y, double z) : sx(x), sy(y), sz(z) {}

  static const QeGeScale3d kIdentity;

  QeGeScale3d operator*(double f) const { return QeGeScale3d(sx * f, sy * f, sz * f); }
  QeGeScale3d operator*(const QeGeScale3d& s) const { return QeGeScale3d(sx * s.sx, sy * s.sy, sz * s.sz); }
  QeGeScale3d& operator*=(double f) { sx *= f; sy *= f; sz *= f; return *this; }

  // Not explicit, so a scale can be passed where a matrix is expected.
  operator QeGeMatrix3d() const;
  QeGeMatrix3d& getMatrix(QeGeMatrix3d& m) const;
  QeGeScale3d& extractScale(const QeGeMatrix3d& m);
  // Takes the scale out of the matrix; a mirror goes into sx.
  QeGeScale3d& removeScale(QeGeMatrix3d& m);

  bool isEqualTo(const QeGeScale3d& s, const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool isUniformUpToSign(const QeGeTolerance& tol = QeGeContext::gTol) const;
  // Uses gTol; call isEqualTo to compare with another tolerance.
  bool operator==(const QeGeScale3d& s) const { return isEqualTo(s); }
  bool operator!=(const QeGeScale3d& s) const { return !isEqualTo(s); }

  double sx = 1.0;
  double sy = 1.0;
  double sz = 1.0;
};
