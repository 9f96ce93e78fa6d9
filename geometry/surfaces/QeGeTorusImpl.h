#pragma once

#include "geometry/QeGeImplPool.h"
#include "geometry/QeGeSurfaceImpl.h"
#include "geometry/curves/QeGeCircArc3dImpl.h"

class QeGeLinearEnt3d;

// Torus about a circular spine: u turns about the spine, v runs along it.
class QeGeTorusImpl : public QeGeSurfaceImpl
{
  QEGE_POOLED_IMPL(QeGeTorusImpl)

public:
  QeGeTorusImpl();
  QeGeTorusImpl(double majorRadius, double minorRadius, const QeGePoint3d& center, const QeGeVector3d& axis);
  QeGeTorusImpl(const QeGeTorusImpl&) = default;
  QeGeTorusImpl& operator=(const QeGeTorusImpl&) = default;

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity3dImpl* copy() const override;
  bool isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const override;

  QeGePoint2d paramOf(const QeGePoint3d& point, const QeGeTolerance& tol) const override;
  void getEnvelope(QeGeInterval& intervalU, QeGeInterval& intervalV) const override;
  bool isClosedInU(const QeGeTolerance& tol) const override;
  bool isClosedInV(const QeGeTolerance& tol) const override;
  QeGePoint3d evalPoint(const QeGePoint2d& param) const override;
  QeGePoint3d evalPoint(const QeGePoint2d& param, int numDeriv, QeGeVector3dArray& derivatives,
                        QeGeVector3d& normal) const override;
  using QeGeSurfaceImpl::evalPoint;

  double majorRadius() const { return m_spine.radius(); }
  double minorRadius() const { return m_normalReversed ? -m_minorRadius : m_minorRadius; }
  void getAnglesInU(double& start, double& end) const;
  void getAnglesInV(double& start, double& end) const;
  QeGePoint3d center() const { return m_spine.center(); }
  QeGeVector3d axisOfSymmetry() const { return m_spine.normal(); }
  QeGeVector3d refAxis() const { return m_spine.refVec(); }
  bool isOuterNormal() const { return minorRadius() >= 0.0; }
  QeGeTorusImpl& setMajorRadius(double radius);
  QeGeTorusImpl& setMinorRadius(double radius);
  QeGeTorusImpl& setAnglesInU(double start, double end);
  QeGeTorusImpl& setAnglesInV(double start, double end);
  QeGeTorusImpl& set(double majorRadius, double minorRadius, const QeGePoint3d& center, const QeGeVector3d& axis,
                     const QeGeVector3d& refAxis, double startAngleU, double endAngleU, double startAngleV,
                     double endAngleV);
  QeGeTorusImpl& set(double majorRadius, double minorRadius, const QeGePoint3d& center, const QeGeVector3d& axis);
  // Up to four points of the line within the angle ranges; a fifth is
  // counted and reported (eQeOutOfRange).
  bool intersectWith(const QeGeLinearEnt3d& line, int& numInt, QeGePoint3d& p1, QeGePoint3d& p2, QeGePoint3d& p3,
                     QeGePoint3d& p4, const QeGeTolerance& tol) const;

  bool isLemon() const;
  bool isApple() const;
  bool isVortex() const;
  bool isDoughnut() const;
  bool isDegenerate() const;
  bool isRing() const { return isDoughnut(); }

private:
  // Unit radial direction at spine point s (inwards for a lemon).
  QeGeVector3d radial(const QeGePoint3d& s) const;

  QeGeCircArc3dImpl m_spine;
  double m_minorRadius = 0.5;
  double m_startU = 0.0, m_endU = 0.0;
};
