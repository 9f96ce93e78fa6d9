#pragma once

#include "geometry/QeGeCurve3dImpl.h"
#include "geometry/QeGeExtents3d.h"

class QeGeCircArc3dImpl;
class QeGeLinearEnt3dImpl;
class QeGePlanarEnt;

// An ellipse or elliptical arc in space: center + R1 cos t U + R2 sin t V
// for t in [startAng, startAng + sweep]. U and V are unit vectors, not
// necessarily perpendicular (a transform keeps them conjugate).
class QeGeEllipArc3dImpl : public QeGeCurve3dImpl
{
  QEGE_POOLED_IMPL(QeGeEllipArc3dImpl)
public:
  // The unit circle in the XY plane.
  QeGeEllipArc3dImpl() = default;
  QeGeEllipArc3dImpl(const QeGeEllipArc3dImpl&) = default;
  QeGeEllipArc3dImpl& operator=(const QeGeEllipArc3dImpl&) = default;
  explicit QeGeEllipArc3dImpl(const QeGeCircArc3dImpl& arc) { set(arc); }
  QeGeEllipArc3dImpl(const QeGePoint3d& center, const QeGeVector3d& majorAxis, const QeGeVector3d& minorAxis,
                     double majorRadius, double minorRadius);
  // The angles are put in increasing order; nearly equal ones give a zero
  // sweep.
  QeGeEllipArc3dImpl(const QeGePoint3d& center, const QeGeVector3d& majorAxis, const QeGeVector3d& minorAxis,
                     double majorRadius, double minorRadius, double startAngle, double endAngle);

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity3dImpl* copy() const override;
  bool isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const override;
  QeGeEntity3dImpl& transformBy(const QeGeMatrix3d& m) override;
  bool isOn(const QeGePoint3d& point, const QeGeTolerance& tol) const override;
  using QeGeCurve3dImpl::isOn;
  // The range test of the point test (not reported as missing).
  bool isOn(double param, const QeGeTolerance& tol) const override;
  void getInterval(QeGeInterval& interval, QeGePoint3d& start, QeGePoint3d& end) const override;
  void getInterval(QeGeInterval& interval) const override;
  QeGeCurve3dImpl& reverseParam() override;
  using QeGeCurve3dImpl::setInterval;
  bool setInterval(const QeGeInterval& interval) override;
  using QeGeCurve3dImpl::orthoBoundBlock;
  QeGeBoundBlock3d orthoBoundBlock() const override;
  double paramOf(const QeGePoint3d& point, const QeGeTolerance& tol) const override;
  bool isClosed(const QeGeTolerance& tol) const override;
  bool isPlanar(QeGePlane& plane, const QeGeTolerance& tol) const override;
  bool isLinear(QeGeLine3d&, const QeGeTolerance&) const override { return false; }
  // A point when both scaled axes vanish, a segment when one does.
  using QeGeCurve3dImpl::isDegenerate;
  bool isDegenerate(QeGeEntityId& degenerateType, const QeGeTolerance& tol) const override;
  // Integrated to the tolerance, and the walk by length agrees with it.
  using QeGeCurve3dImpl::length;
  double length(double fromParam, double toParam, const QeGeTolerance& tol) const override;
  double paramAtLength(double datumParam, double length, bool posParamDir, const QeGeTolerance& tol) const override;
  bool area(double startParam, double endParam, double& value, const QeGeTolerance& tol) const override;
  bool hasStartPoint(QeGePoint3d& point) const override { point = startPoint(); return true; }
  bool hasEndPoint(QeGePoint3d& point) const override { point = endPoint(); return true; }
  QeGePoint3d evalPoint(double param, int numDeriv, QeGeVector3dArray& derivatives) const override;
  QeGePoint3d evalPoint(double param) const override;
  using QeGeCurve3dImpl::appendSamplePoints;
  void appendSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint3dArray& points,
                          QeGeDoubleArray* params) const override;
  void getPlane(QeGePlane& plane) const override;
  // Along the direction onto the plane: an elliptical arc, or a segment when
  // the arc is seen edge-on; eQeInvalidAxis and null when the center's line
  // misses the plane. The caller owns the result.
  QeGeEntity3d* project(const QeGePlane& plane, const QeGeVector3d& projectDirection,
                        const QeGeTolerance& tol) const override;
  QeGeEntity3d* orthoProject(const QeGePlane& plane, const QeGeTolerance& tol) const override;
  // On the ellipse itself (the chord sampling cannot reach the tolerance).
  using QeGeCurve3dImpl::closestPointTo;
  QeGePoint3d closestPointTo(const QeGePoint3d& point, const QeGeTolerance& tol) const override;

  virtual bool intersectWith(const QeGePlanarEnt& plane, int& numInt, QeGePoint3d& p1, QeGePoint3d& p2,
                             const QeGeTolerance& tol) const;
  // The point of the arc nearest the plane; pointOnPlane gets its foot. A
  // plane parallel to the arc's gives the start point, a flattened ellipse
  // the nearest point of the piece of its axis the arc covers.
  virtual QeGePoint3d closestPointToPlane(const QeGePlanarEnt& plane, QeGePoint3d& pointOnPlane,
                                          const QeGeTolerance& tol) const;
  // Where the arc and the line cross as seen along a direction: the points
  // on the arc and on the line of each crossing.
  virtual bool projIntersectWith(const QeGeLinearEnt3dImpl& line, const QeGeVector3d& projDir, int& numInt,
                                 QeGePoint3d& pntOnArc1, QeGePoint3d& pntOnArc2, QeGePoint3d& pntOnLine1,
                                 QeGePoint3d& pntOnLine2, const QeGeTolerance& tol) const;
  // Only points within the linear entity's own extent count.
  virtual bool intersectWith(const QeGeLinearEnt3dImpl& line, int& numInt, QeGePoint3d& p1, QeGePoint3d& p2,
                             const QeGeTolerance& tol) const;
  virtual bool isCircular(const QeGeTolerance& tol) const;
  virtual bool isInside(const QeGePoint3d& point, const QeGeTolerance& tol) const;
  virtual QeGePoint3d center() const { return m_center; }
  virtual double minorRadius() const { return m_minorRadius; }
  virtual double majorRadius() const { return m_majorRadius; }
  virtual QeGeVector3d minorAxis() const { return m_minorAxis; }
  virtual QeGeVector3d majorAxis() const { return m_majorAxis; }
  virtual QeGeVector3d normal() const;
  virtual double startAng() const { return m_startAng; }
  virtual double endAng() const { return m_startAng + m_sweep; }
  virtual QeGePoint3d startPoint() const { return evalPoint(m_startAng); }
  virtual QeGePoint3d endPoint() const { return evalPoint(m_startAng + m_sweep); }
  virtual QeGeEllipArc3dImpl& setCenter(const QeGePoint3d& center);
  virtual QeGeEllipArc3dImpl& setMinorRadius(double radius);
  virtual QeGeEllipArc3dImpl& setMajorRadius(double radius);
  virtual QeGeEllipArc3dImpl& setAxes(const QeGeVector3d& majorAxis, const QeGeVector3d& minorAxis);
  // The end is raised by whole turns until it is not below the start.
  virtual QeGeEllipArc3dImpl& setAngles(double startAngle, double endAngle);
  virtual QeGeEllipArc3dImpl& set(const QeGeCircArc3dImpl& arc);
  virtual QeGeEllipArc3dImpl& set(const QeGePoint3d& center, const QeGeVector3d& majorAxis,
                                  const QeGeVector3d& minorAxis, double majorRadius, double minorRadius,
                                  double startAngle, double endAngle);
  virtual QeGeEllipArc3dImpl& set(const QeGePoint3d& center, const QeGeVector3d& majorAxis,
                                  const QeGeVector3d& minorAxis, double majorRadius, double minorRadius);

  void getGeomExtents(QeGeExtents3d& extents) const;
  // The parameters within the arc where the tangent is parallel to the
  // direction; eQeDegenerateGeometry when the direction is normal to the arc's
  // plane, else 0.
  int getTangentParams(const QeGeVector3d& direction, QeGeDoubleArray& params) const;
  QeGeVector3d unitTangentAt(double param) const;
  // Conjugate axes replaced by perpendicular principal ones; the points
  // stay. status 13 for parallel or zero axes (nothing changes), else 0.
  void toPrincipalAxes(const QeGeTolerance& tol, int& status);
  double sweep() const { return m_sweep; }

private:
  QeGeVector3d scaledMajor() const { return m_majorAxis * m_majorRadius; }
  QeGeVector3d scaledMinor() const { return m_minorAxis * m_minorRadius; }
  // Parameter angle of a point in the frame where the ellipse is a circle,
  // in [0, 2pi); false when the point is at the center.
  bool frameAngle(const QeGePoint3d& point, const QeGeVector3d& u, const QeGeVector3d& v, double& angle) const;
  double speedAt(double param) const;

  QeGePoint3d m_center;
  QeGeVector3d m_majorAxis{1.0, 0.0, 0.0};
  QeGeVector3d m_minorAxis{0.0, 1.0, 0.0};
  double m_majorRadius = 1.0;
  double m_minorRadius = 1.0;
  double m_startAng = 0.0;
  double m_sweep = 2.0 * 3.14159265358979323846;
};
