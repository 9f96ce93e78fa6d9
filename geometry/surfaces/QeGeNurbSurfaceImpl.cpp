/*
 * Keeps a B-spline surface in a SISLSurf that the object owns, and answers evaluation,
 * closest-point, projection and iso-curve queries from it. Callers number the control net with v
 * running fastest while the library runs u fastest, so the code that moves points or weights
 * across converts the index. Evaluation passes its parameter through wrapParam, which relies on
 * the closed bits that computeProperties finds at the end of set. A projection with a coarse
 * tolerance starts from closestParamTo and refines with projectNewton, then with projectDamped if
 * that fails. A null m_surface stands for the empty surface.
 */
#include "geometry/surfaces/QeGeNurbSurfaceImpl.h"

#include "geometry/QeGeCalculatePlane.h"
#include "geometry/QeGeContext.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "geometry/spline/QeGeSislAdapter.h"
#include "geometry/surfaces/QeGeNurbSurface.h"
#include "geometry/surfaces/QeGePointOnSurface.h"
#include "kernel/QeError.h"

#include <sisl.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
constexpr int kBadSpline = 144;
// Distance given in closestParamTo to a candidate that was not found, so that a found one wins the
// comparison.
constexpr double kFar = 1e300;

QeGeVector3d vecAt(const double* d, int i) { return QeGeVector3d(d[3 * i], d[3 * i + 1], d[3 * i + 2]); }

// Length of a direction's range for step caps; 1000 when unbounded.
double rangeOf(const QeGeInterval& i) { return i.isBounded() ? i.length() : 1000.0; }

// Cached evaluation for the projection's refinements: position, the five
// partial derivatives and the unit normal at one parameter.
struct Projector
{
  const QeGeNurbSurfaceImpl& surface;
  QeGePoint3d target;
  QeGePoint2d param;
  QeGePoint3d point;
  QeGeVector3d su, sv, suu, suv, svv, normal;

  // Fills the other fields from one evaluation, so they must not be read before the first call.
  // param keeps the wrapped value, not the requested one: the callers measure how far a step
  // really went, and a step stopped by the edge of an open direction counts as no movement.
  void moveTo(const QeGePoint2d& p)
  {
    param = surface.wrapParam(p);
    QeGeVector3dArray d;
    point = surface.evalPoint(param, 2, d, normal);
    // Two derivatives come as u, uu, v, vv, uv.
    su = d[0];
    suu = d[1];
    sv = d[2];
    svv = d[3];
    suv = d[4];
  }
  QeGeVector3d residual() const { return target - point; }
  double residual2() const { return residual().lengthSqrd(); }
};

