#pragma once

#include "geometry/QeGeCurve2d.h"
#include "geometry/QeGeExtents2d.h"

class QeGeLine2d;
class QeGeLinearEnt2d;

// 2D circle or circular arc (parameter: the angle walked from the start).
class QeGeCircArc2d : public QeGeCurve2d
{
public:
  // The counterclockwise unit circle at the origin.
  QeGeCircArc2d();
  QeGeCircArc2d(const QeGeCircArc2d& other);
  QeGeCircArc2d(const QeGePoint2d& center, double radius);
  QeGeCircArc2d(const QeGePoint2d& center, double radius, double startAngle, double endAngle,
                const QeGeVector2d& refVec = QeGeVector2d::kXAxis, bool isClockWise = false);
  // Two points and a bulge (isRadius: a signed radius).
  QeGeCircArc2d(const QeGePoint2d& start, const QeGePoint2d& end, double value, bool isRadius = false);
  // Through three points, from the first by the second to the third.
  QeGeCircArc2d(const QeGePoint2d& start, const QeGePoint2d& point, const QeGePoint2d& end);
  QeGeCircArc2d& operator=(const QeGeCircArc2d& other);

  QeGePoint2d center() const;
  double radius() const;
  // Angles measured from the reference vector in the arc's own sense.
  double startAng() const;
  double endAng() const;
  double startAngFromXAxis() const;
  double endAngFromXAxis() const;
  bool isClockWise() const;
  QeGeVector2d refVec() const;
  QeGePoint2d startPoint() const;
  QeGePoint2d endPoint() const;
  bool isInside(const QeGePoint2d& point, const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool intersectWith(const QeGeLinearEnt2d& line, int& count, QeGePoint2d& p1, QeGePoint2d& p2,
                     const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool intersectWith(const QeGeCircArc2d& arc, int& count, QeGePoint2d& p1, QeGePoint2d& p2,
                     const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool tangent(const QeGePoint2d& point, QeGeLine2d& line, const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool tangent(const QeGePoint2d& point, QeGeLine2d& line, const QeGeTolerance& tol, int& status) const;
  void getGeomExtents(QeGeExtents2d& extents) const;

  QeGeCircArc2d& setCenter(const QeGePoint2d& center);
  QeGeCircArc2d& setRadius(double radius);
  QeGeCircArc2d& setAngles(double startAngle, double endAngle);
  QeGeCircArc2d& setToComplement();
  QeGeCircArc2d& setRefVec(const QeGeVector2d& vec);
  QeGeCircArc2d& set(const QeGePoint2d& center, double radius);
  QeGeCircArc2d& set(const QeGePoint2d& center, double radius, double startAngle, double endAngle,
                     const QeGeVector2d& refVec = QeGeVector2d::kXAxis, bool isClockWise = false);
  QeGeCircArc2d& set(const QeGePoint2d& start, const QeGePoint2d& end, double value, bool isRadius = false);
  QeGeCircArc2d& set(const QeGePoint2d& start, const QeGePoint2d& point, const QeGePoint2d& end);
  QeGeCircArc2d& set(const QeGePoint2d& start, const QeGePoint2d& point, const QeGePoint2d& end, int& status);
  // Fillet tangent to two curves; the parameters are hints on entry.
  QeGeCircArc2d& set(const QeGeCurve2d& curve1, const QeGeCurve2d& curve2, double radius, double& param1,
                     double& param2, bool& success);
};
