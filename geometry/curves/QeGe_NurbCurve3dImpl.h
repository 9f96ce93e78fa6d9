#pragma once

#include "geometry/QeGeImplPool.h"
#include "geometry/QeGeInterval.h"
#include "geometry/QeGeTol.h"
#include "geometry/curves/QeGeSplineEnt3dImpl.h"

#include <vector>

struct SISLCurve;
class QeGeEllipArc3d;

// Non-uniform rational B-spline held by the spline library, with optional
// fit data from which the spline is interpolated on first use. Dimension 2
// serves the 2D NURBS curve.
class QeGeLineSeg3d;

class QeGe_NurbCurve3dImpl : public QeGeSplineEnt3dImpl
{
  QEGE_POOLED_IMPL(QeGe_NurbCurve3dImpl)

public:
  enum KnotParameterization { kChord = 0, kSqrtChord = 1, kUniform = 2, kCustom = 15, kNotInterpolated = 16 };

  explicit QeGe_NurbCurve3dImpl(int dimension = 3);
  // The straight segment as an order-2 curve over the segment's interval
  // (knots lower, lower, upper, upper).
  QeGe_NurbCurve3dImpl(int dimension, const QeGeLineSeg3d& segment);
  // The definition from buffers: weightCount 0 for none, else one weight
  // per point (eQeInvalidIndex when fewer).
  QeGe_NurbCurve3dImpl(int dimension, int degree, const QeGeKnotVector& knots, const QeGePoint3d* points,
                       int pointCount, const double* weights, int weightCount, bool isPeriodic);
  QeGe_NurbCurve3dImpl(const QeGe_NurbCurve3dImpl& other);
  QeGe_NurbCurve3dImpl& operator=(const QeGe_NurbCurve3dImpl& other);
  ~QeGe_NurbCurve3dImpl() override;

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity3dImpl* copy() const override;

