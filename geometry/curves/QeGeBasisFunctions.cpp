/*
 * Evaluates B-spline basis functions and their derivatives over a knot vector in two ways. The
 * recursive functions work out one function, or its first or second derivative, straight from the
 * Cox-de Boor recurrence. The table-based pair locates the span holding the parameter, then builds
 * the degree + 1 functions of that span together with their derivatives and hands the caller a
 * row-pointer matrix to release. Both count quotients over empty knot spans as zero, so repeated
 * knots are allowed.
 */
#include "geometry/curves/QeGeBasisFunctions.h"

#include <cmath>
#include <new>
#include <utility>
#include <vector>

namespace {
// Used both for snapping a parameter to a domain end and for deciding that a knot difference is
// too small to divide by.
constexpr double kSnap = 1e-10;

// Whether a knot difference counts as an empty span.
bool isEmptySpan(const QeGeKnotVector& knots, double width) { return std::fabs(width) <= knots.tolerance(); }
} // namespace

int qeGeFindKnotSpan(double u, const QeGeKnotVector& knots, int degree)
{
  // The domain runs from knots[degree] to knots[last + 1]. With degree 2 and knots 0 0 0 1 2 2 2,
  // last is 3 and the domain is [0, 2].
  const int last = knots.length() - degree - 2;
  if (degree < 0 || last < degree)
    return -1;
  // Snapping comes before the range test, so a parameter that rounding put just outside an end is
  // still accepted.
  double c = u;
  if (std::fabs(u - knots[last + 1]) <= kSnap)
    c = knots[last + 1];
  else if (std::fabs(u - knots[degree]) <= kSnap)
    c = knots[degree];
  if (std::fabs(c - knots[last + 1]) <= kSnap)
    return last;
  if (c > knots[last + 1] || c < knots[degree])
    return -1;
  int low = degree;
  int high = last + 1;
  for (;;) {
    const int mid = (low + high) / 2;
    if (knots[mid] <= c && c < knots[mid + 1])
      return mid;
    // With low and high adjacent, mid equals low and the bounds could stop moving, so the search
    // has to end here.
    if (low + 1 >= high)
      return low;
    if (c < knots[mid])
      high = mid;
    else
      low = mid;
  }
}

// The trailing () zeroes the block, so rows a caller leaves unfilled read as 0. The block hangs on
// m[0], which qeGeFreeRowMatrix relies on to delete it.
double** qeGeAllocRowMatrix(int rows, int cols)
{
  double** m = new double*[static_cast<size_t>(rows) + 1];
  m[0] = new double[static_cast<size_t>(rows) * static_cast<size_t>(cols)]();
  for (int i = 1; i < rows; ++i)
    m[i] = m[i - 1] + cols;
  m[rows] = nullptr;
  return m;
}

void qeGeFreeRowMatrix(double**& matrix)
{
  if (!matrix)
    return;
  delete[] matrix[0];
  delete[] matrix;
  matrix = nullptr;
}

double qeGeBasisFunction(const QeGeKnotVector& knots, int i, int p, double u)
{
  // Degree 0 is 1 on a half-open span. The extra test closes the span at the end parameter, where
  // all functions would otherwise vanish.
  if (p == 0) {
    const double a = knots[i];
    const double b = knots[i + 1];
    if (u == b && u == knots.endParam())
      return 1.0;
    return (a <= u && u < b) ? 1.0 : 0.0;
  }
  double sum = 0.0;
  const double dl = knots[i + p] - knots[i];
  if (!isEmptySpan(knots, dl))
    sum += qeGeBasisFunction(knots, i, p - 1, u) * (u - knots[i]) / dl;
  const double dr = knots[i + p + 1] - knots[i + 1];
  if (!isEmptySpan(knots, dr))
    sum += qeGeBasisFunction(knots, i + 1, p - 1, u) * (knots[i + p + 1] - u) / dr;
  return sum;
}

double qeGeBasisFunctionDeriv(const QeGeKnotVector& knots, int i, int p, double u)
{
  if (p <= 0)
    return 0.0;
  // The product rule applied to each recurrence term: the linear weight times the lower
  // derivative, plus or minus the lower function itself.
  double sum = 0.0;
  const double dl = knots[i + p] - knots[i];
  if (!isEmptySpan(knots, dl))
    sum += (qeGeBasisFunctionDeriv(knots, i, p - 1, u) * (u - knots[i]) + qeGeBasisFunction(knots, i, p - 1, u)) / dl;
  const double dr = knots[i + p + 1] - knots[i + 1];
  if (!isEmptySpan(knots, dr))
    sum += (qeGeBasisFunctionDeriv(knots, i + 1, p - 1, u) * (knots[i + p + 1] - u) -
            qeGeBasisFunction(knots, i + 1, p - 1, u)) /
           dr;
  return sum;
}

