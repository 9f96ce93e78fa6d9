#pragma once

#include "geometry/QeGeLinearEnt3d.h"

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
  QeGePoint3d startPoint() const;
  QeGePoint3d endPoint() const;
  QeGePoint3d midPoint() const;
};
