#include "database/entities/QeDbAnnotativeRoundTrip.h"

#include <algorithm>
#include <vector>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeStubBTree.h"
#include "database/core/QeResBuf.h"
#include "database/entities/QeDbAttribute.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbEntity.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "database/layouts/QeDbAnnotationScales.h"
#include "database/layouts/QeDbAnnotativeObjectPE.h"
#include "database/layouts/QeDbContextDataManager.h"
#include "database/layouts/QeDbObjectContextData.h"
#include "database/layouts/QeDbObjectContextPE.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "kernel/QeCachedCast.h"

namespace {

constexpr char16_t kScaleLayerApp[] = u"AcadAnnotativeDecomposition";
const char16_t* const kNonAnnotativeHatchApp = u"AcadNonAnnoHatchDecomposition";

// A copy inside a decomposition block stays as it is while the block is
// still placed by a reference that resolves.
bool staysInDecompositionBlock(const QeDbEntity* entity) {
  QeDbObjectPtr owner;
  if (entity->ownerId().openObject(owner, QeDb::kForRead, true) != 0) return false;
  const auto* block = dynamic_cast<const QeDbBlockTableRecord*>(owner.get());
  if (!block || !qedbblock::isAnonymous(block)) return false;
  const std::vector<QeDbObjectId> references = qedbblock::rawBlockReferenceIds(block);
  if (references.empty()) return true;
  QeDbObjectPtr first;
  return references.front().openObject(first) == 0 && first;
}

// The data of an entity for a scale: what it keeps, else new data made
// from the entity. Null for a kind without per-scale data.
QeSmartPtr<QeDbObjectContextData> dataFor(const QeDbObject* entity, QeDbObjectContext* scale) {
  QeDbObjectContextPEPtr pe = qedbObjectContextPE(entity);
  if (!pe) return QeSmartPtr<QeDbObjectContextData>();
  if (QeSmartPtr<QeDbObjectContextData> kept = pe->contextData(entity, scale)) return kept;
  return pe->createContextData(entity, scale);
}

void markDefault(QeDbObjectContextData* data, bool isDefault) {
  if (auto* scaled = dynamic_cast<QeDbAnnotScaleObjectContextData*>(data)) scaled->dataImpl()->m_isDefault = isDefault;
}

// The object's scale set becomes the data given, first one the default.
void replaceScaleSet(QeDbObject* object, const std::vector<QeSmartPtr<QeDbObjectContextData>>& data) {
  QeDbContextDataSet* set = qedbContextDataSetOf(object, QeString(kQeDbAnnotationScales), true);
  if (!set) return;
  set->clear();
  for (std::size_t i = 0; i < data.size(); ++i) {
    markDefault(data[i].get(), i == 0);
    set->appendEntry(QeDbObjectId(), data[i]);
  }
}

std::vector<QeDbObjectId> attributeIds(const QeDbBlockReference* reference) {
  std::vector<QeDbObjectId> ids;
  for (QeDbObjectIteratorPtr it = reference->attributeIterator(); it && !it->done(); it->step())
    ids.push_back(it->objectId());
  return ids;
}

void makeAnnotative(QeDbObject* object) {
  if (QeSmartPtr<QeDbAnnotativeObjectPE> pe = QeSmartPtr<QeDbAnnotativeObjectPE>::cast(object))
    pe->setAnnotative(object, true);
}

bool layerIsScaleLayer(const QeDbObjectId& layerId) {
  QeDbObjectPtr layer;
  if (layerId.isNull() || layerId.openObject(layer, QeDb::kForRead, true) != 0 || !layer) return false;
  return !!layer->xdataFor(QeStaticString(kScaleLayerApp));
}

thread_local qedbannot::ScaleLayerAnswers* t_scaleLayerAnswers = nullptr;

}  // namespace

