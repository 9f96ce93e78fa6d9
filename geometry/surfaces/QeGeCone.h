/*
 * Declares the public handle for a circular cone whose state lives in a QeGeConeImpl. Copies are
 * independent of each other, and the setters return the same cone for chaining. Heights are axial
 * distances from the base centre, while u counts along the slant; radius times cosine converts one
 * to the other.
 */
#pragma once

#include "geometry/QeGeSurface.h"

class QeGeLinearEnt3d;

// Circular cone from its half angle (cosine, sine) and base circle: u = 0
// is the base, u counts base radii along the slant.
class QeGeCone : public QeGeSurface
{
public:
  QeGeCone(double cosineAngle, double sineAngle, const QeGePoint3d& baseOrigin, double baseRadius,
           const QeGeVector3d& axisOfSymmetry, const QeGeVector3d& refAxis, const QeGeInterval& height,
           double startAngle, double endAngle);
  QeGeCone(const QeGeCone& other);
  QeGeCone& operator=(const QeGeCone& other);

  double baseRadius() const;
  QeGePoint3d baseCenter() const;
  void getAngles(double& start, double& end) const;
  double halfAngle() const;
  void getHalfAngle(double& cosineAngle, double& sineAngle) const;
  void getHeight(QeGeInterval& height) const;
  // With base radius 2 and cosine 0.8, u = 1 lies at axial distance 1.6.
  double heightAt(double u) const;
  QeGeVector3d axisOfSymmetry() const;
  QeGeVector3d refAxis() const;
  QeGePoint3d apex() const;
  bool isClosed() const;
  bool isOuterNormal() const;
  QeGeCone& setBaseRadius(double radius);
  // The angles may come in either order; the smaller is stored as the start.
  QeGeCone& setAngles(double start, double end);
  QeGeCone& setHeight(const QeGeInterval& height);
  QeGeCone& set(double cosineAngle, double sineAngle, const QeGePoint3d& baseOrigin, double baseRadius,
                const QeGeVector3d& axisOfSymmetry, const QeGeVector3d& refAxis, const QeGeInterval& height,
                double startAngle, double endAngle);
  QeGeCone& set(double cosineAngle, double sineAngle, const QeGePoint3d& baseOrigin, double baseRadius,
                const QeGeVector3d& axisOfSymmetry);
  bool intersectWith(const QeGeLinearEnt3d& line, int& numInt, QeGePoint3d& p1, QeGePoint3d& p2,
                     const QeGeTolerance& tol = QeGeContext::gTol) const;
};
