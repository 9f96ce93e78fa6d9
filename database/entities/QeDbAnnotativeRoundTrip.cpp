/*
 * Turns annotative entities into plain ones when a drawing is saved for certain releases, and
 * turns them back after loading. decomposeAnnotative either moves an entity to a layer that
 * records its scale and source layer, or replaces it by a reference to an anonymous block with one
 * copy per scale. restoreAnnotative and recomposeAnnotative undo the two forms by reading the
 * scale back from the layer. Scale layers must therefore outlive both steps, and are dropped last,
 * if nothing stands on them. A per-thread cache of layer answers and a replaceable save-fidelity
 * hook are the shared state.
 */
#include "database/entities/QeDbAnnotativeRoundTrip.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbRoundTripHelpers.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeStubBTree.h"
#include "database/core/QeResBuf.h"
#include "database/entities/QeDbAttribute.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbEntity.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "database/dimensions/QeDimOverrides.h"
#include "database/dimensions/QeDbDimension.h"
#include "database/dimensions/QeDbFcf.h"
#include "database/text/QeDbMText.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "database/core/QeDbObjectModel.h"
#include "database/layouts/QeDbAnnotationScales.h"
#include "database/layouts/QeDbAnnotativeObjectPE.h"
#include "database/layouts/QeDbContextDataManager.h"
#include "database/layouts/QeDbObjectContextData.h"
#include "database/layouts/QeDbObjectContextPE.h"
#include "database/layouts/QeDbScale.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "kernel/QeCachedCast.h"
#include "kernel/QeFormatDouble.h"

namespace {

constexpr char16_t kScaleLayerApp[] = u"AcadAnnotativeDecomposition";
const char16_t* const kNonAnnotativeHatchApp = u"AcadNonAnnoHatchDecomposition";
const char16_t* const kMAttributeDecompositionApp = u"AcadMAttdefInAnnoBlockDecomposition";

// A copy inside a decomposition block stays as it is while the block is
// still placed by a reference that resolves.
bool staysInDecompositionBlock(const QeDbEntity* entity) {
  QeDbObjectPtr owner;
  if (entity->ownerId().openObject(owner, QeDb::kForRead, true) != 0) return false;
  const auto* block = dynamic_cast<const QeDbBlockTableRecord*>(owner.get());
  if (!block || !qedbblock::isAnonymous(block)) return false;
  const std::vector<QeDbObjectId> references = qedbblock::rawBlockReferenceIds(block);
  // An anonymous block with no references also counts as staying, so its copies are left alone.
  // When there are references, the first one alone decides.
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
  // The default flag exists on scale data alone; other kinds of context data pass through
  // unchanged.
  if (auto* scaled = dynamic_cast<QeDbAnnotScaleObjectContextData*>(data)) scaled->dataImpl()->m_isDefault = isDefault;
}

// The object's scale set becomes the data given, first one the default.
void replaceScaleSet(QeDbObject* object, const std::vector<QeSmartPtr<QeDbObjectContextData>>& data) {
  QeDbContextDataSet* set = qedbContextDataSetOf(object, QeString(kQeDbAnnotationScales), true);
  if (!set) return;
  // The old entries go first, so scales absent from the new data do not linger. Empty data
  // therefore leaves the object with an empty set.
  set->clear();
  for (std::size_t i = 0; i < data.size(); ++i) {
    markDefault(data[i].get(), i == 0);
    set->appendEntry(QeDbObjectId(), data[i]);
  }
}

// The text of a multi-line attribute keeps its own scales: the data each
// scale's attribute data carries for it.
void replaceMultiLineTextScaleSet(QeDbAttribute* attribute,
                                  const std::vector<QeSmartPtr<QeDbObjectContextData>>& attributeData) {
  if (!attribute || !attribute->isMTextAttribute()) return;
  std::vector<QeSmartPtr<QeDbObjectContextData>> textData;
  for (const QeSmartPtr<QeDbObjectContextData>& data : attributeData)
    if (auto* multiLine = dynamic_cast<QeDbMTextAttributeObjectContextData*>(data.get()))
      if (QeSmartPtr<QeDbMTextObjectContextData> text = multiLine->mtextData()) textData.emplace_back(text.get());
  // With nothing gathered, the text keeps the set it has; going on would empty it, because
  // replaceScaleSet clears before it appends.
  if (textData.empty()) return;
  if (QeDbObjectPtr text = attribute->mtextAttribute()) replaceScaleSet(text.get(), textData);
}

// The order of the ids counts: recomposeAnnotative pairs the attributes of different copies by
// their position in this list.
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

// Looks at the marker in the extended data and not at the scale record, so it answers yes even for
// a layer whose record is damaged. Erased layers are opened too, since entities may still refer to
// them.
bool layerIsScaleLayer(const QeDbObjectId& layerId) {
  QeDbObjectPtr layer;
  if (layerId.isNull() || layerId.openObject(layer, QeDb::kForRead, true) != 0 || !layer) return false;
  return !!layer->xdataFor(QeStaticString(kScaleLayerApp));
}

// The innermost cache alive on this thread, or null. restoreAnnotative asks it first and opens the
// layer itself when there is none.
thread_local qedbannot::ScaleLayerAnswers* t_scaleLayerAnswers = nullptr;

// Every layer of the drawing, erased ones too.
std::vector<QeDbObjectId> layerIds(QeDbDatabase* db) {
  std::vector<QeDbObjectId> ids;
  QeDbObjectPtr tableObject;
  if (db->layerTableId().openObject(tableObject) != 0) return ids;
  const auto* table = dynamic_cast<const QeDbSymbolTable*>(tableObject.get());
  if (!table) return ids;
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table, true, false); !it->done(); it->step())
    ids.push_back(it->getRecordId());
  return ids;
}

