#pragma once

// The one door to the spline library: each routine is named by what it does,
// checks the library's status and reports code 144 through the geometry
// error function when the library fails. Callers never see the library's
// headers or numbered routines.
struct SISLCurve;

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
} // namespace QeGeSisl
