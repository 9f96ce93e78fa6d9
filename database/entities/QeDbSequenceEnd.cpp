#include "database/entities/QeDbSequenceEnd.h"

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/QeEntityContainer.h"

namespace {

QeRxObjectPtr makeSequenceEnd() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbSequenceEnd, QeDbSequenceEndImpl>::createInstance());
}

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbSequenceEnd, QeDbEntity, u"AcDbSequenceEnd", makeSequenceEnd)

int QeDbSequenceEndImpl::readDxfCommonGroup(QeDbObject* object, QeDbDxfFiler* filer, int code) {
  if (code == -2) {
    const QeDbObjectId owner = filer->rdObjectId();
    if (stub()) setOwnerIdInStub(owner);
    return 1;
  }
  return QeDbEntityImpl::readDxfCommonGroup(object, filer, code);
}

QeDbSequenceEnd::QeDbSequenceEnd(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
QeDbSequenceEnd::~QeDbSequenceEnd() = default;

QeSmartPtr<QeDbSequenceEnd> QeDbSequenceEnd::createObject() { return qedbCreateObject<QeDbSequenceEnd>(); }

// "Object can't be erased" while it has no owner or its owner closes its
// chain with it; an undo that takes back its adding must erase it, and so
// may whoever put an entity without a chain in the owner's place.
int QeDbSequenceEnd::onErase(bool erasing) {
  if (!erasing || isBeingUndone()) return 0;
  QeDbObjectPtr owner;
  if (ownerId().isNull() || ownerId().openObject(owner, QeDb::kForRead, true) != 0 || !owner) return eQeCantBeErased;
  auto* chain = dynamic_cast<QeEntitySeqEndContainer*>(owner->impl()->entityContainer());
  return chain && chain->sequenceEndId() == objectId() ? eQeCantBeErased : 0;
}

void QeDbSequenceEnd::writeDxfFields(QeDbDxfFiler* filer) const {
  QeDbEntity::writeDxfFields(filer);
  if (filer->filerType() == QeDbFilerType::kBag) filer->wrObjectId(-2, ownerId());
}
