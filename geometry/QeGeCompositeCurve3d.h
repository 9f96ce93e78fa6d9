#pragma once

#include "geometry/QeGeCurve3d.h"
#include "geometry/curves/QeGeCompositeCurve3dImpl.h"

// Curves traversed one after the other as one curve, parameterised by arc
// length. The segments are shared with the lists handed in and out.
class QeGeCompositeCurve3d : public QeGeCurve3d
{
public:
  QeGeCompositeCurve3d();
  explicit QeGeCompositeCurve3d(const QeGeCurve3dSharedPtrArray& curves);
  QeGeCompositeCurve3d(const QeGeCompositeCurve3d& other);
  QeGeCompositeCurve3d& operator=(const QeGeCompositeCurve3d& other);

  void getCurveList(QeGeCurve3dSharedPtrArray& curves) const;
  QeGeCompositeCurve3d& setCurveList(const QeGeCurve3dSharedPtrArray& curves);
  double globalToLocalParam(double param, int& segment) const;
  double localToGlobalParam(double param, int segment) const;
};
