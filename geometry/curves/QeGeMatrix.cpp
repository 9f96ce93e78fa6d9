/*
 * Solves linear systems whose unknowns and right-hand sides are arrays of points, applying the
 * same real coefficients to x, y and z. The dense matrix is stored row by row; it is inverted in
 * place and then multiplied with a point array. The tridiagonal system stores just its three
 * diagonals and solves directly, leaving its band unchanged. Size mismatches and vanishing pivots
 * are reported by a false return.
 */
#include "geometry/curves/QeGeMatrix.h"

#include <cmath>
#include <utility>
#include <vector>

#include "kernel/QeError.h"

QeGeMatrix::QeGeMatrix(int n) : m_order(n > 0 ? n : 0)
{
  m_elements.resize(static_cast<QeGeDoubleArray::size_type>(m_order) * static_cast<QeGeDoubleArray::size_type>(m_order));
}

void QeGeMatrix::setToIdentity()
{
  double* a = m_elements.asArrayPtr();
  for (int r = 0; r < m_order; ++r)
    for (int c = 0; c < m_order; ++c)
      a[r * m_order + c] = r == c ? 1.0 : 0.0;
}

int QeGeMatrix::indexOf(int column, int row) const
{
  // Row-major: in order 3, column 1 of row 2 is element 7. The 64-bit product cannot overflow
  // before the check, and the sign tests stop a negative column from landing in the previous row.
  const long long index = static_cast<long long>(m_order) * row + column;
  if (column < 0 || row < 0 || index >= static_cast<long long>(m_elements.length()))
    throw QeError_InvalidIndex();
  return static_cast<int>(index);
}

double& QeGeMatrix::at(int column, int row) { return m_elements.at(static_cast<QeGeDoubleArray::size_type>(indexOf(column, row))); }

double QeGeMatrix::at(int column, int row) const
{
  return m_elements.at(static_cast<QeGeDoubleArray::size_type>(indexOf(column, row)));
}

// Gauss-Jordan elimination with full pivoting, overwriting the elements. A caller that needs the
// original, or may meet a singular matrix, has to keep a copy, since failure also overwrites
// elements.
bool QeGeMatrix::invert()
{
  const int n = m_order;
  if (n == 0)
    return true;
  double* a = m_elements.asArrayPtr();
  auto el = [&](int r, int c) -> double& { return a[r * n + c]; };
  // A pivot taken at (row, column) is moved onto the diagonal at the
  // column; `used` marks the diagonal places (rows and columns) taken.
  std::vector<int> pivotRow(n), pivotColumn(n);
  std::vector<bool> used(n, false);
  for (int step = 0; step < n; ++step) {
    int row = -1, column = -1;
    // Starts below zero so that a zero element can still be chosen and row and column get set.
    double largest = -1.0;
    for (int r = 0; r < n; ++r) {
      if (used[r])
        continue;
      for (int c = 0; c < n; ++c)
        if (!used[c] && std::fabs(el(r, c)) > largest) {
          largest = std::fabs(el(r, c));
          row = r;
          column = c;
        }
    }
    // No usable pivot is left, so the matrix counts as singular. Elements outside the finished
    // rows and columns are flooded with a huge value.
    if (largest < 1e-99) {
      for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
          if (!used[r] || !used[c])
            el(r, c) = 1e300;
      return false;
    }
    if (row != column)
      for (int c = 0; c < n; ++c)
        std::swap(el(row, c), el(column, c));
    used[column] = true;
    // Recorded for the final unscrambling. For rows (0,2) and (4,0) the first pivot is 4 at row 1,
    // column 0; the swapped rows invert to diagonal 0.25 and 0.5, and swapping the columns back
    // gives (0,0.25) and (0.5,0).
    pivotRow[step] = row;
    pivotColumn[step] = column;
    const double inverse = 1.0 / el(column, column);
    // The pivot's place takes the identity's 1 before scaling, so it ends as 1 / pivot and the
    // inverse grows in the same storage.
    el(column, column) = 1.0;
    for (int c = 0; c < n; ++c)
      el(column, c) *= inverse;
    for (int r = 0; r < n; ++r) {
      if (r == column)
        continue;
      const double f = el(r, column);
      if (f == 0.0)
        continue;
      // Cleared first so that the subtraction leaves the inverse's entry, -f / pivot, here.
      el(r, column) = 0.0;
      for (int c = 0; c < n; ++c)
        el(r, c) -= el(column, c) * f;
    }
  }
  // The row swaps come back as column swaps, last first.
  for (int step = n - 1; step >= 0; --step)
    if (pivotRow[step] != pivotColumn[step])
      for (int r = 0; r < n; ++r)
        std::swap(el(r, pivotRow[step]), el(r, pivotColumn[step]));
  return true;
}

