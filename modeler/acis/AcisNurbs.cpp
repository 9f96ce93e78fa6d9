/*
 * Builds and evaluates NURBS curves, elliptical arcs and surfaces. Control points are kept
 * weighted, as (w*x, w*y, w*z, w), so sums, blends and matrices act on all four numbers and the
 * division by w comes last. A knot sequence finds the span of a parameter, and the curve combines
 * the basis values there with the control points that span touches. Arcs supply the knots and
 * segment sweep that surfaces of revolution are built on. Objects that could not be built stay
 * empty, and evaluation and export check for that first.
 */
#include "modeler/acis/AcisNurbs.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "geometry/QeGeContext.h"
#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeKnotVector.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "geometry/curves/QeGeBasisFunctions.h"
#include "geometry/surfaces/QeGeNurbSurface.h"

namespace ACIS {

namespace {
constexpr double kPi = std::numbers::pi;

// The geometry library's basis routine at a span this file found.
int basisAt(const ABc_KnotVector& kv, double x, int span, int count, double**& table) {
  // The library takes a degree, one less than the order kept here. After a successful call the
  // table belongs to the caller, who releases it with qeGeFreeRowMatrix.
  const QeGeKnotVector knots(kv.numKnots(), kv.values().data(), 0.0);
  return qeGeBasisFunctionsAtSpan(knots, kv.order() - 1, x, span, count, table);
}

QeGeVector3d xyz(const AUXpPoint& p) { return {p.wx, p.wy, p.wz}; }
} // namespace

AUXpPoint& AUXpPoint::operator+=(const AUXpPoint& o) {
  wx += o.wx;
  wy += o.wy;
  wz += o.wz;
  w += o.w;
  return *this;
}

// The translation column is multiplied by w. Moving a point of weight 0.5 by 10 adds 5 to wx,
// which is 10 again after the division.
AUXpPoint AUXpPoint::transformedBy(const QeGeMatrix3d& m) const {
  const double in[4] = {wx, wy, wz, w};
  double out[4];
  for (int r = 0; r < 4; ++r)
    out[r] = m.entry[r][0] * in[0] + m.entry[r][1] * in[1] + m.entry[r][2] * in[2] + m.entry[r][3] * in[3];
  return {out[0], out[1], out[2], out[3]};
}

// --- knot sequence ----------------------------------------------------------------------

ABc_KnotVector::ABc_KnotVector(int lastIndex, int order, const double* values) {
  // m_n is the index of the last control point, not the number of points, and the sequence holds
  // m_n + m_k + 1 knots: last index 3 with order 4 makes 8. The values array must hold that many;
  // without one the knots are zero.
  if (lastIndex <= 0 || order <= 0) return;
  m_n = lastIndex;
  m_k = order;
  m_values.assign(std::size_t(lastIndex) + std::size_t(order) + 1, 0.0);
  if (values) std::copy(values, values + m_values.size(), m_values.begin());
}

// An index outside the sequence yields -9999.0 instead of reading past the array.
double ABc_KnotVector::knotAt(int i) const {
  if (i < 0 || i >= int(m_values.size())) return -9999.0;
  return m_values[std::size_t(i)];
}

// Returns i with knot i <= x < knot i + 1, or -1 outside the range. The slack f pulls an x just
// below a knot into the span on its right, and knots that coincide never form a span. For order 3
// and knots 0 0 0 0.5 1 1 1, both 0.5 and 0.4999999 give 3.
int ABc_KnotVector::findSpan(double x) const {
  if (m_values.empty()) return -1;
  const double a = endParam();
  const double f = 1e-6 * (a - startParam());
  // The half-open test below would leave the end parameter without a span, so it is assigned to
  // the last one.
  if (std::fabs(x - a) <= f) return m_n;
  for (int i = m_k - 1; i <= m_n; ++i)
    if (knotAt(i) <= x + f && x < knotAt(i + 1) - f) return i;
  return -1;
}

// Counts forward from index only, so pass the first of a run of equal knots: in 0 0 0 0.5 1 1 1,
// index 0 gives 3 but index 1 gives 2. An index outside the sequence gives 0.
int ABc_KnotVector::multiplicityAt(int index) const {
  const double tol = 1e-8 * (endParam() - startParam());
  const double v = knotAt(index);
  int m = 0;
  for (int i = index; i >= 0 && i < numKnots() && std::fabs(m_values[std::size_t(i)] - v) <= tol; ++i) ++m;
  return m;
}

// Returns the span s and fills N with order values, which belong to control points s - order + 1
// to s in that sequence. A negative result means N was not filled: -2 for a null N, -1 when no
// span or basis was found.
int ABc_KnotVector::basisFunctions(double x, double* N) const {
  if (!N) return -2;
  const int s = findSpan(x);
  if (s < 0) return s;
  double** table = nullptr;
  if (basisAt(*this, x, s, 0, table) < 0) return -1;
  std::copy(table[0], table[0] + m_k, N);
  qeGeFreeRowMatrix(table);
  return s;
}

int ABc_KnotVector::basisDerivatives(double x, int count, std::vector<std::vector<double>>& out) const {
  const int s = findSpan(x);
  if (s < 0) return s;
  // Derivatives above the degree are zero and are not stored, so out can have fewer rows than
  // requested. Row 0 holds the plain basis values.
  count = std::clamp(count, 0, m_k - 1);
  double** table = nullptr;
  if (basisAt(*this, x, s, count, table) < 0) return -1;
  out.assign(std::size_t(count) + 1, std::vector<double>(std::size_t(m_k)));
  for (int d = 0; d <= count; ++d) std::copy(table[d], table[d] + m_k, out[std::size_t(d)].begin());
  qeGeFreeRowMatrix(table);
  return s;
}

// The source must be another object, because this one is overwritten before the knots are copied.
// An s not above the order is ignored and looked up from x.
void ABc_KnotVector::insertKnotInto(const ABc_KnotVector& source, double x, int s) {
  if (s <= source.m_k) s = source.findSpan(x);
  *this = ABc_KnotVector(source.m_n + 1, source.m_k);
  if (m_values.empty() || s < 0) return;
  // Knots up to s stay, x follows, and the rest move up one place: 0.5 put into 0 0 1 1 has s = 1
  // and gives 0 0 0.5 1 1.
  for (int i = 0; i <= s; ++i) m_values[std::size_t(i)] = source.m_values[std::size_t(i)];
  m_values[std::size_t(s) + 1] = x;
  for (std::size_t i = std::size_t(s) + 1; i < source.m_values.size(); ++i) m_values[i + 1] = source.m_values[i];
}

// Linear map taking the first knot to a and the last to b, so spacing ratios are kept: 0 0.5 1
// mapped to 2 and 6 becomes 2 4 6. A sequence of zero length stays as it is.
void ABc_KnotVector::remapKnots(double a, double b) {
  if (m_values.empty()) return;
  const double t0 = m_values.front(), span = m_values.back() - t0;
  if (span == 0.0) return;
  for (double& t : m_values) t = a + (t - t0) * (b - a) / span;
}

// Mirrors the knots within their own range. For 0 0 1 3 3 the reversed order 3 3 1 0 0 is
// subtracted from 3, giving 0 0 2 3 3, which ascends again.
void ABc_KnotVector::reverseKnots() {
  if (m_values.empty()) return;
  const double m = m_values.front() + m_values.back();
  std::reverse(m_values.begin(), m_values.end());
  for (double& t : m_values) t = m - t;
}

// --- curves -------------------------------------------------------------------------------

ABc_NURBSCurve::ABc_NURBSCurve(const QeGeNurbCurve3d& curve) {
  const int count = curve.numControlPoints();
  const QeGeKnotVector& kv = curve.knots();
  if (count <= 0 || kv.length() <= count) return;
  // The order follows from the counts: 7 knots for 4 points make order 3. That is why the check
  // above demands more knots than points.
  m_knots = ABc_KnotVector(count - 1, kv.length() - count, kv.getPtr());
  const bool rational = curve.isRational();
  m_points.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) m_points.emplace_back(curve.controlPointAt(i), rational ? curve.weightAt(i) : 1.0);
}

