/*
 * Declares the queries that 2D linear entities share: intersection, parallelism, direction and
 * perpendicular.
 */
#pragma once

#include "geometry/QeGeCurve2d.h"

// A declaration is enough for the reference in getPerpLine, and including the header would be
// circular, as it includes this one.
class QeGeLine2d;

class QeGeLinearEnt2d : public QeGeCurve2d
{
public:
  using QeGeCurve2d::QeGeCurve2d;

  bool intersectWith(const QeGeLinearEnt2d& line, QeGePoint2d& point,
                     const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool isParallelTo(const QeGeLinearEnt2d& line, const QeGeTolerance& tol = QeGeContext::gTol) const;
  QeGePoint2d pointOnLine() const;
  // Unit direction.
  QeGeVector2d direction() const;
  // The line through the point with direction (dy, -dx).
  QeGeLine2d& getPerpLine(const QeGePoint2d& point, QeGeLine2d& perpLine) const;

protected:
  QeGeLinearEnt2d() = default;
};