// Newton steps on the distance's gradient; true when it ends with the
// residual along the normal.
bool projectNewton(Projector& pr, double ru, double rv)
{
  // A zero normal means the tangent plane is undefined here, and the final test against the normal
  // would say nothing.
  if (pr.normal.isZeroLength(QeGeContext::gZeroTol))
    return false;
  // A step may cover at most a fifth of the range in the direction that limits it, which keeps a
  // poor start from jumping across the surface.
  const double capU = 0.2 * ru, capV = 0.2 * rv;
  double prev = pr.residual2();
  QeGePoint2d before = pr.param;
  double prevBefore = prev;
  QeGeVector2d last;
  for (int steps = 0;; ++steps) {
    const QeGeVector3d r = pr.residual();
    // f and g are the residual's components along the two tangents. Both vanish where the residual
    // stands at right angles to the surface, which is the condition being solved for.
    const double f = r.dotProduct(pr.su), g = r.dotProduct(pr.sv);
    if (f * f + g * g < 1e-16)
      break;
    // Measures the movement after wrapping, relative to the range, so a step clamped at the border
    // ends the loop too.
    if (steps > 0 && std::fabs(last.x) <= 1e-10 * ru && std::fabs(last.y) <= 1e-10 * rv)
      break;
    // At most five steps are taken, and a step that increased the distance ends the attempt. The
    // convergence tests come first so that the fifth step can still succeed. On failure pr stays
    // where it is, and projectDamped goes on from there.
    if (steps == 5 || (steps > 0 && pr.residual2() > prevBefore))
      return false;
    // a, b and c are the derivatives of f and g by u and v, including the second-derivative terms
    // that projectDamped leaves out. Cramer's rule on a*du + b*dv = -f and b*du + c*dv = -g gives
    // du = nu / d and dv = nv / d.
    const double a = r.dotProduct(pr.suu) - pr.su.dotProduct(pr.su);
    const double b = r.dotProduct(pr.suv) - pr.su.dotProduct(pr.sv);
    const double c = r.dotProduct(pr.svv) - pr.sv.dotProduct(pr.sv);
    const double d = a * c - b * b;
    const double nu = b * g - f * c, nv = b * f - a * g;
    if (nu == 0.0 && nv == 0.0)
      break;
    QeGeVector2d step;
    // Compares before dividing, so a determinant of zero or nearly zero falls to the other branch
    // and is never divided by.
    if (std::fabs(nu) < std::fabs(d) * capU && std::fabs(nv) < std::fabs(d) * capV) {
      step = QeGeVector2d(nu / d, nv / d);
    } else {
      // Keeps the Newton direction, with the sign that dividing by d would have given, and sets
      // the length to the cap of the direction that exceeds its own the most.
      step = QeGeVector2d(nu, nv) * (d < 0 ? -1.0 : 1.0);
      const double len = step.length();
      step *= (std::fabs(nu) / capU > std::fabs(nv) / capV ? capU : capV) / len;
    }
    before = pr.param;
    prevBefore = pr.residual2();
    pr.moveTo(QeGePoint2d(pr.param.x + step.x, pr.param.y + step.y));
    last = QeGeVector2d(pr.param.x - before.x, pr.param.y - before.y);
    if (pr.normal.isZeroLength(QeGeContext::gZeroTol))
      return false;
    prev = pr.residual2();
  }
  // A loop that ended by convergence may have lost ground in its last step; the position before it
  // is then the better one.
  if (prev > prevBefore)
    pr.moveTo(before);
  // The normal has unit length, so this product's length is the part of the residual that lies in
  // the tangent plane.
  return pr.normal.crossProduct(pr.residual()).length() < 1e-10;
}

// Damped Gauss-Newton steps for when Newton fails; true when the point
// ends on the surface.
bool projectDamped(Projector& pr, double ru, double rv)
{
  const double capU = 0.1 * ru, capV = 0.1 * rv;
  // Parallel or vanishing tangents leave the 2 x 2 system below without a unique solution.
  if (pr.su.crossProduct(pr.sv).length() < 1e-16)
    return false;
  double prev = pr.residual2();
  for (int steps = 0; steps < 100 && prev >= 1e-16; ++steps) {
    const QeGeVector3d r = pr.residual();
    // Normal equations of the linearised surface: a, b and c hold products of first derivatives
    // alone, so the determinant is not negative apart from rounding and the step does not depend
    // on curvature.
    const double a = pr.su.dotProduct(pr.su), b = pr.su.dotProduct(pr.sv), c = pr.sv.dotProduct(pr.sv);
    const double d = a * c - b * b;
    if (std::fabs(d) < 1e-300)
      break;
    const double f = r.dotProduct(pr.su), g = r.dotProduct(pr.sv);
    QeGeVector2d step((c * f - b * g) / d, (a * g - b * f) / d);
    // Both components are divided by the same factor, which keeps the direction. With caps of 1
    // and 1, a step of (4, 2) becomes (1, 0.5).
    const double scale = std::max(std::fabs(step.x) / capU, std::fabs(step.y) / capV);
    if (scale > 1.0)
      step /= scale;
    const QeGePoint2d from = pr.param;
    double factor = 1.0;
    // Shortens the step until the distance no longer grows. If the squared distance rises from 1
    // to 3, the factor goes from 1 to 1 / (1 + 3) = 0.25. It is not cut below 0.1, and a try at
    // that factor is the last.
    for (;;) {
      pr.moveTo(QeGePoint2d(from.x + step.x * factor, from.y + step.y * factor));
      const double now = pr.residual2();
      if (now <= prev || factor <= 0.1)
        break;
      factor = std::max(factor * prev / (prev + now), 0.1);
    }
    const double now = pr.residual2();
    // Even the shortest try was worse, so the start of the step is restored. The point therefore
    // never ends farther from the target than where this function began.
    if (now > prev) {
      pr.moveTo(from);
      break;
    }
    prev = now;
    if (std::fabs(pr.param.x - from.x) <= 1e-10 * ru && std::fabs(pr.param.y - from.y) <= 1e-10 * rv)
      break;
  }
  // The limit is on the squared distance, so it accepts points closer than 1e-6.
  return pr.residual2() < 1e-12;
}
} // namespace

