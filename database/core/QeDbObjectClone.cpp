// Clone hooks of objects, copying one object into another, and the hand-over
// and swap of identities.

#include "database/core/QeDbObjectClone.h"

#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbDiffUndo.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeDbUndoFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbXData.h"
#include "database/core/QeDbCoreServices.h"
#include "database/entities/QeEntityContainer.h"
#include "database/layouts/QeDbContextDataManager.h"
#include "graphics/gi/QeGiDrawable.h"
#include "graphics/gs/QeGsModel.h"

using namespace QeDbObjectFlags;

namespace {
// A new proxy standing for the class the source stands for, made by that
// class's description: the destination's own one when it lists the class,
// else the source's, which the destination then lists. Null when neither
// makes a proxy of the source's kind.
QeRxObjectPtr newProxyLike(const QeDbObject* source, QeDbDatabase* dest) {
  QeRxClass* original = source->impl()->proxyOriginalClass();
  if (!original) return QeRxObjectPtr();
  QeRxClass* listed = dest ? dest->classDictionaryLookup(original->className()) : nullptr;
  for (QeRxClass* cls : {listed, original}) {
    if (!cls) continue;
    QeRxObjectPtr instance = cls->newInstance();
    auto* object = dynamic_cast<QeDbObject*>(instance.get());
    if (object && object->classDescriptor() == source->classDescriptor() && object->impl()->proxyOriginalClass())
      return instance;
  }
  return QeRxObjectPtr();
}

QeDbObjectPtr newObjectOfClass(const QeDbObject* source, QeDbDatabase* dest) {
  QeRxObjectPtr instance;
  // A wblock copy of a proxy is filed without its class: it must know the
  // class before it joins the destination.
  if (source->isProxy()) instance = newProxyLike(source, dest);
  QeRxClass* cls = source->classDescriptor();
  if (!instance && cls) instance = cls->newInstance();
  if (!instance) throw QeError(eQeNotInitializedYet);
  QeDbObjectPtr object;
  object = instance;  // checked cast
  return object;
}
}  // namespace

// The stub keeps no object and answers as erased for good; the object is
// free to join another database.
void qedbReleaseFromDatabase(QeDbObject* object) {
  QeDbObjectImpl* impl = object->impl();
  QeDbStub* stub = impl->stub();
  if (!stub) return;
  QeRxObject* held = stub->takeObject();
  stub->setFlags(QeDbStubFlags::kErased);
  stub->markPermanentlyErased();
  impl->setId(nullptr);
  impl->setDatabase(nullptr);
  impl->clearFlags(kNew | kInTransaction);
  impl->setTransactionDepth(0);
  impl->setUndoDepth(0);
  if (held) held->release();
}

// ---------------------------------------------------------------------------
// Clone hooks

QeDbObjectPtr QeDbObject::deepClone(QeDbIdMapping& idMap, bool flag) const {
  if (QeDbObjectOverrule* overrule = QeDbObjectOverrule::headFor(this)) return overrule->deepClone(this, idMap, flag);
  return deepCloneImpl(idMap, flag);
}

QeDbObjectPtr QeDbObject::wblockClone(QeDbIdMapping& idMap, bool flag) const {
  if (QeDbObjectOverrule* overrule = QeDbObjectOverrule::headFor(this))
    return overrule->wblockClone(this, idMap, flag);
  return wblockCloneImpl(idMap, flag);
}

QeDbObjectPtr QeDbObject::deepCloneImpl(QeDbIdMapping& idMap, bool) const {
  checkOpenForRead();
  const QeDbObjectId sourceId(m_pImpl->stub());
  QeDbIdPair pair(sourceId);
  const bool mapped = idMap.compute(pair);
  if (mapped && (pair.isCloned() || !pair.value().isNull())) return QeDbObjectPtr();
  // An object queued by its owner's filer keeps that settled owner.
  const bool ownerXlated = mapped && pair.isOwnerXlated();
  QeDbDatabase* dest = idMap.destDb();
  if (!dest) throw QeError(eQeNoDatabase);
  QeDbObjectPtr clone = newObjectOfClass(this, dest);
  dest->addObject(clone.get());
  QeSmartPtr<QeDbDeepCloneFiler> filer = idMap.deepCloneFiler();
  dwgOut(filer.get());
  filer->rewind();
  clone->dwgIn(filer.get());
  idMap.assign(QeDbIdPair(sourceId, QeDbObjectId(clone->impl()->stub()), true, ownerXlated));
  clone->impl()->setFlags(kUntranslatedClone);
  idMap.finishFiler(filer.get());
  return clone;
}

