/*
 * Declares a surface handle with no data members of its own; the cone's definition, derived
 * measures and orientation are all answered by the implementation object reached through
 * QeGeSurface.
 */
#pragma once

#include "geometry/QeGeSurface.h"

// Elliptical cone from its half angle (cosine, sine) and base ellipse: u is
// the axial distance from the base, v the parametric angle of the section.
class QeGeEllipCone : public QeGeSurface
{
public:
  // minorRadius comes before majorRadius, and swapping the two compiles silently. The sign of the
  // sine tells whether a positive major radius grows or shrinks along the axis: it grows for a
  // positive sine and shrinks for a negative one.
  QeGeEllipCone(double cosineAngle, double sineAngle, const QeGePoint3d& baseOrigin, double minorRadius,
                double majorRadius, const QeGeVector3d& axisOfSymmetry, const QeGeVector3d& majorAxis,
                const QeGeInterval& height, double startAngle, double endAngle);
  QeGeEllipCone(const QeGeEllipCone& other);
  QeGeEllipCone& operator=(const QeGeEllipCone& other);

  double minorRadius() const;
  double majorRadius() const;
  double radiusRatio() const;
  double halfAngle() const;
  void getHalfAngle(double& cosineAngle, double& sineAngle) const;
  QeGePoint3d baseCenter() const;
  QeGeVector3d axisOfSymmetry() const;
  QeGeVector3d majorAxis() const;
  QeGeVector3d minorAxis() const;
  void getAngles(double& start, double& end) const;
  void getHeight(QeGeInterval& height) const;
  QeGePoint3d apex() const;
  bool isOuterNormal() const;
  void setIsOuterNormal(bool outer);
  QeGeEllipCone& setHeight(const QeGeInterval& height);
  QeGeEllipCone& set(double cosineAngle, double sineAngle, const QeGePoint3d& baseOrigin, double minorRadius,
                     double majorRadius, const QeGeVector3d& axisOfSymmetry, const QeGeVector3d& majorAxis,
                     const QeGeInterval& height, double startAngle, double endAngle);
};
