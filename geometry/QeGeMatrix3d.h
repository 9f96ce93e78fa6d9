/*
 * Gives the geometry library one value type for transforms of 3D space. An object holds nothing
 * but sixteen doubles, so copies are independent. A transform is built by a static factory or
 * written over an existing matrix by the setTo method of the same purpose, whose returned
 * reference lets calls chain; products then combine transforms. Since the entries are public and
 * writable, properties such as being singular or free of perspective are asked for through
 * queries, not guaranteed by the type.
 */
#pragma once

#include "geometry/QeGePoint3d.h"

// Forward declarations are enough because these types appear here only as reference parameters;
// code that passes one needs its full header.
class QeGePlane;
class QeGePlanarEnt;
class QeGeScale3d;

// 4x4 row-major matrix; points are column vectors (p' = M p). Columns 0-2
// are the images of the axes, column 3 the translation, row 3 the
// perspective row.
class QeGeMatrix3d
{
public:
  // Being constexpr, this lets a matrix at namespace scope be constant-initialised, before any
  // dynamic initialiser runs.
  constexpr QeGeMatrix3d() : entry{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}} {}

  // Only declared here, since the class is still incomplete at this point and cannot hold a member
  // of its own type by value.
  static const QeGeMatrix3d kIdentity;

  QeGeMatrix3d& setToIdentity();

  bool isEqualTo(const QeGeMatrix3d& m, const QeGeTolerance& tol = QeGeContext::gTol) const;
  // Equality goes through isEqualTo with the default tolerance, which is read from gTol at each
  // call, so it is not a bitwise comparison.
  bool operator==(const QeGeMatrix3d& m) const { return isEqualTo(m); }
  bool operator!=(const QeGeMatrix3d& m) const { return !isEqualTo(m); }
  bool hasPerspective(const QeGeTolerance& tol = QeGeContext::gTol) const;
  double det() const;
  double scale() const;
  bool isSingular(const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool isUniScaledOrtho(const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool isScaledOrtho(const QeGeTolerance& tol = QeGeContext::gTol) const;

  void getCoordSystem(QeGePoint3d& origin, QeGeVector3d& xAxis, QeGeVector3d& yAxis, QeGeVector3d& zAxis) const;
  // The axis getters read columns as stored, without normalising: a uniform scaling by 2 gives (2,
  // 0, 0) here, not a unit vector.
  QeGeVector3d getCsXAxis() const { return QeGeVector3d(entry[0][0], entry[1][0], entry[2][0]); }
  QeGeVector3d getCsYAxis() const { return QeGeVector3d(entry[0][1], entry[1][1], entry[2][1]); }
  QeGeVector3d getCsZAxis() const { return QeGeVector3d(entry[0][2], entry[1][2], entry[2][2]); }
  QeGePoint3d getCsOrigin() const { return QeGePoint3d(entry[0][3], entry[1][3], entry[2][3]); }
  // Same three entries as getCsOrigin, typed as a vector for use as a displacement.
  QeGeVector3d translation() const { return QeGeVector3d(entry[0][3], entry[1][3], entry[2][3]); }

  QeGeMatrix3d transpose() const;
  QeGeMatrix3d& transposeIt();
  // Affine inverse; a 3x3 determinant below 1e-300 reports
  // eQeDegenerateGeometry and gives the identity.
  QeGeMatrix3d inverse() const;
  // Reports the outcome as a bool, so a caller can tell a failed inversion from a true identity
  // result, which the overload above cannot show in its return value.
  bool inverse(QeGeMatrix3d& out, double tol) const;
  QeGeMatrix3d& invert();

  QeGeMatrix3d& setCoordSystem(const QeGePoint3d& origin, const QeGeVector3d& xAxis,
                               const QeGeVector3d& yAxis, const QeGeVector3d& zAxis);
  QeGeMatrix3d& setTranslation(const QeGeVector3d& v);
  QeGeMatrix3d& setToTranslation(const QeGeVector3d& v);
  // The centre is the fixed point of the scaling: with s = 2 about (1, 0, 0) the translation
  // column is (-1, 0, 0), so x = 1 maps to 2 - 1 = 1.
  QeGeMatrix3d& setToScaling(double s, const QeGePoint3d& center = QeGePoint3d::kOrigin);
  QeGeMatrix3d& setToScaling(const QeGeScale3d& s, const QeGePoint3d& center = QeGePoint3d::kOrigin);
  QeGeMatrix3d& setToRotation(double angle, const QeGeVector3d& axis,
                              const QeGePoint3d& center = QeGePoint3d::kOrigin);
  QeGeMatrix3d& setToMirroring(const QeGePlane& plane);
  QeGeMatrix3d& setToPlaneToWorld(const QeGeVector3d& normal);
  QeGeMatrix3d& setToPlaneToWorld(const QeGePlanarEnt& plane);
  QeGeMatrix3d& setToWorldToPlane(const QeGeVector3d& normal);
  QeGeMatrix3d& setToWorldToPlane(const QeGePlanarEnt& plane);
  QeGeMatrix3d& setToProjection(const QeGePlanarEnt& plane, const QeGeVector3d& direction);
  QeGeMatrix3d& setToAlignCoordSys(const QeGePoint3d& fromOrigin, const QeGeVector3d& fromX,
                                   const QeGeVector3d& fromY, const QeGeVector3d& fromZ,
                                   const QeGePoint3d& toOrigin, const QeGeVector3d& toX,
                                   const QeGeVector3d& toY, const QeGeVector3d& toZ);
  // Order matters: with column vectors b acts first. If a translates by (1, 0, 0) and b scales by
  // 2, the point (1, 0, 0) goes to x = 3; with the factors swapped it goes to x = 4.
  QeGeMatrix3d& setToProduct(const QeGeMatrix3d& a, const QeGeMatrix3d& b);
  QeGeMatrix3d& preMultBy(const QeGeMatrix3d& m);
  QeGeMatrix3d& postMultBy(const QeGeMatrix3d& m);
  QeGeMatrix3d& zeroSmallEntries(const QeGeTolerance& tol = QeGeContext::gTol);

  // Shares its name with the accessor translation(): with an argument it builds a matrix, without
  // one it reads column 3.
  static QeGeMatrix3d translation(const QeGeVector3d& v);
  static QeGeMatrix3d scaling(double s, const QeGePoint3d& center = QeGePoint3d::kOrigin);
  static QeGeMatrix3d scaling(const QeGeScale3d& s, const QeGePoint3d& center = QeGePoint3d::kOrigin);
  static QeGeMatrix3d rotation(double angle, const QeGeVector3d& axis,
                               const QeGePoint3d& center = QeGePoint3d::kOrigin);
  static QeGeMatrix3d mirroring(const QeGePlane& plane);
  // Parallel projection onto the plane along the direction. A direction
  // parallel to the plane is reported (eQeInvalidInput) and gives the identity.
  static QeGeMatrix3d projection(const QeGePlanarEnt& plane, const QeGeVector3d& direction);
  static QeGeMatrix3d planeToWorld(const QeGeVector3d& normal);
  static QeGeMatrix3d planeToWorld(const QeGePlanarEnt& plane);
  static QeGeMatrix3d worldToPlane(const QeGeVector3d& normal);
  static QeGeMatrix3d worldToPlane(const QeGePlanarEnt& plane);
  // The from and to groups have identical types, so swapping them still compiles and describes the
  // opposite mapping.
  static QeGeMatrix3d alignCoordSys(const QeGePoint3d& fromOrigin, const QeGeVector3d& fromX,
                                    const QeGeVector3d& fromY, const QeGeVector3d& fromZ,
                                    const QeGePoint3d& toOrigin, const QeGeVector3d& toX,
                                    const QeGeVector3d& toY, const QeGeVector3d& toZ);

  // Indices are not checked; row and col must lie in 0 to 3.
  double operator()(int row, int col) const { return entry[row][col]; }
  double& operator()(int row, int col) { return entry[row][col]; }
  const double* operator[](int row) const { return entry[row]; }
  double* operator[](int row) { return entry[row]; }

  // Rows lie one after another in memory, so entry[r][c] is double number 4r + c: entry[1][3] is
  // at offset 7. Code that expects column-major data needs the transpose.
  double entry[4][4];
};

QeGeMatrix3d operator*(const QeGeMatrix3d& a, const QeGeMatrix3d& b);
