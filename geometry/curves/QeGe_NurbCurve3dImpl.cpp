/*
 * Holds a spline of dimension 2 or 3 as a SISL curve and evaluates, edits, splits, joins and
 * measures it. The curve comes from control points, through set and setDefinition, or from fit
 * points, which ensureCurve interpolates when a query first needs m_curve. Changing fit data drops
 * m_curve so that it is rebuilt; the setters for knots, weights and control points first call
 * purgeFitData, which builds the curve and then forgets the fit points. A bounded m_interval
 * narrows the reported range without touching the curve. Several edits copy the data out with
 * definition, alter it and return it to set.
 */
#include "geometry/curves/QeGe_NurbCurve3dImpl.h"

#include "geometry/QeGeBoundBlock3d.h"
#include "geometry/QeGeCalculatePlane.h"
#include "geometry/QeGeContext.h"
#include "geometry/QeGeInterval.h"
#include "geometry/QeGeLine3d.h"
#include "geometry/QeGeLineSeg3d.h"
#include "geometry/QeGePlane.h"
#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGeNotImplemented.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "geometry/QeGePosition3d.h"
#include "geometry/curves/QeGeBasisFunctions.h"
#include "geometry/curves/QeGeMatrix.h"
#include "geometry/spline/QeGeSislAdapter.h"
#include "kernel/QeError.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
constexpr int kBadSpline = 144;
constexpr int kBadArgument = 5;
constexpr int kEmptyRange = 4;
// End knots further apart than this make setDefinition cut the curve to its domain; closer ones
// count as clamped.
constexpr double kClampTol = 1e-10;

void raiseInvalidIndex() { throw QeError_InvalidIndex(); }

// Cuts the curve to its domain [kn[p], ...] at the start by knot insertion
// on the (homogeneous) coefficients, leaving p + 1 equal start knots.
void clampStart(std::vector<double>& kn, std::vector<double>& coefs, int stride, int p)
{
  // Example with p = 2 and knots {0, 1, 2, 3, 4, 5}: t is 2, one insertion gives {0, 1, 2, 2, 3,
  // 4, 5} and a fourth coefficient, then the cut leaves {2, 2, 2, 3, 4, 5} and three coefficients.
  const double t = kn[p];
  for (;;) {
    int first = 0;
    while (kn[first] < t)
      ++first;
    int last = first;
    while (last + 1 < static_cast<int>(kn.size()) && kn[last + 1] == t)
      ++last;
    // p copies of t are enough for a coefficient to lie on the curve at t; the copy that makes p +
    // 1 is written by the cut below.
    if (last - first + 1 >= p || p == 0)
      break;
    // One insertion of t into span last (kn[last] <= t < kn[last + 1]).
    const int k = last;
    const int n = static_cast<int>(coefs.size()) / stride;
    std::vector<double> q(static_cast<size_t>(n + 1) * stride);
    for (int i = 0; i <= n; ++i) {
      double* dst = &q[static_cast<size_t>(i) * stride];
      if (i <= k - p) {
        std::copy_n(&coefs[static_cast<size_t>(i) * stride], stride, dst);
      } else if (i >= k + 1) {
        std::copy_n(&coefs[static_cast<size_t>(i - 1) * stride], stride, dst);
      } else {
        // Here k - p < i <= k, so kn[i] <= t < kn[i + p] and the divisor is positive. Blending is
        // linear and thus needs homogeneous coefficients when the curve is rational.
        const double a = (t - kn[i]) / (kn[i + p] - kn[i]);
        for (int c = 0; c < stride; ++c)
          dst[c] = a * coefs[static_cast<size_t>(i) * stride + c] + (1 - a) * coefs[static_cast<size_t>(i - 1) * stride + c];
      }
    }
    coefs.swap(q);
    kn.insert(kn.begin() + k + 1, t);
  }
  int last = 0;
  while (last + 1 < static_cast<int>(kn.size()) && kn[last + 1] <= t)
    ++last;
  // Coefficients before index last - p act only before t. Dropping them together with their knots
  // keeps the knot count at coefficients + p + 1.
  const int cut = last - p;
  if (cut <= 0)
    return;
  std::vector<double> k2(static_cast<size_t>(p + 1), t);
  k2.insert(k2.end(), kn.begin() + last + 1, kn.end());
  kn.swap(k2);
  coefs.erase(coefs.begin(), coefs.begin() + static_cast<size_t>(cut) * stride);
}

// The same at the end, through the mirrored curve.
void clampEnd(std::vector<double>& kn, std::vector<double>& coefs, int stride, int p)
{
  // Reversing and negating keeps the knots ascending: {0, 1, 3} becomes {-3, -1, 0}. Coefficients
  // are swapped in whole groups of stride. Applying the mirror twice restores the direction.
  auto mirror = [&] {
    std::reverse(kn.begin(), kn.end());
    for (double& k : kn)
      k = -k;
    const int n = static_cast<int>(coefs.size()) / stride;
    for (int i = 0; i < n / 2; ++i)
      std::swap_ranges(coefs.begin() + static_cast<size_t>(i) * stride,
                       coefs.begin() + static_cast<size_t>(i + 1) * stride,
                       coefs.begin() + static_cast<size_t>(n - 1 - i) * stride);
  };
  mirror();
  clampStart(kn, coefs, stride, p);
  mirror();
}
} // namespace

// Any value other than 2 gives a 3D curve.
QeGe_NurbCurve3dImpl::QeGe_NurbCurve3dImpl(int dimension) : m_dimension(dimension == 2 ? 2 : 3) {}

QeGe_NurbCurve3dImpl::QeGe_NurbCurve3dImpl(int dimension, const QeGeLineSeg3d& segment)
    : QeGe_NurbCurve3dImpl(dimension)
{
  QeGeInterval interval;
  QeGePoint3d start, end;
  segment.getInterval(interval, start, end);
  // Doubling each bound gives the four knots that two points of degree 1 need, and the curve keeps
  // the segment's own parameters.
  const double bounds[4] = {interval.lowerBound(), interval.lowerBound(), interval.upperBound(),
                            interval.upperBound()};
  QeGePoint3dArray points;
  points.append(start);
  points.append(end);
  set(1, QeGeKnotVector(4, bounds), points, QeGeDoubleArray(), false);
}

QeGe_NurbCurve3dImpl::QeGe_NurbCurve3dImpl(int dimension, int degree, const QeGeKnotVector& knots,
                                           const QeGePoint3d* points, int pointCount, const double* weights,
                                           int weightCount, bool isPeriodic)
    : QeGe_NurbCurve3dImpl(dimension)
{
  QeGePoint3dArray controlPoints;
  QeGeDoubleArray controlWeights;
  for (int i = 0; i < pointCount; ++i) {
    controlPoints.append(points[i]);
    // With a count of 0 the weights stay empty and the curve is polynomial. Fewer weights than
    // points raise an index error; surplus ones are ignored.
    if (weightCount != 0) {
      if (i >= weightCount)
        raiseInvalidIndex();
      controlWeights.append(weights[i]);
    }
  }
  set(degree, knots, controlPoints, controlWeights, isPeriodic);
}

// The assignment duplicates the SISL curve, so no two objects release the same one.
QeGe_NurbCurve3dImpl::QeGe_NurbCurve3dImpl(const QeGe_NurbCurve3dImpl& other) : QeGeSplineEnt3dImpl(other)
{
  *this = other;
}

QeGe_NurbCurve3dImpl& QeGe_NurbCurve3dImpl::operator=(const QeGe_NurbCurve3dImpl& other)
{
  if (this == &other)
    return *this;
  QeGeSplineEnt3dImpl::operator=(other);
  // Duplicated before the old curve is released. The cache m_curveKnots is not copied, as knots
  // refills it on each call, nor is m_building, which is set only during a build.
  SISLCurve* copied = QeGeSisl::duplicate(other.m_curve);
  QeGeSisl::release(m_curve);
  m_curve = copied;
  m_dimension = other.m_dimension;
  m_interval = other.m_interval;
  m_fitKnots = other.m_fitKnots;
  m_fitPoints = other.m_fitPoints;
  m_startTangent = other.m_startTangent;
  m_endTangent = other.m_endTangent;
  m_fitTolerance = other.m_fitTolerance;
  m_periodic = other.m_periodic;
  m_startTangentDefined = other.m_startTangentDefined;
  m_endTangentDefined = other.m_endTangentDefined;
  m_knotParameterization = other.m_knotParameterization;
  m_evalMode = other.m_evalMode;
  return *this;
}

QeGe_NurbCurve3dImpl::~QeGe_NurbCurve3dImpl() { QeGeSisl::release(m_curve); }

bool QeGe_NurbCurve3dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kNurbCurve3d || QeGeSplineEnt3dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGe_NurbCurve3dImpl::type() const { return QeGe::kNurbCurve3d; }

QeGeEntity3dImpl* QeGe_NurbCurve3dImpl::copy() const { return new QeGe_NurbCurve3dImpl(*this); }

void QeGe_NurbCurve3dImpl::dropCurve()
{
  // ensureCurve tests m_curve for null, so the release has to leave it null. The next query then
  // interpolates the fit points again, if there are any. The periodic flag falls too, so callers
  // that want it set it afterwards.
  QeGeSisl::release(m_curve);
  m_periodic = false;
}

