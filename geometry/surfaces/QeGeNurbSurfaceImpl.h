#pragma once

#include "geometry/QeGeImplPool.h"
#include "geometry/QeGeKnotVector.h"
#include "geometry/QeGeSurfaceImpl.h"

struct SISLSurf;
class QeGeNurbCurve3d;

// Non-uniform rational B-spline surface held by the spline library. The
// control net is exchanged with u as the outer index: point (iu, iv) is
// element iu * numControlPointsInV + iv, weights likewise. Two property
// words per direction say whether it is closed (2) or periodic (4).
class QeGeNurbSurfaceImpl : public QeGeSurfaceImpl
{
  QEGE_POOLED_IMPL(QeGeNurbSurfaceImpl)

public:
  enum Property { kOpen = 1, kClosed = 2, kPeriodic = 4 };

  QeGeNurbSurfaceImpl() = default;
  QeGeNurbSurfaceImpl(const QeGeNurbSurfaceImpl& other);
  QeGeNurbSurfaceImpl& operator=(const QeGeNurbSurfaceImpl& other);
  ~QeGeNurbSurfaceImpl() override;

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity3dImpl* copy() const override;
  // Same degrees, property words, counts, kind, knots, control points and
  // weights.
  bool isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const override;

  QeGePoint2d paramOf(const QeGePoint3d& point, const QeGeTolerance& tol) const override;
  QeGePoint3d closestPointTo(const QeGePoint3d& point, const QeGeTolerance& tol) const override;
  void getClosestPointTo(const QeGePoint3d& point, QeGePointOnSurface& result,
                         const QeGeTolerance& tol) const override;
  void getEnvelope(QeGeInterval& intervalU, QeGeInterval& intervalV) const override;
  bool isClosedInU(const QeGeTolerance& tol) const override;
  bool isClosedInV(const QeGeTolerance& tol) const override;
  QeGePoint3d evalPoint(const QeGePoint2d& param) const override;
  QeGePoint3d evalPoint(const QeGePoint2d& param, int numDeriv, QeGeVector3dArray& derivatives) const override;
  // Two derivatives come as u, uu, v, vv, uv; other counts in the order
  // u, v, uu, uv, vv, ...
  QeGePoint3d evalPoint(const QeGePoint2d& param, int numDeriv, QeGeVector3dArray& derivatives,
                        QeGeVector3d& normal) const override;
  // A point tolerance below 1e-5 asks the library for the closest point;
  // a coarser one refines the library's first guess by Newton steps.
  bool project(const QeGePoint3d& point, QeGePoint3d& result, const QeGeTolerance& tol) const override;
  int numControlPointsInU() const override;
  int numControlPointsInV() const override;
  bool isRational() const override;
  double weightAt(int indexU, int indexV) const override;

  bool isRationalInU() const { return isRational(); }
  bool isRationalInV() const { return isRational(); }
  // The periodic bit of the direction; the period is the parameter range.
  bool isPeriodicInU(double& period) const;
  bool isPeriodicInV(double& period) const;
  int propertiesInU() const { return m_propertiesU; }
  int propertiesInV() const { return m_propertiesV; }
  int degreeInU() const;
  int degreeInV() const;
  void getControlPoints(QeGePoint3dArray& points) const;
  bool getWeights(QeGeDoubleArray& weights) const;
  int numKnotsInU() const;
  int numKnotsInV() const;
  void getUKnots(QeGeKnotVector& knots) const;
  void getVKnots(QeGeKnotVector& knots) const;
  void getDefinition(int& degreeU, int& degreeV, int& propertiesU, int& propertiesV, int& numControlPointsU,
                     int& numControlPointsV, QeGePoint3dArray& controlPoints, QeGeDoubleArray& weights,
                     QeGeKnotVector& uKnots, QeGeKnotVector& vKnots) const;
  // Counts must fit: nu * nv points, no weights or one per point, knots of
  // count + degree + 1 (index errors raise QeError_InvalidIndex); knots
  // that decrease, weights that are not positive and a spline the library
  // refuses report eQeGeneralModelingFailure.
  void set(int degreeU, int degreeV, int propertiesU, int propertiesV, int numControlPointsU, int numControlPointsV,
           const QeGePoint3dArray& controlPoints, const QeGeDoubleArray& weights, const QeGeKnotVector& uKnots,
           const QeGeKnotVector& vKnots, const QeGeTolerance& tol = QeGeTolerance());
  QeGePoint2d closestParamTo(const QeGePoint3d& point, const QeGeTolerance& tol) const;
  // The curve of constant v (running along u), or of constant u.
  void isoCurveAtV(double v, QeGeNurbCurve3d& curve) const;
  void isoCurveAtU(double u, QeGeNurbCurve3d& curve) const;
  int controlPointIndex(int indexU, int indexV) const { return indexU * numControlPointsInV() + indexV; }
  // Closed, open, pole and weight bits from the shape; the periodic bits
  // given to set stay.
  void computeProperties();

  // Parameter brought into the domain: whole periods off in a closed
  // direction, clamped in an open one.
  QeGePoint2d wrapParam(const QeGePoint2d& param) const;

private:
  double closestPointTolerance(double requested) const;
  // SISL order: position, u, v, uu, uv, vv, ...; false when empty.
  bool evaluate(const QeGePoint2d& param, int order, double* derive, QeGeVector3d& normal) const;
  void isoCurve(double param, int direction, QeGeNurbCurve3d& curve) const;

  int m_propertiesU = 0;
  int m_propertiesV = 0;
  mutable QeGeTolerance m_tolerance;
  SISLSurf* m_surface = nullptr;
};
