#pragma once

#include "geometry/QeGeEntity3d.h"

class QeGeCurve3d;

// A parameter on a curve; the curve is kept by pointer and must outlive it.
class QeGePointOnCurve3d : public QeGeEntity3d
{
public:
  QeGePointOnCurve3d();
  QeGePointOnCurve3d(const QeGePointOnCurve3d& other) = default;
  explicit QeGePointOnCurve3d(const QeGeCurve3d& curve, double param = 0.0);
  QeGePointOnCurve3d& operator=(const QeGePointOnCurve3d& other) = default;

  const QeGeCurve3d* curve() const;
  double parameter() const;
  // Without a curve: eQeNotInitializedYet through the error function, then (0, 0, 0).
  QeGePoint3d point() const;
  QeGePoint3d point(double param);
  QeGePointOnCurve3d& setCurve(const QeGeCurve3d& curve);
  QeGePointOnCurve3d& setParameter(double param);
};