// m_surface is already null from its member initializer when the body runs, so the assignment does
// not hand an indeterminate pointer to release.
QeGeNurbSurfaceImpl::QeGeNurbSurfaceImpl(const QeGeNurbSurfaceImpl& other) : QeGeSurfaceImpl(other)
{
  *this = other;
}

// Gives this object a SISLSurf of its own, since the destructor releases m_surface and a shared
// one would be released twice. The self-assignment test is needed because the old surface is
// released here.
QeGeNurbSurfaceImpl& QeGeNurbSurfaceImpl::operator=(const QeGeNurbSurfaceImpl& other)
{
  if (this == &other)
    return *this;
  QeGeSurfaceImpl::operator=(other);
  // The duplicate is taken before the old surface is released, so an exception from it does not
  // leave m_surface pointing at released memory.
  SISLSurf* copied = QeGeSisl::duplicate(other.m_surface);
  QeGeSisl::release(m_surface);
  m_surface = copied;
  m_propertiesU = other.m_propertiesU;
  m_propertiesV = other.m_propertiesV;
  m_tolerance = other.m_tolerance;
  return *this;
}

QeGeNurbSurfaceImpl::~QeGeNurbSurfaceImpl() { QeGeSisl::release(m_surface); }

bool QeGeNurbSurfaceImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kNurbSurface || QeGeSurfaceImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeNurbSurfaceImpl::type() const { return QeGe::kNurbSurface; }
QeGeEntity3dImpl* QeGeNurbSurfaceImpl::copy() const { return new QeGeNurbSurfaceImpl(*this); }

int QeGeNurbSurfaceImpl::numControlPointsInU() const { return m_surface ? m_surface->in1 : 0; }
int QeGeNurbSurfaceImpl::numControlPointsInV() const { return m_surface ? m_surface->in2 : 0; }
// The library stores orders, which are degree + 1. An order of 4 with 7 points means degree 3 and
// 7 + 4 = 11 knots.
int QeGeNurbSurfaceImpl::degreeInU() const { return m_surface ? m_surface->ik1 - 1 : 0; }
int QeGeNurbSurfaceImpl::degreeInV() const { return m_surface ? m_surface->ik2 - 1 : 0; }
int QeGeNurbSurfaceImpl::numKnotsInU() const { return m_surface ? m_surface->in1 + m_surface->ik1 : 0; }
int QeGeNurbSurfaceImpl::numKnotsInV() const { return m_surface ? m_surface->in2 + m_surface->ik2 : 0; }

// Kinds 2 and 4 are SISL's rational B-spline and rational Bezier; their homogeneous coordinates
// are in rcoef, four doubles per point.
bool QeGeNurbSurfaceImpl::isRational() const
{
  return m_surface && (m_surface->ikind == 2 || m_surface->ikind == 4) && m_surface->rcoef;
}

// The index is checked for polynomial surfaces too, whose weights are then all 1. With 3 points in
// U, the weight of (1, 2) is rcoef[(2 * 3 + 1) * 4 + 3], element 31.
double QeGeNurbSurfaceImpl::weightAt(int indexU, int indexV) const
{
  if (indexU < 0 || indexU >= numControlPointsInU() || indexV < 0 || indexV >= numControlPointsInV())
    throw QeError_InvalidIndex();
  if (!isRational())
    return 1.0;
  return m_surface->rcoef[(static_cast<size_t>(indexV) * m_surface->in1 + indexU) * 4 + 3];
}

