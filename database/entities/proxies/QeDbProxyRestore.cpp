// A proxy turned back into its original class, the proxy made from a live
// object, and the round trip of proxies through release 14 files.

#include <algorithm>
#include <utility>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbLoadWarning.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbStub.h"
#include "database/entities/QeDbPlaceholder.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxDictionary.h"

namespace {

constexpr int kFirstClassNumber = 500;
const char16_t kRoundTripName[] = u"AcadProxyRoundTripData";
constexpr int kXdAppName = 1001;
constexpr int kXdString = 1000;
constexpr int kXdInteger16 = 1070;
constexpr int kXdInteger32 = 1071;

QeDbProxyDwgService& defaultService() {
  static QeDbProxyDwgService service;
  return service;
}
QeDbProxyDwgService* g_service = nullptr;


// Position in the database's class list plus 500; 0 when it is not there.
int classNumberIn(QeDbDatabase* db, const QeRxClass* cls) {
  if (!db || !cls) return 0;
  const std::int32_t id = db->classDictionary()->idOfKey(cls->className());
  return id < 0 ? 0 : id + kFirstClassNumber;
}

QeRxClass* classOfNumber(QeDbDatabase* db, int number) {
  if (!db || number < kFirstClassNumber) return nullptr;
  QeRxObjectPtr found = db->classDictionary()->objectById(number - kFirstClassNumber);
  return dynamic_cast<QeRxClass*>(found.get());
}

// The controller of the load the database has in progress, if any.
QeDbFilerController* loadInProgress(QeDbDatabase* db) { return db ? qedbCurrentController(db) : nullptr; }

// DXF-format data read into the new object from a filer over the proxy's
// common groups and the stored ones.
void readStoredGroups(QeDbObject* target, QeDbDxfFiler* filer) {
  // A file's entity starts in model space; this one stays where it stood.
  const QeDbObjectId owner = target->impl()->ownerIdOf();
  const int rc = target->readDxfFields(filer);
  if (target->impl()->ownerIdOf() != owner && target->impl()->stub()) target->impl()->setOwnerIdInStub(owner);
  if (rc) throw QeError(rc);
}

}  // namespace

// ---------------------------------------------------------------------------
// The DWG bit form

void QeDbProxyDwgService::captureData(const QeDbObject*, QeProxyStuff*) { throw QeError(eQeNotInitializedYet); }
void QeDbProxyDwgService::writeAsOriginal(QeDbObject*, QeProxyStuff*, Image&) {
  throw QeError(eQeNotInitializedYet);
}
void QeDbProxyDwgService::readInto(QeDbObject*, const QeProxyStuff*, const Image&) {
  throw QeError(eQeNotInitializedYet);
}

QeSmartPtr<QeDbDwgFiler> QeDbProxyDwgService::openBitReader(const std::uint8_t*, std::size_t, int) {
  throw QeError(eQeNotInitializedYet);
}
std::vector<std::uint8_t> QeDbProxyDwgService::writeBits(int, const std::function<void(QeDbDwgFiler*)>&) {
  throw QeError(eQeNotInitializedYet);
}
void QeDbProxyDwgService::captureGroups(QeDbDxfFiler*, QeProxyStuff*) { throw QeError(eQeNotInitializedYet); }
void QeDbProxyDwgService::writeStoredGroups(const QeProxyStuff*, QeDbDxfFiler*) {
  throw QeError(eQeNotInitializedYet);
}
void QeDbProxyDwgService::writeGroupsAsDwg(const QeProxyStuff*, QeDbDwgFiler*) {
  throw QeError(eQeNotInitializedYet);
}
QeSmartPtr<QeDbDxfFiler> QeDbProxyDwgService::openGroupReader(const QeDbObject*, const QeProxyStuff*) {
  throw QeError(eQeNotInitializedYet);
}

void qedbSetProxyDwgService(QeDbProxyDwgService* service) { g_service = service; }
QeDbProxyDwgService* qedbProxyDwgService() { return g_service ? g_service : &defaultService(); }

// ---------------------------------------------------------------------------
// Restoring

