// Audit of the common entity data.

#include "database/core/QeAuditInfo.h"
#include "database/core/QeCmColor.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/entities/QeDbEntity.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "database/entities/QeEntityContainer.h"
#include "kernel/QeFormat.h"

using namespace qedbentity;


namespace {

// True only when the id is non-null and its object opens. The smart pointer drops the object on
// return, so callers learn that the reference resolves but hold nothing open.
bool opens(const QeDbObjectId& id) {
  if (id.isNull()) return false;
  QeDbObjectPtr object;
  return id.openObject(object) == 0;
}

// A null cls accepts an object of whatever class. Otherwise the object must have a class
// descriptor that inherits from cls, so an id that opens as the wrong kind of record fails just
// like a null one.
bool opensAs(const QeDbObjectId& id, QeRxClass* cls) {
  if (id.isNull()) return false;
  QeDbObjectPtr object;
  if (id.openObject(object) != 0) return false;
  return !cls || (object->classDescriptor() && object->classDescriptor()->inheritsFrom(cls));
}

// Membership is looked up by id, not by name. A null or erased dictionary, or an object that isn't
// a dictionary, counts as "not an entry".
bool isEntryOf(const QeDbObjectId& dictId, const QeDbObjectId& id) {
  if (dictId.isErasedOrNull()) return false;
  QeDbObjectPtr object;
  if (dictId.openObject(object) != 0) return false;
  QeDbDictionaryPtr dict = QeDbDictionaryPtr::cast(object.get());
  return dict && dict->has(id);
}

}  // namespace

// The object's audit runs the implementation's, which checks the common
// entity data after the object part.
void QeDbEntity::audit(QeAuditInfo* auditInfo) { QeDbObject::audit(auditInfo); }

// Opens its own entity through the object id, for read, and runs the checks one after another.
// Each check reports first and repairs only when the audit is fixing, so a check-only run changes
// no field. Without an id, or if the id doesn't open as an entity, it returns with nothing
// reported or counted.
void QeDbEntityImpl::audit(QeAuditInfo* auditInfo) {
  if (!auditInfo) return;
  QeDbObjectPtr self;
  if (objectId().isNull() || objectId().openObject(self, QeDb::kForRead, true) != 0) return;
  // The raw pointer relies on self for its lifetime, so self must stay in scope as long as entity
  // and the lambdas capturing it are used.
  QeDbEntity* entity = QeDbEntity::cast(self.get()).get();
  if (!entity) return;
  QeDbDatabase* db = database();
  const bool fixing = auditInfo->isFixing();
  // Every repair calls this before touching a field. The write check lets several repairs in one
  // run share a single upgrade.
  auto makeWritable = [&] {
    if (fixing && !entity->isWriteEnabled()) entity->upgradeToWrite();
  };
  auto report = [&](const QeString& value, const QeString& validation, const QeString& fix) {
    auditInfo->printErrorForObject(entity, value, validation, fix);
  };
  int faults = 0;

  // Plot style by id.
  if (plotStyleType == QeDbPlotStyleType::kById) {
    const QeDbObjectId id = plotStyleNameId();
    // With no database the dictionary id stays null, isEntryOf fails, and a plot style set by id
    // is reported.
    const QeDbObjectId dictId = db ? safeId([&] { return db->plotStyleNameDictionaryId(true); }) : QeDbObjectId();
    if (!opens(id) || !isEntryOf(dictId, id)) {
      ++faults;
      report(qedbFormatMessage(db, 534, auditIdText(id).c_str()), qedbFormatMessage(db, 497), qedbFormatMessage(db, 548));
      if (fixing) {
        makeWritable();
        // Leaving kById also means that a later audit skips this block, so the cleared id isn't
        // reported again.
        plotStyleType = QeDbPlotStyleType::kByLayer;
        setPlotStyleIdField(QeDbObjectId());
      }
    }
  }

  // Colour index of index-like methods (counted by the check itself).
  if (qedbAuditColorIndexFault(color.rawColor(), auditInfo, db, report)) {
    report(qedbFormatMessage(db, 530), QeString(), QeString());
    if (fixing) {
      makeWritable();
      color = QeEntityColor(0xC0000000u);
      setColorIdField(QeDbObjectId());
    }
  }

  // Linetype scale.
  if (!(linetypeScale > 0.0)) {
    ++faults;
    report(qedbFormatMessage(db, 528, u"LinetypeScale", linetypeScale), qedbFormatMessage(db, 488),
           qedbFormatMessage(db, 502, 1.0));
    if (fixing) {
      makeWritable();
      linetypeScale = 1.0;
    }
  }

  // Linetype.
  {
    const QeDbObjectId id = linetypeId();
    // A null linetype id is a fault here, as is a null layer id below; only the material may be
    // null.
    if (!opensAs(id, QeDbLinetypeTableRecord::desc())) {
      ++faults;
      report(qedbFormatMessage(db, 532, auditIdText(id).c_str()), qedbFormatMessage(db, 497),
             qedbFormatMessage(db, 508, u"ByLayer"));
      if (fixing) {
        makeWritable();
        const QeDbObjectId byLayer = db ? safeId([&] { return db->byLayerLinetypeId(); }) : QeDbObjectId();
        linetypeIdField = byLayer;
        // The container, if there is one, gets the same id as the field, so the two don't disagree
        // after the repair.
        if (QeEntityContainer* c = container()) c->setLinetype(byLayer);
      }
    }
  }

  // Layer.
  {
    const QeDbObjectId id = layerId();
    if (!opensAs(id, QeDbLayerTableRecord::desc())) {
      ++faults;
      report(qedbFormatMessage(db, 531, auditIdText(id).c_str()), qedbFormatMessage(db, 497),
             qedbFormatMessage(db, 507, u"0"));
      if (fixing) {
        makeWritable();
        const QeDbObjectId zero = db ? safeId([&] { return db->layerZeroId(); }) : QeDbObjectId();
        setLayerId(zero, true);
      }
    }
  }

  // Material.
  {
    const QeDbObjectId id = materialId();
    // A null id passes as no material of its own; only an id that is set must open and be listed
    // in the material dictionary.
    if (!id.isNull()) {
      const QeDbObjectId dictId = db ? safeId([&] { return db->materialDictionaryId(false); }) : QeDbObjectId();
      if (!opens(id) || !isEntryOf(dictId, id)) {
        ++faults;
        report(qedbFormatMessage(db, 550, auditIdText(id).c_str()), qedbFormatMessage(db, 497),
               qedbFormatMessage(db, 551));
        if (fixing) {
          makeWritable();
          setMaterialIdField(db ? safeId([&] { return db->byLayerMaterialId(); }) : QeDbObjectId());
          setMaterialMode(QeDbMaterialMode::kByLayer);
        }
      }
    }
  }

  // Colour faults are not in this total. A bad scale plus an unresolvable layer gives 2 found, and
  // 2 fixed when fixing, since each counted fault has its repair under the same flag.
  auditInfo->addErrorsFound(faults);
  if (fixing) auditInfo->addErrorsFixed(faults);
}
