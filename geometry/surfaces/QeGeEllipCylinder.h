/*
 * Declares the public face of an elliptical cylinder, whose state is held in the implementation
 * object behind QeGeSurface rather than in members here.
 */
#pragma once

#include "geometry/QeGeSurface.h"

// Elliptical cylinder: u is the axial distance, v the parametric angle of
// the ellipse from the major axis.
class QeGeEllipCylinder : public QeGeSurface
{
public:
  // Radii are in minor, major order. The direction of the major axis is kept and the axis of
  // symmetry is adjusted to be perpendicular to it; reversed angles are put in ascending order.
  QeGeEllipCylinder(double minorRadius, double majorRadius, const QeGePoint3d& origin,
                    const QeGeVector3d& axisOfSymmetry, const QeGeVector3d& majorAxis, const QeGeInterval& height,
                    double startAngle, double endAngle);
  QeGeEllipCylinder(const QeGeEllipCylinder& other);
  QeGeEllipCylinder& operator=(const QeGeEllipCylinder& other);

  double minorRadius() const;
  double majorRadius() const;
  double radiusRatio() const;
  QeGePoint3d origin() const;
  QeGeVector3d axisOfSymmetry() const;
  QeGeVector3d majorAxis() const;
  QeGeVector3d minorAxis() const;
  void getAngles(double& start, double& end) const;
  void getHeight(QeGeInterval& height) const;
  double heightAt(double u) const;
  bool isOuterNormal() const;
  void setIsOuterNormal(bool outer);
  QeGeEllipCylinder& setHeight(const QeGeInterval& height);
  QeGeEllipCylinder& set(double minorRadius, double majorRadius, const QeGePoint3d& origin,
                         const QeGeVector3d& axisOfSymmetry, const QeGeVector3d& majorAxis,
                         const QeGeInterval& height, double startAngle, double endAngle);
  // Tests the height interval only; the start and end angles are not consulted.
  bool projectWithinHeight(const QeGePoint3d& point, QeGePoint3d& result) const;
};
