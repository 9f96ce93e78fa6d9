/*
 * Evaluates curves that are defined through another curve: an offset along normal x tangent, a
 * rescaling of lengths, and a chain of straight pieces through samples. Offset points and scaled
 * lengths are worked out from the source curve at call time, so they need it alive. The sampled
 * curve reads its source in the constructor and then evaluates and measures from its own arrays,
 * going back to the source only to compare. Its queries by parameter go through lookup, which
 * picks the piece whose points, parameters and chord are then combined. Operations that the
 * measuring curves refuse end in a raised error.
 */
#include "geometry/QeGeDerivedCurve3dImpl.h"

#include "geometry/QeGeCurve3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGeNotImplemented.h"

#include <algorithm>
#include <cmath>

namespace {
// Raised straight, not through the geometry error function.
[[noreturn]] void notImplementedYet() { throw QeError(QeGe::kNotImplemented); }

// Compares entry by entry with a fixed absolute slack of 1e-10, whatever tolerance the caller of
// isEqualTo gave; the lengths are tested first so that b[i] stays in range.
bool sameEntries(const QeGeDoubleArray& a, const QeGeDoubleArray& b)
{
  if (a.length() != b.length())
    return false;
  for (uint32_t i = 0; i < a.length(); ++i)
    if (std::fabs(a[i] - b[i]) > 1e-10)
      return false;
  return true;
}
} // namespace

// These bodies need no return value because the helper is [[noreturn]]: control never comes back
// from it.
QeGeEntity3dImpl& QeGeMeasureOnlyCurve3dImpl::transformBy(const QeGeMatrix3d&) { notImplementedYet(); }
QeGeCurve3dImpl& QeGeMeasureOnlyCurve3dImpl::reverseParam() { notImplementedYet(); }
bool QeGeMeasureOnlyCurve3dImpl::setInterval(const QeGeInterval&) { notImplementedYet(); }
QeGeCurve3dImpl& QeGeMeasureOnlyCurve3dImpl::setInterval() { notImplementedYet(); }
double QeGeMeasureOnlyCurve3dImpl::paramOf(const QeGePoint3d&, const QeGeTolerance&) const { notImplementedYet(); }
bool QeGeMeasureOnlyCurve3dImpl::isPlanar(QeGePlane&, const QeGeTolerance&) const { notImplementedYet(); }
bool QeGeMeasureOnlyCurve3dImpl::isLinear(QeGeLine3d&, const QeGeTolerance&) const { notImplementedYet(); }
bool QeGeMeasureOnlyCurve3dImpl::isPeriodic(double&) const { notImplementedYet(); }
void QeGeMeasureOnlyCurve3dImpl::getSplitCurves(double, QeGeCurve3d*&, QeGeCurve3d*&) const { notImplementedYet(); }
void QeGeMeasureOnlyCurve3dImpl::appendSamplePoints(double, double, double, QeGePoint3dArray&, QeGeDoubleArray*) const
{
  notImplementedYet();
}
// Unlike its neighbours this one goes through the geometry error function; if that returns, the
// caller receives null and must test for it.
QeGeEntity3d* QeGeMeasureOnlyCurve3dImpl::project(const QeGePlane&, const QeGeVector3d&, const QeGeTolerance&) const
{
  qeGeReportError(QeGe::kNotImplemented);
  return nullptr;
}

// The normal is made unit here, so the offset distance is measured in model units. The interval is
// read once, and later changes to the source curve's interval are not followed.
QeGeOffsetCurve3dImpl::QeGeOffsetCurve3dImpl(const QeGeCurve3d& curve, const QeGeVector3d& normal,
                                             double offsetDistance)
  : m_curve(&curve), m_normal(normal.normal()), m_distance(offsetDistance), m_interval(1e-12)
{
  curve.getInterval(m_interval);
}

bool QeGeOffsetCurve3dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kOffsetCurve3d || QeGeCurve3dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeOffsetCurve3dImpl::type() const { return QeGe::kOffsetCurve3d; }

// The copy holds the same source pointer, so the source curve must outlive the copy too.
QeGeEntity3dImpl* QeGeOffsetCurve3dImpl::copy() const { return new QeGeOffsetCurve3dImpl(*this); }