bool QeGeNurbSurfaceImpl::isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const
{
  // Equal types are what makes the static_cast below valid.
  if (!other || other->type() != type())
    return false;
  const auto* o = static_cast<const QeGeNurbSurfaceImpl*>(other);
  if (!m_surface || !o->m_surface)
    return !m_surface && !o->m_surface && m_propertiesU == o->m_propertiesU && m_propertiesV == o->m_propertiesV;
  const SISLSurf* a = m_surface;
  const SISLSurf* b = o->m_surface;
  // Must come before the loops: they run over both surfaces with the counts and orders of the
  // first.
  if (a->ik1 != b->ik1 || a->ik2 != b->ik2 || a->in1 != b->in1 || a->in2 != b->in2 || a->ikind != b->ikind ||
      m_propertiesU != o->m_propertiesU || m_propertiesV != o->m_propertiesV)
    return false;
  // The point tolerance also serves as the limit for knots and weights, although these are not
  // lengths.
  const double e = tol.equalPoint();
  for (int i = 0; i < a->in1 + a->ik1; ++i)
    if (std::fabs(a->et1[i] - b->et1[i]) > e)
      return false;
  for (int i = 0; i < a->in2 + a->ik2; ++i)
    if (std::fabs(a->et2[i] - b->et2[i]) > e)
      return false;
  const int n = a->in1 * a->in2;
  for (int i = 0; i < n; ++i) {
    const QeGePoint3d p(a->ecoef[3 * i], a->ecoef[3 * i + 1], a->ecoef[3 * i + 2]);
    const QeGePoint3d q(b->ecoef[3 * i], b->ecoef[3 * i + 1], b->ecoef[3 * i + 2]);
    if (!p.isEqualTo(q, tol))
      return false;
    if (isRational() && std::fabs(a->rcoef[4 * i + 3] - b->rcoef[4 * i + 3]) > e)
      return false;
  }
  return true;
}

// Checks the input, reorders the net for the library and replaces the held surface. Arrays that
// are too short throw before this object has changed. Bad orders, knots or weights are reported
// after the old definition has been dropped.
void QeGeNurbSurfaceImpl::set(int degreeU, int degreeV, int propertiesU, int propertiesV, int numControlPointsU,
                              int numControlPointsV, const QeGePoint3dArray& controlPoints,
                              const QeGeDoubleArray& weights, const QeGeKnotVector& uKnots,
                              const QeGeKnotVector& vKnots, const QeGeTolerance& tol)
{
  // Negative counts become 0, which keeps the size products meaningful; such input then fails the
  // validity test, which needs more points than the degree.
  const int nu = std::max(numControlPointsU, 0), nv = std::max(numControlPointsV, 0);
  const bool rational = !weights.isEmpty();
  const size_t count = static_cast<size_t>(nu) * nv;
  // Index checks before anything reaches the library, which reads these
  // lengths without knowing them.
  if (controlPoints.length() < count || (rational && weights.length() < count) ||
      uKnots.length() < nu + degreeU + 1 || vKnots.length() < nv + degreeV + 1)
    throw QeError_InvalidIndex();
  // The loops stop at the first failure. The comparisons are written so that a NaN among the
  // compared knots or weights counts as invalid.
  bool valid = degreeU >= 0 && degreeV >= 0 && nu > degreeU && nv > degreeV;
  for (int i = 1; valid && i < nu + degreeU + 1; ++i)
    valid = uKnots[i - 1] <= uKnots[i];
  for (int i = 1; valid && i < nv + degreeV + 1; ++i)
    valid = vKnots[i - 1] <= vKnots[i];
  for (size_t i = 0; valid && rational && i < count; ++i)
    valid = weights[i] > 0.0;
  const int stride = rational ? 4 : 3;
  std::vector<double> coefs(count * stride);
  for (int iv = 0; iv < nv; ++iv)
    for (int iu = 0; iu < nu; ++iu) {
      // Turns the net from v fastest to u fastest. With nu = 3 and nv = 2, point (2, 0) is element
      // 4 of the given array and point 2 of the library's, starting at coefs[8] when rational.
      const size_t k = static_cast<size_t>(iu) * nv + iv;
      const QeGePoint3d& p = controlPoints[k];
      const double w = rational ? weights[k] : 1.0;
      double* c = &coefs[(static_cast<size_t>(iv) * nu + iu) * stride];
      // The library takes rational points in homogeneous form, the coordinates multiplied by the
      // weight and the weight itself fourth.
      c[0] = p.x * w;
      c[1] = p.y * w;
      c[2] = p.z * w;
      if (rational)
        c[3] = w;
    }
  QeGeSisl::release(m_surface);
  // Cleared first, so that a rejected definition does not keep property words of the former
  // surface.
  m_propertiesU = m_propertiesV = 0;
  if (!valid) {
    qeGeReportError(kBadSpline);
    return;
  }
  m_surface = QeGeSisl::makeSurface(nu, nv, degreeU + 1, degreeV + 1, uKnots.getPtr(), vKnots.getPtr(),
                                    coefs.data(), rational);
  if (!m_surface)
    return;
  // The library divides the weighted coefficients back, which can move a
  // point by a unit in the last place: the points as given are the ones kept,
  // so that what is read is written back unchanged.
  if (rational && m_surface->in1 == nu && m_surface->in2 == nv)
    for (int iv = 0; iv < nv; ++iv)
      for (int iu = 0; iu < nu; ++iu) {
        const QeGePoint3d& p = controlPoints[static_cast<size_t>(iu) * nv + iv];
        double* c = &m_surface->ecoef[(static_cast<size_t>(iv) * nu + iu) * 3];
        c[0] = p.x;
        c[1] = p.y;
        c[2] = p.z;
      }
  // The words have to be in place before computeProperties, which keeps the periodic bits from
  // them and replaces the rest.
  m_propertiesU = propertiesU;
  m_propertiesV = propertiesV;
  m_tolerance = tol;
  computeProperties();
}

