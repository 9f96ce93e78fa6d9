#pragma once

#include "geometry/QeGeSurface.h"

class QeGeLinearEnt3d;

// Torus about a circular spine: u turns about the spine, v runs along it.
class QeGeTorus : public QeGeSurface
{
public:
  QeGeTorus();
  QeGeTorus(double majorRadius, double minorRadius, const QeGePoint3d& center, const QeGeVector3d& axisOfSymmetry);
  QeGeTorus(const QeGeTorus& other);
  QeGeTorus& operator=(const QeGeTorus& other);

  double majorRadius() const;
  double minorRadius() const;
  void getAnglesInU(double& start, double& end) const;
  void getAnglesInV(double& start, double& end) const;
  QeGePoint3d center() const;
  QeGeVector3d axisOfSymmetry() const;
  QeGeVector3d refAxis() const;
  bool isOuterNormal() const;
  QeGeTorus& setMajorRadius(double radius);
  QeGeTorus& setMinorRadius(double radius);
  QeGeTorus& setAnglesInU(double start, double end);
  QeGeTorus& setAnglesInV(double start, double end);
  QeGeTorus& set(double majorRadius, double minorRadius, const QeGePoint3d& center,
                 const QeGeVector3d& axisOfSymmetry);
  QeGeTorus& set(double majorRadius, double minorRadius, const QeGePoint3d& center,
                 const QeGeVector3d& axisOfSymmetry, const QeGeVector3d& refAxis, double startAngleU,
                 double endAngleU, double startAngleV, double endAngleV);
  bool intersectWith(const QeGeLinearEnt3d& line, int& numInt, QeGePoint3d& p1, QeGePoint3d& p2, QeGePoint3d& p3,
                     QeGePoint3d& p4, const QeGeTolerance& tol = QeGeContext::gTol) const;

  bool isLemon() const;
  bool isApple() const;
  bool isVortex() const;
  bool isDoughnut() const;
  bool isDegenerate() const;
};
