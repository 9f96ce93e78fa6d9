#pragma once

#include "geometry/QeGeImplPool.h"
#include "geometry/curves/QeGeSplineEnt2dImpl.h"

class QeGe_NurbCurve3dImpl;
class QeGeLinearEnt2d;

// 2D NURBS curve: a 3D NURBS implementation of dimension 2 does the work;
// points and vectors cross with z = 0.
class QeGe_NurbCurve2dImpl : public QeGeSplineEnt2dImpl
{
  QEGE_POOLED_IMPL(QeGe_NurbCurve2dImpl)

public:
  QeGe_NurbCurve2dImpl();
  QeGe_NurbCurve2dImpl(const QeGe_NurbCurve2dImpl& other);
  QeGe_NurbCurve2dImpl& operator=(const QeGe_NurbCurve2dImpl& other);
  ~QeGe_NurbCurve2dImpl() override;

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity2dImpl* copy() const override;

  void getInterval(QeGeInterval& interval, QeGePoint2d& start, QeGePoint2d& end) const override;
  void getInterval(QeGeInterval& interval) const override;
  QeGeEntity2dImpl& transformBy(const QeGeMatrix2d& m) override;
  QeGeCurve2dImpl& reverseParam() override;
  bool setInterval(const QeGeInterval& interval) override;
  using QeGeCurve2dImpl::setInterval;
  double paramOf(const QeGePoint2d& point, const QeGeTolerance& tol) const override;
  bool isClosed(const QeGeTolerance& tol) const override;
  bool isPeriodic(double& period) const override;
  double length(double fromParam, double toParam, const QeGeTolerance& tol) const override;
  using QeGeCurve2dImpl::length;
  bool isLinear(QeGeLine2d& line, const QeGeTolerance& tol) const override;
  // The 3D curve's pieces as 2D curves (null where it leaves none).
  void getSplitCurves(double param, QeGeCurve2d*& piece1, QeGeCurve2d*& piece2) const override;
  bool hasStartPoint(QeGePoint2d& point) const override;
  bool hasEndPoint(QeGePoint2d& point) const override;
  QeGePoint2d evalPoint(double param, int numDeriv, QeGeVector2dArray& derivatives) const override;
  QeGePoint2d evalPoint(double param) const override;
  void appendSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint2dArray& points,
                          QeGeDoubleArray* params) const override;
  using QeGeCurve2dImpl::appendSamplePoints;

  bool isRational() const override;
  int degree() const override;
  int order() const override;
  int numKnots() const override;
  const QeGeKnotVector& knots() const override;
  int numControlPoints() const override;
  double startParam() const override;
  double endParam() const override;
  QeGePoint2d startPoint() const override;
  QeGePoint2d endPoint() const override;
  bool hasFitData() const override;
  double knotAt(int index) const override;
  QeGeSplineEnt2dImpl& setKnotAt(int index, double value) override;
  QeGePoint2d controlPointAt(int index) const override;
  QeGeSplineEnt2dImpl& setControlPointAt(int index, const QeGePoint2d& point) override;

  int numFitPoints() const;
  bool getFitPointAt(int index, QeGePoint2d& point) const;
  bool getFitTangents(QeGeVector2d& start, QeGeVector2d& end) const;
  double weightAt(int index) const;
  void setWeightAt(int index, double weight);
  void getDefinitionData(int& degree, bool& rational, bool& periodic, QeGeKnotVector& knots,
                         QeGePoint2dArray& controlPoints, QeGeDoubleArray& weights) const;

  void set(int degree, const QeGeKnotVector& knots, const QeGePoint2dArray& controlPoints,
           const QeGeDoubleArray& weights, bool isPeriodic);
  // A boundary edge as a file gives it: the control definition, and beside
  // it fit points and end tangents (interpolated when there are no control
  // points). Non-zero tangents are honoured.
  void setWithFitData(int degree, const QeGeKnotVector& knots, const QeGePoint2dArray& controlPoints,
                      const QeGeDoubleArray& weights, bool isPeriodic, const QeGePoint2dArray& fitPoints,
                      const QeGeVector2d& startTangent, const QeGeVector2d& endTangent);

  bool addControlPointAt(double t, const QeGePoint2d& point, double weight);
  bool deleteControlPointAt(int index);
  void joinWith(const QeGe_NurbCurve2dImpl& other);
  void makeRational(double weight);
  void makeClosed();
  void makePeriodic();
  // Points and parameters where the line crosses the curve (not the
  // stretches that run along it); false when there are none.
  bool intersectWith(const QeGeLinearEnt2d& line, QeGePoint2dArray& points, const QeGeTolerance& tol,
                     QeGeDoubleArray* params) const;

  QeGe_NurbCurve3dImpl& curve3d() const { return *m_impl; }

private:
  QeGe_NurbCurve3dImpl* m_impl;
};
