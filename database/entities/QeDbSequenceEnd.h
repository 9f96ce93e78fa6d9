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

class QeDbStub;

// A sequence end read from a file that holds only what its owner gives a new
// one (no data, extended data or reactors of its own, the owner's
// properties) need not stay resident: its stub keeps the handle and owner, and
// the object is made from the owner when first opened. Drawings with many
// attributed references carry one per reference.
bool qedbSequenceEndRepeatsOwner(QeDbSequenceEnd* end, QeDbEntity* owner);
// Releases the sequence end just read; its stub makes it again when opened.
void qedbLeaveSequenceEndToOpen(QeDbObjectPtr& end);
// Makes the object of a stub left to its open, with the properties of the
// owner as it stands, and binds it to the stub.
QeDbObjectPtr qedbMakeSequenceEndOfStub(QeDbStub* stub, QeDbEntity* owner);
// The maker on open: the owner is opened for read.
QeDbObjectPtr qedbMakeSequenceEndOnOpen(QeDbStub* stub);