ABc_NURBSCurve::ABc_NURBSCurve(const QeGePoint3d& p0, const QeGePoint3d& p1, bool bounded, double a, double b) {
  if (!bounded) a = 0.0, b = 1.0;
  const double k[] = {a, a, b, b};
  m_knots = ABc_KnotVector(1, 2, k);
  m_points = {AUXpPoint(p0, 1.0), AUXpPoint(p1, 1.0)};
}

// Adds the knot x once and one control point while the curve keeps its shape. If x lies outside
// the range, the new curve stays without points.
ABc_NURBSCurve::ABc_NURBSCurve(const ABc_NURBSCurve& c, double x, int s) : m_closureFlags(c.m_closureFlags) {
  if (!c.m_knots.numKnots()) return;
  const int k = c.order();
  if (s <= k) s = c.m_knots.findSpan(x);
  if (s < 0) return;
  m_knots.insertKnotInto(c.m_knots, x, s);
  const int n = c.numPoints();
  m_points.resize(std::size_t(n) + 1);
  const auto& t = c.m_knots.values();
  for (int i = 0; i <= n; ++i) {
    const std::size_t at = std::size_t(i);
    // Points up to s - k + 1 are unaffected, those up to s are blended from two neighbours, and
    // the later ones shift by one. For a line with knots 0 0 1 1 and x = 0.25, s is 1 and the new
    // middle point is 0.75 of P0 plus 0.25 of P1. Blending the weighted coordinates keeps rational
    // curves exact.
    if (i <= s - k + 1) {
      m_points[at] = c.m_points[at];
    } else if (i <= s) {
      const double d = t[at + std::size_t(k) - 1] - t[at];
      const double alpha = d == 0.0 ? 0.0 : (x - t[at]) / d;
      m_points[at] = c.m_points[at] * alpha + c.m_points[at - 1] * (1.0 - alpha);
    } else {
      m_points[at] = c.m_points[at - 1];
    }
  }
}