void QeGe_NurbCurve3dImpl::adoptCurve(SISLCurve* curve, int dimension)
{
  // Takes ownership of the given curve. The interval is cleared because it belonged to the curve
  // released here.
  QeGeSisl::release(m_curve);
  m_curve = curve;
  m_dimension = dimension;
  m_interval.set();
}

bool QeGe_NurbCurve3dImpl::ensureCurve() const
{
  // Queries are const, yet the first one may have to build the curve, hence the cast. While
  // m_building is set the build is not entered again, so the evaluations made during a build
  // cannot recurse.
  if (!m_curve && !m_building)
    const_cast<QeGe_NurbCurve3dImpl*>(this)->buildCurveFromFitData();
  return m_curve != nullptr;
}

bool QeGe_NurbCurve3dImpl::curveRange(double& start, double& end) const
{
  // The range of the curve itself, 0 to 0 without one. It neither builds the curve nor looks at
  // m_interval, in contrast to startParam and endParam.
  start = end = 0.0;
  return m_curve && QeGeSisl::parameterRange(m_curve, start, end);
}

bool QeGe_NurbCurve3dImpl::isClosedOrPeriodic(const QeGeTolerance& tol) const
{
  return m_periodic || (m_curve && QeGeSisl::isClosed(m_curve, tol.equalPoint()));
}

double QeGe_NurbCurve3dImpl::normalizeParam(double t) const
{
  double s = 0.0, e = 0.0;
  curveRange(s, e);
  if (s > e) {
    qeGeReportError(kEmptyRange);
    return 0.0;
  }
  // Shifts by whole periods on a closed curve. For a range of 0 to 10, t = 23 gives ceil(-2.3) =
  // -2 and ends at 3, and t = -4 ends at 6. On an open curve 23 is clamped to 10.
  if ((t < s || t > e) && e > s && isClosedOrPeriodic(m_fitTolerance))
    t += std::ceil((s - t) / (e - s)) * (e - s);
  return std::clamp(t, s, e);
}

void QeGe_NurbCurve3dImpl::set(int degree, const QeGeKnotVector& knots, const QeGePoint3dArray& controlPoints,
                               const QeGeDoubleArray& weights, bool isPeriodic)
{
  const int n = static_cast<int>(controlPoints.length());
  const int m = knots.length();
  if (n != 0) {
    // Three knot counts are accepted. Five points of degree 3 go with 9 knots (the full vector), 5
    // (one per point) or, if periodic, 6 (the breaks of one period). A refused definition leaves
    // the present curve and fit data as they were.
    const bool fits = m == n + degree + 1 || m == n || (isPeriodic && m == n + 1);
    if (degree < 0 || !fits || (weights.length() != 0 && static_cast<int>(weights.length()) != n)) {
      qeGeReportError(kBadSpline);
      return;
    }
  }
  setDefinition(degree, knots, controlPoints, weights.length() ? &weights : nullptr, isPeriodic, true);
}

void QeGe_NurbCurve3dImpl::setDefinition(int p, const QeGeKnotVector& K, const QeGePoint3dArray& P,
                                         const QeGeDoubleArray* W, bool isPeriodic, bool purge)
{
  // The interpolating callers pass purge as false, because their fit points must outlive the curve
  // made from them.
  if (purge)
    purgeFitData();
  m_interval.set();
  const int n = static_cast<int>(P.length());
  const int m = K.length();
  if (n == 0) {
    dropCurve();
    return;
  }
  // Equal neighbours are allowed, descending ones are not. This return comes before the release
  // below, so m_curve stays.
  for (int i = 1; i < m; ++i)
    if (K[i] < K[i - 1]) {
      qeGeReportError(kBadSpline);
      return;
    }

  std::vector<QeGePoint3d> pts(P.getPtr(), P.getPtr() + n);
  std::vector<double> wts;
  if (W)
    wts.assign(W->getPtr(), W->getPtr() + n);
  std::vector<double> kn;
  bool onePerPoint = false;
  // One period is given: the last p points are repeated in front and the knots continued on both
  // sides. For degree 3, four points and K = {0, 1, 2, 3, 4} this gives seven points and knots -3
  // to 7, whose domain is again 0 to 4.
  if (isPeriodic && m == n + 1) {
    std::vector<QeGePoint3d> ext(pts.end() - p, pts.end());
    ext.insert(ext.end(), pts.begin(), pts.end());
    pts.swap(ext);
    if (W) {
      std::vector<double> wext(wts.end() - p, wts.end());
      wext.insert(wext.end(), wts.begin(), wts.end());
      wts.swap(wext);
    }
    kn.assign(static_cast<size_t>(n + 2 * p + 1), 0.0);
    for (int i = 0; i < m; ++i)
      kn[i + p] = K[i];
    for (int i = 0; i < p; ++i) {
      // The spans wrap round: after the end come the first spans of K, before the start its last
      // ones. The std::max keeps the index at 0 or above for short vectors.
      kn[m + p + i] = kn[m + p + i - 1] + (K[(i + 1) % m] - K[i % m]);
      kn[p - 1 - i] = kn[p - i] - (K[std::max(m - 1 - i, 0)] - K[std::max(m - 2 - i, 0)]);
    }
  } else if (m == n) {
    // The end knots are repeated p + 1 times and K[p] to K[n - 2] kept between them. Degree 3 with
    // six knots {0, 1, 2, 3, 4, 5} gives {0, 0, 0, 0, 3, 4, 5, 5, 5, 5}.
    onePerPoint = true;
    kn.assign(static_cast<size_t>(p + 1), K[0]);
    for (int i = p; i <= n - 2; ++i)
      kn.push_back(K[i]);
    kn.insert(kn.end(), static_cast<size_t>(p + 1), K[n - 1]);
  } else if (m == n + p + 1) {
    kn.assign(K.getPtr(), K.getPtr() + m);
  } else {
    qeGeReportError(kBadSpline);
    return;
  }

  const int count = static_cast<int>(pts.size());
  const bool rational = W != nullptr;
  const int stride = m_dimension + (rational ? 1 : 0);
  std::vector<double> coefs;
  coefs.reserve(static_cast<size_t>(count) * stride);
  for (int i = 0; i < count; ++i) {
    // Rational points are stored multiplied by their weight, with the weight last: (2, 4, 0) with
    // weight 0.5 becomes (1, 2, 0, 0.5). The knot insertion in clampStart relies on this form.
    const double w = rational ? wts[i] : 1.0;
    coefs.push_back(pts[i].x * w);
    coefs.push_back(pts[i].y * w);
    if (m_dimension == 3)
      coefs.push_back(pts[i].z * w);
    if (rational)
      coefs.push_back(w);
  }
  QeGeSisl::release(m_curve);
  m_periodic = false;
  // Reached, for example, with one knot per point and fewer than p + 1 points: 2p + 2 knots then
  // face fewer points than they need. The old curve is already released, so the object is left
  // empty.
  if (static_cast<int>(kn.size()) != count + p + 1) {
    qeGeReportError(kBadSpline);
    return;
  }
  // An unclamped vector becomes clamped by cutting the curve to its domain.
  const int mm = static_cast<int>(kn.size());
  // The one-per-point form is clamped by construction. mm is read before clampEnd can resize the
  // vector; clampStart looks only at the front, which has kept its place.
  if (!onePerPoint && p > 0) {
    if (std::fabs(kn[mm - p - 1] - kn[mm - 1]) > kClampTol)
      clampEnd(kn, coefs, stride, p);
    if (std::fabs(kn[0] - kn[p]) > kClampTol)
      clampStart(kn, coefs, stride, p);
  }
  const int clampedCount = static_cast<int>(coefs.size()) / stride;
  m_curve = QeGeSisl::makeCurve(clampedCount, p + 1, kn.data(), coefs.data(), rational, m_dimension);
  if (!m_curve)
    return;
  // makeClosed returns through set with isPeriodic false, so it does not come back to this branch.
  m_periodic = isPeriodic;
  // A periodic definition that does not meet itself gets its closing span.
  if (isPeriodic && !m_building)
    makeClosed();
}

void QeGe_NurbCurve3dImpl::setFitData(const QeGePoint3dArray& fitPoints, const QeGeVector3d& startTangent,
                                      const QeGeVector3d& endTangent, const QeGeTolerance& fitTol)
{
  // Only stores the data; the interpolation waits for the first query that needs the curve.
  dropCurve();
  m_interval.set();
  m_fitPoints = fitPoints;
  m_startTangent = startTangent;
  m_endTangent = endTangent;
  m_fitTolerance = fitTol;
  // Both are honoured, a zero one too (the curve then starts or ends at
  // rest); a caller with tangents that may be missing says so through
  // setFitTangents.
  m_startTangentDefined = true;
  m_endTangentDefined = true;
}

void QeGe_NurbCurve3dImpl::attachFitData(const QeGePoint3dArray& fitPoints, const QeGeVector3d& startTangent,
                                         const QeGeVector3d& endTangent)
{
  // m_curve is left as it is, so a curve made from control points stays in force with the fit
  // points beside it. If there is no curve, ensureCurve interpolates these points.
  m_fitPoints = fitPoints;
  m_startTangent = startTangent;
  m_endTangent = endTangent;
}

