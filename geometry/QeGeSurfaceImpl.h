/*
 * Defines the virtual interface that the public surface class forwards to, along with the one
 * piece of state kept at this level. The methods are not pure, so a concrete surface can override
 * just those it supports and inherit the fallbacks for the rest. Default arguments are absent:
 * callers must pass a tolerance explicitly.
 */
#pragma once

#include "geometry/QeGeArrays.h"
#include "geometry/QeGeEntity3dImpl.h"
#include "geometry/QeGeInterval.h"

// Used only by reference below, so the full type is not needed.
class QeGePointOnSurface;

// Base of the surface implementations: the normal-reversed flag and the
// surface slots. The surface subsystem supplies the concrete surfaces.
class QeGeSurfaceImpl : public QeGeEntity3dImpl
{
public:
  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity3dImpl* copy() const override;

  virtual QeGePoint2d paramOf(const QeGePoint3d& point, const QeGeTolerance& tol) const;
  // Declaring this hides the inherited isOn overloads, which the using declaration further down
  // makes visible again.
  virtual bool isOn(const QeGePoint3d& point, QeGePoint2d& param, const QeGeTolerance& tol) const;
  virtual QeGePoint3d closestPointTo(const QeGePoint3d& point, const QeGeTolerance& tol) const;
  virtual void getClosestPointTo(const QeGePoint3d& point, QeGePointOnSurface& result,
                                 const QeGeTolerance& tol) const;
  virtual double distanceTo(const QeGePoint3d& point, const QeGeTolerance& tol) const;
  virtual bool isNormalReversed() const { return m_normalReversed; }
  // Returns the implementation itself, not a reversed copy.
  virtual QeGeSurfaceImpl& reverseNormal();
  virtual void getEnvelope(QeGeInterval& intervalU, QeGeInterval& intervalV) const;
  virtual bool isClosedInU(const QeGeTolerance& tol) const;
  virtual bool isClosedInV(const QeGeTolerance& tol) const;
  virtual QeGePoint3d evalPoint(const QeGePoint2d& param) const;
  virtual QeGePoint3d evalPoint(const QeGePoint2d& param, int numDeriv, QeGeVector3dArray& derivatives) const;
  virtual QeGePoint3d evalPoint(const QeGePoint2d& param, int numDeriv, QeGeVector3dArray& derivatives,
                                QeGeVector3d& normal) const;
  // The point at paramOf's parameter (the caller's tolerance is not read).
  virtual bool project(const QeGePoint3d& point, QeGePoint3d& result, const QeGeTolerance& tol) const;
  // Control net of a NURBS surface.
  virtual int numControlPointsInU() const;
  virtual int numControlPointsInV() const;
  virtual bool isRational() const;
  // Indexes run over the control net, U first and then V.
  virtual double weightAt(int indexU, int indexV) const;

  using QeGeEntity3dImpl::isOn;

protected:
  // Protected, like the copy operations below, so outside code cannot create or copy a bare base
  // object and slice a concrete surface.
  QeGeSurfaceImpl() = default;
  QeGeSurfaceImpl(const QeGeSurfaceImpl&) = default;
  QeGeSurfaceImpl& operator=(const QeGeSurfaceImpl&) = default;

  // Flipped by reverseNormal and carried along by the defaulted copies. Nothing at this level
  // applies it to a computed normal, so an evaluator that returns normals has to take it into
  // account itself.
  bool m_normalReversed = false;
};