QeDbObjectPtr QeDbObject::wblockCloneImpl(QeDbIdMapping& idMap, bool) const {
  checkOpenForRead();
  const QeDbObjectId sourceId(m_pImpl->stub());
  QeDbDatabase* source = m_pImpl->database();
  if (idMap.cloneContext() == QeDbCloneContext::kBind && source && m_pImpl->ownerIdOf() == source->paperSpaceId())
    return QeDbObjectPtr();
  QeDbIdPair pair(sourceId);
  const bool mapped = idMap.compute(pair);
  if (mapped && pair.isCloned()) return QeDbObjectPtr();
  const bool ownerXlated = mapped && pair.isOwnerXlated();
  QeSmartPtr<QeDbDeepCloneFiler> filer = idMap.wblockCloneFiler();
  dwgOut(filer.get());
  QeDbDatabase* dest = idMap.destDb();
  if (!dest) throw QeError(eQeNoDatabase);
  QeDbObjectPtr clone;
  if (idMap.cloneContext() == QeDbCloneContext::kMove && source && source != dest) {
    // The object itself changes database; its old id is left erased.
    clone = QeDbObjectPtr(const_cast<QeDbObject*>(this));
    clone->checkOpenForWrite(true, true);
    qedbReleaseFromDatabase(clone.get());
  } else {
    clone = newObjectOfClass(this, dest);
  }
  dest->addObject(clone.get());
  filer->rewind();
  clone->dwgIn(filer.get());
  clone->impl()->setFlags(kUntranslatedClone);
  idMap.assign(QeDbIdPair(sourceId, QeDbObjectId(clone->impl()->stub()), true, ownerXlated));
  idMap.finishFiler(filer.get());
  return clone;
}

void QeDbObject::adoptClone(QeDbIdPair& pair, QeDbObject* owner, QeDbIdMapping& idMap) {
  QeDbDictionaryPtr dictionary = QeDbDictionaryPtr::cast(owner);
  if (!dictionary) throw QeError(eQeInvalidOwnerObject);
  checkOpenForRead();
  QeDbDatabase* dest = idMap.destDb();
  const QeDbObjectId cloneId(m_pImpl->stub());
  // The source's dictionary is no reactor of the copy.
  QeDbObjectId sourceOwner;
  {
    QeDbObjectPtr source;
    if (pair.key().openObject(source, QeDb::kForRead, true) == 0) sourceOwner = source->ownerId();
  }
  if (!sourceOwner.isNull() && m_pImpl->persistentReactors().contains(sourceOwner))
    removePersistentReactor(sourceOwner);
  if (dictionary->has(cloneId)) return;

  // Anonymous entries get a new anonymous key from the destination.
  QeString key(u"*A");
  {
    QeDbObjectPtr ownerObject;
    if (!sourceOwner.isNull() && sourceOwner.openObject(ownerObject, QeDb::kForRead, true) == 0) {
      QeDbDictionaryPtr sourceDictionary = QeDbDictionaryPtr::cast(ownerObject.get());
      if (sourceDictionary && sourceDictionary->has(pair.key())) {
        const QeString name = sourceDictionary->nameAt(pair.key());
        if (!(name.length() >= 2 && name[0] == u'*' && (name[1] == u'A' || name[1] == u'a'))) key = name;
      }
    }
  }
  QeDbIdPair ownerPair(sourceOwner);
  const bool ownerCloned = idMap.compute(ownerPair) && ownerPair.isCloned();
  if (!idMap.contextObjectId().isNull() && !ownerCloned) {
    const QeString context = qedbSymbolTableRecordName(idMap.contextObjectId());
    if (idMap.cloneContext() == QeDbCloneContext::kBind) {
      for (int n = 0;; ++n) {
        QeString candidate;
        candidate.format(u"%ls$%d$%ls", context.c_str(), n, key.c_str());
        if (!dictionary->has(candidate)) {
          key = candidate;
          break;
        }
      }
    } else if (idMap.cloneContext() != QeDbCloneContext::kAppend) {
      key = context + u"|" + key;
    }
  }
  const QeDbObjectId existing = dictionary->getIdAt(key);
  if (!existing.isNull()) {
    pair.setValue(existing);
    if (idMap.duplicateRecordCloning() == 2) {
      swapIdentityWith(existing, false, false);
      QeDbObjectPtr other;
      if (existing.openObject(other, QeDb::kForWrite, true) == 0)
        other->removePersistentReactor(QeDbObjectId(dictionary->impl()->stub()));
      addPersistentReactor(QeDbObjectId(dictionary->impl()->stub()));
    } else {
      if (dest) setOwnerId(QeDbObjectId(QeDbDatabase::getImpl(dest)->stub()));
      pair.setCloned(false);
    }
    idMap.assign(pair);
    return;
  }
  dictionary->putByName(key, this);
  if (dictionary->isUntranslatedClone()) setOwnerId(QeDbObjectId(dictionary->impl()->stub()));
}