void QeGe_NurbCurve3dImpl::setWithFitData(int degree, const QeGePoint3dArray& controlPoints,
                                          const QeGeKnotVector& knots, const QeGeDoubleArray& weights,
                                          const QeGePoint3dArray& fitPoints, const QeGeVector3d& startTangent,
                                          const QeGeVector3d& endTangent, bool startTangentDefined,
                                          bool endTangentDefined, bool isPeriodic, const QeGeTolerance& fitTol)
{
  set(degree, knots, controlPoints, weights, isPeriodic);
  // Stored after set, which purges fit data and would otherwise wipe the new values.
  m_fitPoints = fitPoints;
  m_startTangent = startTangent;
  m_endTangent = endTangent;
  m_startTangentDefined = startTangentDefined;
  m_endTangentDefined = endTangentDefined;
  m_fitTolerance = fitTol;
}

bool QeGe_NurbCurve3dImpl::getFitData(QeGePoint3dArray& fitPoints, QeGeTolerance& fitTol, bool& tangentsExist,
                                      QeGeVector3d& start, QeGeVector3d& end, int& parameterization) const
{
  // Without fit points no output is written, whereas the overload without a parameterization
  // writes its outputs in either case.
  if (m_fitPoints.isEmpty())
    return false;
  getFitData(fitPoints, fitTol, tangentsExist, start, end);
  parameterization = m_knotParameterization;
  return true;
}

void QeGe_NurbCurve3dImpl::setFitData(const QeGeKnotVector& knots, const QeGePoint3dArray& fitPoints,
                                      const QeGeVector3d& startTangent, const QeGeVector3d& endTangent,
                                      const QeGeTolerance& fitTol, bool isPeriodic)
{
  // The interpolating cubic has two more control points than fit points, hence n + 2 + 4 = n + 6
  // knots.
  if (knots.length() != static_cast<int>(fitPoints.length()) + 6) {
    qeGeReportError(kBadArgument);
    return;
  }
  setFitData(fitPoints, startTangent, endTangent, fitTol);
  setFitKnots(knots);
  // Set last, because the calls above clear the flag through dropCurve.
  m_periodic = isPeriodic;
}

void QeGe_NurbCurve3dImpl::getParamsOfC1Discontinuity(QeGeDoubleArray&, const QeGeTolerance&) const
{
  // Reports the call and leaves the caller's array as it is.
  qeGeNotImplemented(u"QeGe_NurbCurve3dImpl::getParamsOfC1Discontinuity", type());
}

void QeGe_NurbCurve3dImpl::getParamsOfG1Discontinuity(QeGeDoubleArray&, const QeGeTolerance&) const
{
  qeGeNotImplemented(u"QeGe_NurbCurve3dImpl::getParamsOfG1Discontinuity", type());
}

void QeGe_NurbCurve3dImpl::makeNonPeriodic() { qeGeNotImplemented(u"QeGe_NurbCurve3dImpl::makeNonPeriodic", type()); }
void QeGe_NurbCurve3dImpl::makeOpen() { qeGeNotImplemented(u"QeGe_NurbCurve3dImpl::makeOpen", type()); }

void QeGe_NurbCurve3dImpl::setFitKnots(const QeGeKnotVector& knots)
{
  m_fitKnots = knots;
  // Given knots take effect only under kCustom, so the mode changes with them.
  m_knotParameterization = kCustom;
  dropCurve();
}

bool QeGe_NurbCurve3dImpl::setFitPointAt(int index, const QeGePoint3d& point)
{
  if (index < 0 || index >= numFitPoints())
    return false;
  dropCurve();
  m_fitPoints[index] = point;
  return true;
}

bool QeGe_NurbCurve3dImpl::addFitPointAt(int index, const QeGePoint3d& point)
{
  const int count = numFitPoints();
  if (index < 0 || index > count)
    return false;
  // A point equal to the one at the index, or to the last one when appending, is not stored, and
  // the call still succeeds. Stored, it would give two equal neighbours with no parameter step
  // between them, which fitParameters refuses for chord-based knots.
  if (count > 0 && point.isEqualTo(m_fitPoints[index == count ? count - 1 : index], m_fitTolerance))
    return true;
  dropCurve();
  m_fitPoints.insertAt(index, point);
  return true;
}

bool QeGe_NurbCurve3dImpl::deleteFitPointAt(int index)
{
  if (index < 0 || index >= numFitPoints())
    return false;
  dropCurve();
  m_fitPoints.removeAt(index);
  return true;
}

bool QeGe_NurbCurve3dImpl::setFitTolerance(const QeGeTolerance& fitTol)
{
  if (m_fitPoints.isEmpty())
    return false;
  dropCurve();
  m_fitTolerance = fitTol;
  return true;
}

bool QeGe_NurbCurve3dImpl::setFitTangents(const QeGeVector3d& start, const QeGeVector3d& end, bool startDefined,
                                          bool endDefined)
{
  if (m_fitPoints.isEmpty())
    return false;
  dropCurve();
  m_startTangent = start;
  m_endTangent = end;
  m_startTangentDefined = startDefined;
  m_endTangentDefined = endDefined;
  return true;
}

void QeGe_NurbCurve3dImpl::setFitPointsAndTolerance(const QeGePoint3dArray& fitPoints, const QeGeTolerance& fitTol)
{
  dropCurve();
  m_fitPoints = fitPoints;
  m_fitTolerance = fitTol;
}

bool QeGe_NurbCurve3dImpl::getFitTolerance(QeGeTolerance& fitTol) const
{
  fitTol = m_fitTolerance;
  return !m_fitPoints.isEmpty();
}

bool QeGe_NurbCurve3dImpl::getFitData(QeGePoint3dArray& fitPoints, QeGeTolerance& fitTol, bool& tangentsExist,
                                      QeGeVector3d& start, QeGeVector3d& end) const
{
  fitPoints = m_fitPoints;
  fitTol = m_fitTolerance;
  tangentsExist = m_startTangentDefined || m_endTangentDefined;
  start = m_startTangent;
  end = m_endTangent;
  return !m_fitPoints.isEmpty();
}

bool QeGe_NurbCurve3dImpl::setFitKnotParameterization(int value)
{
  if (m_fitPoints.isEmpty())
    return false;
  // The knots are read before the mode changes and the curve is dropped: knots may first have to
  // build the curve under the old mode, and its result becomes the custom vector.
  if (value == kCustom)
    m_fitKnots = knots();
  m_knotParameterization = value;
  dropCurve();
  return true;
}

bool QeGe_NurbCurve3dImpl::purgeFitData()
{
  if (m_fitPoints.isEmpty())
    return false;
  // Must come before the points are cleared. A curve that exists only as fit data is built here
  // and would otherwise be lost.
  ensureCurve();
  m_fitPoints = QeGePoint3dArray();
  m_startTangentDefined = m_endTangentDefined = false;
  m_startTangent = m_endTangent = QeGeVector3d();
  return true;
}

void QeGe_NurbCurve3dImpl::buildCurveFromFitData()
{
  // Solves for N = n + 2 control points of a clamped cubic through n fit points. Rows 0 and N - 1
  // fix the end points, rows 1 and n hold the end conditions, and rows 2 to n - 1 make the curve
  // pass through the inner points. With kNotInterpolated, or fewer than two points, no curve is
  // made.
  const int n = numFitPoints();
  if (n < 2 || m_knotParameterization == kNotInterpolated)
    return;
  const QeGePoint3d* F = m_fitPoints.getPtr();
  std::vector<double> K;
  if (!fitParameters(K))
    return;
  QeGeKnotVector kv(n + 6, K.data(), 1e-10);

  const int N = n + 2;
  QeGeTridiagonalSystem M(N);
  QeGePoint3dArray rhs;
  rhs.resize(static_cast<QeGePoint3dArray::size_type>(N), QeGePoint3d(0.0, 0.0, 0.0));
  auto asPoint = [](const QeGeVector3d& v) { return QeGePoint3d(v.x, v.y, v.z); };
  M.diagonal(0) = 1.0;
  rhs[0] = F[0];
  if (m_startTangentDefined) {
    // The derivative at a clamped cubic start is 3 (P1 - P0) / (K[4] - K[3]), so the row reads P1
    // - P0 = tangent * span / 3.
    M.lower(1) = -1.0;
    M.diagonal(1) = 1.0;
    rhs[1] = asPoint(m_startTangent * ((K[4] - K[3]) / 3.0));
  } else {
    // Without a tangent the second derivative is set to zero; the right side already holds zeros.
    M.lower(1) = qeGeBasisFunctionDeriv2(kv, 0, 3, K[0]);
    M.diagonal(1) = qeGeBasisFunctionDeriv2(kv, 1, 3, K[0]);
    M.upper(1) = qeGeBasisFunctionDeriv2(kv, 2, 3, K[0]);
  }
  for (int j = 1; j <= n - 2; ++j) {
    // At an inner knot only three cubic basis functions differ from zero, j to j + 2, and this
    // keeps the system tridiagonal.
    const double u = K[j + 3];
    M.lower(j + 1) = qeGeBasisFunction(kv, j, 3, u);
    M.diagonal(j + 1) = qeGeBasisFunction(kv, j + 1, 3, u);
    M.upper(j + 1) = qeGeBasisFunction(kv, j + 2, 3, u);
    rhs[static_cast<QeGePoint3dArray::size_type>(j + 1)] = F[j];
  }
  if (m_endTangentDefined) {
    M.lower(n) = 0.0;
    // The mirrored condition: last control point minus the one before it equals tangent * last
    // span / 3.
    M.diagonal(n) = -1.0;
    M.upper(n) = 1.0;
    rhs[static_cast<QeGePoint3dArray::size_type>(n)] = asPoint(m_endTangent * ((K[n + 2] - K[n + 1]) / 3.0));
  } else {
    M.lower(n) = qeGeBasisFunctionDeriv2(kv, n - 1, 3, K[n + 2]);
    M.diagonal(n) = qeGeBasisFunctionDeriv2(kv, n, 3, K[n + 2]);
    M.upper(n) = qeGeBasisFunctionDeriv2(kv, n + 1, 3, K[n + 2]);
  }
  M.diagonal(N - 1) = 1.0;
  rhs[static_cast<QeGePoint3dArray::size_type>(N - 1)] = F[n - 1];

  QeGePoint3dArray ctrl;
  if (!M.solve(rhs, ctrl)) {
    qeGeReportError(kBadSpline);
    return;
  }
  // Covers both the definition and the smoothing, which evaluates this curve. Smoothing needs a
  // fit tolerance above the global one and at least one inner point.
  m_building = true;
  setDefinition(3, kv, ctrl, nullptr, false, false);
  if (m_curve && m_fitTolerance.equalPoint() > QeGeContext::gTol.equalPoint() && n > 2)
    smoothWithinFitTolerance();
  m_building = false;
}

