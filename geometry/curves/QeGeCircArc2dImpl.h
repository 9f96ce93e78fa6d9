/*
 * Declares a 2D circular arc kept as a centre, a unit reference vector, a radius and two angles in
 * radians. A point is the reference vector scaled by the radius and turned by a stored angle, and
 * the curve parameter is the angle travelled from the start. The setters overwrite part or all of
 * that state in place and return the object, so calls can be chained. Angles can be read as stored
 * or counted in the arc's own direction, and the two differ for clockwise arcs.
 */
#pragma once

#include "geometry/QeGeCurve2dImpl.h"
#include "geometry/QeGeExtents2d.h"

class QeGeLine2d;

// 2D circle or circular arc. The parameter runs over [0, |sweep|] from the
// start point; a negative sweep runs clockwise.
class QeGeCircArc2dImpl : public QeGeCurve2dImpl
{
  QEGE_POOLED_IMPL(QeGeCircArc2dImpl)
public:
  // The counterclockwise unit circle at the origin.
  QeGeCircArc2dImpl() = default;
  QeGeCircArc2dImpl(const QeGeCircArc2dImpl&) = default;
  QeGeCircArc2dImpl& operator=(const QeGeCircArc2dImpl&) = default;
  // The default angles remain, so this is a full counterclockwise circle starting at the centre
  // plus (radius, 0).
  QeGeCircArc2dImpl(const QeGePoint2d& center, double radius) : m_center(center), m_radius(radius) {}
  // The member defaults are in place before set runs, so input it rejects leaves the unit circle.
  QeGeCircArc2dImpl(const QeGePoint2d& start, const QeGePoint2d& end, double value, bool isRadius);

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity2dImpl* copy() const override;
  bool isEqualTo(const QeGeEntity2dImpl* other, const QeGeTolerance& tol) const override;
  QeGeEntity2dImpl& transformBy(const QeGeMatrix2d& m) override;
  bool isOn(const QeGePoint2d& point, const QeGeTolerance& tol) const override;
  using QeGeCurve2dImpl::isOn;
  using QeGeCurve2dImpl::getInterval;
  // The using lines keep the base class overloads visible, which an override of the same name
  // would otherwise hide.
  void getInterval(QeGeInterval& interval) const override;
  QeGeCurve2dImpl& reverseParam() override;
  // Goes by the direction from the centre alone, so a point away from the circle gets a parameter
  // too. The result can exceed the sweep; compare it with the interval before using it as a place
  // on the arc.
  double paramOf(const QeGePoint2d& point, const QeGeTolerance& tol) const override;
  bool isClosed(const QeGeTolerance& tol) const override;
  // Exact: radius times the angle.
  using QeGeCurve2dImpl::length;
  double length(double fromParam, double toParam, const QeGeTolerance& tol) const override;
  // The result is held within the arc in the walking direction: at most the sweep going forward,
  // at least 0 going back.
  double paramAtLength(double datumParam, double length, bool posParamDir, const QeGeTolerance& tol) const override;
  bool area(double startParam, double endParam, double& value, const QeGeTolerance& tol) const override;
  using QeGeCurve2dImpl::boundBlock;
  QeGeBoundBlock2d boundBlock() const override;
  // Succeeds for a full circle as well, where start and end coincide.
  bool hasStartPoint(QeGePoint2d& point) const override { point = startPoint(); return true; }
  bool hasEndPoint(QeGePoint2d& point) const override { point = endPoint(); return true; }
  using QeGeCurve2dImpl::getClosestPointTo;
  void getClosestPointTo(const QeGePoint2d& point, QeGePointOnCurve2d& pntOnCrv,
                         const QeGeTolerance& tol) const override;
  using QeGeCurve2dImpl::evalPoint;
  QeGePoint2d evalPoint(double param) const override;
  using QeGeCurve2dImpl::appendSamplePoints;
  void appendSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint2dArray& points,
                          QeGeDoubleArray* params) const override;

  virtual bool intersectWith(const QeGeCircArc2dImpl& other, int& count, QeGePoint2d& p1, QeGePoint2d& p2,
                             const QeGeTolerance& tol) const;
  virtual bool intersectWith(const QeGeLinearEnt2dImpl& line, int& count, QeGePoint2d& p1, QeGePoint2d& p2,
                             const QeGeTolerance& tol) const;
  // status: 10 on the circle, 11 inside, 9 outside.
  virtual bool tangent(const QeGePoint2d& point, QeGeLine2d& line, const QeGeTolerance& tol, int& status) const;
  virtual bool tangent(const QeGePoint2d& point, QeGeLine2d& line, const QeGeTolerance& tol) const;
  virtual bool isInside(const QeGePoint2d& point, const QeGeTolerance& tol) const;
  virtual QeGePoint2d center() const { return m_center; }
  virtual double radius() const { return m_radius; }
  virtual double startAng() const;
  // Start plus the absolute sweep, so never below startAng and possibly above 2pi.
  virtual double endAng() const;
  // A zero sweep counts as counterclockwise.
  virtual bool isClockWise() const { return m_sweep < 0.0; }
  virtual QeGeVector2d refVec() const { return m_refVec; }
  virtual QeGePoint2d startPoint() const;
  virtual QeGePoint2d endPoint() const;
  virtual QeGeCircArc2dImpl& setCenter(const QeGePoint2d& center);
  // The value is stored unchecked, and the angles stay as they are.
  virtual QeGeCircArc2dImpl& setRadius(double radius);
  virtual QeGeCircArc2dImpl& setAngles(double startAngle, double endAngle);
  virtual QeGeCircArc2dImpl& setToComplement();
  virtual QeGeCircArc2dImpl& setRefVec(const QeGeVector2d& vec);
  // Fillet of the given radius tangent to two curves.
  virtual QeGeCircArc2dImpl& set(const QeGeCurve2d& curve1, const QeGeCurve2d& curve2, double radius,
                                 double& param1, double& param2, bool& success);
  // Two points and a bulge (or, with isRadius, a signed radius).
  virtual QeGeCircArc2dImpl& set(const QeGePoint2d& start, const QeGePoint2d& end, double value, bool isRadius);
  // Through three points; status 8 when they are collinear.
  virtual QeGeCircArc2dImpl& set(const QeGePoint2d& start, const QeGePoint2d& point, const QeGePoint2d& end,
                                 int& status);
  virtual QeGeCircArc2dImpl& set(const QeGePoint2d& start, const QeGePoint2d& point, const QeGePoint2d& end);
  // With isClockWise the angles are counted clockwise from refVec: from 0 to pi/2 with refVec (1,
  // 0) the arc ends below the centre, not above it.
  virtual QeGeCircArc2dImpl& set(const QeGePoint2d& center, double radius, double startAngle, double endAngle,
                                 const QeGeVector2d& refVec, bool isClockWise);
  virtual QeGeCircArc2dImpl& set(const QeGePoint2d& center, double radius);

  // Like startAng, but counted from the x axis instead of the reference vector, and reduced to one
  // turn in both directions.
  double startAngFromXAxis() const;
  double endAngFromXAxis() const;
  void getGeomExtents(QeGeExtents2d& extents) const;
  // The raw value, counterclockwise from the reference vector. A clockwise arc storing -pi/2
  // returns that here but pi/2 from startAng.
  double storedStartAng() const { return m_startAng; }
  double sweep() const { return m_sweep; }

private:
  // The point at an angle from the reference vector.
  QeGePoint2d pointAtAngle(double angle) const;
  // Angle of the point from refVec, counterclockwise in [0, 2pi).
  double angleOfPoint(const QeGePoint2d& point) const;

  QeGePoint2d m_center;
  // Must be of unit length, because points are found by multiplying it by the radius.
  QeGeVector2d m_refVec{1.0, 0.0};
  double m_radius = 1.0;
  // Can be negative or lie outside one turn, so code comparing it with another angle has to allow
  // for whole turns.
  double m_startAng = 0.0;
  // The sign carries the direction and the size is the upper end of the parameter interval; the
  // default is one counterclockwise turn.
  double m_sweep = 2.0 * 3.14159265358979323846;
};
