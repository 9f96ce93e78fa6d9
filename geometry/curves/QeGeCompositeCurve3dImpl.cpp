/*
 * Joins a list of curves end to end and gives the chain one parameter, the length travelled from
 * its start. Cached lengths and intervals of the pieces serve to translate between this parameter
 * and the parameter of a single piece, and evaluation, projection and sampling go through that
 * translation. The caches are valid only while the pieces stay unchanged, so code that replaces or
 * alters them must call recompute afterwards. Some entry points share the caller's curves and
 * others copy them, which decides who sees later changes.
 */
#include "geometry/curves/QeGeCompositeCurve3dImpl.h"

#include "geometry/QeGeCurve3d.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// A new public curve holding a copy of the curve's implementation.
std::shared_ptr<QeGeCurve3d> copyOf(const QeGeCurve3d& curve)
{
  return std::make_shared<QeGeCurve3d>(curve.impl()->copy());
}
} // namespace

// Shares the curves with the caller. Transforming or reversing the composite changes the caller's
// curves too, and a change made to them from outside leaves the cached lengths stale.
QeGeCompositeCurve3dImpl::QeGeCompositeCurve3dImpl(const QeGeCurve3dSharedPtrArray& curves) : m_curves(curves)
{
  recompute();
}

// Copies each piece, so the two composites are independent. The caches are copied instead of
// recomputed, because recompute would discard an interval given by setInterval.
QeGeCompositeCurve3dImpl::QeGeCompositeCurve3dImpl(const QeGeCompositeCurve3dImpl& other)
  : QeGeCurve3dImpl(other), m_lengths(other.m_lengths), m_intervals(other.m_intervals), m_interval(other.m_interval)
{
  for (const auto& c : other.m_curves)
    m_curves.append(copyOf(*c));
}

QeGeCompositeCurve3dImpl& QeGeCompositeCurve3dImpl::operator=(const QeGeCompositeCurve3dImpl& other)
{
  if (this == &other)
    return *this;
  // The copies are complete before any member changes, so an exception while copying leaves this
  // curve as it was.
  QeGeCurve3dSharedPtrArray copies;
  for (const auto& c : other.m_curves)
    copies.append(copyOf(*c));
  m_curves = copies;
  m_lengths = other.m_lengths;
  m_intervals = other.m_intervals;
  m_interval = other.m_interval;
  return *this;
}

bool QeGeCompositeCurve3dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kCompositeCrv3d || QeGeCurve3dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeCompositeCurve3dImpl::type() const { return QeGe::kCompositeCrv3d; }

QeGeEntity3dImpl* QeGeCompositeCurve3dImpl::copy() const { return new QeGeCompositeCurve3dImpl(*this); }

const QeGeCurve3d& QeGeCompositeCurve3dImpl::segment(int i) const
{
  // Checked before the cast, which would turn -1 into a huge index. The upper limit is left to
  // at().
  if (i < 0)
    throw QeError_InvalidIndex();
  return *m_curves.at(static_cast<uint32_t>(i));
}

// Refreshes the caches from the pieces and resets the interval to run from 0 to the total length,
// replacing one set by setInterval. Pieces of length 3 and 4 give 0 to 7.
void QeGeCompositeCurve3dImpl::recompute()
{
  const uint32_t n = m_curves.length();
  m_lengths.resize(n);
  m_intervals.resize(n);
  double total = 0.0;
  for (uint32_t i = 0; i < n; ++i) {
    QeGeInterval interval(1e-12);
    m_curves[i]->getInterval(interval);
    m_intervals[i] = interval;
    // An unbounded piece has no length; it is reported and, if the report returns, counts as zero.
    if (!interval.isBounded()) {
      qeGeReportError(QeGe::kInvalidInput);
      m_lengths[i] = 0.0;
      continue;
    }
    const QeGeTolerance tol(QeGeContext::gTol.equalPoint(), QeGeContext::gTol.equalPoint());
    m_lengths[i] = m_curves[i]->length(interval.lowerBound(), interval.upperBound(), tol);
    total += m_lengths[i];
  }
  m_interval = QeGeInterval(0.0, total, 0.0);
}

// Pieces are compared in order with the caller's tolerance, but the cached numbers with a fixed
// 1e-10. The same chain limited to another interval is therefore unequal.
bool QeGeCompositeCurve3dImpl::isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const
{
  if (!other || other->type() != type())
    return false;
  const auto* o = static_cast<const QeGeCompositeCurve3dImpl*>(other);
  if (m_curves.length() != o->m_curves.length() || m_lengths.length() != o->m_lengths.length() ||
      m_intervals.length() != o->m_intervals.length())
    return false;
  for (uint32_t i = 0; i < m_curves.length(); ++i)
    if (!m_curves[i]->isEqualTo(*o->m_curves[i], tol))
      return false;
  for (uint32_t i = 0; i < m_lengths.length(); ++i)
    if (std::fabs(m_lengths[i] - o->m_lengths[i]) > 1e-10)
      return false;
  for (uint32_t i = 0; i < m_intervals.length(); ++i)
    if (std::fabs(m_intervals[i].lowerBound() - o->m_intervals[i].lowerBound()) > 1e-10 ||
        std::fabs(m_intervals[i].upperBound() - o->m_intervals[i].upperBound()) > 1e-10)
      return false;
  return std::fabs(m_interval.lowerBound() - o->m_interval.lowerBound()) <= 1e-10 &&
         std::fabs(m_interval.upperBound() - o->m_interval.upperBound()) <= 1e-10;
}