void QeGe_NurbCurve3dImpl::smoothWithinFitTolerance()
{
  // Draws a plain cubic from end to end, shifts the inner fit points towards it within the
  // tolerance, interpolates the shifted points through a helper object and takes over the result.
  // The stored fit points do not change.
  const int n = numFitPoints();
  const QeGePoint3d* F = m_fitPoints.getPtr();
  double s = 0.0, e = 0.0;
  curveRange(s, e);
  if (!(e > s))
    return;
  QeGeVector3dArray d;
  QeGeVector3d ts = m_startTangent, te = m_endTangent;
  // A tangent that is not defined is read from the curve just built, a hair inside its end.
  if (!m_startTangentDefined) {
    evalPoint(s + 1e-10, 1, d);
    ts = d.length() ? d[0] : QeGeVector3d();
  }
  if (!m_endTangentDefined) {
    evalPoint(e - 1e-10, 1, d);
    te = d.length() ? d[0] : QeGeVector3d();
  }
  // A Bezier guide with the end tangents; inner fit points move towards it,
  // each by no more than the fit tolerance.
  const double J = (e - s) / 3.0;
  QeGe_NurbCurve3dImpl guide(3);
  const double bez[] = {0, 0, 0, 0, 1, 1, 1, 1};
  QeGePoint3dArray gp;
  gp.append(F[0]);
  gp.append(F[0] + ts * J);
  gp.append(F[n - 1] - te * J);
  gp.append(F[n - 1]);
  guide.setDefinition(3, QeGeKnotVector(8, bez), gp, nullptr, false, false);
  if (!guide.m_curve)
    return;
  const double ratio = 1.0 / (e - s);
  double maxMove = m_fitTolerance.equalPoint();
  // On a closed curve the guide can shrink towards the common end point. Limiting the move to 0.9
  // of the largest distance from it stops a large tolerance from drawing all the points into one.
  if (F[0].isEqualTo(F[n - 1], QeGeContext::gTol)) {
    double far = 0.0;
    for (int i = 1; i < n; ++i)
      far = std::max(far, F[0].distanceTo(F[i]));
    maxMove = std::min(maxMove, 0.9 * far);
  }
  QeGePoint3dArray G;
  G.append(F[0]);
  for (int j = 1; j <= n - 2; ++j) {
    // Knot j + 3 is the parameter of fit point j; it is mapped to the guide's range of 0 to 1.
    const double u = (knotAt(j + 3) - s) * ratio;
    const QeGePoint3d q = guide.evalPoint(u);
    const QeGeVector3d dq = q - F[j];
    const double len = dq.length();
    // With a limit of 0.1, a point 5 away from the guide moves by the factor 0.02, that is by 0.1.
    // The division is reached only when len exceeds maxMove, so len is not zero.
    G.append(len <= maxMove ? q : F[j] + dq * (maxMove / len));
  }
  G.append(F[n - 1]);
  // The guide is used again as the interpolator. Its tolerance equals the global one, and
  // smoothing asks for a larger one, so this build does not smooth in turn.
  guide.setFitData(G, ts, te, QeGeContext::gTol);
  guide.m_startTangentDefined = guide.m_endTangentDefined = true;
  guide.m_knotParameterization = m_knotParameterization;
  guide.m_fitKnots = m_fitKnots;
  int degree = 0;
  bool rational = false, periodic = false;
  QeGeKnotVector knots;
  QeGePoint3dArray points;
  QeGeDoubleArray weights;
  guide.getDefinitionData(degree, rational, periodic, knots, points, weights);
  if (points.length() != 0)
    setDefinition(degree, knots, points, nullptr, m_periodic, false);
}

bool QeGe_NurbCurve3dImpl::fitParameters(std::vector<double>& K) const
{
  // Fills K with three leading repeats, the n parameters at K[3] to K[n + 2] and three trailing
  // repeats. Chords of 4 and 9 give {0, 0, 0, 0, 4, 13, 13, 13, 13}; with square roots the
  // parameters are 0, 2, 5, and uniform ones are 0, 1, 2.
  const int n = numFitPoints();
  const QeGePoint3d* F = m_fitPoints.getPtr();
  K.assign(static_cast<size_t>(n + 6), 0.0);
  if (m_knotParameterization == kCustom) {
    if (m_fitKnots.length() != n + 6) {
      qeGeReportError(kBadSpline);
      return false;
    }
    for (int i = 0; i < n + 6; ++i)
      K[i] = m_fitKnots[i];
  } else {
    for (int i = 0; i + 1 < n; ++i) {
      const double chord = F[i].distanceTo(F[i + 1]);
      const double step = m_knotParameterization == kSqrtChord ? std::sqrt(chord)
                          : m_knotParameterization == kUniform ? 1.0
                                                               : chord;
      K[i + 4] = K[i + 3] + step;
    }
    K[n + 3] = K[n + 4] = K[n + 5] = K[n + 2];
  }
  // Coincident neighbours leave no parameter to interpolate at.
  for (int i = 4; i <= n + 2; ++i)
    if (!(K[i] > K[i - 1])) {
      qeGeReportError(kBadSpline);
      return false;
    }
  return true;
}

void QeGe_NurbCurve3dImpl::interpolatePeriodicFit()
{
  // Interpolates a closed cubic that is smooth across its seam: knot spans wrap round, and the
  // last three control points equal the first three. End tangents and the fit tolerance are
  // cleared, as the wrap decides the seam and the points are met without smoothing.
  if (numFitPoints() < 2)
    return;
  // The first point is repeated at the end if it is not there yet. A copy is passed because
  // appending may move the array's storage.
  if (!m_fitPoints[0].isEqualTo(m_fitPoints[numFitPoints() - 1], QeGeContext::gTol))
    m_fitPoints.append(QeGePoint3d(m_fitPoints[0]));
  m_startTangentDefined = m_endTangentDefined = false;
  m_startTangent = m_endTangent = QeGeVector3d();
  m_fitTolerance = QeGeTolerance(0.0, 0.0);
  dropCurve();
  if (m_knotParameterization == kNotInterpolated)
    return;
  const int n = numFitPoints();
  std::vector<double> K;
  if (n < 3 || !fitParameters(K)) {
    if (n < 3)
      qeGeReportError(kBadSpline);
    return;
  }
  // Replaces the repeated end knots by wrapped spans. Four points with uniform steps have
  // parameters 0 to 3, and the vector becomes -3 to 6.
  for (int j = 0; j < 3; ++j) {
    K[n + 3 + j] = K[n + 2 + j] + (K[4 + j] - K[3 + j]);
    K[2 - j] = K[3 - j] - (K[n + 2 - j] - K[n + 1 - j]);
  }
  const QeGeKnotVector kv(n + 6, K.data(), 1e-10);
  const int N = n + 2;
  // Filled with the unknown as the first index and the equation as the second. Equations 0 to n -
  // 2 interpolate the points; the closing one is left out, since the wrap already implies it.
  QeGeMatrix M(N);
  M.setToIdentity();
  QeGePoint3dArray B, ctrl;
  B.resize(static_cast<QeGePoint3dArray::size_type>(N), QeGePoint3d(0.0, 0.0, 0.0));
  ctrl.resize(static_cast<QeGePoint3dArray::size_type>(N), QeGePoint3d(0.0, 0.0, 0.0));
  for (int i = 0; i <= n - 2; ++i) {
    for (int j = i; j <= i + 2; ++j)
      M.at(j, i) = qeGeBasisFunction(kv, j, 3, K[i + 3]);
    B[static_cast<QeGePoint3dArray::size_type>(i)] = m_fitPoints[static_cast<QeGePoint3dArray::size_type>(i)];
  }
  // The last three control points repeat the first three.
  for (int k = 0; k < 3; ++k) {
    // Equation n - 1 + k says that control point k minus control point n - 1 + k is zero.
    M.at(k, n - 1 + k) = 1.0;
    M.at(n - 1 + k, n - 1 + k) = -1.0;
  }
  // A singular system would give a curve of 1e300s: it is reported.
  if (!M.invert() || !M.multiply(B, ctrl)) {
    qeGeReportError(kBadSpline);
    return;
  }
  // The flag keeps setDefinition from adding a closing span. The knots are unclamped, so the
  // definition is cut to its domain there, and purge is false to keep the fit points.
  m_building = true;
  setDefinition(3, kv, ctrl, nullptr, true, false);
  m_building = false;
}