// Compares end positions after division by the weights; tangents and weights at the seam play no
// part.
bool ABc_NURBSCurve::isClosedCurve() const {
  if (m_points.size() < 2) return false;
  return m_points.front().toPoint().isEqualTo(m_points.back().toPoint(), QeGeContext::gTol);
}

// True only if the curve also runs evenly along its chord, so that a parameter maps linearly to a
// distance. With knots 0 0 1 4 4 the middle point must lie a quarter of the way along; a polyline
// that is straight but spaced otherwise gives false.
bool ABc_NURBSCurve::isStraightLine(double tol) const {
  if (!ready() || order() != 2 || numPoints() < 2 || numKnots() != numPoints() + 2) return false;
  const double a = startParam(), b = endParam();
  if (!(b > a)) return false;
  const QeGePoint3d p0 = m_points.front().toPoint();
  const QeGeVector3d chord = m_points.back().toPoint() - p0;
  const double w = m_points.front().w;
  const std::vector<double>& t = m_knots.values();
  for (std::size_t i = 0; i < m_points.size(); ++i) {
    const AUXpPoint& P = m_points[i];
    // Unequal weights bend the parameter along the line.
    if (std::fabs(P.w - w) > 1e-12 * std::fabs(w)) return false;
    // Degree 1 passes through point i at knot i + 1.
    const QeGePoint3d onChord = p0 + chord * ((t[i + 1] - a) / (b - a));
    if (P.toPoint().distanceTo(onChord) > tol) return false;
  }
  return true;
}

double ABc_NURBSCurve::wrap(double x) const {
  const double a = startParam(), b = endParam();
  // Shifts by one period at most. On a closed curve over 0 to 1, 1.25 becomes 0.25, while 2.25
  // becomes 1.25 and is still outside, so evaluation then fails. Open curves are not shifted.
  if ((x < a || x > b) && isClosedCurve()) x += x < a ? b - a : a - b;
  return x;
}