  // Fit data follow a uniformly scaled orthogonal matrix and are rebuilt;
  // any other matrix purges them and moves the control points.
  QeGeEntity3dImpl& transformBy(const QeGeMatrix3d& m) override;
  void getInterval(QeGeInterval& interval) const override;
  bool setInterval(const QeGeInterval& interval) override;
  QeGeCurve3dImpl& reverseParam() override;
  bool isOn(double param, const QeGeTolerance& tol) const override;
  using QeGeCurve3dImpl::isOn;
  double paramOf(const QeGePoint3d& point, const QeGeTolerance& tol) const override;
  bool isClosed(const QeGeTolerance& tol) const override;
  bool isPeriodic(double& period) const override;
  double length(double fromParam, double toParam, const QeGeTolerance& tol) const override;
  using QeGeCurve3dImpl::length;
  // A degenerate curve gives its point as a position entity; an entity
  // already held by the caller is released first.
  bool isDegenerate(QeGeEntity3d*& entity, const QeGeTolerance& tol) const override;
  bool isDegenerate(QeGeEntityId& degenerateType, const QeGeTolerance& tol) const override;
  void getSplitCurves(double param, QeGeCurve3d*& piece1, QeGeCurve3d*& piece2) const override;
  // A plane through the control points; a planar (dimension 2) curve
  // answers true and leaves the plane alone.
  bool isPlanar(QeGePlane& plane, const QeGeTolerance& tol) const override;
  // Open, with every control point on the line from start to end.
  bool isLinear(QeGeLine3d& line, const QeGeTolerance& tol) const override;
  // The box of the curve sampled to 1e-6; eQeInvalidIndex without a sample.
  QeGeBoundBlock3d orthoBoundBlock() const override;
  using QeGeCurve3dImpl::orthoBoundBlock;
  QeGePoint3d evalPoint(double param) const override;
  QeGePoint3d evalPoint(double param, int numDeriv, QeGeVector3dArray& derivatives) const override;
  bool hasStartPoint(QeGePoint3d& point) const override;
  // The deviation is bounded below by the size of the control polygon, so
  // that a tiny request on a large curve stays finite.
  void appendSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint3dArray& points,
                          QeGeDoubleArray* params) const override;
  using QeGeCurve3dImpl::appendSamplePoints;
  bool hasEndPoint(QeGePoint3d& point) const override;

  bool isRational() const override;
  int degree() const override;
  int order() const override;
  int numKnots() const override;
  const QeGeKnotVector& knots() const override;
  int numControlPoints() const override;
  double startParam() const override;
  double endParam() const override;
  QeGePoint3d startPoint() const override;
  QeGePoint3d endPoint() const override;
  bool hasFitData() const override;
  double knotAt(int index) const override;
  QeGeSplineEnt3dImpl& setKnotAt(int index, double value) override;
  QeGePoint3d controlPointAt(int index) const override;
  QeGeSplineEnt3dImpl& setControlPointAt(int index, const QeGePoint3d& point) override;

  int dimension() const { return m_dimension; }
  int numFitPoints() const { return static_cast<int>(m_fitPoints.length()); }
  bool getFitPointAt(int index, QeGePoint3d& point) const;
  bool getFitTangents(QeGeVector3d& start, QeGeVector3d& end, bool& startDefined, bool& endDefined) const;
  int fitKnotParameterization() const { return m_knotParameterization; }
  void getDefinitionData(int& degree, bool& rational, bool& periodic, QeGeKnotVector& knots,
                         QeGePoint3dArray& controlPoints, QeGeDoubleArray& weights) const;
  int numWeights() const;
  double weightAt(int index) const;

  // The rational quadratic form of an elliptical arc over its angles, in at
  // least minSpans spans of at most a quarter turn each.
  void setFromEllipArc(const QeGeEllipArc3d& arc, int minSpans);
  // Counts: knots = points + degree + 1, = points, or = points + 1 when
  // periodic; weights none or one per point. Anything else reports
  // eQeGeneralModelingFailure.
  void set(int degree, const QeGeKnotVector& knots, const QeGePoint3dArray& controlPoints,
           const QeGeDoubleArray& weights, bool isPeriodic);
  // `set`, then the fit data stored beside the curve as given.
  void setWithFitData(int degree, const QeGePoint3dArray& controlPoints, const QeGeKnotVector& knots,
                      const QeGeDoubleArray& weights, const QeGePoint3dArray& fitPoints,
                      const QeGeVector3d& startTangent, const QeGeVector3d& endTangent, bool startTangentDefined,
                      bool endTangentDefined, bool isPeriodic, const QeGeTolerance& fitTol);
  // Both tangents count as given, a zero one too (the curve then starts or
  // ends at rest).
  void setFitData(const QeGePoint3dArray& fitPoints, const QeGeVector3d& startTangent,
                  const QeGeVector3d& endTangent, const QeGeTolerance& fitTol);
  // Fit points and tangents stored beside the curve as it stands (a file's
  // definition with its fit data). The tangents are kept, not given: fit
  // points interpolated later take natural end conditions.
  void attachFitData(const QeGePoint3dArray& fitPoints, const QeGeVector3d& startTangent,
                     const QeGeVector3d& endTangent);
  // Fit data edits: each drops the curve, to be interpolated again; false
  // for an index outside, or (tolerance, tangents) without fit points.
  bool setFitPointAt(int index, const QeGePoint3d& point);
  // A point equal to its neighbour within the fit tolerance changes nothing.
  bool addFitPointAt(int index, const QeGePoint3d& point);
  bool deleteFitPointAt(int index);
  bool setFitTolerance(const QeGeTolerance& fitTol);
  bool setFitTangents(const QeGeVector3d& start, const QeGeVector3d& end, bool startDefined, bool endDefined);
  // Points and tolerance only: tangents and parameterisation stay.
  void setFitPointsAndTolerance(const QeGePoint3dArray& fitPoints, const QeGeTolerance& fitTol);
  bool getFitTolerance(QeGeTolerance& fitTol) const;
  bool getFitData(QeGePoint3dArray& fitPoints, QeGeTolerance& fitTol, bool& tangentsExist, QeGeVector3d& start,
                  QeGeVector3d& end) const;
  // With the parameterisation beside the rest; false (outputs untouched)
  // without fit points.
  bool getFitData(QeGePoint3dArray& fitPoints, QeGeTolerance& fitTol, bool& tangentsExist, QeGeVector3d& start,
                  QeGeVector3d& end, int& parameterization) const;
  // Fit data with custom parameters: n + 6 knots for n points, else error
  // 5 and nothing changed.
  void setFitData(const QeGeKnotVector& knots, const QeGePoint3dArray& fitPoints, const QeGeVector3d& startTangent,
                  const QeGeVector3d& endTangent, const QeGeTolerance& fitTol, bool isPeriodic);
  // Custom parameters for the fit points (n + 6 knots).
  void setFitKnots(const QeGeKnotVector& knots);
  // Kept for callers; no evaluation reads it.
  bool evalMode() const { return m_evalMode; }
  void setEvalMode(bool on) { m_evalMode = on; }
  // Not implemented: each reports so through the error path.
  void getParamsOfC1Discontinuity(QeGeDoubleArray& params, const QeGeTolerance& tol) const;
  void getParamsOfG1Discontinuity(QeGeDoubleArray& params, const QeGeTolerance& tol) const;
  void makeNonPeriodic();
  void makeOpen();
  bool setFitKnotParameterization(int value);
  bool purgeFitData();
  void hardTrimByParams(double from, double to);
  // Fit points from the curve's points at its knots (cubic after raising
  // the order); false without a curve.
  bool buildFitData(int parameterization);
  // Closes the fit points and interpolates them periodically; without fit
  // data an open curve becomes periodic over the same control polygon.
  void convertToPeriodic();
  // Inserts t unless a knot lies within 1e-9 of it.
  void addKnot(double t);
  void insertKnot(double t);
  void elevateOrder(int times);
  // Every weight becomes the given one (one per control point).
  void setWeightAt(int index, double weight);
  void makeRational(double weight = 1.0);

  // A new control point beside the knot span of t, with t as a new knot;
  // false unless t lies strictly inside the knots.
  bool addControlPointAt(double t, const QeGePoint3d& point, double weight = 1.0);
  // The point, its weight and one knot removed; false for an index outside
  // or when fewer points than the order would remain.
  bool deleteControlPointAt(int index);
  // The other curve appended at this one's end; eQeInvalidInput when either is
  // closed or they do not meet.
  void joinWith(const QeGe_NurbCurve3dImpl& other);
  // An open curve closed with a tangent-continuous cubic segment (fit data:
  // the fit points closed and interpolated, then dropped); marked periodic.
  void makeClosed();
  void makePeriodic() { makeClosed(); }

  // The library's curve, built on demand (null when there is none).
  const SISLCurve* sislCurve() const { return ensureCurve() ? m_curve : nullptr; }
  // Takes over a curve of the library (the pieces of a split).
  void adoptCurve(SISLCurve* curve, int dimension);

