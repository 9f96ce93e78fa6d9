/*
 * Declares a planar elliptical arc given by a centre, two axes with their radii, and a start and
 * end angle. Queries are const, and the setters return a reference to an arc so that calls can be
 * chained.
 */
#pragma once

#include "geometry/QeGeCurve2d.h"
#include "geometry/QeGeExtents2d.h"

// Forward declarations are enough, as both classes appear here only by reference.
class QeGeCircArc2d;
class QeGeLinearEnt2d;

// 2D ellipse or elliptical arc (parameter: the parametric angle walked
// from the start).
class QeGeEllipArc2d : public QeGeCurve2d
{
public:
  // The counterclockwise unit circle at the origin.
  QeGeEllipArc2d();
  QeGeEllipArc2d(const QeGeEllipArc2d& other);
  // Explicit, so a circular arc is not silently turned into an elliptical one when passed to a
  // function.
  explicit QeGeEllipArc2d(const QeGeCircArc2d& arc);
  QeGeEllipArc2d(const QeGePoint2d& center, const QeGeVector2d& majorAxis, const QeGeVector2d& minorAxis,
                 double majorRadius, double minorRadius, double startAngle, double endAngle);
  QeGeEllipArc2d& operator=(const QeGeEllipArc2d& other);

  QeGePoint2d center() const;
  double majorRadius() const;
  double minorRadius() const;
  QeGeVector2d majorAxis() const;
  QeGeVector2d minorAxis() const;
  double startAng() const;
  double endAng() const;
  QeGePoint2d startPoint() const;
  QeGePoint2d endPoint() const;
  bool isClockWise() const;
  bool isCircular(const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool isInside(const QeGePoint2d& point, const QeGeTolerance& tol = QeGeContext::gTol) const;
  // A line meets an ellipse in at most two points, hence two output points beside the count.
  bool intersectWith(const QeGeLinearEnt2d& line, int& count, QeGePoint2d& p1, QeGePoint2d& p2,
                     const QeGeTolerance& tol = QeGeContext::gTol) const;
  void getGeomExtents(QeGeExtents2d& extents) const;

  QeGeEllipArc2d& setCenter(const QeGePoint2d& center);
  QeGeEllipArc2d& setMinorRadius(double radius);
  QeGeEllipArc2d& setMajorRadius(double radius);
  QeGeEllipArc2d& setAxes(const QeGeVector2d& majorAxis, const QeGeVector2d& minorAxis);
  QeGeEllipArc2d& setAngles(double startAngle, double endAngle);
  QeGeEllipArc2d& set(const QeGeCircArc2d& arc);
  // Takes no angles, unlike the overload below, which sets the whole arc in one call.
  QeGeEllipArc2d& set(const QeGePoint2d& center, const QeGeVector2d& majorAxis, const QeGeVector2d& minorAxis,
                      double majorRadius, double minorRadius);
  QeGeEllipArc2d& set(const QeGePoint2d& center, const QeGeVector2d& majorAxis, const QeGeVector2d& minorAxis,
                      double majorRadius, double minorRadius, double startAngle, double endAngle);
};
