#pragma once

#include "geometry/QeGeCurve3dImpl.h"
#include "geometry/QeGeImplPool.h"

#include <memory>

class QeGeCurve2d;
class QeGeSurface;

// A 3D curve given by a 2D curve in a surface's parameter space; owns
// copies of both.
class QeGeSurfaceCurve2dTo3dImpl : public QeGeCurve3dImpl
{
  QEGE_POOLED_IMPL(QeGeSurfaceCurve2dTo3dImpl)

public:
  QeGeSurfaceCurve2dTo3dImpl(const QeGeCurve2d& curve, const QeGeSurface& surface);
  QeGeSurfaceCurve2dTo3dImpl(const QeGeSurfaceCurve2dTo3dImpl& other);
  QeGeSurfaceCurve2dTo3dImpl& operator=(const QeGeSurfaceCurve2dTo3dImpl&) = delete;
  ~QeGeSurfaceCurve2dTo3dImpl() override;

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity3dImpl* copy() const override;
  // Moves the surface; the parameter-space curve is unchanged.
  QeGeEntity3dImpl& transformBy(const QeGeMatrix3d& m) override;
  bool isOn(const QeGePoint3d& point, const QeGeTolerance& tol) const override;
  using QeGeCurve3dImpl::isOn;

  void getInterval(QeGeInterval& interval) const override;
  using QeGeCurve3dImpl::getInterval;
  QeGeCurve3dImpl& reverseParam() override;
  // The parameter-space curve's interval.
  bool setInterval(const QeGeInterval& interval) override;
  using QeGeCurve3dImpl::setInterval;
  double paramOf(const QeGePoint3d& point, const QeGeTolerance& tol) const override;
  bool isClosed(const QeGeTolerance& tol) const override;
  bool hasStartPoint(QeGePoint3d& point) const override;
  bool hasEndPoint(QeGePoint3d& point) const override;
  // The first derivative is a unit tangent from a finite difference.
  QeGePoint3d evalPoint(double param, int numDeriv, QeGeVector3dArray& derivatives) const override;
  QeGePoint3d evalPoint(double param) const override;
  // Halving from the middle until neighbours lie within the deviation; a
  // deviation of about zero means a hundredth of the curve's extent, an
  // empty or reversed range raises eQeInvalidInput.
  void appendSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint3dArray& points,
                          QeGeDoubleArray* params) const override;
  using QeGeCurve3dImpl::appendSamplePoints;

  const QeGeCurve2d& curve() const { return *m_curve; }
  const QeGeSurface& surface() const { return *m_surface; }

private:
  // A closed curve's parameter brought into its interval by whole periods.
  double wrap(double param) const;
  QeGePoint3d surfacePointAt(double param) const;

  std::unique_ptr<QeGeCurve2d> m_curve;
  std::unique_ptr<QeGeSurface> m_surface;
};
