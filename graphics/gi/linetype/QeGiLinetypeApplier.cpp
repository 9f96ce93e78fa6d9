/*
 * Lays a dash pattern along one curve. setLinetype() stores and prepares the pattern; apply() then
 * measures the curve, has repetitions() settle the count, scale and start offset, and lets walk()
 * report the elements to the taker. A pattern that cannot be laid is replaced by one dash or dot
 * for the whole curve, or by nothing if it has no dash. The curve, the taker and the layout sit in
 * members that the next apply() overwrites, so calls on one object must not overlap. Curve and
 * taker are borrowed and must outlive the call.
 */
#include "graphics/gi/linetype/QeGiLinetypeApplier.h"

#include <cmath>

#include "geometry/QeGeContext.h"
#include "geometry/QeGeInterval.h"
#include "geometry/QeGeTol.h"
#include "graphics/gi/QeGiModule.h"
#include "kernel/QeError.h"

QE_GI_DEFINE_MEMBERS(QeGiLinetypeApplier, QeRxObject, kQeGiClassLinetypeApplier)

namespace {
constexpr double kTol = 1e-10;
constexpr std::uint16_t kShapeOrText = QeLinetypeDash::kText | QeLinetypeDash::kShape;
}  // namespace

QeRxClass* QeGiLinetypeApplierImpl::classDescriptor() const { return qegiClassAt(kQeGiClassLinetypeApplier); }

QeRxObject* QeGiLinetypeApplierImpl::queryProtocol(const QeRxClass* pClass) const {
  if (QeRxObject* answer = QeRxQueryOwnProtocol(this, qegiClassAt(kQeGiClassLinetypeApplier), pClass))
    return answer;
  return QeGiLinetypeApplier::queryProtocol(pClass);
}

void QeGiLinetypeApplierImpl::setLinetype(const QeGiLinetype& linetype, double scale) {
  setLinetypeNoFixup(linetype, scale);
  const std::vector<QeLinetypeDash>& dashes = m_linetype.dashes();
  if (dashes.empty()) {
    if (const std::vector<QeLinetypeDash>* shared = qegiSharedDashes()) {
      for (const QeLinetypeDash& d : *shared) m_linetype.appendDash(d);
      m_linetype.invalidateLength();
      return;
    }
  }
  // A pattern of gaps (and shapes in them) would lay nothing visible: it
  // starts with a dot.
  bool onlyGaps = true;
  // The last element is left out of the test: {-0.5, 1} becomes {0, -0.5, 1}, and a pattern of one
  // element gets a dot before it whatever its length.
  for (std::size_t i = 0; i + 1 < dashes.size() && onlyGaps; ++i) {
    const QeLinetypeDash& d = dashes[i];
    onlyGaps = d.length < 0.0 || ((d.flags & QeLinetypeDash::kShape) && std::fabs(d.length) <= kTol);
  }
  if (!onlyGaps) return;
  const std::vector<QeLinetypeDash> kept = dashes;
  m_linetype.clearDashes();
  m_linetype.appendDash(QeLinetypeDash());
  for (const QeLinetypeDash& d : kept) m_linetype.appendDash(d);
  m_linetype.invalidateLength();
}

void QeGiLinetypeApplierImpl::setLinetypeNoFixup(const QeGiLinetype& linetype, double scale) {
  m_linetype = linetype;
  m_scale = scale;
  m_patternValid = false;
}

// Computes the length and the break flag once per pattern. Both are unscaled, so setScale() can
// leave the cached result standing; a new pattern must clear m_patternValid.
void QeGiLinetypeApplierImpl::preparePattern() const {
  if (m_patternValid) return;
  double sum = 0.0;
  bool breaks = false;
  const std::vector<QeLinetypeDash>& dashes = m_linetype.dashes();
  for (auto it = dashes.rbegin(); it != dashes.rend(); ++it) {
    sum += std::fabs(it->length);
    if (it->length < 0.0 || (it->flags & kShapeOrText)) breaks = true;
  }
  m_patternLength = sum;
  // A stored length unlike the sum is the pattern's own (a record may
  // keep one longer than its dashes).
  if (m_linetype.flags() & QeGiLinetype::kLengthCurrent) {
    // Dashes of 1 and -0.5 sum to 1.5; a stored length of 2 wins over that, while a stored 0 is
    // ignored.
    const double stored = m_linetype.storedPatternLength();
    if (std::fabs(stored - sum) > kTol && stored > kTol) m_patternLength = stored;
  }
  m_hasBreaks = breaks;
  m_patternValid = true;
}

