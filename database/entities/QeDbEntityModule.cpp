// Class set-up of the entity base, what the block records and the chained
// iterators ask of entities, and the DXF load resolvers of entities.

#include "database/core/QeDbCoreServices.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbObjectIterator.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/entities/QeDbEntity.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "database/entities/QeDbEntityOverrules.h"
#include "database/entities/QeDbBlockMarkers.h"
#include "database/entities/QeDbEntityResolvers.h"
#include "database/entities/QeDbEntityWithGrDataPE.h"
#include "database/entities/QeEntityContainer.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"

#include <cstdint>

using namespace qedbentity;

QeDbObjectId qedbEntityLink(QeDbObject* entity, bool forward) {
  return forward ? qedbEntityNextLink(entity) : qedbEntityPreviousLink(entity);
}

namespace {
// A name's class, asked again only when the class dictionary has changed:
// appending an entity asks for several of these, a search by name each.
// Change counts are unique among all dictionaries.
template <const char16_t* const& Name>
QeRxClass* classNamed() {
  struct Answer {
    std::uint64_t at = 0;
    QeRxClass* cls = nullptr;
  };
  thread_local Answer answer;
  QeRxDictionary* classes = RootClassDictionary();
  if (!classes) return nullptr;
  const std::uint64_t now = classes->changeCount();
  if (answer.at != now) {
    answer.cls = FindRxClass(Name);
    answer.at = now;
  }
  return answer.cls;
}

constexpr const char16_t* kEntity = u"AcDbEntity";
constexpr const char16_t* kBlockBegin = u"AcDbBlockBegin";
constexpr const char16_t* kBlockEnd = u"AcDbBlockEnd";
constexpr const char16_t* kAttributeDefinition = u"AcDbAttributeDefinition";
constexpr const char16_t* kAttribute = u"AcDbAttribute";
constexpr const char16_t* kSequenceEnd = u"AcDbSequenceEnd";
constexpr const char16_t* kVertex = u"AcDbVertex";
constexpr const char16_t* kFaceRecord = u"AcDbFaceRecord";
constexpr const char16_t* kViewport = u"AcDbViewport";
constexpr const char16_t* kBlockReference = u"AcDbBlockReference";
}  // namespace

// The entity classes of other areas are found by name when asked, so that
// the order in which the areas start does not matter.
QeRxClass* qedbblockentity::entityClass() { return classNamed<kEntity>(); }
QeRxClass* qedbblockentity::blockBeginClass() { return classNamed<kBlockBegin>(); }
QeRxClass* qedbblockentity::blockEndClass() { return classNamed<kBlockEnd>(); }
QeRxClass* qedbblockentity::attributeDefinitionClass() { return classNamed<kAttributeDefinition>(); }
QeRxClass* qedbblockentity::attributeClass() { return classNamed<kAttribute>(); }
QeRxClass* qedbblockentity::sequenceEndClass() { return classNamed<kSequenceEnd>(); }
QeRxClass* qedbblockentity::vertexClass() { return classNamed<kVertex>(); }
QeRxClass* qedbblockentity::faceRecordClass() { return classNamed<kFaceRecord>(); }
QeRxClass* qedbblockentity::viewportClass() { return classNamed<kViewport>(); }
QeRxClass* qedbblockentity::blockReferenceClass() { return classNamed<kBlockReference>(); }

std::vector<QeDbObjectId> qedbblockentity::entityChain(const QeDbObjectId& first, const QeDbObjectId& last,
                                                       const QeDbObjectId& ownerId, QeAuditInfo* audit) {
  return qedbEntityChainToList(first, last, ownerId, audit);
}

bool qedbblockentity::entityExtents(const QeDbObject* object, QeGeExtents3d& extents) {
  const QeDbEntity* entity = QeDbEntity::cast(object).get();
  return entity && entity->getGeomExtents(extents) == 0;
}