bool ABc_NURBSCurve::evalHomogeneous(double x, AUXpPoint& out) const {
  if (!ready()) return false;
  x = wrap(x);
  const int k = order();
  std::vector<double> N(std::size_t(k), 0.0);
  const int s = m_knots.basisFunctions(x, N.data());
  if (s < 0) return false;
  AUXpPoint sum(0, 0, 0, 0);
  // Only the k points ending at index s have a nonzero basis function on this span.
  for (int j = 0; j < k; ++j) sum += m_points[std::size_t(s - k + 1 + j)] * N[std::size_t(j)];
  out = sum;
  return true;
}

bool ABc_NURBSCurve::evalPoint(double x, QeGePoint3d& out) const {
  AUXpPoint h;
  // A zero weight has no finite point, so it is reported as a failure before the division.
  if (!evalHomogeneous(x, h) || h.w == 0.0) return false;
  out = h.toPoint();
  return true;
}

// Derives the weighted coordinates and the weight separately; these are not yet derivatives of the
// curve itself, which derivatives() makes from them. Both results stop at the degree, so a count
// of 4 on a cubic gives 4 entries, orders 0 to 3.
bool ABc_NURBSCurve::homogeneousDerivatives(double x, int count, std::vector<QeGeVector3d>& points,
                                            std::vector<double>& weights) const {
  if (!ready() || count < 0) return false;
  const int k = order();
  count = std::min(count, k - 1);
  points.assign(std::size_t(count) + 1, QeGeVector3d(0, 0, 0));
  weights.assign(std::size_t(count) + 1, 0.0);
  std::vector<std::vector<double>> N;
  const int s = m_knots.basisDerivatives(wrap(x), count, N);
  if (s < 0) return false;
  for (int d = 0; d <= count; ++d)
    for (int j = 0; j < k; ++j) {
      const AUXpPoint& P = m_points[std::size_t(s - k + 1 + j)];
      const double n = N[std::size_t(d)][std::size_t(j)];
      points[std::size_t(d)] += xyz(P) * n;
      weights[std::size_t(d)] += P.w * n;
    }
  return true;
}

bool ABc_NURBSCurve::derivatives(double x, int count, std::vector<QeGeVector3d>& out) const {
  // The binomial table below ends at the fourth derivative.
  if (count < 1 || count > 4) return false;
  std::vector<QeGeVector3d> A;
  std::vector<double> w;
  if (!homogeneousDerivatives(x, count, A, w) || w[0] == 0.0) return false;
  static constexpr int kBinomial[5][5] = {{1}, {1, 1}, {1, 2, 1}, {1, 3, 3, 1}, {1, 4, 6, 4, 1}};
  // Derivatives above the degree vanish: the homogeneous table stops there.
  A.resize(std::size_t(count) + 1, QeGeVector3d(0, 0, 0));
  w.resize(std::size_t(count) + 1, 0.0);
  std::vector<QeGeVector3d> C(std::size_t(count) + 1);
  C[0] = A[0] / w[0];
  // Quotient rule, solved from low order to high because each step needs the earlier results. For
  // d = 2 it gives C2 = (A2 - 2*w1*C1 - w2*C0) / w0. With constant weights the correction terms
  // vanish.
  for (int d = 1; d <= count; ++d) {
    QeGeVector3d v = A[std::size_t(d)];
    for (int i = 1; i <= d; ++i) v -= C[std::size_t(d - i)] * (kBinomial[d][i] * w[std::size_t(i)]);
    C[std::size_t(d)] = v / w[0];
  }
  // The position C[0] is dropped, so out[0] is the first derivative.
  out.assign(C.begin() + 1, C.end());
  return true;
}

