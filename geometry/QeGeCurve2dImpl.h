#pragma once

#include "geometry/QeGeArrays.h"
#include "geometry/QeGeEntity2dImpl.h"
#include "geometry/QeGeInterval.h"

// Base of the 2D curve implementations (the curve subsystem supplies the
// concrete curves; the core keeps the lines).
class QeGeCurve2dImpl : public QeGeEntity2dImpl
{
public:
  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;

  virtual void getInterval(QeGeInterval& interval) const;
  virtual QeGePoint2d evalPoint(double param) const;
  virtual double paramOf(const QeGePoint2d& point, const QeGeTolerance& tol) const;
  virtual double distanceTo(const QeGePoint2d& point, const QeGeTolerance& tol) const;
  virtual bool isClosed(const QeGeTolerance& tol) const;
  virtual bool hasStartPoint(QeGePoint2d& point) const;
  virtual bool hasEndPoint(QeGePoint2d& point) const;
  // A parameter within the entity's extent.
  virtual bool isWithinBounds(double param, const QeGeTolerance& tol) const;
  virtual double length(double fromParam, double toParam, const QeGeTolerance& tol) const;
  virtual void appendSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint2dArray& points,
                                  QeGeDoubleArray& params) const;

protected:
  QeGeCurve2dImpl() = default;
};

class QeGeLinearEnt2dImpl : public QeGeCurve2dImpl
{
public:
  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  bool isEqualTo(const QeGeEntity2dImpl* other, const QeGeTolerance& tol) const override;
  QeGeEntity2dImpl& transformBy(const QeGeMatrix2d& m) override;
  bool isOn(const QeGePoint2d& point, const QeGeTolerance& tol) const override;
  QeGePoint2d evalPoint(double param) const override;
  double paramOf(const QeGePoint2d& point, const QeGeTolerance& tol) const override;
  double length(double fromParam, double toParam, const QeGeTolerance& tol) const override;
  void appendSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint2dArray& points,
                          QeGeDoubleArray& params) const override;

  virtual bool intersectWith(const QeGeLinearEnt2dImpl& other, QeGePoint2d& point, const QeGeTolerance& tol) const;
  virtual bool overlap(const QeGeLinearEnt2dImpl& other, const QeGeTolerance& tol) const;
  // Unit directions parallel within tol.equalVector.
  virtual bool isParallelTo(const QeGeLinearEnt2dImpl& other, const QeGeTolerance& tol) const;

  const QeGePoint2d& pointOnLine() const { return m_point; }
  const QeGeVector2d& directionVector() const { return m_direction; }
  QeGeVector2d direction() const;

protected:
  QeGeLinearEnt2dImpl() = default;
  QeGeLinearEnt2dImpl(const QeGePoint2d& point, const QeGeVector2d& vector) : m_point(point), m_direction(vector) {}

  QeGePoint2d m_point;
  QeGeVector2d m_direction;
};

// Infinite 2D line: a base point and a direction (not normalised).
class QeGeLine2dImpl : public QeGeLinearEnt2dImpl
{
  QEGE_POOLED_IMPL(QeGeLine2dImpl)
public:
  QeGeLine2dImpl() : QeGeLinearEnt2dImpl(QeGePoint2d::kOrigin, QeGeVector2d::kXAxis) {}
  explicit QeGeLine2dImpl(const QeGeLinearEnt2dImpl& other)
    : QeGeLinearEnt2dImpl(other.pointOnLine(), other.directionVector()) {}
  QeGeLine2dImpl(const QeGePoint2d& point, const QeGeVector2d& vector) : QeGeLinearEnt2dImpl(point, vector) {}

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity2dImpl* copy() const override;
  void getInterval(QeGeInterval& interval) const override;
  double distanceTo(const QeGePoint2d& point, const QeGeTolerance& tol) const override;
  bool isClosed(const QeGeTolerance&) const override { return false; }
  bool hasStartPoint(QeGePoint2d&) const override { return false; }
  bool hasEndPoint(QeGePoint2d&) const override { return false; }
  bool isWithinBounds(double, const QeGeTolerance&) const override { return true; }

  QeGeLine2dImpl& set(const QeGePoint2d& point1, const QeGePoint2d& point2);
  QeGeLine2dImpl& set(const QeGePoint2d& point, const QeGeVector2d& vector);
};

// 2D segment from the base point to base point + direction.
class QeGeLineSeg2dImpl : public QeGeLinearEnt2dImpl
{
  QEGE_POOLED_IMPL(QeGeLineSeg2dImpl)
public:
  QeGeLineSeg2dImpl() : QeGeLinearEnt2dImpl(QeGePoint2d::kOrigin, QeGeVector2d::kXAxis) {}
  explicit QeGeLineSeg2dImpl(const QeGeLinearEnt2dImpl& other)
    : QeGeLinearEnt2dImpl(other.pointOnLine(), other.directionVector()) {}
  QeGeLineSeg2dImpl(const QeGePoint2d& start, const QeGePoint2d& end) : QeGeLinearEnt2dImpl(start, end - start) {}

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity2dImpl* copy() const override;
  void getInterval(QeGeInterval& interval) const override;
  double distanceTo(const QeGePoint2d& point, const QeGeTolerance& tol) const override;
  bool isClosed(const QeGeTolerance&) const override { return false; }
  bool hasStartPoint(QeGePoint2d& point) const override { point = startPoint(); return true; }
  bool hasEndPoint(QeGePoint2d& point) const override { point = endPoint(); return true; }
  bool isWithinBounds(double param, const QeGeTolerance& tol) const override;

  QeGeLineSeg2dImpl& set(const QeGePoint2d& start, const QeGePoint2d& end);
  QeGePoint2d startPoint() const { return m_point; }
  QeGePoint2d endPoint() const { return m_point + m_direction; }
  QeGePoint2d midPoint() const { return m_point + m_direction * 0.5; }
};

// Ray from the base point along the direction (parameters from 0 up).
class QeGeRay2dImpl : public QeGeLinearEnt2dImpl
{
  QEGE_POOLED_IMPL(QeGeRay2dImpl)
public:
  QeGeRay2dImpl() : QeGeLinearEnt2dImpl(QeGePoint2d::kOrigin, QeGeVector2d::kXAxis) {}
  QeGeRay2dImpl(const QeGePoint2d& point, const QeGeVector2d& direction) : QeGeLinearEnt2dImpl(point, direction) {}

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity2dImpl* copy() const override;
  void getInterval(QeGeInterval& interval) const override;
  double distanceTo(const QeGePoint2d& point, const QeGeTolerance& tol) const override;
  bool isClosed(const QeGeTolerance&) const override { return false; }
  bool hasStartPoint(QeGePoint2d& point) const override { point = m_point; return true; }
  bool hasEndPoint(QeGePoint2d&) const override { return false; }
  bool isWithinBounds(double param, const QeGeTolerance& tol) const override;
};