double QeGiLinetypeApplierImpl::patternLength() const {
  preparePattern();
  return m_patternLength * m_scale;
}

// Compares unscaled lengths, so the answer does not depend on the scale.
bool QeGiLinetypeApplierImpl::hasDashes() const {
  for (const QeLinetypeDash& d : m_linetype.dashes())
    if (d.length > kTol) return true;
  return false;
}

// Positions at or beyond either end give the exact bounds without measuring, so rounding in walk()
// cannot yield a parameter outside the curve.
double QeGiLinetypeApplierImpl::paramAt(double position) const {
  if (position <= 0.0) return m_lower;
  if (position >= m_curveLength) return m_upper;
  const QeGeTolerance tol = m_tolerance > 0.0 ? QeGeTolerance(m_tolerance, m_tolerance) : QeGeContext::gTol;
  const double param = m_curve->paramAtLength(m_lower, position, true, tol);
  return param > m_upper ? m_upper : param;
}

// Fills m_repetitions, m_effectiveScale and m_startOffset for walk(), which may run only after
// this returned true. A pattern without a gap, shape or text is refused, since it would look like
// the plain curve.
bool QeGiLinetypeApplierImpl::repetitions(double length) {
  if (m_upper - kTol < m_lower) return false;
  preparePattern();
  if (!m_hasBreaks) return false;
  const double g = m_scale * m_patternLength;
  if (g <= kTol || g > length) return false;
  if (m_fit) {
    // Rounds to the nearest count and stretches to suit: length 10 with a pattern of 1.5 gives 7
    // repetitions and a scale factor of 10 / 10.5, about 0.952. The check above has already
    // refused a curve shorter than one pattern.
    const double m = std::floor(length / g + 0.5);
    if (m > kMaxRepetitions || m < 1.0) return false;
    m_repetitions = static_cast<std::int64_t>(m);
    m_effectiveScale = m_scale * length / (m * g);
    m_startOffset = 0.0;
    return true;
  }
  // The tolerance keeps a quotient such as 5.99999999995 from losing a repetition.
  const double m = std::floor(length / g + kTol);
  if (m > kMaxRepetitions || m < 1.0) return false;
  m_repetitions = static_cast<std::int64_t>(m);
  m_effectiveScale = m_scale;
  const double t = m_effectiveScale * m_linetype.dashAt(0).length;
  // Splits what is left over between both ends. For dashes {1, -0.5} on length 10, g is 1.5, m is
  // 6 and u is (10 - (9 - 1)) / 2 = 1: the first dash is 1 long, and a closing dash of 1 runs from
  // 9 to 10.
  const double u = (length - (m * g - t)) / 2.0;
  // A pattern starting with a dot gets a negative offset, whose size is the first and last gap.
  // For {0, -1} on length 10.4 it is -(10.4 - (10 - 2)) / 2 = -1.2.
  if (t > 0.0)
    m_startOffset = u;
  else if (t == 0.0)
    m_startOffset = -(length - (m * g - 2.0 * std::fabs(m_effectiveScale * m_linetype.dashAt(1).length))) / 2.0;
  else
    m_startOffset = u < 0.0 ? t + u : u;
  return true;
}

