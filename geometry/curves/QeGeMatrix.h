#pragma once
// The linear systems of fit-point interpolation: a small dense square
// matrix for closed curves and the band of a tridiagonal one for open
// curves.

#include "geometry/QeGeArrays.h"

class QeGeMatrix
{
public:
  // n x n elements, row after row; their values are not set.
  explicit QeGeMatrix(int n);
  virtual ~QeGeMatrix() = default;

  int order() const { return m_order; }
  void setToIdentity();
  // The element at the column and row; an index past the elements raises
  // QeError_InvalidIndex.
  double& at(int column, int row);
  double at(int column, int row) const;
  // Gauss-Jordan elimination in place with full pivoting. A pivot below
  // 1e-99 leaves the matrix singular: what the elimination has not reached
  // yet is filled with 1e300 and the answer is false.
  bool invert();
  // x[i] = sum over j of M[i][j] b[j], each coordinate; false unless both
  // arrays hold one point per row.
  bool multiply(const QeGePoint3dArray& b, QeGePoint3dArray& x) const;

private:
  int indexOf(int column, int row) const;

  QeGeDoubleArray m_elements;
  int m_order;
};

// A tridiagonal n x n matrix by its band: 3n - 2 values, the diagonal and
// upper value of row 0, lower, diagonal and upper of the rows between, and
// lower and diagonal of the last row.
class QeGeTridiagonalSystem
{
public:
  explicit QeGeTridiagonalSystem(int n);

  int order() const { return m_order; }
  // Row i's values; lower of row 0 and upper of the last row are not kept.
  double& lower(int row) { return m_band[static_cast<size_t>(3 * row - 1)]; }
  double& diagonal(int row) { return m_band[static_cast<size_t>(3 * row)]; }
  double& upper(int row) { return m_band[static_cast<size_t>(3 * row + 1)]; }
  int bandLength() const { return static_cast<int>(m_band.size()); }
  // The solution of M x = rhs, one 3D point per row, in linear time; false
  // (x untouched) for a right-hand side of another length or a zero pivot.
  bool solve(const QeGePoint3dArray& rhs, QeGePoint3dArray& x) const;

private:
  QeGeDoubleArray m_band;
  int m_order;
};