bool QeGeMatrix::multiply(const QeGePoint3dArray& b, QeGePoint3dArray& x) const
{
  const auto n = static_cast<QeGePoint3dArray::size_type>(m_order);
  // x must already have the matrix's order; it is not resized. It should be a different array from
  // b, because each result is stored before later rows read b.
  if (b.length() != n || x.length() != n)
    return false;
  const double* a = m_elements.getPtr();
  const QeGePoint3d* in = b.getPtr();
  QeGePoint3d* out = x.asArrayPtr();
  for (int i = 0; i < m_order; ++i) {
    double sx = 0.0, sy = 0.0, sz = 0.0;
    for (int j = 0; j < m_order; ++j) {
      const double m = a[i * m_order + j];
      sx += m * in[j].x;
      sy += m * in[j].y;
      sz += m * in[j].z;
    }
    out[i].set(sx, sy, sz);
  }
  return true;
}

QeGeTridiagonalSystem::QeGeTridiagonalSystem(int n) : m_order(n > 0 ? n : 0)
{
  // Three entries per row less the two missing corners: the diagonal at 3i, the upper neighbour at
  // 3i + 1, the lower at 3i - 1. Order 3 takes 7 entries, with row 1 at 2, 3 and 4.
  m_band.resize(m_order > 0 ? static_cast<QeGeDoubleArray::size_type>(3 * m_order - 2) : 0, 0.0);
}

bool QeGeTridiagonalSystem::solve(const QeGePoint3dArray& rhs, QeGePoint3dArray& x) const
{
  const int n = m_order;
  if (static_cast<int>(rhs.length()) != n)
    return false;
  if (n == 0) {
    x.setLogicalLength(0);
    return true;
  }
  const double* band = m_band.getPtr();
  auto lo = [&](int i) { return band[3 * i - 1]; };
  auto up = [&](int i) { return band[3 * i + 1]; };
  // Thomas elimination on copies of the diagonal and the right-hand side.
  std::vector<double> diag(n);
  std::vector<QeGePoint3d> r(n);
  for (int i = 0; i < n; ++i) {
    diag[i] = band[3 * i];
    r[i] = rhs[static_cast<QeGePoint3dArray::size_type>(i)];
  }
  for (int i = 1; i < n; ++i) {
    // Rows are not exchanged, so a vanishing diagonal ends the solve with x untouched.
    if (std::fabs(diag[i - 1]) < 1e-300)
      return false;
    const double f = lo(i) / diag[i - 1];
    diag[i] -= f * up(i - 1);
    r[i].set(r[i].x - f * r[i - 1].x, r[i].y - f * r[i - 1].y, r[i].z - f * r[i - 1].z);
  }
  if (std::fabs(diag[n - 1]) < 1e-300)
    return false;
  std::vector<QeGePoint3d> s(n);
  s[n - 1].set(r[n - 1].x / diag[n - 1], r[n - 1].y / diag[n - 1], r[n - 1].z / diag[n - 1]);
  // The test runs before the decrement, so the first pass handles row n - 2 and order 1 skips the
  // loop.
  for (int i = n - 1; i-- > 0;) {
    const double u = up(i);
    s[i].set((r[i].x - u * s[i + 1].x) / diag[i], (r[i].y - u * s[i + 1].y) / diag[i],
             (r[i].z - u * s[i + 1].z) / diag[i]);
  }
  // x is written after the last read of rhs, so both may be the same array.
  x.setLogicalLength(0);
  for (const QeGePoint3d& p : s)
    x.append(p);
  return true;
}