namespace qedbannot {

QeDbObjectId scaleOfScaleLayer(const QeDbObjectId& layerId, QeDbObjectId* sourceLayer) {
  QeDbObjectPtr layer;
  if (layerId.isNull() || layerId.openObject(layer, QeDb::kForRead, true) != 0 || !layer) return QeDbObjectId();
  const QeDbObjectId dictionaryId = layer->extensionDictionaryId();
  QeDbObjectPtr dictionaryObject;
  if (dictionaryId.isErasedOrNull() || dictionaryId.openObject(dictionaryObject) != 0) return QeDbObjectId();
  const auto* dictionary = dynamic_cast<const QeDbDictionary*>(dictionaryObject.get());
  if (!dictionary) return QeDbObjectId();
  QeDbObjectPtr recordObject;
  if (dictionary->getIdAt(QeString(u"ASDK_XREC_ANNO_SCALE_INFO")).openObject(recordObject) != 0) return QeDbObjectId();
  const auto* record = dynamic_cast<const QeDbXrecord*>(recordObject.get());
  if (!record) return QeDbObjectId();
  // 70 1, 340 the scale, 340 the layer it was made from, 70 -1.
  QeDbObjectId scale, source;
  int seen340 = 0;
  for (QeResBufPtr rb = record->rbChain(); rb; rb = rb->next()) {
    if (rb->restype() != 340) continue;
    ++seen340;
    if (seen340 == 1) scale = rb->getObjectId(layer->database());
    if (seen340 == 2) source = rb->getObjectId(layer->database());
  }
  if (scale.isNull()) {
    if (layer->isErased() && layer->upgradeToWrite() == 0) layer->erase(false);
    return QeDbObjectId();
  }
  if (sourceLayer) *sourceLayer = source;
  return scale;
}

QeSmartPtr<QeDbObjectContext> annotationScaleOfLayer(const QeDbObjectId& layerId, QeDbObjectId* sourceLayer) {
  const QeDbObjectId scale = scaleOfScaleLayer(layerId, sourceLayer);
  if (scale.isErasedOrNull()) return QeSmartPtr<QeDbObjectContext>();
  return qedbAnnotationScaleContextOf(scale);
}

QeString decompositionMarker(const QeDbObject* object) {
  for (const char16_t* app : {kScaleLayerApp, u"AcadAnnotativeMTextDecomposition", kNonAnnotativeHatchApp})
    if (object->xdataFor(QeStaticString(app))) return QeString(app);
  return QeString();
}

ScaleLayerAnswers::ScaleLayerAnswers() : m_outer(t_scaleLayerAnswers) { t_scaleLayerAnswers = this; }

ScaleLayerAnswers::~ScaleLayerAnswers() { t_scaleLayerAnswers = m_outer; }

bool ScaleLayerAnswers::isScaleLayer(const QeDbObjectId& layerId) {
  if (layerId.isNull()) return false;
  const auto found = m_known.find(layerId.stub());
  if (found != m_known.end()) return found->second;
  const bool answer = layerIsScaleLayer(layerId);
  m_known.emplace(layerId.stub(), answer);
  return answer;
}

void restoreAnnotative(QeDbObject* object) {
  auto* entity = qeCachedCast<QeDbEntity>(object);
  if (!entity) return;
  const QeDbObjectId layerId = entity->entityImpl()->layerIdField;
  if (!(t_scaleLayerAnswers ? t_scaleLayerAnswers->isScaleLayer(layerId) : layerIsScaleLayer(layerId))) return;
  if (staysInDecompositionBlock(entity)) return;
  QeDbObjectId source;
  QeSmartPtr<QeDbObjectContext> scale = annotationScaleOfLayer(layerId, &source);
  // A scale that cannot be had still puts the entity back on its layer.
  if (scale) {
    try {
      QeDbObjectContextPEPtr pe = qedbObjectContextPE(object);
      if (pe && !pe->hasContext(object, scale.get())) pe->addContext(object, scale.get());
      makeAnnotative(object);
    } catch (const QeError&) {
    }
  }
  if (!source.isErasedOrNull()) entity->entityImpl()->setLayerId(source, false);
}

void restoreAnnotativeAfterLoad(QeDbDatabase* db) {
  if (!db || !db->handleTree()) return;
  std::vector<QeDbObjectId> scaleLayers;
  {
    QeDbObjectPtr tableObject;
    if (db->layerTableId().openObject(tableObject) != 0) return;
    const auto* table = dynamic_cast<const QeDbSymbolTable*>(tableObject.get());
    if (!table) return;
    for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table, true, false); !it->done(); it->step()) {
      const QeDbObjectId id = it->getRecordId();
      if (layerIsScaleLayer(id)) scaleLayers.push_back(id);
    }
  }
  // Most drawings have no scale layer: nothing else is opened then.
  if (scaleLayers.empty()) return;
  std::sort(scaleLayers.begin(), scaleLayers.end());
  // Ids first: the data added makes objects of its own.
  std::vector<QeDbObjectId> ids;
  for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step()) {
    QeDbStub* stub = it.current();
    if (stub && stub->object() && !stub->hasFlag(QeDbStubFlags::kPermanentlyErased)) ids.emplace_back(stub);
  }
  for (const QeDbObjectId& id : ids) {
    QeDbObjectPtr object;
    if (id.openObject(object, QeDb::kForRead) != 0 || !object) continue;
    const auto* entity = qeCachedCast<const QeDbEntity>(object.get());
    if (!entity || !std::binary_search(scaleLayers.begin(), scaleLayers.end(), entity->entityImpl()->layerIdField))
      continue;
    if (object->upgradeToWrite() != 0) continue;
    try {
      restoreAnnotative(object.get());
    } catch (const QeError&) {
    }
  }
}

