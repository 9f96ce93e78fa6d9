#pragma once

#include "geometry/QeGeSplineEnt2d.h"
#include "geometry/QeGeKnotVector.h"

class QeGeLine2d;

// 2D non-uniform rational B-spline (hatch boundary edges among others).
class QeGeNurbCurve2d : public QeGeSplineEnt2d
{
public:
  QeGeNurbCurve2d();
  QeGeNurbCurve2d(const QeGeNurbCurve2d& other);
  QeGeNurbCurve2d& operator=(const QeGeNurbCurve2d& other);

  QeGeNurbCurve2d& set(int degree, const QeGeKnotVector& knots, const QeGePoint2dArray& controlPoints,
                       const QeGeDoubleArray& weights, bool isPeriodic = false);
  // The definition as a file gives it, with fit points and end tangents
  // (zero when absent); without control points the fit points are
  // interpolated on first use, with natural end conditions: the tangents
  // are kept, not given.
  QeGeNurbCurve2d& setWithFitData(int degree, const QeGeKnotVector& knots, const QeGePoint2dArray& controlPoints,
                                  const QeGeDoubleArray& weights, bool isPeriodic, const QeGePoint2dArray& fitPoints,
                                  const QeGeVector2d& startTangent, const QeGeVector2d& endTangent);

  bool addControlPointAt(double t, const QeGePoint2d& point, double weight = 1.0);
  bool deleteControlPointAt(int index);
  QeGeNurbCurve2d& joinWith(const QeGeNurbCurve2d& other);
  QeGeNurbCurve2d& makeRational(double weight = 1.0);
  QeGeNurbCurve2d& makeClosed();
  QeGeNurbCurve2d& makePeriodic();
  // Crossings with the line, with their curve parameters when asked for.
  bool intersectWith(const QeGeLine2d& line, QeGePoint2dArray& points, const QeGeTolerance& tol = QeGeContext::gTol,
                     QeGeDoubleArray* params = nullptr) const;

  // Edits of the fit data, as the 3D curve's; each drops the curve, to be
  // interpolated again.
  bool setFitPointAt(int index, const QeGePoint2d& point);
  bool addFitPointAt(int index, const QeGePoint2d& point);
  bool deleteFitPointAt(int index);
  bool setFitTolerance(const QeGeTolerance& fitTol = QeGeTolerance());
  bool setFitTangents(const QeGeVector2d& startTangent, const QeGeVector2d& endTangent);
  // Fit data with both tangents given (zero ones too); the curve is
  // interpolated again on first use.
  QeGeNurbCurve2d& setFitData(const QeGePoint2dArray& fitPoints, const QeGeVector2d& startTangent,
                              const QeGeVector2d& endTangent, const QeGeTolerance& fitTol = QeGeTolerance());
  bool setFitKnotParameterization(int parameterization);
  // The fit data interpolated once, then dropped; false without them.
  bool purgeFitData();
  bool getFitTolerance(QeGeTolerance& fitTol) const;
  // Not offered by the 2D curve: each reports "not implemented" and
  // answers false (or leaves the curve and its outputs as they are).
  bool getFitData(QeGePoint2dArray& fitPoints, QeGeTolerance& fitTol, bool& tangentsExist,
                  QeGeVector2d& startTangent, QeGeVector2d& endTangent) const;
  bool getFitData(QeGePoint2dArray& fitPoints, QeGeTolerance& fitTol, bool& tangentsExist,
                  QeGeVector2d& startTangent, QeGeVector2d& endTangent, int& parameterization) const;
  bool getFitKnotParameterization(int& parameterization) const;
  QeGeNurbCurve2d& setFitData(int degree, const QeGePoint2dArray& fitPoints,
                              const QeGeTolerance& fitTol = QeGeTolerance());
  bool evalMode() const;
  QeGeNurbCurve2d& setEvalMode(bool on);
  bool getParamsOfC1Discontinuity(QeGeDoubleArray& params, const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool getParamsOfG1Discontinuity(QeGeDoubleArray& params, const QeGeTolerance& tol = QeGeContext::gTol) const;
  QeGeNurbCurve2d& makeNonPeriodic();
  QeGeNurbCurve2d& makeOpen();
  // Knots and order changed without changing the shape.
  QeGeNurbCurve2d& addKnot(double t);
  QeGeNurbCurve2d& insertKnot(double t);
  QeGeNurbCurve2d& elevateOrder(int times);
  // The curve cut down to [from, to].
  QeGeNurbCurve2d& hardTrimByParams(double from, double to);
  int numWeights() const;

  int degree() const;
  bool isRational() const;
  int numKnots() const;
  const QeGeKnotVector& knots() const;
  QeGePoint2d controlPointAt(int index) const;
  bool hasFitData() const;
  int numFitPoints() const;
  bool getFitPointAt(int index, QeGePoint2d& point) const;
  bool getFitTangents(QeGeVector2d& start, QeGeVector2d& end) const;
  double weightAt(int index) const;
  // Drops the fit data, and makes the curve rational (all weights 1) first.
  QeGeNurbCurve2d& setWeightAt(int index, double weight);
  double startParam() const;
  double endParam() const;
};
