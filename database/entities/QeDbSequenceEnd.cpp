#include "database/entities/QeDbSequenceEnd.h"

#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"

namespace {

QeRxObjectPtr makeSequenceEnd() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbSequenceEnd, QeDbSequenceEndImpl>::createInstance());
}

}  // namespace

QE_RX_DEFINE_MEMBERS_EX(QeDbSequenceEnd, QeDbEntity, u"AcDbSequenceEnd", makeSequenceEnd, 19, 0, 0, u"SEQEND",
                        u"ObjectDBX Classes", 0x83)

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

// "Object can't be erased" on its own; an undo that takes back its adding must erase it.
int QeDbSequenceEnd::onErase(bool erasing) { return erasing && !isBeingUndone() ? 116 : 0; }

void QeDbSequenceEnd::writeDxfFields(QeDbDxfFiler* filer) const {
  QeDbEntity::writeDxfFields(filer);
  if (filer->filerType() == QeDbFilerType::kBag) filer->wrObjectId(-2, ownerId());
}
