#pragma once

#include "geometry/QeGeCurve3d.h"

class QeGePlanarEnt;
class QeGeLinearEnt3dImpl;

class QeGeLinearEnt3d : public QeGeCurve3d
{
public:
  using QeGeCurve3d::QeGeCurve3d;

  bool intersectWith(const QeGeLinearEnt3d& line, QeGePoint3d& point,
                     const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool intersectWith(const QeGePlanarEnt& plane, QeGePoint3d& point,
                     const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool isParallelTo(const QeGePlanarEnt& plane, const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool isParallelTo(const QeGeLinearEnt3d& line, const QeGeTolerance& tol = QeGeContext::gTol) const;
  QeGePoint3d pointOnLine() const;
  // Unit direction.
  QeGeVector3d direction() const;

protected:
  QeGeLinearEnt3d() = default;
};
