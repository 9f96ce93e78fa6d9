#pragma once

#include "geometry/QeGeEntity2d.h"

class QeGeCurve2d;

// A parameter on a public 2D curve (the curve is kept by pointer).
class QeGePointOnCurve2d : public QeGeEntity2d
{
public:
  QeGePointOnCurve2d();
  explicit QeGePointOnCurve2d(const QeGeCurve2d& curve, double param = 0.0);
  QeGePointOnCurve2d(const QeGePointOnCurve2d& other) = default;
  QeGePointOnCurve2d& operator=(const QeGePointOnCurve2d& other) = default;

  const QeGeCurve2d* curve() const;
  double parameter() const;
  // Without a curve: eQeNotInitializedYet and the origin.
  QeGePoint2d point() const;
  QeGePoint2d point(double param);
  QeGePointOnCurve2d& setCurve(const QeGeCurve2d& curve);
  QeGePointOnCurve2d& setParameter(double param);
};