void QeGe_NurbCurve3dImpl::convertToPeriodic()
{
  if (hasFitData()) {
    interpolatePeriodicFit();
    return;
  }
  // A curve that already closes is left as it is.
  if (!ensureCurve() || isClosed(QeGeContext::gTol))
    return;
  auto [p, rational, periodic, kv, pts, w] = definition();
  const int n = static_cast<int>(pts.length());
  // n + 1 knots for n points select the one-period form in setDefinition; four points get {0, 1,
  // 2, 3, 4}. The old knots are given up, so the shape changes.
  std::vector<double> uniform(static_cast<size_t>(n + 1));
  for (int i = 0; i <= n; ++i)
    uniform[i] = i;
  set(p, QeGeKnotVector(n + 1, uniform.data()), pts, w, true);
}

bool QeGe_NurbCurve3dImpl::buildFitData(int parameterization)
{
  if (!ensureCurve())
    return false;
  if (degree() > 3) {
    qeGeNotImplemented(u"QeGe_NurbCurve3dImpl::buildFitData", type());
    return false;
  }
  // The knot indices and the factor 3 below hold for a cubic, so lower degrees are raised first,
  // which keeps the shape.
  if (degree() < 3)
    elevateOrder(3 - degree());
  purgeFitData();
  if (!m_curve)
    return false;
  const int n = numControlPoints();
  QeGePoint3dArray fit;
  fit.append(controlPointAt(0));
  // In a clamped cubic the inner knots run from index 4 to numKnots - 5. Six control points have
  // ten knots, thus two inner ones and four fit points in all.
  for (int i = 4; i <= numKnots() - 5; ++i)
    fit.append(evalPoint(knotAt(i)));
  fit.append(controlPointAt(n - 1));
  m_fitPoints = fit;
  const QeGeVector3d d0 = controlPointAt(1) - controlPointAt(0);
  if (!d0.isZeroLength(QeGeContext::gTol)) {
    // The end derivative of a clamped cubic, the inverse of the relation used in
    // buildCurveFromFitData. Coinciding control points give no direction, and that tangent is not
    // set here.
    m_startTangent = d0 * (3.0 / (knotAt(4) - knotAt(3)));
    m_startTangentDefined = true;
  }
  const QeGeVector3d d1 = controlPointAt(n - 1) - controlPointAt(n - 2);
  if (!d1.isZeroLength(QeGeContext::gTol)) {
    m_endTangent = d1 * (3.0 / (knotAt(n) - knotAt(n - 1)));
    m_endTangentDefined = true;
  }
  m_knotParameterization = parameterization;
  return true;
}

void QeGe_NurbCurve3dImpl::addKnot(double t)
{
  if (!ensureCurve())
    return;
  const int count = numKnots();
  const double* k = QeGeSisl::knots(m_curve);
  // A knot within 1e-9 of t counts as present. insertKnot makes no such test and can raise the
  // multiplicity of a knot.
  for (int i = 0; i < count; ++i)
    if (std::fabs(k[i] - t) <= 1e-9)
      return;
  insertKnot(t);
}

void QeGe_NurbCurve3dImpl::insertKnot(double t)
{
  if (!ensureCurve())
    return;
  // The old curve is released only once the new one exists; on failure nothing changes.
  if (SISLCurve* c = QeGeSisl::insertKnot(m_curve, t)) {
    QeGeSisl::release(m_curve);
    m_curve = c;
  }
}

void QeGe_NurbCurve3dImpl::elevateOrder(int times)
{
  if (!ensureCurve() || times <= 0)
    return;
  if (SISLCurve* c = QeGeSisl::raiseOrder(m_curve, QeGeSisl::order(m_curve) + times)) {
    QeGeSisl::release(m_curve);
    m_curve = c;
  }
}

QeGePoint3d QeGe_NurbCurve3dImpl::evalPoint(double param) const
{
  // An empty curve, like a failed evaluation, yields the origin and no error, so callers that must
  // tell the difference should check numControlPoints first.
  if (!ensureCurve())
    return QeGePoint3d::kOrigin;
  double out[3] = {0.0, 0.0, 0.0};
  if (!QeGeSisl::evaluate(m_curve, normalizeParam(param), 0, out))
    return QeGePoint3d::kOrigin;
  return QeGePoint3d(out[0], out[1], m_dimension == 3 ? out[2] : 0.0);
}

QeGePoint3d QeGe_NurbCurve3dImpl::evalPoint(double param, int numDeriv, QeGeVector3dArray& derivatives) const
{
  derivatives.setLogicalLength(0);
  if (!ensureCurve() || numDeriv < 0)
    return QeGePoint3d::kOrigin;
  // The buffer holds the point and then each derivative, m_dimension numbers apiece. In 2D the
  // second derivative starts at index 4.
  std::vector<double> out(static_cast<size_t>(numDeriv + 1) * m_dimension, 0.0);
  if (!QeGeSisl::evaluate(m_curve, normalizeParam(param), numDeriv, out.data()))
    return QeGePoint3d::kOrigin;
  const int d = m_dimension;
  for (int i = 1; i <= numDeriv; ++i)
    derivatives.append(QeGeVector3d(out[i * d], out[i * d + 1], d == 3 ? out[i * d + 2] : 0.0));
  return QeGePoint3d(out[0], out[1], d == 3 ? out[2] : 0.0);
}

void QeGe_NurbCurve3dImpl::appendSamplePoints(double fromParam, double toParam, double approxEps,
                                              QeGePoint3dArray& points, QeGeDoubleArray* params) const
{
  if (!ensureCurve())
    return;
  // The box of the control points gives the size of the curve cheaply, without evaluating it.
  double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  const int n = numControlPoints();
  for (int i = 0; i < n; ++i) {
    const QeGePoint3d p = controlPointAt(i);
    const double c[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) {
      lo[k] = i ? std::min(lo[k], c[k]) : c[k];
      hi[k] = i ? std::max(hi[k], c[k]) : c[k];
    }
  }
  const double extent = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
  // For an extent of 200, approxEps 0 gives 0.2, and 1e-9 is raised to 2e-6. A negative value
  // bypasses these limits and is used by its size: -0.5 gives 0.5.
  double dev = approxEps;
  if (dev < 0)
    dev = -dev;
  else
    dev = std::max(dev == 0.0 ? extent / 1000.0 : std::max(dev, extent * 1e-8), 5e-10);
  double s = 0.0, e = 0.0;
  curveRange(s, e);
  if (!(e - s >= 1e-10))
    return;
  // On a closed curve a range may run across the seam: from 8 to 2 in a period of 10 becomes 8 to
  // 12.
  if (toParam < fromParam && isClosedOrPeriodic(QeGeTolerance(dev, dev)))
    toParam += std::ceil((fromParam - toParam) / (e - s)) * (e - s);
  // All control points coincide, so there is no chord to refine and the two ends suffice.
  if (approxEps >= 0 && extent == 0.0) {
    points.append(evalPoint(fromParam));
    points.append(evalPoint(toParam));
    if (params) {
      params->append(fromParam);
      params->append(toParam);
    }
    return;
  }
  QeGeCurve3dImpl::appendSamplePoints(fromParam, toParam, dev, points, params);
}

double QeGe_NurbCurve3dImpl::startParam() const
{
  // A bound set through setInterval takes precedence; otherwise the curve's own range counts, 0 if
  // there is none.
  if (m_interval.isBoundedBelow())
    return m_interval.lowerBound();
  double s = 0.0, e = 0.0;
  if (ensureCurve())
    curveRange(s, e);
  return s;
}

double QeGe_NurbCurve3dImpl::endParam() const
{
  if (m_interval.isBoundedAbove())
    return m_interval.upperBound();
  double s = 0.0, e = 0.0;
  if (ensureCurve())
    curveRange(s, e);
  return e;
}

QeGePoint3d QeGe_NurbCurve3dImpl::startPoint() const { return evalPoint(startParam()); }
QeGePoint3d QeGe_NurbCurve3dImpl::endPoint() const { return evalPoint(endParam()); }

bool QeGe_NurbCurve3dImpl::hasStartPoint(QeGePoint3d& point) const
{
  point = startPoint();
  return true;
}

bool QeGe_NurbCurve3dImpl::hasEndPoint(QeGePoint3d& point) const
{
  point = endPoint();
  return true;
}