void QeGeOffsetCurve3dImpl::getInterval(QeGeInterval& interval) const { interval = m_interval; }

bool QeGeOffsetCurve3dImpl::paramDirection() const
{
  qeGeNotImplemented(u"QeGeOffsetCurve3dImpl::paramDirection", type());
  return false;
}

QeGeMatrix3d QeGeOffsetCurve3dImpl::transformation() const
{
  qeGeNotImplemented(u"QeGeOffsetCurve3dImpl::transformation", type());
  return QeGeMatrix3d::kIdentity;
}

QeGeOffsetCurve3dImpl& QeGeOffsetCurve3dImpl::setCurve(const QeGeCurve3d& curve)
{
  m_curve = &curve;
  return *this;
}

QeGeOffsetCurve3dImpl& QeGeOffsetCurve3dImpl::setNormal(const QeGeVector3d& normal)
{
  m_normal = normal;
  return *this;
}

QeGeOffsetCurve3dImpl& QeGeOffsetCurve3dImpl::setOffsetDistance(double distance)
{
  m_distance = distance;
  return *this;
}

// ---------------------------------------------------------------------------

QeGeEntity3dImpl* QeGeLengthScaledCurve3dImpl::copy() const { return new QeGeLengthScaledCurve3dImpl(*this); }

// Scaling affects lengths only: parameters are those of the source curve, whose interval is asked
// for on every call.
void QeGeLengthScaledCurve3dImpl::getInterval(QeGeInterval& interval) const { m_curve->getInterval(interval); }

bool QeGeLengthScaledCurve3dImpl::isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const
{
  if (!other || other->type() != type())
    return false;
  // This class does not override type(), so equal ids do not prove the class; the dynamic_cast
  // does, and gives null for another class with the same id.
  const auto* o = dynamic_cast<const QeGeLengthScaledCurve3dImpl*>(other);
  return o && m_curve->isEqualTo(*o->m_curve, tol) && std::fabs(m_scale - o->m_scale) <= 1e-10;
}

bool QeGeLengthScaledCurve3dImpl::hasStartPoint(QeGePoint3d&) const { notImplementedYet(); }
bool QeGeLengthScaledCurve3dImpl::hasEndPoint(QeGePoint3d&) const { notImplementedYet(); }
QeGePoint3d QeGeLengthScaledCurve3dImpl::evalPoint(double) const { notImplementedYet(); }
QeGePoint3d QeGeLengthScaledCurve3dImpl::evalPoint(double, int, QeGeVector3dArray&) const { notImplementedYet(); }

// With a scale of 2, a stretch that measures 5 on the source curve is reported as 10;
// paramAtLength undoes this by asking the source for 10 / 2 = 5.
double QeGeLengthScaledCurve3dImpl::length(double fromParam, double toParam, const QeGeTolerance& tol) const
{
  return m_curve->length(fromParam, toParam, tol) * m_scale;
}

double QeGeLengthScaledCurve3dImpl::paramAtLength(double datumParam, double length, bool posParamDir,
                                                  const QeGeTolerance& tol) const
{
  // A zero scale maps every length to nothing: stay at the datum.
  if (m_scale == 0.0)
    return datumParam;
  return m_curve->paramAtLength(datumParam, length / m_scale, posParamDir, tol);
}

// ---------------------------------------------------------------------------

QeGeCachingCurve3dImpl::QeGeCachingCurve3dImpl(const QeGeCurve3d& curve, double approxEps) : m_curve(&curve)
{
  QeGeInterval interval(1e-12);
  curve.getInterval(interval);
  curve.appendSamplePoints(interval, approxEps, m_points, m_params);
  // Entry k of m_lengths is the chord from sample k to k + 1, so n samples give n - 1 entries, and
  // none for zero or one sample. The measuring methods index by this rule.
  for (QeGePoint3dArray::size_type i = 1; i < m_points.length(); ++i)
    m_lengths.append(m_points[i - 1].distanceTo(m_points[i]));
}

QeGeEntity3dImpl* QeGeCachingCurve3dImpl::copy() const { return new QeGeCachingCurve3dImpl(*this); }

void QeGeCachingCurve3dImpl::getInterval(QeGeInterval& interval) const
{
  interval.set(m_params.at(0), m_params.last());
}

