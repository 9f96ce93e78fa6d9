#pragma once

#include "geometry/QeGeLinearEnt2d.h"

class QeGeLineSeg2d : public QeGeLinearEnt2d
{
public:
  QeGeLineSeg2d();
  QeGeLineSeg2d(const QeGeLineSeg2d& other) = default;
  // The segment of a linear entity's base point and direction vector.
  explicit QeGeLineSeg2d(const QeGeLinearEnt2d& line);
  QeGeLineSeg2d(const QeGePoint2d& start, const QeGePoint2d& end);

  QeGeLineSeg2d& operator=(const QeGeLineSeg2d& other);
  QeGeLineSeg2d& set(const QeGePoint2d& start, const QeGePoint2d& end);
  QeGePoint2d startPoint() const;
  QeGePoint2d midPoint() const;
  QeGePoint2d endPoint() const;
};