// A layer that names a scale (restore step of the layer record), the layer
// it was made from, and whether something still stands on it.
struct ScaleLayerToDrop {
  QeDbObjectId layer, source;
  bool kept = false;
  // Order depends on the layer alone, so findScaleLayer can search with an entry whose source is
  // null.
  bool operator<(const ScaleLayerToDrop& other) const { return layer < other.layer; }
};

// The live layers among `layers` whose scale record names a scale, sorted.
std::vector<ScaleLayerToDrop> scaleLayersToDrop(const std::vector<QeDbObjectId>& layers) {
  std::vector<ScaleLayerToDrop> found;
  for (const QeDbObjectId& id : layers) {
    QeDbObjectId source;
    // The erased test must come first: scaleOfScaleLayer opens erased layers as well, and brings
    // one back when its record names no scale.
    if (!id.isErasedOrNull() && !qedbannot::scaleOfScaleLayer(id, &source).isNull()) found.push_back({id, source});
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Binary search, so the vector must still be in the order scaleLayersToDrop gave it. The pointer
// lets the caller set the kept mark in place, and is null for a layer not in the list.
ScaleLayerToDrop* findScaleLayer(std::vector<ScaleLayerToDrop>& layers, const QeDbObjectId& layer) {
  const auto at = std::lower_bound(layers.begin(), layers.end(), ScaleLayerToDrop{layer, QeDbObjectId()});
  return at != layers.end() && at->layer == layer ? &*at : nullptr;
}

// Marks the layers a live entity among `ids` still stands on; with
// `restoreFirst` an entity on one gets its restore first (it may not have
// had it yet). Copies inside an erased decomposition block go with it.
void keepStoodOn(std::vector<ScaleLayerToDrop>& layers, const std::vector<QeDbObjectId>& ids, bool restoreFirst) {
  for (const QeDbObjectId& id : ids) {
    QeDbObjectPtr object;
    if (id.openObject(object, QeDb::kForRead) != 0 || !object) continue;
    const auto* entity = qeCachedCast<const QeDbEntity>(object.get());
    if (!entity || !findScaleLayer(layers, entity->entityImpl()->layerIdField)) continue;
    if (entity->ownerId().isErased()) continue;
    if (restoreFirst && object->upgradeToWrite() == 0) {
      // A restore that throws does not stop the pass. The lookup below then keeps the layer if the
      // entity is still on it.
      try {
        qedbannot::restoreAnnotative(object.get());
      } catch (const QeError&) {
      }
    }
    // The layer is read a second time because the restore may have moved the entity. One that went
    // from "Walls @ 50" back to "Walls" is no longer found here and does not hold the scale layer.
    if (ScaleLayerToDrop* still = findScaleLayer(layers, entity->entityImpl()->layerIdField)) still->kept = true;
  }
}

// The layers nothing stands on go: CLAYER leaves them for the layer they
// were made from, else layer 0; the erased mark is set on the stub directly.
void dropUnused(QeDbDatabase* db, const std::vector<ScaleLayerToDrop>& layers) {
  for (const ScaleLayerToDrop& scaleLayer : layers) {
    if (scaleLayer.kept) continue;
    if (db->getCLAYER() == scaleLayer.layer) {
      // A source equal to the layer itself is refused, as the current layer would otherwise stay
      // on the one about to be erased.
      const bool toSource = scaleLayer.source.isValid() && scaleLayer.source != scaleLayer.layer;
      const QeDbObjectId current = toSource ? scaleLayer.source : db->layerZeroId();
      if (!current.isNull()) db->setCLAYER(current);
    }
    scaleLayer.layer.stub()->setFlags(QeDbStubFlags::kErased);
  }
}

// ---------------------------------------------------------------------------
// Saving

using QeDbVersion::kAC1009;
using QeDbVersion::kAC1014;
using QeDbVersion::kAC1500;
using QeDbVersion::kAC1024;
const char16_t* const kMTextDecompositionApp = u"AcadAnnotativeMTextDecomposition";

// The host services of the drawing keep SAVEFIDELITY (1 without a host).
int defaultSaveFidelity(const QeDbDatabase* db) {
  const QeDbHostAppServices* host = db ? db->appServices() : nullptr;
  return host ? host->getSAVEFIDELITY() : 1;
}
qedbannot::SaveFidelityHook g_saveFidelity = &defaultSaveFidelity;

// Throws when the id does not open or opens something other than a scale, so callers get a usable
// scale or a QeError.
QeDbScalePtr openScale(const QeDbObjectId& scaleId) {
  QeDbObjectPtr object = scaleId.openObjectOrThrow(QeDb::kForRead);
  QeDbScalePtr scale = QeDbScalePtr::cast(object.get());
  if (!scale) throw QeError_NotThatKindOfClass(object->classDescriptor(), QeDbScale::desc());
  return scale;
}

// Paper units over drawing units; 0 for drawing units of about zero.
double ratioOf(const QeDbObjectId& scaleId) {
  const QeDbAnnotationScaleData& data = openScale(scaleId)->scaleImpl()->m_data;
  return std::fabs(data.drawingUnits) < 1e-10 ? 0.0 : data.paperUnits / data.drawingUnits;
}

// Null for data that is not tied to a scale; moveToScaleLayer takes a null id as nothing to do.
QeDbObjectId scaleIdOf(const QeDbObjectContextData* data) {
  const auto* scaled = dynamic_cast<const QeDbAnnotScaleObjectContextData*>(data);
  return scaled ? scaled->scaleId() : QeDbObjectId();
}

QeString recordName(const QeDbObjectId& id) {
  QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead, true);
  const auto* record = dynamic_cast<const QeDbSymbolTableRecord*>(object.get());
  if (!record) throw QeError_NotThatKindOfClass(object->classDescriptor(), QeDbLayerTableRecord::desc());
  return record->getName();
}

// "Walls @ 50": the layer's name and drawing units over paper units.
QeString scaleLayerName(const QeString& layerName, const QeDbObjectId& scaleId) {
  const QeDbAnnotationScaleData& data = openScale(scaleId)->scaleImpl()->m_data;
  const double units = std::fabs(data.paperUnits) < 1e-10 ? 0.0 : data.drawingUnits / data.paperUnits;
  QeString number;
  FormatDouble(number, units, u'g', 4);
  QeString name = layerName;
  name += u" @ ";
  name += number;
  return name;
}

QeString numbered(const QeString& name, int n) {
  QeString result = name;
  result += u" (";
  result += QeString(std::to_string(n).c_str());
  result += u")";
  return result;
}

// A copy of the entity's layer under the new name, with the scale record
// and the marker that make it a scale layer.
QeDbObjectId newScaleLayer(QeDbSymbolTable* table, const QeDbObjectId& sourceId, const QeString& name,
                           const QeDbObjectId& scaleId) {
  QeDbObjectPtr source = sourceId.openObjectOrThrow(QeDb::kForRead);
  QeSmartPtr<QeDbLayerTableRecord> layer = QeSmartPtr<QeDbLayerTableRecord>::cast(source->duplicate().get());
  if (!layer) throw QeError_NotThatKindOfClass(source->classDescriptor(), QeDbLayerTableRecord::desc());
  // The source is let go as soon as the copy exists; from here on its id is enough.
  source.release();
  // The copy is renamed before it joins the table, which already holds a layer under the source's
  // name.
  layer->setName(name);
  const QeDbObjectId id = table->add(layer.get());
  QeDbXrecordPtr record = openXrecordAtKey(layer.get(), QeString(u"ASDK_XREC_ANNO_SCALE_INFO"), true, 1);
  QeResBufPtr head = QeResBuf::newInt16(70, 1);
  QeResBufPtr scale = QeResBuf::newWithRestype(340);
  scale->setObjectId(scaleId);
  QeResBufPtr from = QeResBuf::newWithRestype(340);
  from->setObjectId(sourceId);
  // The two 340 entries differ by their order alone: scaleOfScaleLayer takes the first as the
  // scale and the second as the source layer. Swapping them would make it read the source layer as
  // the scale.
  head->setNext(scale.get());
  scale->setNext(from.get());
  from->setNext(QeResBuf::newInt16(70, -1).get());
  record->setFromRbChain(head.get());
  // This is the marker layerIsScaleLayer looks for. Without it restoreAnnotative would pass over
  // every entity on the layer.
  qedbMarkAnnotative(layer.get(), QeString(kScaleLayerApp));
  return id;
}

// A dimension or frame at one scale measures in that scale's units.
void setDimensionScaleFor(QeDbEntity* entity, const QeDbObjectId& scaleId) {
  // Other kinds are turned away here because updateDimensionAnnotativeData throws for them.
  if (!dynamic_cast<QeDbDimension*>(entity) && !dynamic_cast<QeDbFcf*>(entity)) return;
  const double ratio = ratioOf(scaleId);
  // At 1:50 the ratio is 0.02 and the dimension gets the factor 50. A ratio of 0 has no inverse,
  // so the entity's own factor stays.
  if (ratio != 0.0) qedbannot::updateDimensionAnnotativeData(entity, 1.0 / ratio);
}

// The entity keeps the one scale, as its default.
void keepOnlyScale(QeDbObject* object, QeDbObjectContext* scale) {
  QeDbObjectContextPEPtr pe = qedbObjectContextPE(object);
  QeDbContextDataSet* set = qedbContextDataSetOf(object, QeString(kQeDbAnnotationScales), false);
  if (!pe || !set) return;
  // The scales to remove are gathered first, because removing them changes the set being walked.
  // Contexts are compared by id, so two objects for one scale count as the same.
  std::vector<QeDbObjectContextPtr> others;
  for (int i = 0; i < set->count(); ++i) {
    QeDbObjectContext* context = set->entryAt(i).data ? set->entryAt(i).data->context() : nullptr;
    if (context && qedbContextIdOf(context) != qedbContextIdOf(scale)) others.emplace_back(context);
  }
  // The wanted scale is added and made the default before the others go, so the default is not
  // among those being removed.
  if (!set->hasContext(scale)) pe->addContext(object, scale);
  pe->setDefaultContext(object, scale);
  for (const QeDbObjectContextPtr& context : others) pe->removeContext(object, context.get());
}

void clearAnnotativeXData(QeDbObject* object) {
  if (!object->xdataFor(QeStaticString(u"AcadAnnotative"))) return;
  // Extended data holding nothing but the application name removes what that application had
  // stored.
  object->impl()->setExtendedData(object, QeResBuf::newString(1001, QeString(u"AcadAnnotative")).get(), 16383,
                                  false);
}

// One copy per scale in a new anonymous block; the entity hands its
// identity to a reference to that block. A QeError leaves the entity as
// it was.
bool decomposeIntoBlock(QeDbEntity* entity, const std::vector<QeSmartPtr<QeDbObjectContextData>>& data, int saveArg,
                        int version) {
  QeDbDatabase* db = entity->database();
  const QeDbObjectId id = entity->objectId();
  const QeDbObjectId owner = entity->ownerId();
  QeSmartPtr<QeDbBlockReference> reference;
  // The block and its copies are made inside a transaction, so a failure at one scale takes back
  // the copies already made for the others. The identity is handed over after the transaction
  // ends, when all copies exist.
  db->startTransaction();
  try {
    QeDbObjectId blockId;
    {
      QeDbObjectPtr tableObject = db->blockTableId().openObjectOrThrow(QeDb::kForWrite);
      auto* table = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
      if (!table) throw QeError_NotThatKindOfClass(tableObject->classDescriptor(), QeDbSymbolTable::desc());
      QeSmartPtr<QeDbBlockTableRecord> block = QeDbBlockTableRecord::createObject();
      // "*U" asks for an anonymous block; the table completes it to a name of its own, so each
      // decomposed entity gets a separate block.
      block->setName(QeString(u"*U"));
      blockId = table->add(block.get());
    }
    reference = QeDbBlockReference::createObject();
    reference->setPropertiesFrom(entity, true);
    reference->setBlockTableRecord(blockId);
    // The order of the copies carries meaning: recomposeAnnotative makes the first scale it
    // collects the default.
    for (const QeSmartPtr<QeDbObjectContextData>& scaleData : data) {
      QeDbObjectIdArray ids;
      ids.append(id);
      QeDbIdMapping map;
      db->deepCloneObjects(ids, blockId, map);
      QeDbIdPair pair(id);
      // Cloning can finish without a copy of this entity. Throwing here brings the whole
      // decomposition to the abort below instead of leaving a scale out.
      if (!map.compute(pair) || pair.value().isNull()) throw QeError(eQeInvalidInput);
      QeDbObjectPtr opened = pair.value().openObjectOrThrow(QeDb::kForWrite);
      auto* copy = dynamic_cast<QeDbEntity*>(opened.get());
      if (!copy) throw QeError_NotThatKindOfClass(opened->classDescriptor(), QeDbEntity::desc());
      QeDbObjectContext* scale = scaleData->context();
      if (!scale) throw QeError(eQeNullObjectPointer);
      QeDbObjectContextPEPtr pe = qedbObjectContextPE(copy);
      if (!pe) throw QeError(eQeNotApplicable);
      // The copy takes on its look at this scale while it still has data for it, before the other
      // scales are removed. The data comes from the copy, not from the source entity.
      if (QeSmartPtr<QeDbObjectContextData> own = pe->contextData(copy, scale)) own->applyToEntity(copy);
      if (auto* copyReference = dynamic_cast<QeDbBlockReference*>(copy))
        qedbannot::applyScaleToBlockReferenceCopy(copyReference, scale);
      else
        keepOnlyScale(copy, scale);
      clearAnnotativeXData(copy);
      // The layer name is built from the layer the copy stands on, which is the entity's own since
      // each copy is cloned straight from it. A copy on "Walls" at 1:50 goes to "Walls @ 50".
      qedbannot::moveToScaleLayer(copy, scaleIdOf(scaleData.get()));
      setDimensionScaleFor(copy, scaleIdOf(scaleData.get()));
    }
  } catch (const QeError&) {
    db->abortTransaction();
    // decomposeAnnotative passes this false on, so the entity is then saved as it is. Errors other
    // than QeError also undo the work but travel on to the caller.
    return false;
  } catch (...) {
    db->abortTransaction();
    throw;
  }
  db->endTransaction();
  entity->handOverIdentity(reference.get());
  // The owner was noted before the exchange; the reference is put under it if the hand-over left
  // it elsewhere.
  if (reference->ownerId() != owner) reference->setOwnerId(owner);
  // The reference takes the entity's place in the middle of a save, so its own round-trip step is
  // run here with the same arguments.
  reference->impl()->saveRoundTripData(reference.get(), saveArg, version);
  // The marker decompositionMarker finds on loading; without it the reference would be taken for
  // an ordinary one. Multiline text has a marker of its own.
  qedbMarkAnnotative(reference.get(),
                     QeString(dynamic_cast<QeDbMText*>(entity) ? kMTextDecompositionApp : kScaleLayerApp));
  qedbAddRecomposeId(db, reference->objectId());
  return true;
}

}  // namespace

