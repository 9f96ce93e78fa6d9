#pragma once
// The sequence end ("SEQEND") that closes the attribute list of a block
// reference and the vertex lists of polylines. It has no data of its own
// and cannot be erased on its own: it goes with its owner.

#include "database/entities/QeDbEntity.h"

class QeDbSequenceEndImpl : public QeDbEntityImpl {
public:
  // Group -2 of the bag filer names the owner.
  int readDxfCommonGroup(QeDbObject* object, QeDbDxfFiler* filer, int code) override;
};

class QeDbSequenceEnd : public QeDbEntity {
  QE_RX_DECLARE_MEMBERS(QeDbSequenceEnd)
public:
  ~QeDbSequenceEnd() override;

  static QeSmartPtr<QeDbSequenceEnd> createObject();

  // Erasing answers eQeCantBeErased; unerasing 0.
  int onErase(bool erasing) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

protected:
  explicit QeDbSequenceEnd(QeDbObjectImpl* impl);
};

using QeDbSequenceEndPtr = QeSmartPtr<QeDbSequenceEnd>;