// An anonymous name a DWG file gave the marker, else the owning record's.
QeString qedbblockentity::blockBeginName(const QeDbObject* begin) {
  if (!begin) return QeString();
  if (auto* marker = dynamic_cast<const QeDbBlockBegin*>(begin)) {
    if (!marker->pendingName().isEmpty()) return marker->pendingName();
  }
  const QeDbObjectId owner = begin->ownerId();
  if (owner.isErasedOrNull()) return QeString();
  try {
    QeDbObjectPtr object;
    if (owner.openObject(object) != 0) return QeString();
    auto* record = dynamic_cast<const QeDbBlockTableRecord*>(object.get());
    return record ? record->getName() : QeString();
  } catch (const QeError&) {
    return QeString();
  }
}



void qedbcore::appendEntity(QeEntityContainer* container, QeDbObject* entity) { container->appendEntity(entity); }

// ---------------------------------------------------------------------------
// Resolvers

QeDbEntityDxfLoadResolverPtr qedbCreateMissingLayerResolver(const QeString& layerName, const QeDbObjectId& entityId) {
  return QeDbEntityDxfLoadResolverPtr(
      QeRxObjectImpl<QeDbMissingLayerReferenceResolver>::createObject(layerName, entityId).get());
}

QeDbEntityDxfLoadResolverPtr qedbCreateColorNameResolver(const QeDbObjectId& entityId, const QeString& key) {
  return QeDbEntityDxfLoadResolverPtr(QeRxObjectImpl<QeDbColorNameDxfLoadResolver>::createObject(entityId, key).get());
}

void QeDbMissingLayerReferenceResolver::resolve() {
  if (m_entityId.isErasedOrNull()) return;
  QeDbObjectPtr object = m_entityId.openObjectOrThrow(QeDb::kForWrite);
  QeDbEntityPtr entity = QeDbEntity::cast(object.get());
  if (!entity) return;
  QeDbDatabase* db = entity->database();
  if (!db) return;
  QeDbObjectPtr tableObject = db->layerTableId().openObjectOrThrow();
  QeDbSymbolTablePtr table = QeDbSymbolTablePtr::cast(tableObject.get());
  if (!table) return;
  QeDbObjectId layer = table->getIdAt(m_layerName);
  if (layer.isNull()) {
    QeDbLayerTableRecordPtr record = QeDbLayerTableRecord::createObject();
    if (!record) return;
    // While loading the name goes on as the file gives it, as a table entry's
    // does: the audit of a recover reports and mends it there.
    QeDbSymbolTableRecordImpl* recordImpl = qedbRecordImpl(record.get());
    if (db->isBeingLoaded() && recordImpl)
      recordImpl->setNameRaw(m_layerName);
    else
      record->setName(m_layerName);
    tableObject->upgradeToWrite();
    layer = table->add(record.get());
  }
  entity->setLayer(layer, true, false);
}

void QeDbColorNameDxfLoadResolver::resolve() {
  if (m_entityId.isErasedOrNull()) return;
  if (m_key.find(u'$') < 0) return;
  QeDbObjectPtr object = m_entityId.openObjectOrThrow(QeDb::kForWrite);
  QeDbEntityPtr entity = QeDbEntity::cast(object.get());
  if (entity) qedbBindNamedColorByKey(entity.get(), m_key);
}

// ---------------------------------------------------------------------------
// Class set-up

void qedbEntityInitClasses() {
  if (!QeDbEntity::desc()) {
    QeDbEntity::rxInit();
    qedbEntityOverrulesInitClasses();
  }
  // Fixtures start the entity classes again and again; the extension once.
  if (!QeDbEntityWithGrDataPE::desc()) qedbEntityGrDataInit();
}

void qedbEntityUninitClasses() {
  if (!QeDbEntity::desc()) return;
  if (QeDbEntityWithGrDataPE::desc()) qedbEntityGrDataUninit();
  qedbEntityOverrulesUninitClasses();
  QeDbEntity::rxUninit();
}