// ---------------------------------------------------------------------------
// Copying

void QeDbObject::assignFrom(const QeRxObject* source) {
  if (!source) throw QeError(eQeNullObjectPointer);
  const auto* object = dynamic_cast<const QeDbObject*>(source);
  if (!object) throw QeError_NotThatKindOfClass(source->classDescriptor(), QeDbObject::desc());
  if (object->classDescriptor() != classDescriptor()) throw QeError(eQeWrongObjectType);
  QeDbDatabase* sourceDb = object->impl()->database();
  QeDbDatabase* db = m_pImpl->database();
  if (sourceDb && !db) {
    m_pImpl->setDatabase(sourceDb);
    db = sourceDb;
  } else if (sourceDb && db && sourceDb != db) {
    throw QeError(eQeWrongDatabase);
  }
  QeStaticRxObject<QeDbCopyFiler> filer(db);
  object->dwgOut(&filer);
  filer.rewind();
  dwgIn(&filer);
  m_pImpl->copyExtras(object->impl());
}

// ---------------------------------------------------------------------------
// Identity hand-over

void qedbMoveTransientFields(QeDbObject* object);

namespace {
void updateOwnedObjects(const QeDbObject* object, QeDbDatabase* db, const QeDbObjectId& owner) {
  QeStaticRxObject<OwnerIdUpdateFiler> filer(db, owner);
  object->writeDwgFields(&filer);
}
}  // namespace

