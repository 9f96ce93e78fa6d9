#pragma once

#include "geometry/QeGeArrays.h"

// Knot sequence of a spline (meant to be non-decreasing) with the tolerance
// that decides when two knots are the same.
class QeGeKnotVector
{
public:
  explicit QeGeKnotVector(double tol = 1e-9) : m_tol(tol) {}
  QeGeKnotVector(int count, const double* values, double tol = 1e-9);
  // Shares the array's buffer.
  explicit QeGeKnotVector(const QeGeDoubleArray& knots, double tol = 1e-9) : m_knots(knots), m_tol(tol) {}
  QeGeKnotVector(const QeGeKnotVector&) = default;
  QeGeKnotVector& operator=(const QeGeKnotVector& other);

  QeGeKnotVector& set(int count, const double* values, double tol = 1e-9);
  double tolerance() const { return m_tol; }
  QeGeKnotVector& setTolerance(double tol) { m_tol = tol; return *this; }

  int length() const { return static_cast<int>(m_knots.length()); }
  bool isEmpty() const { return m_knots.isEmpty(); }
  // Index errors raise QeError_InvalidIndex.
  double operator[](int i) const;
  double& operator[](int i);
  // The first and last knots; an empty vector raises QeError_InvalidIndex.
  double startParam() const;
  double endParam() const;

  bool contains(double x) const;
  int append(double x);
  QeGeKnotVector& insert(double x);
  // An index out of range is ignored.
  QeGeKnotVector& removeAt(int i);
  QeGeKnotVector& setLogicalLength(int n);
  double* asArrayPtr();
  const double* getPtr() const { return m_knots.getPtr(); }
  const QeGeDoubleArray& knots() const { return m_knots; }

  QeGeKnotVector& reverse();
  QeGeKnotVector& setRange(double lower, double upper);
  void getDistinctKnots(QeGeDoubleArray& knots, QeGeIntArray* multiplicities = nullptr) const;

private:
  // Index of the first knot >= x by bisection, at least 1 for two knots or more.
  int bisect(double x) const;

  QeGeDoubleArray m_knots;
  double m_tol;
};