// Derives the property words from the shape. When the classification fails, the words stay as they
// were.
void QeGeNurbSurfaceImpl::computeProperties()
{
  if (!m_surface)
    return;
  QeGePoint3dArray pts;
  getControlPoints(pts);
  QeGePoint3d lo = pts[0], hi = pts[0];
  for (size_t i = 1; i < pts.length(); ++i) {
    lo.set(std::min(lo.x, pts[i].x), std::min(lo.y, pts[i].y), std::min(lo.z, pts[i].z));
    hi.set(std::max(hi.x, pts[i].x), std::max(hi.y, pts[i].y), std::max(hi.z, pts[i].z));
  }
  // The tolerance follows the size of the control net: a bounding box with a diagonal of 200 gives
  // 0.3.
  const double d = 0.0015 * lo.distanceTo(hi);
  // The classification takes the public class, so a temporary one is filled with a copy of this
  // object. The assignment does not call computeProperties, so there is no recursion.
  QeGeNurbSurface copy;
  *static_cast<QeGeNurbSurfaceImpl*>(copy.impl()) = *this;
  int u = 0, v = 0;
  if (qeGeClassifySurfaceEdges(copy, u, v, QeGeTolerance(d, d))) {
    // With words given as 5 (open and periodic) and a result of 2 (closed), the new value is 2 | 4
    // = 6.
    m_propertiesU = u | (m_propertiesU & kPeriodic);
    m_propertiesV = v | (m_propertiesV & kPeriodic);
  }
}

void QeGeNurbSurfaceImpl::getControlPoints(QeGePoint3dArray& points) const
{
  // Emptied before the test, so an empty surface does not leave the caller's former points in
  // place.
  points.setLogicalLength(0);
  if (!m_surface)
    return;
  const int nu = m_surface->in1, nv = m_surface->in2;
  points.setLogicalLength(static_cast<size_t>(nu) * nv);
  for (int iu = 0; iu < nu; ++iu)
    for (int iv = 0; iv < nv; ++iv) {
      const double* c = &m_surface->ecoef[(static_cast<size_t>(iv) * nu + iu) * 3];
      points[static_cast<size_t>(iu) * nv + iv] = QeGePoint3d(c[0], c[1], c[2]);
    }
}

// Returns false with an empty array for a polynomial surface, which set reads as no weights; a
// definition read and set again therefore keeps its kind.
bool QeGeNurbSurfaceImpl::getWeights(QeGeDoubleArray& weights) const
{
  weights.setLogicalLength(0);
  if (!isRational())
    return false;
  const int nu = m_surface->in1, nv = m_surface->in2;
  weights.setLogicalLength(static_cast<size_t>(nu) * nv);
  for (int iu = 0; iu < nu; ++iu)
    for (int iv = 0; iv < nv; ++iv)
      weights[static_cast<size_t>(iu) * nv + iv] = m_surface->rcoef[(static_cast<size_t>(iv) * nu + iu) * 4 + 3];
  return true;
}

void QeGeNurbSurfaceImpl::getUKnots(QeGeKnotVector& knots) const
{
  // The caller's own knot tolerance is passed back in, so reading the knots does not change it.
  knots.set(numKnotsInU(), m_surface ? m_surface->et1 : nullptr, knots.tolerance());
}

void QeGeNurbSurfaceImpl::getVKnots(QeGeKnotVector& knots) const
{
  knots.set(numKnotsInV(), m_surface ? m_surface->et2 : nullptr, knots.tolerance());
}

