/*
 * Declares the surface interface on top of the general 3D entity. Queries default to the tolerance
 * gTol and are answered by the surface implementation. Results come back by value or through
 * reference arguments, and reverseNormal is the one method here that modifies the surface.
 */
#pragma once

#include "geometry/QeGeArrays.h"
#include "geometry/QeGeEntity3d.h"
#include "geometry/QeGeInterval.h"

// A forward declaration is enough, since the class is used only by reference here.
class QeGePointOnSurface;

class QeGeSurface : public QeGeEntity3d
{
public:
  using QeGeEntity3d::QeGeEntity3d;

  QeGePoint2d paramOf(const QeGePoint3d& point, const QeGeTolerance& tol = QeGeContext::gTol) const;
  // The overload with a parameter output would hide the inherited isOn, so this one brings the
  // plain test back and forwards to it.
  bool isOn(const QeGePoint3d& point, const QeGeTolerance& tol = QeGeContext::gTol) const
  {
    return QeGeEntity3d::isOn(point, tol);
  }
  bool isOn(const QeGePoint3d& point, QeGePoint2d& param, const QeGeTolerance& tol = QeGeContext::gTol) const;
  QeGePoint3d closestPointTo(const QeGePoint3d& point, const QeGeTolerance& tol = QeGeContext::gTol) const;
  // The result is bound to this surface first, whatever the answer.
  void getClosestPointTo(const QeGePoint3d& point, QeGePointOnSurface& result,
                         const QeGeTolerance& tol = QeGeContext::gTol) const;
  double distanceTo(const QeGePoint3d& point, const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool isNormalReversed() const;
  QeGeSurface& reverseNormal();
  void getEnvelope(QeGeInterval& intervalU, QeGeInterval& intervalV) const;
  bool isClosedInU(const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool isClosedInV(const QeGeTolerance& tol = QeGeContext::gTol) const;
  QeGePoint3d evalPoint(const QeGePoint2d& param) const;
  QeGePoint3d evalPoint(const QeGePoint2d& param, int numDeriv, QeGeVector3dArray& derivatives) const;
  QeGePoint3d evalPoint(const QeGePoint2d& param, int numDeriv, QeGeVector3dArray& derivatives,
                        QeGeVector3d& normal) const;
  bool project(const QeGePoint3d& point, QeGePoint3d& result, const QeGeTolerance& tol = QeGeContext::gTol) const;

protected:
  // Protected, so default construction is left to derived classes.
  QeGeSurface() = default;
};