// The zero vector stands for no tangent: the evaluation failed or the first derivative is shorter
// than 1e-6. Callers have to test for it.
QeGeVector3d ABc_NURBSCurve::unitTangent(double x) const {
  std::vector<QeGeVector3d> d;
  if (!derivatives(x, 1, d) || d[0].length() < 1e-6) return {0, 0, 0};
  return d[0].normalize(QeGeContext::gTol);
}

// Points and knots must turn together. The parameter range stays, and what was at x is then found
// at the first knot plus the last knot minus x.
void ABc_NURBSCurve::reverse() {
  std::reverse(m_points.begin(), m_points.end());
  m_knots.reverseKnots();
}

bool ABc_NURBSCurve::controlPointAt(int i, QeGePoint3d& out) const {
  if (i < 0 || i >= numPoints()) return false;
  out = m_points[std::size_t(i)].toPoint();
  return true;
}

// The library takes plain positions and separate weights, so each point is divided by its weight
// here. A curve that is not ready leaves out unchanged.
void ABc_NURBSCurve::toGeCurve(QeGeNurbCurve3d& out) const {
  if (!ready()) return;
  const QeGeKnotVector knots(numKnots(), m_knots.values().data(), 1e-9);
  QeGePoint3dArray points;
  QeGeDoubleArray weights;
  for (const AUXpPoint& p : m_points) {
    points.append(p.toPoint());
    weights.append(p.w);
  }
  out.set(order() - 1, knots, points, weights, false);
}

// --- elliptical arcs ------------------------------------------------------------------------

ABc_NURBSEllipse::ABc_NURBSEllipse(const QeGeEllipArc3d& e, double a0, double a1, int rangeMode, double r0, double r1,
                                   int minSegments)
    : m_startAngle(a0) {
  minSegments = std::clamp(minSegments, 1, 4);
  // Angles closer than this make a degenerate arc: every control point sits at a0 with weight 1.
  // Otherwise the arc runs counter to no gap: a1 is raised above a0 by whole turns, so 0 to -pi/2
  // becomes 0 to 3*pi/2.
  if (std::fabs(a1 - a0) > 1e-8) {
    // Whole turns at most: a larger gap reduces to its remainder.
    if (a1 <= a0) a1 += 2 * kPi * std::ceil((a0 - a1) / (2 * kPi) + 1e-15);
    // A gap of whole turns can land exactly on a0 after the first step; one more turn makes it the
    // full ellipse.
    if (a1 <= a0) a1 += 2 * kPi;
    // Segments of a quarter turn at most: beyond one turn the ellipse only
    // repeats itself, and longer segments would take weights of zero or less.
    a1 = std::min(a1, a0 + 2 * kPi);
    const double sweep = a1 - a0;
    m_segmentCount = std::max(segmentsForSweep(sweep), minSegments);
    m_segmentSweep = sweep / m_segmentCount;
  } else {
    m_segmentCount = minSegments;
    m_segmentSweep = 0.0;
  }
  const QeGePoint3d c = e.center();
  const QeGeVector3d A = e.majorAxis().normal() * e.majorRadius();
  const QeGeVector3d B = e.minorAxis().normal() * e.minorRadius();
  auto at = [&](double t, double scale) { return c + A * (std::cos(t) * scale) + B * (std::sin(t) * scale); };
  // Weight of each middle point. A quarter turn gives cos(45 degrees), about 0.7071, and shorter
  // segments come closer to 1.
  const double w = std::cos(m_segmentSweep / 2);
  m_points.reserve(std::size_t(2 * m_segmentCount + 1));
  m_points.emplace_back(at(a0, 1.0), 1.0);
  for (int i = 0; i < m_segmentCount; ++i) {
    const double end = a0 + (i + 1) * m_segmentSweep;
    // Where the tangents at the segment's ends meet: the ellipse point at
    // the middle angle pushed out by 1/cos of half the sweep.
    m_points.emplace_back(at(end - m_segmentSweep / 2, 1.0 / w), w);
    m_points.emplace_back(at(end, 1.0), 1.0);
  }
  const int s = m_segmentCount;
  std::vector<double> k;
  k.reserve(std::size_t(2 * s + 4));
  k.insert(k.end(), {0.0, 0.0, 0.0});
  // Each inner knot is doubled, which makes this quadratic pass through the joint between two
  // segments. Two segments give 0 0 0 0.5 0.5 1 1 1, the 8 knots that 5 points of order 3 need.
  for (int i = 1; i < s; ++i) k.insert(k.end(), {double(i) / s, double(i) / s});
  k.insert(k.end(), {1.0, 1.0, 1.0});
  m_knots = ABc_KnotVector(2 * s, 3, k.data());
  // Mode 1 makes the parameter equal the angle at the segment ends, mode 2 maps to r0 and r1, and
  // otherwise the range stays 0 to 1. A zero sweep also keeps 0 to 1 in mode 1, as its knots would
  // all coincide.
  if (rangeMode == 1 && m_segmentSweep > 0.0) m_knots.remapKnots(a0, a0 + s * m_segmentSweep);
  else if (rangeMode == 2 && r1 > r0) m_knots.remapKnots(r0, r1);
}

