/*
 * Finds real roots in closed form, with realRoots scaling the polynomial to leading coefficient 1
 * and choosing a solver by coefficient count. A quartic is shifted to lose its cubic term, then
 * split into two quadratics with the help of a root of an auxiliary cubic. The solvers write into
 * the caller's buffer from its start and pass on only the count.
 */
#include "geometry/curves/QeGePolynomialRoots.h"

#include <algorithm>
#include <cmath>

namespace QeGePolynomialRoots {

int solveQuadratic(double a, double b, double* roots)
{
  const double d = a * a - 4.0 * b;
  // A discriminant near zero counts as one double root, written once. Otherwise the larger root
  // comes first: x^2 - 3x + 2 gives 2, then 1.
  if (std::fabs(d) < 1e-10) {
    roots[0] = -a / 2.0;
    return 1;
  }
  if (d < 0.0)
    return 0;
  const double sq = std::sqrt(d);
  roots[0] = (sq - a) / 2.0;
  roots[1] = (-a - sq) / 2.0;
  return 2;
}

int solveCubic(double a, double b, double c, double* roots)
{
  const double q = (a * a - 3.0 * b) / 9.0;
  const double r = (2.0 * a * a * a - 9.0 * a * b + 27.0 * c) / 54.0;
  const double shift = a / 3.0;
  // Three distinct real roots, found by cosines. For x^3 - 6x^2 + 11x - 6, q = 1/3, r = 0 and
  // shift = -2, giving 1, 3 and 2 in that order.
  if (q * q * q > r * r) {
    const double x = r / (std::sqrt(q) * q);
    // Rounding can push x just outside [-1, 1], where acos gives NaN.
    const double theta = x <= -1.0 ? 3.14159265358979323846 : (x >= 1.0 ? 0.0 : std::acos(x));
    const double m = -2.0 * std::sqrt(q);
    constexpr double kThird = 2.0943951023931953;
    roots[0] = m * std::cos(theta / 3.0) - shift;
    roots[1] = m * std::cos(theta / 3.0 + kThird) - shift;
    roots[2] = m * std::cos(theta / 3.0 - kThird) - shift;
    return 3;
  }
  const double s = r < 0.0 ? -1.0 : 1.0;
  // The sign is opposite to r so that the two magnitudes add rather than cancel. For x^3 - 3x + 2,
  // q = r = 1 makes big and small both -1: the roots are -2 and the double root 1.
  const double big = -s * std::pow(std::fabs(r) + std::sqrt(std::max(0.0, r * r - q * q * q)), 1.0 / 3.0);
  const double small = std::fabs(big) > 1e-10 ? q / big : 0.0;
  roots[0] = big + small - shift;
  // The other two roots have the imaginary part (A - B) sqrt(3) / 2: they
  // are a real double root only when A and B agree to rounding.
  if (std::fabs(big - small) <= 1e-7 * std::max(1.0, std::fabs(big) + std::fabs(small))) {
    roots[1] = -(big + small) / 2.0 - shift;
    return 2;
  }
  return 1;
}

int solveDepressedQuartic(double p, double q, double r, double* roots)
{
  if (q != 0.0) {
    double cubic[3];
    // A positive root z of this cubic gives h = sqrt(z) and the factors x^2 + hx + (p + z - q/h)/2
    // and x^2 - hx + (p + z + q/h)/2. The branch needs q non-zero because of q/h.
    const int n = solveCubic(2.0 * p, p * p - 4.0 * r, -q * q, cubic);
    const double z = n == 3 ? std::max({cubic[0], cubic[1], cubic[2]}) : cubic[0];
    if (z < 0.0)
      return 0;
    const double h = std::sqrt(z);
    int count = solveQuadratic(h, (p + z - q / h) / 2.0, roots);
    count += solveQuadratic(-h, (p + z + q / h) / 2.0, roots + count);
    return count;
  }
  double ys[2];
  // Without the linear term this is a quadratic in x^2: x^4 - 5x^2 + 4 gives 4 and 1, hence 2, -2,
  // 1, -1.
  const int n = solveQuadratic(p, r, ys);
  int count = 0;
  for (int i = 0; i < n; ++i) {
    if (ys[i] >= 0.0) {
      roots[count++] = std::sqrt(ys[i]);
      roots[count++] = -std::sqrt(ys[i]);
    }
  }
  return count;
}

int solveQuartic(double a, double b, double c, double d, double* roots)
{
  if (a == 0.0)
    return solveDepressedQuartic(b, c, d, roots);
  if (d == 0.0) {
    roots[0] = 0.0;
    return 1 + solveCubic(a, b, c, roots + 1);
  }
  // Substituting x = y - a/4 removes the cubic term; the loop below shifts the roots back.
  const double e = a / 4.0;
  const double p = b - 6.0 * e * e;
  const double q = c + 8.0 * e * e * e - 2.0 * e * b;
  const double r = d + e * e * b - 3.0 * e * e * e * e - c * e;
  const int n = solveDepressedQuartic(p, q, r, roots);
  for (int i = 0; i < n; ++i)
    roots[i] -= e;
  return n;
}

void realRoots(const QeGeDoubleArray& c, QeGeDoubleArray& roots)
{
  // Room for the largest case, trimmed to the real count at the end. The last coefficient is a
  // divisor, so it must not be zero.
  roots.resize(4);
  double* out = roots.writableData();
  int n = 0;
  switch (c.length()) {
  case 2:
    out[0] = -c[0] / c[1];
    n = 1;
    break;
  case 3:
    n = solveQuadratic(c[1] / c[2], c[0] / c[2], out);
    break;
  case 4:
    n = solveCubic(c[2] / c[3], c[1] / c[3], c[0] / c[3], out);
    break;
  case 5:
    n = solveQuartic(c[3] / c[4], c[2] / c[4], c[1] / c[4], c[0] / c[4], out);
    break;
  default:
    break;
  }
  roots.resize(static_cast<uint32_t>(n));
}

} // namespace QeGePolynomialRoots
