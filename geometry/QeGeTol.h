#pragma once

// Tolerance pair of every geometric comparison. The field order is part of
// the layout: equal-vector first, equal-point second.
class QeGeTolerance
{
public:
  constexpr QeGeTolerance() = default;
  // Arguments in field order: vector tolerance, then point tolerance.
  constexpr QeGeTolerance(double equalVector, double equalPoint)
    : m_equalVector(equalVector), m_equalPoint(equalPoint) {}

  double equalVector() const { return m_equalVector; }
  double equalPoint() const { return m_equalPoint; }
  void setEqualVector(double v) { m_equalVector = v; }
  void setEqualPoint(double v) { m_equalPoint = v; }

private:
  double m_equalVector = 1e-10;
  double m_equalPoint = 1e-10;
};