void QeDbObject::handOverIdentity(QeDbObject* replacement, bool moveXData, bool moveExtensionDictionary) {
  QeDbObjectImpl* impl = m_pImpl;
  QeDbStub* stub = impl->stub();
  if (!impl->isFlagSet(kOpen)) throw QeError_WithId(eQeNotOpenForRead, QeDbObjectId(stub));
  if (!stub) throw QeError(eQeIllegalReplacement);
  if (!replacement || !replacement->impl()->isFlagSet(kOpen)) throw QeError(eQeNotOpenForRead);
  QeDbObjectImpl* other = replacement->impl();
  if (other->stub()) throw QeError(eQeIllegalReplacement);
  QeDbDatabase* db = impl->database();
  // A list naming another drawing's entities could not be taken in once
  // the identity has moved: refused while nothing has.
  QeEntityContainer* replacementList = other->entityContainer();
  if (replacementList) replacementList->checkIdsBelongTo(db);
  QeDbObjectPtr keep(this);
  QeDbObjectPtr keepReplacement(replacement);

  if (QeDbDatabaseModelState* state = qedbModelState(db)) state->undoFlags |= QeDbUndoFlags::kForce;
  checkOpenForWrite(false, true);
  if (QeDbUndoFiler* filer = undoFilerForWrite()) {
    qedbWriteUndoKind(filer, QeDbUndoKind::kHandOver);
    filer->wrClass(classDescriptor());
    dwgOut(filer);
    // Undo filers leave member lists out of dwgOut: the object undo makes
    // anew would come back without its attributes or vertices.
    if (QeEntityContainer* list = impl->entityContainer()) list->dwgOutIdList(filer);
  }
  onHandOver(replacement);

  QeDbObjectCommonData& mine = impl->common();
  QeDbObjectCommonData& theirs = other->common();
  if (moveXData) {
    delete theirs.xdata;
    theirs.xdata = mine.xdata;
    mine.xdata = nullptr;
  }
  const QeDbObjectId dictionary = impl->extensionDictionary();
  impl->setExtensionDictionary(QeDbObjectId());
  other->setPersistentReactors(impl->persistentReactors());
  impl->clearPersistentReactors();
  if (!impl->transientReactors().isEmpty() || !other->transientReactors().isEmpty()) {
    other->sideDataForWrite().transientReactors = impl->transientReactors();
    if (impl->sideData()) impl->sideData()->transientReactors.clear();
  }
  other->setId(stub);
  other->setDatabase(db);
  // Objects this one owned lose their owner...
  updateOwnedObjects(this, db, QeDbObjectId());
  impl->setId(nullptr);
  impl->setDatabase(nullptr);
  stub->setObject(replacement);
  other->setFlag(kNew, impl->isFlagSet(kNew));
  other->setFlag(kBeingUndone, impl->isFlagSet(kBeingUndone));
  other->setFlag(kOpenedErased, impl->isFlagSet(kOpenedErased));
  replacement->checkOpenForWrite(false, true);
  other->setTransactionDepth(impl->transactionDepth());
  other->setUndoDepth(impl->undoDepth());
  impl->clearFlags(kInTransaction);
  impl->setFlags(kNew);
  impl->setTransactionDepth(0);
  impl->setUndoDepth(0);
  if (replacementList) replacementList->refreshAfterHandOver();
  if (moveExtensionDictionary) {
    if (QeRxObject* fields = other->transientFields()) {
      fields->release();
      other->setTransientFields(nullptr);
    }
    other->setExtensionDictionary(dictionary);
  } else {
    qedbMoveTransientFields(replacement);
  }
  // ...and the replacement takes them over.
  updateOwnedObjects(replacement, db, QeDbObjectId(stub));
  if (QeGsCache* node = impl->objectGsNode()) {
    impl->setObjectGsNode(nullptr);
    other->setObjectGsNode(node);
    if (QeGsModel* model = node->model())
      model->drawableReplaced(dynamic_cast<QeGiDrawable*>(replacement), replacement->ownerId());
  }
  if (moveExtensionDictionary) qedbSaveContextDataOnHandOver(replacement);
}

void qedbApplyHandOverUndo(QeDbObject* object, QeDbDwgFiler* filer) {
  auto* undo = static_cast<QeDbUndoFiler*>(filer);
  QeRxClass* cls = undo->rdClass();
  QeRxObjectPtr instance = cls ? cls->newInstance() : QeRxObjectPtr();
  if (!instance) throw QeError(eQeNotInitializedYet);
  QeDbObjectPtr previous;
  previous = instance;
  object->handOverIdentity(previous.get(), false, false);
  previous->adjustUndoSuppression(true);
  previous->dwgIn(filer);
  if (QeEntityContainer* list = previous->impl()->entityContainer()) list->dwgInIdList(filer);
  updateOwnedObjects(previous.get(), previous->impl()->database(), QeDbObjectId(previous->impl()->stub()));
}

// ---------------------------------------------------------------------------
// Identity swap