// --- surfaces -----------------------------------------------------------------------------

void ABc_NURBSSurface::resize(int numU, int numV) {
  m_numU = numU;
  m_numV = numV;
  m_points.assign(std::size_t(numU) * std::size_t(numV), AUXpPoint());
}

ABc_NURBSSurface::ABc_NURBSSurface(const std::vector<AUXpPoint>& points, int numU, int numV, const double* uKnots,
                                   int numUKnots, const double* vKnots, int numVKnots) {
  if (numU <= 0 || numV <= 0 || std::size_t(numU) * std::size_t(numV) > points.size() || numUKnots <= numU ||
      numVKnots <= numV)
    return;
  m_numU = numU;
  m_numV = numV;
  // Surplus input points are ignored. The checks above ensure enough points and a positive order
  // in both directions; if they fail, no points are stored.
  m_points.assign(points.begin(), points.begin() + std::ptrdiff_t(numU) * numV);
  m_uKnots = ABc_KnotVector(numU - 1, numUKnots - numU, uKnots);
  m_vKnots = ABc_KnotVector(numV - 1, numVKnots - numV, vKnots);
}

// The surface is linear in u from a to b and follows c in v. p0 and p1 are offsets added to the
// curve, not positions, and the weights stay as they are because a shift does not affect them.
ABc_NURBSSurface ABc_NURBSSurface::extrudedInU(const QeGeVector3d& p0, const QeGeVector3d& p1, double a, double b,
                                               const ABc_NURBSCurve& c) {
  ABc_NURBSSurface s;
  s.resize(2, c.numPoints());
  const double k[] = {a, a, b, b};
  s.m_uKnots = ABc_KnotVector(1, 2, k);
  s.m_vKnots = c.knots();
  for (int j = 0; j < c.numPoints(); ++j) {
    const AUXpPoint& P = c.points()[std::size_t(j)];
    s.at(0, j) = AUXpPoint(P.toPoint() + p0, P.w);
    s.at(1, j) = AUXpPoint(P.toPoint() + p1, P.w);
  }
  return s;
}

// Same construction as extrudedInU with the directions exchanged: c runs in u, the straight lines
// in v.
ABc_NURBSSurface ABc_NURBSSurface::extrudedInV(const ABc_NURBSCurve& c, const QeGeVector3d& p0,
                                               const QeGeVector3d& p1, double a, double b) {
  ABc_NURBSSurface s;
  s.resize(c.numPoints(), 2);
  const double k[] = {a, a, b, b};
  s.m_uKnots = c.knots();
  s.m_vKnots = ABc_KnotVector(1, 2, k);
  for (int i = 0; i < c.numPoints(); ++i) {
    const AUXpPoint& P = c.points()[std::size_t(i)];
    s.at(i, 0) = AUXpPoint(P.toPoint() + p0, P.w);
    s.at(i, 1) = AUXpPoint(P.toPoint() + p1, P.w);
  }
  return s;
}

