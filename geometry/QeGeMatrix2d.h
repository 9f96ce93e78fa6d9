/*
 * Declares the transform of 2D points: setters that rebuild it in place, static functions that
 * return a new one, and queries on its axes. The setters return the matrix, so calls can be
 * chained. Comparison allows a tolerance for each entry, the translation included.
 */
#pragma once

#include "geometry/QeGePoint2d.h"

// Declared only, as the mirroring functions take it by reference.
class QeGeLinearEnt2d;

// 3x3 row-major matrix for 2D points; column 2 is the translation.
class QeGeMatrix2d
{
public:
  // Being constexpr, it lets kIdentity be initialized at compile time, before constructors of
  // other static objects run.
  constexpr QeGeMatrix2d() : entry{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}} {}

  static const QeGeMatrix2d kIdentity;

  QeGeMatrix2d& setToIdentity();
  QeGeMatrix2d& setCoordSystem(const QeGePoint2d& origin, const QeGeVector2d& xAxis, const QeGeVector2d& yAxis);
  void getCoordSystem(QeGePoint2d& origin, QeGeVector2d& xAxis, QeGeVector2d& yAxis) const;

  QeGeMatrix2d& setToTranslation(const QeGeVector2d& v);
  QeGeMatrix2d& setToRotation(double angle, const QeGePoint2d& center = QeGePoint2d::kOrigin);
  QeGeMatrix2d& setToScaling(double factor, const QeGePoint2d& center = QeGePoint2d::kOrigin);
  QeGeMatrix2d& setToMirroring(const QeGeLinearEnt2d& line);
  QeGeMatrix2d& setToProduct(const QeGeMatrix2d& a, const QeGeMatrix2d& b);
  QeGeMatrix2d& preMultBy(const QeGeMatrix2d& m);
  QeGeMatrix2d& postMultBy(const QeGeMatrix2d& m);

  static QeGeMatrix2d translation(const QeGeVector2d& v);
  static QeGeMatrix2d rotation(double angle, const QeGePoint2d& center = QeGePoint2d::kOrigin);
  static QeGeMatrix2d scaling(double factor, const QeGePoint2d& center = QeGePoint2d::kOrigin);
  static QeGeMatrix2d mirroring(const QeGeLinearEnt2d& line);

  // A 2x2 determinant not above 1e-100 reports eQeInvalidInput and gives the identity.
  QeGeMatrix2d inverse() const;
  QeGeMatrix2d& invert();
  // Determinant of the 2x2 part; negative when the matrix mirrors.
  double det() const { return entry[0][0] * entry[1][1] - entry[1][0] * entry[0][1]; }
  double scale() const;
  bool isUniScaledOrtho(const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool isEqualTo(const QeGeMatrix2d& m, const QeGeTolerance& tol = QeGeContext::gTol) const;
  // Equal within the default tolerance, so two matrices that both equal a third may still differ
  // from each other.
  bool operator==(const QeGeMatrix2d& m) const { return isEqualTo(m); }
  bool operator!=(const QeGeMatrix2d& m) const { return !isEqualTo(m); }

  // Neither the call operators nor the subscripts check the range; row and col must be 0 to 2.
  double operator()(int row, int col) const { return entry[row][col]; }
  double& operator()(int row, int col) { return entry[row][col]; }
  const double* operator[](int row) const { return entry[row]; }
  double* operator[](int row) { return entry[row]; }

  double entry[3][3];
};

QeGeMatrix2d operator*(const QeGeMatrix2d& a, const QeGeMatrix2d& b);