QeGeEntity3dImpl& QeGe_NurbCurve3dImpl::transformBy(const QeGeMatrix3d& M)
{
  ensureCurve();
  const double eps = QeGeContext::gTol.equalVector();
  const bool perspective =
    std::fabs(M(3, 0)) > eps || std::fabs(M(3, 1)) > eps || std::fabs(M(3, 2)) > eps || std::fabs(M(3, 3) - 1.0) > eps;
  // Rotation, mirroring, shift and uniform scaling act on the interpolated curve as on its points,
  // so it is enough to move the fit data and interpolate again. Other matrices take the path
  // below, which moves the control points.
  if (hasFitData() && M.isUniScaledOrtho(QeGeContext::gTol) && !perspective) {
    QeGePoint3dArray moved;
    for (size_t i = 0; i < m_fitPoints.length(); ++i) {
      QeGePoint3d p = m_fitPoints[i];
      moved.append(p.transformBy(M));
    }
    m_fitPoints = moved;
    m_startTangent.transformBy(M);
    m_endTangent.transformBy(M);
    dropCurve();
    return *this;
  }
  purgeFitData();
  if (!m_curve)
    return *this;
  const int d = m_dimension;
  const int n = QeGeSisl::numControlPoints(m_curve);
  // SISL curves keep plain coordinates in e and, for rational curves, weighted ones with the
  // weight last in h. Both describe the same points and must change together; h is null for a
  // polynomial curve.
  double* e = QeGeSisl::points(m_curve);
  double* h = QeGeSisl::homogeneous(m_curve);
  for (int i = 0; i < n; ++i) {
    double* pe = e + static_cast<size_t>(i) * d;
    const double w = h ? h[static_cast<size_t>(i) * (d + 1) + d] : 1.0;
    const double P[4] = {pe[0] * w, pe[1] * w, d == 3 ? pe[2] * w : 0.0, w};
    double r[4];
    for (int row = 0; row < 4; ++row)
      r[row] = M(row, 0) * P[0] + M(row, 1) * P[1] + M(row, 2) * P[2] + M(row, 3) * P[3];
    // Affine matrices keep the weight; perspective ones change it.
    const double wNew = h || perspective ? r[3] : 1.0;
    const double x[3] = {r[0] / wNew, r[1] / wNew, r[2] / wNew};
    for (int k = 0; k < d; ++k)
      pe[k] = x[k];
    if (h) {
      double* ph = h + static_cast<size_t>(i) * (d + 1);
      for (int k = 0; k < d; ++k)
        ph[k] = wNew * x[k];
      ph[d] = wNew;
    }
  }
  return *this;
}

void QeGe_NurbCurve3dImpl::getInterval(QeGeInterval& interval) const { interval.set(startParam(), endParam()); }

bool QeGe_NurbCurve3dImpl::setInterval(const QeGeInterval& interval)
{
  if (!ensureCurve() || !interval.isBounded())
    return false;
  double s = 0.0, e = 0.0;
  curveRange(s, e);
  // An open curve accepts only a part of its own range. A closed one may go beyond it, as
  // normalizeParam wraps the parameters.
  if (!isClosedOrPeriodic(m_fitTolerance) && (interval.lowerBound() < s || interval.upperBound() > e))
    return false;
  m_interval = interval;
  return true;
}

QeGeCurve3dImpl& QeGe_NurbCurve3dImpl::reverseParam()
{
  if (!ensureCurve())
    return *this;
  QeGeSisl::reverse(m_curve);
  std::swap(m_startTangent, m_endTangent);
  std::swap(m_startTangentDefined, m_endTangentDefined);
  const int n = numFitPoints();
  // The fit points are turned round as well, so that fit point 0 stays at the start of the curve.
  QeGePoint3dArray reversed;
  for (int i = n - 1; i >= 0; --i)
    reversed.append(m_fitPoints[i]);
  m_fitPoints = reversed;
  return *this;
}

bool QeGe_NurbCurve3dImpl::isOn(double param, const QeGeTolerance& tol) const
{
  // True only strictly inside the range: parameters within the tolerance of either end are not
  // counted.
  return startParam() + tol.equalPoint() < param && param < endParam() - tol.equalPoint();
}

double QeGe_NurbCurve3dImpl::paramOf(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  if (!ensureCurve())
    return 0.0;
  const double p[3] = {point.x, point.y, point.z};
  double param = 0.0, distance = 0.0;
  // Finds the nearest curve point. The distance is not passed on, so a caller who needs the point
  // to lie on the curve must test that separately.
  QeGeSisl::closestParam(m_curve, p, tol.equalPoint(), param, distance);
  return param;
}

bool QeGe_NurbCurve3dImpl::isClosed(const QeGeTolerance& tol) const
{
  if (!ensureCurve())
    return false;
  const int n = numFitPoints();
  // While no interval is set, the fit points decide, as their ends are the curve's ends. With an
  // interval the points at its bounds are compared.
  if (!m_interval.isBounded() && n > 0)
    return m_fitPoints[0].isEqualTo(m_fitPoints[n - 1], tol);
  return startPoint().isEqualTo(endPoint(), tol);
}

bool QeGe_NurbCurve3dImpl::isPeriodic(double& period) const
{
  period = 0.0;
  if (!m_periodic)
    return false;
  period = endParam() - startParam();
  return true;
}

double QeGe_NurbCurve3dImpl::length(double fromParam, double toParam, const QeGeTolerance& tol) const
{
  if (!ensureCurve())
    return 0.0;
  // Works on a copy because trimming alters the curve. The limits may come in either order, and
  // equal ones trim the copy to nothing, which gives 0.
  QeGe_NurbCurve3dImpl piece(*this);
  piece.hardTrimByParams(std::min(fromParam, toParam), std::max(fromParam, toParam));
  double result = 0.0;
  // A caller asking with no tolerance (0) gets the default one (1e-10): each
  // tenfold finer bound costs the subdivision about three times the work,
  // for digits no drawing holds. A coarser floor would make lengths miss
  // what their 20,000-chord polylines measure on real drawings.
  if (!piece.m_curve || !QeGeSisl::length(piece.m_curve, std::max(tol.equalPoint(), 1e-10), result))
    return 0.0;
  return result;
}

void QeGe_NurbCurve3dImpl::hardTrimByParams(double from, double to)
{
  // The fit points describe the whole curve and would bring it back at the next rebuild, so they
  // go first.
  purgeFitData();
  if (!ensureCurve())
    return;
  double s = 0.0, e = 0.0;
  curveRange(s, e);
  if (s > from || e < to) {
    qeGeReportError(kBadArgument);
    return;
  }
  if (std::fabs(from - to) > 1e-10) {
    SISLCurve* part = QeGeSisl::pickPart(m_curve, from, to);
    if (part) {
      QeGeSisl::release(m_curve);
      m_curve = part;
    }
  } else {
    // A range no longer than 1e-10 leaves an empty curve.
    dropCurve();
  }
  m_interval.set();
}

bool QeGe_NurbCurve3dImpl::isDegenerate(QeGeEntity3d*& entity, const QeGeTolerance& tol) const
{
  // The entity passed in is deleted, so it must be null or point to an object this call may own. A
  // new one, if made, belongs to the caller.
  delete entity;
  entity = nullptr;
  // An empty curve counts as degenerate but has no position to return, so the entity stays null.
  if (numControlPoints() == 0)
    return true;
  bool degenerate = false;
  if (!QeGeSisl::isDegenerate(m_curve, tol.equalPoint(), degenerate) || !degenerate)
    return false;
  entity = new QeGePosition3d(controlPointAt(0));
  return true;
}

bool QeGe_NurbCurve3dImpl::isDegenerate(QeGeEntityId& degenerateType, const QeGeTolerance& tol) const
{
  QeGeEntity3d* entity = nullptr;
  if (!isDegenerate(entity, tol))
    return false;
  // An empty curve produces no entity; it still degenerates to a point.
  degenerateType = entity ? entity->type() : QeGe::kPosition3d;
  delete entity;
  return true;
}

void QeGe_NurbCurve3dImpl::getSplitCurves(double param, QeGeCurve3d*& piece1, QeGeCurve3d*& piece2) const
{
  piece1 = piece2 = nullptr;
  if (!ensureCurve())
    return;
  double s = 0.0, e = 0.0;
  curveRange(s, e);
  double t = param;
  // Parameters within 1e-9 of an end are moved onto it, so that rounding in the caller's value
  // does not turn a split at the end into an error.
  if (std::fabs(t - s) <= 1e-9)
    t = s;
  else if (std::fabs(t - e) <= 1e-9)
    t = e;
  else if (t < s || t > e) {
    qeGeReportError(kBadArgument);
    return;
  }
  SISLCurve* a = nullptr;
  SISLCurve* b = nullptr;
  if (!QeGeSisl::split(m_curve, t, a, b))
    return;
  // The new curve object takes over the SISL piece, and the caller owns the object.
  auto wrap = [this](SISLCurve* c) -> QeGeCurve3d* {
    if (!c)
      return nullptr;
    auto* curve = new QeGeNurbCurve3d();
    auto* impl = static_cast<QeGe_NurbCurve3dImpl*>(curve->impl());
    impl->adoptCurve(c, m_dimension);
    // Part of a periodic curve is normally open; the flag survives only on a piece that still
    // closes.
    impl->m_periodic = m_periodic && impl->isClosed(QeGeContext::gTol);
    return curve;
  };
  piece1 = wrap(a);
  piece2 = wrap(b);
}

