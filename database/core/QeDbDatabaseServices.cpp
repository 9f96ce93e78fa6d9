// Services a database holds: the layer state manager, the object context
// manager with its annotation-scale collections and the current annotation
// scale, the clone mapping of undo and the TILEMODE switch.

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbCoreServices.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbDictionaryVars.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/core/QeDbStub.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

// The unchecked cast relies on qedbCreateDatabaseServices having stored a
// QeDbObjectContextManager. Before that the pointer is null and so is the result, which is why the
// callers test it.
QeDbObjectContextManager* managerOf(const QeDbDatabaseImpl* impl) {
  return static_cast<QeDbObjectContextManager*>(impl->m_contextManager.get());
}


}  // namespace

void qedbCreateDatabaseServices(QeDbDatabase* db) {
  QeDbDatabaseImpl* impl = QeDbDatabase::getImpl(db);
  // Made by its run-time class: eQeNotInitializedYet when that is not
  // registered, a casting error when it makes something else.
  QeSmartPtr<QeDbObjectContextManager> manager = QeDbObjectContextManager::createObject();
  // The pointer returned by the create call is a temporary that ends with this statement, so the
  // collection lives on only through what the manager keeps of it.
  manager->registerContextCollection(QeString(kQeDbAnnotationScales), qedbCreateAnnotationScaleCollection(db).get());
  manager->registerContextCollection(QeString(kQeDbAnnotationScaleViews),
                                     qedbCreateAnnotationScaleViewCollection(db).get());
  // Stored after both collections are registered: if one of the steps above throws, the database
  // is not left with a half-filled manager.
  impl->m_contextManager = QeRxObjectPtr(manager.get());
  impl->m_layerStateManager = qedbcore::newLayerStateManager(db);
}

QeSmartPtr<QeDbObjectContextManager> QeDbDatabase::objectContextManager() const {
  return QeSmartPtr<QeDbObjectContextManager>(managerOf(m_pDbImpl));
}

QeRxObjectPtr QeDbDatabase::cannoscaleObject() const { return m_pDbImpl->m_header.m_CANNOSCALE; }

// Goes through the variable's setter instead of writing m_header directly.
void QeDbDatabase::setCannoscaleObject(QeRxObject* scale) { setCANNOSCALE(scale); }

// After CANNOSCALE changed: the scale becomes the current context of the
// annotation-scale collection. Outside a load a scale the drawing's scale
// list lacks joins the list too, or a save would lose it.
void qedbCannoscaleChanged(QeDbDatabase* db) {
  QeDbObjectContextManager* manager = managerOf(QeDbDatabase::getImpl(db));
  if (!manager) return;
  QeDbObjectContextCollectionPtr collection = manager->contextCollection(QeString(kQeDbAnnotationScales));
  auto* scales = dynamic_cast<QeDbAnnotationScaleCollectionImpl*>(collection.get());
  // A manager without this collection, or with one of another class, is left alone, since the
  // scale list can be extended only through this implementation type.
  if (!scales) return;
  QeRxObject* scale = QeDbDatabase::getImpl(db)->m_header.m_CANNOSCALE.get();
  if (scale && !db->isBeingLoaded()) qedbcore::addToScaleList(db, scales, scale);
  // Comes after the scale has joined the list, so the current context is one the collection had
  // the chance to take in. A null scale, or an object that is no context, makes the current
  // context null.
  scales->setCurrentContext(dynamic_cast<QeDbObjectContext*>(scale));
}

// Annotation scales of the collection, by name and to their name.
QeRxObjectPtr qedbCollectionScaleByName(QeDbDatabase* db, const QeString& name) {
  // A null database, a missing manager and a missing collection all give a null pointer, not an
  // error.
  QeDbObjectContextManager* manager = db ? managerOf(QeDbDatabase::getImpl(db)) : nullptr;
  if (!manager) return QeRxObjectPtr();
  QeDbObjectContextCollectionPtr scales = manager->contextCollection(QeString(kQeDbAnnotationScales));
  if (!scales) return QeRxObjectPtr();
  // A drawing just read may not have mirrored its scale list yet.
  if (scales->contextCount() == 0)
    qedbcore::syncAnnotationScales(db);
  return QeRxObjectPtr(scales->getContext(name).get());
}

