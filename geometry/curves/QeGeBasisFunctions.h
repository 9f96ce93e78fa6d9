#pragma once

#include "geometry/QeGeKnotVector.h"

// B-spline basics over a knot vector, without the spline library.

// Span i with knot[i] <= u < knot[i+1] (the domain end belongs to the last
// span), or -1 outside the domain.
int qeGeFindKnotSpan(double u, const QeGeKnotVector& knots, int degree);

// Row-pointer matrix: rows + 1 pointers (the last null) over one block of
// rows x cols doubles.
double** qeGeAllocRowMatrix(int rows, int cols);
void qeGeFreeRowMatrix(double**& matrix);

double qeGeBasisFunction(const QeGeKnotVector& knots, int i, int degree, double u);
double qeGeBasisFunctionDeriv(const QeGeKnotVector& knots, int i, int degree, double u);
double qeGeBasisFunctionDeriv2(const QeGeKnotVector& knots, int i, int degree, double u);

// The degree + 1 nonzero basis functions at u with their derivatives up to
// numDerivs: row k of the (degree+1) x (degree+1) result holds the k-th
// derivatives of N(span-degree .. span). Returns the span, or -1 (result
// untouched) outside the domain or when numDerivs is not in 0 .. degree.
int qeGeBasisFunctionsWithDerivs(const QeGeKnotVector& knots, int degree, double u, int numDerivs,
                                 double**& result);

// The same at a span the caller found by its own rule (knot[span] <= u <
// knot[span+1] up to its tolerance); -1 when the span leaves no room for
// degree + 1 functions.
int qeGeBasisFunctionsAtSpan(const QeGeKnotVector& knots, int degree, double u, int span, int numDerivs,
                             double**& result);
