#pragma once

#include "geometry/QeGeCurve3d.h"

class QeGePlanarEnt;
class QeGeLine3d;
class QeGeLineSeg3d;
class QeGeLinearEnt3dImpl;

class QeGeLinearEnt3d : public QeGeCurve3d
{
public:
  using QeGeCurve3d::QeGeCurve3d;

  using QeGeCurve3d::isOn;
  // Reported as not implemented.
  bool isOn(const QeGeEntity3d& entity, const QeGeTolerance& tol = QeGeContext::gTol) const;
  // Where the carriers cross the point is written even when it lies off a
  // segment; the answer says whether it is on both.
  bool intersectWith(const QeGeLinearEnt3d& line, QeGePoint3d& point,
                     const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool intersectWith(const QeGePlanarEnt& plane, QeGePoint3d& point,
                     const QeGeTolerance& tol = QeGeContext::gTol) const;
  // Reported as not implemented.
  bool projIntersectWith(const QeGeLinearEnt3d& line, const QeGeVector3d& projDir, QeGePoint3d& pntOnThis,
                         QeGePoint3d& pntOnOther, const QeGeTolerance& tol = QeGeContext::gTol) const;
  // Segments only: colinear and sharing a point (overlap is not written).
  bool overlap(const QeGeLinearEnt3d& line, QeGeLineSeg3d& overlap,
               const QeGeTolerance& tol = QeGeContext::gTol) const;
  // Reported as not implemented.
  bool isParallelTo(const QeGeEntity3d& entity, const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool isParallelTo(const QeGePlanarEnt& plane, const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool isParallelTo(const QeGeLinearEnt3d& line, const QeGeTolerance& tol = QeGeContext::gTol) const;
  // Reported as not implemented.
  bool isPerpendicularTo(const QeGeEntity3d& entity, const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool isPerpendicularTo(const QeGeLinearEnt3d& line, const QeGeTolerance& tol = QeGeContext::gTol) const;
  // Reported as not implemented.
  bool isColinearTo(const QeGeLinearEnt3d& line, const QeGeTolerance& tol = QeGeContext::gTol) const;
  // Through the point, normal to the entity.
  QeGePlane& getPerpPlane(const QeGePoint3d& point, QeGePlane& plane) const;
  QeGePoint3d pointOnLine() const;
  // Unit direction (a zero vector stays zero).
  QeGeVector3d direction() const;
  // The unbounded line through pointOnLine along direction.
  QeGeLine3d& getLine(QeGeLine3d& line) const;

protected:
  QeGeLinearEnt3d() = default;
};