// Picks a scale and also stores it as the drawing's CANNOSCALE. The order of choice is the scale
// named by the dictionary variable, then "1:1", then the first of the list. With "1:50" in the
// variable, that scale is taken if the collection has it; otherwise "1:1" is tried. While loading,
// or with an empty collection, nothing is stored and the result is null.
QeRxObjectPtr qedbcore::takeDefaultCannoscale(QeDbDatabase* db) {
  if (!db || db->isBeingLoaded()) return QeRxObjectPtr();
  QeDbObjectContextManager* manager = managerOf(QeDbDatabase::getImpl(db));
  QeDbObjectContextCollectionPtr scales =
      manager ? manager->contextCollection(QeString(kQeDbAnnotationScales)) : QeDbObjectContextCollectionPtr();
  if (!scales) return QeRxObjectPtr();
  QeDbObjectContextPtr chosen;
  try {
    // The returned id is not used; the call is made for its effect, ahead of the sync that mirrors
    // the scale list into the collection.
    db->scaleListDictionaryId(true);
    syncAnnotationScales(db);
    if (QeSmartPtr<QeDbDictionaryVar> named = getDictionaryVar(db, QeString(u"CANNOSCALE"), QeDb::kForRead))
      chosen = scales->getContext(named->value());
  } catch (const QeError&) {
    // A damaged root or variable dictionary: the list's own scales serve.
  }
  // Also reached after a caught error: chosen is still null then, and the search goes on with
  // whatever the collection holds.
  if (!chosen) chosen = scales->getContext(QeString(u"1:1"));
  if (!chosen) chosen = scales->firstContext();
  if (!chosen) return QeRxObjectPtr();
  db->setCANNOSCALE(chosen.get());
  return QeRxObjectPtr(chosen.get());
}

// The cast gives null for a null pointer as well as for an object of another class, and both yield
// an empty name.
QeString qedbContextName(const QeRxObject* scale) {
  const auto* context = dynamic_cast<const QeDbObjectContext*>(scale);
  return context ? context->getName() : QeString();
}

// ---------------------------------------------------------------------------
// Clone mapping

void QeDbDatabase::setCloneMapping(QeDbIdMapping* mapping) {
  m_pDbImpl->m_cloneMapping = QeRxObjectPtr(mapping);
  // The context id is kept beside the mapping so that cloneContextId needs no mapping to answer.
  // It is taken once, here: a later change of the mapping's own context id does not reach it. A
  // null mapping resets both.
  m_pDbImpl->m_cloneContextId = mapping ? mapping->contextObjectId() : QeDbObjectId();
}

QeDbIdMapping* QeDbDatabase::cloneMapping() const {
  // Unchecked cast: it relies on m_cloneMapping being filled through setCloneMapping, which
  // accepts nothing but a QeDbIdMapping.
  return static_cast<QeDbIdMapping*>(m_pDbImpl->m_cloneMapping.get());
}

QeDbObjectId QeDbDatabase::cloneContextId() const { return m_pDbImpl->m_cloneContextId; }

namespace {
// The flag word of a pair: cloned and owner-translated, and the key stub's
// redirect bit.
constexpr std::int32_t kPairCloned = 0x08000000;
// One word carries three facts, so neither pair bit may overlap kRedirected. A pair that is cloned
// and owner-translated, with its key not redirected, is written as 0x08000000 | 0x04000000 =
// 0x0C000000.
constexpr std::int32_t kPairOwnerXlated = 0x04000000;

// Databases and stubs are written as pointer-sized values: the undo stream
// lives in this process only.
void writePointer(QeDbDwgFiler* filer, const void* p) {
  // Going through intptr_t gives the value the same eight-byte field whatever the pointer size;
  // readPointer narrows it back in the reverse steps.
  filer->wrInt64(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(p)));
}
template <class T>
T* readPointer(QeDbDwgFiler* filer) {
  return reinterpret_cast<T*>(static_cast<std::intptr_t>(filer->rdInt64()));
}
}  // namespace

// The field order here and in restoreCloneMapping must stay the same, since the record carries no
// lengths or field tags. The restore begins at the destination database, so the class tag and the
// kind must have been read before it is called.
void QeDbDatabase::writeCloneMappingUndo(const QeDbIdMapping* mapping) {
  if (!mapping) return;
  checkOpenForWrite(false, true);
  QeDbUndoFiler* filer = undoFiler();
  if (!filer) return;
  filer->wrClass(QeDbDatabase::desc());
  filer->wrInt16(kUndoCloneMapping);
  writePointer(filer, mapping->destDbAsSet());
  filer->wrInt32(mapping->deepCloneContext());
  filer->wrInt32(mapping->duplicateRecordCloning());
  writePointer(filer, mapping->origDb());
  filer->wrSoftPointerId(mapping->contextObjectId());
  QeDbIdMappingIterPtr it = mapping->makeIterator();
  for (; !it->done(); it->next()) {
    QeDbIdPair pair;
    // Even when the iterator fails part way, the terminator below is still written and the record
    // stays readable up to the last complete pair.
    if (!it->getMap(pair)) break;
    // The key must not be null: its flags are read below, and a null key means the end of the list
    // to the reader.
    QeDbStub* key = pair.key().stub();
    writePointer(filer, key);
    writePointer(filer, pair.value().stub());
    std::int32_t flags = static_cast<std::int32_t>(key->flags() & QeDbStubFlags::kRedirected);
    if (pair.isCloned()) flags |= kPairCloned;
    if (pair.isOwnerXlated()) flags |= kPairOwnerXlated;
    filer->wrInt32(flags);
  }
  // Null key as terminator, standing in for a count, which would have to be known before the
  // iteration.
  writePointer(filer, nullptr);
}