// ---------------------------------------------------------------------------

bool QeGeOffsetCurve3dImpl::isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const
{
  if (!other || other->type() != type())
    return false;
  // The type test above is what makes this static_cast valid: kOffsetCurve3d must stay the id of
  // this class alone.
  const auto* o = static_cast<const QeGeOffsetCurve3dImpl*>(other);
  return m_curve->isEqualTo(*o->m_curve, tol) && m_normal.isEqualTo(o->m_normal, tol) &&
         std::fabs(m_distance - o->m_distance) <= 1e-10 && m_interval.isEqualTo(o->m_interval);
}

bool QeGeOffsetCurve3dImpl::hasStartPoint(QeGePoint3d& point) const
{
  // An interval open at this end has no start point; the caller's point is then left untouched.
  if (!m_interval.isBoundedBelow())
    return false;
  point = evalPoint(m_interval.lowerBound());
  return true;
}

bool QeGeOffsetCurve3dImpl::hasEndPoint(QeGePoint3d& point) const
{
  if (!m_interval.isBoundedAbove())
    return false;
  point = evalPoint(m_interval.upperBound());
  return true;
}

// Moves the source point sideways by the distance. With normal (0,0,1), tangent direction (1,0,0)
// and distance 2 the shift is (0,2,0), to the left of travel; a negative distance goes to the
// right.
QeGePoint3d QeGeOffsetCurve3dImpl::evalPoint(double param) const
{
  QeGeVector3dArray d;
  const QeGePoint3d p = m_curve->evalPoint(param, 1, d);
  if (d.isEmpty() || d[0].isZeroLength(QeGeContext::gTol))
    return p;
  return p + m_normal.crossProduct(d[0].normal(QeGeContext::gTol)) * m_distance;
}

QeGePoint3d QeGeOffsetCurve3dImpl::evalPoint(double param, int numDeriv, QeGeVector3dArray& derivatives) const
{
  QeGeVector3dArray c;
  // Each derivative of the offset needs one more of the source, because the offset itself already
  // uses the tangent: 0 asks for 1, 1 asks for 2, and 2 or more asks for 3.
  const QeGePoint3d p = m_curve->evalPoint(param, numDeriv < 1 ? 1 : (numDeriv == 1 ? 2 : 3), c);
  // Resized before the references below are bound, since they index up to 2 and a later resize
  // could leave them dangling.
  c.resize(3);
  const QeGeVector3d& c1 = c[0];
  const QeGeVector3d& c2 = c[1];
  const QeGeVector3d& c3 = c[2];
  if (numDeriv >= 1)
    derivatives.resize(static_cast<uint32_t>(numDeriv));
  const double s = c1.length();
  // Has to come before the divisions by s and h, which a vanishing tangent would blow up.
  if (s <= QeGeContext::gTol.equalVector()) {
    // No direction to offset along: the source point and its derivatives.
    for (int k = 0; k < numDeriv; ++k)
      derivatives[static_cast<uint32_t>(k)] = k < 3 ? c[static_cast<uint32_t>(k)] : QeGeVector3d();
    return p;
  }
  const double h = s * s, k = m_distance / s;
  const QeGeVector3d nc1 = m_normal.crossProduct(c1), nc2 = m_normal.crossProduct(c2);
  // The relative growth rate of the tangent's length, s'/s. For a circle of radius 2 offset inward
  // by 1, with C1 = (2,0,0), C2 = (0,2,0) and normal (0,0,1): b = 0, k = 0.5, n x C2 = (-2,0,0),
  // and the first derivative becomes (1,0,0), the speed on radius 1.
  const double b = c1.dotProduct(c2) / h;
  if (numDeriv >= 1)
    derivatives[0] = c1 + (nc2 - nc1 * b) * k;
  if (numDeriv >= 2) {
    // The derivative of k (n x C1) twice over: k' = -k B.
    const double bPrime = ((c1.dotProduct(c3) + c2.dotProduct(c2)) * h - 2.0 * c1.dotProduct(c2) * c1.dotProduct(c2)) / (h * h);
    const QeGeVector3d nc3 = m_normal.crossProduct(c3);
    derivatives[1] = c2 + (nc3 - nc2 * b - nc1 * bPrime - (nc2 - nc1 * b) * b) * k;
    for (int j = 2; j < numDeriv; ++j)
      derivatives[static_cast<uint32_t>(j)] = QeGeVector3d();
  }
  return p + nc1 * k;
}

