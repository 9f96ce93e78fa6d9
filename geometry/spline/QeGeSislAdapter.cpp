#include "geometry/spline/QeGeSislAdapter.h"

#include "geometry/QeGeContext.h"

#include <sisl.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace QeGeSisl
{
namespace {
constexpr int kSplineFailed = 144;

bool checked(int status)
{
  if (status < 0) {
    qeGeReportError(kSplineFailed);
    return false;
  }
  return true;
}

// The library's routines take non-const objects but read them only.
SISLCurve* rw(const SISLCurve* c) { return const_cast<SISLCurve*>(c); }
SISLSurf* rw(const SISLSurf* s) { return const_cast<SISLSurf*>(s); }

// Releases what the library's intersection routines hand out.
void releaseIntersections(double*& params, SISLIntcurve**& curves, int curveCount)
{
  if (params)
    free(params);
  params = nullptr;
  if (curves)
    freeIntcrvlist(curves, curveCount);
  curves = nullptr;
}

// A tolerance or point that is not finite (a huge control box gives an
// infinite tolerance) sends the library's searches into their error paths,
// which lose what they allocated: such a question is refused first.
bool finiteQuestion(double tol, const double* point = nullptr, int dim = 0)
{
  bool finite = std::isfinite(tol);
  for (int i = 0; finite && i < dim; ++i)
    finite = std::isfinite(point[i]);
  if (!finite)
    qeGeReportError(kSplineFailed);
  return finite;
}
} // namespace

// A curve the library made, or null after a report when it failed or made
// none.
static SISLCurve* checkedCurve(SISLCurve* curve, int status)
{
  if (!checked(status) || !curve) {
    release(curve);
    if (status >= 0)
      qeGeReportError(kSplineFailed);
    return nullptr;
  }
  return curve;
}

// A knot repeated more than the order times, a decreasing or NaN knot, or an
// empty domain describes no curve; the library would compact such a vector in
// place with overlapping copies. Knots of huge magnitude collapse this way by
// rounding alone.
static bool soundKnots(const double* knots, int count, int order)
{
  int run = 1;
  for (int i = 1; i < count + order; ++i) {
    if (!(knots[i] >= knots[i - 1]))
      return false;
    run = knots[i] == knots[i - 1] ? run + 1 : 1;
    if (run > order)
      return false;
  }
  return knots[order - 1] < knots[count];
}

// The library's parameter domain runs from knots[order-1] to knots[count].
// An end knot repeated into the domain gives basis functions that vanish on
// it; the library drops them by compacting the caller's arrays in place,
// with overlapping copies. The span of the others, which alone are handed
// over (sound knots: a domain that is not empty).
struct LiveSpan
{
  int first = 0;
  int count = 0;
  bool whole(int all) const { return first == 0 && count == all; }
};

static LiveSpan liveSpan(const double* knots, int count, int order)
{
  LiveSpan span;
  while (span.first < count && knots[order + span.first] == knots[order - 1])
    ++span.first;
  int end = count;
  while (end > span.first && knots[end - 1] == knots[count])
    --end;
  span.count = end - span.first;
  return span;
}

SISLCurve* makeCurve(int count, int order, const double* knots, const double* coefs, bool rational, int dim)
{
  SISLCurve* c = nullptr;
  if (count >= order && order >= 1 && dim >= 1 && soundKnots(knots, count, order)) {
    const LiveSpan live = liveSpan(knots, count, order);
    const size_t stride = static_cast<size_t>(dim + (rational ? 1 : 0));
    if (live.whole(count)) {
      c = newCurve(count, order, const_cast<double*>(knots), const_cast<double*>(coefs), rational ? 2 : 1, dim, 1);
    } else if (live.count >= order) {
      std::vector<double> k(knots + live.first, knots + live.first + live.count + order);
      std::vector<double> p(coefs + live.first * stride, coefs + (live.first + live.count) * stride);
      c = newCurve(live.count, order, k.data(), p.data(), rational ? 2 : 1, dim, 1);
    }
  }
  if (!c)
    qeGeReportError(kSplineFailed);
  return c;
}

void release(SISLCurve*& curve)
{
  if (curve)
    freeCurve(curve);
  curve = nullptr;
}

SISLCurve* duplicate(const SISLCurve* curve)
{
  if (!curve)
    return nullptr;
  SISLCurve* c = copyCurve(rw(curve));
  if (!c)
    qeGeReportError(kSplineFailed);
  return c;
}

int order(const SISLCurve* c) { return c ? c->ik : 0; }
int numControlPoints(const SISLCurve* c) { return c ? c->in : 0; }
int dimension(const SISLCurve* c) { return c ? c->idim : 0; }
bool isRational(const SISLCurve* c) { return c && (c->ikind == 2 || c->ikind == 4); }
double* knots(SISLCurve* c) { return c ? c->et : nullptr; }
double* points(SISLCurve* c) { return c ? c->ecoef : nullptr; }
double* homogeneous(SISLCurve* c) { return isRational(c) ? c->rcoef : nullptr; }

bool evaluate(const SISLCurve* curve, double t, int numDeriv, double* out)
{
  // A parameter that is not a number falls in no knot interval; the library's
  // error path for that loses what it allocated.
  if (std::isnan(t)) {
    qeGeReportError(kSplineFailed);
    return false;
  }
  int hint = 0;
  int status = 0;
  s1221(rw(curve), numDeriv, t, &hint, out, &status);
  return checked(status);
}

bool parameterRange(const SISLCurve* curve, double& start, double& end)
{
  int status = 0;
  s1363(rw(curve), &start, &end, &status);
  return checked(status);
}

bool isClosed(const SISLCurve* curve, double tol)
{
  if (!finiteQuestion(tol))
    return false;
  int status = 0;
  s1364(rw(curve), tol, &status);
  return checked(status) && status == 1;
}

void reverse(SISLCurve* curve) { s1706(curve); }

bool split(const SISLCurve* curve, double t, SISLCurve*& first, SISLCurve*& second)
{
  first = second = nullptr;
  int status = 0;
  s1710(rw(curve), t, &first, &second, &status);
  if (!checked(status)) {
    release(first);
    release(second);
    return false;
  }
  return true;
}

SISLCurve* pickPart(const SISLCurve* curve, double from, double to)
{
  SISLCurve* part = nullptr;
  int status = 0;
  s1712(rw(curve), from, to, &part, &status);
  return checkedCurve(part, status);
}

bool length(const SISLCurve* curve, double eps, double& result)
{
  result = 0.0;
  if (!finiteQuestion(eps))
    return false;
  int status = 0;
  s1240(rw(curve), eps, &result, &status);
  return checked(status);
}

namespace {
// The closest-point searches overflow on control points far beyond any
// drawing's size (squared distances, then their subdivision's products),
// and the library's error paths then lose what they allocated.
constexpr double kSearchReach = 1e20;

bool withinReach(const double* values, long count)
{
  for (long i = 0; i < count; ++i)
    if (!(std::fabs(values[i]) <= kSearchReach))
      return false;
  return true;
}

// A weight that is not positive puts a pole on the curve or surface (a zero
// denominator), which the global search divides by; one as small as a damaged
// file's 1e-307 is as near a pole for its Newton steps, whose error path
// loses what it allocated.
constexpr double kSmallestWeight = 1e-100;

bool positiveWeights(const double* coefs, long count, int stride)
{
  for (long i = 0; i < count; ++i)
    if (!(coefs[i * stride + stride - 1] >= kSmallestWeight))
      return false;
  return true;
}

// A knot span narrower than this (a damaged file's knots of 1e-307) makes
// derivatives overflow in the searches' Newton steps, whose error path loses
// what it allocated. Repeated knots (no span) are corners, not faults.
constexpr double kNarrowestSpan = 1e-100;

bool wideEnough(const double* knots, int count, int order)
{
  for (int i = 1; i < count + order; ++i) {
    const double span = knots[i] - knots[i - 1];
    if (span != 0.0 && !(span >= kNarrowestSpan))
      return false;
  }
  return knots[count] > knots[order - 1];
}

// Control points (homogeneous where rational) and a point the searches can
// compute on: within reach, without a pole.
bool reachableNet(const double* coefs, long points, int dim, bool rational, const double* point)
{
  const int stride = dim + (rational ? 1 : 0);
  return coefs && withinReach(point, dim) && withinReach(coefs, points * stride) &&
         (!rational || positiveWeights(coefs, points, stride));
}

bool searchable(const SISLCurve* curve, const double* point, int dim)
{
  const bool rational = isRational(curve);
  return wideEnough(curve->et, curve->in, curve->ik) &&
         reachableNet(rational ? curve->rcoef : curve->ecoef, curve->in, dim, rational, point);
}

bool searchable(const SISLSurf* surface, const double* point)
{
  const bool rational = surface->ikind == 2 || surface->ikind == 4;
  return wideEnough(surface->et1, surface->in1, surface->ik1) && wideEnough(surface->et2, surface->in2, surface->ik2) &&
         reachableNet(rational ? surface->rcoef : surface->ecoef, long(surface->in1) * long(surface->in2), 3, rational,
                      point);
}

} // namespace

bool closestParam(const SISLCurve* curve, const double* point, double tol, double& param, double& distance)
{
  param = 0.0;
  distance = 0.0;
  if (!finiteQuestion(tol, point, dimension(curve)))
    return false;
  const int dim = dimension(curve);
  // Out of the searches' reach, with a pole or a domain too narrow, the
  // question describes nothing they can compute.
  if (!searchable(curve, point, dim)) {
    qeGeReportError(kSplineFailed);
    return false;
  }
  int status = 0;
  s1957(rw(curve), const_cast<double*>(point), dim, 0.0, tol, &param, &distance, &status);
  if (status >= 0 && distance <= tol)
    return true;
  int count = 0;
  int curveCount = 0;
  double* params = nullptr;
  SISLIntcurve** curves = nullptr;
  int status2 = 0;
  s1953(rw(curve), const_cast<double*>(point), dim, 0.0, tol, &count, &params, &curveCount, &curves, &status2);
  const bool found = status2 >= 0 && count > 0 && params;
  if (found)
    param = params[0];
  releaseIntersections(params, curves, curveCount);
  if (!found && status < 0)
    return checked(status);
  return true;
}

bool isDegenerate(const SISLCurve* curve, double tol, bool& degenerate)
{
  degenerate = false;
  if (!finiteQuestion(tol))
    return false;
  int flag = 0;
  int status = 0;
  s1451(rw(curve), tol, &flag, &status);
  degenerate = flag != 0;
  return checked(status);
}

SISLCurve* insertKnot(const SISLCurve* curve, double t)
{
  SISLCurve* result = nullptr;
  int status = 0;
  s1017(rw(curve), &result, t, &status);
  return checkedCurve(result, status);
}

SISLCurve* raiseOrder(const SISLCurve* curve, int newOrder)
{
  SISLCurve* result = nullptr;
  int status = 0;
  s1750(rw(curve), newOrder, &result, &status);
  return checkedCurve(result, status);
}
SISLCurve* join(const SISLCurve* first, const SISLCurve* second)
{
  SISLCurve* result = nullptr;
  int status = 0;
  s1715(rw(first), rw(second), 1, 0, &result, &status);
  return result;
}

bool intersectLine2d(const SISLCurve* curve, const double point[2], const double normal[2], double tol,
                     std::vector<double>& params)
{
  params.clear();
  if (!finiteQuestion(tol, point, 2) || !finiteQuestion(0.0, normal, 2))
    return false;
  int count = 0;
  int curveCount = 0;
  double* found = nullptr;
  SISLIntcurve** curves = nullptr;
  int status = 0;
  s1850(rw(curve), const_cast<double*>(point), const_cast<double*>(normal), 2, 0.0, tol, &count, &found,
        &curveCount, &curves, &status);
  if (status >= 0 && found)
    params.assign(found, found + count);
  releaseIntersections(found, curves, curveCount);
  return checked(status);
}

SISLSurf* makeSurface(int countU, int countV, int orderU, int orderV, const double* knotsU, const double* knotsV,
                      const double* coefs, bool rational)
{
  SISLSurf* s = nullptr;
  if (countU >= orderU && countV >= orderV && orderU >= 1 && orderV >= 1 && soundKnots(knotsU, countU, orderU) &&
      soundKnots(knotsV, countV, orderV)) {
    const LiveSpan u = liveSpan(knotsU, countU, orderU), v = liveSpan(knotsV, countV, orderV);
    if (u.whole(countU) && v.whole(countV)) {
      s = newSurf(countU, countV, orderU, orderV, const_cast<double*>(knotsU), const_cast<double*>(knotsV),
                  const_cast<double*>(coefs), rational ? 2 : 1, 3, 1);
    } else if (u.count >= orderU && v.count >= orderV) {
      // Coefficients run along u first.
      const size_t stride = rational ? 4 : 3;
      std::vector<double> ku(knotsU + u.first, knotsU + u.first + u.count + orderU);
      std::vector<double> kv(knotsV + v.first, knotsV + v.first + v.count + orderV);
      std::vector<double> p;
      p.reserve(static_cast<size_t>(u.count) * static_cast<size_t>(v.count) * stride);
      for (int j = v.first; j < v.first + v.count; ++j) {
        const double* row = coefs + (static_cast<size_t>(j) * static_cast<size_t>(countU) + u.first) * stride;
        p.insert(p.end(), row, row + static_cast<size_t>(u.count) * stride);
      }
      s = newSurf(u.count, v.count, orderU, orderV, ku.data(), kv.data(), p.data(), rational ? 2 : 1, 3, 1);
    }
  }
  if (!s)
    qeGeReportError(kSplineFailed);
  return s;
}

void release(SISLSurf*& surface)
{
  if (surface)
    freeSurf(surface);
  surface = nullptr;
}

SISLSurf* duplicate(const SISLSurf* surface)
{
  if (!surface)
    return nullptr;
  SISLSurf* s = copySurface(rw(surface));
  if (!s)
    qeGeReportError(kSplineFailed);
  return s;
}

bool evaluate(const SISLSurf* surface, double u, double v, int numDeriv, double* derive, double normal[3])
{
  double par[2] = {u, v};
  int left1 = 0;
  int left2 = 0;
  int status = 0;
  s1421(rw(surface), numDeriv, par, &left1, &left2, derive, normal, &status);
  return checked(status);
}

bool parameterRange(const SISLSurf* surface, double& uMin, double& uMax, double& vMin, double& vMax)
{
  int status = 0;
  s1603(rw(surface), &uMin, &vMin, &uMax, &vMax, &status);
  return checked(status);
}

bool closestParamLocal(const SISLSurf* surface, const double point[3], double tol, double param[2], double& distance)
{
  param[0] = param[1] = 0.0;
  distance = 0.0;
  // A local search that cannot run fails quietly, as one that finds nothing:
  // the caller's global search answers.
  if (!std::isfinite(tol) || !searchable(surface, point))
    return false;
  int status = 0;
  s1958(rw(surface), const_cast<double*>(point), 3, 0.0, tol, param, &distance, &status);
  return status >= 0;
}

bool closestParamsAll(const SISLSurf* surface, const double point[3], double tol, bool& foundPoint,
                      double pointParam[2], bool& foundCurve, double curveParam[2])
{
  foundPoint = foundCurve = false;
  if (!finiteQuestion(tol, point, 3))
    return false;
  // Out of the searches' reach it finds nothing.
  if (!searchable(surface, point))
    return true;
  int count = 0;
  int curveCount = 0;
  double* params = nullptr;
  SISLIntcurve** curves = nullptr;
  int status = 0;
  s1954(rw(surface), const_cast<double*>(point), 3, 0.0, tol, &count, &params, &curveCount, &curves, &status);
  foundPoint = status >= 0 && count > 0 && params;
  if (foundPoint) {
    pointParam[0] = params[0];
    pointParam[1] = params[1];
  }
  foundCurve = status >= 0 && curveCount > 0 && curves && curves[0] && curves[0]->ipoint > 0 &&
               curves[0]->ipar1 == 2 && curves[0]->epar1;
  if (foundCurve) {
    curveParam[0] = curves[0]->epar1[0];
    curveParam[1] = curves[0]->epar1[1];
  }
  releaseIntersections(params, curves, curveCount);
  return checked(status);
}

SISLCurve* isoCurve(const SISLSurf* surface, double param, int direction)
{
  SISLCurve* result = nullptr;
  int status = 0;
  s1439(rw(surface), param, direction, &result, &status);
  return checkedCurve(result, status);
}
} // namespace QeGeSisl
