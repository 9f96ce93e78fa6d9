#include "database/core/QeDbDatabase.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <mutex>
#include <functional>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbHandseed.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeStubBTree.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbCoreServices.h"
#include <vector>
#include "kernel/QeCachedCast.h"
#include "kernel/QeError.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxSystemServices.h"
#include "kernel/QeStreamBuf.h"

using namespace QeDbStubFlags;

void qedbCreateDatabaseServices(QeDbDatabase* db);

QeDbDatabaseImpl::QeDbDatabaseImpl() {
  m_pHandleTree = new QeStubBTree(qedbNewStubFactory());
}

void QeDbDatabaseImpl::releaseObjectsBeforeStubs() {
  // Every object leaves its database before any object goes: an object that
  // an object's release still reaches (a holder closing it, a notification
  // opening its owner) has no stub and no database any more, and every stub
  // stays valid until the last object is gone. Freeing stubs and objects
  // together let a damaged drawing's left-open objects open freed stubs.
  // Two walks of the handles, not a list of the objects: on a big drawing
  // the list alone set the run's largest memory.
  try {
    for (QeStubBTree::Iterator it = m_pHandleTree->iterator(); !it.done(); it.step()) {
      QeDbStub* stub = it.current();
      if (!stub || !stub->object()) continue;
      QeDbObject* object = qeCachedCast<QeDbObject>(stub->object());
      if (object && object->impl() && object->impl()->stub() == stub) {
        object->impl()->setId(nullptr);
        object->impl()->setDatabase(nullptr);
      }
    }
    for (QeStubBTree::Iterator it = m_pHandleTree->iterator(); !it.done(); it.step())
      if (QeDbStub* stub = it.current(); stub && stub->object()) stub->takeObject()->release();
  } catch (const std::bad_alloc&) {
    // A load that ran out of memory unwinds through here, and a destructor
    // must not raise: without a walk of the handles what is left stays.
  }
}

namespace {
struct QeDbDatabaseSideData final : QeDbObjectSideData {
  bool isEmpty() const override { return false; }
};
}  // namespace

QeDbObjectSideData* QeDbDatabaseImpl::newSideData() const { return new QeDbDatabaseSideData; }

QeDbDatabaseImpl::~QeDbDatabaseImpl() {
  // Objects released below must not look for locks of a database going away.
  m_threadingMode = 0;
  if (m_pPager) destroyPager();
  // The current reader (kept for unloaded objects, or still bound) loses the
  // database, and its entry goes with it.
  QeDbDatabase* self = QeDbObjectImpl::database();
  if (QeDbFilerController* reader = qedbCurrentController(self)) reader->forgetDatabase(self);
  qedbSetCurrentController(self, nullptr);
  m_cloneContextId = QeDbObjectId();
  m_cloneMapping.release();
  m_layerStateManager.release();
  releaseObjectsBeforeStubs();
  delete m_pHandleTree;
  m_pHandleTree = nullptr;
  if (QeDbStub* own = stub()) {
    // The own stub's reference to the database is not a real holder.
    own->takeObject();
    qedbReleaseStub(own);
    delete own;
    setId(nullptr);
  }
  m_mutexPool.clear();
  m_contextManager.release();
  m_header.m_CANNOSCALE.release();
  // Every stub is gone: the number may name another database.
  qedbstubslot::giveBack(m_stubNumber);
  m_stubNumber = 0;
}

// ---------------------------------------------------------------------------

QEDB_DEFINE_MEMBERS(QeDbDatabase, QeDbObject, u"QeDbDatabase", []() -> QeRxObjectPtr { return QeRxObjectPtr(new QeDbDatabase(), kQeAdoptRef); })

QeDbDatabase::QeDbDatabase(QeDbHostAppServices* services)
    : QeDbDatabase(new QeDbDatabaseImpl(), services) {}

QeDbDatabase::QeDbDatabase(QeDbDatabaseImpl* impl, QeDbHostAppServices* services)
    : QeDbObject(impl), m_pDbImpl(impl) {
  impl->m_pHostApp = services;
  impl->m_stubNumber = qedbstubslot::take(this);
  // The database's own stub, handle 0: outside the handle tree, so outside
  // its factory's blocks too.
  QeDbStub* own = new QeDbStub(this, QeDbHandle());
  impl->setId(own);
  // Closed as far as undo and transactions go; the flags stay those of a
  // new object (the database is always writable).
  impl->setUndoDepth(-1);
  impl->setTransactionDepth(-1);
  impl->setDatabase(this);
  impl->sideDataForWrite();
  own->setObject(this);
  own->setFlags(kDatabaseOwn);
  impl->m_unitsFormatter.setDatabase(this);
  try {
    qedbCreateDatabaseServices(this);
  } catch (...) {
    // No destructor runs for a database that was never made.
    delete m_pDbImpl;
    m_pDbImpl = nullptr;
    detachImpl();
    throw;
  }
}

