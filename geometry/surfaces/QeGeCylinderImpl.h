/*
 * Holds a circular cylinder as a signed radius, an origin, an axis with a reference axis, an axial
 * height interval and an angle range. The size of m_radius is the radius and its sign the side of
 * the normal, so readers go through radius() and isOuterNormal(). The angles are kept in ascending
 * order by setAngles, and a reversed bounded height is put in order by setHeight.
 */
#pragma once

#include "geometry/QeGeImplPool.h"
#include "geometry/QeGeSurfaceImpl.h"

#include <cmath>

class QeGeLinearEnt3d;

// Circular cylinder: u is the axial distance in radii, v the angle from the
// reference axis about the axis.
class QeGeCylinderImpl : public QeGeSurfaceImpl
{
  QEGE_POOLED_IMPL(QeGeCylinderImpl)

public:
  QeGeCylinderImpl(double radius, const QeGePoint3d& origin, const QeGeVector3d& axisOfSymmetry,
                   const QeGeVector3d& refAxis, const QeGeInterval& height, double startAngle, double endAngle);
  // Memberwise copying also carries the radius sign, so a copy keeps its normal side; copy()
  // depends on this.
  QeGeCylinderImpl(const QeGeCylinderImpl&) = default;
  QeGeCylinderImpl& operator=(const QeGeCylinderImpl&) = default;

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity3dImpl* copy() const override;
  bool isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const override;

  QeGePoint2d paramOf(const QeGePoint3d& point, const QeGeTolerance& tol) const override;
  void getEnvelope(QeGeInterval& intervalU, QeGeInterval& intervalV) const override;
  // u runs straight along the axis and never returns to its start; only v can wrap.
  bool isClosedInU(const QeGeTolerance&) const override { return false; }
  bool isClosedInV(const QeGeTolerance& tol) const override { return isClosed(tol); }
  QeGePoint3d evalPoint(const QeGePoint2d& param) const override;
  QeGePoint3d evalPoint(const QeGePoint2d& param, int numDeriv, QeGeVector3dArray& derivatives,
                        QeGeVector3d& normal) const override;
  using QeGeSurfaceImpl::evalPoint;
  bool project(const QeGePoint3d& point, QeGePoint3d& result, const QeGeTolerance& tol) const override;

  // Drops the orientation sign, so the result is never negative.
  double radius() const { return std::fabs(m_radius); }
  QeGePoint3d origin() const { return m_origin; }
  void getAngles(double& start, double& end) const;
  QeGeInterval getHeight() const { return m_height; }
  // Inverse of the division by radius in paramOf: radius 2 and u = 3 give 6.
  double heightAt(double u) const { return radius() * u; }
  QeGeVector3d axisOfSymmetry() const { return m_axis; }
  QeGeVector3d refAxis() const { return m_ref; }
  bool isOuterNormal() const;
  bool isClosed(const QeGeTolerance& tol) const;
  QeGeCylinderImpl& setRadius(double radius);
  QeGeCylinderImpl& setAngles(double start, double end);
  QeGeCylinderImpl& setHeight(const QeGeInterval& height);
  QeGeCylinderImpl& set(double radius, const QeGePoint3d& origin, const QeGeVector3d& axisOfSymmetry,
                        const QeGeVector3d& refAxis, const QeGeInterval& height, double startAngle, double endAngle);
  QeGeCylinderImpl& set(double radius, const QeGePoint3d& origin, const QeGeVector3d& axisOfSymmetry);
  void setIsOuterNormal(bool outer);
  // Up to two points of the line within the height and angle ranges.
  bool intersectWith(const QeGeLinearEnt3d& line, int& numInt, QeGePoint3d& p1, QeGePoint3d& p2,
                     const QeGeTolerance& tol) const;

private:
  // Negative when setIsOuterNormal(false) has turned the normal towards the axis; the size is
  // unaffected.
  double m_radius = 0.0;
  double m_startAngle = 0.0;
  double m_endAngle = 0.0;
  // Axial distances from m_origin along m_axis, without bounds until setHeight stores some.
  QeGeInterval m_height{1e-12};
  // Filled together with m_ref by qeGeSurfaceFrame; evalPoint crosses the two to get the third
  // direction and relies on them being perpendicular unit vectors.
  QeGeVector3d m_axis;
  QeGeVector3d m_ref;
  // The point on the axis where u and the height are zero.
  QeGePoint3d m_origin;
};
