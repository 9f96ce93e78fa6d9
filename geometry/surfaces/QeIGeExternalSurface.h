#pragma once

#include "geometry/QeGeArrays.h"
#include "geometry/QeGeInterval.h"

class QeGeExternalSurface;
class QeGePointOnSurface;
class QeGeSurface;

// A surface that another component (the solid modeller) owns, answering
// geometry queries about itself. The external surface classes forward to
// it; its implementers live with that component.
class QeIGeExtSurface
{
public:
  virtual ~QeIGeExtSurface() = default;

  // The owning component's kind of surface (0 for the solid modeller).
  virtual int externalKind() const = 0;
  virtual bool isPlane() const = 0;
  virtual bool isSphere() const = 0;
  virtual bool isCylinder() const = 0;
  virtual bool isCone() const = 0;
  virtual bool isEllipCylinder() const = 0;
  virtual bool isEllipCone() const = 0;
  virtual bool isTorus() const = 0;
  virtual bool isOwnerOfSurface() const = 0;
  virtual void getEnvelope(QeGeInterval& intervalU, QeGeInterval& intervalV) const = 0;
  virtual bool isClosedInU(const QeGeTolerance& tol) const = 0;
  virtual bool isClosedInV(const QeGeTolerance& tol) const = 0;
  virtual QeGePoint3d evalPoint(const QeGePoint2d& param, int numDeriv, QeGeVector3dArray& derivatives,
                                QeGeVector3d& normal) const = 0;
  virtual QeGePoint3d evalPoint(const QeGePoint2d& param, int numDeriv, QeGeVector3dArray& derivatives) const = 0;
  virtual QeGePoint3d evalPoint(const QeGePoint2d& param) const = 0;
  virtual QeGePoint2d paramOf(const QeGePoint3d& point, const QeGeTolerance& tol) const = 0;
  virtual bool isNormalReversed() const = 0;
  virtual bool isOn(const QeGePoint3d& point, QeGePoint2d& param, const QeGeTolerance& tol) const = 0;
  virtual QeGePoint3d closestPointTo(const QeGePoint3d& point, const QeGeTolerance& tol) const = 0;
  virtual double distanceTo(const QeGePoint3d& point, const QeGeTolerance& tol) const = 0;
  // The new state of the normal: true when it is now reversed.
  virtual bool reverseNormal() = 0;
  virtual void getClosestPointTo(const QeGePoint3d& point, QeGePointOnSurface& result,
                                 const QeGeTolerance& tol) const = 0;
  // 48 for an unbounded surface, 58 for a bounded one.
  virtual int type() const = 0;
  bool isKindOf(int typeId) const { return typeId == type(); }
  virtual bool project(const QeGePoint3d&, QeGePoint3d&, const QeGeTolerance&) const { return false; }
  virtual bool isNurbs() const { return false; }
  virtual bool isDefined() const = 0;
  // A new geometry surface (the caller's) for this one; false when none.
  virtual bool getBaseSurface(QeGeSurface*& surface) const = 0;
  // A new object answering as this one does (the caller's).
  virtual QeIGeExtSurface* copy() const = 0;
};

// An unbounded modeller surface.
class QeIGeExternalSurface : public QeIGeExtSurface
{
public:
  QeIGeExternalSurface() = default;
  QeIGeExternalSurface(const QeIGeExternalSurface&) = default;
  int type() const override { return 48; }
  // Takes the other's surface as the other holds it; one of another class
  // is reported and, when the report returns, changes nothing.
  virtual QeIGeExternalSurface& operator=(const QeIGeExternalSurface& other) = 0;
  // One that borrows its surface takes a copy of its own.
  virtual void makeOwner() = 0;
};

// A bounded modeller surface, typically the surface of a face.
class QeIGeExternalBoundedSurface : public QeIGeExtSurface
{
public:
  int type() const override { return 58; }
  // Its unbounded surface into the given wrapper.
  virtual void getBaseSurface(QeGeExternalSurface& surface) const = 0;
  using QeIGeExtSurface::getBaseSurface;
  // True when it is none of the analytic kinds nor a NURBS surface.
  virtual bool isExternalSurface() const = 0;
  virtual int numContours() const = 0;
};