namespace qedbannot {

// Follows the layer's extension dictionary to the scale record and returns the first of its two
// object ids. A step that fails gives a null id and leaves sourceLayer untouched, so callers start
// with a null id there.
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
    // A lookup can change the drawing: an erased layer whose record names no scale is brought
    // back.
    if (layer->isErased() && layer->upgradeToWrite() == 0) layer->erase(false);
    return QeDbObjectId();
  }
  if (sourceLayer) *sourceLayer = source;
  return scale;
}

QeSmartPtr<QeDbObjectContext> annotationScaleOfLayer(const QeDbObjectId& layerId, QeDbObjectId* sourceLayer) {
  const QeDbObjectId scale = scaleOfScaleLayer(layerId, sourceLayer);
  // An erased scale gives no context, yet sourceLayer is already filled by then. restoreAnnotative
  // relies on this to put the entity back on its layer all the same.
  if (scale.isErasedOrNull()) return QeSmartPtr<QeDbObjectContext>();
  return qedbAnnotationScaleContextOf(scale);
}

// The first marker found wins, and an empty string means the object is not a decomposition.
// recomposeAnnotative later uses the returned name to remove that marker.
QeString decompositionMarker(const QeDbObject* object) {
  for (const char16_t* app : {kScaleLayerApp, u"AcadAnnotativeMTextDecomposition", kNonAnnotativeHatchApp})
    if (object->xdataFor(QeStaticString(app))) return QeString(app);
  return QeString();
}

