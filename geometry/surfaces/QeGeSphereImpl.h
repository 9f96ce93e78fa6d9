/*
 * Declares the sphere's stored state and its overrides of the surface interface. The members are
 * plain values, so default copying gives an independent sphere. Angles are in radians, and the
 * ranges are reported as the parameter envelope without limiting evaluation.
 */
#pragma once

#include "geometry/QeGeImplPool.h"
#include "geometry/QeGeSurfaceImpl.h"

class QeGeLinearEnt3d;

// Sphere parameterised by latitude u and longitude v.
class QeGeSphereImpl : public QeGeSurfaceImpl
{
  QEGE_POOLED_IMPL(QeGeSphereImpl)

public:
  QeGeSphereImpl();
  QeGeSphereImpl(double radius, const QeGePoint3d& center);
  QeGeSphereImpl(const QeGeSphereImpl&) = default;
  QeGeSphereImpl& operator=(const QeGeSphereImpl&) = default;

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity3dImpl* copy() const override;
  bool isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const override;

  // Inverse of evalPoint for points on the sphere; the tolerance is ignored.
  QeGePoint2d paramOf(const QeGePoint3d& point, const QeGeTolerance& tol) const override;
  void getEnvelope(QeGeInterval& intervalU, QeGeInterval& intervalV) const override;
  bool isClosedInU(const QeGeTolerance& tol) const override;
  bool isClosedInV(const QeGeTolerance& tol) const override;
  QeGePoint3d evalPoint(const QeGePoint2d& param) const override;
  QeGePoint3d evalPoint(const QeGePoint2d& param, int numDeriv, QeGeVector3dArray& derivatives,
                        QeGeVector3d& normal) const override;
  using QeGeSurfaceImpl::evalPoint;

  // The stored sign combined with the inherited reversal flag: a stored 2 reads as -2 while the
  // normal is reversed.
  double radius() const { return m_normalReversed ? -m_radius : m_radius; }
  QeGePoint3d center() const { return m_center; }
  void getAnglesInU(double& start, double& end) const;
  void getAnglesInV(double& start, double& end) const;
  QeGeVector3d northAxis() const { return m_north; }
  QeGeVector3d refAxis() const { return m_ref; }
  QeGePoint3d northPole() const;
  QeGePoint3d southPole() const;
  // Uses radius() rather than the stored value, so the reversal flag counts. A zero radius is not
  // outer.
  bool isOuterNormal() const { return radius() > 0.0; }
  QeGeSphereImpl& setRadius(double radius);
  QeGeSphereImpl& setAnglesInU(double start, double end);
  QeGeSphereImpl& setAnglesInV(double start, double end);
  // The axes must be nonzero and perpendicular; they are normalized but not corrected, and
  // evalPoint relies on both.
  QeGeSphereImpl& set(double radius, const QeGePoint3d& center, const QeGeVector3d& northAxis,
                      const QeGeVector3d& refAxis, double startAngleU, double endAngleU, double startAngleV,
                      double endAngleV);
  QeGeSphereImpl& set(double radius, const QeGePoint3d& center);
  // Points of the whole sphere on the line (angle ranges and the extent of
  // a segment or ray are not tested).
  bool intersectWith(const QeGeLinearEnt3d& line, int& numInt, QeGePoint3d& p1, QeGePoint3d& p2,
                     const QeGeTolerance& tol) const;

private:
  // May be negative; code that needs a size takes the absolute value.
  double m_radius = 1.0;
  // These zeros do not last: both value constructors call set(), which fills in the ranges.
  double m_startU = 0.0, m_endU = 0.0;
  double m_startV = 0.0, m_endV = 0.0;
  QeGePoint3d m_center;
  // Points to latitude pi/2.
  QeGeVector3d m_north;
  // Points to latitude 0, longitude 0.
  QeGeVector3d m_ref;
};
