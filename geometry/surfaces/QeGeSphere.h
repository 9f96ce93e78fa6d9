/*
 * Declares a sphere surface that may be cut down to a range of latitudes and longitudes. The frame
 * is given by a north axis and a reference axis, and the reference axis marks longitude zero on
 * the equator.
 */
#pragma once

#include "geometry/QeGeSurface.h"

class QeGeLinearEnt3d;

// Sphere parameterised by latitude u and longitude v; a negative radius
// means the normal points inwards.
class QeGeSphere : public QeGeSurface
{
public:
  // The unit sphere about the origin.
  QeGeSphere();
  // Uses Y as the north axis and X as the reference axis, with the full angle ranges.
  QeGeSphere(double radius, const QeGePoint3d& center);
  QeGeSphere(double radius, const QeGePoint3d& center, const QeGeVector3d& northAxis, const QeGeVector3d& refAxis,
             double startAngleU, double endAngleU, double startAngleV, double endAngleV);
  QeGeSphere(const QeGeSphere& other);
  QeGeSphere& operator=(const QeGeSphere& other);

  // Signed: the sign carries the direction of the normal, so take the absolute value where a size
  // is needed.
  double radius() const;
  QeGePoint3d center() const;
  void getAnglesInU(double& start, double& end) const;
  void getAnglesInV(double& start, double& end) const;
  QeGeVector3d northAxis() const;
  QeGeVector3d refAxis() const;
  // The poles ignore the latitude range, so they may lie outside a trimmed sphere.
  QeGePoint3d northPole() const;
  QeGePoint3d southPole() const;
  bool isOuterNormal() const;
  QeGeSphere& setRadius(double radius);
  QeGeSphere& setAnglesInU(double start, double end);
  QeGeSphere& setAnglesInV(double start, double end);
  QeGeSphere& set(double radius, const QeGePoint3d& center);
  QeGeSphere& set(double radius, const QeGePoint3d& center, const QeGeVector3d& northAxis,
                  const QeGeVector3d& refAxis, double startAngleU, double endAngleU, double startAngleV,
                  double endAngleV);
  bool intersectWith(const QeGeLinearEnt3d& line, int& numInt, QeGePoint3d& p1, QeGePoint3d& p2,
                     const QeGeTolerance& tol = QeGeContext::gTol) const;
};
