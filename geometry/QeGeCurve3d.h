#pragma once

#include "geometry/QeGeArrays.h"
#include "geometry/QeGeEntity3d.h"
#include "geometry/QeGeInterval.h"

class QeGeBoundBlock3d;
class QeGeLine3d;
class QeGePlane;
class QeGePointOnCurve3d;
class QeGeCurve3dImpl;

class QeGeCurve3d : public QeGeEntity3d
{
public:
  using QeGeEntity3d::QeGeEntity3d;

  void getInterval(QeGeInterval& interval) const;
  QeGePoint3d evalPoint(double param) const;
  QeGePoint3d evalPoint(double param, int numDeriv, QeGeVector3dArray& derivatives) const;
  bool hasStartPoint(QeGePoint3d& point) const;
  bool hasEndPoint(QeGePoint3d& point) const;
  bool isClosed(const QeGeTolerance& tol = QeGeContext::gTol) const;
  double distanceTo(const QeGePoint3d& point, const QeGeTolerance& tol = QeGeContext::gTol) const;
  // The interval and, where it is bounded, the points at its ends.
  void getInterval(QeGeInterval& interval, QeGePoint3d& startPoint, QeGePoint3d& endPoint) const;
  bool setInterval(const QeGeInterval& interval);
  QeGeCurve3d& reverseParam();
  double paramOf(const QeGePoint3d& point, const QeGeTolerance& tol = QeGeContext::gTol) const;
  QeGePoint3d closestPointTo(const QeGePoint3d& point, const QeGeTolerance& tol = QeGeContext::gTol) const;
  // The result objects are bound to the curves first, whatever the answer.
  void getClosestPointTo(const QeGePoint3d& point, QeGePointOnCurve3d& pntOnCrv,
                         const QeGeTolerance& tol = QeGeContext::gTol) const;
  void getClosestPointTo(const QeGeCurve3d& other, QeGePointOnCurve3d& pntOnThis, QeGePointOnCurve3d& pntOnOther,
                         const QeGeTolerance& tol = QeGeContext::gTol) const;
  using QeGeEntity3d::isOn;
  bool isOn(const QeGePoint3d& point, double& param, const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool isPeriodic(double& period) const;
  double length(double fromParam, double toParam, const QeGeTolerance& tol = QeGeContext::gTol) const;
  // Over the whole interval; an interval not bounded on both sides is
  // reported (eQeNotImplementedYet) first.
  double length(const QeGeTolerance& tol = QeGeContext::gTol) const;
  double paramAtLength(double datumParam, double length, bool posParamDir = true,
                       const QeGeTolerance& tol = QeGeContext::gTol) const;
  void getSamplePoints(int numSample, QeGePoint3dArray& points) const;
  void getSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint3dArray& points,
                       QeGeDoubleArray& params) const;
  void getSamplePoints(const QeGeInterval& interval, double approxEps, QeGePoint3dArray& points,
                       QeGeDoubleArray& params) const;
  void appendSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint3dArray& points,
                          QeGeDoubleArray& params) const;
  void appendSamplePoints(const QeGeInterval& interval, double approxEps, QeGePoint3dArray& points,
                          QeGeDoubleArray& params) const;
  QeGeBoundBlock3d& boundBlock(QeGeBoundBlock3d& block) const;
  bool isPlanar(QeGePlane& plane, const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool isLinear(QeGeLine3d& line, const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool isCoplanarWith(const QeGeCurve3d& curve, QeGePlane& plane, const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool area(double startParam, double endParam, double& value, const QeGeTolerance& tol = QeGeContext::gTol) const;
  QeGeBoundBlock3d orthoBoundBlock() const;
  QeGeBoundBlock3d orthoBoundBlock(const QeGeInterval& range) const;
  // Two new curves the caller owns (either may be null).
  void getSplitCurves(double param, QeGeCurve3d*& piece1, QeGeCurve3d*& piece2) const;
  // A new entity the caller owns, or null.
  QeGeEntity3d* project(const QeGePlane& plane, const QeGeVector3d& projectDirection,
                        const QeGeTolerance& tol = QeGeContext::gTol) const;
  QeGeEntity3d* orthoProject(const QeGePlane& plane, const QeGeTolerance& tol = QeGeContext::gTol) const;

protected:
  QeGeCurve3d() = default;
};
