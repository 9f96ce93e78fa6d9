/*
 * Declares the impl classes behind 2D point entities and the 2D bound block. A point on a curve
 * holds a curve pointer and a parameter, and computes its position whenever it is asked, so a
 * change to the curve shows up at the next call. The non-const overloads change that stored state
 * before they evaluate. The bound block holds two points and two directions, and a flag decides
 * which of them carry meaning.
 */
#pragma once

#include "geometry/QeGeEntity2dImpl.h"

class QeGeCurve2d;

class QeGePointEnt2dImpl : public QeGeEntity2dImpl
{
  QEGE_POOLED_IMPL(QeGePointEnt2dImpl)
public:
  QeGePointEnt2dImpl() = default;

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity2dImpl* copy() const override;
  // No two entities compare equal at this level, not even one with itself; a derived class with a
  // value to compare overrides this.
  bool isEqualTo(const QeGeEntity2dImpl*, const QeGeTolerance&) const override { return false; }
  virtual QeGePoint2d point2d() const;
};

// A parameter on a public 2D curve; the curve is not owned.
class QeGePointOnCurve2dImpl : public QeGePointEnt2dImpl
{
  QEGE_POOLED_IMPL(QeGePointOnCurve2dImpl)
public:
  QeGePointOnCurve2dImpl() = default;
  QeGePointOnCurve2dImpl(const QeGeCurve2d* curve, double param) : m_curve(curve), m_param(param) {}

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity2dImpl* copy() const override;
  bool isEqualTo(const QeGeEntity2dImpl* other, const QeGeTolerance& tol) const override;
  // Lets code that knows only the base class evaluate the point on the curve.
  QeGePoint2d point2d() const override { return point(); }

  virtual const QeGeCurve2d* curve() const { return m_curve; }
  virtual double parameter() const { return m_param; }
  // Both overloads taking a parameter replace the stored one and return the point there.
  virtual QeGePoint2d point(const QeGeCurve2d* curve, double param);
  virtual QeGePoint2d point(double param);
  // Without a curve: eQeNotInitializedYet, then the origin.
  virtual QeGePoint2d point() const;
  virtual QeGeVector2d deriv(int order, const QeGeCurve2d* curve, double param);
  virtual QeGeVector2d deriv(int order, double param);
  virtual QeGeVector2d deriv(int order) const;
  virtual bool isSingular(const QeGeTolerance& tol) const;
  virtual bool curvature(double param, double& result);
  virtual bool curvature(double& result) const;
  // Passing null is allowed and detaches the point from its curve.
  virtual void setCurve(const QeGeCurve2d* curve) { m_curve = curve; }
  virtual void setParameter(double param) { m_param = param; }

private:
  // Null means no curve yet. The curve must stay alive as long as it is set here.
  const QeGeCurve2d* m_curve = nullptr;
  double m_param = 0.0;
};

// Box (minPoint..maxPoint) or parallelogram (base, dir1, dir2).
class QeGeBoundBlock2dImpl : public QeGeEntity2dImpl
{
  QEGE_POOLED_IMPL(QeGeBoundBlock2dImpl)
public:
  QeGeBoundBlock2dImpl() = default;
  QeGeBoundBlock2dImpl(const QeGeBoundBlock2dImpl&) = default;
  QeGeBoundBlock2dImpl& operator=(const QeGeBoundBlock2dImpl&) = default;

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity2dImpl* copy() const override;
  bool isEqualTo(const QeGeEntity2dImpl* other, const QeGeTolerance& tol) const override;
  QeGeEntity2dImpl& transformBy(const QeGeMatrix2d& m) override;
  QeGeEntity2dImpl& translateBy(const QeGeVector2d& v) override;

  void set(const QeGePoint2d& point1, const QeGePoint2d& point2);
  void set(const QeGePoint2d& base, const QeGeVector2d& dir1, const QeGeVector2d& dir2);
  void getMinMaxPoints(QeGePoint2d& minPoint, QeGePoint2d& maxPoint) const;
  void getParallelogram(QeGePoint2d& base, QeGeVector2d& dir1, QeGeVector2d& dir2) const;
  void extend(const QeGePoint2d& point);
  bool isBox() const { return m_isBox; }
  bool contains(const QeGePoint2d& point) const;

private:
  // The base, for a parallelogram; m_maxPoint then holds the same value.
  QeGePoint2d m_minPoint;
  QeGePoint2d m_maxPoint;
  // The sides from the base, used only while m_isBox is false; a box leaves both at the default
  // value.
  QeGeVector2d m_dir1;
  QeGeVector2d m_dir2;
  // Selects the form, and must change together with the points and directions, as the two set()
  // overloads do.
  bool m_isBox = true;
};
