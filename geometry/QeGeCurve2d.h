#pragma once

#include "geometry/QeGeArrays.h"
#include "geometry/QeGeEntity2d.h"
#include "geometry/QeGeInterval.h"

class QeGeBoundBlock2d;
class QeGePointOnCurve2d;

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
  // reported (eQeNotImplementedYet) first.
  double length(const QeGeTolerance& tol = QeGeContext::gTol) const;
  // Clears both arrays, then appends.
  void getSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint2dArray& points,
                       QeGeDoubleArray& params) const;
  void appendSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint2dArray& points,
                          QeGeDoubleArray& params) const;
  void appendSamplePoints(const QeGeInterval& interval, double approxEps, QeGePoint2dArray& points,
                          QeGeDoubleArray& params) const;
  // numSample points spread over the interval (a closed curve does not
  // repeat its start).
  void getSamplePoints(int numSample, QeGePoint2dArray& points) const;
  QeGeCurve2d& reverseParam();
  QeGePoint2d closestPointTo(const QeGePoint2d& point, const QeGeTolerance& tol = QeGeContext::gTol) const;
  // Binds the point-on-curve object to this curve.
  void getClosestPointTo(const QeGePoint2d& point, QeGePointOnCurve2d& pntOnCrv,
                         const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool isOn(const QeGePoint2d& point, const QeGeTolerance& tol = QeGeContext::gTol) const
  {
    return QeGeEntity2d::isOn(point, tol);
  }
  bool isOn(const QeGePoint2d& point, double& param, const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool isOn(double param, const QeGeTolerance& tol = QeGeContext::gTol) const;
  double paramAtLength(double datumParam, double length, bool posParamDir = true,
                       const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool area(double startParam, double endParam, double& value, const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool isLinear(QeGeLine2d& line, const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool isPeriodic(double& period) const;
  QeGeBoundBlock2d boundBlock() const;
  QeGeBoundBlock2d orthoBoundBlock() const;
  // The pieces before and after the parameter, owned by the caller (null
  // where the curve leaves none).
  void getSplitCurves(double param, QeGeCurve2d*& piece1, QeGeCurve2d*& piece2) const;

protected:
  QeGeCurve2d() = default;
};