void QeGeOffsetCurve3dImpl::appendSamplePoints(double fromParam, double toParam, double approxEps,
                                               QeGePoint3dArray& points, QeGeDoubleArray* params) const
{
  QeGeDoubleArray scratch;
  QeGeDoubleArray& ps = params ? *params : scratch;
  // The arrays may already hold entries from earlier calls. Remembering both old lengths keeps
  // those from being moved, and lets points and parameters be paired even if the two arrays
  // started at different sizes.
  const uint32_t firstPoint = points.length(), firstParam = ps.length();
  // approxEps governs the sampling of the source curve; the offset points are then evaluated at
  // the same parameters.
  m_curve->appendSamplePoints(fromParam, toParam, approxEps, points, ps);
  for (uint32_t i = firstPoint, j = firstParam; i < points.length() && j < ps.length(); ++i, ++j)
    points[i] = evalPoint(ps[j]);
}

// ---------------------------------------------------------------------------

bool QeGeCachingCurve3dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kExternalCurve3d || QeGeCurve3dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeCachingCurve3dImpl::type() const { return QeGe::kExternalCurve3d; }

bool QeGeCachingCurve3dImpl::isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const
{
  if (!other || other->type() != type())
    return false;
  // The id kExternalCurve3d does not by itself name this class, so the cast is checked before the
  // sample arrays are compared.
  const auto* o = dynamic_cast<const QeGeCachingCurve3dImpl*>(other);
  if (!o || !m_curve->isEqualTo(*o->m_curve, tol) || m_points.length() != o->m_points.length())
    return false;
  for (uint32_t i = 0; i < m_points.length(); ++i)
    if (!m_points[i].isEqualTo(o->m_points[i], tol))
      return false;
  return sameEntries(m_params, o->m_params) && sameEntries(m_lengths, o->m_lengths);
}

// Finds the piece by bisection, assuming the sample parameters ascend. A t equal to an inner
// sample gives the piece that ends there: with parameters 0, 1, 2, 3 and t = 2 the bounds go
// (0,3), (1,3), (1,2) and the answer is 1.
uint32_t QeGeCachingCurve3dImpl::lookup(double t) const
{
  const uint32_t count = m_points.length();
  if (count == 0)
    throw QeError(QeGe::kDegenerateGeometry);
  // One or two samples leave piece 0 as the sole answer, so t is not looked at.
  if (count <= 2)
    return 0;
  const double tol = QeGeContext::gTol.equalVector();
  if (t < m_params[0] - tol || t > m_params[count - 1] + tol)
    throw QeError(QeGe::kDegenerateGeometry);
  // A t slightly under the first parameter passes the test above; unclamped, it would fail every
  // comparison in the loop and end in the last piece.
  t = std::clamp(t, m_params[0], m_params[count - 1]);
  uint32_t lo = 0, hi = count - 1;
  while (hi > lo + 1) {
    const uint32_t mid = (lo + hi) / 2;
    if (m_params[lo] <= t && t <= m_params[mid])
      hi = mid;
    else
      lo = mid;
  }
  return lo;
}

QeGePoint3d QeGeCachingCurve3dImpl::evalPoint(double param) const
{
  // Called before the size test because it raises when there are no samples, which keeps
  // m_points[0] below valid.
  const uint32_t i = lookup(param);
  if (m_points.length() < 2)
    return m_points[0];
  // Two samples may share a parameter; the piece's first point is returned then, avoiding a
  // division by zero.
  const double span = m_params[i + 1] - m_params[i];
  if (span == 0.0)
    return m_points[i];
  return m_points[i] + (m_points[i + 1] - m_points[i]) * ((param - m_params[i]) / span);
}