// Caches nest: each remembers the one before it and its destructor puts that one back. They must
// therefore end in reverse order, on the thread that made them, as local objects do.
ScaleLayerAnswers::ScaleLayerAnswers() : m_outer(t_scaleLayerAnswers) { t_scaleLayerAnswers = this; }

ScaleLayerAnswers::~ScaleLayerAnswers() { t_scaleLayerAnswers = m_outer; }

// Answers are kept per layer stub for the life of the cache, with the last one held apart for runs
// of entities on the same layer. A layer that gains or loses its marker in the meantime keeps its
// first answer.
bool ScaleLayerAnswers::isScaleLayer(const QeDbObjectId& layerId) {
  if (layerId.isNull()) return false;
  const void* layer = layerId.stub();
  if (layer == m_lastLayer) return m_lastAnswer;
  const auto found = m_known.find(layer);
  const bool answer = found != m_known.end() ? found->second : layerIsScaleLayer(layerId);
  if (found == m_known.end()) m_known.emplace(layer, answer);
  m_lastLayer = layer;
  m_lastAnswer = answer;
  return answer;
}

void restoreAnnotative(QeDbObject* object) {
  auto* entity = qeCachedCast<QeDbEntity>(object);
  if (!entity) return;
  const QeDbObjectId layerId = entity->entityImpl()->layerIdField;
  if (!(t_scaleLayerAnswers ? t_scaleLayerAnswers->isScaleLayer(layerId) : layerIsScaleLayer(layerId))) return;
  // Copies in a decomposition block need their scale layer until recomposeAnnotative has read the
  // scale from it, so they are not moved off here.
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
  // This comes after the scale is added and also runs when that failed. Without a usable source
  // the entity stays on the scale layer, and the layer is then kept.
  if (!source.isErasedOrNull()) entity->entityImpl()->setLayerId(source, false);
}

