#pragma once

#include "geometry/QeGeCurve3dImpl.h"

class QeGeCurve3d;
class QeGeEntity3d;
class QeGeLine3d;
class QeGeLinearEnt3d;
class QeGeLineSeg3d;
class QeGePlanarEntImpl;
class QeGePlane;
class QeGePointOnCurve3d;

// Linear entities: a base point and a vector kept as given (its length is
// the parameter scale: the point at t is base + t * vector).
class QeGeLinearEnt3dImpl : public QeGeCurve3dImpl
{
public:
  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity3dImpl* copy() const override;
  bool isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const override;
  QeGeEntity3dImpl& transformBy(const QeGeMatrix3d& m) override;
  // On the unbounded carrier line.
  bool isOn(const QeGePoint3d& point, const QeGeTolerance& tol) const override;
  bool isOn(double param, const QeGeTolerance& tol) const override;
  // param: paramOf the point when on, else 0.
  bool isOn(const QeGePoint3d& point, double& param, const QeGeTolerance& tol) const override;
  double paramOf(const QeGePoint3d& point, const QeGeTolerance& tol) const override;
  using QeGeCurve3dImpl::closestPointTo;
  // The projection, clamped to the interval.
  QeGePoint3d closestPointTo(const QeGePoint3d& point, const QeGeTolerance& tol) const override;
  using QeGeCurve3dImpl::distanceTo;
  double distanceTo(const QeGePoint3d& point, const QeGeTolerance& tol) const override;
  bool isClosed(const QeGeTolerance&) const override { return false; }
  bool isPlanar(QeGePlane& plane, const QeGeTolerance& tol) const override;
  bool isLinear(QeGeLine3d& line, const QeGeTolerance& tol) const override;
  using QeGeCurve3dImpl::orthoBoundBlock;
  QeGeBoundBlock3d orthoBoundBlock() const override;
  using QeGeCurve3dImpl::length;
  double length(double fromParam, double toParam, const QeGeTolerance& tol) const override;
  double paramAtLength(double datumParam, double length, bool posParamDir, const QeGeTolerance& tol) const override;
  QeGePoint3d evalPoint(double param) const override;
  // The first derivative is the vector, the further ones zero.
  QeGePoint3d evalPoint(double param, int numDeriv, QeGeVector3dArray& derivatives) const override;
  using QeGeCurve3dImpl::appendSamplePoints;
  // A straight piece needs its two ends only.
  void appendSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint3dArray& points,
                          QeGeDoubleArray* params) const override;
  using QeGeCurve3dImpl::getSamplePoints;
  void getSamplePoints(int numSample, QeGePoint3dArray& points) const override;

  // Not implemented: the entity kinds nothing in the engine asks about.
  virtual bool isOn(const QeGeEntity3d& entity, const QeGeTolerance& tol) const;
  // Asks the plane with this entity; a segment only reports points within it.
  virtual bool intersectWith(const QeGePlanarEntImpl& plane, QeGePoint3d& point, const QeGeTolerance& tol) const;
  // The point is written whenever the carrier lines cross; the answer says
  // whether it lies on both entities.
  virtual bool intersectWith(const QeGeLinearEnt3dImpl& other, QeGePoint3d& point, const QeGeTolerance& tol) const;
  virtual bool projIntersectWith(const QeGeLinearEnt3d& other, const QeGeVector3d& projDir, QeGePoint3d& pntOnThis,
                                 QeGePoint3d& pntOnOther, const QeGeTolerance& tol) const;
  virtual bool overlap(const QeGeLinearEnt3d& other, QeGeLineSeg3d& overlap, const QeGeTolerance& tol) const;
  virtual bool isParallelTo(const QeGeEntity3d& entity, const QeGeTolerance& tol) const;
  virtual bool isParallelTo(const QeGePlanarEntImpl& plane, const QeGeTolerance& tol) const;
  virtual bool isParallelTo(const QeGeLinearEnt3dImpl& other, const QeGeTolerance& tol) const;
  virtual bool isPerpendicularTo(const QeGeEntity3d& entity, const QeGeTolerance& tol) const;
  virtual bool isPerpendicularTo(const QeGeLinearEnt3d& other, const QeGeTolerance& tol) const;
  virtual bool isColinearTo(const QeGeLinearEnt3d& other, const QeGeTolerance& tol) const;
  // Through the point, with the vector as its normal.
  virtual void getPerpPlane(const QeGePoint3d& point, QeGePlane& plane) const;
  virtual QeGePoint3d pointOnLine() const { return m_point; }
  // The unit vector; a vector of zero length is answered as stored.
  virtual QeGeVector3d direction() const;
  // Through pointOnLine along direction (a unit vector).
  virtual void getLine(QeGeLine3d& line) const;

  const QeGeVector3d& directionVector() const { return m_vector; }

protected:
  QeGeLinearEnt3dImpl() = default;
  QeGeLinearEnt3dImpl(const QeGePoint3d& point, const QeGeVector3d& vector) : m_point(point), m_vector(vector) {}
  QeGeLinearEnt3dImpl(const QeGeLinearEnt3dImpl&) = default;
  QeGeLinearEnt3dImpl& operator=(const QeGeLinearEnt3dImpl&) = default;

  // The interval as a curve of the engine sees it (tolerance 1e-12).
  QeGeInterval intervalOf() const;

  QeGePoint3d m_point;
  QeGeVector3d m_vector;
};

