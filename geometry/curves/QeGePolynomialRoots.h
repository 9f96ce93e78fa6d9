#pragma once

#include "geometry/QeGeArrays.h"

// Real roots of polynomials of degree 1 to 4 in closed form. Roots are
// neither sorted nor deduplicated; each solver writes at most four into the
// caller's buffer and answers how many it wrote.
namespace QeGePolynomialRoots {
// coefficients: constant term first; the count selects the solver (2 to 5),
// any other count gives no root.
void realRoots(const QeGeDoubleArray& coefficients, QeGeDoubleArray& roots);
// x^2 + a x + b
int solveQuadratic(double a, double b, double* roots);
// x^3 + a x^2 + b x + c
int solveCubic(double a, double b, double c, double* roots);
// x^4 + p x^2 + q x + r
int solveDepressedQuartic(double p, double q, double r, double* roots);
// x^4 + a x^3 + b x^2 + c x + d
int solveQuartic(double a, double b, double c, double d, double* roots);
} // namespace QeGePolynomialRoots
