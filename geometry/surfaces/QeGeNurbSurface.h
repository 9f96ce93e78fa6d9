/*
 * Declares the caller's view of a rational B-spline surface: a definition goes in through set and
 * comes out through getDefinition, and closest parameters and curves of constant u or v are
 * derived from it. The data sit in an implementation object behind impl(), which
 * QeGeNurbSurfaceImpl::computeProperties casts to its own type to fill a temporary surface.
 */
#pragma once

#include "geometry/QeGeKnotVector.h"
#include "geometry/QeGeSurface.h"

class QeGeNurbCurve3d;

// Non-uniform rational B-spline surface. Control point (iu, iv) is element
// iu * numControlPointsInV() + iv of the control point array, weights
// likewise.
class QeGeNurbSurface : public QeGeSurface
{
public:
  QeGeNurbSurface();
  QeGeNurbSurface(const QeGeNurbSurface& other);
  QeGeNurbSurface& operator=(const QeGeNurbSurface& other);

  bool isRationalInU() const;
  bool isRationalInV() const;
  bool isPeriodicInU(double& period) const;
  bool isPeriodicInV(double& period) const;
  int propertiesInU() const;
  int propertiesInV() const;
  int degreeInU() const;
  int degreeInV() const;
  int numControlPointsInU() const;
  int numControlPointsInV() const;
  void getControlPoints(QeGePoint3dArray& points) const;
  bool getWeights(QeGeDoubleArray& weights) const;
  int numKnotsInU() const;
  int numKnotsInV() const;
  void getUKnots(QeGeKnotVector& knots) const;
  void getVKnots(QeGeKnotVector& knots) const;
  // A polynomial surface gives back empty weights, the same form in which set takes them, so a
  // definition can be passed straight back.
  void getDefinition(int& degreeU, int& degreeV, int& propertiesU, int& propertiesV, int& numControlPointsU,
                     int& numControlPointsV, QeGePoint3dArray& controlPoints, QeGeDoubleArray& weights,
                     QeGeKnotVector& uKnots, QeGeKnotVector& vKnots) const;
  // Empty weights: a polynomial surface.
  QeGeNurbSurface& set(int degreeU, int degreeV, int propertiesU, int propertiesV, int numControlPointsU,
                       int numControlPointsV, const QeGePoint3dArray& controlPoints, const QeGeDoubleArray& weights,
                       const QeGeKnotVector& uKnots, const QeGeKnotVector& vKnots,
                       const QeGeTolerance& tol = QeGeContext::gTol);
  QeGePoint2d closestParamTo(const QeGePoint3d& point, const QeGeTolerance& tol = QeGeContext::gTol) const;
  // V runs fastest: with 4 control points in V, (2, 1) is element 2 * 4 + 1 = 9.
  int controlPointIndex(int indexU, int indexV) const;
  void computeProperties();
  void isoCurveAtV(double v, QeGeNurbCurve3d& curve) const;
  void isoCurveAtU(double u, QeGeNurbCurve3d& curve) const;
};