// Surface c1(u) + c2(v) - q. Multiplying the weights lets the sums over u and v separate, so this
// is exact for rational curves too. If both curves pass through q, both lie on the surface.
ABc_NURBSSurface ABc_NURBSSurface::sum(const ABc_NURBSCurve& c1, const ABc_NURBSCurve& c2, const QeGePoint3d& q) {
  ABc_NURBSSurface s;
  s.resize(c1.numPoints(), c2.numPoints());
  s.m_uKnots = c1.knots();
  s.m_vKnots = c2.knots();
  for (int i = 0; i < c1.numPoints(); ++i)
    for (int j = 0; j < c2.numPoints(); ++j) {
      const AUXpPoint& P = c1.points()[std::size_t(i)];
      const AUXpPoint& Q = c2.points()[std::size_t(j)];
      s.at(i, j) = AUXpPoint(P.toPoint() + (Q.toPoint() - q), P.w * Q.w);
    }
  return s;
}

ABc_NURBSSurface ABc_NURBSSurface::revolution(const QeGePoint3d& A, const QeGeVector3d& D, const ABc_NURBSCurve& c,
                                              double a, double b, double a0, double a1) {
  ABc_NURBSSurface s;
  QeGePoint3d m;
  // The profile's point at mid-parameter serves to set up a helper circle; if it can't be
  // evaluated, the surface comes back empty.
  if (!c.evalPoint((a + b) / 2, m)) return s;
  QeGeVector3d d = D;
  d.normalize(QeGeContext::gTol);
  QeGeVector3d along, v;
  splitVector(d, m - A, along, v);
  double radius = v.length();
  QeGeVector3d ref, y, z = d;
  if (radius < 1e-6) {
    // A middle point on the axis gives no radius direction, so any will do: only the circle's
    // knots, segment count and sweep are used below, and these do not depend on its size.
    radius = 5.0;
    orthonormalFrame(QeGeVector3d(0, 0, 0), ref, y, z);
  } else {
    ref = v / radius;
  }
  const QeGeEllipArc3d circle(A, ref, d.crossProduct(ref), radius, radius);
  // Mode 1 makes the v parameter follow the angle of revolution, from a0 on.
  const ABc_NURBSEllipse arc(circle, a0, a1, 1, 0.0, 0.0, 1);
  s.resize(c.numPoints(), arc.numPoints());
  s.m_uKnots = c.knots();
  s.m_vKnots = arc.knots();
  s.m_propsU = c.closureFlags();
  if (c.isClosedCurve()) s.m_propsU = (s.m_propsU & ~1) | 2;

  const int segments = arc.segmentCount();
  const double h = arc.segmentSweep();
  const double cosine = std::cos(h / 2);
  const QeGeMatrix3d R = QeGeMatrix3d::rotation(h, d, A);
  const QeGeMatrix3d start = QeGeMatrix3d::rotation(a0, d, A);
  // Turns a point back by half a segment and pushes it away from the axis by 1/cos(h/2). The first
  // turn by R then brings it to the middle of the first segment, where the tangents of the two
  // ends meet.
  const QeGeMatrix3d half = radialScaling(d, 1.0 / cosine, A) * QeGeMatrix3d::rotation(-h / 2, d, A);
  for (int i = 0; i < c.numPoints(); ++i) {
    const AUXpPoint first = c.points()[std::size_t(i)].transformedBy(start);
    s.at(i, 0) = first;
    QeGePoint3d q = first.toPoint();
    const double w = first.w;
    QeGePoint3d r = half * q;
    // Even columns lie on the surface with the profile's weight, odd columns are the tangent
    // corners with that weight times the cosine. Each pass turns both points one segment further,
    // filling the 2 * segments + 1 columns.
    for (int j = 1; j <= segments; ++j) {
      q = R * q;
      r = R * r;
      s.at(i, 2 * j) = AUXpPoint(q, w);
      s.at(i, 2 * j - 1) = AUXpPoint(r, w * cosine);
    }
  }
  return s;
}

