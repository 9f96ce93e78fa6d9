#pragma once
// The shape ("SHAPE"): one shape of a shape file placed in a drawing. The
// text style record that names the shape file gives the number its name;
// the font engine draws it.

#include <cstdint>

#include "database/entities/curves/QeDbCurve.h"

struct QeDbFieldStepList;

class QeDbShapeImpl : public QeDbEntityImpl, public QeDb2dEntityImpl {
public:
  QeGePoint3d m_position;
  double m_size = 1.0;
  double m_rotation = 0.0;
  double m_widthFactor = 1.0;
  double m_obliqueAngle = 0.0;
  std::uint16_t m_shapeNumber = 0;
  QeDbObjectId m_styleId;
  // Filled from the shape file when first asked.
  mutable QeString m_name;
};

class QeDbShape : public QeDbEntity {
  QE_RX_DECLARE_MEMBERS(QeDbShape)
public:
  ~QeDbShape() override;
  static QeSmartPtr<QeDbShape> createObject();

  QeDbShapeImpl* shapeImpl() const { return static_cast<QeDbShapeImpl*>(impl()); }

  QeGePoint3d position() const;
  void setPosition(const QeGePoint3d& position);
  QeGePoint3d worldPosition() const;
  double size() const;
  void setSize(double size);
  double rotation() const;
  void setRotation(double rotation);
  double widthFactor() const;
  void setWidthFactor(double widthFactor);
  double oblique() const;
  void setOblique(double oblique);
  double thickness() const;
  void setThickness(double thickness);
  QeGeVector3d normal() const;
  void setNormal(const QeGeVector3d& normal);
  QeDbObjectId styleId() const;
  void setStyleId(const QeDbObjectId& styleId);
  std::uint16_t shapeNumber() const;
  // Empties the cached name.
  void setShapeNumber(std::uint16_t number);
  // The name the shape file gives the number (cached); empty when none.
  QeString name() const;
  // Finds the name in the style's shape file, else in the first shape file
  // of the drawing's styles that holds it; eQeRecordNotInTable when
  // none does.
  int setName(const QeString& name);

  bool isPlanar() const override { return true; }
  int getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const override;
  QeGeMatrix3d getEcs() const override;
  int transformByImpl(const QeGeMatrix3d& matrix) override;
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  // Reports a missing style or number; when fixing, the shape goes.
  void audit(QeAuditInfo* auditInfo) override;

  void writeDxf(QeDbDxfFiler* filer) const override;

protected:
  explicit QeDbShape(QeDbObjectImpl* impl);
};

using QeDbShapePtr = QeSmartPtr<QeDbShape>;