void restoreAnnotativeAfterLoad(QeDbDatabase* db) {
  if (!db || !db->handleTree()) return;
  const std::vector<QeDbObjectId> layers = layerIds(db);
  std::vector<QeDbObjectId> scaleLayers;
  for (const QeDbObjectId& id : layers)
    if (layerIsScaleLayer(id)) scaleLayers.push_back(id);
  // The two lists differ: scaleLayers goes by the marker and includes erased layers, while toDrop
  // holds live layers whose record names a scale. The first picks the entities to restore, the
  // second the layers that may go.
  std::vector<ScaleLayerToDrop> toDrop = scaleLayersToDrop(layers);
  // Most drawings have no scale layer: nothing else is opened then.
  if (scaleLayers.empty() && toDrop.empty()) return;
  // Sorted for the binary search made for each entity below.
  std::sort(scaleLayers.begin(), scaleLayers.end());
  // Ids first: the data added makes objects of its own.
  std::vector<QeDbObjectId> ids;
  for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step()) {
    QeDbStub* stub = it.current();
    if (stub && !stub->isEmpty() && !stub->hasFlag(QeDbStubFlags::kPermanentlyErased)) ids.emplace_back(stub);
  }
  std::vector<QeDbObjectId> decompositions;
  // Entities left on a layer that would go: they keep it when they last.
  std::vector<QeDbObjectId> standing;
  for (const QeDbObjectId& id : ids) {
    QeDbObjectPtr object;
    {
      // Kind and layer first, which no restore changes.
      QeDbRestoresStayOwed owed;
      if (id.openObject(object, QeDb::kForRead) != 0 || !object) continue;
    }
    const auto* entity = qeCachedCast<const QeDbEntity>(object.get());
    if (!entity) continue;
    const bool onScaleLayer =
      std::binary_search(scaleLayers.begin(), scaleLayers.end(), entity->entityImpl()->layerIdField);
    const bool reference = qeCachedCast<const QeDbBlockReference>(entity) != nullptr;
    // Owed restores are paid just for entities on a scale layer and for block references, the ones
    // this pass works on; the rest keep theirs owed.
    if ((onScaleLayer || reference) && id.stub()->hasFlag(QeDbStubFlags::kRestoreOwed))
      qedbPayOwedRestore(id.stub());
    // References are noted here and recomposed in a second pass, since recomposing erases blocks
    // and copies whose ids may still lie ahead in this loop.
    if (reference && !decompositionMarker(entity).isEmpty()) decompositions.push_back(id);
    if (onScaleLayer && object->upgradeToWrite() == 0) {
      try {
        restoreAnnotative(object.get());
      } catch (const QeError&) {
      }
    }
    // The layer is read again after the restore. An entity that went back to its source layer is
    // not listed, while a copy waiting in its block is.
    if (findScaleLayer(toDrop, entity->entityImpl()->layerIdField)) standing.push_back(id);
  }
  // References to blocks of per-scale copies become one entity again; a
  // damaged one stays as read.
  const int version = db->loadedFileVersion();
  for (const QeDbObjectId& id : decompositions) {
    QeDbObjectPtr object;
    if (id.openObject(object, QeDb::kForWrite) != 0 || !object) continue;
    try {
      if (auto* reference = dynamic_cast<QeDbBlockReference*>(object.get())) recomposeAnnotative(reference, 0, version);
    } catch (const QeError&) {
    }
  }
  // Follows the recomposing on purpose: copies in blocks erased by then no longer hold their scale
  // layer. Done earlier, every such layer would be kept.
  keepStoodOn(toDrop, standing, false);
  dropUnused(db, toDrop);
}