void ABc_NURBSSurface::toGeSurface(QeGeNurbSurface& out) const {
  if (m_points.empty()) return;
  QeGePoint3dArray points;
  QeGeDoubleArray weights;
  // The arrays are filled with v running fastest; points and weights must keep the same order.
  for (int i = 0; i < m_numU; ++i)
    for (int j = 0; j < m_numV; ++j) {
      points.append(pointAt(i, j).toPoint());
      weights.append(pointAt(i, j).w);
    }
  const QeGeKnotVector u(m_uKnots.numKnots(), m_uKnots.values().data(), 1e-9);
  const QeGeKnotVector v(m_vKnots.numKnots(), m_vKnots.values().data(), 1e-9);
  out.set(m_uKnots.order() - 1, m_vKnots.order() - 1, m_propsU, m_propsV, m_numU, m_numV, points, weights, u, v,
          QeGeContext::gTol);
}

// --- helpers --------------------------------------------------------------------------------

void splitVector(const QeGeVector3d& a, const QeGeVector3d& v, QeGeVector3d& parallel, QeGeVector3d& perpendicular) {
  // Holds only for a of unit length. With a = (0,0,1) and v = (3,4,5) the parts are (0,0,5) and
  // (3,4,0).
  parallel = a * v.dotProduct(a);
  perpendicular = v - parallel;
}

// Dropping the smallest component keeps the result well away from zero length: (1,2,3) gives
// (0,-3,2), whose dot product with it is 0. The result is not normalized, and a zero vector gives
// zero.
QeGeVector3d perpendicularTo(const QeGeVector3d& v) {
  const double ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
  // Swap the two largest components, negate one, zero the third.
  if (ax <= ay && ax <= az) return {0, -v.z, v.y};
  if (ay <= ax && ay <= az) return {-v.z, 0, v.x};
  return {-v.y, v.x, 0};
}

// z is both input and output and keeps its direction; x is the part of hint across z, and y
// completes a right-handed frame. A zero z resets all three to the coordinate axes.
void orthonormalFrame(const QeGeVector3d& hint, QeGeVector3d& x, QeGeVector3d& y, QeGeVector3d& z) {
  if (z.isZeroLength()) {
    x.set(1, 0, 0);
    y.set(0, 1, 0);
    z.set(0, 0, 1);
    return;
  }
  z.normalize(QeGeContext::gTol);
  x = hint - z * hint.dotProduct(z);
  // A zero hint, or one parallel to z, leaves nothing across z, so some perpendicular direction is
  // taken.
  if (x.isZeroLength()) x = perpendicularTo(z);
  x.normalize(QeGeContext::gTol);
  y = z.crossProduct(x).normalize(QeGeContext::gTol);
}

// Smallest count that keeps each segment within a quarter turn: 200 degrees gives 3 segments of
// about 66.7. Anything above three quarters gives 4, so the sweep must be limited to one turn
// beforehand.
int segmentsForSweep(double angle) {
  if (angle <= kPi / 2) return 1;
  if (angle <= kPi) return 2;
  if (angle <= 3 * kPi / 2) return 3;
  return 4;
}

QeGeMatrix3d radialScaling(const QeGeVector3d& axis, double factor, const QeGePoint3d& p) {
  QeGeVector3d d = axis;
  d.normalize(QeGeContext::gTol);
  const double n[3] = {d.x, d.y, d.z};
  QeGeMatrix3d m;
  // The part along the axis is kept and the part across it is multiplied by factor. For the z axis
  // through the origin and factor 2, (3,4,5) goes to (6,8,5).
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.entry[r][c] = factor * ((r == c ? 1.0 : 0.0) - n[r] * n[c]) + n[r] * n[c];
  // Fixed points on the axis: t = p - M p.
  const QeGePoint3d moved = m * p;
  for (int r = 0; r < 3; ++r) m.entry[r][3] = (&p.x)[r] - (&moved.x)[r];
  return m;
}

} // namespace ACIS