QeGeEntity3dImpl& QeGeCompositeCurve3dImpl::transformBy(const QeGeMatrix3d& m)
{
  for (auto& c : m_curves)
    c->transformBy(m);
  // Scaling changes the lengths, so the caches must be rebuilt.
  recompute();
  return *this;
}

// The order of the pieces and the direction of each one must both be reversed, or the ends would
// no longer meet.
QeGeCurve3dImpl& QeGeCompositeCurve3dImpl::reverseParam()
{
  QeGeCurve3dSharedPtrArray reversed;
  for (uint32_t i = m_curves.length(); i-- > 0;)
    reversed.append(m_curves[i]);
  m_curves = reversed;
  for (auto& c : m_curves)
    c->reverseParam();
  recompute();
  return *this;
}

// Stores the interval without trimming the pieces or checking it against the total length.
bool QeGeCompositeCurve3dImpl::setInterval(const QeGeInterval& interval)
{
  if (!interval.isBounded())
    return false;
  m_interval = interval;
  return true;
}

// On a closed chain, moves the parameter by whole periods into the range; an open chain returns it
// unchanged. With period 7 and range 0 to 7, 16 becomes 2 and -1 becomes 6, while 7 itself stays.
double QeGeCompositeCurve3dImpl::wrapped(double param, const QeGeInterval& range) const
{
  if (!isClosed(QeGeTolerance(1e-5, 1e-5)))
    return param;
  const double period = m_interval.upperBound() - m_interval.lowerBound();
  // Written as a negation so that a NaN period is refused as well as a zero or negative one.
  if (!(period > 0.0))
    return param;
  // Whole periods at once: a far parameter cannot spin.
  if (param < range.lowerBound())
    param += std::ceil((range.lowerBound() - param) / period) * period;
  if (param > range.upperBound())
    param -= std::ceil((param - range.upperBound()) / period) * period;
  return param;
}

// Walks the cached lengths to find the piece holding the parameter, then turns the remaining
// length into that piece's own parameter. With lengths 3 and 4, 5 lies 2 along the second piece. A
// joint belongs to the earlier piece, so 3 is the end of the first.
double QeGeCompositeCurve3dImpl::globalToLocalParam(double param, int& index) const
{
  index = 0;
  double total = 0.0;
  // Summed afresh because m_interval may have been narrowed and need not span the whole chain.
  for (const double len : m_lengths)
    total += len;
  const double p = wrapped(param, QeGeInterval(0.0, total));
  const uint32_t n = m_curves.length();
  if (n == 0) {
    qeGeReportError(QeGe::kInvalidInput);
    return 0.0;
  }
  double before = 0.0;
  uint32_t chosen = n;
  for (uint32_t i = 0; i < n; ++i) {
    double end = before + m_lengths[i];
    // The slack on the last piece accepts a parameter that rounding put slightly past the end.
    if (i + 1 == n)
      end += QeGeContext::gTol.equalPoint();
    if (p <= end) {
      chosen = i;
      break;
    }
    before += m_lengths[i];
  }
  if (chosen == n) {
    qeGeReportError(QeGe::kInvalidInput);
    return 0.0;
  }
  // A piece without length cannot carry a parameter, so the next one is taken. The length passed
  // so far stays right, since the skipped pieces add nothing.
  while (m_lengths[chosen] == 0.0 && chosen + 1 < n)
    ++chosen;
  index = static_cast<int>(chosen);
  const QeGeTolerance tol(QeGeContext::gTol.equalPoint(), QeGeContext::gTol.equalPoint());
  return m_curves[chosen]->paramAtLength(m_intervals[chosen].lowerBound(), p - before, true, tol);
}

// Inverse of globalToLocalParam: with lengths 3 and 4, a point 2 along piece 1 gives 5.
double QeGeCompositeCurve3dImpl::localToGlobalParam(double param, int index) const
{
  if (index < 0 || static_cast<uint32_t>(index) >= m_curves.length())
    throw QeError_InvalidIndex();
  double sum = 0.0;
  for (int i = 0; i < index; ++i)
    sum += m_lengths[static_cast<uint32_t>(i)];
  const QeGeTolerance tol(QeGeContext::gTol.equalPoint(), QeGeContext::gTol.equalPoint());
  const uint32_t k = static_cast<uint32_t>(index);
  // The cap keeps a parameter beyond the end of the piece from reaching into the next one.
  return sum + std::min(m_curves[k]->length(m_intervals[k].lowerBound(), param, tol), m_lengths[k]);
}