void dropScaleLayers(QeDbDatabase* db) { dropScaleLayers(db, layerIds(db)); }

void dropScaleLayers(QeDbDatabase* db, const std::vector<QeDbObjectId>& layers) {
  if (!db || !db->handleTree()) return;
  std::vector<ScaleLayerToDrop> toDrop = scaleLayersToDrop(layers);
  if (toDrop.empty()) return;
  std::vector<QeDbObjectId> ids;
  for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step()) {
    QeDbStub* stub = it.current();
    if (stub && !stub->isEmpty() && !stub->hasFlag(QeDbStubFlags::kErasedMask)) ids.emplace_back(stub);
  }
  // Entities may not have had their restore yet, so each one on a listed layer gets it now. Layers
  // left empty by that can then go.
  keepStoodOn(toDrop, ids, true);
  dropUnused(db, toDrop);
}

// Folds a block of per-scale copies into one entity that takes over the reference's identity. The
// first copy with a scale supplies the entity, and each further scale adds its data. False means
// the reference was not replaced.
bool recomposeAnnotative(QeDbBlockReference* reference, int loadArg, int version) {
  // Most references carry no extended data: no marker to look up.
  reference->settlePendingXData();
  if (!reference->impl()->common().xdata) return false;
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
    // The scale is known from the copy's layer alone, so the copy must still stand on its scale
    // layer here. A copy without a scale adds nothing.
    QeSmartPtr<QeDbObjectContext> scale = annotationScaleOfLayer(copy->layerId(), &source);
    if (!scale) continue;
    proxy = dynamic_cast<QeDbProxyEntity*>(copy) != nullptr;
    const QeDbObjectId scaleId = qedbContextIdOf(scale.get());
    bool seen = false;
    for (const QeDbObjectId& id : scales) seen = seen || id == scaleId;
    // Of two copies at the same scale the first counts, so the rebuilt set has one entry per
    // scale.
    if (seen) continue;
    scales.push_back(scaleId);
    if (!result) {
      // A duplicate is used because the block and its copies are erased at the end. It moves to
      // the source layer at once, so it does not hold the scale layer.
      result = QeDbEntity::cast(copy->duplicate().get());
      if (!result) return false;
      if (!source.isErasedOrNull()) result->entityImpl()->setLayerId(source, false);
    }
    // Per-scale data is not gathered from a proxy. Leaving the loop with the flag set also skips
    // the rebuilding of the scale set below.
    if (proxy) break;
    QeSmartPtr<QeDbObjectContextData> data = dataFor(copy, scale.get());
    if (!data) continue;
    collected.push_back(data);
    if (auto* copyReference = dynamic_cast<QeDbBlockReference*>(copy)) {
      const std::vector<QeDbObjectId> ids = attributeIds(copyReference);
      // Copies may differ in their number of attributes, so the table grows to the longest list.
      // Position k collects the data of the k-th attribute across scales.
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

  // Placement and owner are read while the reference still has its identity. Its id also leaves
  // the block's reference list first, since that id is about to belong to the result.
  QeGeMatrix3d placement = reference->blockTransform();
  qedbblock::removeBlockReference(block, reference->objectId());
  const QeDbObjectId owner = reference->ownerId();
  reference->handOverIdentity(result.get());
  if (result->ownerId() != owner) result->setOwnerId(owner);
  // The copy's attributes came with it as objects: they join the drawing.
  if (auto* made = dynamic_cast<QeDbBlockReference*>(result.get())) {
    made->referenceImpl()->makeDbResident();
    made->referenceImpl()->ensureSequenceEnd();
    // Closes register nothing while a file loads and the copy is past its
    // restore: listed here, or its block would not know it.
    made->referenceImpl()->registerInBlock();
  }
  if (!proxy) {
    // The first scale collected becomes the default. Attributes get their sets the same way, up to
    // the number of positions for which copies gave data.
    replaceScaleSet(result.get(), collected);
    if (auto* made = dynamic_cast<QeDbBlockReference*>(result.get())) {
      const std::vector<QeDbObjectId> ids = attributeIds(made);
      for (std::size_t k = 0; k < ids.size() && k < attributeData.size(); ++k) {
        QeDbObjectPtr attribute;
        if (ids[k].openObject(attribute, QeDb::kForWrite) != 0 || !attribute) continue;
        replaceScaleSet(attribute.get(), attributeData[k]);
        replaceMultiLineTextScaleSet(dynamic_cast<QeDbAttribute*>(attribute.get()), attributeData[k]);
      }
    }
    // The copy's own factor may be any the file gave it: the default scale decides.
    if (!collected.empty()) setDimensionScaleFor(result.get(), scaleIdOf(collected.front().get()));
    // A lone application name removes the decomposition marker, so the result is not taken for a
    // decomposition again.
    result->setExtendedData(QeResBuf::newString(1001, app).get());
    // The hatch marker stands for an entity that was not annotative, so it does not become so
    // here.
    if (app != QeString(kNonAnnotativeHatchApp)) makeAnnotative(result.get());
    if (QeDbContextDataManager* manager = qedbContextDataManagerOf(result.get(), false))
      manager->saveToDictionary(result.get());
  }
  // The copies go with their block. Nothing after this point reads them.
  block->erase();
  // A reference placed anywhere but at the origin, or turned or scaled, passes its placement on to
  // the result. A uniform scale of 2 is kept. With unequal scales the axes are brought to length
  // 1, so factors 2, 3, 1 at (10, 5) leave the shift and the turn but no scaling.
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
  // Rebuilding set the flag although the entity was not edited; clearing it keeps the result from
  // counting as changed.
  result->impl()->clearFlags(QeDbObjectFlags::kGraphicsModified);
  return true;
}

void updateDimensionAnnotativeData(QeDbEntity* entity, double factor) {
  if (!dynamic_cast<QeDbDimension*>(entity) && !dynamic_cast<QeDbFcf*>(entity))
    throw QeError_NotThatKindOfClass(entity->classDescriptor(), QeDbDimension::desc());
  QeDimOverrides::setDimscale(entity, factor, false);
}

// A null hook brings the default back, so saveFidelity can call the pointer without a test.
void setSaveFidelityHook(SaveFidelityHook hook) { g_saveFidelity = hook ? hook : &defaultSaveFidelity; }
int saveFidelity(const QeDbDatabase* db) { return g_saveFidelity(db); }

void moveToScaleLayer(QeDbEntity* entity, const QeDbObjectId& scaleId) {
  QeDbDatabase* db = entity->database();
  if (!db || scaleId.isNull()) return;
  const QeDbObjectId layerId = entity->layerId();
  // An entity already on a layer for this scale stays there, which also avoids names such as
  // "Walls @ 50 @ 50".
  if (scaleOfScaleLayer(layerId) == scaleId) return;
  QeDbObjectPtr tableObject = db->layerTableId().openObjectOrThrow(QeDb::kForWrite);
  auto* table = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
  if (!table) throw QeError_NotThatKindOfClass(tableObject->classDescriptor(), QeDbSymbolTable::desc());
  const QeString name = scaleLayerName(recordName(layerId), scaleId);
  QeDbObjectId target;
  // A layer numbered 1 means the plain name was split up earlier, so the numbers are walked until
  // one holds this scale or is free. The loop ends at the first free number, where the layer is
  // made.
  if (!table->getIdAt(numbered(name, 1)).isNull()) {
    for (int n = 1; target.isNull(); ++n) {
      const QeDbObjectId found = table->getIdAt(numbered(name, n));
      if (found.isNull())
        target = newScaleLayer(table, layerId, numbered(name, n), scaleId);
      else if (scaleOfScaleLayer(found) == scaleId)
        target = found;
    }
  } else if (const QeDbObjectId found = table->getIdAt(name); found.isNull()) {
    target = newScaleLayer(table, layerId, name, scaleId);
  } else if (scaleOfScaleLayer(found) == scaleId) {
    target = found;
  } else {
    // The plain name belongs to a layer for something else, so that one becomes number 1 and the
    // new one number 2. With 1:50 on "Walls @ 50", adding 2:100 gives "Walls @ 50 (1)" and "Walls
    // @ 50 (2)"; a third scale with the same quotient then finds number 1 taken and gets 3.
    // Entities follow the renamed layer because they refer to it by id.
    QeDbObjectPtr other = found.openObjectOrThrow(QeDb::kForWrite);
    auto* record = dynamic_cast<QeDbSymbolTableRecord*>(other.get());
    if (!record) throw QeError_NotThatKindOfClass(other->classDescriptor(), QeDbLayerTableRecord::desc());
    record->setName(numbered(name, 1));
    target = newScaleLayer(table, layerId, numbered(name, 2), scaleId);
  }
  entity->entityImpl()->setLayerId(target, false);
}

// True means the entity was replaced by a block reference. Moving a single entity to a scale layer
// also changes it but returns false, because it keeps its identity.
bool decomposeAnnotative(QeDbObject* object, int saveArg, int version) {
  // Release-12 files lose the marker alone.
  if (version <= kAC1009) {
    if (object->xdataFor(QeStaticString(u"AcadAnnotative"))) {
      const bool graphics = object->impl()->isFlagSet(QeDbObjectFlags::kGraphicsModified);
      clearAnnotativeXData(object);
      // Removing the marker does not alter the drawing of the entity, so the graphics flag is
      // cleared again unless it was set before.
      if (!graphics) object->impl()->clearFlags(QeDbObjectFlags::kGraphicsModified);
    }
    return false;
  }
  // Runs for every entity saved: the release decides before anything is looked at.
  if (version < kAC1500 && !(version <= kAC1014 && saveArg == 0)) return false;
  if (version >= kAC1024) return false;
  auto* entity = qeCachedCast<QeDbEntity>(object);
  QeDbDatabase* db = object->database();
  if (!entity || !db) return false;
  QeDbContextDataSet* set = qedbContextDataSetOf(object, QeString(kQeDbAnnotationScales), false);
  if (!set || set->count() == 0 || !entity->isAnnotative()) return false;
  const QeRxObjectPtr currentObject = db->cannoscaleObject();
  auto* current = dynamic_cast<QeDbObjectContext*>(currentObject.get());
  const int fidelity = saveFidelity(db);
  // Attributes are decomposed with their reference.
  bool inBlock = false;
  {
    QeDbObjectPtr owner;
    inBlock = entity->ownerId().openObject(owner, QeDb::kForRead) == 0 &&
              dynamic_cast<QeDbBlockTableRecord*>(owner.get()) != nullptr;
  }
  // One copy per scale needs more than one scale, a fidelity other than 0 and an owner that is a
  // block. In other cases the entity itself is brought to one scale below.
  if (fidelity != 0 && set->count() > 1 && inBlock) {
    std::vector<QeSmartPtr<QeDbObjectContextData>> data;
    for (int i = 0; i < set->count(); ++i)
      if (set->entryAt(i).data) data.push_back(set->entryAt(i).data);
    return decomposeIntoBlock(entity, data, saveArg, version);
  }
  QeDbObjectContextPEPtr pe = qedbObjectContextPE(object);
  if (!pe) return false;
  QeSmartPtr<QeDbObjectContextData> data = current ? set->contextData(current) : QeSmartPtr<QeDbObjectContextData>();
  const auto* scaled = dynamic_cast<const QeDbAnnotScaleObjectContextData*>(data.get());
  const bool isDefault = scaled && scaled->isDefault();
  // Data of the current scale is applied when it is not the default's, so the entity is saved
  // looking as it does at that scale.
  if (data && !isDefault) data->applyToEntity(entity);
  // With fidelity 0 the entity keeps its scales and its layer; at most the current scale becomes
  // the default.
  if (fidelity == 0) {
    if (data && !isDefault) pe->setDefaultContext(object, current);
    return false;
  }
  // The layer is named after the current scale if the entity has data for it, else after its
  // default scale. A null id leaves the entity on its layer.
  const QeDbObjectId scaleId = data ? scaleIdOf(data.get()) : scaleIdOf(set->defaultData().get());
  moveToScaleLayer(entity, scaleId);
  if (current) setDimensionScaleFor(entity, qedbContextIdOf(current));
  // From here the layer alone says which scale the entity had. The flag goes last, after the scale
  // has been read from the set, and restoreAnnotative sets it again.
  if (QeSmartPtr<QeDbAnnotativeObjectPE> annotative = QeSmartPtr<QeDbAnnotativeObjectPE>::cast(object))
    annotative->setAnnotative(object, false);
  qedbAddRecomposeId(db, object->objectId());
  return false;
}

void applyScaleToBlockReferenceCopy(QeDbBlockReference* copy, QeDbObjectContext* scale) {
  // What each attribute holds now, for the sizes kept in drawing units.
  std::vector<std::pair<QeDbObjectId, QeSmartPtr<QeDbObjectContextData>>> held;
  for (const QeDbObjectId& id : attributeIds(copy)) {
    QeDbObjectPtr attribute;
    if (id.openObject(attribute, QeDb::kForRead) != 0 || !attribute) continue;
    QeSmartPtr<QeDbObjectContextData> data;
    if (auto* entity = dynamic_cast<QeDbEntity*>(attribute.get())) data = entity->defaultContextData();
    held.emplace_back(id, data);
  }
  keepOnlyScale(copy, scale);
  for (const auto& [id, before] : held) {
    QeDbObjectPtr attribute;
    if (id.openObject(attribute, QeDb::kForWrite) != 0 || !attribute) continue;
    // Each attribute has a scale set of its own and must be cut down separately to the scale of
    // its reference.
    keepOnlyScale(attribute.get(), scale);
    if (auto* multiLine = dynamic_cast<QeDbAttribute*>(attribute.get()); multiLine && multiLine->isMTextAttribute()) {
      // Multi-line attributes get a marker of their own, which decompositionMarker does not look
      // for, so they are not taken for decomposed entities.
      qedbMarkAnnotative(multiLine, QeString(kMAttributeDecompositionApp));
      qedbAddRecomposeId(multiLine->database(), id);
    }
    auto* entity = dynamic_cast<QeDbEntity*>(attribute.get());
    QeSmartPtr<QeDbObjectContextData> data = entity ? entity->defaultContextData() : QeSmartPtr<QeDbObjectContextData>();
    // The default data is now that of the one scale left. The earlier data goes along so that
    // sizes can be worked out from what the attribute held before.
    if (data) data->applyToEntity(entity, before.get());
  }
}

}  // namespace qedbannot
