/*
 * Builds, compares and intersects intervals whose two ends can each be open, by keeping a flag
 * beside each bound. The setters with a value switch flags on, and set() without arguments
 * switches both off. A bound is tested against a value or another bound for containment and
 * intersection just when its flag is on. The tolerance widens contains but plays no part in
 * equality or intersection.
 */
#include "geometry/QeGeInterval.h"

#include <cmath>

QeGeInterval& QeGeInterval::operator=(const QeGeInterval& other)
{
  if (this != &other) {
    m_tol = other.m_tol;
    m_upper = other.m_upper;
    m_lower = other.m_lower;
    m_boundedAbove = other.m_boundedAbove;
    m_boundedBelow = other.m_boundedBelow;
  }
  return *this;
}

QeGeInterval& QeGeInterval::set(double lower, double upper)
{
  m_lower = lower;
  m_upper = upper;
  m_boundedAbove = m_boundedBelow = true;
  return *this;
}

QeGeInterval& QeGeInterval::set()
{
  m_lower = m_upper = 0.0;
  m_boundedAbove = m_boundedBelow = false;
  return *this;
}

QeGeInterval& QeGeInterval::setUpper(double x)
{
  m_upper = x;
  m_boundedAbove = true;
  return *this;
}

QeGeInterval& QeGeInterval::setLower(double x)
{
  m_lower = x;
  m_boundedBelow = true;
  return *this;
}

bool QeGeInterval::contains(double x) const
{
  return (!m_boundedBelow || x >= m_lower - m_tol) && (!m_boundedAbove || x <= m_upper + m_tol);
}

// Uses a fixed 1e-10 and neither interval's tolerance. The bounds of open ends can be compared as
// well, because an open end holds 0.
bool QeGeInterval::isEqualTo(const QeGeInterval& other) const
{
  return m_boundedAbove == other.m_boundedAbove && m_boundedBelow == other.m_boundedBelow &&
         std::fabs(m_lower - other.m_lower) <= 1e-10 && std::fabs(m_upper - other.m_upper) <= 1e-10;
}

// Leaves result untouched when it returns false. The tests for a gap are exact, so [0, 5] and [5,
// 9] meet in [5, 5].
bool QeGeInterval::intersectWith(const QeGeInterval& other, QeGeInterval& result) const
{
  if (m_boundedAbove && other.m_boundedBelow && other.m_lower > m_upper)
    return false;
  if (m_boundedBelow && other.m_boundedAbove && m_lower > other.m_upper)
    return false;
  // Read everything first: the result may be one of the operands.
  const QeGeInterval a(*this), b(other);
  // Opens both ends, so an end that neither operand bounds stays open; the tolerance of result is
  // kept.
  result.set();
  if (a.m_boundedAbove && b.m_boundedAbove)
    result.setUpper(a.m_upper <= b.m_upper ? a.m_upper : b.m_upper);
  else if (a.m_boundedAbove)
    result.setUpper(a.m_upper);
  else if (b.m_boundedAbove)
    result.setUpper(b.m_upper);
  if (a.m_boundedBelow && b.m_boundedBelow)
    result.setLower(a.m_lower >= b.m_lower ? a.m_lower : b.m_lower);
  else if (a.m_boundedBelow)
    result.setLower(a.m_lower);
  else if (b.m_boundedBelow)
    result.setLower(b.m_lower);
  return true;
}
