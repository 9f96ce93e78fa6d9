/*
 * Extends the 2D curve interface with knot, control point, degree and end queries. They are
 * virtual but not pure, so a curve such as a polyline can override just those that make sense for
 * it and inherit the fallbacks for the rest.
 */
#pragma once

#include "geometry/QeGeCurve2dImpl.h"
#include "geometry/QeGeKnotVector.h"

// The spline queries on top of the 2D curve interface; each concrete
// spline-like curve answers the ones it supports.
class QeGeSplineEnt2dImpl : public QeGeCurve2dImpl
{
public:
  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity2dImpl* copy() const override;

  virtual bool isRational() const;
  virtual int degree() const;
  virtual int order() const;
  virtual int numKnots() const;
  // Returned by reference, so an override must hand out a vector that outlives the call.
  virtual const QeGeKnotVector& knots() const;
  virtual int numControlPoints() const;
  virtual int continuityAtKnot(int index, const QeGeTolerance& tol) const;
  virtual double startParam() const;
  virtual double endParam() const;
  virtual QeGePoint2d startPoint() const;
  virtual QeGePoint2d endPoint() const;
  virtual bool hasFitData() const;
  virtual double knotAt(int index) const;
  virtual QeGeSplineEnt2dImpl& setKnotAt(int index, double value);
  virtual QeGePoint2d controlPointAt(int index) const;
  virtual QeGeSplineEnt2dImpl& setControlPointAt(int index, const QeGePoint2d& point);

protected:
  // Protected so that only derived classes construct or assign through this level, which prevents
  // slicing by way of the base.
  QeGeSplineEnt2dImpl() = default;
  QeGeSplineEnt2dImpl(const QeGeSplineEnt2dImpl&) = default;
  QeGeSplineEnt2dImpl& operator=(const QeGeSplineEnt2dImpl&) = default;
};