int restoreProxyOriginal(QeDbObject* proxy, QeDbFilerController* sink) {
  QeProxyStuff* stuff = qedbProxyStuff(proxy);
  if (!stuff || (stuff->dataVersion & 0xFFFF) >= 32 || stuff->originalClass.isNull()) return 0;
  // A class without code of its own keeps the data no better than the proxy.
  if (qedbIsPlaceholderClass(stuff->originalClass->className())) return 0;
  QeRxObjectPtr made = CreateObjectByClassName(stuff->originalClass->className());
  if (made.isNull()) return 0;
  QeDbObjectPtr object = QeDbObjectPtr::cast(made.get());
  if (object.isNull()) QeThrowNotThatKindOfClass(made->classDescriptor(), QeDbObject::desc());
  if (QeProxyStuff* inner = qedbProxyStuff(object.get())) {
    // A wrapper class: the original class comes back from its extended data.
    if (inner->wrapperClass) stuff->wrapperClass = true;
    return 0;
  }
  const bool proxyIsEntity = dynamic_cast<QeDbEntity*>(proxy) != nullptr;
  if (proxyIsEntity != (dynamic_cast<QeDbEntity*>(object.get()) != nullptr)) return 0;
  if (sink && sink->isDeferringProxyRestore()) {
    sink->queueProxyRestore(proxy->objectId());
    return 0;
  }
  bool handedOver = false;
  try {
    if (stuff->dxfFormatData) {
      // The common groups are written while the proxy still stands in the
      // database.
      QeSmartPtr<QeDbDxfFiler> groups = qedbProxyDwgService()->openGroupReader(proxy, stuff);
      proxy->handOverIdentity(object.get());
      handedOver = true;
      readStoredGroups(object.get(), groups.get());
    } else {
      QeDbProxyDwgService* service = qedbProxyDwgService();
      QeDbProxyDwgService::Image image;
      service->writeAsOriginal(proxy, stuff, image);
      proxy->handOverIdentity(object.get());
      handedOver = true;
      service->readInto(object.get(), stuff, image);
    }
  } catch (...) {
    if (handedOver) {
      try {
        object->handOverIdentity(proxy);
      } catch (const QeError&) {
      }
    }
    throw;
  }
  if (auto* entity = dynamic_cast<QeDbEntity*>(object.get())) qedbApplyProxyEntityData(entity);
  return 0;
}

namespace {

// A restore that fails leaves the proxy as it was read: its data stays
// whole and is written back unchanged, nothing is erased. One report.
bool restoreOrReport(QeDbObject* proxy, QeDbFilerController* sink) {
  QeProxyStuff* stuff = qedbProxyStuff(proxy);
  if (!stuff) return false;
  const QeDbObjectId id = proxy->objectId();
  try {
    restoreProxyOriginal(proxy, sink);
    return !id.isNull() && !qedbProxyStuff(id.stub() ? dynamic_cast<QeDbObject*>(id.stub()->object()) : nullptr);
  } catch (const QeError& error) {
    QeDbDatabase* db = proxy->database();
    const QeString name = stuff->originalClass.isNull() ? QeString() : stuff->originalClass->className();
    const QeString text = qedbFormatMessage(db, 786, name.c_str());
    QeAuditInfo* audit = sink ? sink->auditInfo() : nullptr;
    if (audit) {
      audit->printErrorForObject(proxy, text, qedbFormatMessage(db, 497), qedbFormatMessage(db, 727));
      audit->addErrorsFound(1);
    } else if (QeDbHostAppServices* host = db ? db->appServices() : nullptr) {
      // The object stays a proxy in place of its class.
      qedbLoadWarning(host, text + u": " + error.description(), QeDbWarningLoss::kMayLoseObjects);
    }
    return false;
  }
}

}  // namespace

bool qedbRestoreProxyOrReport(const QeDbObjectId& id, QeDbFilerController* sink) {
  QeDbObjectPtr proxy;
  if (id.isErasedOrNull() || id.openObject(proxy, QeDb::kForWrite, true) != 0 || proxy.isNull()) return false;
  return restoreOrReport(proxy.get(), sink);
}

void qedbRestoreQueuedProxies(QeDbFilerController* controller) {
  if (!controller) return;
  const bool deferring = controller->isDeferringProxyRestore();
  controller->setDeferringProxyRestore(false);
  QeDbObjectId id;
  while (controller->takeProxyRestore(id)) {
    if (!qedbRestoreProxyOrReport(id, controller)) continue;
    // The restored object completes its load as a freshly read one does.
    if (QeDbStub* stub = id.stub()) stub->clearFlags(QeDbStubFlags::kRoundTripRestored);
    QeDbObjectPtr restored;
    if (id.openObject(restored, QeDb::kForWrite, true) == 0 && restored) {
      try {
        restored->restoreAfterLoad(0, restored->database() ? restored->database()->loadedFileVersion() : 0);
      } catch (const QeError& error) {
        // The object stays, but not as its class would make it.
        qedbLoadWarning(restored->database() ? restored->database()->appServices() : nullptr, error.fullMessage(),
                        QeDbWarningLoss::kMayLoseObjects);
      }
    }
  }
  controller->setDeferringProxyRestore(deferring);
}

// ---------------------------------------------------------------------------
// Proxies made from live objects