double qeGeBasisFunctionDeriv2(const QeGeKnotVector& knots, int i, int p, double u)
{
  if (p <= 1)
    return 0.0;
  // The weights are linear, so their second derivative drops out and the cross term appears twice,
  // hence the factor 2.
  double sum = 0.0;
  const double dl = knots[i + p] - knots[i];
  if (!isEmptySpan(knots, dl))
    sum += (qeGeBasisFunctionDeriv2(knots, i, p - 1, u) * (u - knots[i]) +
            2.0 * qeGeBasisFunctionDeriv(knots, i, p - 1, u)) /
           dl;
  const double dr = knots[i + p + 1] - knots[i + 1];
  if (!isEmptySpan(knots, dr))
    sum += (qeGeBasisFunctionDeriv2(knots, i + 1, p - 1, u) * (knots[i + p + 1] - u) -
            2.0 * qeGeBasisFunctionDeriv(knots, i + 1, p - 1, u)) /
           dr;
  return sum;
}

int qeGeBasisFunctionsWithDerivs(const QeGeKnotVector& knots, int p, double u, int n, double**& result)
{
  if (n < 0 || n > p)
    return -1;
  const int span = qeGeFindKnotSpan(u, knots, p);
  if (span < 0)
    return span;
  return qeGeBasisFunctionsAtSpan(knots, p, u, span, n, result);
}

int qeGeBasisFunctionsAtSpan(const QeGeKnotVector& knots, int p, double u, int span, int n, double**& result)
{
  // The table reads knots[span + 1 - p] to knots[span + p], which this test keeps inside the
  // vector.
  if (n < 0 || n > p || span < p || span + p >= knots.length())
    return -1;
  const int w = p + 1;
  std::vector<double> nduStore(static_cast<size_t>(w) * w, 0.0);
  auto ndu = [&](int r, int c) -> double& { return nduStore[static_cast<size_t>(r) * w + c]; };
  std::vector<double> left(w, 0.0), right(w, 0.0);
  // Quotients over repeated knots count as zero rather than dividing by zero.
  auto safeDiv = [](double a, double b) { return std::fabs(b) > kSnap ? a / b : 0.0; };

  // The upper triangle, diagonal included, collects the functions of rising degree by column; the
  // lower one keeps the knot differences for the derivatives. For degree 1, knots 0 0 1 1 and u =
  // 0.25, span 1 gives 0.75 and 0.25.
  ndu(0, 0) = 1.0;
  for (int j = 1; j <= p; ++j) {
    left[j] = u - knots[span + 1 - j];
    right[j] = knots[span + j] - u;
    double saved = 0.0;
    for (int r = 0; r < j; ++r) {
      ndu(j, r) = right[r + 1] + left[j - r];
      const double temp = safeDiv(ndu(r, j - 1), ndu(j, r));
      ndu(r, j) = saved + right[r + 1] * temp;
      saved = left[j - r] * temp;
    }
    ndu(j, j) = saved;
  }

  double** out = qeGeAllocRowMatrix(w, w);
  for (int j = 0; j <= p; ++j)
    out[0][j] = ndu(j, p);

  // Two rows of coefficients suffice, because order k needs only those of order k - 1; s1 and s2
  // swap roles after each order.
  std::vector<double> aStore(static_cast<size_t>(2) * w, 0.0);
  auto a = [&](int s, int c) -> double& { return aStore[static_cast<size_t>(s) * w + c]; };
  for (int r = 0; r <= p; ++r) {
    int s1 = 0, s2 = 1;
    a(0, 0) = 1.0;
    for (int k = 1; k <= n; ++k) {
      double d = 0.0;
      const int rk = r - k;
      const int pk = p - k;
      if (r >= k) {
        a(s2, 0) = safeDiv(a(s1, 0), ndu(pk + 1, rk));
        d = a(s2, 0) * ndu(rk, pk);
      }
      // These bounds keep rk + j between 0 and pk, inside the filled part of the table.
      const int j1 = rk >= -1 ? 1 : -rk;
      const int j2 = (r - 1 <= pk) ? k - 1 : p - r;
      for (int j = j1; j <= j2; ++j) {
        a(s2, j) = safeDiv(a(s1, j) - a(s1, j - 1), ndu(pk + 1, rk + j));
        d += a(s2, j) * ndu(rk + j, pk);
      }
      if (r <= pk) {
        a(s2, k) = safeDiv(-a(s1, k - 1), ndu(pk + 1, r));
        d += a(s2, k) * ndu(r, pk);
      }
      out[k][r] = d;
      std::swap(s1, s2);
    }
  }
  // Row k still lacks the factor p(p-1)...(p-k+1); for p = 3 the rows are scaled by 3, 6 and 6.
  double f = p;
  for (int k = 1; k <= n; ++k) {
    for (int j = 0; j <= p; ++j)
      out[k][j] *= f;
    f *= (p - k);
  }
  // The caller now owns the matrix and frees it with qeGeFreeRowMatrix; whatever result pointed to
  // before is not released here.
  result = out;
  return span;
}