bool recomposeAnnotative(QeDbBlockReference* reference, int loadArg, int version) {
  const QeString app = decompositionMarker(reference);
  if (app.isEmpty()) return false;
  const QeDbObjectId blockId = reference->blockTableRecord();
  QeDbObjectPtr blockObject;
  if (blockId.isNull() || blockId.openObject(blockObject, QeDb::kForWrite) != 0) return false;
  auto* block = dynamic_cast<QeDbBlockTableRecord*>(blockObject.get());
  if (!block) throw QeError(eQeNotThatKindOfClass);

  QeDbEntityPtr result;
  bool proxy = false;
  std::vector<QeDbObjectId> scales;
  std::vector<QeSmartPtr<QeDbObjectContextData>> collected;
  // Per attribute position, the data of each copy's attribute there.
  std::vector<std::vector<QeSmartPtr<QeDbObjectContextData>>> attributeData;
  for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(block); !it->done(); it->step()) {
    QeDbObjectPtr opened = it->entity(QeDb::kForWrite);
    auto* copy = dynamic_cast<QeDbEntity*>(opened.get());
    if (!copy) continue;
    copy->restoreAfterLoad(loadArg, version);
    QeDbObjectId source;
    QeSmartPtr<QeDbObjectContext> scale = annotationScaleOfLayer(copy->layerId(), &source);
    if (!scale) continue;
    proxy = dynamic_cast<QeDbProxyEntity*>(copy) != nullptr;
    const QeDbObjectId scaleId = qedbContextIdOf(scale.get());
    bool seen = false;
    for (const QeDbObjectId& id : scales) seen = seen || id == scaleId;
    if (seen) continue;
    scales.push_back(scaleId);
    if (!result) {
      result = QeDbEntity::cast(copy->duplicate().get());
      if (!result) return false;
      if (!source.isErasedOrNull()) result->entityImpl()->setLayerId(source, false);
    }
    if (proxy) break;
    QeSmartPtr<QeDbObjectContextData> data = dataFor(copy, scale.get());
    if (!data) continue;
    collected.push_back(data);
    if (auto* copyReference = dynamic_cast<QeDbBlockReference*>(copy)) {
      const std::vector<QeDbObjectId> ids = attributeIds(copyReference);
      if (attributeData.size() < ids.size()) attributeData.resize(ids.size());
      for (std::size_t k = 0; k < ids.size(); ++k) {
        QeDbObjectPtr attribute;
        if (ids[k].openObject(attribute, QeDb::kForWrite) != 0 || !attribute) continue;
        attribute->restoreAfterLoad(loadArg, version);
        if (QeSmartPtr<QeDbObjectContextData> d = dataFor(attribute.get(), scale.get()))
          attributeData[k].push_back(d);
      }
    }
  }
  if (!result) return false;

  QeGeMatrix3d placement = reference->blockTransform();
  qedbblock::removeBlockReference(block, reference->objectId());
  const QeDbObjectId owner = reference->ownerId();
  reference->handOverIdentity(result.get());
  if (result->ownerId() != owner) result->setOwnerId(owner);
  if (!proxy) {
    replaceScaleSet(result.get(), collected);
    if (auto* made = dynamic_cast<QeDbBlockReference*>(result.get())) {
      const std::vector<QeDbObjectId> ids = attributeIds(made);
      for (std::size_t k = 0; k < ids.size() && k < attributeData.size(); ++k) {
        QeDbObjectPtr attribute;
        if (ids[k].openObject(attribute, QeDb::kForWrite) != 0 || !attribute) continue;
        replaceScaleSet(attribute.get(), attributeData[k]);
      }
    }
    result->setExtendedData(QeResBuf::newString(1001, app).get());
    if (app != QeString(kNonAnnotativeHatchApp)) makeAnnotative(result.get());
    if (QeDbContextDataManager* manager = qedbContextDataManagerOf(result.get(), false))
      manager->saveToDictionary(result.get());
  }
  block->erase();
  if (!placement.isEqualTo(QeGeMatrix3d::kIdentity)) {
    if (!placement.isUniScaledOrtho()) {
      QeGeVector3d x = placement.getCsXAxis(), y = placement.getCsYAxis(), z = placement.getCsZAxis();
      x.normalize();
      y.normalize();
      z.normalize();
      placement.setCoordSystem(placement.getCsOrigin(), x, y, z);
    }
    result->transformBy(placement);
  }
  result->impl()->clearFlags(QeDbObjectFlags::kGraphicsModified);
  return true;
}

}  // namespace qedbannot