QeDbDatabase::~QeDbDatabase() {
  delete m_pDbImpl;  // also the object part
  m_pDbImpl = nullptr;
  detachImpl();
}

void QeDbDatabase::addRef() { m_pDbImpl->addRef(); }

long QeDbDatabase::referenceCount() const {
  // The own stub's reference is not counted for callers.
  return m_pDbImpl->refCount() - 1;
}

void QeDbDatabase::release() {
  // The own stub holds one reference for the life of the database: when the
  // last outside holder goes, the database goes.
  if (m_pDbImpl->releaseRef() > 1) return;
  // Alive while its listeners hear that it goes, whatever references they
  // take and drop meanwhile.
  m_pDbImpl->addRef();
  try {
    QeSmartPtr<QeRxEvent> service = GetRxEventService();
    if (auto* events = dynamic_cast<QeRxEventImpl*>(service.get())) events->fireDatabaseToBeDestroyed(this);
    qedbFireGoodbye(this);
  } catch (...) {
    // A listener's error does not keep a released database alive, and a
    // release in a destructor raises nothing.
  }
  if (m_pDbImpl->releaseRef() <= 1) delete this;
}

QeDbUnitsFormatter& QeDbDatabase::unitsFormatter() { return m_pDbImpl->m_unitsFormatter; }

QeDbHostAppServices* QeDbDatabase::appServices() const { return m_pDbImpl->m_pHostApp; }
void QeDbDatabase::setAppServices(QeDbHostAppServices* services) {
  m_pDbImpl->m_pHostApp = services;
  m_pDbImpl->createPager(nullptr);
}

int QeDbDatabase::loadedFileVersion(int* maintenance) const {
  if (maintenance) *maintenance = m_pDbImpl->m_loadedMaintenance;
  return m_pDbImpl->m_loadedVersion;
}

void QeDbDatabase::setLoadedFileVersion(int version, int maintenance) {
  m_pDbImpl->m_loadedVersion = version;
  m_pDbImpl->m_loadedMaintenance = maintenance;
}

int QeDbDatabase::originalFileVersion(int* maintenance) const {
  if (maintenance) *maintenance = m_pDbImpl->m_originalMaintenance;
  return m_pDbImpl->m_originalVersion;
}

int QeDbDatabase::approxNumObjects() const { return m_pDbImpl->m_pHandleTree->count(); }
bool QeDbDatabase::isBeingLoaded() const { return m_pDbImpl->m_beingLoaded; }
void QeDbDatabase::setBeingLoaded(bool loading) { m_pDbImpl->m_beingLoaded = loading; }

bool QeDbDatabase::isLoadingFromFile() const {
  const QeDbFilerController* reader = qedbCurrentController(this);
  if (!reader || reader->database() != this) return false;
  // A partial load keeps its reader to fetch objects on demand after the
  // load proper has ended.
  return isBeingLoaded() || reader->isPartialLoad();
}

void QeDbDatabase::audit(QeAuditInfo* info) { auditDatabase(info); }

void QeDbDatabase::readDwgFields(QeDbDwgFiler* filer) { qedbReadHeaderVariables(filer, this); }
void QeDbDatabase::writeDwgFields(QeDbDwgFiler* filer) const {
  qedbWriteHeaderVariables(filer, const_cast<QeDbDatabase*>(this));
}
bool QeDbDatabase::isPinnedOnly() const { return m_pDbImpl->m_pinnedOnly; }
void QeDbDatabase::setPinnedOnly(bool on) {
  if (on) qedbPayOwedRestores(this);
  m_pDbImpl->m_pinnedOnly = on;
}
int QeDbDatabase::multiThreadMode() const { return m_pDbImpl->m_threadingMode; }
QeStubBTree* QeDbDatabase::handleTree() const { return m_pDbImpl->m_pHandleTree; }

