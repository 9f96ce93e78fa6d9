#pragma once

#include "geometry/QeGeImplPool.h"
#include "geometry/QeGeSurfaceImpl.h"

// Circular cone from its half angle (cosine, sine) and base circle: u = 0
// is the base, u counts base radii along the slant.
class QeGeLinearEnt3d;

class QeGeConeImpl : public QeGeSurfaceImpl
{
  QEGE_POOLED_IMPL(QeGeConeImpl)

public:
  QeGeConeImpl(double cosineAngle, double sineAngle, const QeGePoint3d& baseOrigin, double baseRadius,
               const QeGeVector3d& axisOfSymmetry, const QeGeVector3d& refAxis, const QeGeInterval& height,
               double startAngle, double endAngle);
  QeGeConeImpl(const QeGeConeImpl&) = default;
  QeGeConeImpl& operator=(const QeGeConeImpl&) = default;

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity3dImpl* copy() const override;
  bool isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const override;

  QeGePoint2d paramOf(const QeGePoint3d& point, const QeGeTolerance& tol) const override;
  void getEnvelope(QeGeInterval& intervalU, QeGeInterval& intervalV) const override;
  bool isClosedInU(const QeGeTolerance&) const override { return false; }
  bool isClosedInV(const QeGeTolerance&) const override { return isClosed(); }
  QeGePoint3d evalPoint(const QeGePoint2d& param) const override;
  QeGePoint3d evalPoint(const QeGePoint2d& param, int numDeriv, QeGeVector3dArray& derivatives,
                        QeGeVector3d& normal) const override;
  using QeGeSurfaceImpl::evalPoint;
  bool project(const QeGePoint3d& point, QeGePoint3d& result, const QeGeTolerance& tol) const override;

  double baseRadius() const { return m_baseRadius; }
  QeGePoint3d baseCenter() const { return m_baseCenter; }
  void getAngles(double& start, double& end) const;
  double halfAngle() const;
  void getHalfAngle(double& cosineAngle, double& sineAngle) const;
  QeGeInterval getHeight() const { return m_height; }
  double heightAt(double u) const { return m_baseRadius * u * m_cos; }
  QeGeVector3d axisOfSymmetry() const { return m_axis; }
  QeGeVector3d refAxis() const { return m_ref; }
  // A cylinder-like cone (sine 0) has no apex; its base centre stands in.
  QeGePoint3d apex() const;
  bool isClosed() const;
  bool isOuterNormal() const;
  QeGeConeImpl& setBaseRadius(double radius);
  QeGeConeImpl& setAngles(double start, double end);
  QeGeConeImpl& setHeight(const QeGeInterval& height);
  QeGeConeImpl& set(double cosineAngle, double sineAngle, const QeGePoint3d& baseOrigin, double baseRadius,
                    const QeGeVector3d& axisOfSymmetry, const QeGeVector3d& refAxis, const QeGeInterval& height,
                    double startAngle, double endAngle);
  // The whole unbounded cone about the axis: reference axis perpendicular
  // to it, angles -pi to pi.
  QeGeConeImpl& set(double cosineAngle, double sineAngle, const QeGePoint3d& baseOrigin, double baseRadius,
                    const QeGeVector3d& axisOfSymmetry);
  // Not implemented: reported, false when the error function returns.
  bool intersectWith(const QeGeLinearEnt3d& line, int& numInt, QeGePoint3d& p1, QeGePoint3d& p2,
                     const QeGeTolerance& tol) const;

private:
  // Axial position of the apex from the base centre (0 without an apex).
  double apexOffset() const;
  // Base radius times cosine, the axial length of one u step (1 when zero).
  double axialScale() const;

  double m_sin = 0.0;
  double m_cos = 1.0;
  double m_baseRadius = 0.0;
  double m_startAngle = 0.0;
  double m_endAngle = 0.0;
  QeGeInterval m_height{1e-12};
  QeGeVector3d m_axis;
  QeGeVector3d m_ref;
  QeGePoint3d m_baseCenter;
};

// Height of a cone for a requested interval: an unbounded one runs from the
// apex (axial offset apexOffset from the base) to the base, a bounded one is
// clipped at the apex when there is one, a one-sided one keeps current.
QeGeInterval qeGeConeHeight(const QeGeInterval& requested, const QeGeInterval& current, double apexOffset,
                            bool hasApex);