namespace {
// Nodes of one model (or of none) change hands; across models each model
// hears that its drawable left and that the other arrived in its place.
void exchangeGraphicsNodes(QeDbObject* first, QeDbObject* second) {
  QeDbObjectImpl* a = first->impl();
  QeDbObjectImpl* b = second->impl();
  QeGsCache* nodeA = a->objectGsNode();
  QeGsCache* nodeB = b->objectGsNode();
  if (nodeA == nodeB) return;
  QeGsModel* modelA = nodeA ? nodeA->model() : nullptr;
  QeGsModel* modelB = nodeB ? nodeB->model() : nullptr;
  if (modelA == modelB) {
    a->setObjectGsNode(nodeB);
    b->setObjectGsNode(nodeA);
    return;
  }
  auto* drawableA = dynamic_cast<QeGiDrawable*>(first);
  auto* drawableB = dynamic_cast<QeGiDrawable*>(second);
  if (modelA) modelA->drawableLeft(drawableA, first->ownerId());
  if (modelB) modelB->drawableLeft(drawableB, second->ownerId());
  a->setObjectGsNode(nullptr);
  b->setObjectGsNode(nullptr);
  if (modelA) modelA->drawableArrived(drawableB, second->ownerId());
  if (modelB) modelB->drawableArrived(drawableA, first->ownerId());
}
}  // namespace

void QeDbObject::swapIdentityWith(const QeDbObjectId& otherId, bool swapXData, bool swapExtensionDictionary) {
  QeDbObjectPtr other;
  if (otherId.openObject(other, QeDb::kForWrite, true) != 0) throw QeError(eQeNoDatabase);
  QeDbObjectImpl* impl = m_pImpl;
  QeDbObjectImpl* otherImpl = other->impl();
  if (!impl->isFlagSet(kOpen)) throw QeError_WithId(eQeNotOpenForRead, QeDbObjectId(impl->stub()));
  QeDbStub* a = impl->stub();
  QeDbStub* b = otherImpl->stub();
  if (!a || !b) throw QeError(eQeNoDatabase);
  QeDbDatabase* db = impl->database();
  if (db != otherImpl->database()) throw QeError(eQeWrongDatabase);
  if (other.get() == this) return;

  checkOpenForWrite(false, false);
  onSwapIdentity(otherId, swapXData, swapExtensionDictionary);
  QeDbObjectPtr keep(this);
  if (QeDbDatabaseModelState* state = qedbModelState(db)) state->undoFlags |= QeDbUndoFlags::kForce;
  checkOpenForWrite(false, true);
  if (QeDbUndoFiler* filer = undoFilerForWrite()) {
    qedbWriteUndoKind(filer, static_cast<std::int16_t>(QeDbUndoKind::kSwap + (swapXData ? 1 : 0) +
                                                       (swapExtensionDictionary ? 2 : 0)));
    filer->wrSoftPointerId(otherId);
  }
  other->checkOpenForWrite(false, false);
  otherImpl->setModified(true);

  if (swapXData) std::swap(impl->common().xdata, otherImpl->common().xdata);
  if (swapExtensionDictionary) {
    const QeDbObjectId mine = impl->extensionDictionary();
    impl->setExtensionDictionary(otherImpl->extensionDictionary());
    otherImpl->setExtensionDictionary(mine);
  }
  // Each stub holds the object that now has its id; the old holders'
  // references are given back only at the end, so that neither object
  // passes through a count that would close it.
  QeRxObject* heldA = a->takeObject();
  QeRxObject* heldB = b->takeObject();
  impl->setId(b);
  otherImpl->setId(a);
  b->setObject(this);
  a->setObject(other.get());
  if (heldA) heldA->release();
  if (heldB) heldB->release();
  if (qedbDiffUndoEnabled()) QeDbUndoFilerImpl::swapTopSnapshots(db, a, b);

  if (!(impl->isFlagSet(kUntranslatedClone) && otherImpl->isFlagSet(kUntranslatedClone))) {
    if (!impl->isFlagSet(kUntranslatedClone)) updateOwnedObjects(this, db, QeDbObjectId(b));
    if (!otherImpl->isFlagSet(kUntranslatedClone)) updateOwnedObjects(other.get(), db, QeDbObjectId(a));
  }
  if (db->numActiveTransactions() > 0) {
    QeDbObject* self = this;
    QeDbObject* that = other.get();
    qedbFireTransactionEvent(db, [&](QeDbTransactionReactor* r) { r->objectIdSwapped(self, that, db); });
  }
  exchangeGraphicsNodes(this, other.get());
}