QeGePoint3d QeGeCachingCurve3dImpl::evalPoint(double param, int numDeriv, QeGeVector3dArray& derivatives) const
{
  const QeGePoint3d p = evalPoint(param);
  if (numDeriv > 0) {
    derivatives.resize(static_cast<uint32_t>(numDeriv));
    // Cleared explicitly because the caller's array may hold old values. Straight pieces have only
    // a first derivative, chord over parameter span: points 6 apart over parameters 2 to 4 give a
    // vector of length 3.
    for (auto& d : derivatives)
      d = QeGeVector3d();
    if (m_points.length() >= 2) {
      const uint32_t i = lookup(param);
      const double span = m_params[i + 1] - m_params[i];
      if (span != 0.0)
        derivatives[0] = (m_points[i + 1] - m_points[i]) / span;
    }
  }
  return p;
}

// Signed length along the chords: whole pieces between the ends plus a share of each end piece.
// With parameters 0, 1, 3 and chords 2, 4, going from 0.5 to 2 gives 2 * 0.5 / 1 + 4 * 1 / 2 = 3,
// and from 2 to 0.5 gives -3.
double QeGeCachingCurve3dImpl::length(double fromParam, double toParam, const QeGeTolerance&) const
{
  if (m_points.length() < 2)
    return 0.0;
  const uint32_t i = lookup(fromParam), j = lookup(toParam);
  const auto fraction = [&](uint32_t k, double a, double b) {
    const double span = m_params[k + 1] - m_params[k];
    return span == 0.0 ? 0.0 : m_lengths[k] * (b - a) / span;
  };
  if (i == j)
    return fraction(i, fromParam, toParam);
  if (i > j)
    return -length(toParam, fromParam, QeGeContext::gTol);
  double sum = fraction(i, fromParam, m_params[i + 1]) + fraction(j, m_params[j], toParam);
  for (uint32_t k = i + 1; k < j; ++k)
    sum += m_lengths[k];
  return sum;
}

// Walks the chords from the datum, using up len piece by piece, and interpolates in the piece
// where it runs out. With parameters 0, 1, 3, chords 2, 4, datum 0.5 and len 3, the first piece
// uses 1, and the remaining 2 of 4 give 1 + 2 * 2 / 4 = 2. A length beyond the samples stops at
// the end parameter.
double QeGeCachingCurve3dImpl::paramAtLength(double datumParam, double len, bool posParamDir,
                                             const QeGeTolerance&) const
{
  const double c = QeGeContext::gTol.equalVector();
  if (std::fabs(len) <= c || m_points.length() < 2)
    return datumParam;
  uint32_t e = lookup(datumParam);
  const QeGePoint3d p = evalPoint(datumParam);
  const uint32_t count = m_points.length();
  if (posParamDir) {
    double b = p.distanceTo(m_points[e + 1]);
    // The slack c keeps a length that ends on a sample, give or take rounding, in this piece.
    if (len < b + c)
      return b == 0.0 ? m_params[e + 1] : datumParam + len * (m_params[e + 1] - datumParam) / b;
    uint32_t i = e + 1;
    for (;;) {
      if (i + 1 >= count)
        return m_params[count - 1];
      len -= b;
      b = m_lengths[i];
      if (b + c < len) {
        ++i;
        continue;
      }
      return b == 0.0 ? m_params[i] : m_params[i] + len * (m_params[i + 1] - m_params[i]) / b;
    }
  }
  // Mirror of the walk above: e is the sample about to be reached, and the piece behind it has
  // chord m_lengths[e - 1], so e == 0 must be caught before that index is formed.
  double b = p.distanceTo(m_points[e]);
  if (len < b + c)
    return b == 0.0 ? m_params[e] : datumParam - len * (datumParam - m_params[e]) / b;
  for (;;) {
    if (e == 0)
      return m_params[0];
    len -= b;
    b = m_lengths[e - 1];
    if (b + c < len) {
      --e;
      continue;
    }
    return b == 0.0 ? m_params[e] : m_params[e] - len * (m_params[e] - m_params[e - 1]) / b;
  }
}

bool QeGeCachingCurve3dImpl::hasStartPoint(QeGePoint3d& point) const
{
  if (m_points.isEmpty())
    return false;
  point = m_points.first();
  return true;
}

bool QeGeCachingCurve3dImpl::hasEndPoint(QeGePoint3d& point) const
{
  if (m_points.isEmpty())
    return false;
  point = m_points.last();
  return true;
}