// The unbounded line.
class QeGeLine3dImpl : public QeGeLinearEnt3dImpl
{
  QEGE_POOLED_IMPL(QeGeLine3dImpl)
public:
  QeGeLine3dImpl() = default;
  QeGeLine3dImpl(const QeGePoint3d& point, const QeGeVector3d& vector) : QeGeLinearEnt3dImpl(point, vector) {}
  QeGeLine3dImpl(const QeGePoint3d& point1, const QeGePoint3d& point2) { set(point1, point2); }
  QeGeLine3dImpl(const QeGeLine3dImpl&) = default;
  QeGeLine3dImpl& operator=(const QeGeLine3dImpl&) = default;

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity3dImpl* copy() const override;
  // Within equalPoint of the line along its unit direction; a zero vector is
  // reported (eQeInvalidInput) first.
  bool isOn(const QeGePoint3d& point, const QeGeTolerance& tol) const override;
  using QeGeLinearEnt3dImpl::isOn;
  using QeGeCurve3dImpl::getInterval;
  // Unbounded on both sides.
  void getInterval(QeGeInterval& interval) const override;
  // The line-line closest points when the other curve is a line.
  void getClosestPointTo(const QeGeCurve3d& curve, QeGePointOnCurve3d& pntOnThis, QeGePointOnCurve3d& pntOnOther,
                         const QeGeTolerance& tol) const override;
  // Sets only the parameter: the caller has bound the point to this line.
  void getClosestPointTo(const QeGePoint3d& point, QeGePointOnCurve3d& pntOnCrv,
                         const QeGeTolerance& tol) const override;
  bool hasStartPoint(QeGePoint3d&) const override { return false; }
  bool hasEndPoint(QeGePoint3d&) const override { return false; }

  QeGeLine3dImpl& set(const QeGePoint3d& point1, const QeGePoint3d& point2);
  QeGeLine3dImpl& set(const QeGePoint3d& point, const QeGeVector3d& vector);

private:
  double closestParam(const QeGePoint3d& point) const;
};

// The bounded segment: the points at its interval's bounds, the interval
// [0, 1] after every construction and set.
class QeGeLineSeg3dImpl : public QeGeLinearEnt3dImpl
{
  QEGE_POOLED_IMPL(QeGeLineSeg3dImpl)
public:
  QeGeLineSeg3dImpl() = default;
  QeGeLineSeg3dImpl(const QeGePoint3d& start, const QeGePoint3d& end) { set(start, end); }
  QeGeLineSeg3dImpl(const QeGePoint3d& point, const QeGeVector3d& vector) { set(point, vector); }
  // The copy always runs over [0, 1], between the source's end points.
  QeGeLineSeg3dImpl(const QeGeLineSeg3dImpl& other) : QeGeLinearEnt3dImpl() { set(other.startPoint(), other.endPoint()); }
  QeGeLineSeg3dImpl& operator=(const QeGeLineSeg3dImpl&) = default;

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity3dImpl* copy() const override;
  QeGeEntity3dImpl& transformBy(const QeGeMatrix3d& m) override;
  bool isOn(const QeGePoint3d& point, const QeGeTolerance& tol) const override;
  using QeGeLinearEnt3dImpl::isOn;
  void getInterval(QeGeInterval& interval, QeGePoint3d& start, QeGePoint3d& end) const override;
  void getInterval(QeGeInterval& interval) const override;
  QeGeCurve3dImpl& reverseParam() override;
  bool setInterval(const QeGeInterval& interval) override;
  QeGeCurve3dImpl& setInterval() override;
  using QeGeLinearEnt3dImpl::length;
  double length(const QeGeTolerance& tol) const override;
  // Signed: negative when toParam < fromParam.
  double length(double fromParam, double toParam, const QeGeTolerance& tol) const override;
  using QeGeLinearEnt3dImpl::orthoBoundBlock;
  QeGeBoundBlock3d orthoBoundBlock() const override;
  bool hasStartPoint(QeGePoint3d& point) const override;
  bool hasEndPoint(QeGePoint3d& point) const override;
  void boundBlock(QeGeBoundBlock3dImpl& block) const override;
  // Colinear and sharing a point; the overlap segment is not written.
  bool overlap(const QeGeLinearEnt3d& other, QeGeLineSeg3d& overlap, const QeGeTolerance& tol) const override;
  // The vector made a unit vector; a zero vector stays zero.
  QeGeVector3d direction() const override;

  // Through the mid point, with the direction as its normal.
  virtual void getBisector(QeGePlane& plane) const;
  virtual QeGePoint3d startPoint() const { return evalPoint(m_interval.lowerBound()); }
  virtual QeGePoint3d midPoint() const
  {
    return evalPoint((m_interval.lowerBound() + m_interval.upperBound()) * 0.5);
  }
  virtual QeGePoint3d endPoint() const { return evalPoint(m_interval.upperBound()); }
  // Not implemented: a segment tangent to a curve from a point, and to two curves.
  virtual QeGeLineSeg3dImpl& set(const QeGeCurve3d& curve, const QeGePoint3d& point, double& param, bool& success);
  virtual QeGeLineSeg3dImpl& set(const QeGeCurve3d& curve1, const QeGeCurve3d& curve2, double& param1,
                                 double& param2, bool& success);
  virtual QeGeLineSeg3dImpl& set(const QeGePoint3d& start, const QeGePoint3d& end);
  virtual QeGeLineSeg3dImpl& set(const QeGePoint3d& point, const QeGeVector3d& vector);

private:
  QeGeInterval m_interval{0.0, 1.0, 1e-12};
};
