#pragma once

#include <algorithm>
#include <cmath>

// Arc length of a smooth curve from its speed, to a relative tolerance:
// adaptive five-point Gauss-Legendre on pieces of at most an eighth of a
// turn, which keeps the first estimate honest near sharp bends.
namespace QeGeArcLength {

template <class F>
double gauss5(const F& f, double a, double b)
{
  static constexpr double x[5] = {0.0, 0.5384693101056831, -0.5384693101056831, 0.9061798459386640,
                                  -0.9061798459386640};
  static constexpr double w[5] = {0.5688888888888889, 0.4786286704993665, 0.4786286704993665,
                                  0.2369268850561891, 0.2369268850561891};
  const double m = (a + b) / 2.0, h = (b - a) / 2.0;
  double sum = 0.0;
  for (int i = 0; i < 5; ++i)
    sum += w[i] * f(m + h * x[i]);
  return sum * h;
}

template <class F>
double adaptive(const F& f, double a, double b, double whole, double tol, int depth)
{
  const double m = (a + b) / 2.0;
  const double left = gauss5(f, a, m), right = gauss5(f, m, b);
  if (depth >= 40 || std::fabs(left + right - whole) <= tol)
    return left + right;
  return adaptive(f, a, m, left, tol / 2.0, depth + 1) + adaptive(f, m, b, right, tol / 2.0, depth + 1);
}

// The integral of speed over [from, to] (from <= to); scale is the size of
// the curve that sets the absolute tolerance.
template <class F>
double integrate(const F& speed, double from, double to, double scale)
{
  if (!(to > from))
    return 0.0;
  const int pieces = std::max(1, static_cast<int>(std::min(std::ceil((to - from) / (3.14159265358979323846 / 4.0)), 1e6)));
  const double step = (to - from) / pieces;
  double sum = 0.0;
  for (int i = 0; i < pieces; ++i) {
    const double a = from + i * step, b = i + 1 == pieces ? to : a + step;
    sum += adaptive(speed, a, b, gauss5(speed, a, b), 1e-13 * scale / pieces, 0);
  }
  return sum;
}

// The parameter at which the length walked from datum reaches len, within
// [lo, hi] (the caller has checked that it lies there). walked(t) is the
// length from the datum to t, speed(t) its derivative in the walking sense.
template <class W, class S>
double solve(const W& walked, const S& speed, double datum, double len, bool forward, double lo, double hi)
{
  double t = forward ? datum + len / std::max(speed(datum), 1e-300) : datum - len / std::max(speed(datum), 1e-300);
  for (int i = 0; i < 60; ++i) {
    if (!(t > lo && t < hi))
      t = (lo + hi) / 2.0;
    const double diff = walked(t) - len;
    if (std::fabs(diff) <= 1e-12 * std::max(1.0, len))
      return t;
    if ((diff < 0.0) == forward)
      lo = t;
    else
      hi = t;
    const double s = speed(t);
    if (s > 1e-300)
      t += forward ? -diff / s : diff / s;
    if (hi - lo <= 1e-15 * std::max(1.0, std::fabs(hi)))
      break;
  }
  return t;
}

} // namespace QeGeArcLength