int QeDbDatabase::setMultiThreadMode(int mode) {
  QeDbDatabaseImpl* impl = m_pDbImpl;
  const int old = impl->m_threadingMode;
  if (mode == old) return 0;
  if (mode == 1) {
    // Objects read later would be read under locks the loader never takes.
    completeLoading();
    // Threads would read objects that their restore changes meanwhile.
    qedbPayOwedRestores(this);
    impl->m_threadingMode = mode;
    if (impl->m_mutexPool.bucketCount() == 0) impl->m_mutexPool.resize(97);
  } else {
    if (mode != 0) qedbPayOwedRestores(this);
    impl->m_threadingMode = mode;
  }
  if (mode == 0 && old == 1) {
    impl->m_mutexPool.clear();
    // Unpin every pinned stub.
    for (QeStubBTree::Iterator it(*impl->m_pHandleTree); !it.done(); it.step()) {
      QeDbStub* stub = it.current();
      if (stub->hasFlag(kPinned)) {
        stub->clearFlags(kNoLock);
        stub->unpinObject();
      }
    }
  }
  impl->m_pinnedOnly = false;
  if (mode == 0 || mode == 1) {
    // Attached external references follow their host drawing.
    std::vector<QeDbDatabase*> xrefs;
    qedbcore::xrefDatabases(this, xrefs);
    for (QeDbDatabase* xref : xrefs) xref->setMultiThreadMode(mode);
  }
  return mode == 2 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Handles and adding objects

QeDbHandle QeDbDatabase::handseed() const {
  const QeDbHandle treeSeed = m_pDbImpl->m_pHandleTree->handseed();
  const QeDbHandle stored = m_pDbImpl->m_storedHandseed;
  return stored > treeSeed && qedbHandseedLeavesRoom(stored) ? stored : treeSeed;
}

namespace {
// An error of a code with a text of its own.
class HandleErrorContext : public QeDefaultErrorContext {
public:
  HandleErrorContext(QeResult code, const QeString& text) : QeDefaultErrorContext(code), m_text(text) {}
  QeString messageText() const override { return m_text; }

private:
  QeString m_text;
};

[[noreturn]] void throwHandleError(QeResult code, const QeString& text) {
  QeSmartPtr<QeErrorContext> context(new QeRxObjectImpl<HandleErrorContext>(code, text), kQeAdoptRef);
  throw QeError(context.get());
}

[[noreturn]] void throwNoFreeHandle(QeDbHandle handle) {
  throwHandleError(eQeHandleExists, QeString(u"No handle is left for a new object: the next one, ") +
                                        handle.toString() + u", is the last of the range and taken");
}
}  // namespace

QeDbHandle qedbSeedPastLargestHandle(QeDbHandle seed, std::uint64_t largest, QeString& warning) {
  const QeString seedText = seed.toString();
  if (largest == UINT64_MAX || !qedbHandseedLeavesRoom(QeDbHandle(largest + 1)))
    throwHandleError(eQeInvalidInput, QeString(u"$HANDSEED ") + seedText +
                                          u" leaves no room for new handles, nor does the largest handle of the "
                                          u"drawing, " + QeDbHandle(largest).toString());
  const QeDbHandle next(largest + 1);
  warning = QeString(u"$HANDSEED ") + seedText + u" leaves no room for new handles: set to " + next.toString() +
            u", past the largest handle of the drawing";
  return next;
}

QeDbHandle qedbFreeHandle(const QeDbDatabase* db) {
  const QeDbHandle handle = db->handseed();
  if (handle.isNull()) throw QeError(eQeNullHandle);
  // The tree's seed is above every handle it holds unless it holds the last.
  if (db->handleTree()->find(handle)) throwNoFreeHandle(handle);
  return handle;
}

void QeDbDatabase::setStoredHandseed(QeDbHandle seed) { m_pDbImpl->m_storedHandseed = seed; }
QeDbHandle QeDbDatabase::storedHandseed() const { return m_pDbImpl->m_storedHandseed; }

QeDbObjectId QeDbDatabase::objectIdOfHandle(QeDbHandle handle, bool create) {
  if (handle.isNull()) {
    if (create) throw QeError(eQeInvalidInput);
    return QeDbObjectId();
  }
  QeStubBTree* tree = m_pDbImpl->m_pHandleTree;
  if (QeDbStub* stub = tree->find(handle)) return QeDbObjectId(stub);
  if (!create) return QeDbObjectId();
  return QeDbObjectId(tree->insert(this, handle));
}

QeDbObjectId QeDbDatabase::addObject(QeDbObject* object, const QeDbObjectId& ownerId, QeDbHandle handle) {
  if (!object) return QeDbObjectId();
  QeDbObjectImpl* impl = object->impl();
  if (impl->stub() && impl->database() == this) return QeDbObjectId();
  const bool fresh = handle.isNull();
  if (fresh) {
    handle = handseed();
    // The null handle is never handed out.
    if (handle.isNull()) throw QeError(eQeNullHandle);
  }
  // Resolve what can fail before anything of the object changes: the class
  // to file (a proxy without the class it stands for raises eQeNoClassId).
  QeRxClass* cls = object->classDescriptor();
  if (object->isProxy() && !isBuiltInClass(cls)) {
    cls = impl->proxyOriginalClass();
    if (!cls) throw QeError(eQeNoClassId);
  }
  QeStubBTree* tree = m_pDbImpl->m_pHandleTree;
  if (tree->find(handle)) {
    // The next free handle is taken only when the drawing holds the last one.
    if (fresh) throwNoFreeHandle(handle);
    throw QeError(eQeHandleExists);
  }
  impl->setDatabase(this);
  return placeInStub(object, cls, tree->insert(this, handle), ownerId);
}

QeDbObjectId QeDbDatabase::addObjectAt(QeDbObject* object, const QeDbObjectId& id, const QeDbObjectId& ownerId) {
  if (!object || id.isNull() || id.database() != this) throw QeError(eQeInvalidInput);
  QeDbObjectImpl* impl = object->impl();
  if (impl->stub()) throw QeError(eQeAlreadyInDatabase);
  QeDbStub* stub = id.stub();
  if (stub->object() || stub->hasFileOffset()) throw QeError(eQeHandleExists);
  // A reader that could not read the object erased its id for good.
  stub->clearFlags(QeDbStubFlags::kErasedMask);
  QeRxClass* cls = object->classDescriptor();
  if (object->isProxy() && !isBuiltInClass(cls)) {
    cls = impl->proxyOriginalClass();
    if (!cls) throw QeError(eQeNoClassId);
  }
  impl->setDatabase(this);
  return placeInStub(object, cls, stub, ownerId);
}

QeDbObjectId QeDbDatabase::placeInStub(QeDbObject* object, QeRxClass* cls, QeDbStub* stub,
                                       const QeDbObjectId& ownerId) {
  QeDbObjectImpl* impl = object->impl();
  stub->setObject(object);
  impl->setId(stub);
  impl->setOwnerIdInStub(ownerId);
  // Classes with a fixed object type need no entry for their objects.
  if (!isBuiltInClass(cls)) addClassToClassDictionary(cls);
  // Objects of release-12 files carry no new mark while such a file is read.
  if (!(isBeingLoaded() && loadedFileVersion() <= QeDbVersion::kAC1009)) stub->setFlags(kNewObject);
  impl->onAddedToDatabase(object);
  m_pDbImpl->m_undoFlags |= QeDbUndoState::kObjectsAdded;
  object->checkOpenForWrite(false, true);
  const QeDbWriteChecked checked(object);
  // The object-level record of an added object: its class, then opcode 2.
  if (QeDbUndoFiler* filer = undoFiler()) {
    filer->wrClass(QeDbObject::desc());
    filer->wrInt16(2);
  }
  impl->setTransactionDepth(numActiveTransactions());
  object->setOwnerId(ownerId);
  return QeDbObjectId(stub);
}

// ---------------------------------------------------------------------------
// Class dictionary

namespace {
std::mutex g_builtInLock;
// Sorted by address. Start-up files some eighty classes and the stop takes
// them back: mostly at the end, with no heap block per class.
std::vector<const QeRxClass*>& builtInClasses() {
  static std::vector<const QeRxClass*> classes;
  return classes;
}
// Each change of the set: the answers a thread keeps are of one set only.
std::atomic<std::uint64_t> g_builtInGeneration{1};

// Every object added to a database asks for its class, under the lock: the
// last few answers of each thread are kept.
struct BuiltInAnswer {
  const QeRxClass* cls = nullptr;
  std::uint64_t generation = 0;
  bool builtIn = false;
};
thread_local std::array<BuiltInAnswer, 8> t_builtInAnswers;
}  // namespace

void QeDbDatabase::registerBuiltInClass(QeRxClass* cls) {
  std::lock_guard<std::mutex> guard(g_builtInLock);
  if (cls) {
    std::vector<const QeRxClass*>& classes = builtInClasses();
    auto at = std::lower_bound(classes.begin(), classes.end(), cls, std::less<const QeRxClass*>());
    if (at == classes.end() || *at != cls) classes.insert(at, cls);
  }
  g_builtInGeneration.fetch_add(1, std::memory_order_acq_rel);
}

void QeDbDatabase::unregisterBuiltInClass(QeRxClass* cls) {
  std::lock_guard<std::mutex> guard(g_builtInLock);
  std::vector<const QeRxClass*>& classes = builtInClasses();
  auto at = std::lower_bound(classes.begin(), classes.end(), cls, std::less<const QeRxClass*>());
  if (at != classes.end() && *at == cls) classes.erase(at);
  g_builtInGeneration.fetch_add(1, std::memory_order_acq_rel);
}

bool QeDbDatabase::isBuiltInClass(const QeRxClass* cls) {
  const std::uint64_t generation = g_builtInGeneration.load(std::memory_order_acquire);
  BuiltInAnswer& kept = t_builtInAnswers[(reinterpret_cast<std::uintptr_t>(cls) >> 4) % t_builtInAnswers.size()];
  if (kept.cls == cls && kept.generation == generation) return kept.builtIn;
  std::lock_guard<std::mutex> guard(g_builtInLock);
  const bool builtIn = std::binary_search(builtInClasses().begin(), builtInClasses().end(), cls,
                                          std::less<const QeRxClass*>());
  // Read under the lock: a change since the first read gives no answer to keep.
  if (g_builtInGeneration.load(std::memory_order_relaxed) == generation) kept = BuiltInAnswer{cls, generation, builtIn};
  return builtIn;
}

void QeDbDatabase::addClassToClassDictionary(QeRxClass* cls, bool moveToEnd) {
  if (!cls) return;
  m_pDbImpl->m_classDictionary.addClass(cls, moveToEnd);
}

void QeDbDatabase::putClassAtNumber(std::int32_t classNumber, QeRxClass* cls) {
  m_pDbImpl->m_classDictionary.putAtNumber(classNumber, cls);
}

QeRxClass* QeDbDatabase::classDictionaryLookup(const QeString& name) const {
  QeRxObjectPtr found = m_pDbImpl->m_classDictionary.objectByKey(name);
  return static_cast<QeRxClass*>(found.get());
}

int QeDbDatabase::classDictionaryCount() const {
  return m_pDbImpl->m_classDictionary.entryCount();
}

QeRxDictionary* QeDbDatabase::classDictionary() const { return &m_pDbImpl->m_classDictionary; }

// ---------------------------------------------------------------------------
// Undo state

std::uint32_t QeDbDatabase::undoStateFlags() const { return m_pDbImpl->m_undoFlags; }
void QeDbDatabase::setUndoStateFlags(std::uint32_t flags) { m_pDbImpl->m_undoFlags = flags; }
bool QeDbDatabase::isUndoRecording() const {
  return (m_pDbImpl->m_undoFlags & QeDbUndoState::kRecording) != 0;
}
void QeDbDatabase::setUndoRecording(bool on) {
  if (on)
    m_pDbImpl->m_undoFlags |= QeDbUndoState::kRecording;
  else
    m_pDbImpl->m_undoFlags &= ~QeDbUndoState::kRecording;
}

QeDbUndoFiler* QeDbDatabase::undoFiler() const {
  if (m_pDbImpl->undoSuppression() != 0 || !isUndoRecording()) return nullptr;
  return m_pDbImpl->m_pUndoFiler;
}

void QeDbDatabase::setUndoFilerObject(QeDbUndoFiler* filer) { m_pDbImpl->m_pUndoFiler = filer; }
int QeDbDatabase::numActiveTransactions() const { return m_pDbImpl->m_transactionDepth; }

QeDbObjectId QeDbDatabase::currentLongTransaction() const { return m_pDbImpl->m_currentLongTransaction; }

// ---------------------------------------------------------------------------

QEDB_DEFINE_MEMBERS(QeDbDatabaseReactor, QeRxObject, u"QeDbDatabaseReactor", QE_RX_NO_CONS)

void QeDbDatabase::loadFromStream(QeStreamBuf* stream, bool partialLoad, QeAuditInfo* auditInfo,
                                  const QeString& password) {
  qedbReadDrawing(this, stream, partialLoad, auditInfo, password);
}

void QeDbDatabase::completeLoading() {
  QeDbFilerController* reader = qedbCurrentController(this);
  if (!m_pDbImpl->m_objectsOnFile || !reader) return;
  // Asked from inside an object being read: the load stays pending and a
  // later call finishes it.
  if (reader->isReadingObject()) return;
  qedbCompleteLoading(this);
}

void QeDbDatabase::readFile(const QeString& fileName, bool partialLoad, const QeString& password) {
  // Read access, shared with everyone, the file must exist.
  constexpr unsigned int kReadAccess = 0x80000000u;
  constexpr int kShareDenyNone = 64;
  constexpr int kOpenExisting = 3;
  QeRxObjectPtr opened = GetSystemServices()->openStream(fileName, kReadAccess, kShareDenyNone, kOpenExisting);
  QeStreamBufPtr stream = QeStreamBufPtr::cast(opened.get());
  if (stream.isNull()) throw QeError(eQeCantOpenFile);
  m_pDbImpl->m_fileName = fileName;
  loadFromStream(stream.get(), partialLoad, nullptr, password);
}
