#pragma once
// Circles ("CIRCLE") and counter-clockwise circular arcs ("ARC") in the
// plane of their normal. Both keep the centre in world coordinates and file
// it in the plane's coordinates; the parameter is the angle about the normal
// from the plane's x axis.

#include "database/entities/curves/QeDbCurve.h"

class QeDbCircle;
class QeDbArc;
struct QeDbFieldStepList;

class QeDbCircleImpl : public QeDbEntityImpl, public QeDb2dEntityImpl {
public:
  double thickness() const override { return m_thickness; }
  void setThickness(double value) override { m_thickness = value; }
  // eQeCannotScaleNonUniformly for a matrix that scales the plane unevenly or shears it.
  int transformBy(const QeGeMatrix3d& matrix);

  // The point at an angle of the plane, in world coordinates.
  QeGePoint3d pointAtAngle(double angle) const;
  // The tangent of length r at an angle (the second derivative with pi/2
  // added to the angle again).
  QeGeVector3d derivativeAtAngle(double angle) const;

  QeGePoint3d m_center;
  double m_radius = 0.0;
};

class QeDbArcImpl : public QeDbCircleImpl {
public:
  int transformBy(const QeGeMatrix3d& matrix);
  // The end angle brought into [start, start + 2pi).
  double endParam() const;

  double m_startAngle = 0.0;
  double m_endAngle = 0.0;
};

// Accessors and filing of both classes.
class QeDbCircle : public QeDbCurve {
  QE_RX_DECLARE_MEMBERS(QeDbCircle)
public:
  ~QeDbCircle() override;
  static QeSmartPtr<QeDbCircle> createObject();

  QeDbCircleImpl* circleImpl() const { return static_cast<QeDbCircleImpl*>(impl()); }

  QeGePoint3d center() const;
  void setCenter(const QeGePoint3d& center);
  double radius() const;
  void setRadius(double radius);
  double thickness() const;
  void setThickness(double thickness);
  QeGeVector3d normal() const;
  // A vector not longer than 1e-10 raises eQeInvalidInput.
  void setNormal(const QeGeVector3d& normal);

  bool isPlanar() const override { return true; }
  int getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const override;
  QeGeMatrix3d getEcs() const override;
  int transformByImpl(const QeGeMatrix3d& matrix) override;
  // A matrix the circle cannot take makes an ellipse.
  int transformedCopyImpl(const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) const override;
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;

  bool isClosed() const override { return true; }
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
  explicit QeDbCircle(QeDbObjectImpl* impl);
};

class QeDbArc : public QeDbCurve {
  QE_RX_DECLARE_MEMBERS(QeDbArc)
public:
  ~QeDbArc() override;
  static QeSmartPtr<QeDbArc> createObject();

  QeDbArcImpl* arcImpl() const { return static_cast<QeDbArcImpl*>(impl()); }

  QeGePoint3d center() const;
  void setCenter(const QeGePoint3d& center);
  double radius() const;
  void setRadius(double radius);
  double thickness() const;
  void setThickness(double thickness);
  QeGeVector3d normal() const;
  void setNormal(const QeGeVector3d& normal);
  double startAngle() const;
  double endAngle() const;
  // Brought into [0, 2pi) (2pi itself becomes 0).
  void setStartAngle(double angle);
  void setEndAngle(double angle);

  bool isPlanar() const override { return true; }
  int getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const override;
  QeGeMatrix3d getEcs() const override;
  int transformByImpl(const QeGeMatrix3d& matrix) override;
  int transformedCopyImpl(const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) const override;
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;

  bool isClosed() const override { return false; }
  bool isPeriodic() const override { return false; }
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
  explicit QeDbArc(QeDbObjectImpl* impl);
};

using QeDbCirclePtr = QeSmartPtr<QeDbCircle>;
using QeDbArcPtr = QeSmartPtr<QeDbArc>;