void QeGeNurbSurfaceImpl::getDefinition(int& degreeU, int& degreeV, int& propertiesU, int& propertiesV,
                                        int& numControlPointsU, int& numControlPointsV,
                                        QeGePoint3dArray& controlPoints, QeGeDoubleArray& weights,
                                        QeGeKnotVector& uKnots, QeGeKnotVector& vKnots) const
{
  degreeU = degreeInU();
  degreeV = degreeInV();
  propertiesU = m_propertiesU;
  propertiesV = m_propertiesV;
  numControlPointsU = numControlPointsInU();
  numControlPointsV = numControlPointsInV();
  getControlPoints(controlPoints);
  getWeights(weights);
  getUKnots(uKnots);
  getVKnots(vKnots);
}

// period is written in either case and is 0 when the direction is not periodic.
bool QeGeNurbSurfaceImpl::isPeriodicInU(double& period) const
{
  QeGeInterval u, v;
  getEnvelope(u, v);
  period = m_surface && (m_propertiesU & kPeriodic) ? u.length() : 0.0;
  return m_surface && (m_propertiesU & kPeriodic);
}

bool QeGeNurbSurfaceImpl::isPeriodicInV(double& period) const
{
  QeGeInterval u, v;
  getEnvelope(u, v);
  period = m_surface && (m_propertiesV & kPeriodic) ? v.length() : 0.0;
  return m_surface && (m_propertiesV & kPeriodic);
}

// Both answers come from the stored property bits; the tolerance plays no part, and an object that
// was never set is open.
bool QeGeNurbSurfaceImpl::isClosedInU(const QeGeTolerance&) const { return (m_propertiesU & kClosed) != 0; }
bool QeGeNurbSurfaceImpl::isClosedInV(const QeGeTolerance&) const { return (m_propertiesV & kClosed) != 0; }

void QeGeNurbSurfaceImpl::getEnvelope(QeGeInterval& intervalU, QeGeInterval& intervalV) const
{
  if (!m_surface) {
    intervalU = QeGeInterval(intervalU.tolerance());
    intervalV = QeGeInterval(intervalV.tolerance());
    return;
  }
  double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;
  QeGeSisl::parameterRange(m_surface, u0, u1, v0, v1);
  intervalU.set(u0, u1);
  intervalV.set(v0, v1);
}

QeGePoint2d QeGeNurbSurfaceImpl::wrapParam(const QeGePoint2d& param) const
{
  if (!m_surface)
    return param;
  double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;
  QeGeSisl::parameterRange(m_surface, u0, u1, v0, v1);
  // Shifts by whole ranges in a closed direction, then clamps. In a closed domain of 0 to 10, 23
  // becomes 3 and -4 becomes 6. The slack of 1e-10 keeps a value at the upper end where it is: 10
  // stays 10, and 20 comes back as 10 rather than 0.
  auto fit = [](double t, double lo, double hi, bool closed) {
    const double len = hi - lo;
    if (closed && len > 0.0) {
      if (t < lo - 1e-10)
        t += std::ceil((lo - 1e-10 - t) / len) * len;
      if (t > hi + 1e-10)
        t -= std::ceil((t - hi - 1e-10) / len) * len;
    }
    // The spline has no points outside its domain.
    return std::clamp(t, lo, hi);
  };
  return QeGePoint2d(fit(param.x, u0, u1, isClosedInU(QeGeContext::gTol)),
                     fit(param.y, v0, v1, isClosedInV(QeGeContext::gTol)));
}

// derive needs room for (order + 1) * (order + 2) / 2 vectors of three doubles, the position
// first. On false, normal is unchanged.
bool QeGeNurbSurfaceImpl::evaluate(const QeGePoint2d& param, int order, double* derive, QeGeVector3d& normal) const
{
  if (!m_surface)
    return false;
  const QeGePoint2d p = wrapParam(param);
  double n[3] = {0.0, 0.0, 0.0};
  if (!QeGeSisl::evaluate(m_surface, p.x, p.y, order, derive, n))
    return false;
  normal.set(n[0], n[1], n[2]);
  return true;
}

