#pragma once
// The ray ("RAY"): a half-infinite line from a base point along a unit
// direction; the construction line ("XLINE"): the infinite line through the
// base point. One storage, DWG form and transform; they differ in their DXF
// subclass, their drawing primitive and the queries that need the missing end.

#include "database/entities/curves/QeDbCurve.h"

class QeDbRay;
struct QeDbFieldStepList;

class QeDbRayImpl : public QeDbEntityImpl {
public:
  QeGePoint3d m_basePoint;
  QeGeVector3d m_direction{0.0, 0.0, 1.0};
};

class QeDbXlineImpl : public QeDbRayImpl {};

// The operations both classes answer alike, over the shared storage.
class QeDbRayBase : public QeDbCurve {
public:
  QeDbRayImpl* rayImpl() const { return static_cast<QeDbRayImpl*>(impl()); }

  QeGePoint3d basePoint() const;
  void setBasePoint(const QeGePoint3d& point);
  QeGeVector3d unitDir() const;
  // A vector not longer than 1e-10 raises eQeInvalidInput, nothing stored.
  void setUnitDir(const QeGeVector3d& direction);

  bool isPlanar() const override { return true; }
  int getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const override;
  using QeDbEntity::getPlane;
  int planarityOf(int planeResult) const override {
    return planeResult == 0 ? QeDbPlanarity::kLinear : QeDbEntity::planarityOf(planeResult);
  }
  int transformByImpl(const QeGeMatrix3d& matrix) override;
  // Release 12 and older take the exploded geometry in its place.
  QeDbObjectPtr replacementForVersion(int version, QeDbObjectId& standInId, bool& exchangeXData) const override {
    return decomposedForRelease12(this, version, standInId, exchangeXData);
  }
  // eQeInvalidExtents: the entity is unbounded.
  int geomExtentsImpl(QeGeExtents3d& extents) const override;

  bool isClosed() const override { return false; }
  bool isPeriodic() const override { return false; }
  int endParamOfCurve(double& param) const override;
  int endPointOfCurve(QeGePoint3d& point) const override;
  int paramAtPoint(const QeGePoint3d& point, double& param) const override;
  int distanceAtParam(double param, double& distance) const override;
  int paramAtDistance(double distance, double& param) const override;
  int firstDerivative(double param, QeGeVector3d& deriv) const override;
  int secondDerivative(double param, QeGeVector3d& deriv) const override;
  int enclosedArea(double& area) const override;

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  // Nothing at all for release 12 and older, which have no such entity;
  // their own release 12 groups are the entity's.
  void writeDxfFields(QeDbDxfFiler* filer) const override;

  static const QeDbFieldStepList& dwgFieldList();

protected:
  explicit QeDbRayBase(QeDbObjectImpl* impl);
  virtual const QeDbFieldStepList& dxfFieldList() const = 0;
  // The construction line accepts the opposite direction too.
  virtual bool bothWays() const = 0;
};

class QeDbRay : public QeDbRayBase {
  QE_RX_DECLARE_MEMBERS(QeDbRay)
public:
  ~QeDbRay() override;
  static QeSmartPtr<QeDbRay> createObject();

  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  int startPointOfCurve(QeGePoint3d& point) const override;
  // A parameter below -1e-10 answers eQeInvalidInput before anything else.
  int pointAtParam(double param, QeGePoint3d& point) const override;

  static const QeDbFieldStepList& rayDxfFieldList();

protected:
  explicit QeDbRay(QeDbObjectImpl* impl);
  const QeDbFieldStepList& dxfFieldList() const override { return rayDxfFieldList(); }
  bool bothWays() const override { return false; }
};

class QeDbXline : public QeDbRayBase {
  QE_RX_DECLARE_MEMBERS(QeDbXline)
public:
  ~QeDbXline() override;
  static QeSmartPtr<QeDbXline> createObject();

  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  // eQeNotApplicable: no start.
  int startParamOfCurve(double& param) const override;
  int startPointOfCurve(QeGePoint3d& point) const override;
  int pointAtParam(double param, QeGePoint3d& point) const override;

  static const QeDbFieldStepList& xlineDxfFieldList();

protected:
  explicit QeDbXline(QeDbObjectImpl* impl);
  const QeDbFieldStepList& dxfFieldList() const override { return xlineDxfFieldList(); }
  bool bothWays() const override { return true; }
};

using QeDbRayPtr = QeSmartPtr<QeDbRay>;
using QeDbXlinePtr = QeSmartPtr<QeDbXline>;
