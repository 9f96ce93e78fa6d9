/*
 * Holds a lower and an upper bound, each with a flag that says whether it counts, and the
 * tolerance that contains allows at both ends. A default interval is open on both sides. The
 * setters return the object, so calls can be chained.
 */
#pragma once

// Parameter interval of curves and surfaces, with its own tolerance.
class QeGeInterval
{
public:
  explicit QeGeInterval(double tol = 1e-12) : m_tol(tol) {}
  QeGeInterval(double lower, double upper, double tol = 1e-12)
    : m_tol(tol), m_upper(upper), m_lower(lower), m_boundedAbove(true), m_boundedBelow(true) {}
  QeGeInterval(const QeGeInterval&) = default;
  QeGeInterval& operator=(const QeGeInterval& other);

  QeGeInterval& set(double lower, double upper);
  QeGeInterval& set();
  QeGeInterval& setUpper(double x);
  QeGeInterval& setLower(double x);
  QeGeInterval& setTolerance(double t) { m_tol = t; return *this; }

  void getBounds(double& lower, double& upper) const { lower = m_lower; upper = m_upper; }
  // Reads 0 for an open end, so ask isBoundedBelow first.
  double lowerBound() const { return m_lower; }
  double upperBound() const { return m_upper; }
  double tolerance() const { return m_tol; }
  bool isBounded() const { return m_boundedAbove && m_boundedBelow; }
  bool isBoundedBelow() const { return m_boundedBelow; }
  bool isBoundedAbove() const { return m_boundedAbove; }
  // Also true when just one end is open.
  bool isUnBounded() const { return !isBounded(); }
  // -1 stands for an interval open at either end. Bounds are stored unsorted, so a reversed pair
  // gives a negative length too.
  double length() const { return isBounded() ? m_upper - m_lower : -1.0; }
  bool contains(double x) const;
  bool isEqualTo(const QeGeInterval& other) const;
  bool operator==(const QeGeInterval& other) const { return isEqualTo(other); }
  bool operator!=(const QeGeInterval& other) const { return !isEqualTo(other); }
  bool intersectWith(const QeGeInterval& other, QeGeInterval& result) const;

private:
  double m_tol;
  double m_upper = 0.0;
  double m_lower = 0.0;
  bool m_boundedAbove = false;
  bool m_boundedBelow = false;
};
