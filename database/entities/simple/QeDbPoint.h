#pragma once
// The point entity ("POINT"): one world position with a normal, a thickness
// and an angle, drawn in the shape and size the drawing's PDMODE and PDSIZE
// give.

#include "database/entities/curves/QeDbCurve.h"

class QeDbPoint;
class QeGiGeometry;
struct QeDbFieldStepList;

class QeDbPointImpl : public QeDbEntityImpl, public QeDb2dEntityImpl {
public:
  double thickness() const override { return m_thickness; }
  void setThickness(double value) override { m_thickness = value; }

  QeGePoint3d m_position;
  double m_angle = 0.0;
};

class QeDbPoint : public QeDbEntity {
  QE_RX_DECLARE_MEMBERS(QeDbPoint)
public:
  ~QeDbPoint() override;
  static QeSmartPtr<QeDbPoint> createObject();

  QeDbPointImpl* pointImpl() const { return static_cast<QeDbPointImpl*>(impl()); }

  QeGePoint3d position() const;
  void setPosition(const QeGePoint3d& position);
  double thickness() const;
  void setThickness(double thickness);
  QeGeVector3d normal() const;
  // A vector not longer than 1e-10 raises eQeInvalidInput.
  void setNormal(const QeGeVector3d& normal);
  double ecsRotation() const;
  void setEcsRotation(double angle);

  bool isPlanar() const override { return true; }
  int getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const override;
  using QeDbEntity::getPlane;
  int planarityOf(int planeResult) const override {
    return planeResult == 0 ? QeDbPlanarity::kLinear : QeDbEntity::planarityOf(planeResult);
  }
  int transformByImpl(const QeGeMatrix3d& matrix) override;

  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override;
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  void drawViewportImpl(QeGiViewportDraw* viewportDraw) const override;
  // The shape of a mode (square 64, circle 32, then dot, nothing, plus,
  // cross or tick) of size `size` at the point.
  void drawShape(QeGiGeometry& geometry, double size, int mode) const;

protected:
  explicit QeDbPoint(QeDbObjectImpl* impl);

private:
  bool onDefpoints() const;
};

using QeDbPointPtr = QeSmartPtr<QeDbPoint>;
