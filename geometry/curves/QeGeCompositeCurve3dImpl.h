#pragma once

#include "geometry/QeGeCurve3dImpl.h"

#include <memory>

class QeGeCurve3d;

// Shared segments: lists handed in or out share the curve objects.
using QeGeCurve3dSharedPtrArray = QeArray<std::shared_ptr<QeGeCurve3d>>;

// Segments traversed one after the other, parameterised by arc length.
class QeGeCompositeCurve3dImpl : public QeGeCurve3dImpl
{
  QEGE_POOLED_IMPL(QeGeCompositeCurve3dImpl)
public:
  QeGeCompositeCurve3dImpl() = default;
  explicit QeGeCompositeCurve3dImpl(const QeGeCurve3dSharedPtrArray& curves);
  // The segments are copied; the derived arrays are shared.
  QeGeCompositeCurve3dImpl(const QeGeCompositeCurve3dImpl& other);
  QeGeCompositeCurve3dImpl& operator=(const QeGeCompositeCurve3dImpl& other);

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity3dImpl* copy() const override;
  bool isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const override;
  QeGeEntity3dImpl& transformBy(const QeGeMatrix3d& m) override;
  using QeGeCurve3dImpl::getInterval;
  void getInterval(QeGeInterval& interval) const override { interval = m_interval; }
  QeGeCurve3dImpl& reverseParam() override;
  using QeGeCurve3dImpl::setInterval;
  bool setInterval(const QeGeInterval& interval) override;
  double paramOf(const QeGePoint3d& point, const QeGeTolerance& tol) const override;
  using QeGeCurve3dImpl::length;
  double length(double fromParam, double toParam, const QeGeTolerance& tol) const override;
  double paramAtLength(double datumParam, double length, bool posParamDir, const QeGeTolerance& tol) const override;
  bool hasStartPoint(QeGePoint3d& point) const override;
  bool hasEndPoint(QeGePoint3d& point) const override;
  QeGePoint3d evalPoint(double param, int numDeriv, QeGeVector3dArray& derivatives) const override;
  QeGePoint3d evalPoint(double param) const override;
  using QeGeCurve3dImpl::appendSamplePoints;
  void appendSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint3dArray& points,
                          QeGeDoubleArray* params) const override;

  virtual void getCurveList(QeGeCurve3dSharedPtrArray& curves) const { curves = m_curves; }
  // Copies of count contiguous public curves.
  virtual QeGeCompositeCurve3dImpl& setCurveList(const QeGeCurve3d* const* curves, int count);
  virtual QeGeCompositeCurve3dImpl& setCurveList(const QeGeCurve3dSharedPtrArray& curves);
  // The segment parameter of a composite parameter; the index is always
  // written (0 when no segment holds the parameter).
  virtual double globalToLocalParam(double param, int& segment) const;
  virtual double localToGlobalParam(double param, int segment) const;

  int segmentCount() const { return static_cast<int>(m_curves.length()); }

private:
  void recompute();
  double wrapped(double param, const QeGeInterval& range) const;
  const QeGeCurve3d& segment(int i) const;

  QeGeCurve3dSharedPtrArray m_curves;
  QeGeDoubleArray m_lengths;
  QeArray<QeGeInterval> m_intervals;
  QeGeInterval m_interval{1e-12};
};
