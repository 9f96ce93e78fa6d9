#pragma once

#include "geometry/QeGeSurface.h"

class QeGeLinearEnt3d;

class QeGePlanarEnt : public QeGeSurface
{
public:
  using QeGeSurface::QeGeSurface;

  // Writes the point whenever the carrier line meets the plane; the answer
  // is whether it lies on the linear entity.
  bool intersectWith(const QeGeLinearEnt3d& line, QeGePoint3d& point,
                     const QeGeTolerance& tol = QeGeContext::gTol) const;
  QeGePoint3d closestPointTo(const QeGeLinearEnt3d& line, QeGePoint3d& pointOnLine,
                             const QeGeTolerance& tol = QeGeContext::gTol) const;
  QeGePoint3d closestPointTo(const QeGePlanarEnt& other, QeGePoint3d& pointOnOther,
                             const QeGeTolerance& tol = QeGeContext::gTol) const;
  using QeGeSurface::closestPointTo;
  bool isParallelTo(const QeGeLinearEnt3d& line, const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool isParallelTo(const QeGePlanarEnt& other, const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool isPerpendicularTo(const QeGeLinearEnt3d& line, const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool isPerpendicularTo(const QeGePlanarEnt& other, const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool isCoplanarTo(const QeGePlanarEnt& other, const QeGeTolerance& tol = QeGeContext::gTol) const;
  void get(QeGePoint3d& uPnt, QeGePoint3d& origin, QeGePoint3d& vPnt) const;
  void get(QeGePoint3d& origin, QeGeVector3d& uAxis, QeGeVector3d& vAxis) const;
  QeGePoint3d pointOnPlane() const;
  QeGeVector3d normal() const;
  // a x + b y + c z + d = 0 on the plane.
  void getCoefficients(double& a, double& b, double& c, double& d) const;
  // The origin, the unit u axis and normal x that axis.
  void getCoordSystem(QeGePoint3d& origin, QeGeVector3d& axis1, QeGeVector3d& axis2) const;
  double signedDistanceTo(const QeGePoint3d& point) const;
  double distanceTo(const QeGePoint3d& point) const;
  // Projection along a direction; false when it is parallel to the plane.
  bool project(const QeGePoint3d& point, const QeGeVector3d& direction, QeGePoint3d& result,
               const QeGeTolerance& tol = QeGeContext::gTol) const;
  using QeGeSurface::project;

protected:
  QeGePlanarEnt() = default;
};