bool QeGe_NurbCurve3dImpl::isPlanar(QeGePlane& plane, const QeGeTolerance& tol) const
{
  // A curve of dimension 2 is planar by definition; the plane argument is not written in this
  // case.
  if (m_dimension == 2)
    return true;
  QeGePoint3dArray points;
  // Each curve point is a weighted mean of control points, so a plane through all of them contains
  // the curve.
  for (int i = 0; i < numControlPoints(); ++i)
    points.append(controlPointAt(i));
  return qeGeCalculatePlane(points, plane, tol) == 0;
}

bool QeGe_NurbCurve3dImpl::isLinear(QeGeLine3d& line, const QeGeTolerance& tol) const
{
  // A closed curve has no direction from start to end. For an open one it suffices that each
  // control point lies on the line through its ends; line is written only on success.
  if (isClosed(QeGeContext::gTol))
    return false;
  const QeGePoint3d start = startPoint();
  const QeGePoint3d end = endPoint();
  if (start.isEqualTo(end, tol))
    return false;
  const QeGeLine3d through(start, end);
  for (int i = 0; i < numControlPoints(); ++i)
    if (!through.isOn(controlPointAt(i), tol))
      return false;
  line = through;
  return true;
}

QeGeBoundBlock3d QeGe_NurbCurve3dImpl::orthoBoundBlock() const
{
  // The box encloses sample points, not exact extremes, so the curve may pass it by about the
  // sampling deviation. A curve without samples raises an error instead of giving an empty box.
  QeGePoint3dArray samples;
  appendSamplePoints(startParam(), endParam(), 1e-6, samples, nullptr);
  if (samples.isEmpty())
    throw QeError(eQeInvalidIndex);
  QeGeBoundBlock3d box(samples[0], samples[0]);
  for (size_t i = 1; i < samples.length(); ++i)
    box.extend(samples[i]);
  return box;
}

bool QeGe_NurbCurve3dImpl::isRational() const { return ensureCurve() && QeGeSisl::isRational(m_curve); }
int QeGe_NurbCurve3dImpl::degree() const { return ensureCurve() ? QeGeSisl::order(m_curve) - 1 : 0; }
int QeGe_NurbCurve3dImpl::order() const { return degree() + 1; }

int QeGe_NurbCurve3dImpl::numKnots() const
{
  return ensureCurve() ? QeGeSisl::numControlPoints(m_curve) + QeGeSisl::order(m_curve) : 0;
}

int QeGe_NurbCurve3dImpl::numControlPoints() const { return ensureCurve() ? QeGeSisl::numControlPoints(m_curve) : 0; }

const QeGeKnotVector& QeGe_NurbCurve3dImpl::knots() const
{
  // The cache is refilled on each call. A reference kept from an earlier call shows later edits of
  // the curve only after knots is called again.
  const int count = numKnots();
  if (count == 0)
    m_curveKnots.set(0, nullptr, 1e-9);
  else
    m_curveKnots.set(count, QeGeSisl::knots(m_curve), 1e-9);
  return m_curveKnots;
}

bool QeGe_NurbCurve3dImpl::hasFitData() const { return !m_fitPoints.isEmpty(); }

double QeGe_NurbCurve3dImpl::knotAt(int index) const
{
  // An empty curve has no knots, so each index raises here and m_curve is not null below.
  if (index < 0 || index >= numKnots())
    raiseInvalidIndex();
  return QeGeSisl::knots(m_curve)[index];
}

QeGeSplineEnt3dImpl& QeGe_NurbCurve3dImpl::setKnotAt(int index, double value)
{
  purgeFitData();
  if (index < 0 || index >= numKnots())
    raiseInvalidIndex();
  // Written straight into the curve with no check of order; the caller has to keep the knots
  // ascending.
  QeGeSisl::knots(m_curve)[index] = value;
  return *this;
}

QeGePoint3d QeGe_NurbCurve3dImpl::controlPointAt(int index) const
{
  if (index < 0 || index >= numControlPoints())
    raiseInvalidIndex();
  const double* c = QeGeSisl::points(m_curve) + static_cast<size_t>(index) * m_dimension;
  return QeGePoint3d(c[0], c[1], m_dimension == 3 ? c[2] : 0.0);
}

QeGeSplineEnt3dImpl& QeGe_NurbCurve3dImpl::setControlPointAt(int index, const QeGePoint3d& point)
{
  purgeFitData();
  if (index < 0 || index >= numControlPoints())
    raiseInvalidIndex();
  const int d = m_dimension;
  double* c = QeGeSisl::points(m_curve) + static_cast<size_t>(index) * d;
  const double xyz[3] = {point.x, point.y, point.z};
  for (int k = 0; k < d; ++k)
    c[k] = xyz[k];
  // On a rational curve the weighted copy follows with the weight kept: weight 0.5 and a new point
  // (2, 4) are stored as (1, 2, 0.5).
  if (double* h = QeGeSisl::homogeneous(m_curve)) {
    double* hp = h + static_cast<size_t>(index) * (d + 1);
    const double w = hp[d];
    for (int k = 0; k < d; ++k)
      hp[k] = w * xyz[k];
  }
  return *this;
}

bool QeGe_NurbCurve3dImpl::getFitPointAt(int index, QeGePoint3d& point) const
{
  if (index < 0 || index >= numFitPoints())
    return false;
  point = m_fitPoints[index];
  return true;
}

bool QeGe_NurbCurve3dImpl::getFitTangents(QeGeVector3d& start, QeGeVector3d& end, bool& startDefined,
                                          bool& endDefined) const
{
  start = m_startTangent;
  end = m_endTangent;
  startDefined = m_startTangentDefined;
  endDefined = m_endTangentDefined;
  return startDefined || endDefined;
}

int QeGe_NurbCurve3dImpl::numWeights() const { return isRational() ? numControlPoints() : 0; }

double QeGe_NurbCurve3dImpl::weightAt(int index) const
{
  if (!isRational() || index < 0 || index >= numControlPoints())
    raiseInvalidIndex();
  // Each control point takes m_dimension + 1 numbers here, the weight being the last.
  return QeGeSisl::homogeneous(m_curve)[static_cast<size_t>(index) * (m_dimension + 1) + m_dimension];
}

void QeGe_NurbCurve3dImpl::getDefinitionData(int& degree, bool& rational, bool& periodic, QeGeKnotVector& knots,
                                             QeGePoint3dArray& controlPoints, QeGeDoubleArray& weights) const
{
  controlPoints.setLogicalLength(0);
  weights.setLogicalLength(0);
  // The curve is built before m_periodic is read, since a build sets that flag anew.
  const bool built = ensureCurve();
  periodic = m_periodic;
  if (!built) {
    degree = 0;
    rational = false;
    knots.set(0, nullptr);
    return;
  }
  rational = isRational();
  degree = QeGeSisl::order(m_curve) - 1;
  const int n = QeGeSisl::numControlPoints(m_curve);
  for (int i = 0; i < n; ++i) {
    controlPoints.append(controlPointAt(i));
    if (rational)
      weights.append(weightAt(i));
  }
  knots.set(n + degree + 1, QeGeSisl::knots(m_curve), knots.tolerance());
}

void QeGe_NurbCurve3dImpl::setWeightAt(int index, double weight)
{
  if (!ensureCurve() || index < 0 || index >= numControlPoints())
    raiseInvalidIndex();
  purgeFitData();
  // Giving each point the weight 1 leaves the shape alone and creates the weighted array that is
  // written below.
  if (!isRational())
    makeRational(1.0);
  if (!m_curve)
    return;
  const int d = m_dimension;
  const double* e = QeGeSisl::points(m_curve) + static_cast<size_t>(index) * d;
  double* h = QeGeSisl::homogeneous(m_curve) + static_cast<size_t>(index) * (d + 1);
  // The plain coordinates stay and only their weighted form is scaled, so the control point keeps
  // its place while its pull on the curve changes.
  for (int k = 0; k < d; ++k)
    h[k] = weight * e[k];
  h[d] = weight;
}

void QeGe_NurbCurve3dImpl::makeRational(double weight)
{
  purgeFitData();
  if (!ensureCurve())
    return;
  auto [p, rational, periodic, kv, pts, w] = definition();
  // Old weights are replaced, not scaled. Equal weights cancel out, so a polynomial curve keeps
  // its shape, whereas a rational one with differing weights loses them.
  w.setLogicalLength(0);
  for (size_t i = 0; i < pts.length(); ++i)
    w.append(weight);
  set(p, kv, pts, w, periodic);
}

bool QeGe_NurbCurve3dImpl::addControlPointAt(double t, const QeGePoint3d& point, double weight)
{
  if (!ensureCurve())
    return false;
  auto [p, rational, periodic, kv, pts, w] = definition();
  const int m = kv.length();
  if (!(kv[0] < t && t < kv[m - 1]))
    return false;
  const int b = qeGeFindKnotSpan(t, kv, p);
  if (b < 0)
    return false;
  const double s = kv[b + 1] - kv[b];
  // In {0, 0, 0, 0, 3, 6, 6, 6, 6} of degree 3 the spans are 3 long. In the first, t = 0.5 gives
  // index 1 and t = 2, past a third, gives 2. In the last, t = 4 gives 2 and t = 5.5, within a
  // third of the end, gives 3.
  int index = b - p + 1;
  if (b == p)
    index = t - kv[p] > s / 3 ? 2 : 1;
  else if (m - p == b + 2 && kv[m - p - 1] - t < s / 3)
    ++index;
  index = std::clamp(index, 0, static_cast<int>(pts.length()));
  pts.insertAt(static_cast<size_t>(index), point);
  if (rational)
    w.insertAt(static_cast<size_t>(index), weight);
  // One knot accompanies the one new point, which keeps the count at points + p + 1.
  kv.insert(t);
  purgeFitData();
  set(p, kv, pts, w, periodic);
  return true;
}

