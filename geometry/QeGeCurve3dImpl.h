#pragma once

#include "geometry/QeGeArrays.h"
#include "geometry/QeGeEntity3dImpl.h"
#include "geometry/QeGeInterval.h"

class QeGeBoundBlock3dImpl;
class QeGePlane;
class QeGePlanarEntImpl;

// Base of the 3D curve implementations. The curve subsystem supplies the
// concrete curves; the core holds only what its own code calls.
class QeGeCurve3dImpl : public QeGeEntity3dImpl
{
public:
  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;

  virtual void getInterval(QeGeInterval& interval) const;
  virtual QeGePoint3d evalPoint(double param) const;
  virtual bool hasStartPoint(QeGePoint3d& point) const;
  virtual bool hasEndPoint(QeGePoint3d& point) const;
  virtual bool isClosed(const QeGeTolerance& tol) const;
  virtual double distanceTo(const QeGePoint3d& point, const QeGeTolerance& tol) const;
  virtual bool setInterval(const QeGeInterval& interval);
  virtual QeGeCurve3dImpl& reverseParam();
  virtual double paramOf(const QeGePoint3d& point, const QeGeTolerance& tol) const;
  virtual QeGePoint3d closestPointTo(const QeGePoint3d& point, const QeGeTolerance& tol) const;
  virtual bool isOn(const QeGePoint3d& point, double& param, const QeGeTolerance& tol) const;
  using QeGeEntity3dImpl::isOn;
  virtual bool isPeriodic(double& period) const;
  virtual double length(double fromParam, double toParam, const QeGeTolerance& tol) const;
  virtual double paramAtLength(double datumParam, double length, bool posParamDir, const QeGeTolerance& tol) const;
  // Clears both arrays, then appends.
  virtual void getSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint3dArray& points,
                               QeGeDoubleArray& params) const;
  virtual void appendSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint3dArray& points,
                                  QeGeDoubleArray& params) const;
  virtual void boundBlock(QeGeBoundBlock3dImpl& block) const;
  // numSample points spread over the curve's interval.
  virtual void getSamplePoints(int numSample, QeGePoint3dArray& points) const;
  // Plane of a circular or elliptical arc.
  virtual void getPlane(QeGePlane& plane) const;
  // Control points of a spline.
  virtual int numControlPoints() const;
  virtual QeGePoint3d controlPointAt(int index) const;

protected:
  QeGeCurve3dImpl() = default;
};

// Linear entities: a base point and a direction (not normalised).
class QeGeLinearEnt3dImpl : public QeGeCurve3dImpl
{
public:
  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  bool isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const override;
  QeGeEntity3dImpl& transformBy(const QeGeMatrix3d& m) override;
  bool isOn(const QeGePoint3d& point, const QeGeTolerance& tol) const override;
  bool isOn(const QeGePoint3d& point, double& param, const QeGeTolerance& tol) const override;
  QeGePoint3d evalPoint(double param) const override;
  double distanceTo(const QeGePoint3d& point, const QeGeTolerance& tol) const override;
  double paramOf(const QeGePoint3d& point, const QeGeTolerance& tol) const override;
  QeGePoint3d closestPointTo(const QeGePoint3d& point, const QeGeTolerance& tol) const override;
  bool isPeriodic(double& period) const override { return false; }
  double length(double fromParam, double toParam, const QeGeTolerance& tol) const override;
  double paramAtLength(double datumParam, double length, bool posParamDir, const QeGeTolerance& tol) const override;
  void appendSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint3dArray& points,
                          QeGeDoubleArray& params) const override;
  void getSamplePoints(int numSample, QeGePoint3dArray& points) const override;
  using QeGeCurve3dImpl::getSamplePoints;
  virtual bool intersectWith(const QeGeLinearEnt3dImpl& other, QeGePoint3d& point, const QeGeTolerance& tol) const;
  // Asks the plane with this entity.
  virtual bool intersectWith(const QeGePlanarEntImpl& plane, QeGePoint3d& point, const QeGeTolerance& tol) const;
  virtual bool isParallelTo(const QeGePlanarEntImpl& plane, const QeGeTolerance& tol) const;
  virtual bool isParallelTo(const QeGeLinearEnt3dImpl& line, const QeGeTolerance& tol) const;
  virtual QeGeVector3d direction() const;
  // The parameter lies within the entity's extent (a line is unbounded).
  virtual bool isWithinBounds(double param, const QeGeTolerance& tol) const;
  // The nearest parameter within the extent.
  virtual double clampParam(double param) const { return param; }

  const QeGePoint3d& pointOnLine() const { return m_point; }
  const QeGeVector3d& directionVector() const { return m_direction; }
  QeGeLinearEnt3dImpl& set(const QeGePoint3d& point, const QeGeVector3d& vector);
  QeGeLinearEnt3dImpl& set(const QeGePoint3d& point1, const QeGePoint3d& point2);

