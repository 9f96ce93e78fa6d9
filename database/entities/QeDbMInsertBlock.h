#pragma once
// Multiple inserts: a block reference that places its block in a grid of
// rows and columns (spacings along the block's rotated axes). Shares the
// DXF record name "INSERT" with plain references.

#include <cstdint>

#include "database/entities/QeDbBlockReference.h"

class QeDbDescribedFields;

class QeDbMInsertBlockImpl : public QeDbBlockReferenceImpl {
public:
  void setRowCount(std::int16_t count) override { m_rowCount = count; }
  void setColumnCount(std::int16_t count) override { m_columnCount = count; }
  void setRowSpacing(double spacing) override { m_rowSpacing = spacing; }
  void setColumnSpacing(double spacing) override { m_columnSpacing = spacing; }
  // Row by row, columns along x: spacings measured without the scale the
  // reference shows at (the current annotation scale's when it has one);
  // counts below 1 draw one.
  std::vector<QeGeVector3d> cellOffsets(const QeDbBlockReference* self) const override;

  double m_rowSpacing = 0.0;
  double m_columnSpacing = 0.0;
  std::int16_t m_rowCount = 0;
  std::int16_t m_columnCount = 0;
};

class QeDbMInsertBlock : public QeDbBlockReference {
  QE_RX_DECLARE_MEMBERS(QeDbMInsertBlock)
public:
  ~QeDbMInsertBlock() override;

  static QeSmartPtr<QeDbMInsertBlock> createObject();

  QeDbMInsertBlockImpl* minsertImpl() const { return static_cast<QeDbMInsertBlockImpl*>(impl()); }

  std::int16_t rowCount() const;
  void setRowCount(std::int16_t count);
  std::int16_t columnCount() const;
  void setColumnCount(std::int16_t count);
  double rowSpacing() const;
  void setRowSpacing(double spacing);
  double columnSpacing() const;
  void setColumnSpacing(double spacing);

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  int transformByImpl(const QeGeMatrix3d& matrix) override;

  // The lists the filers walk: the block reference's DWG list and the
  // array after it; the "AcDbMInsertBlock" subclass of DXF.
  static const QeDbFieldStepList& dwgFieldList();
  static const QeDbFieldStepList& dxfFieldList();
  // The one description both lists are made from.
  static const QeDbDescribedFields& fields();

  // A grid does not explode into entities: eQeNotApplicable.
  int explodeImpl(std::vector<QeDbEntityPtr>& entities) const override { return eQeNotApplicable; }
  int explodeIntoOwnerBlock(QeDbBlockTableRecord* target, std::vector<QeDbObjectId>* ids = nullptr) override {
    return eQeCannotExplodeEntity;
  }
  void audit(QeAuditInfo* auditInfo) override;

protected:
  explicit QeDbMInsertBlock(QeDbObjectImpl* impl);
};

using QeDbMInsertBlockPtr = QeSmartPtr<QeDbMInsertBlock>;