bool QeGe_NurbCurve3dImpl::deleteControlPointAt(int index)
{
  if (!ensureCurve())
    return false;
  const int n = numControlPoints();
  // At least order points must remain, the fewest a curve of this degree can have.
  if (index < 0 || index >= n || n - 1 < order())
    return false;
  auto [p, rational, periodic, kv, pts, w] = definition();
  // The knot removed is always an inner one, so the ends stay clamped. With degree 3 and six
  // points the inner knots are 4 and 5: indices 0 and 1 remove knot 4, index 3 removes min(7, 5) =
  // 5.
  const int knot = index < 2 ? p + 1 : std::min(p + 1 + index, kv.length() - p - 2);
  pts.removeAt(static_cast<size_t>(index));
  if (rational)
    w.removeAt(static_cast<size_t>(index));
  kv.removeAt(knot);
  purgeFitData();
  set(p, kv, pts, w, periodic);
  return true;
}

void QeGe_NurbCurve3dImpl::joinWith(const QeGe_NurbCurve3dImpl& other)
{
  purgeFitData();
  if (!ensureCurve() || !other.ensureCurve())
    return;
  // The other curve has to start where this one ends; neither is reversed to fit. A closed curve
  // has no free end to join.
  if (isClosed(QeGeContext::gTol) || other.isClosed(QeGeContext::gTol) ||
      !other.startPoint().isEqualTo(endPoint(), QeGeContext::gTol)) {
    qeGeReportError(kBadArgument);
    return;
  }
  if (SISLCurve* joined = QeGeSisl::join(m_curve, other.m_curve)) {
    QeGeSisl::release(m_curve);
    m_curve = joined;
    m_interval.set();
  }
}

void QeGe_NurbCurve3dImpl::makeClosed()
{
  const QeGeTolerance closeTol(1e-10, 1e-10);
  if (isClosed(closeTol))
    return;
  const int d = numFitPoints();
  // With fit points, closing means repeating the first one at the end and giving both ends one
  // tangent, so that the seam is smooth.
  if (d > 0) {
    if (d < 2)
      return;
    if (!m_startTangentDefined) {
      // With no start tangent, the direction from the last point to the second one serves, as a
      // chord across the seam.
      QeGeVector3d t = m_fitPoints[1] - m_fitPoints[d - 1];
      t.normalize(QeGeContext::gTol);
      m_startTangent = t;
      m_startTangentDefined = true;
    }
    m_endTangent = m_startTangent;
    m_endTangentDefined = true;
    m_fitPoints.append(QeGePoint3d(m_fitPoints[0]));
    // dropCurve removes the open curve and purgeFitData interpolates the extended points before
    // clearing them. The periodic flag is set afterwards, as the build clears it.
    dropCurve();
    purgeFitData();
    m_periodic = m_curve != nullptr;
    return;
  }
  if (!ensureCurve())
    return;
  // The closing span is added as three control points, which needs degree 3 or more.
  if (degree() < 3)
    elevateOrder(3 - degree());
  double s = 0.0, e = 0.0;
  curveRange(s, e);
  QeGeVector3dArray der;
  evalPoint(s, 1, der);
  // a points backwards out of the start and b forwards out of the end, so handles along them
  // continue the curve without a kink.
  const QeGeVector3d a = der.length() ? -der[0] : QeGeVector3d();
  evalPoint(e, 1, der);
  const QeGeVector3d b = der.length() ? der[0] : QeGeVector3d();

  auto [p, rational, periodic, kv, pts, w] = definition();
  const int n = static_cast<int>(pts.length());
  const QeGePoint3d P0 = pts[0], Pn = pts[n - 1];

  // Where the end tangent lines meet: P0 + A a = Pn + B b.
  double A = 0.0, B = 0.0;
  {
    // Taking the dot product of A a - B b = r with a and with b gives two linear equations. A det
    // near zero means parallel tangents; in space the lines may also pass each other, which the
    // comparison of both points catches. A and B then stay 0.
    const QeGeVector3d r = Pn - P0;
    const double aa = a.dotProduct(a), bb = b.dotProduct(b), ab = a.dotProduct(b);
    const double det = aa * bb - ab * ab;
    if (std::fabs(det) > 1e-16 * std::max(aa * bb, 1e-300)) {
      const double ra = r.dotProduct(a), rb = r.dotProduct(b);
      const double tA = (ra * bb - rb * ab) / det;
      const double tB = (ra * ab - rb * aa) / det;
      if ((P0 + a * tA).isEqualTo(Pn + b * tB, QeGeContext::gTol)) {
        A = tA;
        B = tB;
      }
    }
  }
  // E scales both handles. No meeting point gives 0 and thus a straight closing span; A = 2 and B
  // = 3 give 1.28; A = 5 with B = -1 gives 0.64; A = -1 with B = 0.5 gives 0.32; both negative
  // give 4.
  double E = 4.0;
  if (A == 0.0 && B == 0.0)
    E = 0.0;
  else if (A >= 0.0 && B >= 0.0)
    E = std::min(A, B) > 0.0 ? 0.64 * std::min(A, B) : 4.0;
  else if (A >= 0.0)
    E = A >= 1.0 ? 0.64 : A > 0.0 ? 0.64 * A : 4.0;
  else
    E = B > 0.0 ? 0.64 * B : 4.0;

  pts.append(Pn + b * E);
  pts.append(P0 + a * E);
  pts.append(P0);
  if (rational) {
    // The added points take the weight of the old end, and the first point gets it too, so both
    // sides of the seam have the same weight.
    const double last = w[static_cast<size_t>(n - 1)];
    w[0] = last;
    for (int i = 0; i < 3; ++i)
      w.append(last);
  }
  // The new span is as long as the gap. Four points on {0, 0, 0, 0, 1, 1, 1, 1} with a gap of 2
  // become seven on {0, 0, 0, 0, 1, 1, 1, 3, 3, 3, 3}: three of the old end knots remain at the
  // joint.
  const double end = kv[kv.length() - 1] + P0.distanceTo(Pn);
  kv.setLogicalLength(n + p + 4);
  for (int i = n + 3; i < n + p + 4; ++i)
    kv[i] = end;
  set(p, kv, pts, w, false);
  // set was given false so that it would not call back here; the flag is therefore raised
  // afterwards, if a curve was made.
  m_periodic = m_curve != nullptr;
}

void QeGe_NurbCurve3dImpl::setFromEllipArc(const QeGeEllipArc3d& arc, int minSpans)
{
  const double start = arc.startAng(), end = arc.endAng(), sweep = end - start;
  const double quarter = 1.5707963267948966;
  // One span for each started quarter turn: a half turn gets 2. A span of at most 90 degrees keeps
  // the cosine of its half, the divisor below, at 0.707 or more.
  const int q = sweep <= quarter ? 1 : sweep <= 2 * quarter ? 2 : sweep <= 3 * quarter ? 3 : 4;
  const int a = std::max(minSpans, q);
  const double step = sweep / a, half = step / 2, c = std::cos(half);
  const QeGePoint3d centre = arc.center();
  QeGePoint3dArray points;
  QeGeDoubleArray weights;
  points.append(arc.evalPoint(start));
  weights.append(1.0);
  for (int k = 1; k <= a; ++k) {
    // The end tangents of a span meet beyond its middle point, as on the
    // circle of which the ellipse is an affine image.
    const QeGePoint3d middle = arc.evalPoint(start + (k - 0.5) * step);
    // For a quarter of the unit circle the middle (0.7071, 0.7071) divided by c = 0.7071 gives the
    // corner (1, 1), with weight 0.7071.
    points.append(centre + (middle - centre) / c);
    weights.append(c);
    points.append(arc.evalPoint(start + k * step));
    weights.append(1.0);
  }
  // 2a + 1 points of degree 2 need 2a + 4 knots. For two spans these are start three times, start
  // + step twice and end three times; the end is written as given, free of summed rounding.
  std::vector<double> kn(static_cast<size_t>(2 * a + 4), start);
  for (int i = 3; i <= 2 * a - 1; i += 2)
    kn[i] = kn[i + 1] = kn[i - 1] + step;
  for (int i = 2 * a + 1; i < 2 * a + 4; ++i)
    kn[i] = end;
  setDefinition(2, QeGeKnotVector(static_cast<int>(kn.size()), kn.data()), points, &weights, false, true);
}

QeGe_NurbCurve3dImpl::Definition QeGe_NurbCurve3dImpl::definition() const
{
  // The result is a full copy, so callers may alter it and pass it to set, which releases the
  // curve it was read from.
  Definition d;
  getDefinitionData(d.degree, d.rational, d.periodic, d.knots, d.points, d.weights);
  return d;
}
