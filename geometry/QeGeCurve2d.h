#pragma once

#include "geometry/QeGeArrays.h"
#include "geometry/QeGeEntity2d.h"
#include "geometry/QeGeInterval.h"

class QeGeCurve2d : public QeGeEntity2d
{
public:
  using QeGeEntity2d::QeGeEntity2d;

  void getInterval(QeGeInterval& interval) const;
  QeGePoint2d evalPoint(double param) const;
  double paramOf(const QeGePoint2d& point, const QeGeTolerance& tol = QeGeContext::gTol) const;
  double distanceTo(const QeGePoint2d& point, const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool isClosed(const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool hasStartPoint(QeGePoint2d& point) const;
  bool hasEndPoint(QeGePoint2d& point) const;
  double length(double fromParam, double toParam, const QeGeTolerance& tol = QeGeContext::gTol) const;
  // Over the whole interval; an interval not bounded on both sides is
  // reported (code 3) first.
  double length(const QeGeTolerance& tol = QeGeContext::gTol) const;
  // Clears both arrays, then appends.
  void getSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint2dArray& points,
                       QeGeDoubleArray& params) const;
  void appendSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint2dArray& points,
                          QeGeDoubleArray& params) const;
  void appendSamplePoints(const QeGeInterval& interval, double approxEps, QeGePoint2dArray& points,
                          QeGeDoubleArray& params) const;

protected:
  QeGeCurve2d() = default;
};