private:
  // The control definition as it stands, to be edited and set again.
  struct Definition
  {
    int degree = 0;
    bool rational = false;
    bool periodic = false;
    QeGeKnotVector knots;
    QeGePoint3dArray points;
    QeGeDoubleArray weights;
  };
  Definition definition() const;
  void setDefinition(int degree, const QeGeKnotVector& knots, const QeGePoint3dArray& points,
                     const QeGeDoubleArray* weights, bool isPeriodic, bool purge);
  void dropCurve();
  // Builds the curve from fit data when there is none; false when none can be built.
  bool ensureCurve() const;
  void buildCurveFromFitData();
  void interpolatePeriodicFit();
  // With a fit tolerance: re-interpolate through points drawn towards a
  // smooth guide, within that tolerance of the given ones.
  void smoothWithinFitTolerance();
  // Fit-point parameters of n points into the middle of an n + 6 knot
  // vector; false (reported) when the points leave a span empty.
  bool fitParameters(std::vector<double>& K) const;
  bool curveRange(double& start, double& end) const;
  bool isClosedOrPeriodic(const QeGeTolerance& tol) const;
  double normalizeParam(double t) const;

  SISLCurve* m_curve = nullptr;
  int m_dimension = 3;
  QeGeInterval m_interval;
  // Custom fit knots only; knots() answers through its own member so that
  // asking for the curve's knots never replaces them.
  QeGeKnotVector m_fitKnots{1e-9};
  mutable QeGeKnotVector m_curveKnots{1e-9};
  QeGePoint3dArray m_fitPoints;
  QeGeVector3d m_startTangent;
  QeGeVector3d m_endTangent;
  QeGeTolerance m_fitTolerance;
  bool m_periodic = false;
  bool m_evalMode = false;
  bool m_startTangentDefined = false;
  bool m_endTangentDefined = false;
  int m_knotParameterization = kChord;
  bool m_building = false;
};
