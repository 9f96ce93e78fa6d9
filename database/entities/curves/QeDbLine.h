/*
 * Pairs a database object, which carries the curve interface, with an implementation object that
 * holds the data; lineImpl() leads from one to the other. The curve queries return an int result
 * and hand their value back by reference, so the value counts only after a result of 0.
 */
#pragma once
// Straight segment between two world points ("LINE"), extruded along its
// normal by its thickness. The parameter is the distance from the start.

#include "database/entities/curves/QeDbCurve.h"

class QeDbLine;
struct QeDbFieldStepList;

class QeDbLineImpl : public QeDbEntityImpl, public QeDb2dEntityImpl {
public:
  static QeDbLineImpl* getImpl(const QeDbLine* line);

  double thickness() const override { return m_thickness; }
  void setThickness(double value) override { m_thickness = value; }
  int transformBy(const QeGeMatrix3d& matrix);

  QeGePoint3d m_start;
  QeGePoint3d m_end;
};

class QeDbLine : public QeDbCurve {
  QE_RX_DECLARE_MEMBERS(QeDbLine)
public:
  ~QeDbLine() override;

  // eQeNotInitializedYet when the class is not registered, eQeNotThatKindOfClass when it makes no
  // line.
  static QeSmartPtr<QeDbLine> createObject();

  // The cast is unchecked, so the constructor must have been given a QeDbLineImpl.
  QeDbLineImpl* lineImpl() const { return static_cast<QeDbLineImpl*>(impl()); }

  QeGePoint3d startPoint() const;
  void setStartPoint(const QeGePoint3d& point);
  QeGePoint3d endPoint() const;
  void setEndPoint(const QeGePoint3d& point);
  double thickness() const;
  void setThickness(double thickness);
  QeGeVector3d normal() const;
  // A vector not longer than 1e-10 raises eQeInvalidInput.
  void setNormal(const QeGeVector3d& normal);

  bool isPlanar() const override { return true; }
  // Declaring this overload hides the base class's other getPlane() overloads by name; the using
  // declaration after it brings them back into reach.
  int getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const override;
  using QeDbEntity::getPlane;
  // Many planes contain a straight line, so a getPlane() result of 0 is reported as linear. Other
  // results are left to the base class.
  int planarityOf(int planeResult) const override {
    return planeResult == 0 ? QeDbPlanarity::kLinear : QeDbEntity::planarityOf(planeResult);
  }
  QeGeMatrix3d getEcs() const override;
  int transformByImpl(const QeGeMatrix3d& matrix) override;
  int geomExtentsImpl(QeGeExtents3d& extents) const override;
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;

  // Stays false even when both end points coincide.
  bool isClosed() const override { return false; }
  bool isPeriodic() const override { return false; }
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
  explicit QeDbLine(QeDbObjectImpl* impl);
};

using QeDbLinePtr = QeSmartPtr<QeDbLine>;
