/*
 * Declares the ellipse and elliptical arc as a bounded parametric curve whose parameter starts at
 * 0 wherever the arc itself starts. The shape lives in seven members: axes give directions, radii
 * give sizes, and start angle and sweep select the part that is traced. Evaluation goes from
 * parameter to angle to point, and the start and end point accessors are built on it, so they
 * follow every edit without cached data. Setters return the object itself for chaining.
 */
#pragma once

#include "geometry/QeGeCurve2dImpl.h"
#include "geometry/QeGeExtents2d.h"

#include <cmath>

// A forward declaration is enough because the class appears here only as a reference parameter.
class QeGeCircArc2dImpl;

// 2D ellipse or elliptical arc. The sweep stays non-negative; a clockwise
// ellipse has left-handed axes.
class QeGeEllipArc2dImpl : public QeGeCurve2dImpl
{
  QEGE_POOLED_IMPL(QeGeEllipArc2dImpl)
public:
  // The counterclockwise unit circle at the origin.
  QeGeEllipArc2dImpl() = default;
  QeGeEllipArc2dImpl(const QeGeEllipArc2dImpl&) = default;
  QeGeEllipArc2dImpl& operator=(const QeGeEllipArc2dImpl&) = default;

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  // Allocates a new object and passes it on as a raw pointer, so the caller becomes responsible
  // for it.
  QeGeEntity2dImpl* copy() const override;
  bool isEqualTo(const QeGeEntity2dImpl* other, const QeGeTolerance& tol) const override;
  QeGeEntity2dImpl& transformBy(const QeGeMatrix2d& m) override;
  using QeGeCurve2dImpl::getInterval;
  void getInterval(QeGeInterval& interval) const override;
  QeGeCurve2dImpl& reverseParam() override;
  using QeGeCurve2dImpl::isOn;
  bool isOn(double param, const QeGeTolerance& tol) const override;
  double paramOf(const QeGePoint2d& point, const QeGeTolerance& tol) const override;
  bool isClosed(const QeGeTolerance& tol) const override;
  // Integrated to the tolerance (no closed form exists).
  using QeGeCurve2dImpl::length;
  double length(double fromParam, double toParam, const QeGeTolerance& tol) const override;
  double paramAtLength(double datumParam, double length, bool posParamDir, const QeGeTolerance& tol) const override;
  // Exact: the area between the arc and its chord.
  bool area(double startParam, double endParam, double& value, const QeGeTolerance& tol) const override;
  // True in every case, because even a closed ellipse has a point at parameter 0.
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

  // On success count is 1 or 2 and the points fill p1 first; hits must lie both on the arc and
  // within the range of the linear entity.
  virtual bool intersectWith(const QeGeLinearEnt2dImpl& line, int& count, QeGePoint2d& p1, QeGePoint2d& p2,
                             const QeGeTolerance& tol) const;
  virtual bool isCircular(const QeGeTolerance& tol) const;
  virtual bool isInside(const QeGePoint2d& point, const QeGeTolerance& tol) const;
  virtual QeGePoint2d center() const { return m_center; }
  virtual double minorRadius() const { return m_minorRadius; }
  virtual double majorRadius() const { return m_majorRadius; }
  virtual QeGeVector2d minorAxis() const { return m_minorAxis; }
  virtual QeGeVector2d majorAxis() const { return m_majorAxis; }
  virtual double startAng() const;
  virtual double endAng() const;
  virtual QeGePoint2d startPoint() const { return evalPoint(0.0); }
  virtual QeGePoint2d endPoint() const { return evalPoint(std::fabs(m_sweep)); }
  // Direction is read from the axes, not the sweep: (1, 0) with (0, -1) has cross product -1 and
  // is clockwise. Parallel axes give 0 and report false.
  virtual bool isClockWise() const { return m_majorAxis.crossProduct(m_minorAxis) < 0.0; }
  virtual QeGeEllipArc2dImpl& setCenter(const QeGePoint2d& center);
  virtual QeGeEllipArc2dImpl& setMinorRadius(double radius);
  virtual QeGeEllipArc2dImpl& setMajorRadius(double radius);
  virtual QeGeEllipArc2dImpl& setAxes(const QeGeVector2d& majorAxis, const QeGeVector2d& minorAxis);
  virtual QeGeEllipArc2dImpl& setAngles(double startAngle, double endAngle);
  virtual QeGeEllipArc2dImpl& set(const QeGeCircArc2dImpl& arc);
  virtual QeGeEllipArc2dImpl& set(const QeGePoint2d& center, const QeGeVector2d& majorAxis,
                                  const QeGeVector2d& minorAxis, double majorRadius, double minorRadius,
                                  double startAngle, double endAngle);
  virtual QeGeEllipArc2dImpl& set(const QeGePoint2d& center, const QeGeVector2d& majorAxis,
                                  const QeGeVector2d& minorAxis, double majorRadius, double minorRadius);

  void getGeomExtents(QeGeExtents2d& extents) const;
  // The raw angle used in evaluation, without the adjustment startAng may apply.
  double storedStartAng() const { return m_startAng; }
  double sweep() const { return m_sweep; }

private:
  // Expects an angle, not a curve parameter; the two differ by the start angle, so convert with
  // angleOfParam first.
  QeGePoint2d pointAtAngle(double angle) const;
  // The angle of a parameter, as the orientation of the sweep says.
  double angleOfParam(double param) const { return m_sweep >= 0.0 ? m_startAng + param : m_startAng - param; }
  // The parametric angle of a point (polar angle from the major axis turned
  // by the radius ratio).
  double parametricAngle(const QeGePoint2d& point) const;
  double speedAt(double param) const;

  QeGePoint2d m_center;
  // Both axes are kept at unit length by the setters; scaling them would multiply with the radii.
  QeGeVector2d m_majorAxis{1.0, 0.0};
  QeGeVector2d m_minorAxis{0.0, 1.0};
  double m_majorRadius = 1.0;
  double m_minorRadius = 1.0;
  // Parametric angle of parameter 0, in radians and not limited to one turn.
  double m_startAng = 0.0;
  // Signed extent in radians, replaced only through setAngles, which never makes it negative. Its
  // size is the upper end of the parameter interval.
  double m_sweep = 2.0 * 3.14159265358979323846;
};