namespace {

// A proxy of the kind P holding the object's data as the version files it;
// `prepare` runs once the class and version are set, before the capture.
template <class P, class Prepare>
QeSmartPtr<P> newProxyHolding(const QeDbObject* object, int version, int maintenance, Prepare prepare) {
  if (!P::desc()) throw QeError(eQeNotInitializedYet);
  QeSmartPtr<P> proxy = P::createObject();
  QeProxyStuff* stuff = proxy->proxyStuff();
  stuff->originalClass = object->classDescriptor();
  stuff->dataVersion = (version & 0xFFFF) | (maintenance << 16);
  stuff->dxfFormatData = false;
  prepare(proxy.get());
  qedbProxyDwgService()->captureData(object, stuff);
  if (QeResBufPtr xdata = object->xdataFor()) proxy->setExtendedData(xdata.get());
  return proxy;
}

}  // namespace

QeSmartPtr<QeDbProxyObject> makeProxyDataForObject(const QeDbObject* object, int version, int maintenance) {
  return newProxyHolding<QeDbProxyObject>(object, version, maintenance, [](QeDbProxyObject*) {});
}

void qedbEraseOrProxyForSave(QeDbObject* object, int saveArg, int version, bool roundTrip) {
  if (!roundTrip)
    object->erase(true);
  else if (saveArg != 0)
    qedbReplaceWithProxyForSave(object, saveArg, version);
}

QeDbObjectPtr qedbReplaceWithProxyForSave(QeDbObject* object, int saveArg, int version) {
  // An entity's place goes to a proxy entity, which keeps its graphics and
  // properties and stays a member of its block.
  QeDbObjectPtr proxy;
  try {
    if (const auto* entity = dynamic_cast<const QeDbEntity*>(object))
      proxy = makeProxyDataForEntity(entity, version, 0).get();
    else
      proxy = makeProxyDataForObject(object, version, 0).get();
  } catch (const QeError& error) {
    if (error.resultCode() != eQeNotInitializedYet) throw;
    return QeDbObjectPtr();
  }
  object->handOverIdentity(proxy.get());
  proxy->impl()->saveRoundTripData(proxy.get(), saveArg, version);
  return proxy;
}

QeSmartPtr<QeDbProxyEntity> makeProxyDataForEntity(const QeDbEntity* entity, int version, int maintenance) {
  QeSmartPtr<QeDbProxyEntity> proxy =
      newProxyHolding<QeDbProxyEntity>(entity, version, maintenance, [entity](QeDbProxyEntity* made) {
        if (entity->database()) made->setPropertiesFrom(entity, false);
      });
  QeProxyStuff* stuff = proxy->proxyStuff();
  QeDbEntityImpl* graphics = stuff->entityImpl();
  std::size_t size = 0;
  const std::uint8_t* stored = entity->entityImpl()->graphicsBytes(&size);
  if (stored && size) {
    std::uint8_t* out = graphics->resizeGraphicsData(size);
    std::copy(stored, stored + size, out);
  } else {
    QeBinaryData recorded;
    if (entity->entityImpl()->saveGraphicsData(entity, recorded, version) && recorded.size()) {
      std::uint8_t* out = graphics->resizeGraphicsData(recorded.size());
      std::copy(recorded.data(), recorded.data() + recorded.size(), out);
    }
  }
  return proxy;
}

// ---------------------------------------------------------------------------
// Release 14 round trip

namespace {

// Each object the references own, open for write.
template <class Visit>
void forEachOwned(const std::vector<QeProxyReference>& references, Visit visit) {
  for (const QeProxyReference& r : std::vector<QeProxyReference>(references)) {
    if (r.kind != QeProxyRefKind::kSoftOwner && r.kind != QeProxyRefKind::kHardOwner) continue;
    QeDbObjectPtr owned;
    if (r.id.isErasedOrNull() || r.id.openObject(owned, QeDb::kForWrite) != 0 || !owned) continue;
    visit(owned.get());
  }
}

}  // namespace

void QeProxyStuff::setWrapperClass() {
  wrapperClass = true;
  originalClass = qedbClassByName(
      QeString(entityImpl() ? u"AcDbProxyEntityWrapper" : u"AcDbProxyObjectWrapper"));
}

void QeProxyStuff::registerClassInDatabase(QeDbDatabase* database) {
  if (!database || originalClass.isNull()) return;
  if (!database->classDictionaryLookup(originalClass->className()))
    database->addClassToClassDictionary(originalClass.get());
}

