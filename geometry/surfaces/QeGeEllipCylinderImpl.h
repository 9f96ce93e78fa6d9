#pragma once

#include "geometry/QeGeImplPool.h"
#include "geometry/QeGeSurfaceImpl.h"

#include <cmath>

// Elliptical cylinder: u is the axial distance, v the parametric angle of
// the ellipse from the major axis about the axis. The sign of the major
// radius is the orientation.
class QeGeEllipCylinderImpl : public QeGeSurfaceImpl
{
  QEGE_POOLED_IMPL(QeGeEllipCylinderImpl)

public:
  QeGeEllipCylinderImpl(double minorRadius, double majorRadius, const QeGePoint3d& origin,
                        const QeGeVector3d& axisOfSymmetry, const QeGeVector3d& majorAxis, const QeGeInterval& height,
                        double startAngle, double endAngle);
  QeGeEllipCylinderImpl(const QeGeEllipCylinderImpl&) = default;
  QeGeEllipCylinderImpl& operator=(const QeGeEllipCylinderImpl&) = default;

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity3dImpl* copy() const override;

  QeGePoint2d paramOf(const QeGePoint3d& point, const QeGeTolerance& tol) const override;
  void getEnvelope(QeGeInterval& intervalU, QeGeInterval& intervalV) const override;
  bool isClosedInU(const QeGeTolerance&) const override { return false; }
  bool isClosedInV(const QeGeTolerance&) const override;
  QeGePoint3d evalPoint(const QeGePoint2d& param) const override;
  // The normal of the ellipse at v, away from the axis for an outer normal.
  QeGePoint3d evalPoint(const QeGePoint2d& param, int numDeriv, QeGeVector3dArray& derivatives,
                        QeGeVector3d& normal) const override;
  using QeGeSurfaceImpl::evalPoint;
  // The evaluated parameter of the point when its u lies in the height.
  bool projectWithinHeight(const QeGePoint3d& point, QeGePoint3d& result) const;

  double minorRadius() const { return m_minor; }
  double majorRadius() const { return std::fabs(m_major); }
  // Minor over major radius (0 for a zero major radius).
  double radiusRatio() const;
  QeGePoint3d origin() const { return m_origin; }
  QeGeVector3d axisOfSymmetry() const { return m_axis; }
  QeGeVector3d majorAxis() const { return m_majorAxis; }
  QeGeVector3d minorAxis() const { return m_axis.crossProduct(m_majorAxis); }
  void getAngles(double& start, double& end) const;
  QeGeInterval getHeight() const { return m_height; }
  double heightAt(double u) const { return u; }
  bool isOuterNormal() const;
  void setIsOuterNormal(bool outer);
  QeGeEllipCylinderImpl& setHeight(const QeGeInterval& height);
  QeGeEllipCylinderImpl& set(double minorRadius, double majorRadius, const QeGePoint3d& origin,
                             const QeGeVector3d& axisOfSymmetry, const QeGeVector3d& majorAxis,
                             const QeGeInterval& height, double startAngle, double endAngle);

private:
  double m_minor = 0.0;
  double m_major = 0.0;
  double m_startAngle = 0.0;
  double m_endAngle = 0.0;
  QeGeInterval m_height{1e-12};
  QeGeVector3d m_axis;
  QeGeVector3d m_majorAxis;
  QeGePoint3d m_origin;
};

// Parametric angle in (-pi, pi] of the offset d from an ellipse's centre in
// the frame of its axes; a zero radius counts as one so that the angle stays
// finite.
double qeGeEllipseAngle(const QeGeVector3d& d, const QeGeVector3d& majorAxis, const QeGeVector3d& minorAxis,
                        double majorRadius, double minorRadius);
// The major axis normalised and the axis made perpendicular to it, as the
// analytic surfaces store them.
void qeGeSurfaceFrame(const QeGeVector3d& refAxis, const QeGeVector3d& axisOfSymmetry, QeGeVector3d& ref,
                      QeGeVector3d& axis);
