/*
 * Keeps a pattern's total length cached beside its dashes, with a flag bit telling whether
 * patternLength() may return it or must sum again.
 */
#include "graphics/gi/QeGiLinetype.h"

#include <cmath>

#include "kernel/QeError.h"

double QeGiLinetype::patternLength() const {
  if (m_flags & kLengthCurrent) return m_patternLength;
  double sum = 0.0;
  // Gaps count by their size: 0.5, -0.25 and 0 give 0.75.
  for (auto it = m_dashes.rbegin(); it != m_dashes.rend(); ++it) sum += std::fabs(it->length);
  m_patternLength = sum;
  m_flags |= kLengthCurrent;
  return sum;
}

void QeGiLinetype::setPatternLength(double x) {
  m_patternLength = x;
  // A length near zero is stored but not trusted, so the next patternLength() sums the dashes.
  if (std::fabs(x) > 1e-10)
    m_flags |= kLengthCurrent;
  else
    m_flags &= ~kLengthCurrent;
}

const QeLinetypeDash& QeGiLinetype::dashAt(int i) const {
  if (i < 0 || i >= numDashes()) throw QeError(eQeInvalidIndex);
  return m_dashes[static_cast<size_t>(i)];
}

QeLinetypeDash& QeGiLinetype::dashAt(int i) {
  if (i < 0 || i >= numDashes()) throw QeError(eQeInvalidIndex);
  return m_dashes[static_cast<size_t>(i)];
}

void QeGiLinetype::setDashLengthAt(int i, double length) {
  // Cleared before the index check, so a bad index throws with the length already stale.
  m_flags &= ~kLengthCurrent;
  QeLinetypeDash dash;
  dash.length = length;
  dashAt(i) = dash;
}

void QeGiLinetype::setNumDashes(int n) { m_dashes.resize(n > 0 ? static_cast<size_t>(n) : 0); }

void QeGiLinetype::appendDash(const QeLinetypeDash& dash) {
  m_dashes.push_back(dash);
  m_flags &= ~kLengthCurrent;
}