QeGePoint3d QeGeNurbSurfaceImpl::evalPoint(const QeGePoint2d& param) const
{
  double d[3];
  QeGeVector3d normal;
  if (!evaluate(param, 0, d, normal))
    return QeGePoint3d::kOrigin;
  return QeGePoint3d(d[0], d[1], d[2]);
}

QeGePoint3d QeGeNurbSurfaceImpl::evalPoint(const QeGePoint2d& param, int numDeriv, QeGeVector3dArray& derivatives) const
{
  QeGeVector3d normal;
  return evalPoint(param, numDeriv, derivatives, normal);
}

// derivatives is emptied first, so it is empty when the evaluation fails, and the origin is
// returned with normal left as it was.
QeGePoint3d QeGeNurbSurfaceImpl::evalPoint(const QeGePoint2d& param, int numDeriv, QeGeVector3dArray& derivatives,
                                           QeGeVector3d& normal) const
{
  derivatives.setLogicalLength(0);
  if (!m_surface || numDeriv < 0)
    return QeGePoint3d::kOrigin;
  // The normal comes from the first derivatives, so at least order 1 is asked for even when the
  // caller wants none of them.
  const int order = std::max(numDeriv, 1);
  const int count = (order + 1) * (order + 2) / 2;
  std::vector<double> d(static_cast<size_t>(count) * 3);
  QeGeVector3d n;
  if (!evaluate(param, order, d.data(), n))
    return QeGePoint3d::kOrigin;
  // A reversed surface flips just the normal; the derivatives keep the direction of the
  // parameters.
  normal = m_normalReversed ? -n : n;
  normal.normalize(QeGeContext::gZeroTol);
  if (numDeriv > 0) {
    const int keep = (numDeriv + 1) * (numDeriv + 2) / 2;
    for (int i = 1; i < keep; ++i)
      derivatives.append(vecAt(d.data(), i));
    if (numDeriv == 2) {
      // The library's u, v, uu, uv, vv becomes u, uu, v, uv, vv after the first swap and u, uu, v,
      // vv, uv after the second. Projector::moveTo depends on this order.
      std::swap(derivatives[1], derivatives[2]);
      std::swap(derivatives[3], derivatives[4]);
    }
  }
  return QeGePoint3d(d[0], d[1], d[2]);
}

// Chooses the distance at which closestParamTo accepts the local search. A negative request is an
// order to use its absolute value as it is, which project makes use of.
double QeGeNurbSurfaceImpl::closestPointTolerance(double requested) const
{
  bool derived = false;
  // A stored tolerance of 1e-10 is taken as not yet adapted to the surface. It is replaced by one
  // hundredth of half the net's diagonal, at least 1e-4: a diagonal of 200 gives 1. The result is
  // kept in the mutable member for later calls.
  if (std::fabs(m_tolerance.equalPoint() - 1e-10) <= 1e-16 && m_surface) {
    QeGePoint3d lo(1e20, 1e20, 1e20), hi(-1e20, -1e20, -1e20);
    QeGePoint3dArray pts;
    getControlPoints(pts);
    for (size_t i = 0; i < pts.length(); ++i) {
      lo.set(std::min(lo.x, pts[i].x), std::min(lo.y, pts[i].y), std::min(lo.z, pts[i].z));
      hi.set(std::max(hi.x, pts[i].x), std::max(hi.y, pts[i].y), std::max(hi.z, pts[i].z));
    }
    m_tolerance.setEqualPoint(std::max(0.01 * 0.5 * lo.distanceTo(hi), 1e-4));
    derived = true;
  }
  if (requested < 0)
    return -requested;
  return derived ? std::max(requested, m_tolerance.equalPoint()) : m_tolerance.equalPoint();
}

QeGePoint2d QeGeNurbSurfaceImpl::paramOf(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  // The local search alone can settle on a far side of a closed surface (a
  // point of a rational cylinder came back a diameter away): its answer
  // stands only within the tolerance, else the global search answers.
  return closestParamTo(point, tol);
}