void QeProxyStuff::saveRoundTripData(QeDbObject* owner, int version) {
  QeDbDatabase* db = owner->database();
  if (version < (dataVersion & 0xFFFF) && version <= QeDbVersion::kAC1014 && !wrapperClass) {
    // The class must have a number to come back by: a class the database
    // has not listed yet would be saved as 0 and lost on reading.
    registerClassInDatabase(db);
    QeResBufPtr chain = owner->xdataFor(QeString(u"ACAD"));
    if (chain.isNull()) chain = QeResBuf::newString(kXdAppName, QeString(u"ACAD"));
    QeResBuf* last = chain.get();
    while (last->nextPtr()) last = last->nextPtr();
    QeResBufPtr items[] = {
        QeResBuf::newString(kXdString, QeString(kRoundTripName)),
        QeResBuf::newInt32(kXdInteger32, classNumberIn(db, originalClass.get())),
        QeResBuf::newInt32(kXdInteger32, dataVersion),
        QeResBuf::newInt16(kXdInteger16, dxfFormatData ? 1 : 0),
    };
    for (QeResBufPtr& item : items) {
      last->setNext(item.get());
      last = item.get();
    }
    owner->setExtendedData(chain.get());
    setWrapperClass();
    registerClassInDatabase(db);
  }
  forEachOwned(references, [version](QeDbObject* owned) { owned->impl()->saveRoundTripData(owned, 0, version); });
}

void QeProxyStuff::restoreRoundTripData(QeDbObject* owner, int version) {
  QeDbDatabase* db = owner->database();
  bool tookBack = false;
  if (wrapperClass || dxfZombie) {
    QeResBufPtr chain = owner->xdataFor(QeString(u"ACAD"));
    QeResBuf* before = nullptr;
    for (QeResBuf* at = chain.get(); at; before = at, at = at->nextPtr()) {
      if (at->restype() != kXdString || at->getString() != QeString(kRoundTripName)) continue;
      QeResBuf* number = at->nextPtr();
      QeResBuf* stored = number ? number->nextPtr() : nullptr;
      QeResBuf* format = stored ? stored->nextPtr() : nullptr;
      if (!format || number->restype() != kXdInteger32 ||
          stored->restype() != kXdInteger32 || format->restype() != kXdInteger16)
        break;
      QeRxClass* cls = classOfNumber(db, number->getInt32());
      if (!cls) break;
      originalClass = cls;
      dataVersion = stored->getInt32();
      dxfFormatData = format->getInt16() != 0;
      wrapperClass = false;
      // The four items leave the chain; the application name stays only
      // when other items remain.
      QeResBufPtr rest = format->next();
      if (before) before->setNext(rest.get());
      owner->setExtendedData(chain.get());
      tookBack = true;
      break;
    }
  }
  if ((dataVersion & 0xFFFF) >= QeDbVersion::kAC1021 && version <= QeDbVersion::kAC1014 && stringData.empty() && !dxfFormatData) {
    if (!qedbSplitProxyStrings(data, dataBits, stringData, stringDataBits)) {
      const QeString text = qedbFormatMessage(db, 788);
      QeDbFilerController* controller = loadInProgress(db);
      if (QeAuditInfo* audit = controller ? controller->auditInfo() : nullptr) {
        audit->printErrorForObject(owner, text, qedbFormatMessage(db, 497), qedbFormatMessage(db, 727));
        audit->addErrorsFound(1);
        audit->addErrorsFixed(1);
      } else if (QeDbHostAppServices* host = db ? db->appServices() : nullptr) {
        // The proxy keeps its data as the file has them.
        qedbLoadWarning(host, text, QeDbWarningLoss::kNothingLost);
      }
    }
  }
  if (!loadInProgress(db)) {
    // Outside a load nobody else completes the load of owned objects.
    forEachOwned(references, [version](QeDbObject* owned) { owned->restoreAfterLoad(0, version); });
  }
  if (tookBack) {
    // A loader still reading queues it; otherwise it is restored now.
    QeDbFilerController* controller = loadInProgress(db);
    if (controller && controller->isDeferringProxyRestore())
      controller->queueProxyRestore(owner->objectId());
    else
      restoreOrReport(owner, controller);
  }
}

void QeDbProxyObjectImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbObjectImpl::saveRoundTripData(object, saveArg, version);
  QeProxyStuff::saveRoundTripData(object, version);
}

void QeDbProxyObjectImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbObjectImpl::restoreRoundTripData(object, loadArg, version);
  QeProxyStuff::restoreRoundTripData(object, version);
}

void QeDbProxyEntityImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbEntityImpl::saveRoundTripData(object, saveArg, version);
  if (version >= QeDbVersion::kAC1012) QeProxyStuff::saveRoundTripData(object, version);
}

void QeDbProxyEntityImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbEntityImpl::restoreRoundTripData(object, loadArg, version);
  QeProxyStuff::restoreRoundTripData(object, version);
}
