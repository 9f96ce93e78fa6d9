#include "database/entities/QeDbSequenceEnd.h"

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/QeEntityContainer.h"
#include "kernel/QeCachedCast.h"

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

bool qedbSequenceEndRepeatsOwner(QeDbSequenceEnd* end, QeDbEntity* owner) {
  QeDbEntityImpl* e = end->entityImpl();
  QeDbEntityImpl* o = owner->entityImpl();
  // What the owner keeps in its side block a made one would take and the
  // one read lacks.
  if (e->sideData() || e->common().xdata) return false;
  if (!o->colorId().isNull() || !o->plotStyleId().isNull() || !o->materialIdField().isNull()) return false;
  using QeDbEntityFlags::kNotFiled;
  return e->color == o->color && e->layerIdField == o->layerIdField && e->linetypeId() == o->linetypeId() &&
         e->transparency == o->transparency && e->linetypeScale == o->linetypeScale &&
         e->lineWeight == o->lineWeight && e->plotStyleType == o->plotStyleType && !(e->entityFlags & kNotFiled) &&
         (e->entityFlags & ~kNotFiled) == (o->entityFlags & ~kNotFiled);
}

void qedbLeaveSequenceEndToOpen(QeDbObjectPtr& end) {
  QeDbStub* stub = end->impl()->stub();
  end.release();
  QeRxObject* held = stub->takeObject();
  if (QeDbObject* object = qeCachedCast<QeDbObject>(held)) {
    object->impl()->setId(nullptr);
    object->impl()->setDatabase(nullptr);
  }
  stub->setMadeOnOpen();
  if (held) held->release();
}

QeDbObjectPtr qedbMakeSequenceEndOfStub(QeDbStub* stub, QeDbEntity* owner) {
  QeDbSequenceEndPtr end = QeDbSequenceEnd::createObject();
  end->entityImpl()->copyPropertiesFrom(owner->entityImpl());
  stub->bindObject(end.get());
  stub->clearFlags(QeDbStubFlags::kMadeOnOpen | QeDbStubFlags::kNotLoaded);
  // Handed closed, as an object read on open is.
  end->impl()->clearFlags(QeDbObjectFlags::kOpen | QeDbObjectFlags::kOpenForWrite | QeDbObjectFlags::kNew);
  return QeDbObjectPtr(end.get());
}

QeDbObjectPtr qedbMakeSequenceEndOnOpen(QeDbStub* stub) {
  QeDbObjectPtr owner;
  if (stub->ownerId().openObject(owner, QeDb::kForRead, true) != 0) return QeDbObjectPtr();
  QeDbEntity* entity = QeDbEntity::cast(owner.get()).get();
  return entity ? qedbMakeSequenceEndOfStub(stub, entity) : QeDbObjectPtr();
}
