/*
 * Declares the public arc type, which adds no data members of its own and reaches its geometry
 * through the implementation object set in the constructors. An arc can be built from a centre
 * with axes and angles, from three points, or as a fillet, and can later be redefined through the
 * matching set overloads. Results beyond a single value come back through reference parameters.
 */
#pragma once

#include "geometry/QeGeCurve3d.h"
#include "geometry/QeGeExtents3d.h"

// Forward declarations are enough, as these types appear here only as references. Code that calls
// the methods must include their headers itself.
class QeGeLine3d;
class QeGeLinearEnt3d;
class QeGePlanarEnt;
class QeGePlane;

// A circle or circular arc in space (parameter: the angle about the normal
// from the reference vector).
class QeGeCircArc3d : public QeGeCurve3d
{
public:
  // The unit circle in the XY plane.
  QeGeCircArc3d();
  QeGeCircArc3d(const QeGeCircArc3d& other);
  QeGeCircArc3d(const QeGePoint3d& center, const QeGeVector3d& normal, double radius);
  QeGeCircArc3d(const QeGePoint3d& center, const QeGeVector3d& normal, const QeGeVector3d& refVec, double radius,
                double startAngle, double endAngle);
  QeGeCircArc3d(const QeGePoint3d& startPoint, const QeGePoint3d& point, const QeGePoint3d& endPoint);
  QeGeCircArc3d& operator=(const QeGeCircArc3d& other);

  // The getters return copies, so altering a returned point or vector leaves the arc unchanged;
  // use the setters for that.
  QeGePoint3d center() const;
  QeGeVector3d normal() const;
  QeGeVector3d refVec() const;
  double radius() const;
  double startAng() const;
  double endAng() const;
  QeGePoint3d startPoint() const;
  QeGePoint3d endPoint() const;
  void getPlane(QeGePlane& plane) const;
  // The default tolerance is looked up at each call, so a changed QeGeContext::gTol affects later
  // calls that omit the argument.
  bool isInside(const QeGePoint3d& point, const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool tangent(const QeGePoint3d& point, QeGeLine3d& line, const QeGeTolerance& tol = QeGeContext::gTol) const;
  // Here tol has no default because a required parameter follows it. Callers who want the status
  // must name a tolerance.
  bool tangent(const QeGePoint3d& point, QeGeLine3d& line, const QeGeTolerance& tol, int& status) const;
  void getGeomExtents(QeGeExtents3d& extents) const;
  bool projIntersectWith(const QeGeLinearEnt3d& line, const QeGeVector3d& projDir, int& numInt,
                         QeGePoint3d& pntOnArc1, QeGePoint3d& pntOnArc2, QeGePoint3d& pntOnLine1,
                         QeGePoint3d& pntOnLine2, const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool intersectWith(const QeGePlanarEnt& plane, int& numInt, QeGePoint3d& p1, QeGePoint3d& p2,
                     const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool intersectWith(const QeGeCircArc3d& arc, int& numInt, QeGePoint3d& p1, QeGePoint3d& p2,
                     const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool intersectWith(const QeGeLinearEnt3d& line, int& numInt, QeGePoint3d& p1, QeGePoint3d& p2,
                     const QeGeTolerance& tol = QeGeContext::gTol) const;
  QeGePoint3d closestPointToPlane(const QeGePlanarEnt& plane, QeGePoint3d& pointOnPlane,
                                  const QeGeTolerance& tol = QeGeContext::gTol) const;
  // Fillet touching two coplanar arcs or linear entities.
  QeGeCircArc3d& set(const QeGeCurve3d& curve1, const QeGeCurve3d& curve2, double radius, double& param1,
                     double& param2, bool& success);

  QeGeCircArc3d& setCenter(const QeGePoint3d& center);
  // Both axes are replaced in one call, so the normal and the reference vector reach the
  // implementation as a pair.
  QeGeCircArc3d& setAxes(const QeGeVector3d& normal, const QeGeVector3d& refVec);
  QeGeCircArc3d& setRadius(double radius);
  QeGeCircArc3d& setAngles(double startAngle, double endAngle);
  QeGeCircArc3d& set(const QeGePoint3d& center, const QeGeVector3d& normal, double radius);
  QeGeCircArc3d& set(const QeGePoint3d& center, const QeGeVector3d& normal, const QeGeVector3d& refVec,
                     double radius, double startAngle, double endAngle);
  QeGeCircArc3d& set(const QeGePoint3d& startPoint, const QeGePoint3d& point, const QeGePoint3d& endPoint);
  // The trailing status argument alone separates this from the overload above.
  QeGeCircArc3d& set(const QeGePoint3d& startPoint, const QeGePoint3d& point, const QeGePoint3d& endPoint,
                     int& status);
};