// Tries the local search first and accepts it within the tolerance. Otherwise the global search
// gives up to two candidates, a point result and a curve result, and the nearer one wins.
QeGePoint2d QeGeNurbSurfaceImpl::closestParamTo(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  if (!m_surface)
    return QeGePoint2d::kOrigin;
  const double t = closestPointTolerance(tol.equalPoint());
  const double p[3] = {point.x, point.y, point.z};
  double par[2] = {0.0, 0.0};
  double distance = 0.0;
  const bool local = QeGeSisl::closestParamLocal(m_surface, p, t, par, distance);
  if (local && distance <= t)
    return QeGePoint2d(par[0], par[1]);
  bool foundPoint = false, foundCurve = false;
  double a[2] = {0.0, 0.0}, b[2] = {0.0, 0.0};
  QeGeSisl::closestParamsAll(m_surface, p, std::min(t, 1e-5), foundPoint, a, foundCurve, b);
  // With nothing from the global search, a local answer outside the tolerance is still the best
  // available.
  if (!foundPoint && !foundCurve && local)
    return QeGePoint2d(par[0], par[1]);
  const double da = foundPoint ? point.distanceTo(evalPoint(QeGePoint2d(a[0], a[1]))) : kFar;
  const double db = foundCurve ? point.distanceTo(evalPoint(QeGePoint2d(b[0], b[1]))) : kFar;
  // A tie goes to the curve result. If no search found anything, both distances are kFar and b
  // still holds (0, 0).
  return db > da ? QeGePoint2d(a[0], a[1]) : QeGePoint2d(b[0], b[1]);
}

QeGePoint3d QeGeNurbSurfaceImpl::closestPointTo(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  return evalPoint(closestParamTo(point, tol));
}

void QeGeNurbSurfaceImpl::getClosestPointTo(const QeGePoint3d& point, QeGePointOnSurface& result,
                                            const QeGeTolerance& tol) const
{
  result.setParameter(paramOf(point, tol));
}

bool QeGeNurbSurfaceImpl::project(const QeGePoint3d& point, QeGePoint3d& result, const QeGeTolerance& tol) const
{
  const double a = tol.equalPoint();
  if (a < 1e-5) {
    // The minus sign makes closestPointTolerance use a itself instead of the stored tolerance.
    result = evalPoint(closestParamTo(point, QeGeTolerance(-a, -a)));
    return true;
  }
  if (!m_surface) {
    result = QeGePoint3d::kOrigin;
    return true;
  }
  QeGeInterval iu, iv;
  getEnvelope(iu, iv);
  const double ru = rangeOf(iu), rv = rangeOf(iv);
  // The empty braces stand for the fields that moveTo fills on the next line; the initializers
  // follow the order of declaration.
  Projector pr{*this, point, {}, {}, {}, {}, {}, {}, {}, {}};
  pr.moveTo(paramOf(point, QeGeTolerance(-a, -a)));
  // Whether the damped steps reach the surface is not asked: for a point off the surface they
  // cannot, and the position they end at is the result.
  if (!projectNewton(pr, ru, rv))
    projectDamped(pr, ru, rv);
  result = pr.point;
  return true;
}

// Copies a curve cut by the library into curve, which stays unchanged if the surface is empty or
// the cut fails. param goes to the library without wrapParam, so a value outside the domain is not
// brought back.
void QeGeNurbSurfaceImpl::isoCurve(double param, int direction, QeGeNurbCurve3d& curve) const
{
  if (!m_surface)
    return;
  SISLCurve* c = QeGeSisl::isoCurve(m_surface, param, direction);
  if (!c)
    return;
  const int n = QeGeSisl::numControlPoints(c), order = QeGeSisl::order(c);
  const QeGeKnotVector knots(n + order, QeGeSisl::knots(c), 1e-9);
  QeGePoint3dArray points;
  QeGeDoubleArray weights;
  const double* e = QeGeSisl::points(c);
  const double* h = QeGeSisl::homogeneous(c);
  for (int i = 0; i < n; ++i) {
    // The points are read as plain coordinates and the weights from the homogeneous array; without
    // that array weights stays empty.
    points.append(QeGePoint3d(e[3 * i], e[3 * i + 1], e[3 * i + 2]));
    if (h)
      weights.append(h[4 * i + 3]);
  }
  // The cut curve belongs to this function. Its order, knots, points and weights have been read
  // out by now, because c must not be used after this.
  QeGeSisl::release(c);
  curve.set(order - 1, knots, points, weights, false);
}

void QeGeNurbSurfaceImpl::isoCurveAtV(double v, QeGeNurbCurve3d& curve) const { isoCurve(v, 2, curve); }
void QeGeNurbSurfaceImpl::isoCurveAtU(double u, QeGeNurbCurve3d& curve) const { isoCurve(u, 1, curve); }
