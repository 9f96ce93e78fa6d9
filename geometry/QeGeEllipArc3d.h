#pragma once

#include "geometry/QeGeCurve3d.h"
#include "geometry/QeGeExtents3d.h"

class QeGeCircArc3d;
class QeGeLinearEnt3d;
class QeGePlanarEnt;
class QeGePlane;

// An ellipse or elliptical arc in space (parameter: the angle in the frame
// where the ellipse is a unit circle).
class QeGeEllipArc3d : public QeGeCurve3d
{
public:
  // The unit circle in the XY plane.
  QeGeEllipArc3d();
  QeGeEllipArc3d(const QeGeEllipArc3d& other);
  explicit QeGeEllipArc3d(const QeGeCircArc3d& arc);
  QeGeEllipArc3d(const QeGePoint3d& center, const QeGeVector3d& majorAxis, const QeGeVector3d& minorAxis,
                 double majorRadius, double minorRadius);
  QeGeEllipArc3d(const QeGePoint3d& center, const QeGeVector3d& majorAxis, const QeGeVector3d& minorAxis,
                 double majorRadius, double minorRadius, double startAngle, double endAngle);
  QeGeEllipArc3d& operator=(const QeGeEllipArc3d& other);

  QeGePoint3d center() const;
  double majorRadius() const;
  double minorRadius() const;
  QeGeVector3d majorAxis() const;
  QeGeVector3d minorAxis() const;
  QeGeVector3d normal() const;
  double startAng() const;
  double endAng() const;
  QeGePoint3d startPoint() const;
  QeGePoint3d endPoint() const;
  bool isCircular(const QeGeTolerance& tol = QeGeContext::gTol) const;
  // A point when both scaled axes are within the tolerance of zero, a
  // segment when one is.
  bool isDegenerate(QeGeEntityId& degenerateType, const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool isInside(const QeGePoint3d& point, const QeGeTolerance& tol = QeGeContext::gTol) const;
  // The point at that parameter angle (the angle in the frame in which the
  // ellipse is a unit circle), whether or not the arc reaches it.
  QeGePoint3d pointAtAngle(double angle) const;
  void getPlane(QeGePlane& plane) const;
  void getGeomExtents(QeGeExtents3d& extents) const;
  bool projIntersectWith(const QeGeLinearEnt3d& line, const QeGeVector3d& projDir, int& numInt,
                         QeGePoint3d& pntOnArc1, QeGePoint3d& pntOnArc2, QeGePoint3d& pntOnLine1,
                         QeGePoint3d& pntOnLine2, const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool intersectWith(const QeGePlanarEnt& plane, int& numInt, QeGePoint3d& p1, QeGePoint3d& p2,
                     const QeGeTolerance& tol = QeGeContext::gTol) const;
  // The point of the arc nearest the plane; pointOnPlane gets its foot.
  QeGePoint3d closestPointToPlane(const QeGePlanarEnt& plane, QeGePoint3d& pointOnPlane,
                                  const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool intersectWith(const QeGeLinearEnt3d& line, int& numInt, QeGePoint3d& p1, QeGePoint3d& p2,
                     const QeGeTolerance& tol = QeGeContext::gTol) const;

  QeGeEllipArc3d& setCenter(const QeGePoint3d& center);
  QeGeEllipArc3d& setMinorRadius(double radius);
  QeGeEllipArc3d& setMajorRadius(double radius);
  QeGeEllipArc3d& setAxes(const QeGeVector3d& majorAxis, const QeGeVector3d& minorAxis);
  QeGeEllipArc3d& setAngles(double startAngle, double endAngle);
  QeGeEllipArc3d& set(const QeGeCircArc3d& arc);
  QeGeEllipArc3d& set(const QeGePoint3d& center, const QeGeVector3d& majorAxis, const QeGeVector3d& minorAxis,
                      double majorRadius, double minorRadius);
  QeGeEllipArc3d& set(const QeGePoint3d& center, const QeGeVector3d& majorAxis, const QeGeVector3d& minorAxis,
                      double majorRadius, double minorRadius, double startAngle, double endAngle);
  // Perpendicular principal axes for conjugate ones; status 13 when the
  // axes are parallel or zero.
  QeGeEllipArc3d& toPrincipalAxes(const QeGeTolerance& tol, int& status);
};
