#pragma once

#include "geometry/QeGeImplPool.h"
#include "geometry/QeGeSurfaceImpl.h"

// Elliptical cone from its half angle (cosine, sine) and base ellipse: u is
// the axial distance from the base, v the parametric angle of the ellipse
// at that height. The sign of the cosine is the orientation.
class QeGeEllipConeImpl : public QeGeSurfaceImpl
{
  QEGE_POOLED_IMPL(QeGeEllipConeImpl)

public:
  QeGeEllipConeImpl(double cosineAngle, double sineAngle, const QeGePoint3d& baseOrigin, double minorRadius,
                    double majorRadius, const QeGeVector3d& axisOfSymmetry, const QeGeVector3d& majorAxis,
                    const QeGeInterval& height, double startAngle, double endAngle);
  QeGeEllipConeImpl(const QeGeEllipConeImpl&) = default;
  QeGeEllipConeImpl& operator=(const QeGeEllipConeImpl&) = default;

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity3dImpl* copy() const override;

  QeGePoint2d paramOf(const QeGePoint3d& point, const QeGeTolerance& tol) const override;
  void getEnvelope(QeGeInterval& intervalU, QeGeInterval& intervalV) const override;
  bool isClosedInU(const QeGeTolerance&) const override { return false; }
  bool isClosedInV(const QeGeTolerance&) const override;
  QeGePoint3d evalPoint(const QeGePoint2d& param) const override;
  // The surface normal, away from the axis for an outer normal; the axis at
  // the apex.
  QeGePoint3d evalPoint(const QeGePoint2d& param, int numDeriv, QeGeVector3dArray& derivatives,
                        QeGeVector3d& normal) const override;
  using QeGeSurfaceImpl::evalPoint;
  // Onto the generator line through the apex nearest the point; false for a
  // point on the axis.
  bool project(const QeGePoint3d& point, QeGePoint3d& result, const QeGeTolerance& tol) const override;

  double minorRadius() const { return m_minor; }
  double majorRadius() const { return m_major; }
  // Minor over major radius (0 for a zero major radius).
  double radiusRatio() const;
  double halfAngle() const;
  void getHalfAngle(double& cosineAngle, double& sineAngle) const;
  QeGePoint3d baseCenter() const { return m_baseCenter; }
  QeGeVector3d axisOfSymmetry() const { return m_axis; }
  QeGeVector3d majorAxis() const { return m_majorAxis; }
  QeGeVector3d minorAxis() const { return m_axis.crossProduct(m_majorAxis); }
  void getAngles(double& start, double& end) const;
  QeGeInterval getHeight() const { return m_height; }
  // A cone of zero sine has no apex; its base centre stands in.
  QeGePoint3d apex() const;
  bool isOuterNormal() const;
  void setIsOuterNormal(bool outer);
  QeGeEllipConeImpl& setHeight(const QeGeInterval& height);
  QeGeEllipConeImpl& set(double cosineAngle, double sineAngle, const QeGePoint3d& baseOrigin, double minorRadius,
                         double majorRadius, const QeGeVector3d& axisOfSymmetry, const QeGeVector3d& majorAxis,
                         const QeGeInterval& height, double startAngle, double endAngle);

private:
  bool hasApex() const;
  double apexOffset() const;
  // Major radius of the section at axial distance u.
  double majorAt(double u) const;
  double slope() const;

  double m_sin = 0.0;
  double m_cos = 1.0;
  double m_minor = 0.0;
  double m_major = 0.0;
  double m_startAngle = 0.0;
  double m_endAngle = 0.0;
  QeGeInterval m_height{1e-12};
  QeGeVector3d m_axis;
  QeGeVector3d m_majorAxis;
  QeGePoint3d m_baseCenter;
};