bool QeGiLinetypeApplierImpl::apply(const QeGeCurve3d& curve, SegTaker& taker, std::int32_t closure) {
  QeGeInterval interval;
  curve.getInterval(interval);
  if (!interval.isBounded()) throw QeError(eQeDegenerateGeometry);
  m_curve = &curve;
  m_taker = &taker;
  m_lower = interval.lowerBound();
  m_upper = interval.upperBound();
  if (closure == kAskCurve)
    m_fit = curve.isClosed(QeGeTolerance(kTol, kTol));
  else if (closure == kClosed)
    m_fit = true;
  else if (closure == kOpen)
    m_fit = false;
  // A curve whose parameter range has collapsed is not measured; it ends as a single dot below if
  // the pattern has a dash.
  m_curveLength = m_upper - kTol < m_lower ? 0.0 : curve.length(m_lower, m_upper, QeGeTolerance(kTol, kTol));
  if (repetitions(m_curveLength)) {
    walk(m_curveLength);
    return true;
  }
  if (!hasDashes()) return false;
  if (m_upper - m_lower > kTol)
    taker.addDash(m_lower, m_upper);
  else
    taker.addDot(m_lower);
  return true;
}

// Positions are lengths along the curve from its lower bound, turned into
// parameters only where an element is reported.
void QeGiLinetypeApplierImpl::walk(double length) {
  const std::vector<QeLinetypeDash>& dashes = m_linetype.dashes();
  const std::size_t n = dashes.size();
  const double e = m_effectiveScale;
  double offset = m_startOffset;
  const bool firstIsGap = dashes[0].length < 0.0;
  double pos = 0.0, last = 0.0;
  std::int64_t counter = 0;
  // Cuts an element that overshoots the curve's end back to it; an overshoot within the tolerance
  // is left for paramAt() to settle.
  auto clamp = [&](double p) { return p > length + kTol ? length : p; };
  for (std::int64_t rep = 0; rep < m_repetitions; ++rep) {
    for (std::size_t i = 0; i < n; ++i) {
      // The taker is asked about aborting at every tenth element only.
      if (++counter % 10 == 0 && m_taker->isAborted()) return;
      const QeLinetypeDash& d = dashes[i];
      const double h = pos;
      const bool first = rep == 0 && i == 0;
      // The leading dash takes the offset as its length instead of its own.
      if (first && offset > 0.0) {
        pos = clamp(pos + offset);
        if (pos > last) m_taker->addDash(paramAt(last), paramAt(pos));
      } else if (first && d.length < 0.0 && offset < 0.0) {
        pos = clamp(pos - offset);
        offset = -offset;
      } else if (rep == m_repetitions - 1 && i == n - 1 && offset < 0.0) {
        // The last gap is skipped because the step after the loop lays it with the offset's
        // length.
        continue;
      } else if (rep == 0 && i == 1 && offset < 0.0) {
        // The gap after the opening dot is widened to the offset: 1.2 in place of 1 for {0, -1} on
        // length 10.4.
        pos = clamp(pos - offset);
      } else {
        const double t = e * d.length;
        if (t > 0.0) {
          pos = clamp(pos + t);
          if (pos > last) m_taker->addDash(paramAt(last), paramAt(pos));
        } else if (t < 0.0) {
          pos = clamp(pos - t);
        } else {
          // A dot directly behind a dash would touch its end, so it is dropped. The first element
          // of a later repetition looks back to the pattern's last one.
          const QeLinetypeDash* before = i > 0 ? &dashes[i - 1] : (rep > 0 ? &dashes[n - 1] : nullptr);
          if (!(before && e * before->length > 0.0) && h <= length + kTol) m_taker->addDot(paramAt(h));
        }
      }
      // Comes after the position has moved, so a shape or text sits at the end of its element. A
      // copy is scaled, leaving the stored pattern unchanged for the next curve.
      if ((d.flags & kShapeOrText) && pos <= length + kTol) {
        QeLinetypeDash scaled = d;
        scaled.shapeScale *= e;
        scaled.offset.x *= e;
        scaled.offset.y *= e;
        m_taker->addShape(paramAt(pos), scaled);
      }
      last = pos;
    }
    if (pos >= length) break;
  }
  // Closes the pattern at the far end: a positive offset adds a dash, a negative one a gap and a
  // dot. A fitted curve has offset 0 and needs neither.
  if (offset > 0.0) {
    pos = clamp(pos + offset * (firstIsGap ? 2.0 : 1.0));
    if (pos > last) m_taker->addDash(paramAt(last), paramAt(pos));
  } else if (offset < 0.0) {
    pos = clamp(pos - offset);
    m_taker->addDot(paramAt(pos));
  }
}
