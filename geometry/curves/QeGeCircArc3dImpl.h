#pragma once

#include "geometry/QeGeCurve3dImpl.h"
#include "geometry/QeGeExtents3d.h"

class QeGeLine3d;
class QeGeLinearEnt3dImpl;
class QeGePlanarEnt;

// Real roots of a x^2 + b x + c = 0: 2, 1 (double root), 0 (complex: the
// real and imaginary parts), -1 (linear), -2 (none), -3 (every x).
int qeGeSolveQuadratic(double roots[2], double a, double b, double c);

// A circle or circular arc in space: center + r (cos t X + sin t Y) with
// X = refVec, Y = normal x refVec, t in [startAng, startAng + sweep].
class QeGeCircArc3dImpl : public QeGeCurve3dImpl
{
  QEGE_POOLED_IMPL(QeGeCircArc3dImpl)
public:
  // The unit circle in the XY plane.
  QeGeCircArc3dImpl() = default;
  QeGeCircArc3dImpl(const QeGeCircArc3dImpl&) = default;
  QeGeCircArc3dImpl& operator=(const QeGeCircArc3dImpl&) = default;
  QeGeCircArc3dImpl(const QeGePoint3d& center, const QeGeVector3d& normal, double radius);
  QeGeCircArc3dImpl(const QeGePoint3d& center, const QeGeVector3d& normal, const QeGeVector3d& refVec, double radius,
                    double startAngle, double endAngle);
  // Through three points; collinear points report eQeInvalidInput.
  QeGeCircArc3dImpl(const QeGePoint3d& startPoint, const QeGePoint3d& point, const QeGePoint3d& endPoint);

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity3dImpl* copy() const override;
  bool isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const override;
  QeGeEntity3dImpl& transformBy(const QeGeMatrix3d& m) override;
  using QeGeCurve3dImpl::getInterval;
  void getInterval(QeGeInterval& interval) const override;
  QeGeCurve3dImpl& reverseParam() override;
  using QeGeCurve3dImpl::setInterval;
  bool setInterval(const QeGeInterval& interval) override;
  using QeGeCurve3dImpl::orthoBoundBlock;
  QeGeBoundBlock3d orthoBoundBlock() const override;
  using QeGeCurve3dImpl::isOn;
  bool isOn(const QeGePoint3d& point, double& param, const QeGeTolerance& tol) const override;
  double paramOf(const QeGePoint3d& point, const QeGeTolerance& tol) const override;
  bool isClosed(const QeGeTolerance& tol) const override;
  bool isPlanar(QeGePlane& plane, const QeGeTolerance& tol) const override;
  bool isLinear(QeGeLine3d&, const QeGeTolerance&) const override { return false; }
  using QeGeCurve3dImpl::length;
  double length(double fromParam, double toParam, const QeGeTolerance& tol) const override;
  double paramAtLength(double datumParam, double length, bool posParamDir, const QeGeTolerance& tol) const override;
  bool hasStartPoint(QeGePoint3d& point) const override { point = startPoint(); return true; }
  bool hasEndPoint(QeGePoint3d& point) const override { point = endPoint(); return true; }
  QeGePoint3d evalPoint(double param, int numDeriv, QeGeVector3dArray& derivatives) const override;
  QeGePoint3d evalPoint(double param) const override;
  using QeGeCurve3dImpl::appendSamplePoints;
  void appendSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint3dArray& points,
                          QeGeDoubleArray* params) const override;
  // The nearest point of the arc: the circle's, or the nearer end.
  using QeGeCurve3dImpl::closestPointTo;
  QeGePoint3d closestPointTo(const QeGePoint3d& point, const QeGeTolerance& tol) const override;
  void getPlane(QeGePlane& plane) const override;

  virtual bool intersectWith(const QeGePlanarEnt& plane, int& numInt, QeGePoint3d& p1, QeGePoint3d& p2,
                             const QeGeTolerance& tol) const;
  virtual bool intersectWith(const QeGeCircArc3dImpl& arc, int& numInt, QeGePoint3d& p1, QeGePoint3d& p2,
                             const QeGeTolerance& tol) const;
  // Only points within the linear entity's own extent count.
  virtual bool intersectWith(const QeGeLinearEnt3dImpl& line, int& numInt, QeGePoint3d& p1, QeGePoint3d& p2,
                             const QeGeTolerance& tol) const;
  virtual bool projIntersectWith(const QeGeLinearEnt3dImpl& line, const QeGeVector3d& projDir, int& numInt,
                                 QeGePoint3d& pntOnArc1, QeGePoint3d& pntOnArc2, QeGePoint3d& pntOnLine1,
                                 QeGePoint3d& pntOnLine2, const QeGeTolerance& tol) const;
  // The point of the arc nearest the plane; pointOnPlane is its foot.
  virtual QeGePoint3d closestPointToPlane(const QeGePlanarEnt& plane, QeGePoint3d& pointOnPlane,
                                          const QeGeTolerance& tol) const;
  // Fillet of a radius touching two coplanar arcs or linear entities; the
  // parameters are hints on entry and the touching points on success.
  virtual QeGeCircArc3dImpl& set(const QeGeCurve3d& curve1, const QeGeCurve3d& curve2, double radius,
                                 double& param1, double& param2, bool& success);
  // status: 10 on the circle, 11 inside, 9 outside.
  virtual bool tangent(const QeGePoint3d& point, QeGeLine3d& line, const QeGeTolerance& tol, int& status) const;
  virtual bool tangent(const QeGePoint3d& point, QeGeLine3d& line, const QeGeTolerance& tol) const;
  virtual bool isInside(const QeGePoint3d& point, const QeGeTolerance& tol) const;
  virtual QeGePoint3d center() const { return m_center; }
  virtual QeGeVector3d normal() const { return m_normal; }
  virtual QeGeVector3d refVec() const { return m_refVec; }
  virtual double radius() const { return m_radius; }
  virtual double startAng() const { return m_startAng; }
  virtual double endAng() const { return m_startAng + m_sweep; }
  virtual QeGePoint3d startPoint() const { return evalPoint(m_startAng); }
  virtual QeGePoint3d endPoint() const { return evalPoint(m_startAng + m_sweep); }
  virtual QeGeCircArc3dImpl& setCenter(const QeGePoint3d& center);
  // Stored as passed.
  virtual QeGeCircArc3dImpl& setAxes(const QeGeVector3d& normal, const QeGeVector3d& refVec);
  virtual QeGeCircArc3dImpl& setRadius(double radius);
  // An end below the start is raised by one turn, once.
  virtual QeGeCircArc3dImpl& setAngles(double startAngle, double endAngle);
  virtual QeGeCircArc3dImpl& set(const QeGePoint3d& startPoint, const QeGePoint3d& point, const QeGePoint3d& endPoint,
                                 int& status);
  virtual QeGeCircArc3dImpl& set(const QeGePoint3d& startPoint, const QeGePoint3d& point,
                                 const QeGePoint3d& endPoint);
  virtual QeGeCircArc3dImpl& set(const QeGePoint3d& center, const QeGeVector3d& normal, const QeGeVector3d& refVec,
                                 double radius, double startAngle, double endAngle);
  virtual QeGeCircArc3dImpl& set(const QeGePoint3d& center, const QeGeVector3d& normal, double radius);

  void getGeomExtents(QeGeExtents3d& extents) const;
  double sweep() const { return m_sweep; }

private:
  QeGeVector3d yAxis() const { return m_normal.crossProduct(m_refVec); }

  QeGePoint3d m_center;
  QeGeVector3d m_normal{0.0, 0.0, 1.0};
  QeGeVector3d m_refVec{1.0, 0.0, 0.0};
  double m_radius = 1.0;
  double m_startAng = 0.0;
  double m_sweep = 2.0 * 3.14159265358979323846;
};
