#pragma once

#include <vector>

// The one door to the spline library: each routine is named by what it does,
// checks the library's status and reports eQeGeneralModelingFailure through the
// geometry error function when the library fails. Callers never see the
// library's headers or numbered routines.
struct SISLCurve;
struct SISLSurf;

namespace QeGeSisl
{
// A curve of count control points (copied in): coefs hold dim values per
// point, or dim + 1 homogeneous values when rational. Null after a report.
SISLCurve* makeCurve(int count, int order, const double* knots, const double* coefs, bool rational, int dim);
void release(SISLCurve*& curve);
SISLCurve* duplicate(const SISLCurve* curve);

int order(const SISLCurve* curve);
int numControlPoints(const SISLCurve* curve);
int dimension(const SISLCurve* curve);
bool isRational(const SISLCurve* curve);
// numControlPoints + order values.
double* knots(SISLCurve* curve);
// Euclidean coefficients, dimension values per point.
double* points(SISLCurve* curve);
// Homogeneous coefficients (dimension + 1 per point) of a rational curve, else null.
double* homogeneous(SISLCurve* curve);

// Position and numDeriv derivatives at t into out ((numDeriv + 1) x dim).
bool evaluate(const SISLCurve* curve, double t, int numDeriv, double* out);
bool parameterRange(const SISLCurve* curve, double& start, double& end);
bool isClosed(const SISLCurve* curve, double tol);
void reverse(SISLCurve* curve);
// Both pieces may come back null at the ends of the range.
bool split(const SISLCurve* curve, double t, SISLCurve*& first, SISLCurve*& second);
SISLCurve* pickPart(const SISLCurve* curve, double from, double to);
bool length(const SISLCurve* curve, double eps, double& result);
// Parameter of the closest point: a local search and then the global one.
bool closestParam(const SISLCurve* curve, const double* point, double tol, double& param, double& distance);
// Whether the curve shrinks to a point within tol.
bool isDegenerate(const SISLCurve* curve, double tol, bool& degenerate);
SISLCurve* insertKnot(const SISLCurve* curve, double t);
SISLCurve* raiseOrder(const SISLCurve* curve, int newOrder);
// The end of first joined to the start of second; null when the library
// gives no curve (its status is not a verdict on the caller's data).
SISLCurve* join(const SISLCurve* first, const SISLCurve* second);
// Parameters where a planar curve crosses the line through point with the
// given normal, in the library's order; stretches along the line are not
// reported.
bool intersectLine2d(const SISLCurve* curve, const double point[2], const double normal[2], double tol,
                     std::vector<double>& params);

// Surfaces: control points with the first (u) direction running fastest,
// 3 values each, or 4 homogeneous values when rational.
SISLSurf* makeSurface(int countU, int countV, int orderU, int orderV, const double* knotsU, const double* knotsV,
                      const double* coefs, bool rational);
void release(SISLSurf*& surface);
SISLSurf* duplicate(const SISLSurf* surface);
// Position and derivatives up to numDeriv (position, u, v, uu, uv, vv, ...)
// into derive, 3 values each, and the surface normal.
bool evaluate(const SISLSurf* surface, double u, double v, int numDeriv, double* derive, double normal[3]);
bool parameterRange(const SISLSurf* surface, double& uMin, double& uMax, double& vMin, double& vMax);
// A local search for the closest point: false (no report) when it fails.
bool closestParamLocal(const SISLSurf* surface, const double point[3], double tol, double param[2],
                       double& distance);
// The global search: the first isolated closest point and the first point
// of the first closest curve, each with a found flag.
bool closestParamsAll(const SISLSurf* surface, const double point[3], double tol, bool& foundPoint,
                      double pointParam[2], bool& foundCurve, double curveParam[2]);
// The curve of the surface at a constant parameter: direction 1 fixes u
// (a curve along v), direction 2 fixes v (a curve along u).
SISLCurve* isoCurve(const SISLSurf* surface, double param, int direction);
} // namespace QeGeSisl
