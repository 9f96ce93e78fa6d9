/*
 * Keeps a spline's knots in an array and searches, edits and rescales them. The searches halve the
 * array and so need non-decreasing knots; insert and reverse keep that order, while append and
 * writes through the index operator or the raw pointer leave it to the caller. The tolerance
 * matters when knots are matched or grouped, not when they are inserted.
 */
#include "geometry/QeGeKnotVector.h"

#include "kernel/QeError.h"

#include <cmath>
#include <utility>

QeGeKnotVector::QeGeKnotVector(int count, const double* values, double tol) : m_tol(tol)
{
  set(count, values, tol);
}

QeGeKnotVector& QeGeKnotVector::operator=(const QeGeKnotVector& other)
{
  if (this != &other) {
    m_knots = other.m_knots;
    m_tol = other.m_tol;
  }
  return *this;
}

QeGeKnotVector& QeGeKnotVector::set(int count, const double* values, double tol)
{
  m_tol = tol;
  // A count of zero or less, or null values, leaves the vector empty.
  m_knots.clear();
  if (count > 0 && values) {
    m_knots.resize(static_cast<QeGeDoubleArray::size_type>(count));
    double* p = m_knots.asArrayPtr();
    for (int i = 0; i < count; ++i)
      p[i] = values[i];
  }
  return *this;
}

double QeGeKnotVector::operator[](int i) const
{
  if (i < 0 || i >= length())
    throw QeError_InvalidIndex();
  return m_knots[static_cast<QeGeDoubleArray::size_type>(i)];
}

double& QeGeKnotVector::operator[](int i)
{
  if (i < 0 || i >= length())
    throw QeError_InvalidIndex();
  return m_knots[static_cast<QeGeDoubleArray::size_type>(i)];
}

double QeGeKnotVector::startParam() const
{
  if (isEmpty())
    throw QeError_InvalidIndex();
  return m_knots.first();
}

double QeGeKnotVector::endParam() const
{
  if (isEmpty())
    throw QeError_InvalidIndex();
  return m_knots.last();
}

// Keeps k[hi] >= x or hi at the length, and never compares the first knot. For {0, 0, 1, 2} and x
// = 1 hi goes 4, 2 and the answer is 2; a value above the last knot gives the length.
int QeGeKnotVector::bisect(double x) const
{
  const double* k = m_knots.getPtr();
  int lo = 0, hi = length();
  while (lo < hi - 1) {
    const int mid = (lo + hi) / 2;
    if (x <= k[mid])
      hi = mid;
    else
      lo = mid;
  }
  return hi;
}

bool QeGeKnotVector::contains(double x) const
{
  const int n = length();
  if (n == 0)
    return false;
  const double* k = m_knots.getPtr();
  // The nearest knots sit on either side of the bisection point, so two comparisons are enough.
  const int hi = bisect(x);
  // Absolute differences: a value far below the first knot is no knot.
  if (hi > 0 && std::abs(x - k[hi - 1]) < m_tol)
    return true;
  if (hi < n && std::abs(k[hi] - x) < m_tol)
    return true;
  return false;
}

int QeGeKnotVector::append(double x)
{
  return static_cast<int>(m_knots.append(x)) + 1;
}

// Equal knots are not merged: the value goes in as a further multiplicity. Inserting 1.5 into {0,
// 1, 2} puts it at index 2.
QeGeKnotVector& QeGeKnotVector::insert(double x)
{
  const int n = length();
  // The empty test comes first, since first() needs a knot.
  if (n < 2 && (n == 0 || x >= m_knots.first())) {
    m_knots.append(x);
    return *this;
  }
  // Below the first knot the value goes in front, keeping the order.
  const int at = x < m_knots.first() ? 0 : bisect(x);
  m_knots.insertAt(static_cast<QeGeDoubleArray::size_type>(at), x);
  return *this;
}

QeGeKnotVector& QeGeKnotVector::removeAt(int i)
{
  if (i >= 0 && i < length())
    m_knots.removeAt(static_cast<QeGeDoubleArray::size_type>(i));
  return *this;
}

QeGeKnotVector& QeGeKnotVector::setLogicalLength(int n)
{
  m_knots.setLogicalLength(static_cast<QeGeDoubleArray::size_type>(n < 0 ? 0 : n));
  return *this;
}

double* QeGeKnotVector::asArrayPtr()
{
  return isEmpty() ? nullptr : m_knots.asArrayPtr();
}

// Swapping alone would leave the knots descending, so they are negated as well: {0, 1, 3} becomes
// {-3, -1, 0}.
QeGeKnotVector& QeGeKnotVector::reverse()
{
  const int n = length();
  if (n == 0)
    return *this;
  double* k = m_knots.asArrayPtr();
  for (int i = 0; i < n / 2; ++i)
    std::swap(k[i], k[n - 1 - i]);
  for (int i = 0; i < n; ++i)
    k[i] = -k[i];
  return *this;
}

QeGeKnotVector& QeGeKnotVector::setRange(double lower, double upper)
{
  // Written as a negation so that NaN bounds are turned away too; the knots then stay as they are.
  if (!(upper > lower) || isEmpty())
    return *this;
  const double first = m_knots.first(), last = m_knots.last();
  // All knots equal: there is no range to map from.
  if (last == first)
    return *this;
  // Linear map first -> lower, last -> upper. Moving {2, 3, 6} to [0, 1] gives s = 0.25, o = -0.5
  // and the knots {0, 0.25, 1}.
  const double s = (upper - lower) / (last - first);
  const double o = lower - first * s;
  double* k = m_knots.asArrayPtr();
  for (int i = 0, n = length(); i < n; ++i)
    k[i] = s * k[i] + o;
  return *this;
}

// An empty vector returns before the outputs are cleared, so they keep their old content.
void QeGeKnotVector::getDistinctKnots(QeGeDoubleArray& out, QeGeIntArray* mult) const
{
  const int n = length();
  if (n == 0)
    return;
  const double* k = m_knots.getPtr();
  out.clear();
  if (mult)
    mult->clear();
  double lastKnot = k[0];
  out.append(lastKnot);
  int run = 1;
  for (int i = 1; i < n; ++i) {
    // Measured from the first knot of the run, so small steps cannot add up: with tolerance 0.1,
    // {0, 0.08, 0.16} gives the knots {0, 0.16} and the multiplicities {2, 1}.
    const double d = k[i] - lastKnot;
    if (d > m_tol || d < -m_tol) {
      lastKnot = k[i];
      out.append(lastKnot);
      if (mult)
        mult->append(run);
      run = 1;
    } else {
      ++run;
    }
  }
  // The loop records a run when the next one starts, which leaves the last run to be written here.
  if (mult)
    mult->append(run);
}
