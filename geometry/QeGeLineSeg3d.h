#pragma once

#include "geometry/QeGeLinearEnt3d.h"

// Start, mid and end points are taken at the interval's bounds; every
// construction and set gives the interval [0, 1].
class QeGeLineSeg3d : public QeGeLinearEnt3d
{
public:
  QeGeLineSeg3d();
  QeGeLineSeg3d(const QeGeLineSeg3d& other) = default;
  QeGeLineSeg3d(const QeGePoint3d& start, const QeGePoint3d& end);
  QeGeLineSeg3d(const QeGePoint3d& point, const QeGeVector3d& vector);

  QeGeLineSeg3d& operator=(const QeGeLineSeg3d& other) = default;
  QeGeLineSeg3d& set(const QeGePoint3d& start, const QeGePoint3d& end);
  QeGeLineSeg3d& set(const QeGePoint3d& point, const QeGeVector3d& vector);
  // Reported as not implemented.
  QeGeLineSeg3d& set(const QeGeCurve3d& curve, const QeGePoint3d& point, double& param, bool& success);
  QeGeLineSeg3d& set(const QeGeCurve3d& curve1, const QeGeCurve3d& curve2, double& param1, double& param2,
                     bool& success);
  // Through the mid point, normal to the segment.
  QeGePlane& getBisector(QeGePlane& plane) const;
  QeGePoint3d startPoint() const;
  QeGePoint3d midPoint() const;
  QeGePoint3d endPoint() const;
};