// Projects the point on each piece and keeps the nearest result. The strict comparison lets the
// earlier piece win at a shared joint. An empty chain ends in the index exception of
// localToGlobalParam.
double QeGeCompositeCurve3dImpl::paramOf(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  double best = std::numeric_limits<double>::max(), bestParam = 0.0;
  int bestIndex = 0;
  for (uint32_t i = 0; i < m_curves.length(); ++i) {
    const double t = m_curves[i]->paramOf(point, tol);
    const double d = point.distanceTo(m_curves[i]->evalPoint(t));
    if (d < best) {
      best = d;
      bestParam = t;
      bestIndex = static_cast<int>(i);
    }
  }
  return wrapped(localToGlobalParam(bestParam, bestIndex), m_interval);
}

// The parameter is itself a length, so no piece has to be consulted.
double QeGeCompositeCurve3dImpl::length(double fromParam, double toParam, const QeGeTolerance&) const
{
  return toParam - fromParam;
}

double QeGeCompositeCurve3dImpl::paramAtLength(double datumParam, double len, bool posParamDir,
                                               const QeGeTolerance&) const
{
  return posParamDir ? datumParam + len : datumParam - len;
}

bool QeGeCompositeCurve3dImpl::hasStartPoint(QeGePoint3d& point) const
{
  return !m_curves.isEmpty() && m_curves.first()->hasStartPoint(point);
}

bool QeGeCompositeCurve3dImpl::hasEndPoint(QeGePoint3d& point) const
{
  return !m_curves.isEmpty() && m_curves.last()->hasEndPoint(point);
}

QeGePoint3d QeGeCompositeCurve3dImpl::evalPoint(double param, int numDeriv, QeGeVector3dArray& derivatives) const
{
  int index = 0;
  const double local = globalToLocalParam(param, index);
  return static_cast<const QeGeCurve3dImpl*>(segment(index).impl())->evalPoint(local, numDeriv, derivatives);
}

QeGePoint3d QeGeCompositeCurve3dImpl::evalPoint(double param) const
{
  int index = 0;
  const double local = globalToLocalParam(param, index);
  return segment(index).evalPoint(local);
}

// Samples the rest of the first piece, whole pieces between, and the last piece up to its local
// end. Points at the joints are not merged here, and a range that runs backwards after translation
// appends nothing.
void QeGeCompositeCurve3dImpl::appendSamplePoints(double fromParam, double toParam, double approxEps,
                                                  QeGePoint3dArray& points, QeGeDoubleArray* params) const
{
  int i0 = 0, i1 = 0;
  const double a = globalToLocalParam(fromParam, i0);
  const double b = globalToLocalParam(toParam, i1);
  const auto sample = [&](int i, double from, double to) {
    // The caller's array may already hold values. Only those added from this position on are local
    // to the piece and need translating.
    const uint32_t first = params ? params->length() : 0;
    static_cast<const QeGeCurve3dImpl*>(segment(i).impl())->appendSamplePoints(from, to, approxEps, points, params);
    if (params)
      for (uint32_t k = first; k < params->length(); ++k)
        (*params)[k] = localToGlobalParam((*params)[k], i);
  };
  if (i0 < i1) {
    sample(i0, a, m_intervals[static_cast<uint32_t>(i0)].upperBound());
    for (int i = i0 + 1; i < i1; ++i)
      sample(i, m_intervals[static_cast<uint32_t>(i)].lowerBound(), m_intervals[static_cast<uint32_t>(i)].upperBound());
    sample(i1, m_intervals[static_cast<uint32_t>(i1)].lowerBound(), b);
  } else if (i0 == i1 && b >= a) {
    sample(i0, a, b);
  }
}

// Stores copies, so the caller keeps its curves. The list is built before m_curves is replaced, so
// the pointers may refer to pieces of this very chain.
QeGeCompositeCurve3dImpl& QeGeCompositeCurve3dImpl::setCurveList(const QeGeCurve3d* const* curves, int count)
{
  QeGeCurve3dSharedPtrArray list;
  for (int i = 0; i < count; ++i)
    list.append(copyOf(*curves[i]));
  m_curves = list;
  recompute();
  return *this;
}

// Shares the curves instead of copying them, with the same consequences as in the constructor from
// a list.
QeGeCompositeCurve3dImpl& QeGeCompositeCurve3dImpl::setCurveList(const QeGeCurve3dSharedPtrArray& curves)
{
  m_curves = curves;
  recompute();
  return *this;
}
