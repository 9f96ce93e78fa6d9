#pragma once

#include "geometry/QeGeKnotVector.h"
#include "geometry/QeGeSplineEnt3d.h"
#include "geometry/QeGeTol.h"

class QeGeEllipArc3d;
class QeGeLineSeg3d;

// 3D non-uniform rational B-spline, set from control points or from fit
// points that it interpolates on first use.
class QeGeNurbCurve3d : public QeGeSplineEnt3d
{
public:
  QeGeNurbCurve3d();
  QeGeNurbCurve3d(const QeGeNurbCurve3d& other);
  // The arc as a rational quadratic over its angles, in at least numSpans
  // spans of at most a quarter turn.
  QeGeNurbCurve3d(const QeGeEllipArc3d& arc, int numSpans = 1);
  QeGeNurbCurve3d(int degree, const QeGeKnotVector& knots, const QeGePoint3dArray& controlPoints,
                  const QeGeDoubleArray& weights, bool isPeriodic = false);
  // The segment as a straight curve of order 2 over its interval.
  explicit QeGeNurbCurve3d(const QeGeLineSeg3d& segment);
  // The definition from buffers: weightCount 0 for none, else one weight
  // per point (eQeInvalidIndex when fewer).
  QeGeNurbCurve3d(int degree, const QeGeKnotVector& knots, const QeGePoint3d* controlPoints, int pointCount,
                  const double* weights, int weightCount, bool isPeriodic = false);
  QeGeNurbCurve3d& operator=(const QeGeNurbCurve3d& other);

  QeGeNurbCurve3d& set(int degree, const QeGeKnotVector& knots, const QeGePoint3dArray& controlPoints,
                       const QeGeDoubleArray& weights, bool isPeriodic = false);
  // A definition with the fit data it came from, kept as given (the curve
  // is not interpolated again from it).
  QeGeNurbCurve3d& set(int degree, const QeGePoint3dArray& controlPoints, const QeGeKnotVector& knots,
                       const QeGeDoubleArray& weights, const QeGePoint3dArray& fitPoints,
                       const QeGeVector3d& startTangent, const QeGeVector3d& endTangent, bool startTangentDefined,
                       bool endTangentDefined, bool isPeriodic, const QeGeTolerance& fitTol);
  // Both tangents count as given, zero ones too.
  QeGeNurbCurve3d& setFitData(const QeGePoint3dArray& fitPoints, const QeGeVector3d& startTangent,
                              const QeGeVector3d& endTangent, const QeGeTolerance& fitTol = QeGeTolerance());
  // Edits of the fit data; each drops the curve, to be interpolated again.
  // False for an index outside, or (tolerance, tangents) without fit points;
  // a point added equal to its neighbour within the fit tolerance changes
  // nothing.
  bool setFitPointAt(int index, const QeGePoint3d& point);
  bool addFitPointAt(int index, const QeGePoint3d& point);
  bool deleteFitPointAt(int index);
  bool setFitTolerance(const QeGeTolerance& fitTol = QeGeTolerance());
  bool setFitTangents(const QeGeVector3d& startTangent, const QeGeVector3d& endTangent);
  bool setFitTangents(const QeGeVector3d& startTangent, const QeGeVector3d& endTangent, bool startDefined,
                      bool endDefined);
  // Points and tolerance only: the degree is not used, tangents stay.
  QeGeNurbCurve3d& setFitData(int degree, const QeGePoint3dArray& fitPoints,
                              const QeGeTolerance& fitTol = QeGeTolerance());
  bool getFitPointAt(int index, QeGePoint3d& point) const;
  bool getFitTolerance(QeGeTolerance& fitTol) const;
  bool getFitTangents(QeGeVector3d& startTangent, QeGeVector3d& endTangent) const;
  bool getFitTangents(QeGeVector3d& startTangent, QeGeVector3d& endTangent, bool& startDefined,
                      bool& endDefined) const;
  // False without fit points (the outputs are written all the same).
  bool getFitData(QeGePoint3dArray& fitPoints, QeGeTolerance& fitTol, bool& tangentsExist,
                  QeGeVector3d& startTangent, QeGeVector3d& endTangent) const;
  // The same with the parameterisation; false (outputs untouched) without
  // fit points.
  bool getFitData(QeGePoint3dArray& fitPoints, QeGeTolerance& fitTol, bool& tangentsExist,
                  QeGeVector3d& startTangent, QeGeVector3d& endTangent, int& parameterization) const;
  // Fit data with custom parameters: n + 6 knots for n points, else eQeInvalidInput.
  QeGeNurbCurve3d& setFitData(const QeGeKnotVector& fitKnots, const QeGePoint3dArray& fitPoints,
                              const QeGeVector3d& startTangent, const QeGeVector3d& endTangent,
                              const QeGeTolerance& fitTol, bool isPeriodic);
  // Kept for callers; no evaluation reads it.
  bool evalMode() const;
  QeGeNurbCurve3d& setEvalMode(bool on);
  // How the fit points get their parameters (0 chord, 1 square root of the
  // chord, 2 uniform, 16 not interpolated); false without fit points.
  bool setFitKnotParameterization(int parameterization);

  // Drops the fit data, and makes the curve rational (all weights 1) first.
  QeGeNurbCurve3d& setWeightAt(int index, double weight);
  QeGeNurbCurve3d& setControlPointAt(int index, const QeGePoint3d& point);
  // False when there were no fit points to drop.
  bool purgeFitData();
  QeGeNurbCurve3d& makeRational(double weight = 1.0);
  bool addControlPointAt(double t, const QeGePoint3d& point, double weight = 1.0);
  bool deleteControlPointAt(int index);
  QeGeNurbCurve3d& joinWith(const QeGeNurbCurve3d& other);
  QeGeNurbCurve3d& makeClosed();
  QeGeNurbCurve3d& makePeriodic();

  double weightAt(int index) const;
  int numFitPoints() const;
  // One weight per control point of a rational curve, none otherwise.
  int numWeights() const;
  int getFitKnotParameterization() const;
  void getDefinitionData(int& degree, bool& rational, bool& periodic, QeGeKnotVector& knots,
                         QeGePoint3dArray& controlPoints, QeGeDoubleArray& weights) const;
};