protected:
  QeGeLinearEnt3dImpl() = default;
  QeGeLinearEnt3dImpl(const QeGePoint3d& point, const QeGeVector3d& vector) : m_point(point), m_direction(vector) {}

  QeGePoint3d m_point;
  QeGeVector3d m_direction;
};

class QeGeLine3dImpl : public QeGeLinearEnt3dImpl
{
  QEGE_POOLED_IMPL(QeGeLine3dImpl)
public:
  QeGeLine3dImpl() : QeGeLinearEnt3dImpl(QeGePoint3d::kOrigin, QeGeVector3d::kXAxis) {}
  QeGeLine3dImpl(const QeGePoint3d& point, const QeGeVector3d& vector) : QeGeLinearEnt3dImpl(point, vector) {}
  QeGeLine3dImpl(const QeGePoint3d& point1, const QeGePoint3d& point2)
    : QeGeLinearEnt3dImpl(point1, point2 - point1) {}

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity3dImpl* copy() const override;
  void getInterval(QeGeInterval& interval) const override;
  bool hasStartPoint(QeGePoint3d& point) const override { return false; }
  bool hasEndPoint(QeGePoint3d& point) const override { return false; }
  bool isClosed(const QeGeTolerance& tol) const override { return false; }
  QeGeCurve3dImpl& reverseParam() override;
};

// Segment from the base point to base point + direction (parameters 0..1).
class QeGeLineSeg3dImpl : public QeGeLinearEnt3dImpl
{
  QEGE_POOLED_IMPL(QeGeLineSeg3dImpl)
public:
  QeGeLineSeg3dImpl() : QeGeLinearEnt3dImpl(QeGePoint3d::kOrigin, QeGeVector3d::kXAxis) {}
  QeGeLineSeg3dImpl(const QeGePoint3d& start, const QeGePoint3d& end) : QeGeLinearEnt3dImpl(start, end - start) {}
  QeGeLineSeg3dImpl(const QeGePoint3d& point, const QeGeVector3d& vector) : QeGeLinearEnt3dImpl(point, vector) {}

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity3dImpl* copy() const override;
  void getInterval(QeGeInterval& interval) const override;
  bool hasStartPoint(QeGePoint3d& point) const override;
  bool hasEndPoint(QeGePoint3d& point) const override;
  bool isClosed(const QeGeTolerance& tol) const override { return false; }
  bool isWithinBounds(double param, const QeGeTolerance& tol) const override;
  double clampParam(double param) const override;
  bool setInterval(const QeGeInterval& interval) override;
  QeGeCurve3dImpl& reverseParam() override;
  void boundBlock(QeGeBoundBlock3dImpl& block) const override;

  QeGePoint3d startPoint() const { return m_point; }
  QeGePoint3d endPoint() const { return m_point + m_direction; }
};

class QeGeCurve3d;

// A parameter on a public curve (the curve is kept by pointer, not copied).
class QeGePointOnCurve3dImpl : public QeGeEntity3dImpl
{
  QEGE_POOLED_IMPL(QeGePointOnCurve3dImpl)
public:
  QeGePointOnCurve3dImpl() = default;

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity3dImpl* copy() const override;

  double parameter() const { return m_param; }
  // Without a curve: code 254 and the zero point.
  QeGePoint3d point() const;
  const QeGeCurve3d* curve() const { return m_curve; }
  void setCurve(const QeGeCurve3d* curve) { m_curve = curve; }
  void setParameter(double param) { m_param = param; }

private:
  const QeGeCurve3d* m_curve = nullptr;
  double m_param = 0.0;
};