void QeDbDatabase::restoreCloneMapping(QeDbDwgFiler* undoFiler) {
  QeSmartPtr<QeDbIdMapping> mapping = QeDbIdMapping::createObject();
  mapping->setDestDb(readPointer<QeDbDatabase>(undoFiler));
  mapping->setDeepCloneContext(undoFiler->rdInt32());
  mapping->setDuplicateRecordCloning(undoFiler->rdInt32());
  mapping->setOrigDb(readPointer<QeDbDatabase>(undoFiler));
  mapping->setContextObjectId(undoFiler->rdSoftPointerId());
  for (;;) {
    // The key is read and tested on its own because no value and no flag word follow the
    // terminator; reading them first would run into the next record.
    QeDbStub* key = readPointer<QeDbStub>(undoFiler);
    if (!key) break;
    QeDbStub* value = readPointer<QeDbStub>(undoFiler);
    const std::int32_t flags = undoFiler->rdInt32();
    // The value stub may be null, since only the key ends the loop.
    mapping->assign(QeDbIdPair(QeDbObjectId(key), QeDbObjectId(value), (flags & kPairCloned) != 0,
                               (flags & kPairOwnerXlated) != 0));
    // The redirect bit lives on the stub itself, not in the mapping, so it is put back in both
    // directions: set if it was set when the record was written, cleared if it was not.
    if (flags & QeDbStubFlags::kRedirected)
      key->setFlags(QeDbStubFlags::kRedirected);
    else
      key->clearFlags(QeDbStubFlags::kRedirected);
  }
  // Installing the mapping last means that cloneContextId is taken from the context id read above.
  setCloneMapping(mapping.get());
}

// ---------------------------------------------------------------------------
// Clone drivers and small services

void QeDbDatabase::deepCloneObjects(const QeDbObjectIdArray& ids, const QeDbObjectId& ownerId,
                                    QeDbIdMapping& idMap, bool deferTranslation) {
  qedbDeepCloneObjects(this, ids, ownerId, idMap, deferTranslation);
}

void QeDbDatabase::wblockCloneObjects(const QeDbObjectIdArray& ids, const QeDbObjectId& ownerId,
                                      QeDbIdMapping& idMap, int duplicateHandling, bool deferTranslation) {
  qedbWblockCloneObjects(this, ids, ownerId, idMap, duplicateHandling, deferTranslation);
}

QeGePoint3d QeDbDatabase::orthoUcsOrigin(int viewKind) const {
  // The view kinds count from 1: top, bottom, front, back, left, right. Zero and anything above 6
  // throw eQeInvalidInput instead of falling back to some origin.
  switch (viewKind) {
    case 1: return getUCSORGTOP();
    case 2: return getUCSORGBOTTOM();
    case 3: return getUCSORGFRONT();
    case 4: return getUCSORGBACK();
    case 5: return getUCSORGLEFT();
    case 6: return getUCSORGRIGHT();
    default: throw QeError(eQeInvalidInput);
  }
}

QeGePoint3d QeDbDatabase::paperOrthoUcsOrigin(int viewKind) const {
  // Must keep the numbering of orthoUcsOrigin, so that one view kind means the same side in both;
  // only the variables differ, PUCS in place of UCS.
  switch (viewKind) {
    case 1: return getPUCSORGTOP();
    case 2: return getPUCSORGBOTTOM();
    case 3: return getPUCSORGFRONT();
    case 4: return getPUCSORGBACK();
    case 5: return getPUCSORGLEFT();
    case 6: return getPUCSORGRIGHT();
    default: throw QeError(eQeInvalidInput);
  }
}

QeString QeDbDatabase::fileName() const { return m_pDbImpl->m_fileName; }
void QeDbDatabase::setFileName(const QeString& path) { m_pDbImpl->m_fileName = path; }
// Fills the caller's structure with a copy, so later edits to it reach the database only through
// setSecurityParams.
void QeDbDatabase::securityParams(QeDbSecurityParams& params) const { params = m_pDbImpl->m_security; }
void QeDbDatabase::setSecurityParams(const QeDbSecurityParams& params) { m_pDbImpl->m_security = params; }
QeDbObjectId QeDbDatabase::xrefBlockId() const { return m_pDbImpl->m_xrefBlockId; }
void QeDbDatabase::setXrefBlockId(const QeDbObjectId& blockId) { m_pDbImpl->m_xrefBlockId = blockId; }
