/*
 * Declares the degree, knot, control point and end point queries that spline-like 3D curves answer
 * on top of the curve interface. The identity queries, numControlPoints and controlPointAt
 * override that interface; the other queries begin here. The two setters return the spline base
 * type, so calls can be chained.
 */
#pragma once

#include "geometry/QeGeCurve3dImpl.h"
#include "geometry/QeGeKnotVector.h"

// The spline queries on top of the 3D curve interface; each concrete
// spline-like curve answers the ones it supports.
class QeGeSplineEnt3dImpl : public QeGeCurve3dImpl
{
public:
  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity3dImpl* copy() const override;

  virtual bool isRational() const;
  virtual int degree() const;
  virtual int order() const;
  virtual int numKnots() const;
  virtual const QeGeKnotVector& knots() const;
  int numControlPoints() const override;
  virtual int continuityAtKnot(int index, const QeGeTolerance& tol) const;
  virtual double startParam() const;
  virtual double endParam() const;
  virtual QeGePoint3d startPoint() const;
  virtual QeGePoint3d endPoint() const;
  virtual bool hasFitData() const;
  virtual double knotAt(int index) const;
  virtual QeGeSplineEnt3dImpl& setKnotAt(int index, double value);
  QeGePoint3d controlPointAt(int index) const override;
  virtual QeGeSplineEnt3dImpl& setControlPointAt(int index, const QeGePoint3d& point);

protected:
  // Protected, so that outside code can neither create this base alone nor slice a curve by
  // copying it.
  QeGeSplineEnt3dImpl() = default;
  QeGeSplineEnt3dImpl(const QeGeSplineEnt3dImpl&) = default;
  QeGeSplineEnt3dImpl& operator=(const QeGeSplineEnt3dImpl&) = default;
};
