#pragma once
// Ellipses and elliptical arcs in any plane ("ELLIPSE"). Files and the
// parameters speak of the eccentric anomaly; the angle accessors of
// geometric angles.

#include "database/entities/curves/QeDbCurve.h"
#include "geometry/QeGeEllipArc3d.h"

class QeDbEllipse;
struct QeDbFieldStepList;

class QeDbEllipseImpl : public QeDbEntityImpl {
public:
  double majorRadius() const { return m_majorAxis.length(); }
  double minorRadius() const { return majorRadius() * m_ratio; }
  QeGeVector3d unitMajor() const;
  QeGeVector3d unitMinor() const;
  QeGePoint3d pointAt(double param) const;
  // The arc of the geometry library with the same data.
  QeGeEllipArc3d arc() const;
  // Stores the arc from its principal axes and parameters.
  void setFromArc(const QeGeEllipArc3d& arc);
  void audit(QeAuditInfo* auditInfo) override;

  QeGePoint3d m_center;
  // Scaled by the major radius, as in the files.
  QeGeVector3d m_majorAxis{1.0, 0.0, 0.0};
  QeGeVector3d m_normal{0.0, 0.0, 1.0};
  double m_ratio = 1.0;
  double m_startParam = 0.0;
  double m_endParam = 6.283185307179586;
};

class QeDbEllipse : public QeDbCurve {
  QE_RX_DECLARE_MEMBERS(QeDbEllipse)
public:
  ~QeDbEllipse() override;
  static QeSmartPtr<QeDbEllipse> createObject();

  QeDbEllipseImpl* ellipseImpl() const { return static_cast<QeDbEllipseImpl*>(impl()); }

  QeGePoint3d center() const;
  QeGeVector3d majorAxis() const;
  QeGeVector3d minorAxis() const;
  QeGeVector3d normal() const;
  double radiusRatio() const;
  double startAngle() const;
  double endAngle() const;
  // eQeInvalidInput raised for a ratio outside [1e-6, 1.0000000001], a
  // short normal or axis, or an axis not perpendicular to the normal.
  void set(const QeGePoint3d& center, const QeGeVector3d& unitNormal, const QeGeVector3d& majorAxis,
           double radiusRatio, double startAngle = 0.0, double endAngle = 6.283185307179586);

  bool isPlanar() const override { return true; }
  int getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const override;
  int transformByImpl(const QeGeMatrix3d& matrix) override;
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  // Release 12 and older take the exploded geometry in its place.
  QeDbObjectPtr replacementForVersion(int version, QeDbObjectId& standInId, bool& exchangeXData) const override {
    return decomposedForRelease12(this, version, standInId, exchangeXData);
  }

  bool isClosed() const override;
  bool isPeriodic() const override { return true; }
  int startParamOfCurve(double& param) const override;
  int endParamOfCurve(double& param) const override;
  int startPointOfCurve(QeGePoint3d& point) const override;
  int endPointOfCurve(QeGePoint3d& point) const override;
  int pointAtParam(double param, QeGePoint3d& point) const override;
  int paramAtPoint(const QeGePoint3d& point, double& param) const override;
  int distanceAtParam(double param, double& distance) const override;
  int paramAtDistance(double distance, double& param) const override;
  int firstDerivative(double param, QeGeVector3d& deriv) const override;
  int secondDerivative(double param, QeGeVector3d& deriv) const override;
  int enclosedArea(double& area) const override;

protected:
  explicit QeDbEllipse(QeDbObjectImpl* impl);
};

using QeDbEllipsePtr = QeSmartPtr<QeDbEllipse>;

// Geometric angle and eccentric anomaly of an ellipse of ratio k.
double qedbEllipseParamToAngle(double param, double ratio);
double qedbEllipseAngleToParam(double angle, double ratio);
