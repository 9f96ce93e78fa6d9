/*
 * Declares the public handle for a circular cylinder whose state lives in a QeGeCylinderImpl.
 * Copies do not share that state, and most setters return the same cylinder for chaining. Heights
 * are axial distances from the origin, so they equal u times the radius.
 */
#pragma once

#include "geometry/QeGeSurface.h"

class QeGeLinearEnt3d;

// Circular cylinder: u is the axial distance in radii, v the angle from the
// reference axis about the axis.
class QeGeCylinder : public QeGeSurface
{
public:
  QeGeCylinder(double radius, const QeGePoint3d& origin, const QeGeVector3d& axisOfSymmetry,
               const QeGeVector3d& refAxis, const QeGeInterval& height, double startAngle, double endAngle);
  QeGeCylinder(const QeGeCylinder& other);
  QeGeCylinder& operator=(const QeGeCylinder& other);

  double radius() const;
  QeGePoint3d origin() const;
  void getAngles(double& start, double& end) const;
  void getHeight(QeGeInterval& height) const;
  double heightAt(double u) const;
  QeGeVector3d axisOfSymmetry() const;
  QeGeVector3d refAxis() const;
  bool isOuterNormal() const;
  bool isClosed(const QeGeTolerance& tol = QeGeContext::gTol) const;
  QeGeCylinder& setRadius(double radius);
  // The smaller angle becomes the start, whichever order they are given in.
  QeGeCylinder& setAngles(double start, double end);
  QeGeCylinder& setHeight(const QeGeInterval& height);
  QeGeCylinder& set(double radius, const QeGePoint3d& origin, const QeGeVector3d& axisOfSymmetry);
  QeGeCylinder& set(double radius, const QeGePoint3d& origin, const QeGeVector3d& axisOfSymmetry,
                    const QeGeVector3d& refAxis, const QeGeInterval& height, double startAngle, double endAngle);
  void setIsOuterNormal(bool outer);
  // The count goes to numInt and the points fill p1 first; with no hit both are set to the origin
  // point.
  bool intersectWith(const QeGeLinearEnt3d& line, int& numInt, QeGePoint3d& p1, QeGePoint3d& p2,
                     const QeGeTolerance& tol = QeGeContext::gTol) const;
};
